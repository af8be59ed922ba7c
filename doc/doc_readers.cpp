#include "doc/doc_readers.h"

#include "formats/bmp_file.h"
#include "formats/gif_file.h"
#include "formats/jpeg/jpeg_file.h"
#include "formats/png_file.h"

namespace pava {

namespace {
// The signature stored in saved PNG and GIF files.
constexpr char kFileSignature[] = "PAVATINTO 3.40";
}  // namespace

ReadResult ReadPictureByExtension(const std::string& ext, ByteSource& src, FilePalette& palette,
                                  Reporter& rep) {
  ReadResult r;
  if (ext == "bmp") {
    r.known = r.usesPalette = true;
    r.picture = ReadBmpFile(src, palette, rep);
  } else if (ext == "png") {
    r.known = r.usesPalette = true;
    std::string text;
    r.picture = ReadPngFile(src, palette, rep, text);
    r.note = text;
  } else if (ext == "gif") {
    r.known = r.usesPalette = true;
    int t = -1;
    r.picture = ReadGifFile(src, palette, t, rep);
    r.hasTransIndex = true;
    r.transIndex = t;
  } else if (ext == "jpg" || ext == "jpe" || ext == "jpeg") {
    r.known = true;
    bool densitySet = false;
    r.picture = ReadJpegFile(src, rep, &densitySet);
    r.keepsResolution = !densitySet;
  }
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
