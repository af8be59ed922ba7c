#include "formats/act_file.h"

#include <algorithm>

namespace pava {

int ActColourCount(const ActBytes& bytes) {
  for (int i = 255; i >= 0; --i)
    if (bytes[3 * i] != 0 || bytes[3 * i + 1] != 0 || bytes[3 * i + 2] != 0) return i + 1;
  return 0;
}

ActColours ActColoursOf(const ActBytes& bytes) {
  ActColours c;
  c.count = ActColourCount(bytes);
  c.entries.fill(kUnusedEntry);
  for (int i = 0; i < c.count; ++i)
    c.entries[i] = MakePal(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
  return c;
}

ActReadOutcome ReadActFile(ByteSource& src) {
  ActReadOutcome r;
  size_t got = 0;
  while (got < r.bytes.size()) {
    const size_t n = src.Read(r.bytes.data() + got, r.bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  r.read = got == r.bytes.size();
  if (!r.read) r.messages.Add("パレットファイルにデータがありません");
  return r;
}

ActBytes MakeActFile(std::span<const PalEntry> colours) {
  ActBytes out{};
  const size_t n = std::min<size_t>(colours.size(), 256);
  for (size_t i = 0; i < n; ++i) {
    out[3 * i] = PalRed(colours[i]);
    out[3 * i + 1] = PalGreen(colours[i]);
    out[3 * i + 2] = PalBlue(colours[i]);
  }
  // A black last colour would read back as the end of the palette. Whatever
  // its flags, store it with blue 1 so the file keeps its full count.
  if (n > 0 && PalRgb(colours[n - 1]) == 0) out[3 * (n - 1) + 2] = 1;
  return out;
}

bool WriteActFile(ByteSink& sink, std::span<const PalEntry> colours) {
  const ActBytes bytes = MakeActFile(colours);
  return sink.Write(bytes.data(), bytes.size()) == bytes.size();
}

}  // namespace pava
