// pavacli end to end on the sample picture: reduce, info --json, decode,
// several inputs into a folder, and the failures' messages and exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "formats/bmp_file.h"
#include "formats/byte_io.h"

namespace {

namespace fs = std::filesystem;

// Both folders are compile-time definitions. The two paths end up inside single quotes in shell
// command lines, so neither may contain a single quote.
const std::string kCli = std::string(PAVA_BUILD_DIR) + "/cli/pavacli";
const std::string kSample = std::string(PAVA_SOURCE_DIR) + "/samples/sample.bmp";

struct CliRun {
  // -1 stays when the program could not be started or did not exit normally, so it can't be
  // mistaken for an exit code, which is 0 to 255.
  int status = -1;
  std::string out;
  std::string err;
};

// Bytes are taken over unchanged, zeros and line ends included, so two results can be compared
// with == as whole files.
std::string Slurp(const std::string& path) {
  std::vector<uint8_t> b;
  pava::ReadFileBytes(path, b);
  return std::string(b.begin(), b.end());
}

// Gives each test a folder of its own and a way to run the program there through the shell. Tests
// build an argument string with P(), pass it to Exec() and look at the exit code, the two output
// streams and the files left in the folder.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and also keeps the test body from running, so a build without
    // the program reports skipped tests and not failed ones.
    if (!fs::exists(kCli)) GTEST_SKIP() << "pavacli is not built: " << kCli;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Of this process: other builds run the same tests at the same time.
    dir = fs::path(::testing::TempDir()) /
          ("pavacli_" + std::to_string(getpid()) + "_" + info->name());
    // A process id can come round again, and create_directories keeps what is already there.
    // Clearing first matters to tests that list the folder or expect a file to be absent.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program and waits for it. The arguments go to a shell as they stand, so the caller
  // quotes paths. Standard output comes through the pipe and standard error goes to a file,
  // because popen reads just one stream; each call overwrites that file.
  CliRun Exec(const std::string& args) {
    const std::string errFile = (dir / "stderr.txt").string();
    const std::string cmd = "'" + kCli + "' " + args + " 2>'" + errFile + "'";
    CliRun r;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the command to end, so the error file is read only after this. It returns a
    // wait status and not an exit code: on Linux exit code 2 arrives as 512, which WEXITSTATUS
    // turns back into 2.
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = Slurp(errFile);
    return r;
  }
  // The name may hold a subfolder, as in "out/one.png", but must be relative: fs::path's /
  // operator drops dir when the right side is absolute.
  std::string P(const std::string& name) const { return (dir / name).string(); }

  fs::path dir;
};

// ---- A small JSON reader for the info report ----
struct Json;
using JsonArray = std::vector<Json>;
using JsonObject = std::map<std::string, Json>;
// One JSON value. The accessors pick the variant's alternatives by position (1 number, 2 string, 3
// array, 4 object), so reordering the list changes what they return. Arrays and objects sit behind
// shared_ptr because Json is still incomplete here; copying a Json therefore shares its container.
struct Json {
  std::variant<std::nullptr_t, double, std::string, std::shared_ptr<JsonArray>,
               std::shared_ptr<JsonObject>>
      v;
  // Throws when this value is not an object or has no such key, and the other accessors throw on a
  // wrong type. GoogleTest by default turns the exception into a failure of the running test, so
  // callers need no checks.
  const Json& operator[](const std::string& k) const { return std::get<4>(v)->at(k); }
  const JsonArray& Array() const { return *std::get<3>(v); }
  int Int() const { return static_cast<int>(std::get<1>(v)); }
  const std::string& Str() const { return std::get<2>(v); }
};

// Recursive descent over the text, with i_ as the only position. Each reading method returns true
// with i_ just past what it read, or false with i_ left where it stopped. Numbers are limited to
// digits and minus signs: in 1.5 reading stops at the point, and the leftover makes the parse
// fail. The words true, false and null are refused. The text is held by reference and must outlive
// the parser.
class JsonParser {
 public:
  explicit JsonParser(const std::string& s) : s_(s) {}
  bool Parse(Json& out) {
    if (!Value(out)) return false;
    Ws();
    // Only white space may follow the value, so extra output after the report counts as a failure.
    return i_ == s_.size();
  }

