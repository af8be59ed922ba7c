// splitan as a command-line program: exit statuses, the first line of
// standard error, what standard output names, which folders are left, and
// the timing lines of the page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "formats/gif_lzw.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The command built in Splitan changes directory before it starts this path, so PAVA_BUILD_DIR has
// to be absolute.
const fs::path kExe = fs::path(PAVA_BUILD_DIR) / "splitter" / "splitan";

// Binary mode leaves the page's \r\n pairs intact for the comparison. A file that cannot be opened
// reads as an empty string.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before
// splitan is started.
void Spit(const fs::path& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

// Without a newline, find gives npos and substr returns the whole text.
std::string FirstLine(const std::string& s) {
  return s.substr(0, s.find('\n'));
}

// A frame of one colour; `gce` writes a graphic control extension with this
// delay and disposal before it.
struct Frame {
  // Gif writes each of these as one low byte followed by a zero, so they must stay within 255.
  int width, height;
  bool gce = false;
  int delay = 0;
  int disposal = 0;
};

// A 4 x 4 animation with a four-colour global table.
Bytes Gif(const std::vector<Frame>& frames) {
  // The packed byte 0xF1 announces a global table with size code 1, that is 2^(1+1) = 4 entries,
  // which must match the loop below.
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0xF1, 0, 0};
  for (int i = 0; i < 4; ++i) b.insert(b.end(), {uint8_t(i * 60), uint8_t(i * 60), 0});
  // Pixel values run 1, 2, 3, 1 and so on, so neighbouring frames differ and index 0, the
  // background, is not drawn.
  uint8_t colour = 1;
  for (const Frame& f : frames) {
    // The disposal sits from bit 2 of the packed byte, with the transparency flag left clear. The
    // delay is in hundredths of a second, low byte first: 1234 becomes D2 04.
    if (f.gce)
      b.insert(b.end(), {0x21, 0xF9, 4, uint8_t(f.disposal << 2), uint8_t(f.delay),
                         uint8_t(f.delay >> 8), 0, 0});
    b.insert(b.end(), {0x2C, 0, 0, 0, 0, uint8_t(f.width), 0, uint8_t(f.height), 0, 0, 2});
    pava::GifLzwEncoder enc;
    const Bytes px(static_cast<size_t>(f.width) * f.height, colour);
    colour = static_cast<uint8_t>(colour % 3 + 1);
    // The first code width is one more than the minimum code size 2 written above. The encoder
    // delivers length-prefixed sub-blocks without the closing empty one, which the next line adds.
    enc.Encode(3, px, [&](std::span<const uint8_t> s) { b.insert(b.end(), s.begin(), s.end()); });
    b.push_back(0);
  }
  b.push_back(0x3B);
  return b;
}

struct Result {
  // Stays -1 when the shell did not exit normally, a value no exit status can take.
  int status = -1;
  std::string out, err;
};

// Runs splitan with `args` (already quoted for the shell), with no desktop.
Result Splitan(const fs::path& dir, const std::string& args, const std::string& env = "") {
  // Running inside `dir` lets the cases use short relative names, which then appear unchanged in
  // the messages. The shell finds env through its own PATH; a PATH passed in `env` applies from
  // there on and cannot hide splitan, which is started by its full path. The captured streams go
  // beside "out", not into it, so they do not show up in its listing.
  const std::string cmd = "cd '" + dir.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY " + env +
                          " '" + kExe.string() + "' " + args + " >'" + (dir / "stdout").string() +
                          "' 2>'" + (dir / "stderr").string() + "'";
  const int st = std::system(cmd.c_str());
  Result r;
  // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = Slurp(dir / "stdout");
  r.err = Slurp(dir / "stderr");
  return r;
}

// A set makes the comparison independent of the order in which the directory is read. Subfolders
// count by name and are not entered.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Each test works in a directory named after itself, so tests do not see each other's folders.
class SplitanCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, so `dir` is not needed then.
    if (!fs::exists(kExe)) GTEST_SKIP() << "splitan not built";
    dir = fs::path(PAVA_BUILD_DIR) / "splitan_cmdline_test" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Leftovers of an earlier run would shift the numbering: with "anim" present, the next split
    // goes to "anim_2". "out" is made here because splitan refuses an output folder that does not
    // exist.
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
  }
  fs::path dir;
};

