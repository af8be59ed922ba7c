// English glosses of the program's messages (res/strings_en.def), for the
// command-line programs, which print them beside the Japanese texts.
#pragma once

#include <string>
#include <string_view>

namespace pava {

// The gloss of a message text, or an empty view for a text without one.
std::string_view EnglishGloss(std::string_view text);

// "text (gloss)" on one line (the text's line breaks go), or the text alone
// when it has no gloss.
std::string WithGloss(std::string_view text);

}  // namespace pava
