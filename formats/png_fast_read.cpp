// The PNG code's own reader of the common files: it walks the chunks, checks
// every CRC, gathers the image data, inflates it in one call of libdeflate
// and unfilters the rows. It takes a file on only when libpng would read it
// without an error and give the same samples; anything else (interlacing,
// 16-bit samples, a critical chunk it does not know, a chunk out of place, a
// CRC or length that does not match, a zlib stream that is not exactly the
// image) is handed back to libpng, which reads the file from the start and
// reports what it finds.
#include <libdeflate.h>
#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <smmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "formats/decoded_picture.h"
#include "formats/huge_pages.h"
#include "formats/png_fast.h"

namespace pava::png_fast {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// libpng's limits, which the reader keeps within: the largest side the
// PNG code lets libpng accept, and a bound below libpng's own on the length
// of a chunk other than IDAT.
constexpr uint32_t kMaxSide = 1000000;
constexpr uint32_t kMaxOtherChunk = 1000000;
// libpng refuses no IDAT chunk of up to this many bytes.
constexpr uint64_t kIdatAlwaysAllowed = 8000000;
// Deflate cannot compress better than 1032:1.
constexpr uint64_t kMaxInflateRatio = 1032;

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

bool IsLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// libdeflate_crc32 gives the initial value for a null buffer, whatever `crc`.
uint32_t Crc(uint32_t crc, const void* p, size_t n) {
  return n == 0 ? crc : libdeflate_crc32(crc, p, n);
}

// Bit depths libpng accepts for a colour type, of which the reader takes
// those up to 8.
bool DepthAllowed(int colorType, int depth) {
  switch (colorType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8;
    default:
      return false;
  }
}

int Channels(int colorType) {
  switch (colorType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

// Row bytes of the picture after libpng's transformations in the libpng
// path (for the size bound both paths share).
size_t LibpngRowBytes(const FastImage& img) {
  const size_t w = img.width;
  switch (img.colorType) {
    case 2:
      return 3 * w;
    case 6:
      return 4 * w;
    case 4:
      return 2 * w;
    case 0:
      return img.bitDepth == 8 ? 2 * w : img.rowBytes;
    default:
      return img.rowBytes;
  }
}

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

#if defined(__SSE2__)
// Paeth on whole pixels of 3 or 4 bytes at once, the channels in 16-bit
// lanes: the predictor is a when |p - a| is smallest, else b when |p - b| is,
// else c (p = a + b - c), as the scalar rule. The row buffer has at least
// one byte after each row to load (the next row's filter byte, or slack).
template <int BPP>
void PaethPixels(uint8_t* row, const uint8_t* prev, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  auto load = [&](const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
  };
  auto absolute = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  __m128i a = zero, c = zero;
  for (size_t i = 0; i + BPP <= n; i += BPP) {
    const __m128i b = load(prev + i);
    const __m128i x = load(row + i);
    const __m128i pa = absolute(_mm_sub_epi16(b, c));
    const __m128i pb = absolute(_mm_sub_epi16(a, c));
    const __m128i pc = absolute(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i useA = _mm_cmpeq_epi16(pa, smallest);
    const __m128i useB = _mm_andnot_si128(useA, _mm_cmpeq_epi16(pb, smallest));
    const __m128i useC = _mm_andnot_si128(_mm_or_si128(useA, useB), _mm_set1_epi16(-1));
    const __m128i pred = _mm_or_si128(_mm_or_si128(_mm_and_si128(useA, a), _mm_and_si128(useB, b)),
                                      _mm_and_si128(useC, c));
    a = _mm_and_si128(_mm_add_epi16(x, pred), _mm_set1_epi16(0xFF));
    c = b;
    const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(a, a));
    std::memcpy(row + i, &out, BPP);
  }
}
#endif

#if defined(__SSE2__)
// The same rule with a shorter chain from one pixel to the next (absolute
// values and blends of SSSE3 and SSE4.1): with d = a - c and e = b - c,
// |p - a| = |e| does not depend on a, |p - b| = |d| and |p - c| = |d + e|.
// The predictor is b unless |p - c| < |p - b| (then c), and a unless |p - a|
// is above the smaller of the two. The sums stay below 256 in the low byte
// of each lane, so adding bytes wraps as the filter does.
__attribute__((target("sse4.1"))) inline __m128i LoadPixel16(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtepu8_epi16(_mm_cvtsi32_si128(v));
}

// One pixel: the filtered `x` plus the predictor of a (left), b (above) and
// c (above left), all in 16-bit lanes.
__attribute__((target("sse4.1"))) inline __m128i PaethStep(__m128i a, __m128i b, __m128i c,
                                                           __m128i x) {
  const __m128i e = _mm_sub_epi16(b, c);
  const __m128i pa = _mm_abs_epi16(e);
  const __m128i d = _mm_sub_epi16(a, c);
  const __m128i pb = _mm_abs_epi16(d);
  const __m128i pc = _mm_abs_epi16(_mm_add_epi16(d, e));
  const __m128i bc = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
  const __m128i pred = _mm_blendv_epi8(a, bc, _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc)));
  return _mm_add_epi8(x, pred);
}

template <int BPP>
__attribute__((target("sse4.1"))) inline void StorePixel(uint8_t* p, __m128i v) {
  const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
  std::memcpy(p, &out, BPP);
}

template <int BPP>
__attribute__((target("sse4.1"))) void PaethPixelsSse41(uint8_t* row, const uint8_t* prev,
                                                        size_t n) {
  __m128i a = _mm_setzero_si128(), c = a;
  for (size_t i = 0; i + BPP <= n; i += BPP) {
    const __m128i b = LoadPixel16(prev + i);
    a = PaethStep(a, b, c, LoadPixel16(row + i));
    c = b;
    StorePixel<BPP>(row + i, a);
  }
}

// Two Paeth rows at once, the second one pixel behind the first: the pixel
// above each of its pixels has just been made, and is still in a register.
// The two chains from pixel to pixel do not wait for each other, so the
// processor runs them side by side.
template <int BPP>
__attribute__((target("sse4.1"))) void PaethPairSse41(uint8_t* row0, uint8_t* row1,
                                                      const uint8_t* prev, size_t n) {
  const size_t pixels = n / BPP;
  if (pixels == 0) return;
  __m128i a0 = _mm_setzero_si128(), c0 = a0, a1 = a0, c1 = a0;
  __m128i above1 = a0;  // row0's pixel i - 1, the pixel above row1's pixel i - 1
  for (size_t i = 0; i < pixels; ++i) {
    const __m128i b0 = LoadPixel16(prev + i * BPP);
    const __m128i made = PaethStep(a0, b0, c0, LoadPixel16(row0 + i * BPP));
    if (i > 0) {
      a1 = PaethStep(a1, above1, c1, LoadPixel16(row1 + (i - 1) * BPP));
      c1 = above1;
      StorePixel<BPP>(row1 + (i - 1) * BPP, a1);
    }
    StorePixel<BPP>(row0 + i * BPP, made);
    a0 = made;
    c0 = b0;
    above1 = made;
  }
  a1 = PaethStep(a1, above1, c1, LoadPixel16(row1 + (pixels - 1) * BPP));
  StorePixel<BPP>(row1 + (pixels - 1) * BPP, a1);
}

std::atomic<bool> sse41Allowed{true};

bool UseSse41() {
  static const bool has = __builtin_cpu_supports("sse4.1");
  return has && sse41Allowed.load(std::memory_order_relaxed);
}
#endif

// Undoes the filter of one row in place; `prev` is the unfiltered row above
// (zeros for the first). BPP is the bytes per pixel (1 below 8 bits).
template <int BPP>
bool Unfilter(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n) {
  switch (type) {
    case 0:
      return true;
    case 1:
      for (size_t i = BPP; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - BPP]);
      return true;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      return true;
    case 3:
      for (size_t i = 0; i < BPP && i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + (prev[i] >> 1));
      for (size_t i = BPP; i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + ((row[i - BPP] + prev[i]) >> 1));
      return true;
    case 4:
#if defined(__SSE2__)
      if constexpr (BPP == 3 || BPP == 4) {
        if (UseSse41())
          PaethPixelsSse41<BPP>(row, prev, n);
        else
          PaethPixels<BPP>(row, prev, n);
        return true;
      }
#endif
      for (size_t i = 0; i < BPP && i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prev[i]);
      for (size_t i = BPP; i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - BPP], prev[i], prev[i - BPP]));
      return true;
    default:
      return false;  // libpng: "bad adaptive filter value"
  }
}

