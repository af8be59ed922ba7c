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
                                  Reporter& rep, uint64_t maxPixels) {
  ReadResult r;
  PixelLimit limit{maxPixels};
  if (ext == "bmp") {
    r.known = r.usesPalette = true;
    r.picture = ReadBmpFile(src, palette, rep, &limit);
  } else if (ext == "png") {
    r.known = r.usesPalette = true;
    int64_t w = 0, h = 0;
    if (PngDeclaredSize(src, w, h) && !limit.Admits(w, h)) {
      rep.Message(LoadString(IDS_NO_MEMORY));
    } else {
      std::string text;
      r.picture = ReadPngFile(src, palette, rep, text);
      r.note = text;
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
  r.overPixelLimit = limit.refused;
  return r;
}

bool IsWritableExtension(const std::string& ext) {
  return ext == "bmp" || ext == "png" || ext == "gif";
}

bool WritePictureByExtension(const std::string& ext, ByteSink& sink, const WriteRequest& req,
                             Reporter& rep) {
  const std::span<const PalEntry, 256> pal(req.palette);
  if (ext == "bmp") {
    if (!WriteBmpFile(sink, req.width, req.height, req.xPelsPerMeter, req.yPelsPerMeter, req.image,
                      pal, req.colnum, req.output8bit, rep)) {
      rep.Message("保存に失敗しました");
      return false;
    }
    return true;
  }
  if (ext == "png") {
    std::string text;
    const int code =
        WritePngFile(sink, req.width, req.height, pal, req.image, req.colnum, req.transIndex,
                     kFileSignature, req.interlace, req.output8bit, text);
    if (code != kPngWriteOk) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "保存に失敗しました\nエラーコード = %d\n", code);
      rep.Message(std::string(buf) + text);
      return false;
    }
    return true;
  }
  if (ext == "gif") {
    if (!WriteGifFile(sink, req.width, req.height, req.image, pal, req.colnum, req.transIndex,
                      req.interlace, rep, req.output8bit)) {
      rep.Message("保存に失敗しました");
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace pava
