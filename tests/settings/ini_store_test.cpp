// The INI-file store: the QSettings IniFormat layout, escaping, damaged and
// oversized files, saving through a temporary file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "doc/settings.h"
#include "doc/settings_store.h"

namespace pava {
namespace {

namespace fs = std::filesystem;

// A directory of its own for one test, removed with everything in it when the object goes out of
// scope, also after a failed ASSERT. Process id and counter together make the name, so neither
// parallel runs nor several objects in one run collide.
class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("pava_ini_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    // A crashed earlier run with the same process id may have left files here, and the tests count
    // on an empty directory.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    // With an error_code remove_all reports failures instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

TEST(IniStore, ReadsAFileInTheQSettingsLayout) {
  // As QSettings writes it: escaped group names, quoted and escaped values.
  const char* text =
      "[General]\n"
      "foo=bar\n"
      "\n"
      "[Recent%20File%20List]\n"
      "File1=/home/u/\\x7d5c.bmp\n"  // \x escape of U+7D5C
      "File2=\"/tmp/a, b.png\"\n"
      "\n"
      "; a comment\n"
      "[Set]\n"
      "InitColnum=300\n"
      "SrcDir=/home/u/\xE7\xB5\xB5\n"
      "SaveType=@@png\n"
      "DstDir=\"  spaced  \"\n"
      "OfnIndex = 3 \n"
      "AutoLock=abc\n"
      "PalDir=/a\\\\b\\\"c\n"
      "Long=abc\\\n"  // a backslash at the end continues the line
      "def\n"
      "[Alert]\r\n"
      "Exit=1\r\n";
  // An empty path gives a store that lives in memory and is filled from text.
  IniSettingsStore store("");
  store.LoadFromText(text);
  EXPECT_EQ(store.GetString("General", "foo", ""), "bar");
  // The escape names a code point, and the store hands it out as UTF-8: U+7D5C becomes E7 B5 9C.
  // SrcDir below has raw UTF-8 bytes in the file, which pass through unchanged.
  EXPECT_EQ(store.GetString("Recent File List", "File1", ""), "/home/u/\xE7\xB5\x9C.bmp");
  EXPECT_EQ(store.GetString("Recent File List", "File2", ""), "/tmp/a, b.png");
  EXPECT_EQ(store.GetInt("Set", "InitColnum", 0), 300);
  EXPECT_EQ(store.GetString("Set", "SrcDir", ""), "/home/u/\xE7\xB5\xB5");
  // A value starting with @ is written with the sign doubled, so one is taken off on reading.
  EXPECT_EQ(store.GetString("Set", "SaveType", ""), "@png");
  EXPECT_EQ(store.GetString("Set", "DstDir", ""), "  spaced  ");
  // Blanks around name and value are dropped here, while the quotes keep those of DstDir.
  EXPECT_EQ(store.GetInt("Set", "OfnIndex", 0), 3);
  EXPECT_EQ(store.GetInt("Set", "AutoLock", 9), 9) << "a non-number takes the default";
  EXPECT_EQ(store.GetString("Set", "PalDir", ""), "/a\\b\"c");
  EXPECT_EQ(store.GetString("Set", "Long", ""), "abcdef");
  EXPECT_EQ(store.GetInt("Alert", "Exit", 0), 1);

  // The same text seen through the settings model: the store returned 300 as it stands, and the
  // limit of 256 is applied by Read. AutoLock=abc falls back to its default of 1.
  PavaSettings s;
  s.Read(store, "/cwd");
  EXPECT_EQ(s.InitColnum, 256);
  EXPECT_EQ(s.AutoLock, 1);
  EXPECT_EQ(s.recentFiles.size(), 2u);
}

TEST(IniStore, WritesWhatQSettingsWouldRead) {
  IniSettingsStore store("");
  store.PutString("Recent File List", "File1", "/a/b.bmp");
  store.PutInt("Set", "InitColnum", -7);
  store.PutString("Set", "SrcDir", "/x, y;z=w");
  store.PutString("Set", "SaveType", "");
  store.PutString("Set", "PalDir", " lead");
  store.PutString("Set", "DstDir", "@Variant(x)");
  // The literal is split so that the compiler doesn't take the 1 as another digit of \x01, and the
  // length of 8 counts the characters a, backslash, b, quote, c, newline, 0x01 and 1.
  store.PutString("Set", "Odd",
                  std::string("a\\b\"c\n\x01"
                              "1",
                              8));
  store.PutString("Set", "Tail", "C:\\dir\\");  // an escaped backslash ends the line
  store.PutString("Set", "After", "next");
  const std::string text = store.ToText();
  // Separators and leading blanks call for quotes, a space in a group name becomes %20, and groups
  // and names keep the order in which they were put. The plain 1 after \x01 comes out as \x31,
  // since a hex digit there would be read as part of the escape.
  EXPECT_EQ(text,
            "[Recent%20File%20List]\n"
            "File1=/a/b.bmp\n"
            "\n"
            "[Set]\n"
            "InitColnum=-7\n"
            "SrcDir=\"/x, y;z=w\"\n"
            "SaveType=\n"
            "PalDir=\" lead\"\n"
            "DstDir=@@Variant(x)\n"
            "Odd=a\\\\b\\\"c\\n\\x01\\x31\n"
            "Tail=C:\\\\dir\\\\\n"
            "After=next\n");
  // Tail ends in an escaped backslash, which must not count as a line continuation, or After would
  // be swallowed on reading back.
  IniSettingsStore back("");
  back.LoadFromText(text);
  for (const char* name : {"SrcDir", "SaveType", "PalDir", "DstDir", "Odd", "Tail", "After"})
    EXPECT_EQ(back.GetString("Set", name), store.GetString("Set", name)) << name;
  EXPECT_EQ(back.GetInt("Set", "InitColnum", 0), -7);
}

TEST(IniStore, OutOfRangeAndMalformedNumbersTakeTheDefault) {
  // A is beyond the range of int, B is a sign without digits, C has trailing letters, D is empty
  // and E is hexadecimal. A leading plus, as in F, is accepted.
  IniSettingsStore store("");
  store.LoadFromText(
      "[Set]\nA=99999999999\nB=-\nC=12abc\nD=\nE=0x10\nF=+12\n"
      "[broken\nG=1\n=novalue\nnoequals\n");
  for (const char* name : {"A", "B", "C", "D", "E"})
    EXPECT_EQ(store.GetInt("Set", name, -1), -1) << name;
  EXPECT_EQ(store.GetInt("Set", "F", -1), 12);
  // The broken group line is ignored; G stays in [Set].
  EXPECT_EQ(store.GetInt("Set", "G", 0), 1);
}

TEST(IniStore, SavesAndLoadsAFile) {
  TempDir dir;
  // The Wen_KB directory doesn't exist yet, so Save has to create it.
  const std::string path = (dir.path() / "Wen_KB" / "Pavatinto.conf").string();
  IniSettingsStore store(path);
  EXPECT_FALSE(store.Load()) << "no file yet";
  PavaSettings s;
  s.InitColnum = 16;
  s.SrcDir = "/pictures";
  s.recentFiles = {"/pictures/a.png"};
  s.Write(store);
  ASSERT_TRUE(store.Save());
  ASSERT_TRUE(fs::exists(path));
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path() / "Wen_KB")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);

