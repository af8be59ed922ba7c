// The data of the three settings dialogs ("減色の設定", "保存の設定",
// "表示の設定") and of the option check boxes of the file dialogs, without
// windows: what the controls show when a dialog opens, what a click
// changes, what OK validates and writes back. Cancel writes nothing, so a
// dialog object is simply dropped. The Qt dialogs fill their widgets from
// these values and hand the widgets' state back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "doc/settings.h"

namespace pava {

// Reduction settings ("減色の設定").
struct ReductionDialogData {
  std::string countText;     // edit 1017
  bool countEnabled = true;  // the edit is enabled exactly when automatic is off
  bool automatic = false;    // 1018 "自動的に決定"
  bool autoLock = false;     // 1033 "追加／修正した色を自動的にロックする"
  bool loadOnly = false;  // 1031 "パレット付き画像（インデックスカラー）は減色しない"
  bool autoPalpack = false;  // 1035 "使用されていない色を自動的に削除する"
  bool useOrgPalet = false;  // 1034 "既存パレットのRGB値を変更しない"
  // Our own addition, below the others: "パレットを最適化する" ("RefinePalette").
  bool refinePalette = false;

  // The controls for the current settings: the count, or "自動的に決定"
  // checked with 256 in a disabled edit when "InitColnum" is 0.
  static ReductionDialogData Open(const PavaSettings& s);
  // "自動的に決定" clicked: on disables the edit (its text stays); off
  // enables it and puts 256 in it.
  void SetAutomatic(bool on);
  // OK. The count must be an integer from 2 to 256; otherwise the range
  // message (IDS_PARSE_INT_RANGE for 2 and 256) is returned, nothing is written and
  // the dialog stays open.
  std::optional<std::string> Ok(PavaSettings& s) const;
};

// Save settings ("保存の設定").
struct SaveDialogData {
  bool askOnPaste = false;   // 1029 "クリップボードから貼り付ける時"
  bool askOnReload = false;  // 1028 "再読み込みする時"
  bool askOnOpen = false;    // 1027 "画像を開く時"
  bool askOnExit = false;    // 1026 "アプリケーションを終了する時"
  bool output8bit = false;   // 1030 "16色以下のデータも 8ビットで保存する"
  bool interlace = false;    // 1031 "PNG、GIFはインターレースで保存する"

  static SaveDialogData Open(const PavaSettings& s);
  void Ok(PavaSettings& s) const;
};

// Display settings ("表示の設定"). The lists hold "左上", "左下", "右上", "右下",
// "中央" and "全体", "1倍", "2倍", "4倍", "8倍", "1/2", "1/4", "自動拡大"; the
// item index is the setting's value.
struct DisplayDialogData {
  bool autoLayout = false;  // 1039 "画像サイズに応じて配置を変える"
  int position = -1;        // 1038, -1 = no selection
  int zoom = -1;            // 1037, -1 = no selection

  static DisplayDialogData Open(const PavaSettings& s);
  // A list left without a selection stores -1, which the next start-up
  // reads back as 0.
  void Ok(PavaSettings& s) const;
};

// The save dialog's "インターレース" check box is enabled for the PNG (1) and
// GIF (3) filters and disabled for bitmap files (2).
bool InterlaceEnabledForFilter(int filterIndex);

// The framework's message texts with %1, %2 ... placeholders (IDS_PARSE_INT_RANGE).
std::string FormatPlaceholders(std::string_view text, std::string_view arg1,
                               std::string_view arg2 = {});

}  // namespace pava
