// The readers and writers of picture files, chosen by extension (compared
// without regard to case), as the document uses them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "engine/color_reducer.h"
#include "formats/byte_io.h"
#include "formats/outcome.h"

namespace pava {

struct ReadResult {
  bool known = false;        // a reader exists for the extension
  bool usesPalette = false;  // the reader fills the file palette (all but JPEG)
  DecodedPicture picture;
  // Message boxes to show, in order: the reader's messages, then the text
  // libpng left when it gave no picture.
  Messages messages;
  std::string statusText;        // a text the reader left with a picture: for the status bar
  bool keepsResolution = false;  // the file gave none: the document keeps the one it had
  bool hasTransIndex = false;
  int transIndex = -1;
  // Refused for the pixel limit ("メモリが足りません" is among the messages).
  bool overPixelLimit = false;
};

// ext in lower case, without the dot: bmp, png, gif, jpg, jpe, jpeg.
// maxPixels: the setting "MaxPixels" (0: no limit); a picture of more
// pixels is refused before it is allocated.
// Nothing is shown: the caller shows the messages.
ReadResult ReadPictureByExtension(const std::string& ext, ByteSource& src, FilePalette& palette,
                                  uint64_t maxPixels = 0);

struct WriteRequest {
  int width = 0;
  int height = 0;
  int xPelsPerMeter = 0;
  int yPelsPerMeter = 0;
  std::span<const uint8_t> image;  // idxImage
  const Palette256& palette;
  int colnum = 0;
  int transIndex = -1;
  bool output8bit = false;
  bool interlace = false;
};

// True for the extensions a writer exists for (bmp, png, gif; lower case).
bool IsWritableExtension(const std::string& ext);
// Writes with the writer of ext to the sink. A failed write is not
// `written` and carries the messages to show, the failed save's last.
WriteOutcome WritePictureByExtension(const std::string& ext, ByteSink& sink,
                                     const WriteRequest& req);

}  // namespace pava
