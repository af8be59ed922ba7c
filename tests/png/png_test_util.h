// Helpers of the PNG tests: fixtures, chunk assembly and parsing.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/byte_io.h"

namespace pava::pngtest {

using Bytes = std::vector<uint8_t>;

// Gives an empty vector when the file can't be read, dropping whatever a failed read left behind,
// so callers can test for a missing fixture by size.
inline Bytes Fixture(const std::string& name) {
  Bytes b;
  if (!ReadFileBytes(std::string(PAVA_TEST_DATA) + "/png/" + name, b)) b.clear();
  return b;
}

// Reads four bytes without a length check, so the caller must know they exist. The widening to
// uint32_t comes before the shift because a promoted int would run into its sign bit for bytes of
// 0x80 and up.
inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void PutBe32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

inline const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One chunk: length, type, data, CRC over type and data.
inline Bytes MakeChunk(const std::string& type, const Bytes& data) {
  const size_t n = data.size();
  // The fixed 12 bytes are length, type and CRC at four each. An IHDR with 13 data bytes becomes
  // 25 bytes, with its CRC at offset 21.
  Bytes c(12 + n, 0);
  auto put = [&c](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) c[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(0, static_cast<uint32_t>(n));
  for (size_t i = 0; i < 4; ++i) c[4 + i] = static_cast<uint8_t>(type[i]);
  std::copy(data.begin(), data.end(), c.begin() + 8);
  // The CRC starts at the type, offset 4, and leaves the length field out.
  put(8 + n, static_cast<uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(4 + n))));
  return c;
}

// No argument is range-checked, so a test can also build a header with a bad depth or colour type.
inline Bytes Ihdr(uint32_t w, uint32_t h, int depth, int colorType, int interlace = 0) {
  Bytes d;
  PutBe32(d, w);
  PutBe32(d, h);
  d.push_back(static_cast<uint8_t>(depth));
  d.push_back(static_cast<uint8_t>(colorType));
  d.push_back(0);  // deflate
  d.push_back(0);  // adaptive filtering
  d.push_back(static_cast<uint8_t>(interlace));
  return MakeChunk("IHDR", d);
}

inline Bytes Deflate(const Bytes& raw) {
  // compressBound gives the worst-case size. compress then replaces it with the real one, to which
  // the buffer is cut.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// A result longer than maxOut fails like a damaged stream does, and both give an empty vector.
inline Bytes Inflate(const uint8_t* data, size_t n, size_t maxOut = 1 << 20) {
  Bytes out(maxOut);
  uLongf size = maxOut;
  if (uncompress(out.data(), &size, data, static_cast<uLong>(n)) != Z_OK) return {};
  out.resize(size);
  return out;
}

struct Chunk {
  std::string type;
  Bytes data;
};

// Splits a PNG file into its chunks; empty when the signature or a CRC is wrong.
inline std::vector<Chunk> Chunks(const Bytes& f) {
  std::vector<Chunk> v;
  if (f.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), f.begin())) return {};
  size_t at = 8;
  // 12 bytes is the smallest chunk, one without data.
  while (at + 12 <= f.size()) {
    uint32_t len = Be32(&f[at]);
    if (at + 12 + len > f.size()) return {};
    uLong crc = crc32(0, &f[at + 4], 4 + len);
    if (crc != Be32(&f[at + 8 + len])) return {};
    v.push_back({std::string(f.begin() + at + 4, f.begin() + at + 8),
                 Bytes(f.begin() + at + 8, f.begin() + at + 8 + len)});
    at += 12 + len;
  }
  // Fewer than 12 leftover bytes end the loop with `at` short of the size, so a file with a
  // trailing fragment is rejected as a whole.
  return at == f.size() ? v : std::vector<Chunk>{};
}

}  // namespace pava::pngtest
