// PNG reader and writer on libpng. libpng reports errors by longjmp to the
// last setjmp: every function below that calls libpng after a setjmp holds
// only plain data, and the C++ owners (buffers, strings) live in the callers
// that never sit between a setjmp and its longjmp.
#include "png_file.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "formats/dib_rows.h"
#include "formats/huge_pages.h"
#include "formats/png_fast.h"
#include "res/cpu_count.h"
#include "res/strings.h"

namespace pava {

namespace {

// Largest width and height we let libpng accept; the pixel buffer is bounded
// separately by CheckedImageBytes.
constexpr png_uint_32 kMaxSide = 1000000;
// Deflate cannot compress better than 1032:1, so the image data of a file can
// be at most this many times the file's size.
constexpr uint64_t kMaxInflateRatio = 1032;

// State reached from libpng's callbacks. Plain data only.
struct PngIo {
  ByteSource* src = nullptr;
  ByteSink* sink = nullptr;
  char error[256] = {};
  size_t allocLimit = 0;  // reading: the largest block libpng may have (0: any)
};

// Smallest bound on libpng's blocks when reading: its row buffers for the
// widest row it accepts fit in it.
constexpr size_t kLibpngBlockFloor = size_t{16} << 20;

// libpng's memory when reading: a damaged chunk length can ask for
// gigabytes that the file cannot hold; that block is refused (libpng drops
// the chunk and then runs out of data, as it would have after allocating).
png_voidp Allocate(png_structp png, png_alloc_size_t n) {
  const auto* io = static_cast<const PngIo*>(png_get_mem_ptr(png));
  if (io && io->allocLimit > 0 && n > io->allocLimit) return nullptr;
  return std::malloc(n);
}

void Release(png_structp, png_voidp p) {
  std::free(p);
}

[[noreturn]] void OnError(png_structp png, png_const_charp msg) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  if (io && msg) std::snprintf(io->error, sizeof io->error, "%s", msg);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep data, size_t n) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (io->src->Read(data, n) != n) png_error(png, "Read Error");
}

void WriteData(png_structp png, png_bytep data, size_t n) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (io->sink->Write(data, n) != n) png_error(png, "Write Error");
}

void FlushData(png_structp) {}

// What the header stages learn about the file.
struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;   // as in IHDR
  int colorType = 0;  // as in IHDR
  int interlace = 0;
  size_t rowBytes = 0;  // after the transformations
  int channels = 0;     // after the transformations
  int paletteCount = 0;
  png_color plte[256] = {};
};

bool ReadHeader(png_structp png, png_infop info, PngHeader* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_sig_bytes(png, 0);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_read_info(png, info);
  png_get_IHDR(png, info, &h->width, &h->height, &h->bitDepth, &h->colorType, &h->interlace,
               nullptr, nullptr);
  png_set_strip_16(png);
  // RGB without alpha comes out of libpng as blue, green, red: the picture's
  // own row, read in place. 0xFF after each 8-bit grey sample gives every
  // grey kind a second (alpha) byte. Grey below 8 bits is left alone: libpng
  // would count a filler in its row size that it never adds to such rows.
  if (h->colorType == PNG_COLOR_TYPE_RGB)
    png_set_bgr(png);
  else if (h->colorType == PNG_COLOR_TYPE_GRAY && h->bitDepth >= 8)
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  h->rowBytes = png_get_rowbytes(png, info);
  h->channels = png_get_channels(png, info);
  png_colorp plte = nullptr;
  int count = 0;
  if (h->colorType == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &plte, &count)) {
    h->paletteCount = std::clamp(count, 0, 256);
    std::copy(plte, plte + h->paletteCount, h->plte);
  }
  return true;
}

bool ReadImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

bool ReadRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool ReadEnd(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_end(png, nullptr);
  return true;
}

// Samples per pixel as stored in the file.
int FileChannels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// kBgr rows are the picture's rows as they stand (no conversion).
enum class Layout { kIndexed, kGreyAlpha, kRgba, kBgr };

inline uint8_t OverWhite(unsigned c, unsigned a) {
  return static_cast<uint8_t>(c * a / 255 + 255 - a);
}

