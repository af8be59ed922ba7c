// The per-user profile: integers and strings addressed by section and name.
//
// SettingsStore is what the settings model reads and writes; the Qt GUI may
// put QSettings (organisation "Wen_KB", application "Pavatinto") behind it.
// MemorySettingsStore serves the tests; IniSettingsStore keeps the same
// sections and names in ~/.config/Wen_KB/Pavatinto.conf, laid out like a
// QSettings IniFormat file so either can read what the other wrote.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pava {

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  // The stored value, or nothing when it is missing or not an integer.
  virtual std::optional<int> GetInt(std::string_view section, std::string_view name) const = 0;
  // The stored value, or nothing when it is missing.
  virtual std::optional<std::string> GetString(std::string_view section,
                                               std::string_view name) const = 0;
  virtual void PutInt(std::string_view section, std::string_view name, int value) = 0;
  virtual void PutString(std::string_view section, std::string_view name,
                         std::string_view value) = 0;
  // Deletes the value; nothing happens when it is missing.
  virtual void Remove(std::string_view section, std::string_view name) = 0;

  // The profile functions of the framework: the stored value or the default.
  int GetInt(std::string_view section, std::string_view name, int defaultValue) const {
    return GetInt(section, name).value_or(defaultValue);
  }
  std::string GetString(std::string_view section, std::string_view name,
                        std::string_view defaultValue) const {
    std::optional<std::string> v = GetString(section, name);
    return v ? std::move(*v) : std::string(defaultValue);
  }
};

// Values kept in memory, with the order in which they were stored.
class MemorySettingsStore : public SettingsStore {
 public:
  using SettingsStore::GetInt;
  using SettingsStore::GetString;

  std::optional<int> GetInt(std::string_view section, std::string_view name) const override;
  std::optional<std::string> GetString(std::string_view section,
                                       std::string_view name) const override;
  void PutInt(std::string_view section, std::string_view name, int value) override;
  void PutString(std::string_view section, std::string_view name, std::string_view value) override;
  void Remove(std::string_view section, std::string_view name) override;

  // "section/name" of every Put, in call order (a value stored twice appears twice).
  const std::vector<std::string>& PutOrder() const { return putOrder_; }
  void ClearPutOrder() { putOrder_.clear(); }
  bool Contains(std::string_view section, std::string_view name) const;

 private:
  struct Value {
    bool isInt = false;
    int number = 0;
    std::string text;
  };
  std::map<std::pair<std::string, std::string>, Value, std::less<>> values_;
  std::vector<std::string> putOrder_;
};

// An INI file in the layout of QSettings' IniFormat: "[Section]" groups,
// "name=value" lines, section and value names percent-escaped outside
// [A-Za-z0-9_.-], string values quoted and backslash-escaped where needed,
// integers as decimal text. Lines this store does not understand are kept
// as far as they parse, so a file written by QSettings survives a round trip.
class IniSettingsStore : public SettingsStore {
 public:
  using SettingsStore::GetInt;
  using SettingsStore::GetString;

  // A file larger than this is ignored (treated as empty) when loaded.
  static constexpr uint64_t kMaxFileBytes = 1 << 20;

  explicit IniSettingsStore(std::string path) : path_(std::move(path)) {}

  // Reads the file. A missing, unreadable or oversized file leaves the store
  // empty and returns false; every value then takes its default.
  bool Load();
  // Writes every value back (through a temporary file renamed over the old
  // one, creating the folder when needed). Returns false when it fails.
  bool Save() const;
  // Parses INI text (what Load does with the file's bytes).
  void LoadFromText(std::string_view text);
  // The text Save writes.
  std::string ToText() const;

  const std::string& Path() const { return path_; }

  std::optional<int> GetInt(std::string_view section, std::string_view name) const override;
  std::optional<std::string> GetString(std::string_view section,
                                       std::string_view name) const override;
  void PutInt(std::string_view section, std::string_view name, int value) override;
  void PutString(std::string_view section, std::string_view name, std::string_view value) override;
  void Remove(std::string_view section, std::string_view name) override;

 private:
  struct Entry {
    std::string name;   // unescaped
    std::string value;  // unescaped text
  };
  struct Section {
    std::string name;  // unescaped
    std::vector<Entry> entries;
  };
  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;
  void Put(std::string_view section, std::string_view name, std::string value);

  std::string path_;
  std::vector<Section> sections_;
};

// ~/.config/Wen_KB/Pavatinto.conf ($XDG_CONFIG_HOME when it is set to an
// absolute path); empty when neither it nor $HOME is known.
std::string DefaultSettingsPath();

// QSettings' escaping of section and value names, and of string values.
std::string IniEscapeKey(std::string_view key);
std::string IniUnescapeKey(std::string_view key);
std::string IniEscapeValue(std::string_view value);
std::string IniUnescapeValue(std::string_view raw);

}  // namespace pava
