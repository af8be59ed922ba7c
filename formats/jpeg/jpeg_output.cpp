// The output pass of the JPEG decoder (see jpeg_output.h). MCU row r is
// first decoded (single-scan mode), then transformed into sample slot
// r mod slots, then turned into picture rows once rows r - 1 and r + 1 are
// transformed too (the smooth two-by-two doubling reads the neighbouring
// sample rows). Each stage's order constraints make a ring of slots safe.
#include "formats/jpeg/jpeg_output.h"
#include "formats/jpeg/jpeg_memory.h"
#include "res/cpu_count.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace pava::jpeg {

namespace {

// Pictures smaller than this are produced on the calling thread alone.
constexpr int64_t kThreadedPixels = 512 * 1024;
constexpr int kMaxWorkers = 3;
// MCU rows the entropy decoder may run ahead of the transform: enough to
// keep it busy while the picture is still being zeroed, but no more than
// about kCoefRingBytes of coefficients beyond kCoefSlotsMin rows: the ring
// is fresh memory, and first touching it costs about a millisecond per MiB
// in page faults, as much as decoding a small picture's rows it would hold.
constexpr int kCoefSlotsThreaded = 32;
constexpr int kCoefSlotsMin = 8;
constexpr uint64_t kCoefRingBytes = uint64_t{1} << 20;

std::atomic<int> workerLimit{-1};

// A zeroed picture of `bytes` bytes; false when out of memory.
bool MakePicture(std::vector<uint8_t>& pixels, size_t bytes) {
  try {
    ReserveHuge(pixels, bytes);
    pixels.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

OutputStage::~OutputStage() {
  if (filler_.joinable()) filler_.join();
}

void OutputStage::StartPicture(std::vector<uint8_t>& pixels, size_t bytes) {
  auto fill = [this, &pixels, bytes] {
    const bool ok = MakePicture(pixels, bytes);
    std::lock_guard<std::mutex> lock(mu_);
    pictureState_ = ok ? PictureState::kReady : PictureState::kNoMemory;
    pixels_ = ok ? pixels.data() : nullptr;
    cv_.notify_all();
  };
  if (workers_ > 0) {
    try {
      filler_ = std::thread(fill);
      return;
    } catch (const std::system_error&) {
      // made here then
    }
  }
  fill();
}

bool OutputStage::PictureFailed() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return pictureState_ != PictureState::kPending; });
  return pictureState_ == PictureState::kNoMemory;
}

void SetOutputWorkerLimit(int limit) {
  workerLimit = limit;
}

bool OutputStage::Prepare() {
  BuildRangeLimit(range_);
  if (d_.colorSpace == ColorSpace::kNone) {
    d_.err.Raise(IDS_JPEG_COLOUR_UNSUPPORTED);
    return false;
  }
  BuildColorTables(colors_);
  for (const Component& c : d_.comps) {
    Upsample m;
    if (!ChooseUpsample(c, d_.hmax, d_.vmax, m)) {
      d_.err.Raise(IDS_JPEG_SAMPLING_UNSUPPORTED);
      return false;
    }
    method_.push_back(m);
    hrep_.push_back(d_.hmax / c.h);
    vrep_.push_back(d_.vmax / c.v);
  }
  return true;
}

