// pavacli as a command-line tool people script with: exit statuses and the
// first line of standard error for command lines that go wrong, batches
// whose names clash, replacing files only with --force and never an input,
// standard input and output, and what info and the notes say.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "formats/byte_io.h"

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(PAVA_BUILD_DIR) + "/cli/pavacli";
const std::string kSample = std::string(PAVA_SOURCE_DIR) + "/samples/sample.bmp";
const std::string kData = std::string(PAVA_TEST_DATA);

std::string Slurp(const fs::path& path) {
  std::vector<uint8_t> b;
  pava::ReadFileBytes(path.string(), b);
  return std::string(b.begin(), b.end());
}

void Spit(const fs::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string FirstLine(const std::string& s) {
  return s.substr(0, s.find('\n'));
}

struct Result {
  int status = -1;
  std::string out, err;
};

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string());
  return names;
}

class CliCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pavacli is not built: " << kCli;
    // Of this process: other builds run the same tests at the same time.
    dir = fs::path(::testing::TempDir()) /
          ("pavacli_cmdline_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "w");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs pavacli in the folder w with `args` (quoted for the shell);
  // `redirect` may feed standard input.
  Result Run(const std::string& args, const std::string& redirect = "</dev/null") {
    const std::string cmd = "cd '" + (dir / "w").string() + "' && '" + kCli + "' " + args + " " +
                            redirect + " >'" + (dir / "stdout").string() + "' 2>'" +
                            (dir / "stderr").string() + "'";
    const int st = std::system(cmd.c_str());
    Result r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = Slurp(dir / "stdout");
    r.err = Slurp(dir / "stderr");
    return r;
  }
  fs::path W(const std::string& name) const { return dir / "w" / name; }

  fs::path dir;
};

