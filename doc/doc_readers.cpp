#include "doc/doc_readers.h"

#include <cstring>

#include "formats/bmp_file.h"
#include "formats/gif_file.h"
#include "formats/jpeg/jpeg_file.h"
#include "formats/png_file.h"
#include "res/strings.h"

namespace pava {

namespace {
// The signature stored in saved PNG and GIF files.
constexpr char kFileSignature[] = "PAVATINTO 3.40";

// The size a PNG file declares: its header chunk comes first. False when
// the bytes are not a PNG header (the reader then says what is wrong).
bool PngDeclaredSize(ByteSource& src, int64_t& width, int64_t& height) {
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

}  // namespace

ReadResult ReadPictureByExtension(const std::string& ext, ByteSource& src, FilePalette& palette,
                                  uint64_t maxPixels) {
  ReadResult r;
  PixelLimit limit{maxPixels};
  CollectingReporter rep;
  if (ext == "bmp") {
    r.known = r.usesPalette = true;
    ReadOutcome o = ReadBmpFile(src, palette, maxPixels);
    r.picture = std::move(o.picture);
    r.messages = std::move(o.messages);
    limit.refused = o.overPixelLimit;
  } else if (ext == "png") {
    r.known = r.usesPalette = true;
    int64_t w = 0, h = 0;
    if (PngDeclaredSize(src, w, h) && !limit.Admits(w, h)) {
      rep.Message(LoadString(IDS_NO_MEMORY));
    } else {
      std::string text;
      r.picture = ReadPngFile(src, palette, rep, text);
      if (!text.empty() && !r.picture.HasPicture()) rep.Message(text);
      if (r.picture.HasPicture()) r.statusText = text;
    }
  } else if (ext == "gif") {
    r.known = r.usesPalette = true;
    int t = -1;
    r.picture = ReadGifFile(src, palette, t, rep, &limit);
    r.hasTransIndex = true;
    r.transIndex = t;
  } else if (ext == "jpg" || ext == "jpe" || ext == "jpeg") {
    r.known = true;
    bool densitySet = false;
    r.picture = ReadJpegFile(src, rep, &densitySet, &limit);
    r.keepsResolution = !densitySet;
  }
  for (const std::string& text : rep.messages) r.messages.Add(text);
  r.overPixelLimit = limit.refused;
  return r;
}

bool IsWritableExtension(const std::string& ext) {
  return ext == "bmp" || ext == "png" || ext == "gif";
}

WriteOutcome WritePictureByExtension(const std::string& ext, ByteSink& sink,
                                     const WriteRequest& req) {
  const std::span<const PalEntry, 256> pal(req.palette);
  WriteOutcome out;
  if (ext == "bmp") {
    out = WriteBmpFile(sink, req.width, req.height, req.xPelsPerMeter, req.yPelsPerMeter, req.image,
                       pal, req.colnum, req.output8bit);
    if (!out.written) out.messages.Add("保存に失敗しました");
  } else if (ext == "png") {
    std::string text;
    const int code =
        WritePngFile(sink, req.width, req.height, pal, req.image, req.colnum, req.transIndex,
                     kFileSignature, req.interlace, req.output8bit, text);
    out.written = code == kPngWriteOk;
    out.pngCode = code;
    out.libpngText = text;
    if (code != kPngWriteOk) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "保存に失敗しました\nエラーコード = %d\n", code);
      out.messages.Add(std::string(buf) + text);
    }
  } else if (ext == "gif") {
    NullReporter quiet;
    out.written = WriteGifFile(sink, req.width, req.height, req.image, pal, req.colnum,
                               req.transIndex, req.interlace, quiet, req.output8bit);
    if (!out.written) out.messages.Add("保存に失敗しました");
  }
  return out;
}

}  // namespace pava