TEST_F(SplitanCommandLine, StatusFirstErrorLineAndWhatIsLeft) {
  Spit(dir / "anim.gif", Gif({{4, 4}, {2, 2}}));
  Spit(dir / "noimage.gif", Gif({}));
  Spit(dir / "dots.gif", Gif({{1, 1}, {1, 1}}));
  Spit(dir / "text.gif", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  // A complete 13-byte header, so the version is what fails and not the length, unlike cut.gif
  // below.
  Spit(dir / "v90.gif", Bytes{'G', 'I', 'F', '9', '0', 'a', 4, 0, 4, 0, 0, 0, 0});
  Spit(dir / "cut.gif", Bytes{'G', 'I'});
  fs::create_directories(dir / "folder.gif");
  const std::string out = "--no-open --out-dir out ";
  // Status 2 stands for a command line that cannot be used, 1 for a file or folder that failed.
  // anim.png and anim are not created, so their messages also show that the name is checked before
  // the file is opened.
  struct Case {
    std::string args;
    int status;
    std::string firstErr;  // the whole first line of standard error
  } cases[] = {
      {"", 2,
       "splitan: 使い方：アニメーションＧＩＦファイルをSplitanのアイコンに重ねるか、"
       "コマンドラインで「splitan ファイル名.gif」と入力して下さい。"},
      {"--no-open", 2,
       "splitan: 使い方：アニメーションＧＩＦファイルをSplitanのアイコンに重ねるか、"
       "コマンドラインで「splitan ファイル名.gif」と入力して下さい。"},
      {"--no-open anim.gif --out-dir", 2, "splitan: option --out-dir needs a folder"},
      {"--no-open --out-dir= anim.gif", 2, "splitan: option --out-dir needs a folder"},
      {"--no-open --frobnicate anim.gif", 2, "splitan: unknown option --frobnicate"},
      {out + "missing.gif", 1,
       "splitan: missing.gif: ファイルを開くことができません (cannot open the file: No such "
       "file or directory)"},
      {out + "folder.gif", 1,
       "splitan: folder.gif: ファイルを開くことができません (cannot open the file: Is a "
       "directory)"},
      {out + "text.gif", 1, "splitan: text.gif: GIFデータではありません (not GIF data)"},
      {out + "v90.gif", 1,
       "splitan: v90.gif: このバージョンは知りません (unknown GIF version (neither 87a nor "
       "89a))"},
      {out + "cut.gif", 1,
       "splitan: cut.gif: ファイルが読めません (cannot read the file (it ends too early))"},
      {out + "anim.png", 1,
       "splitan: anim.png: GIFファイルではありません (not a GIF file (the name does not end in "
       ".gif))"},
      {out + "anim", 1,
       "splitan: anim: 拡張子が非表示になっていませんか？ (the name has no extension)"},
      {out + "noimage.gif", 1,
       "splitan: noimage.gif: 書き出せるフレームがありません (no frame written: the file holds "
       "no image, or only images of 1 x 1 pixel)"},
      {out + "dots.gif", 1,
       "splitan: dots.gif: 書き出せるフレームがありません (no frame written: the file holds no "
       "image, or only images of 1 x 1 pixel)"},
      {"--no-open --out-dir nowhere anim.gif", 1,
       "splitan: nowhere/: 出力先が見つかりません (output folder not found)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Splitan(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(FirstLine(r.err), c.firstErr);
    EXPECT_EQ(r.out, "");
    // A file that is not split leaves no folder behind.
    EXPECT_EQ(Entries(dir / "out"), std::set<std::string>{});
  }
}

TEST_F(SplitanCommandLine, HelpAndVersionGoToStandardOutput) {
  const Result help = Splitan(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(FirstLine(help.out), "Usage: splitan [options] FILE.gif...");
  for (const char* option : {"--out-dir DIR", "--timing", "--no-open", "--open", "-q, --quiet",
                             "--version", "Exit status:"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_EQ(help.err, "");
  const Result version = Splitan(dir, "-V");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "splitan (Pavatinto) 1.00\n");
}

TEST_F(SplitanCommandLine, EachFolderWrittenIsPrintedUnlessQuiet) {
  Spit(dir / "anim.gif", Gif({{4, 4}, {2, 2}}));
  // The signature and version are valid but the header stops after 6 of its 13 bytes.
  Spit(dir / "bad.gif", Bytes{'G', 'I', 'F', '8', '9', 'a'});
  const fs::path out = fs::canonical(dir / "out");
  // The same file is named twice around a failing one: the second split takes the next free
  // folder, anim_2, and bad.gif neither stops the run nor uses up a number.
  Result r = Splitan(dir, "--no-open --out-dir '" + out.string() + "' anim.gif bad.gif anim.gif");
  EXPECT_EQ(r.status, 1);  // bad.gif
  EXPECT_EQ(r.out, (out / "anim").string() + "\n" + (out / "anim_2").string() + "\n");
  EXPECT_EQ(FirstLine(r.err),
            "splitan: bad.gif: ファイルが読めません (cannot read the file (it ends too early))");
  EXPECT_EQ(Entries(out / "anim_2"),
            (std::set<std::string>{"anim_001.gif", "anim_002.gif", "kakunin.htm"}));

  // The output folder now comes from the environment. This run relies on the two folders made
  // above, hence anim_3.
  r = Splitan(dir, "-q --no-open anim.gif", "SPLITAN_OUT_DIR='" + out.string() + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(out / "anim_3" / "anim_002.gif"));

  // "--" ends the options: a file may start with a dash.
  Spit(dir / "-x.gif", Gif({{4, 4}}));
  r = Splitan(dir, "--no-open --out-dir out -- -x.gif");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::exists(dir / "out" / "-x" / "-x_001.gif"));
}

// A folder that cannot be opened fails the run only when --open asked for it.
TEST_F(SplitanCommandLine, AFolderThatCannotBeOpenedFailsOnlyWithOpen) {
  Spit(dir / "anim.gif", Gif({{4, 4}}));
  // With an empty directory as the whole PATH, xdg-open cannot be found.
  fs::create_directories(dir / "nobin");
  const std::string noOpener = "PATH='" + (dir / "nobin").string() + "'";
  Result r = Splitan(dir, "--out-dir out anim.gif", noOpener);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The first run already made out/anim, so this one writes out/anim_2.
  r = Splitan(dir, "--open --out-dir out anim.gif", noOpener);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FirstLine(r.err), "splitan: out/anim_2: could not open the folder (xdg-open failed)");
  EXPECT_EQ(r.out, "out/anim_2\n");  // the frames are there all the same
  EXPECT_TRUE(fs::exists(dir / "out" / "anim_2" / "anim_001.gif"));
}

TEST_F(SplitanCommandLine, TimingPutsDelayAndDisposalUnderEachPicture) {
  // The second frame has no graphic control extension of its own; the
  // skipped 1 x 1 frame takes no line.
  Spit(dir / "anim.gif", Gif({{4, 4, true, 10, 1},
                              {4, 2},
                              {1, 1, true, 500, 3},
                              {2, 2, true, 1234, 2},
                              {2, 4, true, 7, 3}}));
  // Pictures are numbered by frames written, so the fifth input frame is 004. The second shows
  // 0.00 and method 0 instead of taking over the first frame's values, and the skipped frame's 500
  // and 3 do not pass to the next.
  Result r = Splitan(dir, "--no-open --timing --out-dir out anim.gif");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(dir / "out" / "anim" / "kakunin.htm"),
            "<html>\r\n<head><meta charset=\"utf-8\"><title>画像の確認 (anim)</title></head>\r\n"
            "<body bgcolor=\"#cccccc\">\r\n"
            "001<img src=\"anim_001.gif\"><br>\r\n"
            "<small>遅延 0.10秒　処理方法 1（そのまま残す）</small><br>\r\n"
            "002<img src=\"anim_002.gif\"><br>\r\n"
            "<small>遅延 0.00秒　処理方法 0（指定なし）</small><br>\r\n"
            "003<img src=\"anim_003.gif\"><br>\r\n"
            "<small>遅延 12.34秒　処理方法 2（背景に戻す）</small><br>\r\n"
            "004<img src=\"anim_004.gif\"><br>\r\n"
            "<small>遅延 0.07秒　処理方法 3（前の状態に戻す）</small><br>\r\n"
            "</body>\r\n</html>\r\n");
  // Without --timing the page lists the pictures only.
  r = Splitan(dir, "--no-open --out-dir out anim.gif");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string plain = Slurp(dir / "out" / "anim_2" / "kakunin.htm");
  EXPECT_EQ(plain.find("<small>"), std::string::npos);
  // Matching through to the closing body tag shows that 004 is the last entry and nothing follows
  // its picture.
  EXPECT_NE(plain.find("004<img src=\"anim_004.gif\"><br>\r\n</body>"), std::string::npos);
}

}  // namespace
