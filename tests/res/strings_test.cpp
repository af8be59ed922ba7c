/*
 * Checks that the out-of-memory number gives its Japanese text and number 1 an empty string.
 */
#include <gtest/gtest.h>

#include "res/strings.h"

namespace pava {
namespace {

TEST(StringTable, LooksUpByNumberAndFormats) {
  EXPECT_EQ(LoadString(IDS_NO_MEMORY), "メモリが足りません");
  EXPECT_TRUE(LoadString(1).empty());
}

}  // namespace
}  // namespace pava
