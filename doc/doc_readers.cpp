#include "doc/doc_readers.h"

#include "formats/bmp_file.h"

namespace pava {

ReadResult ReadPictureByExtension(const std::string& ext, ByteSource& src, FilePalette& palette,
                                  Reporter& rep) {
  ReadResult r;
  if (ext == "bmp") {
    r.known = r.usesPalette = true;
    r.picture = ReadBmpFile(src, palette, rep);
  }
  return r;
}

bool IsWritableExtension(const std::string& ext) {
  return ext == "bmp";
}

bool WritePictureByExtension(const std::string& ext, std::FILE* f, const WriteRequest& req,
                             Reporter& rep) {
  FileSink sink(f);
  if (ext == "bmp") {
    if (!WriteBmpFile(sink, req.width, req.height, req.xPelsPerMeter, req.yPelsPerMeter, req.image,
                      std::span<const PalEntry, 256>(req.palette), req.colnum, req.output8bit,
                      rep)) {
      rep.Message("保存に失敗しました");
      return false;
    }
    return true;
  }
  return false;
}

}  // namespace pava