TEST_F(CliCommandLine, StatusAndFirstErrorLine) {
  fs::copy_file(kSample, W("s.bmp"));
  Spit(W("text.jpg"), "not a picture\n");
  fs::copy_file(kSample, W("bmp.jpg"));
  {
    std::vector<uint8_t> jpg;
    ASSERT_TRUE(pava::ReadFileBytes(kData + "/jpeg/baseline.jpg", jpg));
    // Cut inside the picture data.
    Spit(W("cut.jpg"), std::string(jpg.begin(), jpg.begin() + jpg.size() * 2 / 3));
  }
  Spit(W("notes.txt"), "x");
  fs::create_directories(W("folder.bmp"));
  struct Case {
    std::string args;
    int status;
    std::string firstErr;
  } cases[] = {
      {"", 2, "pavacli: no command: reduce, decode or info"},
      {"shrink s.bmp", 2, "pavacli: unknown command 'shrink'"},
      {"reduce s.bmp -o", 2, "pavacli: option -o needs a value"},
      {"reduce s.bmp -n 1 -o x.bmp", 2, "pavacli: bad value for -n: '1' (2..256)"},
      {"reduce s.bmp --frobnicate -o x.bmp", 2, "pavacli: unknown option --frobnicate"},
      {"reduce s.bmp -o x.jpg", 2,
       "pavacli: x.jpg: この形式では保存できません (cannot save in this format (use .bmp, .png "
       "or .gif))"},
      {"reduce s.bmp -o x.bmp --format png", 2, "pavacli: --format png disagrees with -o x.bmp"},
      {"reduce s.bmp -d out --format jpg", 2,
       "pavacli: --format jpg: the types written are bmp, png and gif"},
      {"decode s.bmp -o x.png", 2,
       "pavacli: x.png: decode writes BMP files only (name the output .bmp)"},
      {"decode s.bmp -d out --format gif", 2,
       "pavacli: --format gif: decode writes BMP files only"},
      {"reduce s.bmp -o x.bmp --suffix -q", 2,
       "pavacli: --suffix names the outputs of -d DIR; with -o the name is given"},
      {"reduce - - -d out", 2, "pavacli: standard input (-) needs -o, not -d"},
      {"reduce s.bmp -o s.bmp --force", 2,
       "pavacli: s.bmp: is an input; pavacli never writes over its inputs"},
      {"reduce s.bmp -o ./sub/../s.bmp --force", 2,
       "pavacli: ./sub/../s.bmp: is an input; pavacli never writes over its inputs"},
      {"reduce s.bmp -o x.bmp --palette-out x.bmp", 2,
       "pavacli: --palette-out x.bmp is also a picture's output"},
      {"reduce missing.png -o x.bmp", 1,
       "pavacli: missing.png: ファイルが見つかりません (file not found)"},
      {"reduce folder.bmp -o x.bmp", 1,
       "pavacli: folder.bmp: ファイルが見つかりません (a folder, not a picture file)"},
      {"decode notes.txt -o x.bmp", 1,
       "pavacli: notes.txt: unknown picture type .txt (pavacli reads .bmp, .png, .jpg, .jpeg, "
       ".jpe and .gif)"},
      {"reduce cut.jpg -o x.bmp", 1,
       "pavacli: cut.jpg: ファイルが中断しています (the file is cut short)"},
      {"info text.jpg", 1,
       "pavacli: text.jpg: このＪＰＥＧファイルには画像がありません (the JPEG file holds no "
       "picture)"},
      {"reduce s.bmp --select 400,0,10,10 -o x.bmp", 1,
       "pavacli: s.bmp: --select 400,0,10,10 lies outside the 320x240 picture"},
      {"reduce s.bmp --transparent 200 -n 8 -o x.png", 1,
       "pavacli: s.bmp: --transparent: index 200 lies beyond the palette of 8 colours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(FirstLine(r.err), c.firstErr) << r.err;
    EXPECT_EQ(r.out, "");
    // Nothing is written by a command line that fails.
    EXPECT_EQ(Entries(dir / "w"), (std::set<std::string>{"s.bmp", "text.jpg", "bmp.jpg", "cut.jpg",
                                                         "notes.txt", "folder.bmp"}));
  }
  // What the bytes of a misnamed or foreign file show follows the reader's messages.
  Result r = Run("reduce bmp.jpg -o x.bmp");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\npavacli: bmp.jpg: this is a BMP file named .jpg\n"), std::string::npos)
      << r.err;
  r = Run("info text.jpg");
  EXPECT_NE(r.err.find("\npavacli: text.jpg: not a JPEG file, nor another picture pavacli reads "
                       "(BMP, PNG, JPEG or GIF)\n"),
            std::string::npos)
      << r.err;
}

// Every kind of option refuses a bad command line before any work, with the
// option named as typed: unknown, without its value, a number out of its
// range or not a number, a value of the wrong form, and an option that the
// command does not use (it would be ignored).
TEST_F(CliCommandLine, OptionErrorsAreRefusedBeforeAnyWork) {
  fs::copy_file(kSample, W("s.bmp"));
  struct Case {
    std::string args;
    std::string firstErr;
  } cases[] = {
      {"reduce s.bmp -o x.bmp --Quiet", "pavacli: unknown option --Quiet"},
      {"reduce s.bmp -o x.bmp --spread=10", "pavacli: unknown option --spread=10"},
      {"reduce -- s.bmp -o x.bmp", "pavacli: unknown option --"},
      {"reduce s.bmp -o x.bmp --spread", "pavacli: option --spread needs a value"},
      {"reduce s.bmp -o x.bmp --dither", "pavacli: option --dither needs a value"},
      {"info s.bmp --max-pixels", "pavacli: option --max-pixels needs a value"},
      {"reduce s.bmp -n 257 -o x.bmp", "pavacli: bad value for -n: '257' (2..256)"},
      {"reduce s.bmp -n 8x -o x.bmp", "pavacli: bad value for -n: '8x' (2..256)"},
      {"reduce s.bmp -n '' -o x.bmp", "pavacli: bad value for -n: '' (2..256)"},
      {"reduce s.bmp --rotate -181 -o x.bmp",
       "pavacli: bad value for --rotate: '-181' (-180..180)"},
      {"reduce s.bmp --antialias 4 -o x.bmp", "pavacli: bad value for --antialias: '4' (0..3)"},
      {"reduce s.bmp --transparent 256 -o x.png",
       "pavacli: bad value for --transparent: '256' (0..255)"},
      {"reduce s.bmp --max-pixels 0 -o x.bmp",
       "pavacli: bad value for --max-pixels: '0' (1..2147483647)"},
      {"reduce s.bmp --max-pixels 2147483648 -o x.bmp",
       "pavacli: bad value for --max-pixels: '2147483648' (1..2147483647)"},
      {"reduce s.bmp --dither all -o x.bmp",
       "pavacli: bad dither area 'all' (whole, inside, outside or none)"},
      {"reduce s.bmp --denoise Plain -o x.bmp",
       "pavacli: bad noise removal 'Plain' (plain or pattern)"},
      {"reduce s.bmp --select 1,2,3 -o x.bmp", "pavacli: bad selection '1,2,3' (X,Y,W,H)"},
      {"reduce s.bmp --crop 0,0,0,5 -o x.bmp",
       "pavacli: bad crop rectangle '0,0,0,5' (X,Y,W,H, W and H at least 1)"},
      {"reduce s.bmp --background fffff -o x.bmp", "pavacli: bad colour 'fffff' (RRGGBB)"},
      {"reduce s.bmp --resize 4001x10 -o x.bmp", "pavacli: bad size '4001x10' (WxH, each 1..4000)"},
      {"reduce s.bmp --json -o x.bmp", "pavacli: --json is not an option of reduce"},
      {"decode s.bmp -n 8 -o x.bmp", "pavacli: -n is not an option of decode"},
      {"decode s.bmp --dither whole -o x.bmp", "pavacli: --dither is not an option of decode"},
      {"decode s.bmp --palette-out p.act -o x.bmp",
       "pavacli: --palette-out is not an option of decode"},
      {"info s.bmp -o x.bmp", "pavacli: -o is not an option of info"},
      {"info s.bmp -d out", "pavacli: -d is not an option of info"},
      {"info s.bmp --force", "pavacli: --force is not an option of info"},
      {"info s.bmp --palette-out p.act", "pavacli: --palette-out is not an option of info"},
      {"info s.bmp --interlace", "pavacli: --interlace is not an option of info"},
      // The option is refused where it stands, before the value it lacks.
      {"decode s.bmp -o x.bmp --spread", "pavacli: --spread is not an option of decode"},
      // Options before the command are --help and --version only.
      {"-q reduce s.bmp -o x.bmp", "pavacli: unknown command '-q'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.firstErr + "\nTry 'pavacli --help' for more information.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Entries(dir / "w"), std::set<std::string>{"s.bmp"});
  }
  // What each command does take.
  for (const char* args : {"reduce s.bmp -n 8 --dither whole --output-8bit -f -o x.gif",
                           "decode s.bmp -q -f --max-pixels 100000 --format bmp -o y.bmp",
                           "info s.bmp -n 8 --transparent 1 --json -v"}) {
    SCOPED_TRACE(args);
    const Result r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_TRUE(fs::exists(W("x.gif")));
  EXPECT_TRUE(fs::exists(W("y.bmp")));
}

// --help and the manual page name the same options.
TEST_F(CliCommandLine, HelpAndManualPageListTheSameOptions) {
  const Result r = Run("--help");
  ASSERT_EQ(r.status, 0);
  std::set<std::string> help;
  for (size_t at = 0; (at = r.out.find("\n  -", at)) != std::string::npos;) {
    at += 3;
    // "-f, --force", "--dither AREA": the names up to the value or the gloss.
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    for (size_t p = 0; p < line.size() && line[p] == '-';) {
      const size_t end = line.find_first_of(" ,", p);
      help.insert(line.substr(p, end - p));
      if (end == std::string::npos || line.compare(end, 2, ", ") != 0) break;
      p = end + 2;
    }
  }
  const std::string page = Slurp(std::string(PAVA_SOURCE_DIR) + "/cli/pavacli.1");
  const std::string options = page.substr(page.find(".SH OPTIONS"),
                                          page.find(".SH ENVIRONMENT") - page.find(".SH OPTIONS"));
  // Each option the page describes is set in bold on a line of its own:
  // ".BR \\-f \", \" \\-\\-force", ".BI \\-\\-spread \" P\"", ".B \\-o \\-".
  std::set<std::string> manual;
  for (size_t at = 0; (at = options.find("\n.B", at)) != std::string::npos;) {
    at += 1;
    std::string line = options.substr(at, options.find('\n', at) - at);
    for (size_t p; (p = line.find("\\-")) != std::string::npos;) line.erase(p, 1);
    for (size_t p = 0; (p = line.find(" -", p)) != std::string::npos;) {
      const size_t end = line.find_first_of(" \"", p + 1);
      const std::string word = line.substr(p + 1, end - p - 1);
      // An option's name, not "-" (standard output) or "-%e" (a suffix).
      const size_t name = word.rfind("--", 0) == 0 ? 2 : 1;
      if (word.size() > name && std::isalpha(static_cast<unsigned char>(word[name])) &&
          word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-",
                                 name) == std::string::npos)
        manual.insert(word);
      p = end == std::string::npos ? line.size() : end;
    }
  }
  EXPECT_EQ(help, manual);
  EXPECT_GT(help.size(), 30u);
  EXPECT_EQ(help.count("-n") + help.count("--max-pixels") + help.count("--version"), 3u);
}

TEST_F(CliCommandLine, HelpVersionAndExitStatuses) {
  Result r = Run("--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The groups in order, each with an example.
  size_t at = 0;
  for (const char* group :
       {"Reduction:", "Dithering:", "Fixed palettes:", "Clean-up", "Modification of the original",
        "Output:", "General:", "Exit status:"}) {
    const size_t next = r.out.find(group, at);
    ASSERT_NE(next, std::string::npos) << group;
    if (std::string(group) != "Exit status:") {
      EXPECT_NE(r.out.find("    e.g. ", next), std::string::npos) << group;
    }
    at = next;
  }
  for (const char* status : {"  0 ", "  1 ", "  2 ", "  15 "})
    EXPECT_NE(r.out.find(status, at), std::string::npos) << status;
  r = Run("reduce -V");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "pavacli (Pavatinto) 3.40\n");
  // The man page is the one cmake installs and reads as a page.
  const std::string page = Slurp(std::string(PAVA_SOURCE_DIR) + "/cli/pavacli.1");
  EXPECT_EQ(page.rfind(".TH PAVACLI 1", 0), 0u);
  EXPECT_NE(page.find(".SH EXIT STATUS"), std::string::npos);
}

TEST_F(CliCommandLine, BatchNamesThatClashAreRefusedBeforeAnyWork) {
  fs::copy_file(kSample, W("water.bmp"));
  fs::copy_file(kSample, W("fire.bmp"));
  fs::copy_file(kData + "/png/rgb8.png", W("water.png"));
  Result r = Run("reduce fire.bmp water.bmp water.png -d out -n 8");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(FirstLine(r.err),
            "pavacli: water.bmp and water.png would both be written to out/water.bmp (--suffix -%e "
            "keeps their names apart)");
  EXPECT_FALSE(fs::exists(W("out")));  // not even the folder
  r = Run("reduce water.bmp ./water.bmp -d out");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(FirstLine(r.err),
            "pavacli: water.bmp and ./water.bmp would both be written to "
            "out/water.bmp (--suffix -%e keeps their names apart)");

  // --suffix with %e keeps them apart; the folder (two levels) is made.
  r = Run("reduce fire.bmp water.bmp water.png -d out/new -n 8 --format png --suffix -%e");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Entries(W("out")), (std::set<std::string>{"new", "new/fire-bmp.png",
                                                      "new/water-bmp.png", "new/water-png.png"}));
  EXPECT_EQ(r.err,
            "pavacli: [1/3] fire.bmp -> out/new/fire-bmp.png\n"
            "pavacli: [2/3] water.bmp -> out/new/water-bmp.png\n"
            "pavacli: [3/3] water.png -> out/new/water-png.png\n"
            "pavacli: 3 of 3 pictures written\n");
  // -q keeps a batch that works silent.
  r = Run("reduce fire.bmp -d out/q -q");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // A -d that is a file fails once, up front.
  r = Run("reduce fire.bmp water.bmp -d fire.bmp/x");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(FirstLine(r.err).rfind("pavacli: fire.bmp/x: -d: cannot make the folder: ", 0), 0u)
      << r.err;
}

