// Saving never destroys the file it replaces: a save that fails part-way
// (here: a file-size limit, as a full disk) leaves the old file byte for
// byte, no temporary file beside it, the modified flag set and the message
// of the step that failed. A save that succeeds keeps the replaced file's
// permissions and a symbolic link to it.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "doc_fixture.h"
#include "formats/atomic_file.h"

namespace pava::test {
namespace {

// Files beyond `bytes` cannot grow for the life of the guard: a write past
// the limit fails with EFBIG (the signal it would raise is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lim = old_;
    lim.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }
  bool Ok() const { return ok_; }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};

class AtomicSave : public DocTest {
 protected:
  // Names in the test folder other than the given ones (left-over
  // temporary files).
  std::vector<std::string> Strays(const std::vector<std::string>& expected) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (std::find(expected.begin(), expected.end(), name) == expected.end()) out.push_back(name);
    }
    return out;
  }
};

TEST_F(AtomicSave, AFailedSaveKeepsTheFileItWouldReplace) {
  struct Case {
    const char* ext;
    rlim_t limit;         // bytes the new file may reach
    const char* message;  // the first message shown
  };
  const Case cases[] = {
      // The BMP writer names the part it could not write, even for a small file.
      {"bmp", 0, "ファイルヘッダが書けません"},
      {"bmp", 20, "情報ヘッダが書けません"},
      {"bmp", 200, "パレットが書けません"},
      {"bmp", 1200, "データが書けません"},
      {"png", 100, "保存に失敗しました\nエラーコード = "},
      {"gif", 100, "保存に失敗しました"},
  };
  OpenGradient();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ext) + " limited to " + std::to_string(c.limit));
    const std::string target = Path(std::string("out.") + c.ext);
    // A good file of the same type, written first.
    doc.settings.Output8bit = 1;
    ASSERT_TRUE(doc.SavePicture(target, c.ext));
    const std::vector<uint8_t> good = ReadFile(target);
    ASSERT_GT(good.size(), c.limit);
    doc.SetModifiedFlag(1);
    ui.asked.clear();
    bool saved;
    {
      FileSizeLimit limit(c.limit);
      ASSERT_TRUE(limit.Ok());
      saved = doc.SavePicture(target, c.ext);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFile(target), good);
    EXPECT_EQ(Strays({"in.bmp", "out.bmp", "out.png", "out.gif"}), std::vector<std::string>{});
    EXPECT_EQ(doc.IsModified(), 1);
    ASSERT_FALSE(ui.asked.empty());
    EXPECT_EQ(ui.asked[0].text.rfind(c.message, 0), 0u) << ui.asked[0].text;
  }
}

// The picture saved over its own file: the original survives a failed save
// and opens again.
TEST_F(AtomicSave, SavingOverTheOriginalThatFailsLeavesTheOriginal) {
  OpenGradient();
  const std::vector<uint8_t> original = ReadFile(Path("in.bmp"));
  {
    FileSizeLimit limit(500);
    ASSERT_TRUE(limit.Ok());
    EXPECT_FALSE(doc.SavePicture(Path("in.bmp"), "bmp"));
  }
  EXPECT_EQ(ReadFile(Path("in.bmp")), original);
  doc.OpenPicture(Path("in.bmp"));
  EXPECT_TRUE(doc.HasPicture());
  EXPECT_EQ(doc.orgBitCount, 24);
}

TEST_F(AtomicSave, ASaveKeepsPermissionsAndLinks) {
  OpenGradient();
  const std::string target = Path("out.png");
  WriteFile(target, {1, 2, 3});
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(doc.SavePicture(target, "png"));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_GT(st.st_size, 3);

  // A new file gets the permissions the umask gives.
  const mode_t mask = ::umask(027);
  const bool made = doc.SavePicture(Path("new.gif"), "gif");
  ::umask(mask);
  ASSERT_TRUE(made);
  ASSERT_EQ(::stat(Path("new.gif").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Saving through a link replaces the file it names; the link stays.
  std::filesystem::create_directories(dir / "real");
  WriteFile(Path("real/pic.bmp"), {9});
  std::filesystem::create_symlink("real/pic.bmp", dir / "link.bmp");
  ASSERT_TRUE(doc.SavePicture(Path("link.bmp"), "bmp"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bmp"));
  EXPECT_GT(std::filesystem::file_size(dir / "real/pic.bmp"), 54u);
}

TEST_F(AtomicSave, FoldersAndMissingFoldersAreNotWritten) {
  OpenGradient();
  if (::geteuid() != 0) {
    // A file the user may not write stays, although its folder is writable.
    WriteFile(Path("locked.bmp"), {7});
    ASSERT_EQ(::chmod(Path("locked.bmp").c_str(), 0444), 0);
    EXPECT_FALSE(doc.SavePicture(Path("locked.bmp"), "bmp"));
    EXPECT_EQ(ReadFile(Path("locked.bmp")), std::vector<uint8_t>{7});
    EXPECT_EQ(ui.Messages(), std::vector<std::string>{"ファイルが作れません"});
    ui.asked.clear();
  }
  std::filesystem::create_directories(dir / "sub.bmp");
  EXPECT_FALSE(doc.SavePicture(Path("sub.bmp"), "bmp"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub.bmp"));
  EXPECT_FALSE(doc.SavePicture(Path("none/out.bmp"), "bmp"));
  const std::vector<std::string> m = ui.Messages();
  EXPECT_EQ(m, (std::vector<std::string>{"ファイルが作れません", "ファイルが作れません"}));
}

TEST_F(AtomicSave, APaletteFileThatCannotBeWrittenKeepsTheOldOne) {
  OpenGradient();
  const std::string act = Path("colours.act");
  ASSERT_TRUE(doc.WritePaletteFile(act));
  const std::vector<uint8_t> good = ReadFile(act);
  ASSERT_EQ(good.size(), 768u);
  doc.changeColnum(5);
  {
    FileSizeLimit limit(100);
    ASSERT_TRUE(limit.Ok());
    EXPECT_FALSE(doc.WritePaletteFile(act));
  }
  EXPECT_EQ(ReadFile(act), good);
  EXPECT_EQ(ui.Messages().back(), "保存に失敗しました");
  EXPECT_EQ(Strays({"in.bmp", "colours.act"}), std::vector<std::string>{});
}

TEST(AtomicFileTest, NothingReachesTheTargetBeforeCommit) {
  const std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / "pava_atomic_file_unit";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string target = (dir / "t.bin").string();
  WriteFile(target, {1, 1});
  {
    AtomicFile f;
    ASSERT_TRUE(f.Open(target));
    EXPECT_EQ(f.Write("abc", 3), 3u);
    EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{1, 1}));
    // Dropped without Commit: the target stays and the temporary file goes.
  }
  EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{1, 1}));
  {
    AtomicFile f;
    ASSERT_TRUE(f.Open(target));
    EXPECT_EQ(f.Write("abc", 3), 3u);
    EXPECT_TRUE(f.Commit());
  }
  EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'a', 'b', 'c'}));
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 1u);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pava::test
