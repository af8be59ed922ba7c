// What pavacli says on standard error: every line names the program and the
// file ("pavacli: photo.jpg: ファイルが見つかりません (file not found)"), the
// program's own messages keep their Japanese texts and get an English
// gloss, and long work shows a progress line on a terminal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "doc/headless_ui.h"

namespace pava {

// "pavacli: FILE: TEXT" (or "pavacli: TEXT" without a file) on standard error.
void CliSay(const std::string& file, const std::string& text);

// The document's user interface for pavacli: message boxes become lines on
// standard error naming `file`; status texts are kept for the progress line
// and, with `verbose`, printed as they come.
class CliUi : public HeadlessUi {
 public:
  CliUi();
  ~CliUi() override;

  std::string file;  // the file the current operation reads or writes
  bool quiet = false;
  bool verbose = false;

  // A note of pavacli itself (a clipped selection, a count the picture
  // cannot give): printed unless quiet.
  void Note(const std::string& text) const;
  // A status text the user asked for (the noise-removal count): printed
  // unless quiet.
  void Report(const std::string& text) const;

  // Shows "[n/total] file: status  Ns" on a terminal once the work of one
  // picture has taken more than a second, and takes it away at EndProgress.
  void BeginProgress(const std::string& label);
  void EndProgress();

  MsgAnswer Ask(std::string_view text, MsgButtons buttons) override;
  void SetStatusPane(int pane, std::string_view text) override;

 private:
  void Tick();

  bool terminal_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread ticker_;
  bool running_ = false;
  bool stop_ = false;
  std::string label_, status_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace pava
