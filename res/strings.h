// Numbered strings of pava, generated from strings.def.
#pragma once

#include <string>
#include <string_view>

namespace pava {

enum StringId : int {
#define PAVA_STRING(sym, id, text) sym = id,
#include "strings.def"
#undef PAVA_STRING
};

// The text of string `id`, or an empty view when the table has no such id.
std::string_view LoadString(int id);

// printf-style formatting of a string from the table ("%d", "%s", ...).
std::string FormatString(int id, ...);

}  // namespace pava