 private:
  void Ws() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Value(Json& out) {
    Ws();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      auto obj = std::make_shared<JsonObject>();
      ++i_;
      Ws();
      // The comma expression steps over the brace, stores the object and returns true. An empty
      // object needs this early exit, since the loop below starts by demanding a key.
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, out.v = obj, true;
      // One key and value per round. After a comma the loop demands another key, so {"a":1,}
      // fails. A repeated key keeps its last value.
      for (;;) {
        Json key, val;
        Ws();
        if (!String(key)) return false;
        Ws();
        if (i_ >= s_.size() || s_[i_++] != ':') return false;
        if (!Value(val)) return false;
        (*obj)[key.Str()] = val;
        Ws();
        if (i_ < s_.size() && s_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < s_.size() && s_[i_] == '}') return ++i_, out.v = obj, true;
        return false;
      }
    }
    if (c == '[') {
      auto arr = std::make_shared<JsonArray>();
      ++i_;
      Ws();
      // As with objects, an empty array must be caught before the loop, which demands a value
      // first and so also refuses [1,].
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, out.v = arr, true;
      for (;;) {
        Json val;
        if (!Value(val)) return false;
        arr->push_back(val);
        Ws();
        if (i_ < s_.size() && s_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < s_.size() && s_[i_] == ']') return ++i_, out.v = arr, true;
        return false;
      }
    }
    if (c == '"') return String(out);
    // Anything else has to be a number. For "-12," end stops at the comma, three characters on,
    // and stod gets "-12".
    size_t end = i_;
    while (end < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[end])) || s_[end] == '-'))
      ++end;
    // No digit or minus sign was found, as with a word like true. Without this check stod would
    // throw on an empty string.
    if (end == i_) return false;
    out.v = std::stod(s_.substr(i_, end - i_));
    i_ = end;
    return true;
  }
  bool String(Json& out) {
    if (i_ >= s_.size() || s_[i_] != '"') return false;
    std::string r;
    for (++i_; i_ < s_.size() && s_[i_] != '"'; ++i_) {
      // Skips the backslash and takes the next character as it stands. Without this an escaped
      // quote would end the string early.
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) ++i_;
      r += s_[i_];
    }
    // The text ran out before the closing quote.
    if (i_ >= s_.size()) return false;
    ++i_;
    out.v = r;
    return true;
  }
  const std::string& s_;
  size_t i_ = 0;
};

// Drops the first character without looking at it and reads the rest as hexadecimal, so "#FF8000"
// gives 0xFF8000. Throws when no hexadecimal digit follows.
uint32_t Hex(const std::string& s) {
  return static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
}

// Reads a BMP file back; fails the test when it is not a valid BMP.
pava::DecodedPicture ReadBmp(const std::string& path, pava::FilePalette& pal) {
  std::vector<uint8_t> bytes;
  // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
  // value. After a failure the function still returns, so callers check HasPicture() before they
  // use the pixels.
  EXPECT_TRUE(pava::ReadFileBytes(path, bytes)) << path;
  pava::MemorySource src(bytes);
  pava::ReadOutcome out = pava::ReadBmpFile(src, pal);
  EXPECT_TRUE(out.messages.empty()) << (out.messages.empty() ? "" : out.messages.list()[0].text);
  // A member of a local variable is not moved implicitly on return; without std::move the pixels
  // would be copied.
  return std::move(out.picture);
}

// Collects the colours that pixels really use, not the palette's entries: an unused entry doesn't
// count, and two entries with the same RGB count once.
std::set<uint32_t> DistinctColours(const pava::DecodedPicture& pic, const pava::FilePalette& pal) {
  std::set<uint32_t> colours;
  // Rows of a decoded picture are spaced as for 24 bits even when each pixel is a one-byte index,
  // so the pitch doesn't follow bitDepth.
  const size_t pitch = static_cast<size_t>(pava::DibPitch(pic.width, 24));
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const uint8_t* p = &pic.pixels[static_cast<size_t>(y) * pitch];
      // Up to 8 bits a pixel is one byte, an index into the palette; the mask drops the entry's
      // top byte. Otherwise it is three bytes in the order blue, green, red: 10 20 30 in hex
      // becomes 0x302010.
      if (pic.bitDepth <= 8)
        colours.insert(pal[p[x]] & 0xFFFFFF);
      else
        colours.insert(static_cast<uint32_t>(p[3 * x + 2]) << 16 | p[3 * x + 1] << 8 | p[3 * x]);
    }
  return colours;
}