// File row `in` (after libpng's transformations) into picture row `out`,
// which is zero and at least 3 x width bytes long.
void ConvertRow(const uint8_t* in, uint8_t* out, const PngHeader& h, Layout layout) {
  const png_uint_32 w = h.width;
  switch (layout) {
    case Layout::kIndexed:
      std::copy(in, in + h.rowBytes, out);
      if (h.bitDepth < 8) UnpackIndexRow(out, static_cast<int>(w), h.bitDepth);
      break;
    case Layout::kGreyAlpha:
      for (png_uint_32 x = 0; x < w; ++x) {
        uint8_t v = OverWhite(in[2 * x], in[2 * x + 1]);
        out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
      }
      break;
    case Layout::kBgr:
      std::copy(in, in + 3 * size_t{w}, out);
      break;
    case Layout::kRgba:
      for (png_uint_32 x = 0; x < w; ++x) {
        const uint8_t* p = in + 4 * x;
        out[3 * x] = OverWhite(p[2], p[3]);
        out[3 * x + 1] = OverWhite(p[1], p[3]);
        out[3 * x + 2] = OverWhite(p[0], p[3]);
      }
      break;
  }
}

// Destroys libpng's read structures when the reader returns.
struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStructs() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStructs() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

DecodedPicture LibpngFailed(const PngIo& io, std::string& pngMessage) {
  pngMessage += io.error;
  return {};
}

// Everything the writing stage needs, prepared by the caller.
struct PngWriteJob {
  png_uint_32 width;
  png_uint_32 height;
  int depth;
  bool interlace;
  const png_color* plte;
  int colnum;
  const png_byte* alpha;  // null: no tRNS
  png_text* text;
  const png_time* time;
  const uint8_t* image;
  size_t pitch;
};

// The chunks before the image data.
void WriteInfo(png_structp png, png_infop info, const PngWriteJob* job) {
  png_set_IHDR(png, info, job->width, job->height, job->depth, PNG_COLOR_TYPE_PALETTE,
               job->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 1, 1, PNG_RESOLUTION_UNKNOWN);
  png_set_PLTE(png, info, job->plte, job->colnum);
  png_set_text(png, info, job->text, 1);
  png_set_tIME(png, info, job->time);
  if (job->alpha) png_set_tRNS(png, info, job->alpha, job->colnum, nullptr);
  png_write_info(png, info);
}

int WriteInfoStage(png_structp png, png_infop info, const PngWriteJob* job) {
  if (setjmp(png_jmpbuf(png))) return kPngWriteError;
  WriteInfo(png, info, job);
  return kPngWriteOk;
}

// The whole file through libpng.
int WriteStage(png_structp png, png_infop info, const PngWriteJob* job) {
  if (setjmp(png_jmpbuf(png))) return kPngWriteError;
  WriteInfo(png, info, job);
  if (job->depth < 8) png_set_packing(png);
  const int passes = job->interlace ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    // From the top of the picture down: the last row of the bottom-up image first.
    for (png_uint_32 y = 0; y < job->height; ++y)
      png_write_row(png, job->image + (job->height - 1 - y) * job->pitch);
  }
  png_write_end(png, nullptr);
  return kPngWriteOk;
}

// Indices of 1, 2 or 4 bits, most significant first, one per byte.
template <int BITS>
void UnpackIndices(const uint8_t* in, uint8_t* out, uint32_t width) {
  constexpr int kPerByte = 8 / BITS;
  constexpr unsigned kMask = (1u << BITS) - 1;
  uint32_t x = 0;
  for (; x + kPerByte <= width; x += kPerByte) {
    const unsigned byte = *in++;
    for (int k = 0; k < kPerByte; ++k) out[x + k] = (byte >> (8 - BITS * (k + 1))) & kMask;
  }
  if (x < width) {
    const unsigned byte = *in;
    for (int k = 0; x < width; ++k, ++x) out[x] = (byte >> (8 - BITS * (k + 1))) & kMask;
  }
}

