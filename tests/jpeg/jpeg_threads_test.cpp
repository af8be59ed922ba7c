// The JPEG output pass on worker threads gives the picture and the messages
// of the calling thread alone: on photographs large enough to be threaded
// (baseline 4:2:0, 4:2:2 and 4:4:4, progressive 4:4:4 and 4:2:0), whole,
// cut short with and without an end-of-image marker, and with corrupt bytes
// in the entropy-coded data, so that the workers also meet a scan that ends
// or fails part way. The picture's memory is not cleared before the rows
// are written: rows whose width leaves padding get it zeroed even where the
// heap held other bytes before.
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_file.h"
#include "formats/jpeg/jpeg_output.h"

#if defined(__SANITIZE_ADDRESS__)
// Fresh allocations hold 0xBE throughout, not only in their first 4 KiB, so
// that bytes a reader never writes show.
extern "C" const char* __asan_default_options() {
  return "max_malloc_fill_size=1073741824";
}
#endif

namespace {

using namespace pava;
using Bytes = std::vector<uint8_t>;

Bytes SlurpFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

struct Decoded {
  PixelBuffer pixels;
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
      for (int workers : {1, 2, 3}) {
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

// The photograph with a narrower frame: the MCU rows, and so the entropy
// data, stay the same while the picture loses its last columns.
Bytes Narrowed(const Bytes& b, int width) {
  Bytes c = b;
  for (size_t i = 2; i + 9 < c.size() && c[i] == 0xFF;) {
    const uint8_t m = c[i + 1];
    if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
      c[i + 7] = uint8_t(width >> 8);
      c[i + 8] = uint8_t(width);
      return c;
    }
    i += 2 + (size_t(c[i + 2]) << 8 | c[i + 3]);
  }
  return {};
}

// Leaves heap memory full of 0xA5 for the allocations that follow: the
// picture then lands on bytes that are not zero.
void DirtyTheHeap(size_t bytes) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
  mallopt(M_ARENA_MAX, 1);  // the workers allocate from the same heap
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  std::unique_ptr<uint8_t[]> p(new uint8_t[bytes]);
  std::memset(p.get(), 0xA5, bytes);
  asm volatile("" : : "r"(p.get()) : "memory");
}

TEST(JpegThreads, RowPaddingIsZeroedInMemoryThatWasNotClear) {
  const Bytes photo = SlurpFile("/usr/share/backgrounds/mate/nature/LadyBird.jpg");
  if (photo.empty()) GTEST_SKIP() << "no LadyBird.jpg in /usr/share/backgrounds/mate";
  const Decoded full = DecodeWith(photo, 0);
  ASSERT_EQ(full.width, 2560);
  const size_t fullPitch = size_t(DibPitch(full.width, 24));
  const size_t pictureBytes = fullPitch * size_t(full.height);

  // Checks that the trick works here: otherwise the test cannot show anything.
  DirtyTheHeap(pictureBytes + (size_t{16} << 20));
  {
    PixelBuffer probe;
    probe.resize(pictureBytes);
    if (probe[pictureBytes / 2] == 0) GTEST_SKIP() << "the allocator hands out cleared memory here";
  }
  for (int width : {2557, 2558, 2559}) {  // 1, 2 and 3 bytes of padding
    const Bytes file = Narrowed(photo, width);
    ASSERT_FALSE(file.empty());
    const size_t pitch = size_t(DibPitch(width, 24));
    for (int workers : {0, 1, 2, 3}) {
      DirtyTheHeap(pictureBytes + (size_t{16} << 20));
      const Decoded d = DecodeWith(file, workers);
      const std::string what =
          std::to_string(width) + " wide, " + std::to_string(workers) + " workers";
      ASSERT_EQ(d.width, width) << what;
      ASSERT_EQ(d.pixels.size(), pitch * size_t(d.height)) << what;
      int badPadding = 0, badPixels = 0;
      for (int y = 0; y < d.height; ++y) {
        const uint8_t* row = d.pixels.data() + size_t(y) * pitch;
        for (size_t x = size_t(width) * 3; x < pitch; ++x) badPadding += row[x] != 0;
        // The last two columns see other chroma neighbours than in the
        // full picture.
        badPixels += std::memcmp(row, full.pixels.data() + size_t(y) * fullPitch,
                                 size_t(width - 2) * 3) != 0;
      }
      EXPECT_EQ(badPadding, 0) << what;
      EXPECT_EQ(badPixels, 0) << what << ": rows differing from the full picture";
    }
  }
}

}  // namespace
