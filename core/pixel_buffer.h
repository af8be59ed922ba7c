// The byte buffer that holds a whole picture. It behaves like the
// std::vector<uint8_t> it replaces (data, size, indexing, copies, moves,
// swap, comparison), with one difference: resize(n) leaves new bytes unset.
// A reader that writes every byte of every row can then write into fresh
// pages as the rows come, instead of clearing megabytes first and touching
// every page twice. assign(n, value) and resize(n, value) set them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace pava {

class PixelBuffer {
 public:
  PixelBuffer() = default;
  PixelBuffer(size_t n, uint8_t value) { assign(n, value); }
  PixelBuffer(const PixelBuffer& o) { CopyFrom(o.data(), o.size()); }
  PixelBuffer(PixelBuffer&& o) noexcept { swap(o); }
  PixelBuffer& operator=(const PixelBuffer& o) {
    if (this != &o) {
      PixelBuffer copy(o);
      swap(copy);
    }
    return *this;
  }
  PixelBuffer& operator=(PixelBuffer&& o) noexcept {
    PixelBuffer gone(std::move(o));
    swap(gone);
    return *this;
  }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size_; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size_; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  const uint8_t& operator[](size_t i) const { return bytes_[i]; }

  // Room for `n` bytes without another allocation; keeps the contents.
  void reserve(size_t n) {
    if (n <= capacity_) return;
    std::unique_ptr<uint8_t[]> more = std::make_unique_for_overwrite<uint8_t[]>(n);
    if (size_) std::memcpy(more.get(), bytes_.get(), size_);
    bytes_ = std::move(more);
    capacity_ = n;
  }
  // `n` bytes; those beyond the old size are unset.
  void resize(size_t n) {
    reserve(n);
    size_ = n;
  }
  void resize(size_t n, uint8_t value) {
    const size_t old = size_;
    resize(n);
    if (n > old) std::memset(bytes_.get() + old, value, n - old);
  }
  // `n` bytes of `value`; the old contents are not kept.
  void assign(size_t n, uint8_t value) {
    if (n > capacity_) {
      PixelBuffer fresh;
      fresh.reserve(n);
      swap(fresh);
    }
    size_ = n;
    if (n) std::memset(bytes_.get(), value, n);
  }
  // Empty, keeping the memory (as std::vector does).
  void clear() { size_ = 0; }
  void swap(PixelBuffer& o) noexcept {
    std::swap(bytes_, o.bytes_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
  }

  friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) {
    return SameBytes(a, b.data(), b.size());
  }
  // The same bytes as a plain byte vector (an indexed picture, a test's
  // expectation).
  friend bool operator==(const PixelBuffer& a, const std::vector<uint8_t>& b) {
    return SameBytes(a, b.data(), b.size());
  }

 private:
  static bool SameBytes(const PixelBuffer& a, const uint8_t* b, size_t n) {
    return a.size_ == n && (n == 0 || std::memcmp(a.data(), b, n) == 0);
  }
  void CopyFrom(const uint8_t* p, size_t n) {
    reserve(n);
    if (n) std::memcpy(bytes_.get(), p, n);
    size_ = n;
  }

  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace pava
