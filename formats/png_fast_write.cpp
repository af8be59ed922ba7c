// The image data of an indexed PNG as one zlib stream deflated in pieces side
// by side. Each piece is a raw deflate stream of a fixed number of scanlines,
// primed with the 32 KiB of filtered data before it as its dictionary and
// ended with a sync flush (the last with the final block), so the pieces
// joined make one valid deflate stream of about the size a single stream
// would have. The zlib header goes in front of the first piece, the Adler-32
// of the whole data (combined from the pieces') after the last. Every piece is
// an IDAT chunk of its own; its worker also computes the chunk's CRC.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "formats/png_fast.h"

namespace pava::png_fast {

namespace {

// Uncompressed bytes per piece (rounded to whole scanlines): large enough
// that the dictionary priming and the flush cost nothing measurable, small
// enough that a picture of a few megapixels still keeps many workers busy.
constexpr size_t kPieceBytes = 256 * 1024;
constexpr size_t kWindow = 32768;
// Pieces compressed but not yet written, per worker: bounds the memory held.
constexpr int kAheadPerWorker = 3;

constexpr char kNoMemory[] = "Insufficient memory";
constexpr char kWriteError[] = "Write Error";

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Filtered scanline y (top-down) of the picture: filter byte 0, then the
// indices packed as libpng packs them (1 bit: any non-zero index is 1; 2 and
// 4 bits: the low bits of the index), unused low bits of the last byte 0.
void FilteredRow(const IndexedRows& rows, uint32_t y, uint8_t* out) {
  const uint8_t* src = rows.image + static_cast<size_t>(rows.height - 1 - y) * rows.pitch;
  out[0] = 0;
  uint8_t* dst = out + 1;
  const uint32_t w = rows.width;
  switch (rows.depth) {
    case 8:
      std::memcpy(dst, src, w);
      break;
    case 4:
      for (uint32_t x = 0; x + 1 < w; x += 2)
        *dst++ = static_cast<uint8_t>(((src[x] & 15) << 4) | (src[x + 1] & 15));
      if (w & 1) *dst = static_cast<uint8_t>((src[w - 1] & 15) << 4);
      break;
    case 2:
    case 1: {
      const int bits = rows.depth;
      const int perByte = 8 / bits;
      for (uint32_t x0 = 0; x0 < w; x0 += perByte) {
        unsigned v = 0;
        const uint32_t n = std::min<uint32_t>(perByte, w - x0);
        for (uint32_t k = 0; k < n; ++k) {
          const unsigned s = bits == 1 ? (src[x0 + k] != 0) : (src[x0 + k] & 3u);
          v |= s << (8 - bits * (k + 1));
        }
        *dst++ = static_cast<uint8_t>(v);
      }
      break;
    }
    default:
      break;
  }
}

// One compressed piece, ready to become an IDAT chunk.
struct Piece {
  std::vector<uint8_t> data;  // "IDAT", the zlib header for the first piece, the deflate bytes
  uint32_t crc = 0;           // over data
  uint32_t adler = 0;         // of the piece's uncompressed bytes
  size_t rawBytes = 0;
  bool ready = false;
  bool failed = false;
};

// A worker's compressor and buffers, kept from piece to piece.
class PieceCompressor {
 public:
  PieceCompressor() = default;
  PieceCompressor(const PieceCompressor&) = delete;
  PieceCompressor& operator=(const PieceCompressor&) = delete;
  ~PieceCompressor() {
    if (open_) deflateEnd(&z_);
  }

