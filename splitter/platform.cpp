// What splitan needs of the desktop: the documents folder, folders, the
// messages (standard error, and a message box where a desktop is there) and
// opening the finished folder with xdg-open.
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "splitter/splitan.h"

namespace splitan {

namespace {

// stat follows symbolic links, so a link to a folder counts as one; a path that cannot be examined
// does not.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An unset or empty HOME falls back to the user's entry in the password database; with neither,
// the empty result makes DocumentsFolder give up.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a double-quoted value, either an
// absolute path or one starting with $HOME, with backslash escapes.
std::string UserDirsDocuments(const std::string& file, const std::string& home) {
  // A file that cannot be opened yields no lines, so the result stays empty and DocumentsFolder
  // chooses a default.
  std::ifstream in(file);
  std::string line, found;
  while (std::getline(in, line)) {
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line[p] == '#') continue;
    static const std::string kKey = "XDG_DOCUMENTS_DIR=";
    if (line.compare(p, kKey.size(), kKey) != 0) continue;
    p += kKey.size();
    if (p >= line.size() || line[p] != '"') continue;
    std::string value;
    bool closed = false;
    for (++p; p < line.size(); ++p) {
      // The escaped character is taken as it is, so an escaped quote joins the value instead of
      // closing it. A backslash at the very end of the line is kept as text, and the value then
      // counts as unclosed.
      if (line[p] == '\\' && p + 1 < line.size()) {
        value += line[++p];
      } else if (line[p] == '"') {
        closed = true;
        break;
      } else {
        value += line[p];
      }
    }
    if (!closed) continue;
    // $HOME counts only as a whole path component: with home /home/u, $HOME/Docs becomes
    // /home/u/Docs, while $HOMEX/Docs fails this test and is dropped below as not absolute.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    found = value;  // the last assignment wins, as in the shell
  }
  return found;
}

// Callers append a name straight to the result. An empty string stays empty, because a lone slash
// would turn no folder into the root folder.
std::string WithSlash(std::string s) {
  if (!s.empty() && s.back() != '/') s += '/';
  return s;
}

// The full path of `name` on $PATH, or empty.
std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::string full = dir + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
  }
  return {};
}

// Runs a program with these arguments, no shell in between. `wait` waits
// for it; otherwise it is left to run on its own (double fork, no zombie).
void Spawn(const std::string& program, const std::vector<std::string>& args, bool wait) {
  std::vector<char*> argv;
  // execv wants pointers to non-const characters but does not change them. They point into program
  // and args, which must stay alive until the fork has copied them.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    if (!wait) {
      // The first child leaves at once, also when this fork fails with -1, so the parent's waitpid
      // below returns promptly while the grandchild runs on in a session of its own.
      if (fork() != 0) _exit(0);
      setsid();
    }
    execv(program.c_str(), argv.data());
    // Reached only when execv failed. _exit leaves alone the stdio buffers inherited from the
    // parent, which exit would flush a second time.
    _exit(127);
  }
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool HaveDesktop() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Shown in a message box when a file gave no frame file.
constexpr char kNoFramesText[] = "書き出せるフレームがありません";

// The desktop side of a run. Its methods do nothing when interactive is false or no suitable
// program is found, so callers need not check first.
struct Ui {
  bool interactive = true;  // false with --no-open

  // A message box with an OK button, as the desktop offers one.
  void ShowText(const std::string& text) const {
    if (!interactive || !HaveDesktop()) return;
    if (std::string z = FindProgram("zenity"); !z.empty()) {
      // Without --no-markup a file name holding & or < would be read as markup. Waiting for the
      // box shows messages one at a time.
      Spawn(z, {"--info", "--no-markup", "--title=" + std::string(kCaption), "--text=" + text},
            true);
    } else if (std::string k = FindProgram("kdialog"); !k.empty()) {
      Spawn(k, {"--title", kCaption, "--msgbox", text}, true);
    }
  }

  void Show(int no, const std::string& file) const {
    ShowText(file.empty() ? std::string(MessageText(no))
                          : file + "\n" + std::string(MessageText(no)));
  }

  void OpenFolder(const std::string& folder) const {
    if (!interactive) return;
    // Not waited for, so a file manager that stays in the foreground does not hold up the next
    // file.
    if (std::string x = FindProgram("xdg-open"); !x.empty()) Spawn(x, {folder}, false);
  }
};

bool EndsWithGif(const std::string& title) {
  if (title.size() < 4) return false;
  std::string e = title.substr(title.size() - 4);
  for (char& c : e)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return e == ".gif";
}

}  // namespace

namespace {
int Run(const std::vector<std::string>& args);
}  // namespace

// The configured documents folder comes first, then Documents in the home folder if it exists,
// then the home folder itself. Whether a configured folder exists is left to Run to test.
std::string DocumentsFolder() {
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  std::string config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && c[0] == '/') {
    config = c;
  } else {
    config = home + "/.config";
  }
  std::string docs = UserDirsDocuments(config + "/user-dirs.dirs", home);
  if (docs.empty()) docs = IsDirectory(home + "/Documents") ? home + "/Documents" : home;
  return WithSlash(docs);
}

