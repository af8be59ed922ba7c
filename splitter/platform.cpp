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
#include <fstream>
#include <new>
#include <sstream>

#include "splitter/splitan.h"

namespace splitan {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return {};
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a double-quoted value, either an
// absolute path or one starting with $HOME, with backslash escapes.
std::string UserDirsDocuments(const std::string& file, const std::string& home) {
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
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      value = home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    found = value;  // the last assignment wins, as in the shell
  }
  return found;
}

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
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    if (!wait) {
      if (fork() != 0) _exit(0);
      setsid();
    }
    execv(program.c_str(), argv.data());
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

struct Ui {
  bool interactive = true;  // false with --no-open

  void Show(int no, const std::string& file) const {
    const std::string text(MessageText(no));
    std::fprintf(stderr, "%s: %s%s\n", kCaption, file.empty() ? "" : (file + ": ").c_str(),
                 text.c_str());
    if (!interactive || !HaveDesktop()) return;
    // A message box with an OK button, as the desktop offers one.
    if (std::string z = FindProgram("zenity"); !z.empty()) {
      Spawn(z, {"--info", "--no-markup", "--title=" + std::string(kCaption), "--text=" + text},
            true);
    } else if (std::string k = FindProgram("kdialog"); !k.empty()) {
      Spawn(k, {"--title", kCaption, "--msgbox", text}, true);
    }
  }

  void OpenFolder(const std::string& folder) const {
    if (!interactive) return;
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

FileResult SplitFile(const std::string& path, const std::string& baseFolder) {
  FileResult r;
  // The title: the name without its folders.
  const size_t slash = path.find_last_of('/');
  const std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
  if (title.empty()) {
    r.message = kMsgBadName;
    return r;
  }
  if (title.find('.', 1) == std::string::npos) {
    r.message = kMsgExtensionHidden;
    return r;
  }
  if (!EndsWithGif(title)) {
    r.message = kMsgNotGifName;
    return r;
  }
  const std::string base = title.substr(0, title.size() - 4);
  const std::string ext = title.substr(title.size() - 4);

  // The first free name of base, base_2, base_3, ...
  std::string folder = baseFolder + base;
  for (int n = 2;; ++n) {
    if (mkdir(folder.c_str(), 0777) == 0) break;
    if (errno != EEXIST || n > 100000) {
      r.message = kMsgCannotMakeFolder;
      return r;
    }
    folder = baseFolder + base + "_" + std::to_string(n);
  }
  r.folder = folder;

  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) {
    r.message = kMsgCannotOpen;
    return r;
  }
  SplitResult s = SplitGif(in, folder, base, ext);
  std::fclose(in);
  r.message = s.message;
  r.frames = s.frames;
  return r;
}

int RunSplitan(const std::vector<std::string>& args) {
  try {
    return Run(args);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: %s\n", kCaption, std::string(MessageText(kMsgNoMemory)).c_str());
    return 1;
  }
}

namespace {

int Run(const std::vector<std::string>& args) {
  Ui ui;
  std::string outDir;
  if (const char* e = std::getenv("SPLITAN_OUT_DIR"); e && *e) outDir = e;
  std::vector<std::string> files;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--no-open") {
      ui.interactive = false;
    } else if (options && a == "--out-dir" && i + 1 < args.size()) {
      outDir = args[++i];
    } else if (options && a.compare(0, 10, "--out-dir=") == 0) {
      outDir = a.substr(10);
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    ui.Show(kMsgUsage, {});
    return 2;
  }
  const std::string base = outDir.empty() ? DocumentsFolder() : WithSlash(outDir);
  if (base.empty() || !IsDirectory(base)) {
    ui.Show(kMsgNoOutputFolder, {});
    return 1;
  }
  bool failed = false;
  for (const std::string& f : files) {
    FileResult r = SplitFile(f, base);
    if (r.message) {
      ui.Show(r.message, f);
      failed = true;
    } else {
      ui.OpenFolder(r.folder);
    }
  }
  return failed ? 1 : 0;
}

}  // namespace

}  // namespace splitan