TEST_F(CliCommandLine, ExistingOutputsAreReplacedOnlyWithForce) {
  fs::copy_file(kSample, W("a.bmp"));
  fs::copy_file(kSample, W("b.bmp"));
  fs::create_directories(W("out"));
  Spit(W("out/b.png"), "old");
  Spit(W("x.png"), "old");
  Spit(W("x.act"), "old");
  Spit(W("x.bmp"), "old");
  struct Case {
    std::string args;
    std::vector<std::string> exist;  // the outputs named, in order
  } cases[] = {
      {"reduce a.bmp -n 8 -o x.png", {"x.png"}},
      {"reduce a.bmp -n 8 -o y.png --palette-out x.act", {"x.act"}},
      {"reduce a.bmp b.bmp -n 8 -d out --format png", {"out/b.png"}},
      // decode writes no palette: --palette-out is refused before this check.
      {"decode a.bmp -o x.bmp", {"x.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 15);
    std::string want;
    for (const std::string& e : c.exist)
      want += "pavacli: " + e + ": exists already (--force replaces it)\n";
    EXPECT_EQ(r.err, want);
    // Nothing at all was written, not even the outputs that were free.
    EXPECT_EQ(Slurp(W("x.png")), "old");
    EXPECT_EQ(Slurp(W("out/b.png")), "old");
    EXPECT_EQ(Slurp(W("x.act")), "old");
    EXPECT_EQ(Slurp(W("x.bmp")), "old");
    EXPECT_FALSE(fs::exists(W("y.png")));
    EXPECT_FALSE(fs::exists(W("out/a.png")));
  }
  // With --force the file is replaced whole, and no temporary file stays.
  Result r = Run("reduce a.bmp -n 8 -o x.png --force");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(W("x.png")).substr(1, 3), "PNG");
  r = Run("reduce a.bmp b.bmp -n 8 -d out --format png -f");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(W("out/b.png")).substr(1, 3), "PNG");
  EXPECT_EQ(Entries(dir / "w"), (std::set<std::string>{"a.bmp", "b.bmp", "out", "out/a.png",
                                                       "out/b.png", "x.png", "x.act", "x.bmp"}));
}