// baseFolder must end in a slash, as names are appended to it directly. No message does not yet
// mean success: a file without a usable image returns no message and zero frames, and the caller
// must test both.
FileResult SplitFile(const std::string& path, const std::string& baseFolder,
                     const SplitOptions& options) {
  FileResult r;
  // The title: the name without its folders.
  const size_t slash = path.find_last_of('/');
  const std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
  if (title.empty()) {
    r.message = kMsgBadName;
    return r;
  }
  // The search starts at the second character, so a leading dot is no extension: both anim and
  // .gif stop here.
  if (title.find('.', 1) == std::string::npos) {
    r.message = kMsgExtensionHidden;
    return r;
  }
  if (!EndsWithGif(title)) {
    r.message = kMsgNotGifName;
    return r;
  }
  // ext keeps the given spelling: Anim.GIF splits into Anim and .GIF, and its first frame is
  // Anim_001.GIF.
  const std::string base = title.substr(0, title.size() - 4);
  const std::string ext = title.substr(title.size() - 4);

  // The file is opened and its signature checked before a folder is made,
  // so that a missing or foreign file leaves nothing behind.
  if (IsDirectory(path)) {
    // fopen can open a folder for reading and would fail only at the first read, hence the test
    // beforehand.
    r.message = kMsgCannotOpen;
    r.error = EISDIR;
    return r;
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    r.message = kMsgCannotOpen;
    r.error = errno;
    return r;
  }
  uint8_t sig[6];
  const size_t got = std::fread(sig, 1, sizeof sig, in);
  // Three bytes settle whether it is a GIF, six the version: a file of just GIF8 passes the first
  // test and is reported as unreadable, not as an unknown version.
  if (got < 3) {
    r.message = kMsgCannotRead;
  } else if (std::memcmp(sig, "GIF", 3) != 0) {
    r.message = kMsgNotGifData;
  } else if (got < sizeof sig) {
    r.message = kMsgCannotRead;
  } else if (std::memcmp(sig + 3, "89a", 3) != 0 && std::memcmp(sig + 3, "87a", 3) != 0) {
    r.message = kMsgUnknownVersion;
  }
  // SplitGif reads the signature again, so the stream must go back to its start; input that cannot
  // seek, such as a pipe, ends here.
  if (r.message || std::fseek(in, 0, SEEK_SET) != 0) {
    if (!r.message) r.message = kMsgCannotRead;
    std::fclose(in);
    return r;
  }

  // The first free name of base, base_2, base_3, ...
  std::string folder = baseFolder + base;
  for (int n = 2;; ++n) {
    // mkdir is itself the test for a free name, so two runs at once cannot take the same folder.
    // If anim and anim_2 exist, the third try makes anim_3; an error other than EEXIST ends the
    // search.
    if (mkdir(folder.c_str(), 0777) == 0) break;
    if (errno != EEXIST || n > 100000) {
      r.message = kMsgCannotMakeFolder;
      r.error = errno;
      std::fclose(in);
      return r;
    }
    folder = baseFolder + base + "_" + std::to_string(n);
  }

  SplitResult s = SplitGif(in, folder, base, ext, options);
  std::fclose(in);
  r.message = s.message;
  r.frames = s.frames;
  // A message may come with frames already written; the folder then stays.
  if (s.frames == 0) {
    // Nothing was written into it: the folder goes again.
    rmdir(folder.c_str());
  } else {
    r.folder = folder;
  }
  return r;
}

// Running out of memory here ends the whole run, while SplitFile's other failures let Run go on to
// the next file.
int RunSplitan(const std::vector<std::string>& args) {
  try {
    return Run(args);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "splitan: %s (%s)\n", std::string(MessageText(kMsgNoMemory)).c_str(),
                 std::string(MessageGloss(kMsgNoMemory)).c_str());
    return kExitFailed;
  }
}

namespace {

const char kHelp[] =
    "Usage: splitan [options] FILE.gif...\n"
    "\n"
    "Splits each animated GIF into one GIF file per frame, each showing the\n"
    "whole picture as it stands after that frame, in a new folder named after\n"
    "the file (NAME, else NAME_2, NAME_3, ...) in the documents folder, with a\n"
    "page kakunin.htm that shows every frame. Frames of 1 x 1 pixel are skipped.\n"
    "Each folder written is printed on standard output, then opened in the file\n"
    "manager when a desktop is there.\n"
    "\n"
    "Options:\n"
    "  --out-dir DIR   make the folders in DIR instead of the documents folder\n"
    "                  (also the environment variable SPLITAN_OUT_DIR)\n"
    "  --timing        show each frame's delay and disposal on the page\n"
    "  --no-open       open no folder and show no message box\n"
    "  --open          open each folder, and fail when it cannot be opened\n"
    "  -q, --quiet     do not print the folders written\n"
    "  -h, --help      this text\n"
    "  -V, --version   the version\n"
    "  --              every argument after it is a file\n"
    "\n"
    "Example:\n"
    "  splitan --no-open --timing --out-dir /tmp/frames anim.gif\n"
    "\n"
    "Exit status: 0 when every file was split, 1 when a file was not split\n"
    "(or, with --open, a folder could not be opened), 2 for a bad command line.\n";

const char kTry[] = "Try 'splitan --help' for more information.\n";

int UsageError(const std::string& what) {
  std::fprintf(stderr, "splitan: %s\n%s", what.c_str(), kTry);
  return kExitUsage;
}

// A Japanese message on one line: its line breaks go.
std::string OneLine(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != '\n') s += c;
  return s;
}

