// The splitter proper: walks the blocks of the GIF stream, draws each frame
// into an index canvas of the logical screen, writes the canvas as a GIF
// file of its own and applies the frame's disposal method afterwards.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "formats/atomic_file.h"
#include "formats/gif_lzw.h"
#include "splitter/splitan.h"

namespace splitan {

namespace {

bool ReadExact(std::FILE* f, void* dst, size_t n) {
  return std::fread(dst, 1, n, f) == n;
}

// Reads data sub-blocks up to the terminator, appending their data to `out`
// (or dropping them when `out` is null). False when the file ends inside.
bool ReadSubBlocks(std::FILE* f, std::vector<uint8_t>* out) {
  uint8_t buf[255];
  for (;;) {
    int len = std::fgetc(f);
    if (len == EOF) return false;
    if (len == 0) return true;
    if (!ReadExact(f, buf, static_cast<size_t>(len))) return false;
    if (out) out->insert(out->end(), buf, buf + len);
  }
}

// A frame file replaces a file of the same name only once it is complete.
class FrameFile {
 public:
  explicit FrameFile(const std::string& path) { opened_ = file_.Open(path); }
  bool Opened() const { return opened_; }
  void Write(const void* p, size_t n) {
    if (n && file_.Write(p, n) != n) failed_ = true;
  }
  bool Close() { return !failed_ && file_.Commit(); }

 private:
  pava::AtomicFile file_;
  bool opened_ = false;
  bool failed_ = false;
};

struct Rect {
  uint32_t x0, y0, x1, y1;  // half-open, inside the canvas
};

// A graphic control extension: the timing and transparency of the image
// that follows it. Parsed from the four data bytes after the block size;
// Bytes() gives the copy a frame file carries.
struct GraphicControl {
  uint8_t reserved = 0;  // packed bits 5..7, copied as they were
  Disposal disposal = Disposal::kUnspecified;
  bool userInput = false;
  bool transparent = false;
  uint16_t delay = 0;  // hundredths of a second
  uint8_t transparentIndex = 0;

  // `data`: packed byte, delay (low byte first), transparent index.
  static GraphicControl Parse(const uint8_t data[4]) {
    GraphicControl g;
    g.reserved = static_cast<uint8_t>(data[0] >> 5);
    g.disposal = static_cast<Disposal>((data[0] >> 2) & 7);
    g.userInput = (data[0] & 2) != 0;
    g.transparent = (data[0] & 1) != 0;
    g.delay = static_cast<uint16_t>(data[1] | (data[2] << 8));
    g.transparentIndex = data[3];
    return g;
  }

  // The whole extension with block size 4 and a zero terminator, whatever
  // the file had there: other readers take anything else for a different
  // block layout.
  std::array<uint8_t, 8> Bytes() const {
    const uint8_t packed =
        static_cast<uint8_t>(reserved << 5 | static_cast<uint8_t>(disposal) << 2 |
                             (userInput ? 2 : 0) | (transparent ? 1 : 0));
    return {0x21,
            0xF9,
            4,
            packed,
            static_cast<uint8_t>(delay),
            static_cast<uint8_t>(delay >> 8),
            transparentIndex,
            0};
  }
};

// One image of the stream as its descriptor, colour table and graphic
// control extension give it.
struct Image {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  uint8_t packed = 0;  // the descriptor's packed byte
  bool interlaced = false;
  const uint8_t* table = nullptr;  // its colour table: the local one or the global one
  int bits = 8;                    // 2^bits entries
  int minCodeSize = 0;
  // The graphic control extension read just before it is its own.
  bool ownControl = false;
  int transIndex = -1;  // -1: no transparent index
  Disposal disposal = Disposal::kUnspecified;
  Rect rect{};  // its rectangle clipped to the canvas
  bool skipped = false;

