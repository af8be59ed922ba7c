/*
 * Tells a picture file's kind and depth from its header bytes, without decoding any pixels.
 * FileDepthWords lets SniffKind choose the kind and passes the same bytes to the matching parser,
 * which checks the size before it reads a field and returns an empty string when too few are
 * there. KindOfExtension works from the name alone and plays no part in that path.
 */
#include "cli/file_facts.h"

#include <cstring>

namespace pava {

namespace {

// Big-endian, for JPEG lengths: 00 10 gives 16. The caller makes sure that two bytes are there.
uint32_t Be16(const uint8_t* p) {
  return uint32_t{p[0]} << 8 | p[1];
}
uint32_t Le16(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}
uint32_t Le32(const uint8_t* p) {
  return Le16(p) | Le16(p + 2) << 16;
}

std::string Bits(uint32_t n, const char* per) {
  return std::to_string(n) + (n == 1 ? " bit per " : " bits per ") + per;
}

std::string PngWords(std::span<const uint8_t> b) {
  // The signature, then IHDR: length, type, width, height, depth, colour type.
  if (b.size() < 29 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return {};
  const uint32_t depth = b[24], type = b[25];
  std::string words;
  switch (type) {
    case 0:
      words = "greyscale " + Bits(depth, "sample");
      break;
    case 2:
      words = "RGB " + Bits(depth, "sample");
      break;
    case 3:
      words = "indexed " + Bits(depth, "pixel");
      break;
    case 4:
      words = "greyscale with alpha " + Bits(depth, "sample");
      break;
    case 6:
      words = "RGBA " + Bits(depth, "sample");
      break;
    default:
      return "unknown colour type " + std::to_string(type);
  }
  if (b[28] == 1) words += ", interlaced";
  return words;
}

std::string BmpWords(std::span<const uint8_t> b) {
  if (b.size() < 18) return {};
  const uint32_t header = Le32(b.data() + 14);
  uint32_t count = 0, compression = 0;
  // The 12-byte core header has 16-bit width and height, so its bit count sits at 24 instead of
  // 28, and it has no compression field.
  if (header == 12) {
    if (b.size() < 26) return {};
    count = Le16(b.data() + 24);
  } else {
    if (b.size() < 34) return {};
    count = Le16(b.data() + 28);
    compression = Le32(b.data() + 30);
  }
  std::string words = (count <= 8 ? "indexed " : "RGB ") + Bits(count, "pixel");
  if (compression == 1) words += ", RLE8";
  if (compression == 2) words += ", RLE4";
  if (compression == 3) words += ", bit fields";
  return words;
}

std::string GifWords(std::span<const uint8_t> b) {
  if (b.size() < 13) return {};
  const uint8_t packed = b[10];
  if (packed & 0x80) {
    // The low three bits hold the table's size less one: 0xF7 gives 7 + 1 = 8 bits, a 256-colour
    // table.
    const uint32_t bits = (packed & 7u) + 1;
    return "indexed " + Bits(bits, "pixel") + " (" + std::to_string(1u << bits) + "-colour table)";
  }
  return "indexed (local colour tables)";
}

std::string JpegWords(std::span<const uint8_t> b) {
  // Starts behind the two-byte start marker and steps from segment to segment until a frame header
  // turns up.
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return {};
    const uint8_t marker = b[at + 1];
    // Extra 0xFF bytes may pad a marker; moving by one lets the last of them introduce it.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // These markers stand alone; reading a length after them would throw the walk off.
    if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;
      continue;
    }
    const size_t length = Be16(b.data() + at + 2);
    // 0xC4, 0xC8 and 0xCC lie in the frame header range but are not frame headers.
    const bool sof =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      // Precision is at +4, height at +5, width at +7 and the component count at +9, hence ten
      // bytes.
      if (at + 10 > b.size()) return {};
      const uint32_t precision = b[at + 4], components = b[at + 9];
      std::string words = components == 1   ? "greyscale "
                          : components == 3 ? "YCbCr "
                          : components == 4 ? "CMYK "
                                            : std::to_string(components) + " components, ";
      words += Bits(precision, "sample");
      // The marker sets the coding words, which can combine: 0xCA yields ", progressive,
      // arithmetic coding".
      if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE)
        words += ", progressive";
      if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF)
        words += ", lossless";
      if (marker >= 0xC9) words += ", arithmetic coding";
      return words;
    }
    // Scan data or the end of the image came before a frame header, or the length is too small to
    // count its own two bytes.
    if (marker == 0xDA || marker == 0xD9 || length < 2) return {};
    // The length leaves out the marker: a segment at 2 with length 16 puts the next one at 20.
    at += 2 + length;
  }
  return {};
}

}  // namespace

FileKind SniffKind(std::span<const uint8_t> b) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return FileKind::kPng;
  if (b.size() >= 6 &&
      (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0))
    return FileKind::kGif;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return FileKind::kJpeg;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return FileKind::kBmp;
  return FileKind::kUnknown;
}

// Expects the extension without its dot: "PNG" gives kPng, ".png" gives kUnknown. Only ASCII
// letters are folded, on the function's own copy.
FileKind KindOfExtension(std::string ext) {
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "bmp") return FileKind::kBmp;
  if (ext == "png") return FileKind::kPng;
  if (ext == "gif") return FileKind::kGif;
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return FileKind::kJpeg;
  return FileKind::kUnknown;
}

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::kBmp:
      return "BMP";
    case FileKind::kPng:
      return "PNG";
    case FileKind::kGif:
      return "GIF";
    case FileKind::kJpeg:
      return "JPEG";
    default:
      return "";
  }
}

std::string FileDepthWords(std::span<const uint8_t> bytes) {
  switch (SniffKind(bytes)) {
    case FileKind::kPng:
      return PngWords(bytes);
    case FileKind::kBmp:
      return BmpWords(bytes);
    case FileKind::kGif:
      return GifWords(bytes);
    case FileKind::kJpeg:
      return JpegWords(bytes);
    // An unknown kind gives the same empty string as an unreadable header, so callers cannot tell
    // them apart.
    default:
      return {};
  }
}

}  // namespace pava
