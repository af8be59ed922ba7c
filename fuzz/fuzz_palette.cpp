// Palette files (.act) on arbitrary bytes: the file reader and the engine's
// fixed palette, then the document's loader twice, without a picture and with a
// small picture open (the picture is re-reduced onto the loaded colours).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "doc/headless_ui.h"
#include "doc/pava_doc.h"
#include "engine/color_reducer.h"
#include "formats/act_file.h"
#include "formats/byte_io.h"
#include "fuzz/fuzz_common.h"

using namespace pava;

namespace {

constexpr char kNoData[] = "パレットファイルにデータがありません";

// A 24-bit packed DIB of 12 x 5 pixels with many colours.
std::vector<uint8_t> SmallDib() {
  const int w = 12, h = 5;
  const size_t pitch = DibPitch(w, 24);
  std::vector<uint8_t> d(40 + pitch * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, w);
  put32(8, h);
  d[12] = 1;
  d[14] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) d[40 + y * pitch + x] = static_cast<uint8_t>(x * 23 + y * 61);
  return d;
}

std::string TempPath() {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/pava-fuzz-palette-" + std::to_string(getpid()) + ".act";
}

void CheckLoaded(const CPavaDoc& doc, const HeadlessUi& ui, size_t size, int expectColours) {
  std::vector<std::string> msgs = ui.Messages();
  // A short file, and a file of 256 black triplets (no colour), are refused.
  if (size < 768 || expectColours == 0) {
    if (msgs.size() != 1 || msgs[0] != kNoData) fuzz::Fail();
    if (doc.fixedPalMode) fuzz::Fail();
    return;
  }
  if (!msgs.empty() || !doc.fixedPalMode) fuzz::Fail();
  if (doc.reducer.state().fixColnum != expectColours) fuzz::Fail();
  if (doc.HasPicture()) {
    const int colnum = doc.reducer.state().colnum;
    if (colnum < 0 || colnum > 256) fuzz::Fail();
    const size_t pitch = DibPitch(doc.imgWidth, 8);
    for (int y = 0; y < doc.imgHeight; ++y)
      for (int x = 0; x < doc.imgWidth; ++x)
        if (doc.idxImage[y * pitch + x] >= colnum) fuzz::Fail();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> in(data, size);

  // The file format and the engine on their own.
  int colours = -1;
  {
    MemorySource src(in);
    const ActReadOutcome file = ReadActFile(src);
    const ActBytes& bytes = file.bytes;
    const bool ok = file.read;
    if (ok != (size >= 768)) fuzz::Fail();
    if (ok != file.messages.empty()) fuzz::Fail();
    if (!ok) {
      if (file.messages.Texts() != std::vector<std::string>{std::string(kNoData)}) fuzz::Fail();
    } else {
      if (std::memcmp(bytes.data(), data, 768) != 0) fuzz::Fail();
      colours = ActColourCount(bytes);
      int last = -1;
      for (int i = 0; i < 256; ++i)
        if (data[3 * i] | data[3 * i + 1] | data[3 * i + 2]) last = i;
      if (colours != last + 1) fuzz::Fail();
      const ActColours read = ActColoursOf(bytes);
      if (read.count != colours) fuzz::Fail();
      CColorReducer engine;
      engine.loadFixedPalette(read.InUse());
      if (engine.state().fixColnum != colours) fuzz::Fail();
      for (int i = 0; i < 256; ++i) {
        uint32_t want = i < colours
                            ? (uint32_t{data[3 * i]} << 16 | data[3 * i + 1] << 8 | data[3 * i + 2])
                            : 0x00D0D0D0u;
        if (PalRgb(engine.state().fixPalette[i]) != want) fuzz::Fail();
      }
      // Written back, the palette reads as the same colours.
      engine.editState().palette = engine.state().fixPalette;
      if (ActColourCount(MakeActFile(engine.paletteToSave(true))) != colours) fuzz::Fail();
    }
  }

  // The document's loader, through a file.
  const std::string path = TempPath();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  {
    HeadlessUi ui;
    CPavaDoc doc(ui);
    doc.LoadPaletteFile(path);
    CheckLoaded(doc, ui, size, colours);
  }
  {
    HeadlessUi ui;
    ui.clipboard = SmallDib();
    CPavaDoc doc(ui);
    doc.reducer.setMappingOptions({.threads = 1});
    doc.PasteFromClipboard();
    if (!doc.HasPicture() || !ui.Messages().empty()) fuzz::Fail();
    doc.LoadPaletteFile(path);
    CheckLoaded(doc, ui, size, colours);
  }
  std::remove(path.c_str());
  return 0;
}
