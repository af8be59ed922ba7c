// The picture buffer behaves like the byte vector it replaced, except that
// growing it by resize(n) leaves the new bytes as they are.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "core/pixel_buffer.h"

namespace pava {
namespace {

PixelBuffer Counting(size_t n) {
  PixelBuffer b;
  b.resize(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
  return b;
}

TEST(PixelBuffer, CopiesAreDeepAndMovesHandTheBytesOver) {
  const PixelBuffer a = Counting(1000);
  PixelBuffer copy = a;
  EXPECT_TRUE(copy == a);
  EXPECT_NE(copy.data(), a.data());
  copy[999] ^= 1;
  EXPECT_FALSE(copy == a);  // the last byte counts too

  const uint8_t* bytes = copy.data();
  PixelBuffer moved = std::move(copy);
  EXPECT_EQ(moved.data(), bytes);
  EXPECT_EQ(moved.size(), 1000u);

  PixelBuffer assigned = Counting(3);
  assigned = a;
  EXPECT_TRUE(assigned == a);
  assigned = PixelBuffer();
  EXPECT_TRUE(assigned.empty());

  PixelBuffer other = Counting(5);
  other.swap(moved);
  EXPECT_EQ(other.size(), 1000u);
  EXPECT_EQ(moved.size(), 5u);
  EXPECT_EQ(moved[4], 29);
}

TEST(PixelBuffer, ResizingKeepsTheBytesItHad) {
  PixelBuffer b = Counting(10);
  b.resize(100000);  // past the capacity: a new allocation
  ASSERT_EQ(b.size(), 100000u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(b[i], static_cast<uint8_t>(i * 7 + 1)) << i;
  b.resize(4);
  b.resize(8, 0xEE);  // the grown bytes take the value, the old ones stay
  EXPECT_TRUE(b == (std::vector<uint8_t>{1, 8, 15, 22, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_GE(b.capacity(), 100000u);

  b.reserve(200000);
  EXPECT_TRUE(b == (std::vector<uint8_t>{1, 8, 15, 22, 0xEE, 0xEE, 0xEE, 0xEE}));
  b.clear();
  EXPECT_TRUE(b.empty());
  EXPECT_GE(b.capacity(), 200000u);
}

TEST(PixelBuffer, AssignSetsEveryByte) {
  PixelBuffer b = Counting(16);
  b.assign(6, 0);  // smaller: in place
  EXPECT_TRUE(b == std::vector<uint8_t>(6, 0));
  b.assign(70000, 0x5A);  // larger: a new allocation
  EXPECT_TRUE(b == std::vector<uint8_t>(70000, 0x5A));
  EXPECT_TRUE(PixelBuffer(3, 9) == (std::vector<uint8_t>{9, 9, 9}));
  EXPECT_FALSE(PixelBuffer(3, 9) == (std::vector<uint8_t>{9, 9}));
  EXPECT_TRUE(PixelBuffer() == std::vector<uint8_t>());
}

}  // namespace
}  // namespace pava