  bool Compress(const IndexedRows& rows, uint32_t pieceRows, uint32_t index, uint32_t count,
                Piece& piece) {
    if (!open_) {
      std::memset(&z_, 0, sizeof z_);
      if (deflateInit2(&z_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
      open_ = true;
    } else if (deflateReset(&z_) != Z_OK) {
      return false;
    }
    const size_t rowBytes = 1 + (size_t{rows.width} * rows.depth + 7) / 8;
    const uint32_t y0 = index * pieceRows;
    const uint32_t y1 = std::min(rows.height, y0 + pieceRows);
    // The scanlines before the piece that hold its dictionary, then its own.
    const uint32_t dictRows =
        index == 0
            ? 0
            : std::min<uint32_t>(y0, static_cast<uint32_t>((kWindow + rowBytes - 1) / rowBytes));
    const size_t dictBytes = std::min(kWindow, size_t{dictRows} * rowBytes);
    const size_t rawBytes = size_t{y1 - y0} * rowBytes;
    const bool last = index + 1 == count;
    try {
      raw_.resize(size_t{dictRows} * rowBytes + rawBytes);
      for (uint32_t y = y0 - dictRows; y < y1; ++y)
        FilteredRow(rows, y, raw_.data() + size_t{y - (y0 - dictRows)} * rowBytes);
      const size_t bound = deflateBound(&z_, static_cast<uLong>(rawBytes)) + 64;
      piece.data.resize(4 + 2 + bound);
    } catch (const std::bad_alloc&) {
      return false;
    }
    const uint8_t* data = raw_.data() + size_t{dictRows} * rowBytes;
    if (dictBytes > 0 &&
        deflateSetDictionary(&z_, data - dictBytes, static_cast<uInt>(dictBytes)) != Z_OK)
      return false;
    std::memcpy(piece.data.data(), "IDAT", 4);
    size_t used = 4;
    if (index == 0) {
      // CMF: deflate with a 32 KiB window; FLG: the default level, no
      // dictionary, the check bits (0x789C % 31 == 0).
      piece.data[used++] = 0x78;
      piece.data[used++] = 0x9C;
    }
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(rawBytes);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      z_.next_out = piece.data.data() + used;
      z_.avail_out = static_cast<uInt>(piece.data.size() - used);
      const int r = deflate(&z_, flush);
      used = piece.data.size() - z_.avail_out;
      if (r == Z_STREAM_END || (r == Z_OK && !last && z_.avail_in == 0 && z_.avail_out > 0)) break;
      if (r != Z_OK && r != Z_BUF_ERROR) return false;
      try {
        piece.data.resize(piece.data.size() * 2);
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    piece.data.resize(used);
    piece.crc = static_cast<uint32_t>(crc32(0, piece.data.data(), static_cast<uInt>(used)));
    piece.adler = static_cast<uint32_t>(adler32(1, data, static_cast<uInt>(rawBytes)));
    piece.rawBytes = rawBytes;
    return true;
  }

 private:
  z_stream z_{};
  bool open_ = false;
  std::vector<uint8_t> raw_;
};

// Writes one piece as an IDAT chunk; the last gets the Adler-32 of the whole
// stream after its deflate bytes.
bool WritePiece(ByteSink& sink, const Piece& piece, bool last, uint32_t adler) {
  const size_t dataBytes = piece.data.size() - 4 + (last ? 4 : 0);
  uint8_t head[4];
  PutBe32(head, static_cast<uint32_t>(dataBytes));
  if (sink.Write(head, 4) != 4) return false;
  if (sink.Write(piece.data.data(), piece.data.size()) != piece.data.size()) return false;
  uint32_t crc = piece.crc;
  if (last) {
    uint8_t trailer[4];
    PutBe32(trailer, adler);
    if (sink.Write(trailer, 4) != 4) return false;
    crc = static_cast<uint32_t>(crc32_combine(crc, crc32(0, trailer, 4), 4));
  }
  uint8_t tail[4];
  PutBe32(tail, crc);
  return sink.Write(tail, 4) == 4;
}

}  // namespace

uint32_t IdatPieceRows(size_t filteredRowBytes) {
  return static_cast<uint32_t>(
      std::max<size_t>(1, kPieceBytes / std::max<size_t>(filteredRowBytes, 1)));
}

bool WriteIdatChunks(ByteSink& sink, const IndexedRows& rows, int threads, std::string& error) {
  const size_t rowBytes = 1 + (size_t{rows.width} * rows.depth + 7) / 8;
  const uint32_t pieceRows = IdatPieceRows(rowBytes);
  const uint32_t count = (rows.height + pieceRows - 1) / pieceRows;
  std::vector<Piece> pieces;
  try {
    pieces.resize(count);
  } catch (const std::bad_alloc&) {
    error = kNoMemory;
    return false;
  }
  uint32_t adler = 1;
  auto combine = [&adler](const Piece& p, bool first) {
    adler = first ? p.adler
                  : static_cast<uint32_t>(
                        adler32_combine(adler, p.adler, static_cast<z_off_t>(p.rawBytes)));
  };

  const int workers = static_cast<int>(std::min<int64_t>(std::max(threads, 1), count));
  if (workers <= 1) {
    PieceCompressor z;
    for (uint32_t i = 0; i < count; ++i) {
      Piece& p = pieces[i];
      if (!z.Compress(rows, pieceRows, i, count, p)) {
        error = kNoMemory;
        return false;
      }
      combine(p, i == 0);
      if (!WritePiece(sink, p, i + 1 == count, adler)) {
        error = kWriteError;
        return false;
      }
      p = Piece{};
    }
    return true;
  }

  // Workers take the pieces in order, at most kAheadPerWorker x workers ahead
  // of the writer; this thread writes them in order as they become ready.
  std::mutex m;
  std::condition_variable readyCv, roomCv;
  uint32_t next = 0;     // next piece to hand out
  uint32_t written = 0;  // pieces written
  bool stop = false;
  const uint32_t ahead = static_cast<uint32_t>(kAheadPerWorker * workers);
  auto work = [&] {
    PieceCompressor z;
    for (;;) {
      uint32_t i;
      {
        std::unique_lock lock(m);
        roomCv.wait(lock, [&] { return stop || next >= count || next < written + ahead; });
        if (stop || next >= count) return;
        i = next++;
      }
      Piece& p = pieces[i];
      const bool ok = z.Compress(rows, pieceRows, i, count, p);
      {
        std::lock_guard lock(m);
        p.ready = true;
        p.failed = !ok;
      }
      readyCv.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < workers; ++t) {
    try {
      pool.emplace_back(work);
    } catch (...) {
      break;  // fewer workers
    }
  }
  if (pool.empty()) return WriteIdatChunks(sink, rows, 1, error);

  bool ok = true;
  for (uint32_t i = 0; i < count && ok; ++i) {
    Piece& p = pieces[i];
    {
      std::unique_lock lock(m);
      readyCv.wait(lock, [&] { return p.ready; });
    }
    if (p.failed) {
      error = kNoMemory;
      ok = false;
      break;
    }
    combine(p, i == 0);
    if (!WritePiece(sink, p, i + 1 == count, adler)) {
      error = kWriteError;
      ok = false;
      break;
    }
    p.data = std::vector<uint8_t>();
    {
      std::lock_guard lock(m);
      written = i + 1;
    }
    roomCv.notify_all();
  }
  {
    std::lock_guard lock(m);
    stop = true;
  }
  roomCv.notify_all();
  for (auto& th : pool) th.join();
  return ok;
}

}  // namespace pava::png_fast
