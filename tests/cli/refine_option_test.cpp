// pavacli reduce --refine: the refined palette brings the reduced sample
// closer to the original at every count, and the option changes nothing of
// a reduction onto a fixed palette.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/byte_io.h"

namespace {

namespace fs = std::filesystem;

// Drives the built command-line program through the shell on a sample bitmap and judges it by exit
// status and by the files it writes to a scratch directory. One test decodes each reduction back
// to 24 bits and compares its pixel error with the original's; the other compares whole output
// files. Later commands read what earlier ones wrote, so each run is asserted to succeed before
// the next.
const std::string kCli = std::string(PAVA_BUILD_DIR) + "/cli/pavacli";
const std::string kSample = std::string(PAVA_SOURCE_DIR) + "/samples/sample.bmp";

class RefineOption : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCli)) GTEST_SKIP() << "pavacli is not built: " << kCli;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep tests running at the same time out of each other's
    // directory.
    dir = fs::path(::testing::TempDir()) /
          ("pavacli_refine_" + std::to_string(getpid()) + "_" + info->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  int Run(const std::string& args) {
    // Quotes guard against spaces in the build path. Only stderr is dropped.
    const std::string cmd = "'" + kCli + "' " + args + " 2>/dev/null";
    const int st = std::system(cmd.c_str());
    // A child ended by a signal has no exit status; -1 keeps it from passing as the expected 0.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string P(const std::string& name) const { return (dir / name).string(); }
  std::vector<uint8_t> Bytes(const std::string& path) {
    std::vector<uint8_t> b;
    pava::ReadFileBytes(path, b);
    return b;
  }
  // Squared difference of two plain 24-bit BMPs of one size, pixel data only.
  double Error(const std::string& a, const std::string& b) {
    const std::vector<uint8_t> x = Bytes(a), y = Bytes(b);
    EXPECT_EQ(x.size(), y.size());
    double sum = 0;
    // Pixels start at byte 54, after the 14-byte file header and 40-byte info header. Both sizes
    // bound the loop because EXPECT_EQ reports a mismatch without stopping.
    for (size_t i = 54; i < x.size() && i < y.size(); ++i) {
      // The bytes promote to int, so 10 - 200 gives -190 and adds 36100 rather than wrapping.
      const int d = x[i] - y[i];
      sum += d * d;
    }
    return sum;
  }
  fs::path dir;
};

TEST_F(RefineOption, RefinedReductionsLieCloserToTheOriginal) {
  ASSERT_EQ(Run("decode '" + kSample + "' -o '" + P("orig.bmp") + "'"), 0);
  for (const char* n : {"4", "16", "64"}) {
    SCOPED_TRACE(n);
    const std::string plain = P(std::string("plain") + n + ".bmp");
    const std::string refined = P(std::string("refined") + n + ".bmp");
    ASSERT_EQ(Run("reduce '" + kSample + "' -n " + n + " -o '" + plain + "'"), 0);
    ASSERT_EQ(Run("reduce '" + kSample + "' -n " + n + " --refine -o '" + refined + "'"), 0);
    ASSERT_EQ(Run("decode '" + plain + "' -o '" + plain + ".24.bmp'"), 0);
    ASSERT_EQ(Run("decode '" + refined + "' -o '" + refined + ".24.bmp'"), 0);
    EXPECT_LT(Error(P("orig.bmp"), refined + ".24.bmp"), Error(P("orig.bmp"), plain + ".24.bmp"));
  }
}

TEST_F(RefineOption, AFixedPaletteIsNotRefined) {
  ASSERT_EQ(Run("reduce '" + kSample + "' -n 12 -o '" + P("a.bmp") + "' --palette-out '" +
                P("pal.act") + "'"),
            0);
  ASSERT_EQ(Run("reduce '" + kSample + "' --fixed-palette '" + P("pal.act") + "' -o '" +
                P("f.bmp") + "'"),
            0);
  ASSERT_EQ(Run("reduce '" + kSample + "' --fixed-palette '" + P("pal.act") + "' --refine -o '" +
                P("fr.bmp") + "'"),
            0);
  // Headers and palette are compared too, not only pixels.
  EXPECT_EQ(Bytes(P("fr.bmp")), Bytes(P("f.bmp")));
}

}  // namespace
