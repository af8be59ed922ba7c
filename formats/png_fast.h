// The PNG code's own paths for the common cases, beside libpng:
//  - the image data of a non-interlaced indexed PNG compressed as one zlib
//    stream in pieces of a fixed number of scanlines, the pieces deflated side
//    by side (each primed with the 32 KiB of data before it), one IDAT chunk
//    per piece;
//  - a reader of non-interlaced 8-bit PNGs (and palette and grey PNGs of
//    fewer bits) that walks the chunks itself, checks every CRC, inflates the
//    image data in one go and unfilters it. Whatever it does not take on
//    exactly as libpng would is left to libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/byte_io.h"

namespace pava::png_fast {

// Scanlines per compressed piece for rows of `filteredRowBytes` (filter byte
// included): a function of the picture alone, so that the file does not
// depend on the number of CPUs.
uint32_t IdatPieceRows(size_t filteredRowBytes);

// The picture the IDAT chunks are made of: one index per byte, bottom-up
// rows `pitch` bytes apart, packed to `depth` bits (1, 2, 4, 8) as libpng
// packs them, filter type None on every row.
struct IndexedRows {
  const uint8_t* image = nullptr;
  size_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int depth = 8;
};

// Writes the IDAT chunks of `rows` to `sink` with up to `threads` workers
// (at least one). Returns false with the reason in `error` ("Write Error"
// when the sink fails, "Insufficient memory" when a buffer or a compressor
// cannot be had).
bool WriteIdatChunks(ByteSink& sink, const IndexedRows& rows, int threads, std::string& error);

// A large byte buffer straight from the system, asked to be backed by huge
// pages (a 39 MB buffer then faults in a few dozen pages, not ten thousand);
// small ones from the heap. Its bytes start out unspecified.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer() { Release(); }
  // False when the memory cannot be had.
  bool Allocate(size_t bytes);
  void Release();
  uint8_t* get() const { return data_; }

 private:
  uint8_t* data_ = nullptr;
  void* map_ = nullptr;
  size_t mapBytes_ = 0;
  std::unique_ptr<uint8_t[]> heap_;
};

// What the fast reader took from a file it could read.
struct FastImage {
  uint32_t width = 0;
  uint32_t height = 0;
  int bitDepth = 0;   // 1, 2, 4 or 8
  int colorType = 0;  // 0, 2, 3, 4 or 6
  int paletteCount = 0;
  uint8_t plte[768] = {};  // red, green, blue
  size_t rowBytes = 0;     // bytes of one row, without its filter byte
  // The rows top-down, each after its filter byte, as inflated and then
  // unfiltered in place: row j starts at Row(j).
  ByteBuffer rows;
  const uint8_t* Row(uint32_t j) const { return rows.get() + size_t{j} * (rowBytes + 1) + 1; }
};

// Outcome of the fast reader.
enum class FastRead {
  kDone,       // `out` holds the picture
  kUseLibpng,  // not a file this reader takes on: read it with libpng from the start
};

// Reads the PNG file at the current position of `src` when it is one the
// fast reader takes on and libpng would read without an error; leaves `src`
// anywhere otherwise. Pictures that the libpng path would refuse (too large,
// too little data for their size) and buffers that cannot be had are left to
// libpng too, which reports them.
// `inflated`, when given, is called once the image data are inflated and
// their buffer released, before the rows are unfiltered.
FastRead ReadPng(ByteSource& src, FastImage& out,
                 const std::function<void(const FastImage&)>& inflated = {});

// Whether the unfiltering may use SSE4.1 where the processor has it; the
// tests turn it off to run the SSE2 path of processors without it.
void AllowSse41(bool allowed);

}  // namespace pava::png_fast
