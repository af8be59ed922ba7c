// The JPEG output pass on worker threads gives the picture and the messages
// of the calling thread alone: on photographs large enough to be threaded
// (baseline 4:2:0, 4:2:2 and 4:4:4, progressive 4:4:4 and 4:2:0), whole,
// cut short with and without an end-of-image marker, and with corrupt bytes
// in the entropy-coded data, so that the workers also meet a scan that ends
// or fails part way.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_file.h"
#include "formats/jpeg/jpeg_output.h"

namespace {

using namespace pava;
using Bytes = std::vector<uint8_t>;

Bytes SlurpFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

struct Decoded {
  Bytes pixels;
  int width = 0, height = 0;
  std::vector<std::string> messages;
};

Decoded DecodeWith(const Bytes& file, int workers) {
  jpeg::SetOutputWorkerLimit(workers);
  MemorySource src(file);
  ReadOutcome out = ReadJpegFile(src);
  jpeg::SetOutputWorkerLimit(-1);
  return {std::move(out.picture.pixels), out.picture.width, out.picture.height,
          out.messages.Texts()};
}

struct Variant {
  const char* name;
  Bytes (*make)(const Bytes& whole);
};

Bytes Whole(const Bytes& b) {
  return b;
}
Bytes CutWithEnd(const Bytes& b) {
  Bytes c(b.begin(), b.begin() + static_cast<ptrdiff_t>(b.size() * 6 / 10));
  c.insert(c.end(), {0xFF, 0xD9});
  return c;
}
Bytes CutWithoutEnd(const Bytes& b) {
  return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(b.size() * 7 / 10));
}
Bytes Corrupt(const Bytes& b) {
  Bytes c = b;
  std::mt19937 rng(2027);
  // Past the headers (the first tenth), in the entropy-coded data.
  for (int i = 0; i < 6; ++i) c[c.size() / 10 + rng() % (c.size() * 8 / 10)] = uint8_t(rng());
  return c;
}

TEST(JpegThreads, WorkersGiveThePictureAndMessagesOfOneThread) {
  const char* photos[] = {
      "/usr/share/backgrounds/mate/nature/LadyBird.jpg",           // baseline 4:2:0
      "/usr/share/backgrounds/mate/nature/Storm.jpg",              // baseline 4:2:2
      "/usr/share/backgrounds/mate/desktop/GreenTraditional.jpg",  // baseline 4:4:4
      "/usr/share/backgrounds/mate/abstract/Elephants.jpg",        // progressive 4:4:4
      "/usr/share/backgrounds/mate/nature/FreshFlower.jpg",        // progressive 4:2:0
  };
  const Variant variants[] = {{"whole", Whole},
                              {"cut, with an end marker", CutWithEnd},
                              {"cut, without an end marker", CutWithoutEnd},
                              {"corrupt bytes", Corrupt}};
  int tried = 0;
  for (const char* path : photos) {
    const Bytes whole = SlurpFile(path);
    if (whole.empty()) continue;
    ++tried;
    for (const Variant& v : variants) {
      const Bytes file = v.make(whole);
      const Decoded alone = DecodeWith(file, 0);
      if (v.make == Whole) {
        ASSERT_GT(alone.width, 0) << path;
        ASSERT_GE(int64_t{alone.width} * alone.height, 512 * 1024)
            << path << ": too small to thread";
      }
      for (int workers : {1, 2}) {
        const Decoded threaded = DecodeWith(file, workers);
        const std::string what =
            std::string(path) + ", " + v.name + ", " + std::to_string(workers) + " workers";
        EXPECT_EQ(threaded.width, alone.width) << what;
        EXPECT_EQ(threaded.height, alone.height) << what;
        EXPECT_EQ(threaded.messages, alone.messages) << what;
        EXPECT_TRUE(threaded.pixels == alone.pixels) << what;
      }
    }
  }
  if (tried == 0) GTEST_SKIP() << "no photographs in /usr/share/backgrounds/mate";
}

}  // namespace