// A write that fails says what the system said, beside the program's
// message (libpng's bare "Write Error" included).
TEST_F(CliCommandLine, FailedWritesSayWhatHappened) {
  if (std::system("command -v prlimit >/dev/null 2>&1") != 0) GTEST_SKIP() << "no prlimit";
  fs::copy_file(kSample, W("s.bmp"));
  struct Case {
    std::string out, firstErr;
  } cases[] = {
      {"x.png",
       "pavacli: x.png: 保存に失敗しました (saving failed; any file of that name is kept as it "
       "was); エラーコード = 3 (error code 3: the PNG library stopped); Write Error (the PNG file "
       "could not be written) [File too large]"},
      {"x.bmp",
       "pavacli: x.bmp: データが書けません (cannot write the picture data) [File too large]"},
      {"x.gif",
       "pavacli: x.gif: 保存に失敗しました (saving failed; any file of that name is kept as it "
       "was) [File too large]"},
      {"no/x.gif",
       "pavacli: no/x.gif: ファイルが作れません (cannot create the file) [No such file or "
       "directory]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out);
    if (c.out.rfind("no/", 0) == 0) {
      const Result r = Run("reduce s.bmp -n 200 --output-8bit -o " + c.out);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(FirstLine(r.err), c.firstErr);
      continue;
    }
    const std::string cmd = "cd '" + (dir / "w").string() + "' && prlimit --fsize=2000 '" + kCli +
                            "' reduce s.bmp -n 200 --output-8bit -o " + c.out + " 2>'" +
                            (dir / "stderr").string() + "'";
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    EXPECT_EQ(FirstLine(Slurp(dir / "stderr")), c.firstErr);
    EXPECT_FALSE(fs::exists(W(c.out)));
  }
}

TEST_F(CliCommandLine, StandardInputAndOutput) {
  fs::copy_file(kSample, W("s.bmp"));
  fs::copy_file(kData + "/jpeg/baseline.jpg", W("b.jpg"));
  // A picture through a pipe is the picture of the file, byte for byte
  // (GIF: a PNG carries the time it was written).
  ASSERT_EQ(Run("reduce s.bmp -n 12 -o file.gif").status, 0);
  Result r = Run("reduce - -n 12 --format gif -o -", "<s.bmp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Slurp(W("file.gif")));
  r = Run("reduce - -n 12 --format png -o -", "<s.bmp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 8), "\x89PNG\r\n\x1A\n");
  // Without --format, standard output gets BMP; the kind of standard input
  // is found from its bytes, whatever its name.
  ASSERT_EQ(Run("reduce b.jpg -n 16 -o file.bmp").status, 0);
  r = Run("reduce - -n 16 -o -", "<b.jpg");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Slurp(W("file.bmp")));
  r = Run("decode - -o -", "<s.bmp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Slurp(kSample));
  r = Run("info - --json", "<b.jpg");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"file\": \"-\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"fileDepth\": \"YCbCr 8 bits per sample\""), std::string::npos);
  // What cannot be a picture is named as standard input.
  r = Run("reduce - -o x.bmp");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "pavacli: standard input: no data\n");
  Spit(W("junk"), "junk data");
  r = Run("reduce - -o x.bmp", "<junk");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "pavacli: standard input: not a picture pavacli reads (BMP, PNG, JPEG or GIF)\n");
  EXPECT_FALSE(fs::exists(W("x.bmp")));
  // No temporary file is left in TMPDIR.
  fs::create_directories(dir / "tmp");
  const std::string withTmp = "TMPDIR='" + (dir / "tmp").string() + "' '" + kCli +
                              "' reduce - -n 12 --format gif -o - <'" + W("s.bmp").string() +
                              "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(withTmp.c_str()), 0);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// The progress line shows only on a terminal (here a pseudo-terminal of
