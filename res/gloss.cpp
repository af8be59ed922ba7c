#include "res/gloss.h"

#include "res/strings.h"

namespace pava {

namespace {

struct NumberedGloss {
  int id;
  std::string_view gloss;
};
constexpr NumberedGloss kNumbered[] = {
#define PAVA_GLOSS(sym, gloss) {sym, gloss},
#define PAVA_GLOSS_TEXT(text, gloss)
#include "res/strings_en.def"
#undef PAVA_GLOSS
#undef PAVA_GLOSS_TEXT
};

struct TextGloss {
  std::string_view text;
  std::string_view gloss;
};
constexpr TextGloss kTexts[] = {
#define PAVA_GLOSS(sym, gloss)
#define PAVA_GLOSS_TEXT(text, gloss) {text, gloss},
#include "res/strings_en.def"
#undef PAVA_GLOSS
#undef PAVA_GLOSS_TEXT
};

}  // namespace

std::string_view EnglishGloss(std::string_view text) {
  if (text.empty()) return {};
  for (const NumberedGloss& g : kNumbered)
    if (LoadString(g.id) == text) return g.gloss;
  for (const TextGloss& g : kTexts)
    if (g.text == text) return g.gloss;
  // The other texts in plain ASCII are the PNG library's own.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return {};
  return "damaged or unsupported PNG data, as the PNG library says";
}

std::string WithGloss(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != '\n') s += c;
  // A text may end in a space of its own ("不正な SOS マーカーを検出しました ").
  while (!s.empty() && s.back() == ' ') s.pop_back();
  const std::string_view gloss = EnglishGloss(text);
  if (!gloss.empty()) s += " (" + std::string(gloss) + ")";
  return s;
}

}  // namespace pava