TEST_F(Cli, ReduceGivesValidBmpWithAtMostNColoursIdenticalRunToRun) {
  for (int n : {2, 16, 100}) {
    SCOPED_TRACE(n);
    const std::string a = P("a.bmp"), b = P("b.bmp");
    // --force is needed because the loop reuses the same two file names, which exist from the
    // second round on.
    CliRun r1 =
        Exec("reduce '" + kSample + "' -n " + std::to_string(n) + " --force -o '" + a + "'");
    CliRun r2 =
        Exec("reduce '" + kSample + "' -n " + std::to_string(n) + " --force -o '" + b + "'");
    ASSERT_EQ(r1.status, 0) << r1.err;
    ASSERT_EQ(r2.status, 0) << r2.err;
    EXPECT_EQ(r1.err, "");
    EXPECT_EQ(Slurp(a), Slurp(b));
    pava::FilePalette pal;
    pava::DecodedPicture pic = ReadBmp(a, pal);
    ASSERT_TRUE(pic.HasPicture());
    EXPECT_EQ(pic.width, 320);
    EXPECT_EQ(pic.height, 240);
    EXPECT_LE(pic.bitDepth, 8);
    const auto colours = DistinctColours(pic, pal);
    EXPECT_LE(colours.size(), static_cast<size_t>(n));
    // The upper bound alone would also accept a picture of a single flat colour.
    EXPECT_GE(colours.size(), 2u);
  }
}

TEST_F(Cli, InfoJsonShowsPrefixSortedPaletteAndCounts) {
  // The empty entry leaves the count to the program; the others ask for one. Each keeps its
  // leading blank so that it can be appended to the command line.
  for (std::string extra : {"", " -n 12", " -n 3"}) {
    SCOPED_TRACE(extra);
    CliRun r = Exec("info '" + kSample + "' --json" + extra);
    ASSERT_EQ(r.status, 0) << r.err;
    Json j;
    ASSERT_TRUE(JsonParser(r.out).Parse(j)) << r.out;
    const int w = j["width"].Int(), h = j["height"].Int();
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(j["bitDepth"].Int(), 24);
    const int colnum = j["colnum"].Int();
    const int maxColnum = j["maxColnum"].Int();
    EXPECT_EQ(maxColnum, j["genColnum"].Int());
    EXPECT_EQ(static_cast<int>(j["genPalette"].Array().size()), maxColnum);
    if (extra.empty()) {
      EXPECT_EQ(colnum, j["proposedColnum"].Int());
    } else {
      // substr(4) skips the four characters " -n ", so " -n 12" gives 12. A request above the
      // number of generated colours is expected to be cut down to that number.
      EXPECT_EQ(colnum, std::min(std::stoi(extra.substr(4)), maxColnum));
    }
    // The working palette is the first colnum generated colours, sorted by
    // 0xRRGGBB descending, and the counts cover every pixel.
    const JsonArray& pal = j["palette"].Array();
    ASSERT_EQ(static_cast<int>(pal.size()), colnum);
    // The two lists come in different orders, so they are compared as collections. Multisets,
    // unlike sets, also notice when a colour occurs a different number of times.
    std::multiset<uint32_t> working, prefix;
    long long sum = 0;
    for (int i = 0; i < colnum; ++i) {
      const uint32_t c = Hex(pal[i]["rgb"].Str());
      working.insert(c);
      prefix.insert(Hex(j["genPalette"].Array()[static_cast<size_t>(i)].Str()));
      if (i > 0) {
        // Checking each neighbouring pair is enough to prove the whole list descending; equal
        // neighbours are allowed.
        EXPECT_GE(Hex(pal[i - 1]["rgb"].Str()), c);
      }
      EXPECT_EQ(pal[i]["flags"].Int(), 0);
      EXPECT_EQ(pal[i]["index"].Int(), i);
      sum += pal[i]["useCount"].Int();
    }
    EXPECT_EQ(working, prefix);
    EXPECT_EQ(sum, static_cast<long long>(w) * h);
  }
}

