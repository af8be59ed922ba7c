// Byte sources and sinks: a reader takes a ByteSource positioned at the
// start of the file, a writer takes a ByteSink. Short reads and short writes
// are reported through the return values, just as a file handle would report
// them, so every reader and writer runs on memory (tests, fuzzing, the
// clipboard) and on files alike. The memory and file implementations are in
// formats/byte_io.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pava {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes; returns how many were read (fewer at the end).
  virtual size_t Read(void* dst, size_t n) = 0;
  // Moves to an absolute offset; false when the offset is past the end.
  virtual bool Seek(uint64_t offset) = 0;
  virtual uint64_t Tell() const = 0;
  // Total size in bytes.
  virtual uint64_t Size() const = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Writes n bytes; returns how many were written (fewer on failure).
  virtual size_t Write(const void* src, size_t n) = 0;
};

}  // namespace pava