  IniSettingsStore again(path);
  ASSERT_TRUE(again.Load());
  PavaSettings r;
  r.Read(again, "/cwd");
  // The directories s leaves alone are saved as well, so they come back as written and not as
  // /cwd.
  EXPECT_EQ(r, s);
}

TEST(IniStore, AnOversizedFileIsIgnored) {
  TempDir dir;
  const std::string path = (dir.path() / "big.conf").string();
  {
    // The setting at the front is valid and the padding alone exceeds the limit. Load must refuse
    // the file as a whole and not take the part that would fit. The block closes the stream, so
    // all bytes are on disk before Load runs.
    std::ofstream f(path, std::ios::binary);
    f << "[Set]\nInitColnum=16\n";
    std::string pad(IniSettingsStore::kMaxFileBytes, ';');
    f << pad;
  }
  IniSettingsStore store(path);
  EXPECT_FALSE(store.Load());
  EXPECT_FALSE(store.GetInt("Set", "InitColnum").has_value());
}

TEST(IniStore, SaveFailsWhereNoFileCanBeMade) {
  TempDir dir;
  // A regular file stands where a directory is needed. Unlike missing permissions, this also stops
  // a test run as root.
  const fs::path blocker = dir.path() / "file";
  { std::ofstream(blocker) << "x"; }
  IniSettingsStore store((blocker / "sub" / "Pavatinto.conf").string());
  store.PutInt("Set", "Scroll", 1);
  EXPECT_FALSE(store.Save());
  EXPECT_FALSE(IniSettingsStore("").Save());
}

TEST(IniStore, DefaultPathFollowsXdgConfigHome) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // Copied, because the setenv calls below may invalidate the pointer from getenv. The pointer is
  // later compared with null alone, to tell an unset variable from an empty one.
  const std::string saved = oldXdg ? oldXdg : "";
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(DefaultSettingsPath(), "/cfg/Wen_KB/Pavatinto.conf");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  const char* home = std::getenv("HOME");
  if (home && home[0]) {
    EXPECT_EQ(DefaultSettingsPath(), std::string(home) + "/.config/Wen_KB/Pavatinto.conf");
  }
  // The environment belongs to the whole process, so later tests would otherwise see the changed
  // value.
  if (oldXdg)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace pava