// The zeroed 24-bit picture of `img`'s size; false, `pixels` left empty, when out of
// memory.
bool MakeZeroedPicture(const png_fast::FastImage& img, PixelBuffer& pixels) {
  try {
    const size_t bytes = static_cast<size_t>(DibPitch(img.width, 24)) * img.height;
    ReserveHuge(pixels, bytes);  // zeroing it then faults in a few dozen pages
    pixels.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The picture of a file the PNG code's own reader has read: the same
// pixels, palette and bit depth as the libpng path gives. `made`, when not
// empty, is the zeroed picture already made for it.
DecodedPicture FromFastImage(const png_fast::FastImage& img, FilePalette& palette, Messages& said,
                             PixelBuffer&& made) {
  const uint32_t w = img.width;
  const size_t pitch = static_cast<size_t>(DibPitch(w, 24));
  DecodedPicture pic;
  pic.pixels = std::move(made);
  if (pic.pixels.empty() && !MakeZeroedPicture(img, pic.pixels)) {
    said.Add(IDS_NO_MEMORY);
    return {};
  }
  const bool indexed = img.colorType == PNG_COLOR_TYPE_PALETTE ||
                       (img.colorType == PNG_COLOR_TYPE_GRAY && img.bitDepth < 8);
  for (uint32_t j = 0; j < img.height; ++j) {
    const uint8_t* in = img.Row(j);
    uint8_t* out = pic.pixels.data() + (img.height - 1 - j) * pitch;
    switch (indexed ? img.bitDepth : 16 + img.colorType) {
      case 1:
        UnpackIndices<1>(in, out, w);
        break;
      case 2:
        UnpackIndices<2>(in, out, w);
        break;
      case 4:
        UnpackIndices<4>(in, out, w);
        break;
      case 8:
        std::copy(in, in + w, out);
        break;
      case 16 + PNG_COLOR_TYPE_GRAY:
        for (uint32_t x = 0; x < w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        break;
      case 16 + PNG_COLOR_TYPE_GRAY_ALPHA:
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t v = OverWhite(in[2 * x], in[2 * x + 1]);
          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
        break;
      case 16 + PNG_COLOR_TYPE_RGB:
        SwapRedBlue(in, out, w);
        break;
      case 16 + PNG_COLOR_TYPE_RGB_ALPHA:
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* p = in + 4 * x;
          out[3 * x] = OverWhite(p[2], p[3]);
          out[3 * x + 1] = OverWhite(p[1], p[3]);
          out[3 * x + 2] = OverWhite(p[0], p[3]);
        }
        break;
    }
  }
  palette.fill(kUnusedEntry);
  if (img.colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < img.paletteCount; ++i)
      palette[i] = (uint32_t{img.plte[3 * i]} << 16) | (uint32_t{img.plte[3 * i + 1]} << 8) |
                   img.plte[3 * i + 2];
  } else if (indexed) {
    const uint32_t top = (1u << img.bitDepth) - 1;
    for (uint32_t k = 0; k <= top; ++k) palette[k] = (255 * k / top) * 0x010101u;
  }
  pic.width = static_cast<int32_t>(w);
  pic.height = static_cast<int32_t>(img.height);
  pic.xResolution = kPngResolution;
  pic.yResolution = kPngResolution;
  pic.bitDepth = indexed ? img.bitDepth : img.colorType & PNG_COLOR_MASK_COLOR ? 32 : 16;
  return pic;
}

// The size a PNG file declares: its header chunk comes first. False when
// the bytes are not a PNG header (the reader then says what is wrong).
bool DeclaredSize(ByteSource& src, int64_t& width, int64_t& height) {
  const uint64_t at = src.Tell();
  uint8_t b[24];
  const bool got = src.Read(b, sizeof b) == sizeof b;
  src.Seek(at);
  if (!got || std::memcmp(b + 12, "IHDR", 4) != 0) return false;
  auto be32 = [](const uint8_t* p) {
    return int64_t{p[0]} << 24 | int64_t{p[1]} << 16 | int64_t{p[2]} << 8 | int64_t{p[3]};
  };
  width = be32(b + 16);
  height = be32(b + 20);
  return true;
}

// The picture of the file, the libpng path's error text in `pngMessage`.
DecodedPicture ReadPicture(ByteSource& src, FilePalette& palette, Messages& said,
                           std::string& pngMessage, const PngOptions& options) {
  const uint64_t fileBytes = src.Size() > src.Tell() ? src.Size() - src.Tell() : 0;
  if (!options.libpngOnly) {
    const uint64_t start = src.Tell();
    png_fast::FastImage img;
    // A large picture is zeroed (its pages faulted in) on a thread of its
    // own while the rows are unfiltered.
    PixelBuffer made;
    std::thread maker;
    struct Join {
      std::thread& t;
      ~Join() {
        if (t.joinable()) t.join();
      }
    } join{maker};
    std::function<void(const png_fast::FastImage&)> startPicture;
    if (UsableCpuCount() > 1) {
      startPicture = [&](const png_fast::FastImage& inflated) {
        const size_t bytes = static_cast<size_t>(DibPitch(inflated.width, 24)) * inflated.height;
        if (bytes < kHugeBufferBytes) return;
        try {
          // Left empty when out of memory: FromFastImage tries once more.
          maker = std::thread([&made, &inflated] { MakeZeroedPicture(inflated, made); });
        } catch (const std::system_error&) {
          // FromFastImage makes it then
        }
      };
    }
    const png_fast::FastRead r = png_fast::ReadPng(src, img, startPicture);
    if (maker.joinable()) maker.join();
    if (r == png_fast::FastRead::kDone) return FromFastImage(img, palette, said, std::move(made));
    PixelBuffer().swap(made);
    if (!src.Seek(start)) {
      pngMessage += "Read Error";
      return {};
    }
  }
  PngIo io;
  io.src = &src;
  ReadStructs s;
  if (fileBytes > 0)
    io.allocLimit = static_cast<size_t>(
        std::min<uint64_t>(std::max<uint64_t>(fileBytes, kLibpngBlockFloor), SIZE_MAX));
  s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning, &io, Allocate,
                                   Release);
  if (!s.png) return {};
  s.info = png_create_info_struct(s.png);
  if (!s.info) return {};
  png_set_read_fn(s.png, &io, ReadData);
  // No chunk can be longer than the file: a damaged length must not make
  // libpng allocate gigabytes before the read fails. (Text that inflates
  // beyond it is dropped with a warning; it is not used.)
  if (fileBytes > 0)
    png_set_chunk_malloc_max(
        s.png, static_cast<png_alloc_size_t>(std::min<uint64_t>(fileBytes, PNG_SIZE_MAX)));

  PngHeader h;
  if (!ReadHeader(s.png, s.info, &h)) return LibpngFailed(io, pngMessage);

  Layout layout;
  int reportedDepth;
  size_t bytesPerPixel;
  switch (h.colorType) {
    case PNG_COLOR_TYPE_PALETTE:
      layout = Layout::kIndexed;
      reportedDepth = h.bitDepth;
      bytesPerPixel = 0;
      break;
    case PNG_COLOR_TYPE_GRAY:
      layout = h.bitDepth < 8 ? Layout::kIndexed : Layout::kGreyAlpha;
      reportedDepth = h.bitDepth < 8 ? h.bitDepth : 16;
      bytesPerPixel = h.bitDepth < 8 ? 0 : 2;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      layout = Layout::kGreyAlpha;
      reportedDepth = 16;
      bytesPerPixel = 2;
      break;
    case PNG_COLOR_TYPE_RGB:
      layout = Layout::kBgr;
      reportedDepth = 32;
      bytesPerPixel = 3;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      layout = Layout::kRgba;
      reportedDepth = 32;
      bytesPerPixel = 4;
      break;
    default:
      pngMessage += "Invalid color type";
      return {};
  }
  // The transformations must have produced the layout converted below.
  const size_t packedBytes = (size_t{h.width} * h.bitDepth + 7) / 8;
  const bool layoutOk = bytesPerPixel ? h.channels == static_cast<int>(bytesPerPixel) &&
                                            h.rowBytes == h.width * bytesPerPixel
                                      : h.channels == 1 && h.rowBytes == packedBytes;
  if (!layoutOk) {
    pngMessage += "Unexpected row layout";
    return {};
  }

  const uint64_t pictureBytes = CheckedImageBytes(h.width, h.height, h.rowBytes);
  if (pictureBytes == 0) {
    said.Add(IDS_NO_MEMORY);
    return {};
  }
  // The file must be able to hold the image data it declares (samples of its
  // own depth, before any transformation); otherwise libpng would run out of
  // data only after we had allocated for the whole picture. A source of
  // unknown size (0) is not bounded here.
  const uint64_t fileBits =
      uint64_t{h.width} * h.height * uint64_t(h.bitDepth) * FileChannels(h.colorType);
  if (fileBytes > 0 && fileBits / 8 > kMaxInflateRatio * fileBytes) {
    pngMessage += "Not enough image data";
    return {};
  }

  const size_t pitch = static_cast<size_t>(DibPitch(h.width, 24));
  const size_t stride = std::max(h.rowBytes, pitch);
  // BGR rows (3 x width <= pitch bytes) go straight into the picture; the
  // other layouts pass through a row buffer (the whole image when interlaced).
  const bool inPlace = layout == Layout::kBgr;
  DecodedPicture pic;
  std::vector<uint8_t> rows;
  std::vector<png_bytep> rowPointers;
  // File row j (top-down) becomes picture row height - 1 - j.
  auto target = [&](png_uint_32 j) { return pic.pixels.data() + (h.height - 1 - j) * pitch; };
  try {
    pic.pixels.assign(pitch * h.height, 0);
    if (h.interlace != PNG_INTERLACE_NONE) {
      rowPointers.resize(h.height);
      if (inPlace) {
        for (png_uint_32 j = 0; j < h.height; ++j) rowPointers[j] = target(j);
      } else {
        rows.assign(stride * h.height, 0);
        for (png_uint_32 j = 0; j < h.height; ++j) rowPointers[j] = rows.data() + j * stride;
      }
    } else if (!inPlace) {
      rows.assign(stride, 0);
    }
  } catch (const std::bad_alloc&) {
    said.Add(IDS_NO_MEMORY);
    return {};
  }

  if (h.interlace != PNG_INTERLACE_NONE) {
    if (!ReadImage(s.png, rowPointers.data())) return LibpngFailed(io, pngMessage);
    if (!inPlace)
      for (png_uint_32 j = 0; j < h.height; ++j) ConvertRow(rowPointers[j], target(j), h, layout);
  } else {
    for (png_uint_32 j = 0; j < h.height; ++j) {
      if (inPlace) {
        if (!ReadRow(s.png, target(j))) return LibpngFailed(io, pngMessage);
      } else {
        if (!ReadRow(s.png, rows.data())) return LibpngFailed(io, pngMessage);
        ConvertRow(rows.data(), target(j), h, layout);
      }
    }
  }
  if (!ReadEnd(s.png)) return LibpngFailed(io, pngMessage);

  palette.fill(kUnusedEntry);
  if (h.colorType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < h.paletteCount; ++i)
      palette[i] =
          (uint32_t{h.plte[i].red} << 16) | (uint32_t{h.plte[i].green} << 8) | h.plte[i].blue;
  } else if (layout == Layout::kIndexed) {
    // Grey below 8 bits: a ramp from black to white over 2^depth entries.
    const uint32_t top = (1u << h.bitDepth) - 1;
    for (uint32_t k = 0; k <= top; ++k) palette[k] = (255 * k / top) * 0x010101u;
  }
  pic.width = static_cast<int32_t>(h.width);
  pic.height = static_cast<int32_t>(h.height);
  pic.xResolution = kPngResolution;
  pic.yResolution = kPngResolution;
  pic.bitDepth = reportedDepth;
  return pic;
}

