// The English glosses pavacli and splitan print beside the program's
// messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "res/gloss.h"
#include "res/strings.h"

namespace {

namespace fs = std::filesystem;

TEST(Gloss, MessagesGetTheirGlossOnOneLine) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"ファイルが見つかりません", "ファイルが見つかりません (file not found)"},
      {std::string(pava::LoadString(pava::IDS_NO_MEMORY)),
       "メモリが足りません (not enough memory)"},
      {std::string(pava::LoadString(pava::IDS_GIF_MULTI_IMAGE)),
       "このGIFには複数の画像が入っています。Splitanでファイルをばらして下さい。 (the GIF holds "
       "several images: split it with splitan)"},
      // The trailing space of the text goes.
      {std::string(pava::LoadString(pava::IDS_JPEG_UNEXPECTED_SOS)),
       "不正な SOS マーカーを検出しました (damaged JPEG: unexpected SOS marker)"},
      {"Read Error", "Read Error (the PNG file is cut short or cannot be read)"},
      {"IDAT: CRC error",
       "IDAT: CRC error (damaged or unsupported PNG data, as the PNG library says)"},
      // A text without a gloss stands alone.
      {"未知のメッセージ", "未知のメッセージ"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pava::WithGloss(c.text), c.shown);
  }
}

// Every numbered message and every message text written into the core's
// sources has a gloss: a new message without one fails here.
TEST(Gloss, EveryMessageOfTheCoreHasOne) {
  for (int id = pava::IDS_UNDO_NO_MEMORY; id <= pava::IDS_GIF_MULTI_IMAGE; ++id) {
    const std::string_view text = pava::LoadString(id);
    // Window titles and file-dialog filters are not messages.
    if (text.empty() || text.find('%') != text.npos || text.find('|') != text.npos) continue;
    EXPECT_FALSE(pava::EnglishGloss(text).empty()) << id << " " << text;
  }
  const std::regex literal(
      R"re((?:Message|Fail\(rep,|png_error\(png,|char k\w+\[\] =)\s*\(?\s*"([^"\\]*)")re");
  int found = 0;
  for (const char* area : {"doc", "formats", "engine", "filters", "modify"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(PAVA_SOURCE_DIR) / area)) {
      if (e.path().extension() != ".cpp") continue;
      std::ifstream f(e.path());
      const std::string source((std::istreambuf_iterator<char>(f)), {});
      for (std::sregex_iterator m(source.begin(), source.end(), literal), end; m != end; ++m) {
        const std::string text = (*m)[1];
        ++found;
        EXPECT_FALSE(pava::EnglishGloss(text).empty()) << e.path().filename() << ": " << text;
      }
    }
  }
  // The scan sees the readers' and the document's messages at all.
  EXPECT_GT(found, 20);
}

}  // namespace
