// What a reader or writer leaves for its caller besides its result: the
// messages the user is to see, in the order they arose. The code that did
// the work shows nothing itself; the caller decides where each message goes
// (a message box of the desktop program, a line of pavacli, a test's
// expectation) and shows them with ShowThrough() or reads them directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "res/reporter.h"
#include "res/strings.h"

namespace pava {

// One message: its string-table id (0 for a text that has no number, such
// as the BMP reader's own texts or libpng's) and the text to show.
struct Message {
  int id = 0;
  std::string text;
  bool operator==(const Message&) const = default;
};

// The messages of one operation, in order.
class Messages {
 public:
  // The text of string `id`.
  void Add(int id) { list_.push_back({id, std::string(LoadString(id))}); }
  // String `id` with its arguments already filled in.
  void Add(int id, std::string text) { list_.push_back({id, std::move(text)}); }
  // A text without a number.
  void Add(std::string_view text) { list_.push_back({0, std::string(text)}); }
  void Append(const Messages& more) {
    list_.insert(list_.end(), more.list_.begin(), more.list_.end());
  }

  bool empty() const { return list_.empty(); }
  size_t size() const { return list_.size(); }
  const std::vector<Message>& list() const { return list_; }
  auto begin() const { return list_.begin(); }
  auto end() const { return list_.end(); }
  // True when a message of string `id` is among them.
  bool Has(int id) const {
    for (const Message& m : list_)
      if (m.id == id) return true;
    return false;
  }
  // The texts alone, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    texts.reserve(list_.size());
    for (const Message& m : list_) texts.push_back(m.text);
    return texts;
  }
  // Shows every message through `rep`, in order.
  void ShowThrough(Reporter& rep) const {
    for (const Message& m : list_) rep.Message(m.text);
  }

 private:
  std::vector<Message> list_;
};

}  // namespace pava
