/*
 * Holds settings by section and name in two forms: a map in memory, and ordered sections that load
 * from and save to an INI file in the style of QSettings. Both return nullopt when a value is
 * missing or does not parse as an integer, leaving the default to the caller. Load passes the
 * file's text to LoadFromText, which unescapes each line and stores it through Put; Save writes
 * the escaped result of ToText. Put and Remove change memory only, so nothing reaches the disk
 * before Save. Entries the program does not know survive a load and save, but comments in the file
 * do not.
 */
#include "doc/settings_store.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace pava {

namespace {

// Builds the text for the put log, such as "Set/Scroll". Lookups use a pair of strings instead, so
// a '/' inside a name cannot make two keys equal.
std::string KeyOf(std::string_view section, std::string_view name) {
  std::string k(section);
  k += '/';
  k += name;
  return k;
}

// Decimal text as an int: optional blanks, an optional sign, digits, blanks.
std::optional<int> ParseInt(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // std::from_chars does not accept a leading plus sign.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used and fit an int: "12px" and "2147483648" both give nullopt.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Returns -1 for anything but a hex digit, so callers test for >= 0 before they use the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code point's size decides the byte count: the first byte carries the length mark and the top
// bits, each later byte six more bits. For example 0xE9 becomes C3 A9, and 0x3042 becomes E3 81
// 82.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// ---- MemorySettingsStore ----

std::optional<int> MemorySettingsStore::GetInt(std::string_view section,
                                               std::string_view name) const {
  auto it = values_.find(std::pair<std::string, std::string>(section, name));
  if (it == values_.end()) return std::nullopt;
  // The getters convert between the two kinds, as a text file would: the text "42" can be read as
  // 42, and the number 42 as "42".
  if (it->second.isInt) return it->second.number;
  return ParseInt(it->second.text);
}

std::optional<std::string> MemorySettingsStore::GetString(std::string_view section,
                                                          std::string_view name) const {
  auto it = values_.find(std::pair<std::string, std::string>(section, name));
  if (it == values_.end()) return std::nullopt;
  if (it->second.isInt) return std::to_string(it->second.number);
  return it->second.text;
}

void MemorySettingsStore::PutInt(std::string_view section, std::string_view name, int value) {
  // operator[] creates the entry when it is missing. The fields of the other kind are reset, so an
  // entry that changes kind keeps nothing from before.
  Value& v = values_[std::pair<std::string, std::string>(section, name)];
  v.isInt = true;
  v.number = value;
  v.text.clear();
  // Every put is logged, repeats included, and Remove takes nothing out of the log.
  putOrder_.push_back(KeyOf(section, name));
}

void MemorySettingsStore::PutString(std::string_view section, std::string_view name,
                                    std::string_view value) {
  Value& v = values_[std::pair<std::string, std::string>(section, name)];
  v.isInt = false;
  v.number = 0;
  v.text = value;
  putOrder_.push_back(KeyOf(section, name));
}

void MemorySettingsStore::Remove(std::string_view section, std::string_view name) {
  auto it = values_.find(std::pair<std::string, std::string>(section, name));
  if (it != values_.end()) values_.erase(it);
}

bool MemorySettingsStore::Contains(std::string_view section, std::string_view name) const {
  return values_.find(std::pair<std::string, std::string>(section, name)) != values_.end();
}

// ---- QSettings-style escaping ----

// Names keep [A-Za-z0-9_.-]; '/' is written as '\'; every other byte as %XX.
std::string IniEscapeKey(std::string_view key) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/') {
      // A real backslash is not in the kept set and goes out as %5C, so a bare backslash in the
      // file can only stand for '/'. In the same way '%' becomes %25.
      out += '\\';
    } else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
               c == '_' || c == '-' || c == '.') {
      out += c;
    } else {
      // Works byte by byte: a space becomes %20, and a two-byte UTF-8 character becomes two
      // escapes, such as %C3%A9.
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string IniUnescapeKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c == '\\') {
      out += '/';
    } else if (c == '%' && i + 5 < key.size() && key[i + 1] == 'U' && HexValue(key[i + 2]) >= 0 &&
               HexValue(key[i + 3]) >= 0 && HexValue(key[i + 4]) >= 0 &&
               HexValue(key[i + 5]) >= 0) {
      // %U with four hex digits names one code point, which is stored as UTF-8. IniEscapeKey does
      // not write this form, but it is accepted on reading.
      uint32_t cp = 0;
      for (size_t k = 2; k < 6; ++k) cp = cp * 16 + static_cast<uint32_t>(HexValue(key[i + k]));
      AppendUtf8(out, cp);
      // The loop's own increment skips the sixth character of the escape.
      i += 5;
    } else if (c == '%' && i + 2 < key.size() && HexValue(key[i + 1]) >= 0 &&
               HexValue(key[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(key[i + 1]) * 16 + HexValue(key[i + 2]));
      i += 2;
    } else {
      // An incomplete escape is kept as plain text: "100%" and "%G1" come out unchanged.
      out += c;
    }
  }
  return out;
}

