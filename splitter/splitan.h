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
  kMsgNone = 0,  // no message: the work succeeded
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

// The English gloss printed beside message `no` on standard error; empty
// for other numbers.
std::string_view MessageGloss(int no);

// The disposal method of a graphic control extension, bits 2..4 of its
// packed byte: what becomes of a frame's rectangle once the frame has been
// shown. The values 4..7 are undefined; the frame's pixels stay, as with
// kUnspecified.
enum class Disposal : uint8_t {
  kUnspecified = 0,        // the encoder did not say: the pixels stay
  kKeep = 1,               // the pixels stay for the next frame
  kRestoreBackground = 2,  // the rectangle becomes background (or transparent)
  kRestorePrevious = 3,    // the rectangle becomes what it was before the frame
};

// The words the page's timing lines give a frame's disposal method (0 .. 7).
std::string_view DisposalText(int disposal);

inline constexpr char kVersion[] = "1.00";

// A logical screen larger than this many pixels (8192 x 8192) is refused
// with message 13: the canvas, its transparency mask and the encoded frame
// stay within a few hundred MiB.
inline constexpr uint64_t kMaxCanvasPixels = uint64_t{1} << 26;

// The timing a frame file's frame had in the animation: its own graphic
// control extension's delay and disposal (0 and 0 without one).
struct FrameTiming {
  int delay = 0;     // hundredths of a second
  int disposal = 0;  // the Disposal value as the file had it, 0 .. 7
};

struct SplitOptions {
  // The page shows each frame's delay and disposal under its picture.
  bool timing = false;
};

struct SplitResult {
  int message = 0;                  // 0 = success, else the message number
  int frames = 0;                   // frame files written
  std::vector<FrameTiming> timing;  // one per frame file written
};

// Splits the GIF read from `in` (at its start) into `folder`/`baseName`_NNN`ext`
// and, when at least one frame was written, `folder`/kakunin.htm.
SplitResult SplitGif(std::FILE* in, const std::string& folder, const std::string& baseName,
                     const std::string& ext, const SplitOptions& options = {});

// The page listing `frames` frame files; with `timing` (one entry per frame)
// each picture has its delay and disposal under it.
std::string KakuninPage(const std::string& baseName, const std::string& ext, int frames,
                        const std::vector<FrameTiming>* timing = nullptr);

struct FileResult {
  int message = 0;     // 0 = success
  int error = 0;       // errno of a folder or file that could not be made or opened
  std::string folder;  // the output folder, once created
  int frames = 0;
};

// One file named on the command line: checks its name, opens it and checks
// that it starts as a GIF stream, then makes the output folder in
// `baseFolder` (which ends in '/') and splits. A file that yields no frame
// file leaves no folder behind.
FileResult SplitFile(const std::string& path, const std::string& baseFolder,
                     const SplitOptions& options = {});

// The user's documents folder ending in '/', as xdg-user-dir DOCUMENTS
// finds it ($XDG_CONFIG_HOME/user-dirs.dirs), else $HOME/Documents when it
// exists, else $HOME; empty when there is no home folder.
std::string DocumentsFolder();

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a file was not split, or --open could not open a folder
inline constexpr int kExitUsage = 2;   // a bad command line

// The program: arguments are file paths and options (--help lists them:
// --no-open, --open, --out-dir DIR (also $SPLITAN_OUT_DIR), --timing, -q,
// --version). Each folder written is printed on standard output; messages
// go to standard error. Returns the exit status.
int RunSplitan(const std::vector<std::string>& args);

}  // namespace splitan