template <int BPP>
bool UnfilterAll(FastImage& img) {
  const size_t n = img.rowBytes;
  const size_t stride = n + 1;
  std::vector<uint8_t> zeros(n + 4, 0);
  const uint8_t* prev = zeros.data();
  for (uint32_t y = 0; y < img.height; ++y) {
    uint8_t* line = img.rows.get() + y * stride;
#if defined(__SSE2__)
    if constexpr (BPP == 3 || BPP == 4) {
      uint8_t* next = line + stride;
      if (y + 1 < img.height && line[0] == 4 && next[0] == 4 && UseSse41()) {
        PaethPairSse41<BPP>(line + 1, next + 1, prev, n);
        prev = next + 1;
        ++y;
        continue;
      }
    }
#endif
    if (!Unfilter<BPP>(line[0], line + 1, prev, n)) return false;
    prev = line + 1;
  }
  return true;
}

}  // namespace

void AllowSse41(bool allowed) {
#if defined(__SSE2__)
  sse41Allowed.store(allowed, std::memory_order_relaxed);
#else
  (void)allowed;
#endif
}

bool ByteBuffer::Allocate(size_t bytes) {
  Release();
  constexpr size_t kHuge = kHugePageBytes;
  if (bytes >= 2 * kHuge) {
    // One huge page more than needed, so that the buffer can start on a
    // huge-page boundary.
    const size_t n = bytes + kHuge;
    void* m = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return false;
    map_ = m;
    mapBytes_ = n;
    const uintptr_t a = (reinterpret_cast<uintptr_t>(m) + kHuge - 1) & ~(kHuge - 1);
    data_ = reinterpret_cast<uint8_t*>(a);
    AdviseHuge(data_, (bytes + kHuge - 1) & ~(kHuge - 1));
    return true;
  }
  try {
    heap_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  data_ = heap_.get();
  return true;
}

void ByteBuffer::Release() {
  if (map_) munmap(map_, mapBytes_);
  map_ = nullptr;
  mapBytes_ = 0;
  heap_.reset();
  data_ = nullptr;
}

FastRead ReadPng(ByteSource& src, FastImage& out,
                 const std::function<void(const FastImage&)>& inflated) {
  auto left = [&] { return src.Size() > src.Tell() ? src.Size() - src.Tell() : 0; };

  uint8_t head[8 + 8 + 13 + 4];
  if (src.Read(head, sizeof head) != sizeof head) return FastRead::kUseLibpng;
  if (std::memcmp(head, kSignature, 8) != 0) return FastRead::kUseLibpng;
  if (Be32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) return FastRead::kUseLibpng;
  if (Crc(0, head + 12, 4 + 13) != Be32(head + 29)) return FastRead::kUseLibpng;
  const uint8_t* ihdr = head + 16;
  out.width = Be32(ihdr);
  out.height = Be32(ihdr + 4);
  out.bitDepth = ihdr[8];
  out.colorType = ihdr[9];
  if (out.width == 0 || out.height == 0 || out.width > kMaxSide || out.height > kMaxSide)
    return FastRead::kUseLibpng;
  if (!DepthAllowed(out.colorType, out.bitDepth) || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0)
    return FastRead::kUseLibpng;
  const int channels = Channels(out.colorType);
  out.rowBytes = (size_t{out.width} * channels * out.bitDepth + 7) / 8;
  const uint64_t filteredBytes = uint64_t{out.height} * (out.rowBytes + 1);
  if (CheckedImageBytes(out.width, out.height, static_cast<int64_t>(LibpngRowBytes(out))) == 0)
    return FastRead::kUseLibpng;
  const uint64_t idatLimit = std::max(kIdatAlwaysAllowed, filteredBytes);

  // The chunks up to IEND: the image data gathered, every CRC checked.
  // The image data of all IDAT chunks, which the rest of the file bounds.
  ByteBuffer idat;
  Prefault idatAhead;  // faults in the buffer ahead of the chunks read into it
  size_t idatBytes = 0;
  std::vector<uint8_t> other;
  enum { kBeforeIdat, kInIdat, kAfterIdat } stage = kBeforeIdat;
  bool havePlte = false;
  try {
    if (!idat.Allocate(static_cast<size_t>(left()))) return FastRead::kUseLibpng;
    idatAhead.Start(idat.get(), static_cast<size_t>(left()));
    for (;;) {
      uint8_t ch[8];
      if (src.Read(ch, 8) != 8) return FastRead::kUseLibpng;
      const uint32_t length = Be32(ch);
      const uint8_t* type = ch + 4;
      if (length > 0x7FFFFFFFu || uint64_t{length} + 4 > left()) return FastRead::kUseLibpng;
      if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3]))
        return FastRead::kUseLibpng;
      const bool isIdat = std::memcmp(type, "IDAT", 4) == 0;
      uint8_t* data;
      if (isIdat) {
        if (stage == kAfterIdat || length > idatLimit) return FastRead::kUseLibpng;
        if (stage == kBeforeIdat && out.colorType == 3 && !havePlte) return FastRead::kUseLibpng;
        stage = kInIdat;
        data = idat.get() + idatBytes;
        idatBytes += length;
      } else {
        if (stage == kInIdat) stage = kAfterIdat;
        if (length > kMaxOtherChunk) return FastRead::kUseLibpng;
        other.resize(length);
        data = other.data();
      }
      uint8_t crcBytes[4];
      if (src.Read(data, length) != length || src.Read(crcBytes, 4) != 4)
        return FastRead::kUseLibpng;
      if (Crc(Crc(0, type, 4), data, length) != Be32(crcBytes)) return FastRead::kUseLibpng;
      if (isIdat) continue;
      if (std::memcmp(type, "IEND", 4) == 0) {
        if (length != 0 || stage != kAfterIdat) return FastRead::kUseLibpng;
        break;
      }
      if (std::memcmp(type, "PLTE", 4) == 0) {
        // Once, before the image data, whole entries; the entries a palette
        // picture's depth can reach (libpng would drop the others); only a
        // suggestion in an RGB picture, which is not read.
        if (havePlte || stage != kBeforeIdat || length == 0 || length % 3 != 0 || length > 768 ||
            (out.colorType & 2) == 0)
          return FastRead::kUseLibpng;
        havePlte = true;
        if (out.colorType == 3) {
          const int entries = static_cast<int>(length / 3);
          if (entries > (1 << out.bitDepth)) return FastRead::kUseLibpng;
          out.paletteCount = entries;
          std::memcpy(out.plte, data, length);
        }
        continue;
      }
      // Any other critical chunk is libpng's business; ancillary chunks are
      // not used.
      if ((type[0] & 0x20) == 0) return FastRead::kUseLibpng;
    }
    other = std::vector<uint8_t>();
    // A stream shorter or longer than the image, or data after it, is for
    // libpng to judge.
    // zlib keeps to the window the header declares and libdeflate to 32 KiB:
    // the same unless the image is longer than a smaller window.
    if (idatBytes < 2) return FastRead::kUseLibpng;
    const unsigned cmf = idat.get()[0];
    if ((cmf & 0x0F) != 8 || cmf > 0x78 ||
        (cmf != 0x78 && filteredBytes > (uint64_t{1} << ((cmf >> 4) + 8))))
      return FastRead::kUseLibpng;
    if (filteredBytes > kMaxInflateRatio * idatBytes) return FastRead::kUseLibpng;
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> d(
        libdeflate_alloc_decompressor());
    if (!d) return FastRead::kUseLibpng;
    // A few bytes of slack after the last row for the unfiltering's loads.
    if (!out.rows.Allocate(static_cast<size_t>(filteredBytes) + 8)) return FastRead::kUseLibpng;
    Prefault rowsAhead;  // and ahead of the inflating
    rowsAhead.Start(out.rows.get(), static_cast<size_t>(filteredBytes));
    size_t inUsed = 0, outMade = 0;
    const libdeflate_result r = libdeflate_zlib_decompress_ex(
        d.get(), idat.get(), idatBytes, out.rows.get(), filteredBytes, &inUsed, &outMade);
    if (r != LIBDEFLATE_SUCCESS || inUsed != idatBytes || outMade != filteredBytes)
      return FastRead::kUseLibpng;
    std::memset(out.rows.get() + filteredBytes, 0, 8);
    idatAhead.Finish();
    idat.Release();
  } catch (const std::bad_alloc&) {
    return FastRead::kUseLibpng;
  }
  if (inflated) inflated(out);
  bool ok = false;
  try {
    switch (out.bitDepth < 8 ? 1 : channels) {
      case 1:
        ok = UnfilterAll<1>(out);
        break;
      case 2:
        ok = UnfilterAll<2>(out);
        break;
      case 3:
        ok = UnfilterAll<3>(out);
        break;
      case 4:
        ok = UnfilterAll<4>(out);
        break;
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  return ok ? FastRead::kDone : FastRead::kUseLibpng;
}

}  // namespace pava::png_fast
