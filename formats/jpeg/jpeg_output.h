// The output pass: walks the image one MCU row at a time — entropy decoding
// (single-scan images) or the block arrays (multiple scans), inverse DCT
// into sample rows, upsampling, colour conversion into the picture. The
// transform, upsampling and conversion of independent MCU rows run on
// worker threads for large pictures; the result does not depend on them.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/jpeg/jpeg_decoder.h"
#include "formats/jpeg/jpeg_idct.h"

namespace pava::jpeg {

// At most this many worker threads beside the calling one (-1 = as many as
// the machine suggests, up to a few); for benchmarks.
void SetOutputWorkerLimit(int limit);

class OutputStage {
 public:
  explicit OutputStage(Decoder& d) : d_(d) {}
  ~OutputStage();
  OutputStage(const OutputStage&) = delete;
  OutputStage& operator=(const OutputStage&) = delete;
  // Range limit, colour converter (IDS_JPEG_COLOUR_UNSUPPORTED) and
  // upsamplers (IDS_JPEG_SAMPLING_UNSUPPORTED).
  bool Prepare();
  // Sample rows, the single-scan coefficient rows and the workers' rows;
  // false when they cannot be allocated.
  bool Allocate();
  // Starts making `pixels` a zeroed picture of `bytes` bytes: on a thread of
  // its own when the output is threaded, so that it overlaps the decoding;
  // `pixels` must not be touched until Run has returned.
  void StartPicture(std::vector<uint8_t>& pixels, size_t bytes);
  // Produces every row of the picture started by StartPicture (bottom-up
  // at `pitch`). False when the entropy data ended (single-scan mode) or the
  // picture could not be allocated (PictureFailed()).
  bool Run(size_t pitch);
  // Waits for the picture; true when it could not be allocated.
  bool PictureFailed();

  struct Scratch {
    std::vector<std::vector<uint8_t>> rows;  // one upsampled row per component
  };

 private:
  // The work of one MCU row that Run hands to a thread.
  enum class Task {
    kNone,          // nothing whose inputs are ready
    kTransformRow,  // inverse DCT of the row's blocks into sample rows
    kOutputRow,     // upsampling and colour conversion into the picture
  };
  void TransformRow(int r);
  void OutputRow(int r, Scratch& s);
  const uint8_t* SampleRow(size_t ci, int cr) const;

  Decoder& d_;
  RangeLimit range_{};
  ColorTables colors_{};
  std::vector<Upsample> method_;
  std::vector<IdctQuant> quant_;  // per component, taken when Run starts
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
  // The zeroed picture that StartPicture makes, under mu_.
  enum class PictureState {
    kPending,   // still being made
    kReady,     // rows may be written into it
    kNoMemory,  // it could not be allocated: the output stops
  };
  std::mutex mu_;
  std::condition_variable cv_;
  PictureState pictureState_ = PictureState::kPending;
  std::thread filler_;
};

}  // namespace pava::jpeg
