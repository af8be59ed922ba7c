// The output pass: walks the image one MCU row at a time — entropy decoding
// (single-scan images) or the block arrays (multiple scans), inverse DCT
// into sample rows, upsampling, colour conversion into the picture. The
// transform, upsampling and conversion of independent MCU rows run on
// worker threads for large pictures; the result does not depend on them.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "core/change_signal.h"
#include "core/pixel_buffer.h"
#include "formats/jpeg/jpeg_decoder.h"
#include "formats/jpeg/jpeg_idct.h"
#include "res/cpu_count.h"

namespace pava::jpeg {

// At most this many worker threads beside the calling one (-1 = as many as
// the machine suggests, up to a few); for benchmarks.
void SetOutputWorkerLimit(int limit);

class OutputStage {
 public:
  explicit OutputStage(Decoder& d) : d_(d) {}
  // Stops and joins the workers, also when Run was never reached.
  ~OutputStage();
  OutputStage(const OutputStage&) = delete;
  OutputStage& operator=(const OutputStage&) = delete;
  // Range limit, colour converter (IDS_JPEG_COLOUR_UNSUPPORTED) and
  // upsamplers (IDS_JPEG_SAMPLING_UNSUPPORTED); the worker count and the
  // sizes of the rings.
  bool Prepare();
  // Makes `pixels` a picture of `bytes` bytes, its bytes unset (Run writes
  // every one), and starts the workers, which wait for Run. False when the
  // picture cannot be allocated. `pixels` must not be touched until Run has
  // returned or the stage is destroyed.
  bool StartPicture(PixelBuffer& pixels, size_t bytes);
  // Sample rows, the single-scan coefficient rows and the workers' rows;
  // false when they cannot be allocated.
  bool Allocate();
  // Produces every row of the picture made by StartPicture (bottom-up at
  // `pitch`, the padding after each row's pixels zeroed). False when the
  // entropy data ended (single-scan mode).
  bool Run(size_t pitch);

  struct Scratch {
    std::vector<std::vector<uint8_t>> rows;  // one upsampled row per component
  };

 private:
  // The work of one MCU row that a thread claims.
  enum class Task {
    kNone,          // nothing whose inputs are ready
    kTransformRow,  // inverse DCT of the row's blocks into sample rows
    kOutputRow,     // upsampling and colour conversion into the picture
  };
  void Worker(int i);
  // Runs tasks until `done()` holds or the output stops.
  template <class Done>
  void Work(Scratch& s, Done done);
  Task Claim(int& row);
  // Marks `row` finished in `done` and moves `prefix` over the finished rows.
  void Finish(std::atomic<char>* done, std::atomic<int>& prefix, int row);
  bool AllOut() const;  // every row is in the picture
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
  HelperPlacement placement_;  // the workers start off the CPU of StartPicture

  // Progress of Run, shared without a lock: rows are claimed in order by
  // compare-and-swap, and each stage's finished prefix is moved on by
  // whichever thread finishes the row it waited for. Every change and Run's
  // start and end bump progress_, which idle threads wait on.
  alignas(64) ChangeSignal progress_;
  std::atomic<bool> running_{false};  // Run has set everything up
  std::atomic<bool> stop_{false};     // the output ended or failed
  std::atomic<int> decoded_{0};       // single-scan rows entropy-decoded
  std::atomic<int> idctClaim_{0}, idctPrefix_{0}, outClaim_{0}, outPrefix_{0};
  alignas(64) std::unique_ptr<std::atomic<char>[]> idctDone_, outDone_;
  std::vector<std::thread> threads_;
};

}  // namespace pava::jpeg
