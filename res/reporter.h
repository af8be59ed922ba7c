// The one way the core tells the user something. A reader, the engine or a
// filter calls Message() where the program shows a modal message box with an
// OK button; the caller decides where the text really goes (the Qt GUI, the
// terminal of pavacli, a vector in a test). The core never opens a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pava {

class Reporter {
 public:
  virtual ~Reporter() = default;
  // A modal message box with an OK button and this text.
  virtual void Message(std::string_view text) = 0;
};

// Keeps every message in order; used by tests, fuzz targets and pavacli.
class CollectingReporter : public Reporter {
 public:
  void Message(std::string_view text) override { messages.emplace_back(text); }
  std::vector<std::string> messages;
};

// Drops everything.
class NullReporter : public Reporter {
 public:
  void Message(std::string_view) override {}
};

}  // namespace pava
