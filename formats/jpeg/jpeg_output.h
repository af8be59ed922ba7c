// The output pass: walks the image one MCU row at a time — entropy decoding
// (single-scan images) or the block arrays (multiple scans), inverse DCT
// into sample rows, upsampling, colour conversion into the picture. The
// transform, upsampling and conversion of independent MCU rows run on
// worker threads for large pictures; the result does not depend on them.
#pragma once

#include <memory>
#include <vector>

#include "formats/jpeg/jpeg_decoder.h"

namespace pava::jpeg {

// At most this many worker threads beside the calling one (-1 = as many as
// the machine suggests, up to a few); for benchmarks.
void SetOutputWorkerLimit(int limit);

class OutputStage {
 public:
  explicit OutputStage(Decoder& d) : d_(d) {}
  // Range limit, colour converter (233) and upsamplers (232).
  bool Prepare();
  // Sample rows, the single-scan coefficient rows and the workers' rows;
  // false when they cannot be allocated.
  bool Allocate();
  // Produces every row of the picture (`pixels`, bottom-up at `pitch`).
  // False when the entropy data ended (single-scan mode).
  bool Run(uint8_t* pixels, size_t pitch);

  struct Scratch {
    std::vector<std::vector<uint8_t>> rows;  // one upsampled row per component
  };

 private:
  void TransformRow(int r);
  void OutputRow(int r, Scratch& s);
  const uint8_t* SampleRow(size_t ci, int cr) const;

  Decoder& d_;
  RangeLimit range_{};
  ColorTables colors_{};
  std::vector<Upsample> method_;
  std::vector<int> hrep_, vrep_;
  std::vector<size_t> planeWidth_;
  int slots_ = 3;      // sample rows: MCU rows in the ring
  int coefSlots_ = 1;  // single-scan coefficients: MCU rows in the ring
  int workers_ = 0;
  std::vector<std::vector<uint8_t>> samples_;   // per component: slots_ MCU rows
  std::vector<std::vector<int16_t>> coefRing_;  // single-scan: per component
  std::vector<Scratch> scratch_;                // one per thread
  uint8_t* pixels_ = nullptr;
  size_t pitch_ = 0;
};

}  // namespace pava::jpeg