bool OutputStage::Allocate() {
  const int64_t pixels = int64_t{d_.width} * d_.height;
  if (pixels >= kThreadedPixels && d_.imcuRows >= 4) {
    const int hw = UsableCpuCount();  // the CPUs this process may run on
    workers_ = std::min<int>(kMaxWorkers, hw > 1 ? hw - 1 : 0);
    if (workerLimit >= 0) workers_ = std::min<int>(workers_, workerLimit);
  }
  // Bytes of one MCU row of samples and of coefficients: the rings of a
  // threaded run may take at most a quarter of the picture beyond 16 MiB.
  uint64_t perRow = 0, coefPerRow = 0;
  for (const Component& c : d_.comps) {
    perRow += uint64_t(c.storeWidth) * c.v * kBlockSize * (1 + (d_.multiScan ? 0 : 2));
    coefPerRow += uint64_t(c.storeWidth) * c.v * kBlockSize * sizeof(int16_t);
  }
  const uint64_t ringBudget = (uint64_t{16} << 20) + uint64_t(pixels) * 3 / 4;
  // The coefficient ring lets the entropy decoder run ahead of the workers;
  // when memory is short it shrinks to kCoefSlotsMin before a worker goes.
  int ahead = static_cast<int>(std::clamp<uint64_t>(
      kCoefRingBytes / std::max<uint64_t>(coefPerRow, 1), kCoefSlotsMin, kCoefSlotsThreaded));
  while (workers_ > 0 && perRow * uint64_t(2 * workers_ + 3 + ahead) > ringBudget) {
    if (ahead > kCoefSlotsMin)
      ahead = std::max(kCoefSlotsMin, ahead / 2);
    else
      --workers_;
  }
  slots_ = std::max(3, 2 * workers_ + 3);
  coefSlots_ = workers_ ? std::min(d_.imcuRows, ahead) : 1;
  try {
    for (const Component& c : d_.comps) {
      planeWidth_.push_back(size_t(c.storeWidth) * 8);
      samples_.emplace_back(size_t(slots_) * 8 * c.v * planeWidth_.back());
      if (!d_.multiScan)
        coefRing_.emplace_back(size_t(coefSlots_) * c.v * c.storeWidth * kBlockSize);
    }
    scratch_.resize(size_t(workers_) + 1);
    for (Scratch& s : scratch_)
      for (size_t ci = 0; ci < d_.comps.size(); ++ci)
        s.rows.emplace_back(size_t(d_.width) + 2 * size_t(d_.hmax) + 16);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

const uint8_t* OutputStage::SampleRow(size_t ci, int cr) const {
  const int rowsPerSlot = 8 * d_.comps[ci].v;
  const size_t slot = size_t(cr / rowsPerSlot) % size_t(slots_);
  return samples_[ci].data() + (slot * rowsPerSlot + size_t(cr % rowsPerSlot)) * planeWidth_[ci];
}

void OutputStage::TransformRow(int r) {
  for (size_t ci = 0; ci < d_.comps.size(); ++ci) {
    Component& c = d_.comps[ci];
    const size_t pw = planeWidth_[ci];
    uint8_t* slot = samples_[ci].data() + size_t(r % slots_) * 8 * c.v * pw;
    int16_t* coef = d_.multiScan ? c.store.data() + size_t(r) * c.v * c.storeWidth * kBlockSize
                                 : coefRing_[ci].data() +
                                       size_t(r % coefSlots_) * c.v * c.storeWidth * kBlockSize;
    for (int by = 0; by < c.v; ++by) {
      // Only the blocks that lie inside the component are transformed.
      if (r * c.v + by >= c.heightInBlocks) break;
      int16_t* brow = coef + size_t(by) * c.storeWidth * kBlockSize;
      uint8_t* out = slot + size_t(by) * 8 * pw;
      // Single-scan rows are cleared here, while each block is in cache, for
      // the MCU row that reuses the slot.
      InverseDctRow(brow, c.widthInBlocks, quant_[ci], range_.idct, out, static_cast<ptrdiff_t>(pw),
                    !d_.multiScan);
    }
  }
}

void OutputStage::OutputRow(int r, Scratch& s) {
  const int y0 = r * 8 * d_.vmax;
  const int y1 = std::min(d_.height, y0 + 8 * d_.vmax);
  const uint8_t* rows[kMaxFrameComponents];
  for (int y = y0; y < y1; ++y) {
    for (size_t ci = 0; ci < d_.comps.size(); ++ci) {
      const Component& c = d_.comps[ci];
      const int cr = y / vrep_[ci];
      const uint8_t* row = SampleRow(ci, cr);
      if (method_[ci] == Upsample::kNone) {
        rows[ci] = row;
        continue;
      }
      const uint8_t* neighbour = row;
      if (method_[ci] == Upsample::kH2V2Smooth) {
        // Upper output row: the row above; lower: the row below. The first
        // row is its own upper neighbour, the last real row its own lower.
        int nr = (y & 1) ? cr + 1 : cr - 1;
        nr = std::clamp(nr, 0, c.downHeight - 1);
        neighbour = SampleRow(ci, nr);
      }
      UpsampleRow(method_[ci], row, neighbour, c.downWidth, hrep_[ci], s.rows[ci].data(), d_.width);
      rows[ci] = s.rows[ci].data();
    }
    ConvertRow(d_.colorSpace, rows, d_.width, colors_, range_,
               pixels_ + size_t(d_.height - 1 - y) * pitch_);
  }
}

bool OutputStage::Run(size_t pitch) {
  pitch_ = pitch;
  quant_.resize(d_.comps.size());
  for (size_t ci = 0; ci < d_.comps.size(); ++ci)
    PrepareIdctQuant(d_.comps[ci].dequant, quant_[ci]);
  const int rows = d_.imcuRows;
  const int K = slots_;

  std::mutex& mu = mu_;
  std::condition_variable& cv = cv_;
  int decoded = d_.multiScan ? rows : 0;
  int idctClaim = 0, idctPrefix = 0, outClaim = 0, outPrefix = 0;
  std::vector<char> idctDone(size_t(rows), 0), outDone(size_t(rows), 0);
  bool abort = false;
  int waiting = 0;

  // Under the lock: claims the next task whose inputs are ready.
  auto claim = [&](int& row) -> Task {
    if (pictureState_ == PictureState::kReady && outClaim < rows &&
        idctPrefix > std::min(outClaim + 1, rows - 1)) {
      row = outClaim++;
      return Task::kOutputRow;
    }
    // Transforming row i reuses the sample slot of row i - K, which the
    // output of rows up to i - K + 1 reads.
    if (idctClaim < decoded && outPrefix >= idctClaim - K + 2) {
      row = idctClaim++;
      return Task::kTransformRow;
    }
    return Task::kNone;
  };
  auto finish = [&](Task kind, int row) {
    if (kind == Task::kTransformRow) {
      idctDone[size_t(row)] = 1;
      while (idctPrefix < rows && idctDone[size_t(idctPrefix)]) ++idctPrefix;
    } else {
      outDone[size_t(row)] = 1;
      while (outPrefix < rows && outDone[size_t(outPrefix)]) ++outPrefix;
    }
  };
  // Runs tasks until `done` holds (checked under the lock).
  auto work = [&](Scratch& s, auto done) {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      if (abort || pictureState_ == PictureState::kNoMemory || done()) return;
      int row = 0;
      const Task kind = claim(row);
      if (kind == Task::kNone) {
        ++waiting;
        cv.wait(lock);
        --waiting;
        continue;
      }
      lock.unlock();
      if (kind == Task::kTransformRow)
        TransformRow(row);
      else
        OutputRow(row, s);
      lock.lock();
      finish(kind, row);
      if (waiting) cv.notify_all();
    }
  };
  auto allOut = [&] { return outPrefix >= rows; };

  // Everything that allocates comes before the threads start.
  std::vector<int16_t*> ring(d_.comps.size());
  std::vector<std::thread> threads;
  threads.reserve(size_t(workers_));
  for (int i = 0; i < workers_; ++i) {
    try {
      threads.emplace_back([&, i] { work(scratch_[size_t(i) + 1], allOut); });
    } catch (const std::system_error&) {
      break;  // fewer helpers; the calling thread does the rest
    }
  }

  bool ok = true;
  if (!d_.multiScan) {
    for (int r = 0; r < rows && ok; ++r) {
      // Row r reuses the coefficient slot of row r - coefSlots_.
      work(scratch_[0], [&] { return idctPrefix > r - coefSlots_; });
      {
        std::lock_guard<std::mutex> lock(mu);
        if (pictureState_ == PictureState::kNoMemory) {
          ok = false;
          break;
        }
      }
      for (size_t ci = 0; ci < d_.comps.size(); ++ci) {
        const Component& c = d_.comps[ci];
        ring[ci] = coefRing_[ci].data() + size_t(r % coefSlots_) * c.v * c.storeWidth * kBlockSize;
      }
      ok = DecodeMcuRow(d_, r, ring.data());
      std::lock_guard<std::mutex> lock(mu);
      if (ok)
        decoded = r + 1;
      else
        abort = true;
      // A decoded row is one transform for one worker: waking them all would
      // send all but one back to sleep (an abort wakes everyone below).
      if (waiting) cv.notify_one();
    }
  }
  if (ok) work(scratch_[0], allOut);
  {
    std::lock_guard<std::mutex> lock(mu);
    abort = true;
    cv.notify_all();
  }
  for (std::thread& t : threads) t.join();
  if (filler_.joinable()) filler_.join();
  return ok && pictureState_ == PictureState::kReady;
}

}  // namespace pava::jpeg
