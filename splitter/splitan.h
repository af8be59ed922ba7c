// splitan: splits an animated GIF into one GIF file per frame, each showing
// the whole logical screen as it stands after that frame, plus a page
// "kakunin.htm" that shows them all. Links nothing of pava but the LZW coder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace splitan {

inline constexpr char kCaption[] = "Pavatintoのおまけソフト：Splitan　Ver.1.00";

// Message numbers; MessageText gives their texts.
enum MessageNo : int {
  kMsgUsage = 1,
  kMsgBadName = 2,
  kMsgNotGifName = 3,
  kMsgNoOutputFolder = 4,
  kMsgCannotMakeFolder = 5,
  kMsgNotGifData = 6,
  kMsgUnknownVersion = 7,
  kMsgCannotRead = 8,
  kMsgCannotCreate = 9,
  kMsgCannotWrite = 10,
  kMsgBadExtension = 11,
  kMsgBadDataBlock = 12,
  kMsgNoMemory = 13,
  kMsgCannotOpen = 14,
  kMsgExtensionHidden = 15,
};

// The text of message `no` (1 .. 15); empty for other numbers.
std::string_view MessageText(int no);

// A logical screen larger than this many pixels (8192 x 8192) is refused
// with message 13: the canvas, its transparency mask and the encoded frame
// stay within a few hundred MiB.
inline constexpr uint64_t kMaxCanvasPixels = uint64_t{1} << 26;

struct SplitResult {
  int message = 0;  // 0 = success, else the message number
  int frames = 0;   // frame files written
};

// Splits the GIF read from `in` (at its start) into `folder`/`baseName`_NNN`ext`
// and, when at least one frame was written, `folder`/kakunin.htm.
SplitResult SplitGif(std::FILE* in, const std::string& folder, const std::string& baseName,
                     const std::string& ext);

// The page listing `frames` frame files.
std::string KakuninPage(const std::string& baseName, const std::string& ext, int frames);

struct FileResult {
  int message = 0;     // 0 = success
  std::string folder;  // the output folder, once created
  int frames = 0;
};

// One file named on the command line: checks its name, makes the output
// folder in `baseFolder` (which ends in '/'), splits.
FileResult SplitFile(const std::string& path, const std::string& baseFolder);

// The user's documents folder ending in '/', as xdg-user-dir DOCUMENTS
// finds it ($XDG_CONFIG_HOME/user-dirs.dirs), else $HOME/Documents when it
// exists, else $HOME; empty when there is no home folder.
std::string DocumentsFolder();

// The program: arguments are file paths, plus --no-open (neither the
// folders nor message boxes are opened) and --out-dir DIR (output base
// folder instead of the documents folder; also $SPLITAN_OUT_DIR).
// Returns the exit status: 0 when every file was split.
int RunSplitan(const std::vector<std::string>& args);

}  // namespace splitan
