// CPavaDoc::ReadClipboardDib on arbitrary bytes as a packed DIB, and for
// small pictures the whole paste: the picture is converted (histogram,
// palette generation, mapping) like an opened file.
#include "doc/headless_ui.h"
#include "doc/pava_doc.h"
#include "fuzz/fuzz_common.h"

using namespace pava;

namespace {

// Holds the reader to an either-or result: an empty buffer comes with exactly one message, a
// filled one with none and with a size and depth set in the document.
void CheckDib(const PixelBuffer& img, const CPavaDoc& doc, size_t messages) {
  if (img.empty()) {
    if (messages != 1) fuzz::Fail();
    return;
  }
  if (messages != 0) fuzz::Fail();
  if (doc.imgWidth <= 0 || doc.imgHeight <= 0) fuzz::Fail();
  if (img.size() < DibPitch(doc.imgWidth, 24) * static_cast<size_t>(doc.imgHeight)) fuzz::Fail();
  if (!fuzz::DibDepth(doc.orgBitCount)) fuzz::Fail();
  fuzz::TouchBytes(img.data(), img.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);
  // A packed DIB starts at its info header, so width is at 4 and height at 8. Input too short for
  // a field gives 0, which passes the size check and still reaches the reader.
  const int32_t w = static_cast<int32_t>(fuzz::Le32(in, 4));
  const int32_t h = static_cast<int32_t>(fuzz::Le32(in, 8));
  // libFuzzer keeps an input out of its corpus when the target returns -1.
  if (!fuzz::SizeAllowed(w, h)) return -1;

  {
    HeadlessUi ui;
    CPavaDoc doc(ui);
    FilePalette pal;
    pal.fill(0x00ABCDEF);
    PixelBuffer img = doc.ReadClipboardDib(in, pal);
    for (const std::string& m : ui.Messages())
      if (m.empty()) fuzz::Fail();
    CheckDib(img, doc, ui.Messages().size());
    fuzz::TouchBytes(reinterpret_cast<const uint8_t*>(pal.data()), sizeof pal);
  }

  // The paste road, for pictures small enough to convert quickly.
  if (static_cast<int64_t>(w) * h > 4096 || w < 0 || h < 0) return 0;
  // Only non-negative sizes of at most 4096 pixels, such as 64 x 64, get here; a negative height
  // is tried by the direct read alone.
  HeadlessUi ui;
  ui.clipboard = std::vector<uint8_t>(data, data + size);
  CPavaDoc doc(ui);
  doc.reducer.setMappingOptions({.threads = 1});
  doc.PasteFromClipboard();
  for (const std::string& m : ui.Messages())
    if (m.empty()) fuzz::Fail();
  if (!doc.HasPicture()) return 0;
  if (doc.orgImage.size() < DibPitch(doc.imgWidth, 24) * static_cast<size_t>(doc.imgHeight) ||
      doc.idxImage.size() < DibPitch(doc.imgWidth, 8) * static_cast<size_t>(doc.imgHeight))
    fuzz::Fail();
  const int colnum = doc.reducer.state().colnum;
  if (colnum < 1 || colnum > 256) fuzz::Fail();
  // Padding past the width is not checked. With 16 colours, index 15 passes and 16 fails.
  for (int y = 0; y < doc.imgHeight; ++y)
    for (int x = 0; x < doc.imgWidth; ++x)
      if (doc.idxImage[y * DibPitch(doc.imgWidth, 8) + x] >= colnum) fuzz::Fail();
  return 0;
}
