// The memory and file implementations of the byte sources and sinks
// (core/byte_stream.h) that the readers and writers take, and the whole-file
// loader the GIF and JPEG readers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "core/byte_stream.h"
#include "formats/atomic_file.h"
#include "res/outcome.h"

namespace pava {

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}
  size_t Read(void* dst, size_t n) override;
  bool Seek(uint64_t offset) override;
  uint64_t Tell() const override { return pos_; }
  uint64_t Size() const override { return data_.size(); }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// Reads an open stdio file; the caller opens and closes it.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* f);
  size_t Read(void* dst, size_t n) override;
  bool Seek(uint64_t offset) override;
  uint64_t Tell() const override;
  uint64_t Size() const override { return size_; }

 private:
  std::FILE* f_;
  uint64_t size_ = 0;
};

class MemorySink final : public ByteSink {
 public:
  size_t Write(const void* src, size_t n) override;
  std::vector<uint8_t> bytes;
};

// Writes to an open stdio file; the caller creates and closes it.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::FILE* f) : f_(f) {}
  size_t Write(const void* src, size_t n) override;

 private:
  std::FILE* f_;
};

// Writes to a file that replaces its target whole when committed (the
// caller opens, commits or discards it).
class AtomicFileSink final : public ByteSink {
 public:
  explicit AtomicFileSink(AtomicFile& f) : f_(f) {}
  size_t Write(const void* src, size_t n) override { return f_.Write(src, n); }

 private:
  AtomicFile& f_;
};

// A sink that accepts `limit` bytes and then fails: for tests of the
// writers' error paths.
class LimitedSink final : public ByteSink {
 public:
  explicit LimitedSink(size_t limit) : limit_(limit) {}
  size_t Write(const void* src, size_t n) override;
  std::vector<uint8_t> bytes;

 private:
  size_t limit_;
};

// The whole-file loader shared by the GIF and JPEG readers: reads the rest
// of `src` into `out`. A block that cannot be allocated adds
// "大きすぎて読めません" to `said`, a short read "読めません"; both return
// false. `maxBytes` bounds the allocation (0 = no bound of our own).
bool LoadWholeFile(ByteSource& src, std::vector<uint8_t>& out, Messages& said,
                   uint64_t maxBytes = 0);

// Convenience for callers that have a path: opens, reads everything, closes.
// Returns false when the file cannot be opened (nothing is shown).
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out);

}  // namespace pava
