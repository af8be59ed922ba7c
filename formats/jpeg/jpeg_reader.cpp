// ReadJpegFile: loads the file, reads the markers up to the first scan,
// checks the frame, chooses the colour space, sets up the reconstruction,
// decodes the scans and produces the picture; then shows what went wrong.
#include <memory>
#include <new>
#include <string_view>

#include "formats/jpeg/jpeg_decoder.h"
#include "formats/jpeg/jpeg_file.h"
#include "formats/jpeg/jpeg_output.h"
#include "res/strings.h"

namespace pava {

namespace {

using namespace jpeg;

// A JPEG file beyond this is refused as too large to read.
constexpr uint64_t kMaxJpegFileBytes = uint64_t{1} << 30;

constexpr char kNoImage[] = "このＪＰＥＧファイルには画像がありません";
constexpr char kUnknownColour[] = "色形式が不明です";

// Quantisation tables are taken when output starts.
bool LatchQuantTables(Decoder& d) {
  for (Component& c : d.comps) {
    if (c.quantTable > 3 || !d.quant[c.quantTable].defined) {
      d.err.Raise(IDS_JPEG_QUANT_TABLE);
      return false;
    }
    for (int k = 0; k < kBlockSize; ++k) c.dequant[k] = d.quant[c.quantTable].values[k];
  }
  return true;
}

bool Decode(Decoder& d, DecodedPicture& pic, bool* densitySet, PixelLimit* limit) {
  if (ReadMarkers(d) != MarkerResult::kScan || !CheckFrame(d)) {
    d.said.Add(kNoImage);
    return false;
  }
  if (limit && !limit->Admits(d.width, d.height)) {
    d.said.Add(IDS_NO_MEMORY);
    return false;
  }
  d.colorSpace = ChooseColorSpace(d);
  if (d.colorSpace == ColorSpace::kNone) {
    d.said.Add(kUnknownColour);
    return false;
  }
  pic.width = d.width;
  pic.height = d.height;

  const uint64_t bytes = CheckedImageBytes(d.width, d.height, 0);
  auto out = std::make_unique<OutputStage>(d);
  if (!out->Prepare()) return false;
  if (bytes == 0 || !out->StartPicture(pic.pixels, static_cast<size_t>(bytes)) ||
      (d.multiScan && !AllocateCoefficientStore(d)) || !out->Allocate()) {
    d.said.Add(IDS_NO_MEMORY);
    return false;
  }
  if (!SetupScan(d)) return false;

  if (d.multiScan) {
    for (;;) {
      if (!DecodeScanIntoStore(d)) return false;
      FinishScan(d);
      const MarkerResult m = ReadMarkers(d);
      if (m == MarkerResult::kEoi) break;
      if (m == MarkerResult::kFail || !SetupScan(d)) return false;
    }
  }
  if (!LatchQuantTables(d)) return false;

  if (!out->Run(static_cast<size_t>(DibPitch(d.width, 24)))) return false;
  out.reset();
  for (Component& c : d.comps) std::vector<int16_t>().swap(c.store);

  if (d.densityUnit == 2) {
    pic.xResolution = d.xDensity * 100;
    pic.yResolution = d.yDensity * 100;
    if (densitySet) *densitySet = true;
  }
  if (!d.multiScan) {
    FinishScan(d);
    if (ReadMarkers(d) != MarkerResult::kEoi) return false;
  }
  pic.bitDepth = 24;
  return true;
}

}  // namespace

ReadOutcome ReadJpegFile(ByteSource& src, uint64_t maxPixels) {
  ReadOutcome out;
  std::vector<uint8_t> file;
  if (!LoadWholeFile(src, file, out.messages, kMaxJpegFileBytes)) return out;
  PixelLimit limit{maxPixels};
  bool ok = false;
  int error = 0;
  bool cutOff = false;
  try {
    auto d = std::make_unique<Decoder>(file.data(), file.size(), out.messages);
    ok = Decode(*d, out.picture, &out.densitySet, &limit);
    error = d->err.id;
    // No picture, nothing said, and no end-of-image marker met: the data
    // stopped early (a partial download, a truncated copy).
    cutOff = !ok && error == 0 && out.messages.empty() && !d->endReached;
  } catch (const std::bad_alloc&) {
    out.messages.Add(IDS_NO_MEMORY);
    ok = false;
  }
  if (error != 0) out.messages.Add(error);
  if (cutOff) out.messages.Add(IDS_GIF_TRUNCATED);
  if (!ok) {
    out.picture = DecodedPicture{};
    out.densitySet = false;
  }
  out.keptDespiteError = ok && !out.messages.empty();
  out.overPixelLimit = limit.refused;
  return out;
}

}  // namespace pava
