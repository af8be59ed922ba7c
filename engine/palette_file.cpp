// Palette files (.act): 768 bytes, 256 triplets red, green, blue, no header.
// The colour count is one more than the index of the last triplet that is
// not black, so a black last colour is stored as (0, 0, 1).
#include <algorithm>

#include "engine/color_reducer.h"
#include "formats/byte_io.h"

namespace pava {

int CColorReducer::ActColourCount(const uint8_t* bytes768) {
  for (int i = 255; i >= 0; --i)
    if (bytes768[3 * i] != 0 || bytes768[3 * i + 1] != 0 || bytes768[3 * i + 2] != 0) return i + 1;
  return 0;
}

bool CColorReducer::ReadActFile(ByteSource& src, std::array<uint8_t, 768>& out, Reporter& rep) {
  size_t got = 0;
  while (got < out.size()) {
    const size_t n = src.Read(out.data() + got, out.size() - got);
    if (n == 0) break;
    got += n;
  }
  if (got < out.size()) {
    rep.Message("パレットファイルにデータがありません");
    return false;
  }
  return true;
}

void CColorReducer::loadFixedPalette(const std::array<uint8_t, 768>& bytes) {
  palette.fill(kUnusedEntry);
  fixColnum = ActColourCount(bytes.data());
  fixPalette.fill(kUnusedEntry);
  for (int i = 0; i < fixColnum; ++i)
    fixPalette[i] = MakePal(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
  searchCount = fixColnum;
  corrMargin = 0;
}

std::array<uint8_t, 768> CColorReducer::makeActFile(bool fixedMode) const {
  std::array<uint8_t, 768> out{};
  const int n = std::clamp(fixedMode ? fixColnum : colnum, 0, 256);
  for (int i = 0; i < n; ++i) {
    out[3 * i] = PalRed(palette[i]);
    out[3 * i + 1] = PalGreen(palette[i]);
    out[3 * i + 2] = PalBlue(palette[i]);
  }
  // A black last colour would read back as the end of the palette. Whatever
  // its flags, store it with blue 1 so the file keeps its full count.
  if (n > 0 && PalRgb(palette[n - 1]) == 0) out[3 * (n - 1) + 2] = 1;
  return out;
}

bool CColorReducer::writeActFile(ByteSink& sink, bool fixedMode) const {
  const std::array<uint8_t, 768> bytes = makeActFile(fixedMode);
  return sink.Write(bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace pava
