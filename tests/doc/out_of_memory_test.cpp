// Running out of memory is a failure, never a success: a conversion whose
// histogram cannot be made leaves no picture (nothing to save), and a
// colour-count change that cannot make one leaves the picture as it was.
// Each case runs in a child process whose address space may grow only a
// little beyond what it holds when the operation starts, so that the
// histogram's tables (a mebibyte each) cannot be had.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "doc_fixture.h"
#include "res/strings.h"

namespace pava::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

size_t AddressSpaceInUse() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long pages = 0;
  const int got = std::fscanf(f, "%lu", &pages);
  std::fclose(f);
  return got == 1 ? pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

class OutOfMemory : public DocTest {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "an address-space limit does not work with the sanitizers";
    DocTest::SetUp();
  }

  // Runs `body` after `setup` in a fresh process of this test program (one
  // that has run nothing else, so no memory freed by earlier tests or held
  // by their threads can serve it), with the address space limited to what
  // that process uses after `setup` plus `headroom`. Returns its exit status.
  int InChild(const std::function<void()>& setup, const std::function<int()>& body,
              size_t headroom = size_t{512} << 10) {
    if (std::getenv("PAVA_OOM_CHILD")) {
      // Large blocks always from the system, and nothing freed kept back.
      ::mallopt(M_MMAP_THRESHOLD, 64 << 10);
      setup();
      ::malloc_trim(0);
      const size_t used = AddressSpaceInUse();
      rlimit lim{used + headroom, used + headroom};
      if (used == 0 || ::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(90);
      ::_exit(body());
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("PAVA_OOM_CHILD", "1", 1);
      ::execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
      ::_exit(91);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  bool NoMemoryShown() const {
    for (const std::string& m : ui.Messages())
      if (m == LoadString(IDS_NO_MEMORY)) return true;
    return false;
  }
};

TEST_F(OutOfMemory, AConversionWithoutAHistogramLeavesNoPicture) {
  const std::string second = Bmp24("second.bmp", 64, 64);
  const int status = InChild(
      [&] {
        doc.reducer.setMappingOptions({.threads = 1});
        OpenGradient();  // the histogram's own block stays allocated
      },
      [&] {
        doc.OpenPicture(second);
        if (!NoMemoryShown()) return 10;  // the limit did not bite
        if (doc.HasPicture()) return 11;  // a picture reduced to nothing
        if (!doc.orgImage.empty()) return 12;
        return doc.SavePicture(Path("out.bmp"), "bmp") ? 13 : 0;
      });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.bmp"));
}

TEST_F(OutOfMemory, ACountChangeWithoutAHistogramChangesNothing) {
  std::vector<uint8_t> pixels;
  int colnum = 0, maxColnum = 0;
  const int status = InChild(
      [&] {
        doc.reducer.setMappingOptions({.threads = 1});
        OpenGradient();
        doc.changeColnum(12);
        doc.ToggleLock2(3);  // the next change generates the palette again
        pixels = doc.idxImage;
        colnum = doc.reducer.state().colnum;
        maxColnum = doc.reducer.state().maxColnum;
      },
      [&] {
        doc.changeColnum(30);
        if (!NoMemoryShown()) return 10;
        if (doc.idxImage != pixels) return 11;
        if (doc.reducer.state().colnum != colnum || doc.reducer.state().maxColnum != maxColnum)
          return 12;
        if (!doc.palRebuild) return 13;  // the next change tries again
        return 0;
      });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace pava::test
