// Palette files (.act): 768 bytes, 256 triplets red, green, blue, no header.
// The colour count is one more than the index of the last triplet that is
// not black, so a black last colour is stored as (0, 0, 1).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "core/byte_stream.h"
#include "core/pal_entry.h"
#include "res/outcome.h"

namespace pava {

// The bytes of a palette file.
using ActBytes = std::array<uint8_t, 768>;

// Number of colours in a file: 1 + index of the last triplet that is not
// (0, 0, 0); 0 when every triplet is black.
int ActColourCount(const ActBytes& bytes);

// The first ActColourCount(bytes) colours of a file, flags 0.
struct ActColours {
  std::array<PalEntry, 256> entries{};
  int count = 0;
  std::span<const PalEntry> InUse() const { return {entries.data(), static_cast<size_t>(count)}; }
};
ActColours ActColoursOf(const ActBytes& bytes);

// What reading a palette file hands back: the 768 bytes, or the message
// "パレットファイルにデータがありません" when the file has fewer. Extra bytes
// are ignored.
struct ActReadOutcome {
  bool read = false;  // all 768 bytes were there
  ActBytes bytes{};
  Messages messages;
};
ActReadOutcome ReadActFile(ByteSource& src);

// The file of `colours` (at most 256; flags ignored): a black last colour is
// written (0, 0, 1) so that it is counted when read back; the rest is black.
ActBytes MakeActFile(std::span<const PalEntry> colours);
// Writes MakeActFile(colours) to sink; false when the sink took fewer than
// 768 bytes.
bool WriteActFile(ByteSink& sink, std::span<const PalEntry> colours);

}  // namespace pava