// Ties two commands together: the colours found in the pixels of a file reduced without -n must
// number what info reports as usedColnum for the same picture.
TEST_F(Cli, WithoutCountTheProposedCountStands) {
  CliRun info = Exec("info '" + kSample + "' --json");
  ASSERT_EQ(info.status, 0);
  Json j;
  ASSERT_TRUE(JsonParser(info.out).Parse(j));
  CliRun r = Exec("reduce '" + kSample + "' -o '" + P("p.bmp") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  pava::FilePalette pal;
  pava::DecodedPicture pic = ReadBmp(P("p.bmp"), pal);
  ASSERT_TRUE(pic.HasPicture());
  EXPECT_EQ(static_cast<int>(DistinctColours(pic, pal).size()), j["usedColnum"].Int());
}

TEST_F(Cli, DecodeExpandsIndexedPictureTo24Bits) {
  ASSERT_EQ(Exec("reduce '" + kSample + "' -n 9 -o '" + P("r.bmp") + "'").status, 0);
  CliRun r = Exec("decode '" + P("r.bmp") + "' -o '" + P("d.bmp") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  pava::FilePalette palR, palD;
  pava::DecodedPicture red = ReadBmp(P("r.bmp"), palR);
  pava::DecodedPicture dec = ReadBmp(P("d.bmp"), palD);
  ASSERT_TRUE(dec.HasPicture());
  EXPECT_EQ(dec.bitDepth, 24);
  ASSERT_EQ(dec.width, red.width);
  ASSERT_EQ(dec.height, red.height);
  // Serves both pictures, since the indexed one is also stored with the pitch of 24-bit rows. Only
  // the step within a row differs: three bytes here, one byte there.
  const size_t pitch = static_cast<size_t>(pava::DibPitch(dec.width, 24));
  for (int y = 0; y < dec.height; ++y)
    for (int x = 0; x < dec.width; ++x) {
      const uint8_t* d = &dec.pixels[static_cast<size_t>(y) * pitch + 3 * static_cast<size_t>(x)];
      const uint32_t want = palR[red.pixels[static_cast<size_t>(y) * pitch + x]] & 0xFFFFFF;
      // ASSERT ends the test at the first wrong pixel; EXPECT could print up to 76800 messages.
      ASSERT_EQ(static_cast<uint32_t>(d[2] << 16 | d[1] << 8 | d[0]), want) << x << "," << y;
    }
  // The original sample decodes to itself.
  ASSERT_EQ(Exec("decode '" + kSample + "' -o '" + P("s.bmp") + "'").status, 0);
  pava::FilePalette p1, p2;
  // Compares decoded pixels and not file bytes, so a header written differently does not matter.
  EXPECT_EQ(ReadBmp(P("s.bmp"), p1).pixels, ReadBmp(kSample, p2).pixels);
}

// Each output takes its input's base name and the extension of --format, so one.bmp becomes
// out/one.png. Progress is looked for on standard error. The result is checked through info,
// because ReadBmp can't read a PNG.
TEST_F(Cli, SeveralInputsIntoFolderWithProgress) {
  fs::copy_file(kSample, P("one.bmp"));
  fs::copy_file(kSample, P("two.bmp"));
  fs::create_directories(dir / "out");
  CliRun r = Exec("reduce '" + P("one.bmp") + "' '" + P("two.bmp") + "' -n 8 --format png -d '" +
                  P("out") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[1/2]"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[2/2]"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "out" / "one.png"));
  EXPECT_TRUE(fs::exists(dir / "out" / "two.png"));
  CliRun info = Exec("info '" + P("out/one.png") + "' --json");
  ASSERT_EQ(info.status, 0) << info.err;
  Json j;
  ASSERT_TRUE(JsonParser(info.out).Parse(j));
  EXPECT_LE(j["usedColnum"].Int(), 8);
}

TEST_F(Cli, FailuresPrintTheProgramsMessagesAndExitNonZero) {
  CliRun missing = Exec("reduce '" + P("none.bmp") + "' -o '" + P("x.bmp") + "'");
  EXPECT_NE(missing.status, 0);
  EXPECT_EQ(missing.err,
            "pavacli: " + P("none.bmp") + ": ファイルが見つかりません (file not found)\n");

  CliRun jpg = Exec("reduce '" + kSample + "' -o '" + P("x.jpg") + "'");
  // A file name the program can't serve gives exactly 2, the same code that the badly formed
  // options further down expect.
  EXPECT_EQ(jpg.status, 2);
  EXPECT_EQ(jpg.err, "pavacli: " + P("x.jpg") +
                         ": この形式では保存できません (cannot save in this format (use .bmp, "
                         ".png or .gif))\n");
  EXPECT_FALSE(fs::exists(P("x.jpg")));

  // The folder "no" does not exist. The program is expected to report the system's reason and not
  // to create the folder.
  CliRun nodir = Exec("reduce '" + kSample + "' -o '" + P("no/x.bmp") + "'");
  EXPECT_NE(nodir.status, 0);
  EXPECT_EQ(nodir.err, "pavacli: " + P("no/x.bmp") +
                           ": ファイルが作れません (cannot create the file) [No such file or "
                           "directory]\n");

  CliRun badCount = Exec("reduce '" + kSample + "' -n 1 -o '" + P("x.bmp") + "'");
  EXPECT_NE(badCount.status, 0);

  CliRun help = Exec("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage:"), std::string::npos);
}

