// The output pass of the JPEG decoder (see jpeg_output.h). MCU row r is
// first decoded (single-scan mode), then transformed into sample slot
// r mod slots, then turned into picture rows once rows r - 1 and r + 1 are
// transformed too (the smooth two-by-two doubling reads the neighbouring
// sample rows). Each stage's order constraints make a ring of slots safe.
#include "formats/jpeg/jpeg_output.h"
#include "formats/huge_pages.h"
#include "res/cpu_count.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace pava::jpeg {

namespace {

// Pictures smaller than this are produced on the calling thread alone.
constexpr int64_t kThreadedPixels = 512 * 1024;
// The entropy decoder on the calling thread is the bottleneck of a
// single-scan image: two workers keep up with it, and a third only adds a
// thread to start and more fresh memory. Except where the entropy data is
// thin (under kThinDataBitsPerPixel: smooth pictures, low qualities): there
// the decoder outruns two workers, whose work (and fresh pages) goes with
// the pixels, and a third was measured 7-10% faster on whole small files.
constexpr int kMaxWorkers = 2;
constexpr int kMaxWorkersThinData = 3;
constexpr double kThinDataBitsPerPixel = 1.5;
// MCU rows the entropy decoder may run ahead of the transform: at least
// kCoefSlotsMin, and more up to about kCoefRingBytes of coefficients. The
// ring is fresh memory, zeroed when it is made (the transform clears each
// block after use); each of its rows costs about as much in page faults as
// decoding a row of a small picture, so beyond a few rows it only delays
// the start.
constexpr int kCoefSlotsThreaded = 32;
constexpr int kCoefSlotsMin = 4;
constexpr uint64_t kCoefRingBytes = uint64_t{1} << 18;

std::atomic<int> workerLimit{-1};

// The picture of `bytes` bytes, its bytes unset: every row is written whole,
// its padding included, before the picture is handed on. Its fresh pages
// are then first touched by the threads that write the rows, as the rows
// come. False when out of memory.
bool MakePicture(PixelBuffer& pixels, size_t bytes) {
  try {
    ReserveHuge(pixels, bytes);
    pixels.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

OutputStage::~OutputStage() {
  stop_.store(true);
  progress_.Bump();
  for (std::thread& t : threads_) t.join();
}

void OutputStage::Worker(int i) {
  for (;;) {
    const uint32_t seen = progress_.Seen();
    if (stop_.load()) return;
    if (running_.load()) break;
    progress_.WaitPast(seen);
  }
  // Run starts after StartPicture has moved every worker.
  placement_.Release();
  Work(scratch_[size_t(i) + 1], [this] { return AllOut(); });
}

bool OutputStage::StartPicture(PixelBuffer& pixels, size_t bytes) {
  if (!MakePicture(pixels, bytes)) return false;
  pixels_ = pixels.data();
  if (workers_ > 0) placement_ = HelperPlacement::OfCallingThread();
  threads_.reserve(size_t(workers_));
  for (int i = 0; i < workers_; ++i) {
    try {
      threads_.emplace_back([this, i] { Worker(i); });
      placement_.MoveOff(threads_.back());
    } catch (const std::system_error&) {
      break;  // fewer helpers; the calling thread does the rest
    }
  }
  return true;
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
  const int64_t pixels = int64_t{d_.width} * d_.height;
  if (pixels >= kThreadedPixels && d_.imcuRows >= 4) {
    const int hw = UsableCpuCount();  // the CPUs this process may run on
    // Single-scan: what is left after the scan's header is its entropy data.
    const bool thin =
        !d_.multiScan && double(d_.in.Left()) * 8 < kThinDataBitsPerPixel * double(pixels);
    workers_ = std::min<int>(thin ? kMaxWorkersThinData : kMaxWorkers, hw > 1 ? hw - 1 : 0);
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
  return true;
}

bool OutputStage::Allocate() {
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
    idctDone_.reset(new std::atomic<char>[size_t(d_.imcuRows)]);
    outDone_.reset(new std::atomic<char>[size_t(d_.imcuRows)]);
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
    uint8_t* out = pixels_ + size_t(d_.height - 1 - y) * pitch_;
    ConvertRow(d_.colorSpace, rows, d_.width, colors_, range_, out);
    std::memset(out + size_t(d_.width) * 3, 0, pitch_ - size_t(d_.width) * 3);
  }
}

OutputStage::Task OutputStage::Claim(int& row) {
  const int rows = d_.imcuRows;
  int c = outClaim_.load();
  while (c < rows && idctPrefix_.load() > std::min(c + 1, rows - 1)) {
    if (outClaim_.compare_exchange_weak(c, c + 1)) {
      row = c;
      return Task::kOutputRow;
    }
  }
  // Transforming row i reuses the sample slot of row i - slots_, which the
  // output of rows up to i - slots_ + 1 reads.
  c = idctClaim_.load();
  while (c < decoded_.load() && outPrefix_.load() >= c - slots_ + 2) {
    if (idctClaim_.compare_exchange_weak(c, c + 1)) {
      row = c;
      return Task::kTransformRow;
    }
  }
  return Task::kNone;
}

// Of two threads finishing neighbouring rows at once, at least one sees the
// other's mark (both sequentially consistent) and moves the prefix on.
void OutputStage::Finish(std::atomic<char>* done, std::atomic<int>& prefix, int row) {
  done[row].store(1);
  int p = prefix.load();
  while (p < d_.imcuRows && done[p].load()) {
    if (prefix.compare_exchange_weak(p, p + 1)) ++p;
  }
  progress_.Bump();
}

bool OutputStage::AllOut() const {
  return outPrefix_.load() >= d_.imcuRows;
}

template <class Done>
void OutputStage::Work(Scratch& s, Done done) {
  for (;;) {
    const uint32_t seen = progress_.Seen();
    if (stop_.load(std::memory_order_relaxed) || done()) return;
    int row = 0;
    const Task kind = Claim(row);
    if (kind == Task::kTransformRow) {
      TransformRow(row);
      Finish(idctDone_.get(), idctPrefix_, row);
    } else if (kind == Task::kOutputRow) {
      OutputRow(row, s);
      Finish(outDone_.get(), outPrefix_, row);
    } else {
      progress_.WaitPast(seen);
    }
  }
}

bool OutputStage::Run(size_t pitch) {
  pitch_ = pitch;
  quant_.resize(d_.comps.size());
  for (size_t ci = 0; ci < d_.comps.size(); ++ci)
    PrepareIdctQuant(d_.comps[ci].dequant, quant_[ci]);
  const int rows = d_.imcuRows;
  for (int r = 0; r < rows; ++r) {
    idctDone_[size_t(r)].store(0, std::memory_order_relaxed);
    outDone_[size_t(r)].store(0, std::memory_order_relaxed);
  }
  decoded_.store(d_.multiScan ? rows : 0);
  running_.store(true);
  progress_.Bump();

  std::vector<int16_t*> ring(d_.comps.size());
  bool ok = true;
  if (!d_.multiScan) {
    for (int r = 0; r < rows && ok; ++r) {
      // Row r reuses the coefficient slot of row r - coefSlots_.
      Work(scratch_[0], [&] { return idctPrefix_.load() > r - coefSlots_; });
      for (size_t ci = 0; ci < d_.comps.size(); ++ci) {
        const Component& c = d_.comps[ci];
        ring[ci] = coefRing_[ci].data() + size_t(r % coefSlots_) * c.v * c.storeWidth * kBlockSize;
      }
      ok = DecodeMcuRow(d_, r, ring.data());
      if (ok) decoded_.store(r + 1);
      progress_.Bump();
    }
  }
  if (ok) Work(scratch_[0], [this] { return AllOut(); });
  stop_.store(true);
  progress_.Bump();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  return ok;
}

}  // namespace pava::jpeg