  int Entries() const { return 1 << bits; }
  bool HasTrans() const { return transIndex >= 0; }
};

// The frame file's indices beyond those of the opaque pixels (which
// MapCanvas leaves in the canvas's copy).
struct FileIndices {
  std::array<uint32_t, 256> table{};      // the file's colour table, 256 entries
  uint8_t clearIndex = 0;                 // of the transparent canvas pixels
  int highest = -1;                       // the highest index the file holds, -1 for none
  std::optional<GraphicControl> control;  // the copy the file carries
};

class Splitter {
 public:
  Splitter(std::FILE* in, const std::string& folder, const std::string& base,
           const std::string& ext, const SplitOptions& options)
      : in_(in), folder_(folder), base_(base), ext_(ext), options_(options) {}

  SplitResult Run() {
    SplitResult r;
    try {
      r.message = Split();
    } catch (const std::bad_alloc&) {
      // The frame data or the encoded canvas did not fit in memory.
      r.message = kMsgNoMemory;
    }
    r.frames = frameNo_ - 1;
    r.timing = std::move(timing_);
    return r;
  }

 private:
  // Each returns kMsgNone to go on, else the message that ends the split;
  // memory that runs out ends it with std::bad_alloc (kMsgNoMemory in Run).
  MessageNo Split();
  MessageNo Frame();
  MessageNo ReadImage(Image& im);
  void DrawImage(Image& im);
  FileIndices ChooseClearIndex(const Image& im);
  MessageNo WriteFrameFile(const Image& im, const FileIndices& file);
  void Dispose(const Image& im);
  void Draw(const std::vector<uint8_t>& data, int minCodeSize, uint32_t left, uint32_t top,
            uint32_t width, uint32_t height, bool interlaced, int transparent);
  void Fill(const Rect& r, uint8_t value, uint32_t rgb, bool clear);
  // The frame file's indices of the canvas (out_) and its colour table:
  // `table` (2^bits entries) first, then the other colours the canvas
  // shows. Returns the highest index used by an opaque pixel, -1 for none;
  // `file` receives 256 entries, `used` the indices opaque pixels hold.
  int MapCanvas(int bits, std::array<uint32_t, 256>& file, std::array<bool, 256>& used);

  std::FILE* in_;
  const std::string& folder_;
  const std::string& base_;
  const std::string& ext_;
  const SplitOptions& options_;
  std::vector<FrameTiming> timing_;  // of each frame file written