// A GIF of 29 bytes declaring 26754 x 26754 pixels.
const std::vector<uint8_t> kGifBomb = {'G',  'I',  'F',  '8',  '9',  'a',  0x82, 0x68, 0x82, 0x68,
                                       0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0x82, 0x68,
                                       0x82, 0x68, 0x00, 0x02, 0x02, 0x4C, 0x01, 0x00, 0x3B};

// Pictures above the pixel limit are refused before anything is allocated:
// under an address-space and CPU-time limit far below what the declared
// picture needs, the program says so at once and exits non-zero, writing
// nothing.
TEST_F(Cli, PicturesAboveThePixelLimitAreRefusedWithoutCost) {
  // Goes in front of the command, hence the trailing blank. The address space is limited to
  // 400,000,000 bytes and the CPU time to 20 seconds.
  const std::string limits = "prlimit --as=400000000 --cpu=20 ";
  // Trial run under the same limits. It also fails where prlimit is not installed, and the test is
  // then skipped too.
  if (std::system((limits + "'" + kCli + "' --help >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "pavacli does not run under an address-space limit (sanitizers)";
  {
    std::FILE* f = std::fopen(P("bomb.gif").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kGifBomb.data(), 1, kGifBomb.size(), f);
    std::fclose(f);
  }
  const std::string gloss = "larger than the pixel limit 268435456 (--max-pixels)";
  struct Case {
    std::string args;
    // Text expected somewhere in the error output; an empty one turns that check off.
    std::string gloss;
  };
  // The GIF declares 26754 x 26754 = 715,776,516 pixels. That is above the default limit of
  // 268,435,456 but below the 800,000,000 of the last case, which therefore gets as far as
  // allocating; even one byte per pixel exceeds the 400,000,000 bytes allowed. The sample's 320 x
  // 240 = 76,800 pixels exceed a limit of 100.
  const Case cases[] = {
      {"decode '" + P("bomb.gif") + "' -o '" + P("x.bmp") + "'", gloss},
      {"reduce '" + P("bomb.gif") + "' -o '" + P("x.bmp") + "' -n 16", gloss},
      {"info '" + P("bomb.gif") + "'", gloss},
      {"reduce '" + kSample + "' -o '" + P("x.bmp") + "' --max-pixels 100",
       "larger than the pixel limit 100 (--max-pixels)"},
      // Above the limit the picture is allocated, and the allocation fails:
      // the GIF reader says so too.
      {"decode '" + P("bomb.gif") + "' -o '" + P("x.bmp") + "' --max-pixels 800000000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string errFile = P("stderr.txt");
    const int st =
        std::system((limits + "'" + kCli + "' " + c.args + " 2>'" + errFile + "'").c_str());
    // A run killed by the CPU limit fails here, or at the next check, since a shell reports a
    // command ended by a signal with a code above 128.
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 1);
    const std::string err = Slurp(errFile);
    const std::string first = err.substr(0, err.find('\n'));
    // rfind with position 0 looks only at the start, so this is a test for a prefix.
    EXPECT_EQ(first.rfind("pavacli: ", 0), 0u) << err;
    EXPECT_NE(first.find(": メモリが足りません (not enough memory)"), std::string::npos) << err;
    if (!c.gloss.empty()) {
      EXPECT_NE(err.find(c.gloss), std::string::npos) << err;
    }
    EXPECT_EQ(err.find("unknown picture type"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(P("x.bmp")));
  }
}

// A save that fails part-way (here: a file-size limit, as a full disk)
// leaves the file it would have replaced, for reduce, decode and a batch
// into a folder, and for a picture saved over itself.
TEST_F(Cli, AFailedSaveKeepsTheOldFile) {
  // Writing past 2000 bytes raises SIGXFSZ, which by default ends the process. The message checked
  // below can appear only if the program survives that signal and sees the write fail. The limit
  // covers the error file too, so the messages must stay below it.
  const std::string limits = "prlimit --fsize=2000 ";
  if (std::system(("command -v prlimit >/dev/null 2>&1")) != 0) GTEST_SKIP() << "no prlimit";
  const std::vector<uint8_t> sample = [] {
    std::vector<uint8_t> b;
    pava::ReadFileBytes(kSample, b);
    return b;
  }();
  // The limit can only bite on files larger than itself.
  ASSERT_GT(sample.size(), 2000u);
  // The ASSERT in here leaves only the lambda, not the test.
  auto put = [&](const std::string& name, const std::vector<uint8_t>& b) {
    std::FILE* f = std::fopen(P(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  };
  // Needed before the loop: put() does not create folders, and the batch case writes into this
  // one.
  fs::create_directories(dir / "batch");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  struct Case {
    std::string args;
    std::string target;  // the file that must keep its bytes
    std::vector<uint8_t> before;
    // What the error output must contain. Cases that give no text of their own expect the message
    // for a failed save.
    std::string says = "保存に失敗しました";
  };
  // The outputs must exceed 2000 bytes for the save to break off. With --output-8bit the sample's
  // pixels alone take 320 x 240 = 76,800 bytes.
  const Case cases[] = {
      {"reduce '" + kSample + "' -o '" + P("out.bmp") + "' -n 200 --output-8bit --force", "out.bmp",
       old},
      {"reduce '" + kSample + "' -o '" + P("out.png") + "' -n 200 --force", "out.png", old},
      {"reduce '" + kSample + "' -o '" + P("out.gif") + "' -n 200 --force", "out.gif", old},
      {"decode '" + kSample + "' -o '" + P("dec.bmp") + "' --force", "dec.bmp", old},
      {"reduce '" + kSample + "' -d '" + P("batch") + "' --format bmp --output-8bit --force",
       "batch/sample.bmp", old},
      // A picture is never saved over itself, even with --force.
      {"reduce '" + P("self.bmp") + "' -o '" + P("self.bmp") + "' --output-8bit --force",
       "self.bmp", sample, "is an input; pavacli never writes over its inputs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The old file must be in place before the run, or there would be nothing to keep. In the last
    // case it is the input as well, which is why it gets the real sample's bytes.
    put(c.target, c.before);
    const int st =
        std::system((limits + "'" + kCli + "' " + c.args + " 2>'" + P("err.txt") + "'").c_str());
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_NE(WEXITSTATUS(st), 0);
    std::vector<uint8_t> after;
    pava::ReadFileBytes(P(c.target), after);
    EXPECT_EQ(after, c.before);
    EXPECT_NE(Slurp(P("err.txt")).find(c.says), std::string::npos) << Slurp(P("err.txt"));
  }
  // Nothing but the files named above is left behind.
  std::set<std::string> names;
  // Lists folders as well as files, so a temporary file left by a broken save shows up as an extra
  // name, also inside batch.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string());
  EXPECT_EQ(names, (std::set<std::string>{"batch", "batch/sample.bmp", "dec.bmp", "err.txt",
                                          "out.bmp", "out.gif", "out.png", "self.bmp"}));
}

TEST_F(Cli, DitherInsideSelectionLeavesOutsidePlain) {
  ASSERT_EQ(Exec("reduce '" + kSample + "' -n 8 -o '" + P("plain.bmp") + "'").status, 0);
  CliRun r =
      Exec("reduce '" + kSample + "' -n 8 --dither inside --spread 90 --select 40,30,100,80 -o '" +
           P("inside.bmp") + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  pava::FilePalette p1, p2;
  pava::DecodedPicture plain = ReadBmp(P("plain.bmp"), p1);
  pava::DecodedPicture inside = ReadBmp(P("inside.bmp"), p2);
  ASSERT_TRUE(plain.HasPicture());
  ASSERT_TRUE(inside.HasPicture());
  const size_t pitch = static_cast<size_t>(pava::DibPitch(320, 24));
  int changedInside = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      // Rows are stored from the bottom up, so picture row y is stored row 239 - y. The pixel is
      // one byte, so x is added without a factor.
      const size_t i = static_cast<size_t>(239 - y) * pitch + static_cast<size_t>(x);
      // Compares colours and not indices, so the two files may order their palettes differently.
      const uint32_t a = p1[plain.pixels[i]] & 0xFFFFFF, b = p2[inside.pixels[i]] & 0xFFFFFF;
      // --select takes left, top, width and height: 40,30,100,80 covers x from 40 to 139 and y
      // from 30 to 109.
      const bool in = x >= 40 && x < 140 && y >= 30 && y < 110;
      if (!in) {
        ASSERT_EQ(a, b) << x << "," << y;
      } else if (a != b) {
        ++changedInside;
      }
    }
  // Without this the test would also pass if dithering did nothing.
  EXPECT_GT(changedInside, 0);
}

TEST_F(Cli, FixedPaletteAndPaletteOut) {
  ASSERT_EQ(Exec("reduce '" + kSample + "' -n 6 -o '" + P("a.bmp") + "' --palette-out '" +
                 P("six.act") + "'")
                .status,
            0);
  // The file has room for 256 colours of three bytes, 768 in all, although six were asked for. The
  // fixColnum check below shows that the six are recognised when the file is read back.
  ASSERT_EQ(fs::file_size(P("six.act")), 768u);
  CliRun r =
      Exec("info '" + kSample + "' --json --fixed-palette '" + P("six.act") + "' --correction 40");
  ASSERT_EQ(r.status, 0) << r.err;
  Json j;
  ASSERT_TRUE(JsonParser(r.out).Parse(j)) << r.out;
  EXPECT_EQ(j["fixedPalMode"].Int(), 1);
  EXPECT_EQ(j["fixColnum"].Int(), 6);
  long long sum = 0;
  for (const Json& e : j["palette"].Array()) sum += e["useCount"].Int();
  EXPECT_EQ(sum, 320LL * 240);
}

// RGB of picture pixel (x, y) of a decoded BMP (indices through pal).
uint32_t RgbAt(const pava::DecodedPicture& pic, const pava::FilePalette& pal, int x, int y) {
  // x and y count from the top left and must lie inside the picture. Rows are stored from the
  // bottom up, so y = 0 is the last stored row.
  const size_t pitch = static_cast<size_t>(pava::DibPitch(pic.width, 24));
  const uint8_t* row = &pic.pixels[static_cast<size_t>(pic.height - 1 - y) * pitch];
  if (pic.bitDepth <= 8) return pal[row[x]] & 0xFFFFFF;
  return static_cast<uint32_t>(row[3 * x + 2]) << 16 | row[3 * x + 1] << 8 | row[3 * x];
}

// Sum of the differences in the three colour bytes, from 0 for equal colours to 765 for black
// against white. 0x102030 and 0x0F2535 give 1 + 5 + 5 = 11.
int ChannelDiff(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8)
    d += std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF));
  return d;
}

TEST_F(Cli, CropAndRotateConvertTheModifiedOriginalAndNoiseRemovalCountsItsPixels) {
  // Both runs share these options, so --denoise is the only difference between the two outputs.
  // The blanks at both ends separate them from their neighbours on the command line.
  const std::string mods = " --crop 10,20,200,100 --rotate 90 -n 16 ";
  CliRun plain = Exec("reduce '" + kSample + "'" + mods + "-o '" + P("a.bmp") + "'");
  ASSERT_EQ(plain.status, 0) << plain.err;
  CliRun cleaned =
      Exec("reduce '" + kSample + "'" + mods + "--denoise plain -o '" + P("b.bmp") + "'");
  ASSERT_EQ(cleaned.status, 0) << cleaned.err;
  int removed = -1, total = -1;
  const std::string prefix = "pavacli: " + kSample + ": ";
  // The file name is checked and skipped first, so sscanf starts right at the first number. Its
  // result of 2 means that both numbers were read.
  ASSERT_EQ(cleaned.err.rfind(prefix, 0), 0u) << cleaned.err;
  ASSERT_EQ(std::sscanf(cleaned.err.c_str() + prefix.size(), "%d 画素消去しました。（計 %d 画素）",
                        &removed, &total),
            2)
      << cleaned.err;
  EXPECT_EQ(removed, total);
  EXPECT_GT(removed, 0);

  pava::FilePalette po, pa, pb;
  const pava::DecodedPicture org = ReadBmp(kSample, po);
  const pava::DecodedPicture a = ReadBmp(P("a.bmp"), pa);
  const pava::DecodedPicture b = ReadBmp(P("b.bmp"), pb);
  ASSERT_TRUE(a.HasPicture());
  ASSERT_TRUE(b.HasPicture());
  // 200 x 100 turned clockwise.
  ASSERT_EQ(a.width, 100);
  ASSERT_EQ(a.height, 200);
  ASSERT_EQ(b.width, 100);
  ASSERT_EQ(b.height, 200);

  // Output (x, y) shows crop pixel (y, 99 - x), original (10 + y, 119 - x);
  // the mirror-image turn fits far worse.
  long right = 0, wrong = 0;
  int differ = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 100; ++x) {
      const uint32_t c = RgbAt(a, pa, x, y);
      // Output (0, 0) is compared with original (10, 119), the bottom left of the crop. The second
      // mapping takes it to (209, 20), the opposite corner, as a turn the other way would.
      right += ChannelDiff(c, RgbAt(org, po, 10 + y, 119 - x));
      wrong += ChannelDiff(c, RgbAt(org, po, 209 - y, 20 + x));
      if (c != RgbAt(b, pb, x, y)) ++differ;
    }
  // Sixteen colours can't match the original exactly, so the test compares the two sums and asks
  // for a clear gap.
  EXPECT_LT(right * 2, wrong);
  // Noise removal changed exactly the pixels it reported.
  EXPECT_EQ(differ, removed);
}

TEST_F(Cli, ModificationAndCleanUpOptionsAreChecked) {
  // 300 + 100 goes past the width of 320. The option is well formed and fails only against this
  // picture, so the code is 1, where the malformed options below give 2.
  CliRun outside = Exec("reduce '" + kSample + "' --crop 300,0,100,10 -o '" + P("x.bmp") + "'");
  EXPECT_EQ(outside.status, 1);
  EXPECT_NE(outside.err.find("320x240"), std::string::npos) << outside.err;
  EXPECT_FALSE(fs::exists(P("x.bmp")));
  for (const char* bad : {"--resize 0x5", "--resize 4001x2", "--rotate 181", "--crop 0,0,0,5",
                          "--denoise x", "--antialias 4", "--background 12345g", "--flat-only"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Exec("reduce '" + kSample + "' " + bad + " -o '" + P("x.bmp") + "'").status, 2);
  }
  // Resize and anti-aliasing: the count grows beyond the proposed one only by blend colours.
  CliRun r = Exec("info '" + kSample + "' --json --resize 160x120 -n 8 --antialias 3");
  ASSERT_EQ(r.status, 0) << r.err;
  Json j;
  ASSERT_TRUE(JsonParser(r.out).Parse(j)) << r.out;
  EXPECT_EQ(j["width"].Int(), 160);
  EXPECT_EQ(j["height"].Int(), 120);
  // Eight colours were requested; the anti-aliasing has to add at least one more.
  EXPECT_GT(j["colnum"].Int(), 8);
  long long sum = 0;
  for (const Json& e : j["palette"].Array()) sum += e["useCount"].Int();
  // The counts must cover the resized picture, 19,200 pixels, and not the sample's 76,800.
  EXPECT_EQ(sum, 160LL * 120);
}

}  // namespace
