#include "splitter/splitan.h"

namespace splitan {

std::string_view MessageText(int no) {
  static constexpr std::string_view kTexts[] = {
      "",
      "使い方：\nSPLITAN.EXEのアイコンにアニメーションＧＩＦファイルのアイコンを重ねて下さい。",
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
  if (no < 1 || no >= static_cast<int>(std::size(kTexts))) return {};
  return kTexts[no];
}

}  // namespace splitan
