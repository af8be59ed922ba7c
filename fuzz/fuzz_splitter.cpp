// splitan's splitting of one file (SplitGif) on arbitrary bytes, into a
// scratch folder in memory (/dev/shm when there is one). Every frame file it
// writes must be a one-image GIF of the logical screen that pava's own GIF
// reader takes without a message; the page exists exactly when the split
// succeeded with frames; no file handle stays open.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/gif_file.h"
#include "fuzz/fuzz_common.h"
#include "splitter/splitan.h"

using namespace pava;

namespace {

// Canvas pixels, and canvas pixels times frames (each frame file encodes the
// whole canvas): bounds that keep one run short.
constexpr uint64_t kMaxCanvas = 1u << 20;
constexpr uint64_t kMaxWork = 4u << 20;

// Image descriptors found by walking the blocks (an estimate: splitan reads
// a graphic control extension as fixed bytes, not as sub-blocks).
uint64_t CountFrames(std::span<const uint8_t> d) {
  uint64_t frames = 0;
  fuzz::WalkGifImages(d, [&](size_t) {
    ++frames;
    return true;
  });
  return frames;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

void EmptyFolder(const std::string& folder) {
  for (const std::string& n : ListFolder(folder)) std::remove((folder + "/" + n).c_str());
}

const std::string& Folder() {
  static const std::string folder = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string f = std::string(base) + "/pava-fuzz-splitan-" + std::to_string(getpid());
    mkdir(f.c_str(), 0700);
    return f;
  }();
  static const bool cleanup = [] {
    // The scratch folder goes when the fuzzer ends normally.
    std::atexit([] {
      EmptyFolder(folder);
      rmdir(folder.c_str());
    });
    return true;
  }();
  (void)cleanup;
  return folder;
}

int OpenHandles() {
  return static_cast<int>(ListFolder("/proc/self/fd").size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  const uint64_t sw = fuzz::Le16(in, 6), sh = fuzz::Le16(in, 8);
  const uint64_t canvas = sw * sh;
  const uint64_t frames = CountFrames(in);
  if (canvas > kMaxCanvas || canvas * (frames ? frames : 1) > kMaxWork) return -1;

  const std::string& folder = Folder();
  EmptyFolder(folder);

  const int handles = OpenHandles();
  std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return 0;
  splitan::SplitResult r = splitan::SplitGif(f, folder, "f", ".gif");
  std::fclose(f);
  if (OpenHandles() != handles) fuzz::Fail();

  if (r.message < 0 || r.message > 15 || r.frames < 0) fuzz::Fail();
  if (r.message != 0 && splitan::MessageText(r.message).empty()) fuzz::Fail();

  std::vector<std::string> names = ListFolder(folder);
  bool page = false;
  int frameFiles = 0;
  for (const std::string& n : names) {
    if (n == "kakunin.htm") {
      page = true;
      continue;
    }
    ++frameFiles;
  }
  if (frameFiles != r.frames) fuzz::Fail();
  if (page != (r.message == 0 && r.frames > 0)) fuzz::Fail();

  // Each frame file is a GIF of the whole logical screen.
  for (int i = 1; i <= r.frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f_%03d.gif", i);
    std::FILE* ff = std::fopen((folder + name).c_str(), "rb");
    if (!ff) fuzz::Fail();
    FileSource src(ff);
    FilePalette pal;
    ReadOutcome read = ReadGifFile(src, pal);
    const DecodedPicture& pic = read.picture;
    std::fclose(ff);
    if (!read.messages.empty()) fuzz::Fail();
    if (canvas == 0) {
      if (pic.HasPicture()) fuzz::Fail();
      continue;
    }
    if (!pic.HasPicture() || static_cast<uint64_t>(pic.width) != sw ||
        static_cast<uint64_t>(pic.height) != sh)
      fuzz::Fail();
    fuzz::CheckPicture(pic);
  }
  return 0;
}
