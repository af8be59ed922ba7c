/*
 * Turns messages and status texts into lines on standard error, while a second thread redraws the
 * progress line. BeginProgress starts that thread, SetStatusPane feeds it through status_, and
 * EndProgress stops and joins it, then clears the line. mutex_ guards what the two threads share;
 * gOut guards standard error and gProgressShown. Where both are held, mutex_ is taken first, so
 * code holding gOut must not ask for mutex_.
 */
#include "cli/cli_ui.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "res/gloss.h"

namespace pava {

namespace {

// Standard error is shared by the lines and the progress line, which a
// line takes away first.
std::mutex gOut;
bool gProgressShown = false;

// The caller holds gOut. Without a progress line nothing is sent, which keeps the escape codes out
// of redirected output.
void ClearProgressLocked() {
  if (!gProgressShown) return;
  std::fputs("\r\033[K", stderr);
  gProgressShown = false;
}

}  // namespace

void CliSay(const std::string& file, const std::string& text) {
  std::lock_guard<std::mutex> out(gOut);
  ClearProgressLocked();
  if (file.empty()) {
    std::fprintf(stderr, "pavacli: %s\n", text.c_str());
  } else {
    std::fprintf(stderr, "pavacli: %s: %s\n", file.c_str(), text.c_str());
  }
  std::fflush(stderr);
}

CliUi::CliUi() : terminal_(isatty(STDERR_FILENO) == 1) {}

// A std::thread destroyed while still joinable ends the program, so the ticker is joined here.
CliUi::~CliUi() {
  EndProgress();
}

void CliUi::Note(const std::string& text) const {
  if (!quiet) CliSay(file, text);
}

void CliUi::Report(const std::string& text) const {
  if (!quiet && !text.empty()) CliSay(file, WithGloss(text));
}

namespace {

// A message on one line: glossed whole when the table knows it, else line
// by line ("保存に失敗しました\nエラーコード = 3\nWrite Error").
std::string OneLine(std::string_view text) {
  // A text without its own gloss is split: "A\n\nB" becomes "A; B", each part glossed and the
  // empty line skipped.
  if (!EnglishGloss(text).empty() || text.find('\n') == text.npos) return WithGloss(text);
  std::string s;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == text.npos) end = text.size();
    if (end > at) s += (s.empty() ? "" : "; ") + WithGloss(text.substr(at, end - at));
    at = end + 1;
  }
  return s;
}

// What the system said about a write that failed just before the message.
std::string WriteFault(std::string_view text, int error) {
  // errno may be left over from an unrelated call, so it is quoted only when the text speaks of a
  // failed write and the code is one listed below.
  const bool write = text.find("Write Error") != text.npos ||
                     text.find("保存に失敗しました") != text.npos ||
                     text.find("書けません") != text.npos || text.find("作れません") != text.npos;
  switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EIO:
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
      return write ? std::string(" [") + std::strerror(error) + "]" : std::string();
    default:
      return {};
  }
}

}  // namespace

MsgAnswer CliUi::Ask(std::string_view text, MsgButtons buttons) {
  // Saved before anything else runs, since the base call and the printing may change errno; it is
  // put back before returning. `quiet` does not silence these messages.
  const int error = errno;
  const MsgAnswer answer = HeadlessUi::Ask(text, buttons);
  CliSay(file, OneLine(text) + WriteFault(text, error));
  errno = error;
  return answer;
}

void CliUi::SetStatusPane(int pane, std::string_view text) {
  HeadlessUi::SetStatusPane(pane, text);
  if (pane != kStatusPaneMain) return;
  std::lock_guard<std::mutex> lock(mutex_);
  status_ = std::string(text);
  if (verbose && !quiet && !status_.empty()) {
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char at[32];
    std::snprintf(at, sizeof at, " [%.2f s]", running_ ? s : 0.0);
    CliSay(file, WithGloss(status_) + (running_ ? at : ""));
  }
}

void CliUi::BeginProgress(const std::string& label) {
  // Ends a progress still running, because assigning over a joinable thread would terminate the
  // program. It comes before the lock, as EndProgress takes mutex_ itself.
  EndProgress();
  std::lock_guard<std::mutex> lock(mutex_);
  label_ = label;
  status_.clear();
  start_ = std::chrono::steady_clock::now();
  // Set even without a terminal, so that verbose status lines still get their elapsed time.
  running_ = true;
  stop_ = false;
  if (terminal_ && !quiet) ticker_ = std::thread([this] { Tick(); });
}

void CliUi::EndProgress() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    // Set under mutex_ so the ticker cannot miss it between its test and its wait. The lock is
    // released before the join: Tick needs it to wake and return, and would otherwise deadlock.
    stop_ = true;
  }
  wake_.notify_all();
  if (ticker_.joinable()) ticker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  {
    std::lock_guard<std::mutex> out(gOut);
    ClearProgressLocked();
  }
  running_ = false;
}

void CliUi::Tick() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Work of less than a second shows nothing ($PAVACLI_PROGRESS_AFTER: other
  // milliseconds).
  int after = 1000;
  // Text that is not a number counts as 0 and a negative value is raised to 0; both show the line
  // at once.
  if (const char* e = std::getenv("PAVACLI_PROGRESS_AFTER"); e && *e) after = std::atoi(e);
  if (wake_.wait_for(lock, std::chrono::milliseconds(after < 0 ? 0 : after),
                     [this] { return stop_; }))
    return;
  for (;;) {
    const int s = static_cast<int>(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
    const std::string text = status_.empty() ? std::string("working...") : WithGloss(status_);
    {
      std::lock_guard<std::mutex> out(gOut);
      std::fprintf(stderr, "\r\033[Kpavacli: %s: %s %d s", label_.c_str(), text.c_str(), s);
      std::fflush(stderr);
      gProgressShown = true;
    }
    if (wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; })) return;
  }
}

}  // namespace pava
