/*
 * Turns splitan's message numbers and GIF disposal values into text. A number indexes two parallel
 * arrays, Japanese and English, so an entry added to one needs its partner at the same place in
 * the other.
 */
#include "splitter/splitan.h"

namespace splitan {

std::string_view MessageText(int no) {
  static constexpr std::string_view kTexts[] = {
      "",
      "使い方：\nアニメーションＧＩＦファイルをSplitanのアイコンに重ねるか、\n"
      "コマンドラインで「splitan ファイル名.gif」と入力して下さい。",
      "ファイル名が無効です",
      "GIFファイルではありません",
      "出力先が見つかりません",
      "フォルダーが作れません",
      "GIFデータではありません",
      "このバージョンは知りません",
      "ファイルが読めません",
      "ファイルが作れません",
      "ファイルが書けません",
      "拡張パラメータが変です",
      "データブロックが変です",
      "メモリーが足りません",
      "ファイルを開くことができません",
      "拡張子が非表示になっていませんか？",
  };
  // Entry 0 only holds the place, so that number 1 is the first text; 0 and numbers past the end
  // give an empty view.
  if (no < 1 || no >= static_cast<int>(std::size(kTexts))) return {};
  return kTexts[no];
}

std::string_view MessageGloss(int no) {
  static constexpr std::string_view kGlosses[] = {
      "",
      "usage: splitan [options] FILE.gif... (try --help)",
      "invalid file name",
      "not a GIF file (the name does not end in .gif)",
      "output folder not found",
      "cannot make the output folder",
      "not GIF data",
      "unknown GIF version (neither 87a nor 89a)",
      "cannot read the file (it ends too early)",
      "cannot create a frame file",
      "cannot write a frame file",
      "bad extension block",
      "bad data block",
      "not enough memory",
      "cannot open the file",
      "the name has no extension",
  };
  if (no < 1 || no >= static_cast<int>(std::size(kGlosses))) return {};
  return kGlosses[no];
}

std::string_view DisposalText(int disposal) {
  // The file stores the value in three bits, so 0 to 7 can arrive; those without a case of their
  // own reach default and get this same text.
  if (disposal < 0 || disposal > 7) return "未定義";
  switch (static_cast<Disposal>(disposal)) {
    case Disposal::kUnspecified:
      return "指定なし";
    case Disposal::kKeep:
      return "そのまま残す";
    case Disposal::kRestoreBackground:
      return "背景に戻す";
    case Disposal::kRestorePrevious:
      return "前の状態に戻す";
    default:
      return "未定義";
  }
}

}  // namespace splitan