std::string IniEscapeValue(std::string_view value) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  // QSettings marks its own encodings with a leading '@'; a plain text
  // starting with '@' gets a second one.
  if (!value.empty() && value.front() == '@') out += '@';
  bool needsQuotes = false;
  // Set after \0 or a \x escape, since the reader takes further digits into the same escape. Byte
  // 01 followed by "A" is written \x01\x41; as \x01A it would be read back as the single code
  // 0x1A.
  bool escapeNextIfHex = false;
  for (char c : value) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == ';' || c == ',' || c == '=') needsQuotes = true;
    if (escapeNextIfHex && HexValue(c) >= 0) {
      // A hex digit right after a \x escape would join it.
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
      // Leaves the flag set, because the escape just written can also be joined by a digit. Byte
      // 01 followed by "AB" therefore becomes \x01\x41\x42.
      continue;
    }
    escapeNextIfHex = false;
    switch (c) {
      case '\0':
        // The reader takes up to three octal digits here, so a following "7" must be escaped too:
        // \0\x37.
        out += "\\0";
        escapeNextIfHex = true;
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      default:
        if (u <= 0x1F || u == 0x7F) {
          out += "\\x";
          out += kHex[u >> 4];
          out += kHex[u & 15];
          escapeNextIfHex = true;
        } else {
          out += c;  // UTF-8 bytes go as they are
        }
    }
  }
  // Blanks at either end need quotes because the reader trims the raw value first. Quotes within
  // the text are already escaped, so the outer pair stays distinct.
  if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
    out.insert(out.begin(), '"');
    out += '"';
  }
  return out;
}

std::string IniUnescapeValue(std::string_view raw) {
  // Trimming comes before the quotes are removed: blanks outside them are dropped, and blanks
  // inside them are kept.
  raw = Trim(raw);
  std::string out;
  out.reserve(raw.size());
  bool inQuotes = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    // Unescaped quotes are dropped wherever they stand; an escaped one is handled below and stays.
    if (c == '"') {
      inQuotes = !inQuotes;
      continue;
    }
    // A lone backslash at the very end has nothing to escape and is kept as text.
    if (c != '\\' || i + 1 >= raw.size()) {
      // An unquoted comma would make QSettings read a list; a single text is
      // all these settings hold, so it stays part of the text.
      out += c;
      continue;
    }
    char e = raw[++i];
    switch (e) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case 'x': {
        uint32_t cp = 0;
        size_t n = 0;
        // At most four hex digits are taken, so "\x30421" is code 0x3042 followed by the character
        // '1'.
        while (i + 1 < raw.size() && HexValue(raw[i + 1]) >= 0 && n < 4) {
          cp = cp * 16 + static_cast<uint32_t>(HexValue(raw[++i]));
          ++n;
        }
        AppendUtf8(out, cp);
        break;
      }
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        uint32_t cp = static_cast<uint32_t>(e - '0');
        size_t n = 1;
        // The first digit is already in cp, so two more may follow: "\101" gives 65, the letter A.
        while (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7' && n < 3) {
          cp = cp * 8 + static_cast<uint32_t>(raw[++i] - '0');
          ++n;
        }
        AppendUtf8(out, cp);
        break;
      }
      default:
        out += e;  // \" \\ \' \? and anything unknown stand for themselves
    }
  }
  // Undoes the doubling done on writing: "@@x" becomes "@x". A text with a single leading '@' is
  // left alone.
  if (out.size() >= 2 && out[0] == '@' && out[1] == '@') out.erase(0, 1);
  return out;
}

