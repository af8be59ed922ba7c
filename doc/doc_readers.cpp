/*
 * Maps a lower-case extension to one format's reader or writer and brings each format's outcome
 * into one shape for the document. Reading moves the picture and messages out of the format's
 * ReadOutcome and sets flags telling which other fields count; an extension with no branch leaves
 * `known` false and the source unread. Writing passes the request's fields on and, after a
 * failure, adds a message behind the writer's own. Nothing is shown from here, so the caller must
 * look at the result.
 */
#include "doc/doc_readers.h"

#include "formats/bmp_file.h"
#include "formats/gif_file.h"
#include "formats/jpeg/jpeg_file.h"
#include "formats/png_file.h"
#include "res/strings.h"

namespace pava {

namespace {
// The signature stored in saved PNG and GIF files.
constexpr char kFileSignature[] = "PAVATINTO 3.40";

}  // namespace

ReadResult ReadPictureByExtension(const std::string& ext, ByteSource& src, FilePalette& palette,
                                  uint64_t maxPixels) {
  ReadResult r;
  if (ext == "bmp") {
    r.known = r.usesPalette = true;
    ReadOutcome o = ReadBmpFile(src, palette, maxPixels);
    r.picture = std::move(o.picture);
    r.messages = std::move(o.messages);
    r.overPixelLimit = o.overPixelLimit;
  } else if (ext == "png") {
    r.known = r.usesPalette = true;
    ReadOutcome o = ReadPngFile(src, palette, maxPixels);
    r.picture = std::move(o.picture);
    r.messages = std::move(o.messages);
    // libpng's text: a message when it gave no picture, else the status bar.
    if (!o.libpngText.empty()) {
      if (r.picture.HasPicture())
        r.statusText = o.libpngText;
      else
        r.messages.Add(o.libpngText);
    }
    r.overPixelLimit = o.overPixelLimit;
  } else if (ext == "gif") {
    r.known = r.usesPalette = true;
    ReadOutcome o = ReadGifFile(src, palette, maxPixels);
    r.picture = std::move(o.picture);
    r.messages = std::move(o.messages);
    r.hasTransIndex = true;
    // -1 stands for no transparent index. hasTransIndex is true for a GIF even then, so the two
    // fields have to be read together.
    r.transIndex = o.transIndex.value_or(-1);
    r.overPixelLimit = o.overPixelLimit;
  } else if (ext == "jpg" || ext == "jpe" || ext == "jpeg") {
    r.known = true;
    ReadOutcome o = ReadJpegFile(src, maxPixels);
    r.picture = std::move(o.picture);
    r.messages = std::move(o.messages);
    r.keepsResolution = !o.densitySet;
    r.overPixelLimit = o.overPixelLimit;
  }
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
    out = WritePngFile(sink, req.width, req.height, pal, req.image, req.colnum, req.transIndex,
                       kFileSignature, req.interlace, req.output8bit);
    if (!out.written) {
      // In UTF-8 this text takes at most 61 bytes, with a number of eleven characters, so it fits
      // the 64 with its terminator. libpng's text has no such bound and is joined outside the
      // buffer.
      char buf[64];
      std::snprintf(buf, sizeof buf, "保存に失敗しました\nエラーコード = %d\n", out.pngCode);
      out.messages.Add(std::string(buf) + out.libpngText);
    }
  } else if (ext == "gif") {
    out = WriteGifFile(sink, req.width, req.height, req.image, pal, req.colnum, req.transIndex,
                       req.interlace, req.output8bit);
    if (!out.written) out.messages.Add("保存に失敗しました");
  }
  return out;
}

}  // namespace pava