// script(1), with the delay taken down to nothing) and goes before the end;
// a terminal is never read or written as a picture.
TEST_F(CliCommandLine, ProgressLineAndPicturesOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  fs::copy_file(kSample, W("s.bmp"));
  int status = -1;
  auto onTerminal = [&](const std::string& args) {
    const std::string cmd = "cd '" + (dir / "w").string() +
                            "' && PAVACLI_PROGRESS_AFTER=0 script -qec \"'" + kCli + "' " + args +
                            "\" /dev/null >'" + (dir / "tty").string() + "' 2>&1";
    const int st = std::system(cmd.c_str());
    status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return Slurp(dir / "tty");
  };
  const std::string tty = onTerminal("reduce s.bmp -n 8 -o a.bmp");
  EXPECT_EQ(tty.rfind("\r\033[Kpavacli: s.bmp: ", 0), 0u) << tty;
  ASSERT_GE(tty.size(), 4u);
  EXPECT_EQ(tty.substr(tty.size() - 4), "\r\033[K") << tty;  // taken away at the end
  EXPECT_EQ(status, 0);
  EXPECT_EQ(onTerminal("reduce s.bmp -n 8 -q -o b.bmp"), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FirstLine(onTerminal("reduce s.bmp -n 8 -o -")),
            "pavacli: -o -: standard output is a terminal; redirect it to a file or a pipe\r");
  EXPECT_EQ(status, 2);
  EXPECT_EQ(FirstLine(onTerminal("info -")),
            "pavacli: standard input (-) is a terminal; pipe a picture into it\r");
  EXPECT_EQ(status, 2);
  // Not on a terminal: nothing but the lines.
  const std::string cmd = "cd '" + (dir / "w").string() + "' && PAVACLI_PROGRESS_AFTER=0 '" + kCli +
                          "' reduce s.bmp -n 8 -o c.bmp 2>'" + (dir / "err").string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(Slurp(dir / "err"), "");
}