// Writes the file; returns a PngWriteCode, libpng's error text in `pngMessage`.
int WritePicture(ByteSink& sink, int32_t width, int32_t height,
                 std::span<const PalEntry, 256> palette, std::span<const uint8_t> image, int colnum,
                 int transIndex, std::string_view signature, bool interlace, bool always8bit,
                 std::string& pngMessage, const PngOptions& options) {
  const int64_t pitch = DibPitch(width, 8);
  if (width <= 0 || height <= 0 || pitch <= 0 ||
      static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height) > image.size()) {
    pngMessage += "Invalid image size";
    return kPngWriteError;
  }
  colnum = std::clamp(colnum, 0, 256);

  png_color plte[256];
  for (int i = 0; i < 256; ++i)
    plte[i] = png_color{PalRed(palette[i]), PalGreen(palette[i]), PalBlue(palette[i])};
  png_byte alpha[256];
  std::fill(std::begin(alpha), std::end(alpha), png_byte{255});
  if (transIndex >= 0 && transIndex < 256) alpha[transIndex] = 0;

  std::string sig(signature);
  char key[] = "Comment";
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_zTXt;
  text.key = key;
  text.text = sig.data();
  text.text_length = sig.size();

  png_time when{};
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  if (gmtime_r(&now, &utc)) png_convert_from_struct_tm(&when, &utc);

  PngWriteJob job{};
  job.width = static_cast<png_uint_32>(width);
  job.height = static_cast<png_uint_32>(height);
  job.depth = always8bit ? 8 : colnum <= 2 ? 1 : colnum <= 4 ? 2 : colnum <= 16 ? 4 : 8;
  job.interlace = interlace;
  job.plte = plte;
  job.colnum = colnum;
  job.alpha = transIndex >= 0 ? alpha : nullptr;
  job.text = &text;
  job.time = &when;
  job.image = image.data();
  job.pitch = static_cast<size_t>(pitch);

  PngIo io;
  io.sink = &sink;
  WriteStructs s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
  if (!s.png) return kPngNoWriteStruct;
  s.info = png_create_info_struct(s.png);
  if (!s.info) return kPngNoInfoStruct;
  png_set_write_fn(s.png, &io, WriteData, FlushData);
  if (interlace || options.libpngOnly) {
    int code = WriteStage(s.png, s.info, &job);
    if (code != kPngWriteOk) pngMessage += io.error;
    return code;
  }
  if (WriteInfoStage(s.png, s.info, &job) != kPngWriteOk) {
    pngMessage += io.error;
    return kPngWriteError;
  }
  png_fast::IndexedRows rows;
  rows.image = job.image;
  rows.pitch = job.pitch;
  rows.width = job.width;
  rows.height = job.height;
  rows.depth = job.depth;
  std::string error;
  const int threads = options.threads > 0 ? options.threads : UsableCpuCount();
  if (!png_fast::WriteIdatChunks(sink, rows, threads, error)) {
    pngMessage += error;
    return kPngWriteError;
  }
  static constexpr uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  if (sink.Write(kIend, sizeof kIend) != sizeof kIend) {
    pngMessage += "Write Error";
    return kPngWriteError;
  }
  return kPngWriteOk;
}

}  // namespace

ReadOutcome ReadPngFile(ByteSource& src, FilePalette& palette, uint64_t maxPixels,
                        const PngOptions& options) {
  ReadOutcome out;
  PixelLimit limit{maxPixels};
  int64_t w = 0, h = 0;
  if (DeclaredSize(src, w, h) && !limit.Admits(w, h)) {
    out.messages.Add(IDS_NO_MEMORY);
    out.overPixelLimit = true;
    return out;
  }
  out.picture = ReadPicture(src, palette, out.messages, out.libpngText, options);
  return out;
}

WriteOutcome WritePngFile(ByteSink& sink, int32_t width, int32_t height,
                          std::span<const PalEntry, 256> palette, std::span<const uint8_t> image,
                          int colnum, int transIndex, std::string_view signature, bool interlace,
                          bool always8bit, const PngOptions& options) {
  WriteOutcome out;
  out.pngCode = WritePicture(sink, width, height, palette, image, colnum, transIndex, signature,
                             interlace, always8bit, out.libpngText, options);
  out.written = out.pngCode == kPngWriteOk;
  return out;
}

}  // namespace pava