// A message of the program on standard error: the file, the Japanese text
// and its English gloss (and what the system said, when it said something).
void PrintMessage(int no, const std::string& file, int error) {
  const std::string text = OneLine(MessageText(no));
  std::string gloss(MessageGloss(no));
  if (error) gloss += std::string(": ") + std::strerror(error);
  std::fprintf(stderr, "splitan: %s%s (%s)\n", file.empty() ? "" : (file + ": ").c_str(),
               text.c_str(), gloss.c_str());
}

// Opens `folder` with xdg-open and waits a few seconds for its verdict: a
// file manager it starts in the foreground is left running.
bool OpenFolderAndWait(const std::string& folder) {
  const std::string x = FindProgram("xdg-open");
  if (x.empty()) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setsid();
    execl(x.c_str(), x.c_str(), folder.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Fifty polls of a tenth of a second give about five seconds. An exit within them decides by its
  // status; a child still running then counts as success.
  for (int i = 0; i < 50; ++i) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0 && errno != EINTR) return false;
    usleep(100000);
  }
  return true;
}

// A file that fails does not stop the others; it only makes the final status kExitFailed.
int Run(const std::vector<std::string>& args) {
  Ui ui;
  std::string outDir;
  // Read before the options, so --out-dir overrides it.
  if (const char* e = std::getenv("SPLITAN_OUT_DIR"); e && *e) outDir = e;
  std::vector<std::string> files;
  bool options = true, quiet = false, mustOpen = false;
  SplitOptions split;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!options || a.empty() || a[0] != '-' || a == "-") {
      files.push_back(a);
    } else if (a == "--") {
      options = false;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    } else if (a == "-V" || a == "--version") {
      std::printf("splitan (Pavatinto) %s\n", kVersion);
      return kExitOk;
    } else if (a == "--no-open") {
      ui.interactive = false;
      mustOpen = false;
    } else if (a == "--open") {
      ui.interactive = true;
      mustOpen = true;
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (a == "--timing") {
      split.timing = true;
    } else if (a == "--out-dir" || a.compare(0, 10, "--out-dir=") == 0) {
      if (a == "--out-dir") {
        if (i + 1 >= args.size()) return UsageError("option --out-dir needs a folder");
        outDir = args[++i];
      } else {
        outDir = a.substr(10);
      }
      // An empty outDir would later mean the documents folder, so it is refused.
      if (outDir.empty()) return UsageError("option --out-dir needs a folder");
    } else {
      return UsageError("unknown option " + a);
    }
  }
  if (files.empty()) {
    const std::string text = OneLine(MessageText(kMsgUsage));
    std::fprintf(stderr, "splitan: %s\nUsage: splitan [options] FILE.gif...\n%s", text.c_str(),
                 kTry);
    ui.Show(kMsgUsage, {});
    return kExitUsage;
  }
  const std::string base = outDir.empty() ? DocumentsFolder() : WithSlash(outDir);
  if (base.empty() || !IsDirectory(base)) {
    PrintMessage(kMsgNoOutputFolder, base.empty() ? std::string() : base, 0);
    ui.Show(kMsgNoOutputFolder, {});
    return kExitFailed;
  }
  bool failed = false;
  for (const std::string& f : files) {
    FileResult r = SplitFile(f, base, split);
    if (r.message) {
      PrintMessage(r.message, f, r.error);
      ui.Show(r.message, f);
      failed = true;
      continue;
    }
    if (r.frames == 0) {
      std::fprintf(stderr,
                   "splitan: %s: %s (no frame written: the file holds no image, or only "
                   "images of 1 x 1 pixel)\n",
                   f.c_str(), kNoFramesText);
      ui.ShowText(kNoFramesText);
      failed = true;
      continue;
    }
    if (!quiet) {
      std::printf("%s\n", r.folder.c_str());
      // Flushed per file so that a program reading a pipe learns of each folder as soon as it is
      // done.
      std::fflush(stdout);
    }
    if (mustOpen) {
      if (!OpenFolderAndWait(r.folder)) {
        std::fprintf(stderr, "splitan: %s: could not open the folder (xdg-open failed)\n",
                     r.folder.c_str());
        failed = true;
      }
    } else {
      ui.OpenFolder(r.folder);
    }
  }
  return failed ? kExitFailed : kExitOk;
}

}  // namespace

}  // namespace splitan