// ---- IniSettingsStore ----

IniSettingsStore::Section* IniSettingsStore::FindSection(std::string_view name) {
  // The match is exact, including case. The pointer leads into sections_, so do not keep it across
  // a change to that list.
  for (Section& s : sections_)
    if (s.name == name) return &s;
  return nullptr;
}

const IniSettingsStore::Section* IniSettingsStore::FindSection(std::string_view name) const {
  for (const Section& s : sections_)
    if (s.name == name) return &s;
  return nullptr;
}

std::optional<std::string> IniSettingsStore::GetString(std::string_view section,
                                                       std::string_view name) const {
  const Section* s = FindSection(section);
  if (!s) return std::nullopt;
  for (const Entry& e : s->entries)
    if (e.name == name) return e.value;
  return std::nullopt;
}

std::optional<int> IniSettingsStore::GetInt(std::string_view section, std::string_view name) const {
  std::optional<std::string> v = GetString(section, name);
  if (!v) return std::nullopt;
  return ParseInt(*v);
}

void IniSettingsStore::Put(std::string_view section, std::string_view name, std::string value) {
  Section* s = FindSection(section);
  if (!s) {
    // New sections and entries go to the end, while an existing entry is overwritten in place. The
    // saved file therefore keeps the order in which it was loaded.
    sections_.push_back(Section{std::string(section), {}});
    s = &sections_.back();
  }
  for (Entry& e : s->entries) {
    if (e.name == name) {
      e.value = std::move(value);
      return;
    }
  }
  s->entries.push_back(Entry{std::string(name), std::move(value)});
}

void IniSettingsStore::PutInt(std::string_view section, std::string_view name, int value) {
  Put(section, name, std::to_string(value));
}

void IniSettingsStore::PutString(std::string_view section, std::string_view name,
                                 std::string_view value) {
  Put(section, name, std::string(value));
}