TEST_F(CliCommandLine, InfoGivesTheFilesOwnDepthInWords) {
  struct Case {
    std::string file, words;
    int bitCount;  // the document's orgBitCount
  } cases[] = {
      {"png/rgb8.png", "RGB 8 bits per sample", 32},
      {"png/adam7rgb.png", "RGB 8 bits per sample, interlaced", 32},
      {"png/grey16.png", "greyscale 16 bits per sample", 16},
      {"png/rgba16.png", "RGBA 16 bits per sample", 32},
      {"png/pal4.png", "indexed 4 bits per pixel", 4},
      {"jpeg/progressive.jpg", "YCbCr 8 bits per sample, progressive", 24},
      {"jpeg/grey.jpg", "greyscale 8 bits per sample", 24},
      {"jpeg/cmyk.jpg", "CMYK 8 bits per sample", 24},
      {"gif/two_colours.gif", "indexed 1 bit per pixel (2-colour table)", 1},
      {"bmp/pal8.bmp", "indexed 8 bits per pixel", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Result r = Run("info '" + kData + "/" + c.file + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.out.find("\nbit depth: " + std::to_string(c.bitCount) + " (the file: " + c.words + ")\n"),
        std::string::npos)
        << r.out;
  }
}

TEST_F(CliCommandLine, NotesSayWhatTheCommandLineCouldNotHave) {
  fs::copy_file(kSample, W("s.bmp"));
  fs::copy_file(kData + "/gif/local_table.gif", W("few.gif"));
  Result r = Run("reduce s.bmp --select 300,200,100,100 -n 8 -o a.bmp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "pavacli: s.bmp: --select clipped to 300,200,20,40 (the picture is 320x240)\n");
  // The clipped selection is the one used.
  ASSERT_EQ(Run("reduce s.bmp --select 300,200,20,40 -n 8 -o b.bmp").status, 0);
  EXPECT_EQ(Slurp(W("a.bmp")), Slurp(W("b.bmp")));

  r = Run("info few.gif --json");
  ASSERT_EQ(r.status, 0);
  const size_t at = r.out.find("\"maxColnum\": ");
  ASSERT_NE(at, std::string::npos);
  const int colours = std::atoi(r.out.c_str() + at + 13);
  ASSERT_LT(colours, 200);
  r = Run("reduce few.gif -n 200 -o c.bmp");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "pavacli: few.gif: the picture has " + std::to_string(colours) +
                       " colours: -n 200 gives " + std::to_string(colours) + "\n");
  // -q silences notes and status lines, not errors.
  r = Run("reduce few.gif -n 200 --denoise plain -q -o d.bmp");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  r = Run("reduce few.gif -q -o d.bmp");
  EXPECT_EQ(r.status, 15);
  EXPECT_EQ(r.err, "pavacli: d.bmp: exists already (--force replaces it)\n");
}

}  // namespace
