// BMP reader and writer. The layout is the Windows bitmap file: a 14-byte
// file header, an information header (BITMAPINFOHEADER and its longer V4/V5
// forms), an optional colour map or bit-field masks, then the pixel rows,
// each padded to 4 bytes (32-bit rows are exactly 4 bytes per pixel).
#include "bmp_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "formats/dib_rows.h"
#include "res/strings.h"

namespace pava {

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr uint32_t kCoreHeaderSize = 12;  // BITMAPCOREHEADER (OS/2 1.x)
// Longer headers are not refused: only this many bytes are held, and the stream is then moved past
// the rest.
constexpr uint32_t kKeptHeader = 124;     // BITMAPV5HEADER, the longest one we look into
// Below 16 bytes a header does not even hold the bit count.
constexpr uint32_t kMinHeaderSize = 16;
// 40 + 12 = 52. A header of at least this size holds all three masks itself; a shorter one leaves
// some or all of them to the gap.
constexpr uint32_t kMaskEnd = kInfoHeaderSize + 12;  // the masks follow the first 40 bytes
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
  // Each byte is widened to 32 bits before its shift, because p[3] << 24 on a promoted int could
  // run into the sign bit.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
int32_t LeS32(const uint8_t* p) {
  return static_cast<int32_t>(Le32(p));
}
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Adds the message and returns an empty picture, so a failing step in ReadBmp can report and leave
// in one statement.
DecodedPicture Fail(Messages& said, std::string_view text) {
  said.Add(text);
  return {};
}

DecodedPicture Fail(Messages& said, int id) {
  said.Add(id);
  return {};
}

// Reads strictly in file order up to the gap, then seeks for each row. The palette is left alone
// until the header size has been accepted; after that it is overwritten even if a later step
// fails.
DecodedPicture ReadBmp(ByteSource& src, FilePalette& palette, Messages& said,
                       PixelLimit& pixelLimit) {
  // Positions in the file count from where the stream stands now, so a bitmap need not begin at
  // offset 0 of its source. When the source ends at or before that point, total is 0 instead of a
  // wrapped difference.
  const uint64_t base = src.Tell();
  const uint64_t total = src.Size() > base ? src.Size() - base : 0;

  uint8_t fileHeader[kFileHeaderSize];
  if (src.Read(fileHeader, sizeof fileHeader) != sizeof fileHeader)
    return Fail(said, "ファイルヘッダが読めません");
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') return Fail(said, "ＢＭＰではありません");
  const uint32_t offBits = Le32(fileHeader + 10);

  // The information header: its first kKeptHeader bytes are held, fields the
  // header does not reach read as 0; a longer header is skipped.
  uint8_t info[kKeptHeader] = {};
  if (src.Read(info, 4) != 4) return Fail(said, "情報ヘッダが読めません");
  const uint32_t headerSize = Le32(info);
  // The lower bound keeps kept - 4 from wrapping when the file claims a header of 0 to 3 bytes;
  // such a header is refused further down.
  const uint32_t kept = std::clamp<uint32_t>(headerSize, 4, kKeptHeader);
  if (src.Read(info + 4, kept - 4) != kept - 4) return Fail(said, "情報ヘッダが読めません");
  if (headerSize > kKeptHeader) {
    // The sum is made in 64 bits, since a header size near 2^32 would wrap. A 200-byte header
    // leaves the stream after 14 + 124 bytes, so it is moved to base + 214, where the gap starts.
    uint64_t end = uint64_t{kFileHeaderSize} + headerSize;
    if (end > total || !src.Seek(base + end)) return Fail(said, "情報ヘッダが読めません");
  }
  if (headerSize == kCoreHeaderSize || headerSize < kMinHeaderSize)
    return Fail(said, "この形式には対応していません");

  // The gap between the headers and the pixel data holds the colour map (at
  // most 256 entries are taken) or, after a 40-byte header, the masks.
  palette.fill(kUnusedEntry);
  // Signed, because offBits may lie inside the headers; the gap is then negative and no colour map
  // is read. With a 40-byte header, offBits 1078 gives 1024 bytes, a full map of 256 entries.
  const int64_t gap = int64_t{offBits} - kFileHeaderSize - headerSize;
  uint8_t gapBytes[256 * 4];
  size_t gapRead = 0;
  if (gap > 0) {
    gapRead = static_cast<size_t>(std::min<int64_t>(gap, sizeof gapBytes));
    if (src.Read(gapBytes, gapRead) != gapRead) return Fail(said, "カラーマップが読めません");
    // Map entries are stored blue, green, red, reserved. Bytes 10 20 30 FF (hex) load as
    // 0xFF302010, and clearing the top byte gives 0x00302010. A tail shorter than 4 bytes is
    // ignored.
    for (size_t i = 0; i + 4 <= gapRead; i += 4) palette[i / 4] = Le32(gapBytes + i) & 0x00FFFFFFu;
  }

  const int32_t width = LeS32(info + 4);
  const int32_t rawHeight = LeS32(info + 8);
  // The bit count ends at byte 16, the smallest header accepted. For such a header the fields
  // below read 0, which means uncompressed and no resolution.
  const int bits = Le16(info + 14);
  const uint32_t compression = Le32(info + 16);
  const int32_t xPels = LeS32(info + 24);
  const int32_t yPels = LeS32(info + 28);

  if (compression != kBiRgb && compression != kBiBitfields)
    return Fail(said, "圧縮には対応していません");

  int64_t fileRow;
  switch (bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
      fileRow = DibPitch(width, bits);
      break;
    case 32:
      fileRow = int64_t{width} * 4;
      break;
    default:
      return Fail(said, "この形式には対応していません");
  }

  // Bit-field masks (red, green, blue): the 12 bytes after the first 40 bytes
  // of the information header, in the header or at the start of the gap.
  uint32_t masks[3];
  // With other bit counts the bit-field mark has no effect and the rows are decoded as if
  // uncompressed.
  const bool useMasks = compression == kBiBitfields && (bits == 16 || bits == 32);
  if (useMasks) {
    uint8_t m[12];
    if (headerSize >= kMaskEnd) {
      std::memcpy(m, info + kInfoHeaderSize, 12);
    } else if (headerSize >= kInfoHeaderSize && gapRead >= kMaskEnd - headerSize) {
      // The masks may straddle the header's end. A 40-byte header takes all 12 bytes from the gap;
      // a 48-byte one holds 8 and takes 4 from the gap.
      size_t inHeader = headerSize - kInfoHeaderSize;
      std::memcpy(m, info + kInfoHeaderSize, inHeader);
      std::memcpy(m + inHeader, gapBytes, 12 - inHeader);
    } else {
      return Fail(said, "カラーマップが読めません");
    }
    for (int i = 0; i < 3; ++i) masks[i] = Le32(m + 4 * i);
  }

  // A negative height stores the rows top-down.
  const bool topDown = rawHeight < 0;
  // Widened before negating: -2147483648 has no positive counterpart in 32 bits. It becomes
  // 2147483648 here and the INT32_MAX test below refuses it.
  const int64_t height = topDown ? -int64_t{rawHeight} : rawHeight;
  const uint64_t limit = CheckedImageBytes(width, height, fileRow);
  if (limit == 0 || height > INT32_MAX || !pixelLimit.Admits(width, height))
    return Fail(said, IDS_NO_MEMORY);
  // Refuse before allocating what the file cannot hold: its last row would
  // be short anyway.
  if (uint64_t{offBits} + static_cast<uint64_t>(height * fileRow) > total)
    return Fail(said, "データが読めません");

  // Rows are spaced for 24 bits per pixel at every depth. An indexed picture 5 pixels wide uses
  // the first 5 bytes of each 16-byte row.
  const size_t pitch = static_cast<size_t>(DibPitch(width, 24));
  const size_t rowBytes = bits <= 8 ? static_cast<size_t>(width) : 3 * static_cast<size_t>(width);
  DecodedPicture pic;
  std::vector<uint8_t> scratch;
  try {
    pic.pixels.assign(pitch * static_cast<size_t>(height), 0);
    // Rows are expanded in place, so the buffer must hold the larger form: at 16 bits, 100 pixels
    // are 200 bytes in the file and 300 once expanded.
    scratch.assign(std::max(static_cast<size_t>(fileRow), 3 * static_cast<size_t>(width)), 0);
  } catch (const std::bad_alloc&) {
    return Fail(said, IDS_NO_MEMORY);
  }

  for (int64_t i = 0; i < height; ++i) {
    if (!src.Seek(base + offBits + static_cast<uint64_t>(i * fileRow)) ||
        src.Read(scratch.data(), static_cast<size_t>(fileRow)) != static_cast<size_t>(fileRow))
      return Fail(said, "データが読めません");
    // Rows of 8 and 24 bits already have the wanted layout, one index or three colour bytes per
    // pixel, and are copied as read.
    if (bits == 1 || bits == 4) {
      UnpackIndexRow(scratch.data(), width, bits);
    } else if (bits == 16 || bits == 32) {
      ExpandRowToBgr(scratch.data(), width, bits, nullptr, useMasks ? masks : nullptr, nullptr);
    }
    // The picture is kept bottom row first, as most files store it, so only top-down files are
    // flipped: of 10 rows, file row 0 goes to row 9.
    const int64_t dst = topDown ? height - 1 - i : i;
    // Only the pixels are copied: the row's padding stays zero.
    std::memcpy(pic.pixels.data() + static_cast<size_t>(dst) * pitch, scratch.data(), rowBytes);
  }

  pic.width = width;
  pic.height = static_cast<int32_t>(height);
  pic.xResolution = xPels;
  pic.yResolution = yPels;
  pic.bitDepth = bits;
  return pic;
}

bool WriteBmp(ByteSink& sink, int32_t width, int32_t height, int32_t xPelsPerMeter,
              int32_t yPelsPerMeter, std::span<const uint8_t> image,
              std::span<const PalEntry, 256> palette, int colnum, bool always8bit, Messages& said) {
  // 2 colours give 1 bit, 3 to 16 give 4 bits, more give 8. The depth also fixes the length of the
  // colour table.
  const int depth = always8bit ? 8 : colnum <= 2 ? 1 : colnum <= 16 ? 4 : 8;
  const int64_t pitch8 = DibPitch(width, 8);
  const int64_t rowSize = DibPitch(width, depth);
  // The height test comes before the division by height. The bound keeps pitch8 * height within 31
  // bits, so the file size stored below fits its 32-bit field.
  if (width <= 0 || height <= 0 || pitch8 <= 0 || pitch8 > INT32_MAX / height ||
      image.size() < static_cast<uint64_t>(pitch8 * height)) {
    said.Add("データが書けません");
    return false;
  }
  const uint32_t entries = 1u << depth;
  // The table is written in full whatever colnum is: the pixels start at 62, 118 or 1078 for 1, 4
  // or 8 bits.
  const uint32_t offBits = kFileHeaderSize + kInfoHeaderSize + 4 * entries;
  const uint64_t dataSize = static_cast<uint64_t>(rowSize) * static_cast<uint64_t>(height);

  uint8_t fileHeader[kFileHeaderSize] = {'B', 'M'};
  Put32(fileHeader + 2, static_cast<uint32_t>(offBits + dataSize));
  Put32(fileHeader + 10, offBits);
  if (sink.Write(fileHeader, sizeof fileHeader) != sizeof fileHeader) {
    said.Add("ファイルヘッダが書けません");
    return false;
  }

  // Fields not set below stay 0, among them the compression, which marks the rows as uncompressed,
  // and the image size, which may be 0 in that case.
  uint8_t info[kInfoHeaderSize] = {};
  Put32(info, kInfoHeaderSize);
  Put32(info + 4, static_cast<uint32_t>(width));
  Put32(info + 8, static_cast<uint32_t>(height));
  Put16(info + 12, 1);
  Put16(info + 14, static_cast<uint32_t>(depth));
  Put32(info + 24, static_cast<uint32_t>(xPelsPerMeter));
  Put32(info + 28, static_cast<uint32_t>(yPelsPerMeter));
  Put32(info + 32, entries);
  if (sink.Write(info, sizeof info) != sizeof info) {
    said.Add("情報ヘッダが書けません");
    return false;
  }

  uint8_t colours[256 * 4];
  for (uint32_t i = 0; i < entries; ++i) {
    colours[4 * i] = PalBlue(palette[i]);
    colours[4 * i + 1] = PalGreen(palette[i]);
    colours[4 * i + 2] = PalRed(palette[i]);
    colours[4 * i + 3] = 0;
  }
  if (sink.Write(colours, 4 * entries) != 4 * entries) {
    said.Add("パレットが書けません");
    return false;
  }

  if (depth == 8) {
    // At 8 bits the file's row pitch equals that of image, so all rows go out in one write,
    // padding included.
    if (sink.Write(image.data(), static_cast<size_t>(dataSize)) != dataSize) {
      said.Add("データが書けません");
      return false;
    }
    return true;
  }

  std::vector<uint8_t> packed;
  try {
    packed.resize(static_cast<size_t>(rowSize));
  } catch (const std::bad_alloc&) {
    said.Add("データが書けません");
    return false;
  }
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = image.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch8);
    // The loops below only set bits, so the previous row must be cleared first; this also zeroes
    // the padding.
    std::fill(packed.begin(), packed.end(), 0);
    // The leftmost pixel takes the highest bits: indices 3 and 10 pack to 0x3A at 4 bits, and 1,
    // 0, 1 to 0xA0 at 1 bit. Higher bits of an index are dropped.
    if (depth == 4) {
      for (int32_t x = 0; x < width; ++x)
        packed[x / 2] |= static_cast<uint8_t>((in[x] & 0x0F) << (x % 2 ? 0 : 4));
    } else {
      for (int32_t x = 0; x < width; ++x)
        packed[x / 8] |= static_cast<uint8_t>((in[x] & 0x01) << (7 - x % 8));
    }
    if (sink.Write(packed.data(), packed.size()) != packed.size()) {
      said.Add("データが書けません");
      return false;
    }
  }
  return true;
}

}  // namespace

ReadOutcome ReadBmpFile(ByteSource& src, FilePalette& palette, uint64_t maxPixels) {
  ReadOutcome out;
  PixelLimit limit{maxPixels};
  out.picture = ReadBmp(src, palette, out.messages, limit);
  // Taken after ReadBmp has run. A picture over the limit and a failed allocation give the same
  // message, so this flag is what tells them apart.
  out.overPixelLimit = limit.refused;
  return out;
}

// After a failure the sink may already hold the headers or some rows; nothing is taken back here,
// so discarding them is up to the caller.
WriteOutcome WriteBmpFile(ByteSink& sink, int32_t width, int32_t height, int32_t xPelsPerMeter,
                          int32_t yPelsPerMeter, std::span<const uint8_t> image,
                          std::span<const PalEntry, 256> palette, int colnum, bool always8bit) {
  WriteOutcome out;
  out.written = WriteBmp(sink, width, height, xPelsPerMeter, yPelsPerMeter, image, palette, colnum,
                         always8bit, out.messages);
  return out;
}

}  // namespace pava
