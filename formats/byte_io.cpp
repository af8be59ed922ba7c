/*
 * Carries bytes between the readers and writers and either memory or stdio files. A source keeps a
 * position that Read advances and Seek sets, and a short count from Read or Write is how a failure
 * shows. LoadWholeFile works on any source through Size, Tell and Read; ReadFileBytes runs it over
 * a file it opens and closes itself.
 */
#include "byte_io.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace pava {

size_t MemorySource::Read(void* dst, size_t n) {
  // Cannot wrap: Seek refuses offsets past the end and Read advances by at most what is left, so
  // pos_ never exceeds the size.
  size_t avail = data_.size() - pos_;
  size_t k = std::min(n, avail);
  if (k) std::memcpy(dst, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

bool MemorySource::Seek(uint64_t offset) {
  if (offset > data_.size()) return false;
  pos_ = static_cast<size_t>(offset);
  return true;
}

FileSource::FileSource(std::FILE* f) : f_(f) {
  // Measures by seeking to the end, then goes back to the caller's position. If that fails, size_
  // stays 0 and Seek accepts offset 0 only.
  long here = std::ftell(f_);
  if (std::fseek(f_, 0, SEEK_END) == 0) {
    long end = std::ftell(f_);
    if (end > 0) size_ = static_cast<uint64_t>(end);
  }
  std::fseek(f_, here < 0 ? 0 : here, SEEK_SET);
}

size_t FileSource::Read(void* dst, size_t n) {
  return std::fread(dst, 1, n, f_);
}

bool FileSource::Seek(uint64_t offset) {
  if (offset > size_) return false;
  return std::fseek(f_, static_cast<long>(offset), SEEK_SET) == 0;
}

uint64_t FileSource::Tell() const {
  long p = std::ftell(f_);
  return p < 0 ? 0 : static_cast<uint64_t>(p);
}

size_t MemorySink::Write(const void* src, size_t n) {
  const auto* p = static_cast<const uint8_t*>(src);
  bytes.insert(bytes.end(), p, p + n);
  return n;
}

size_t FileSink::Write(const void* src, size_t n) {
  return std::fwrite(src, 1, n, f_);
}

size_t LimitedSink::Write(const void* src, size_t n) {
  // The inner min stops the subtraction wrapping should the public `bytes` outgrow the limit. With
  // limit 10 and 8 bytes held, a write of 5 stores and returns 2.
  size_t k = std::min(n, limit_ - std::min(limit_, bytes.size()));
  const auto* p = static_cast<const uint8_t*>(src);
  bytes.insert(bytes.end(), p, p + k);
  return k;
}

bool LoadWholeFile(ByteSource& src, std::vector<uint8_t>& out, Messages& said, uint64_t maxBytes) {
  uint64_t size = src.Size();
  uint64_t here = src.Tell();
  // A position at or past the end gives 0, which loads as an empty vector and succeeds.
  uint64_t len = size > here ? size - here : 0;
  if ((maxBytes && len > maxBytes) || len > SIZE_MAX / 2) {
    said.Add("大きすぎて読めません");
    return false;
  }
  try {
    out.assign(static_cast<size_t>(len), 0);
  } catch (const std::bad_alloc&) {
    out.clear();
    said.Add("大きすぎて読めません");
    return false;
  }
  if (src.Read(out.data(), out.size()) != out.size()) {
    out.clear();
    said.Add("読めません");
    return false;
  }
  return true;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  FileSource src(f);
  Messages unshown;
  bool ok = LoadWholeFile(src, out, unshown);
  std::fclose(f);
  return ok;
}

}  // namespace pava