  std::array<uint8_t, 13> header_{};
  uint32_t sw_ = 0, sh_ = 0;
  uint8_t background_ = 0;
  std::array<uint8_t, 768> global_{};
  int globalBits_ = 8;
  std::array<uint8_t, 768> local_{};
  std::optional<GraphicControl> gce_;
  // The index each canvas pixel was drawn with, and its colour (red, green,
  // blue) through the table of the frame that drew it: frames with tables
  // of their own leave pixels whose index means another colour in the next
  // frame's table.
  std::vector<uint8_t> canvas_;
  std::vector<uint8_t> rgb_;
  // 1 where the canvas is transparent: never drawn since it was filled with
  // a transparent index, or restored to one by a disposal.
  std::vector<uint8_t> clear_;
  // The colour table of the frame being drawn, as 0xRRGGBB, black beyond
  // its size (the entries a frame file pads its table with).
  std::array<uint32_t, 256> colours_{};
  // The background colour: the background index in the global table.
  uint32_t backgroundRgb_ = 0;
  // The graphic control extension read since the last image: it governs
  // only the image that follows it.
  bool gceForNext_ = false;
  bool canvasStarted_ = false;
  int frameNo_ = 1;
  // Reused from frame to frame so that memory stays bounded by the largest frame.
  std::vector<uint8_t> data_, encoded_, saved_, savedRgb_, savedClear_, row_;
  std::vector<uint8_t> out_;  // the frame file's index of each canvas pixel
  std::unique_ptr<pava::GifLzwDecoder> decoder_ = std::make_unique<pava::GifLzwDecoder>();
  std::unique_ptr<pava::GifLzwEncoder> encoder_ = std::make_unique<pava::GifLzwEncoder>();
};

MessageNo Splitter::Split() {
  uint8_t b[7];
  if (!ReadExact(in_, b, 3)) return kMsgCannotRead;
  if (std::memcmp(b, "GIF", 3) != 0) return kMsgNotGifData;
  std::memcpy(header_.data(), b, 3);
  if (!ReadExact(in_, b, 3)) return kMsgCannotRead;
  if (std::memcmp(b, "89a", 3) != 0 && std::memcmp(b, "87a", 3) != 0) return kMsgUnknownVersion;
  std::memcpy(header_.data() + 3, b, 3);
  if (!ReadExact(in_, b, 4)) return kMsgCannotRead;
  if (!ReadExact(in_, b + 4, 3)) return kMsgCannotRead;
  std::memcpy(header_.data() + 6, b, 7);
  sw_ = b[0] | (b[1] << 8);
  sh_ = b[2] | (b[3] << 8);
  const uint8_t packed = b[4];
  background_ = b[5];

  const uint64_t pixels = uint64_t{sw_} * sh_;
  if (pixels > kMaxCanvasPixels) return kMsgNoMemory;
  try {
    canvas_.assign(static_cast<size_t>(pixels), 0);
    rgb_.assign(static_cast<size_t>(pixels) * 3, 0);
    clear_.assign(static_cast<size_t>(pixels), 0);
  } catch (const std::bad_alloc&) {
    return kMsgNoMemory;
  }
  if (packed & 0x80) {
    globalBits_ = (packed & 7) + 1;
    if (!ReadExact(in_, global_.data(), size_t{3} << globalBits_)) return kMsgCannotRead;
  }
  backgroundRgb_ = static_cast<uint32_t>(global_[3 * background_]) << 16 |
                   static_cast<uint32_t>(global_[3 * background_ + 1]) << 8 |
                   global_[3 * background_ + 2];

  for (;;) {
    const int block = std::fgetc(in_);
    if (block == EOF) return kMsgCannotRead;
    if (block == 0x2C) {
      if (const MessageNo e = Frame()) return e;
    } else if (block == 0x21) {
      const int label = std::fgetc(in_);
      if (label == EOF) return kMsgCannotRead;
      if (label == 0xF9) {
        const int size = std::fgetc(in_);
        if (size == EOF || size > 4) return kMsgCannotRead;
        // Four data bytes and the terminator, whatever the block size said.
        uint8_t g[5];
        if (!ReadExact(in_, g, 5)) return kMsgCannotRead;
        gce_ = GraphicControl::Parse(g);
        gceForNext_ = true;
      } else if (label == 0x01 || label == 0xFE || label == 0xFF) {
        if (!ReadSubBlocks(in_, nullptr)) return kMsgCannotRead;
      } else {
        return kMsgBadExtension;
      }
    } else if (block == 0x3B) {
      if (frameNo_ > 1) {
        // A page that cannot be made is not reported.
        const std::string page =
            KakuninPage(base_, ext_, frameNo_ - 1, options_.timing ? &timing_ : nullptr);
        pava::WriteWholeFileAtomically(folder_ + "/kakunin.htm", page.data(), page.size());
      }
      return kMsgNone;
    } else {
      return kMsgBadDataBlock;
    }
  }
}

// One image block: read, drawn into the canvas, written as a frame file
// and disposed of.
MessageNo Splitter::Frame() {
  Image im;
  if (const MessageNo e = ReadImage(im)) return e;
  if (im.skipped) return kMsgNone;
  DrawImage(im);
  const FileIndices file = ChooseClearIndex(im);
  if (const MessageNo e = WriteFrameFile(im, file)) return e;
  Dispose(im);
  return kMsgNone;
}

// Decoding, first half: the descriptor, the colour table and the image
// data, and whether the graphic control extension read last is the
// image's own. A 1 x 1 image is skipped: not drawn, not written, not
// counted. Image data cut short ends the split with kMsgCannotWrite, as a
// frame file that cannot be written: the frame is lost either way.
MessageNo Splitter::ReadImage(Image& im) {
  uint8_t d[9];
  if (!ReadExact(in_, d, 9)) return kMsgCannotRead;
  im.left = d[0] | (d[1] << 8);
  im.top = d[2] | (d[3] << 8);
  im.width = d[4] | (d[5] << 8);
  im.height = d[6] | (d[7] << 8);
  im.packed = d[8];
  im.interlaced = (im.packed & 0x40) != 0;
  im.table = global_.data();
  im.bits = globalBits_;
  if (im.packed & 0x80) {
    im.bits = (im.packed & 7) + 1;
    local_.fill(0);
    if (!ReadExact(in_, local_.data(), size_t{3} << im.bits)) return kMsgCannotRead;
    im.table = local_.data();
  }
  // An image without a graphic control extension of its own has no
  // transparency and no disposal, whatever an earlier one said (the last
  // one read is still copied into the file).
  im.ownControl = gceForNext_;
  gceForNext_ = false;
  if (im.width == 1 && im.height == 1) {
    im.skipped = true;
    if (std::fgetc(in_) == EOF || !ReadSubBlocks(in_, nullptr)) return kMsgCannotRead;
    return kMsgNone;
  }
  im.minCodeSize = std::fgetc(in_);
  if (im.minCodeSize == EOF) return kMsgCannotWrite;
  // The clear code of a larger size would not fit the code tables.
  if (im.minCodeSize > pava::GifLzwDecoder::kMaxMinCodeSize) return kMsgBadDataBlock;
  data_.clear();
  if (!ReadSubBlocks(in_, &data_)) return kMsgCannotWrite;
  if (im.ownControl && gce_->transparent) im.transIndex = gce_->transparentIndex;
  im.disposal = im.ownControl ? gce_->disposal : Disposal::kUnspecified;
  im.rect = Rect{std::min(im.left, sw_), std::min(im.top, sh_), std::min(im.left + im.width, sw_),
                 std::min(im.top + im.height, sh_)};
  return kMsgNone;
}

// Decoding, second half: the image's colours, the canvas before the first
// image (its transparent index when it has one, else the background),
// what restoring to the previous state will need, and the pixels drawn.
void Splitter::DrawImage(Image& im) {
  const int entries = im.Entries();
  for (int i = 0; i < 256; ++i)
    colours_[i] = i < entries
                      ? static_cast<uint32_t>(im.table[3 * i]) << 16 |
                            static_cast<uint32_t>(im.table[3 * i + 1]) << 8 | im.table[3 * i + 2]
                      : 0;
  if (!canvasStarted_) {
    const uint8_t first = static_cast<uint8_t>(im.HasTrans() ? im.transIndex : background_);
    const uint32_t rgb = im.HasTrans() ? colours_[first] : backgroundRgb_;
    std::fill(canvas_.begin(), canvas_.end(), first);
    for (size_t i = 0; i < canvas_.size(); ++i) {
      rgb_[3 * i] = static_cast<uint8_t>(rgb >> 16);
      rgb_[3 * i + 1] = static_cast<uint8_t>(rgb >> 8);
      rgb_[3 * i + 2] = static_cast<uint8_t>(rgb);
    }
    std::fill(clear_.begin(), clear_.end(), im.HasTrans() ? 1 : 0);
    canvasStarted_ = true;
  }
  const Rect& rect = im.rect;
  if (im.disposal == Disposal::kRestorePrevious) {
    saved_.clear();
    savedRgb_.clear();
    savedClear_.clear();
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
      const size_t at = y * size_t{sw_};
      saved_.insert(saved_.end(), canvas_.begin() + at + rect.x0, canvas_.begin() + at + rect.x1);
      savedRgb_.insert(savedRgb_.end(), rgb_.begin() + 3 * (at + rect.x0),
                       rgb_.begin() + 3 * (at + rect.x1));
      savedClear_.insert(savedClear_.end(), clear_.begin() + at + rect.x0,
                         clear_.begin() + at + rect.x1);
    }
  }
  Draw(data_, im.minCodeSize, im.left, im.top, im.width, im.height, im.interlaced, im.transIndex);
}

// The frame file's transparent index. The graphic control copy's index
// may also be a colour that earlier frames left on the canvas (optimisers
// reuse indices that way), so the file marks as transparent exactly the
// transparent canvas pixels: with an index no opaque pixel holds, or with
// no transparency at all when the canvas has no transparent pixel. Without
// a graphic control copy the file has no transparency either.
FileIndices Splitter::ChooseClearIndex(const Image& im) {
  FileIndices file;
  std::array<bool, 256> used{};
  file.highest = MapCanvas(im.bits, file.table, used);
  bool anyClear = false;
  for (size_t i = 0; i < clear_.size() && !anyClear; ++i) anyClear = clear_[i] != 0;
  file.control = gce_;
  if (!file.control) return file;
  GraphicControl& control = *file.control;
  control.transparent = anyClear;
  if (!anyClear) return file;
  // Inside the colour table when an entry is free there: decoders refuse
  // pixels beyond the table, transparent ones included.
  const int entries = im.Entries();
  const int own = control.transparentIndex;
  int pick = own < entries && !used[own] ? own : -1;
  for (int i = 0; pick < 0 && i < entries; ++i)
    if (!used[i]) pick = i;
  for (int i = entries; pick < 0 && i < 256; ++i)
    if (!used[i]) pick = i;
  file.clearIndex = static_cast<uint8_t>(pick < 0 ? own : pick);
  control.transparentIndex = file.clearIndex;
  file.highest = std::max(file.highest, static_cast<int>(file.clearIndex));
  return file;
}

// The canvas encoded and written as a frame file of its own, which replaces
// a file of its name only once it is complete; the frame counter counts
// every file created. The code size and the colour table grow when the
// canvas holds indices beyond the image's own table.
MessageNo Splitter::WriteFrameFile(const Image& im, const FileIndices& file) {
  const uint8_t top8 = static_cast<uint8_t>(std::max(file.highest, 0));
  // The canvas may hold indices above what the frame's code size can carry
  // (an earlier frame's table, the background index): widen it then.
  int codeSize = std::max(im.minCodeSize, 2);
  while (codeSize < 8 && (1 << codeSize) <= top8) ++codeSize;

  encoded_.clear();
  encoder_->Begin(codeSize + 1, [this](std::span<const uint8_t> block) {
    encoded_.insert(encoded_.end(), block.begin(), block.end());
  });
  row_.resize(sw_);
  pava::GifRowOrder rows(static_cast<int32_t>(sh_), im.interlaced);
  for (int32_t r = rows.Next(); r >= 0; r = rows.Next()) {
    const size_t at = size_t(r) * sw_;
    for (uint32_t x = 0; x < sw_; ++x) row_[x] = clear_[at + x] ? file.clearIndex : out_[at + x];
    encoder_->Add(row_);
  }
  encoder_->Finish();

  char name[64];
  std::snprintf(name, sizeof name, "_%03d", frameNo_);
  FrameFile out(folder_ + "/" + base_ + name + ext_);
  if (!out.Opened()) return kMsgCannotCreate;
  ++frameNo_;
  // Decoders refuse indices beyond the colour table. When the canvas holds
  // some (colours of earlier frames' tables, the background index, the
  // transparent index of a full table), the table is enlarged: the colours
  // the canvas shows there, black entries elsewhere.
  const int entries = im.Entries();
  int fileBits = im.bits;
  while (fileBits < 8 && (1 << fileBits) <= top8) ++fileBits;
  std::array<uint8_t, 13> head = header_;
  head[10] = static_cast<uint8_t>(0xF0 + (fileBits - 1));
  out.Write(head.data(), head.size());
  out.Write(im.table, size_t{3} << im.bits);
  if (fileBits > im.bits) {
    std::vector<uint8_t> more;
    for (int i = entries; i < (1 << fileBits); ++i) {
      more.push_back(static_cast<uint8_t>(file.table[i] >> 16));
      more.push_back(static_cast<uint8_t>(file.table[i] >> 8));
      more.push_back(static_cast<uint8_t>(file.table[i]));
    }
    out.Write(more.data(), more.size());
  }
  if (file.control) {
    const std::array<uint8_t, 8> control = file.control->Bytes();
    out.Write(control.data(), control.size());
  }
  const uint8_t desc[10] = {0x2C,
                            0,
                            0,
                            0,
                            0,
                            static_cast<uint8_t>(sw_),
                            static_cast<uint8_t>(sw_ >> 8),
                            static_cast<uint8_t>(sh_),
                            static_cast<uint8_t>(sh_ >> 8),
                            static_cast<uint8_t>(im.packed & 0x40)};
  out.Write(desc, sizeof desc);
  const uint8_t m = static_cast<uint8_t>(codeSize);
  out.Write(&m, 1);
  out.Write(encoded_.data(), encoded_.size());
  out.Write("\x00\x3B", 2);
  if (!out.Close()) return kMsgCannotWrite;
  timing_.push_back(im.ownControl ? FrameTiming{gce_->delay, static_cast<int>(im.disposal)}
                                  : FrameTiming{});
  return kMsgNone;
}

// The image's disposal, once its frame file is written: restoring to the
// background makes its rectangle the transparent index when the image has
// one (transparent again) and the background colour otherwise; restoring
// to the previous state puts back what DrawImage saved. Keep, unspecified
// and the undefined values leave the pixels.
void Splitter::Dispose(const Image& im) {
  const Rect& rect = im.rect;
  switch (im.disposal) {
    case Disposal::kRestoreBackground:
      Fill(rect, static_cast<uint8_t>(im.HasTrans() ? im.transIndex : background_),
           im.HasTrans() ? colours_[im.transIndex] : backgroundRgb_, im.HasTrans());
      break;
    case Disposal::kRestorePrevious: {
      size_t k = 0;
      const uint32_t w = rect.x1 - rect.x0;
      for (uint32_t y = rect.y0; y < rect.y1; ++y, k += w) {
        const size_t at = y * size_t{sw_} + rect.x0;
        std::copy_n(saved_.begin() + k, w, canvas_.begin() + at);
        std::copy_n(savedRgb_.begin() + 3 * k, 3 * w, rgb_.begin() + 3 * at);
        std::copy_n(savedClear_.begin() + k, w, clear_.begin() + at);
      }
      break;
    }
    default:
      break;
  }
}

void Splitter::Draw(const std::vector<uint8_t>& data, int minCodeSize, uint32_t left, uint32_t top,
                    uint32_t width, uint32_t height, bool interlaced, int transparent) {
  if (width == 0 || height == 0) return;
  if (!decoder_->Start(minCodeSize, data)) return;
  pava::GifRowOrder rows(static_cast<int32_t>(height), interlaced);
  uint64_t left_to_do = uint64_t{width} * height;
  int v = decoder_->FirstPixel();
  for (int32_t r = rows.Next(); r >= 0 && v >= 0; r = rows.Next()) {
    const uint32_t cy = top + static_cast<uint32_t>(r);
    // Straight rows below the screen can change nothing more.
    if (!interlaced && cy >= sh_) break;
    uint8_t* line = cy < sh_ ? canvas_.data() + size_t{cy} * sw_ : nullptr;
    uint8_t* clear = cy < sh_ ? clear_.data() + size_t{cy} * sw_ : nullptr;
    for (uint32_t x = 0; x < width && v >= 0; ++x) {
      const uint32_t cx = left + x;
      // Pixels outside the logical screen are dropped; transparent ones
      // leave the canvas as it is.
      if (line && cx < sw_ && v != transparent) {
        line[cx] = static_cast<uint8_t>(v);
        uint8_t* rgb = rgb_.data() + 3 * (size_t{cy} * sw_ + cx);
        const uint32_t c = colours_[v & 0xFF];
        rgb[0] = static_cast<uint8_t>(c >> 16);
        rgb[1] = static_cast<uint8_t>(c >> 8);
        rgb[2] = static_cast<uint8_t>(c);
        clear[cx] = 0;
      }
      // A table error ends the frame silently; the rest keeps the old canvas.
      if (--left_to_do > 0) v = decoder_->NextPixel();
    }
  }
}

void Splitter::Fill(const Rect& r, uint8_t value, uint32_t rgb, bool clear) {
  for (uint32_t y = r.y0; y < r.y1; ++y) {
    const size_t at = y * size_t{sw_};
    std::fill(canvas_.begin() + at + r.x0, canvas_.begin() + at + r.x1, value);
    for (size_t i = at + r.x0; i < at + r.x1; ++i) {
      rgb_[3 * i] = static_cast<uint8_t>(rgb >> 16);
      rgb_[3 * i + 1] = static_cast<uint8_t>(rgb >> 8);
      rgb_[3 * i + 2] = static_cast<uint8_t>(rgb);
    }
    std::fill(clear_.begin() + at + r.x0, clear_.begin() + at + r.x1, clear ? 1 : 0);
  }
}

int Splitter::MapCanvas(int bits, std::array<uint32_t, 256>& file, std::array<bool, 256>& used) {
  file = colours_;
  used.fill(false);
  const int entries = 1 << bits;
  const size_t n = canvas_.size();
  out_.resize(n);
  int top = -1;
  // A pixel whose colour is its index's entry keeps its index: with one
  // global table that is every pixel, and the file is as it always was.
  bool anyOther = false;
  for (size_t i = 0; i < n; ++i) {
    if (clear_[i]) continue;
    const uint8_t v = canvas_[i];
    const uint32_t c = static_cast<uint32_t>(rgb_[3 * i]) << 16 |
                       static_cast<uint32_t>(rgb_[3 * i + 1]) << 8 | rgb_[3 * i + 2];
    if (colours_[v] == c) {
      out_[i] = v;
      used[v] = true;
      top = std::max(top, static_cast<int>(v));
    } else {
      anyOther = true;
    }
  }
  if (!anyOther) return top;

  // The other colours: an entry of the frame's table (or a padding entry in
  // use) of the same colour, else a free entry after the frame's table,
  // else, with all 256 entries taken, the nearest entry.
  std::vector<std::pair<uint32_t, uint8_t>> known;  // colour -> index, sorted by colour
  for (int i = 0; i < 256; ++i)
    if (i < entries || used[i]) known.emplace_back(file[i], static_cast<uint8_t>(i));
  std::stable_sort(known.begin(), known.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  known.erase(std::unique(known.begin(), known.end(),
                          [](const auto& a, const auto& b) { return a.first == b.first; }),
              known.end());
  std::vector<std::pair<uint32_t, uint8_t>> added;  // colours given a new entry
  int nextFree = entries;
  auto lookup = [](const std::vector<std::pair<uint32_t, uint8_t>>& v, uint32_t c) -> int {
    auto it = std::lower_bound(v.begin(), v.end(), c,
                               [](const auto& e, uint32_t k) { return e.first < k; });
    return it != v.end() && it->first == c ? it->second : -1;
  };
  for (size_t i = 0; i < n; ++i) {
    if (clear_[i]) continue;
    const uint8_t v = canvas_[i];
    const uint32_t c = static_cast<uint32_t>(rgb_[3 * i]) << 16 |
                       static_cast<uint32_t>(rgb_[3 * i + 1]) << 8 | rgb_[3 * i + 2];
    if (colours_[v] == c) continue;
    int k = lookup(known, c);
    if (k < 0) k = lookup(added, c);
    if (k < 0) {
      while (nextFree < 256 && used[nextFree]) ++nextFree;
      if (nextFree < 256) {
        k = nextFree++;
        file[k] = c;
        used[k] = true;
        added.insert(std::lower_bound(added.begin(), added.end(), c,
                                      [](const auto& e, uint32_t key) { return e.first < key; }),
                     {c, static_cast<uint8_t>(k)});
      } else {
        // More than 256 colours on the canvas: the nearest entry in use.
        uint64_t best = UINT64_MAX;
        for (int e = 0; e < 256; ++e) {
          if (!used[e] && e >= entries) continue;
          const int dr = static_cast<int>(file[e] >> 16) - static_cast<int>(c >> 16);
          const int dg =
              static_cast<int>((file[e] >> 8) & 0xFF) - static_cast<int>((c >> 8) & 0xFF);
          const int db = static_cast<int>(file[e] & 0xFF) - static_cast<int>(c & 0xFF);
          const uint64_t d = static_cast<uint64_t>(dr * dr + dg * dg + db * db);
          if (d < best) {
            best = d;
            k = e;
          }
        }
        added.insert(std::lower_bound(added.begin(), added.end(), c,
                                      [](const auto& e, uint32_t key) { return e.first < key; }),
                     {c, static_cast<uint8_t>(k)});
      }
    }
    out_[i] = static_cast<uint8_t>(k);
    used[k] = true;
    top = std::max(top, k);
  }
  return top;
}

std::string HtmlEscape(const std::string& s) {
  std::string o;
  for (char c : s) {
    switch (c) {
      case '&':
        o += "&amp;";
        break;
      case '<':
        o += "&lt;";
        break;
      case '>':
        o += "&gt;";
        break;
      case '"':
        o += "&quot;";
        break;
      case '\'':
        o += "&#39;";
        break;
      default:
        o += c;
    }
  }
  return o;
}

// Percent-encodes every byte but the unreserved characters of RFC 3986, so
// that any file name (spaces, '#', '%', UTF-8) is one relative reference.
std::string PercentEncode(const std::string& s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string o;
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      o += static_cast<char>(c);
    } else {
      o += '%';
      o += kHex[c >> 4];
      o += kHex[c & 15];
    }
  }
  return o;
}

}  // namespace

