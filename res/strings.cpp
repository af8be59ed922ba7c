/*
 * Finds numbered texts by a linear search of a table built from strings.def, and formats them
 * printf-style; an unknown id gives an empty result.
 */
#include "strings.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace pava {

namespace {
struct Entry {
  int id;
  std::string_view text;
};
constexpr Entry kTable[] = {
#define PAVA_STRING(sym, id, text) {id, text},
#include "strings.def"
#undef PAVA_STRING
};
}  // namespace

std::string_view LoadString(int id) {
  for (const Entry& e : kTable)
    if (e.id == id) return e.text;
  return {};
}

std::string FormatString(int id, ...) {
  std::string fmt(LoadString(id));
  va_list ap;
  va_start(ap, id);
  va_list ap2;
  va_copy(ap2, ap);
  // This pass only measures and uses up ap, so the writing pass below needs the copy.
  int n = std::vsnprintf(nullptr, 0, fmt.c_str(), ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt.c_str(), ap2);
    out.assign(buf.data(), static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

}  // namespace pava
