// What the picture readers and writers hand back: the picture or none, the
// messages to show in order, and the few facts a caller needs to place the
// picture. The readers and writers show nothing themselves.
#pragma once

#include <optional>
#include <string>

#include "formats/decoded_picture.h"
#include "res/outcome.h"

namespace pava {

struct ReadOutcome {
  DecodedPicture picture;  // empty: no picture
  Messages messages;       // to show, in order, whether or not there is a picture
  // The picture was decoded up to a problem that a message reports and is
  // kept as far as it got (a GIF with a damaged block after its image, a
  // JPEG whose entropy data go wrong part way).
  bool keptDespiteError = false;
  // Refused because it has more pixels than the limit the caller gave
  // ("メモリが足りません" is among the messages).
  bool overPixelLimit = false;
  // GIF: the transparent index of the graphic control extension (-1 when
  // its transparency bit is clear); none when the file has no such block.
  std::optional<int> transIndex;
  // JPEG: the file gave its density in dots per centimetre, returned as
  // the picture's resolution; otherwise the caller keeps the one it had.
  bool densitySet = false;
  // PNG: libpng's error text when libpng refused the file (it comes with no
  // picture and is not among the messages: it is not the program's text).
  std::string libpngText;
};

struct WriteOutcome {
  bool written = false;  // the whole file went to the sink
  Messages messages;     // the writer's own messages about a failed write
  // PNG: one of PngWriteCode and libpng's error text of a failed write.
  int pngCode = 0;
  std::string libpngText;
};

}  // namespace pava