void IniSettingsStore::Remove(std::string_view section, std::string_view name) {
  Section* s = FindSection(section);
  if (!s) return;
  for (size_t i = 0; i < s->entries.size(); ++i) {
    if (s->entries[i].name == name) {
      // A section that loses its last entry stays in memory; ToText leaves it out of the file.
      s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void IniSettingsStore::LoadFromText(std::string_view text) {
  // The text replaces the old content and is not merged with it.
  sections_.clear();
  // Values before the first group belong to QSettings' "General" group.
  std::string current = "General";
  size_t pos = 0;
  // Collects the physical lines of one continued line. Each path that finishes a line must clear
  // it, or its text would run into the next one.
  std::string logical;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Without a final newline this passes the end of the text by one, which the loop condition
    // allows for.
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A backslash at the end of a line continues it on the next, unless it is
    // the second half of an escaped backslash.
    size_t trailing = 0;
    while (trailing < line.size() && line[line.size() - 1 - trailing] == '\\') ++trailing;
    // An odd number of trailing backslashes means the last one is not escaped: one continues the
    // line, two are an escaped backslash and end it.
    if (trailing % 2 == 1) {
      line.remove_suffix(1);
      logical.append(line);
      // On the last line nothing can follow, so what has been gathered is still parsed.
      if (pos < text.size()) continue;
    } else {
      logical.append(line);
    }
    std::string_view l = Trim(logical);
    if (l.empty() || l.front() == ';' || l.front() == '#') {
      logical.clear();
      continue;
    }
    // A header without ']' is ignored, and the entries after it go to the section already open.
    if (l.front() == '[') {
      size_t close = l.find(']');
      if (close != std::string_view::npos) {
        current = IniUnescapeKey(Trim(l.substr(1, close - 1)));
        // A header that appears again continues the existing section, and equal names in it are
        // overwritten by the later line.
        if (!FindSection(current)) sections_.push_back(Section{current, {}});
      }
      logical.clear();
      continue;
    }
    // The first '=' ends the name, which is unambiguous because names are written with '=' as %3D.
    // Later ones belong to the value. Lines without '=' or without a name are ignored.
    size_t eq = l.find('=');
    if (eq != std::string_view::npos && eq > 0) {
      std::string name = IniUnescapeKey(Trim(l.substr(0, eq)));
      std::string value = IniUnescapeValue(l.substr(eq + 1));
      // A name with '/' addresses a subgroup the way QSettings writes it.
      size_t slash = name.rfind('/');
      // Under "General", the line Set\Scroll=1 unescapes to "Set/Scroll" and is stored as Scroll
      // in section Set. The last slash divides, so deeper groups stay in the section name.
      if (slash != std::string::npos && current == "General") {
        Put(std::string_view(name).substr(0, slash), std::string_view(name).substr(slash + 1),
            std::move(value));
      } else {
        Put(current, name, std::move(value));
      }
    }
    logical.clear();
  }
}

std::string IniSettingsStore::ToText() const {
  std::string out;
  bool first = true;
  for (const Section& s : sections_) {
    // Skipped before the separator is written, so an empty section leaves no stray blank line.
    if (s.entries.empty()) continue;
    if (!first) out += '\n';
    first = false;
    out += '[';
    out += IniEscapeKey(s.name);
    out += "]\n";
    for (const Entry& e : s.entries) {
      out += IniEscapeKey(e.name);
      out += '=';
      out += IniEscapeValue(e.value);
      out += '\n';
    }
  }
  return out;
}

bool IniSettingsStore::Load() {
  // Clearing comes first, so after any failed load the store is empty and does not hold old
  // values.
  sections_.clear();
  if (path_.empty()) return false;
  std::FILE* f = std::fopen(path_.c_str(), "rb");
  if (!f) return false;
  std::string text;
  char buf[4096];
  bool ok = true;
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, f);
    if (n == 0) {
      // A read of 0 bytes means either end of file or an error, and only ferror tells them apart.
      ok = !std::ferror(f);
      break;
    }
    // Tested before appending, so the text never grows beyond the limit. A file that is too large
    // is refused whole, not cut off.
    if (text.size() + n > kMaxFileBytes) {
      ok = false;
      break;
    }
    text.append(buf, n);
  }
  std::fclose(f);
  if (!ok) return false;
  LoadFromText(text);
  return true;
}

bool IniSettingsStore::Save() const {
  if (path_.empty()) return false;
  std::error_code ec;
  std::filesystem::path target(path_);
  // A failure here is not examined; if the folder is really missing, opening the temporary file
  // fails and reports it.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
  // The temporary file lies beside the target so that the rename stays within one folder. The
  // process id keeps two running instances from writing the same one.
  std::string tmp = path_ + ".tmp" + std::to_string(static_cast<long>(::getpid()));
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  std::string text = ToText();
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered data may fail only at the flush or the close, so both results count. The calls stand
  // left of && so that they run even after an earlier failure; otherwise the file would stay open.
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (ok) {
    // The target is replaced only after the full text was written, so a failed save leaves the
    // previous settings in place.
    std::filesystem::rename(tmp, target, ec);
    ok = !ec;
  }
  if (!ok) std::filesystem::remove(tmp, ec);
  return ok;
}

std::string DefaultSettingsPath() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute path is accepted; an unset, empty or relative value falls through to the
  // .config folder under HOME.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // With no usable base the result is empty, and a store given an empty path returns false from
    // both Load and Save.
    if (!home || !home[0]) return {};
    base = home;
    base += "/.config";
  }
  return base + "/Wen_KB/Pavatinto.conf";
}

}  // namespace pava