SplitResult SplitGif(std::FILE* in, const std::string& folder, const std::string& baseName,
                     const std::string& ext, const SplitOptions& options) {
  Splitter s(in, folder, baseName, ext, options);
  return s.Run();
}

std::string KakuninPage(const std::string& baseName, const std::string& ext, int frames,
                        const std::vector<FrameTiming>* timing) {
  std::string page = "<html>\r\n<head><meta charset=\"utf-8\"><title>画像の確認 (" +
                     HtmlEscape(baseName) + ")</title></head>\r\n<body bgcolor=\"#cccccc\">\r\n";
  for (int i = 1; i <= frames; ++i) {
    char num[16], suffix[16];
    std::snprintf(num, sizeof num, "%03d", i);
    std::snprintf(suffix, sizeof suffix, "_%03d", i);
    page +=
        std::string(num) + "<img src=\"" + PercentEncode(baseName + suffix + ext) + "\"><br>\r\n";
    if (timing && static_cast<size_t>(i) <= timing->size()) {
      const FrameTiming& t = (*timing)[static_cast<size_t>(i) - 1];
      char line[160];
      std::snprintf(line, sizeof line, "<small>遅延 %d.%02d秒　処理方法 %d（%s）</small><br>\r\n",
                    t.delay / 100, t.delay % 100, t.disposal,
                    std::string(DisposalText(t.disposal)).c_str());
      page += line;
    }
  }
  page += "</body>\r\n</html>\r\n";
  return page;
}

}  // namespace splitan
