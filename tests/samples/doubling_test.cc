// The doubling function of the doubler sample. This file is built with the
// undefined-behaviour sanitizer where the compiler has it, so a version that
// overflows a signed shift or multiplication fails here even when its result
// happens to come out right.
#include "doubling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

struct DoublingCase {
  int32_t value;
  int32_t expected;
};

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(SamplesDoubling, ShiftsLeftOneBitInTwosComplement) {
  const DoublingCase cases[] = {
      {1, 2},
      {0, 0},
      {-3, -6},
      {-1, -2},
      {int32_t{1} << 30, kMin},        // into the sign bit
      {-(int32_t{1} << 30), kMin},     // stays in range
      {kMin, 0},                       // the only set bit is lost
      {kMax, -2},                      // 0x7fffffff -> 0xfffffffe
      {(int32_t{1} << 30) + 5, kMin + 10},
      {kMin + 1, 2},                   // 0x80000001 -> 0x00000002
  };
  for (const DoublingCase& c : cases) {
    EXPECT_EQ(double_value(c.value), c.expected) << "double_value(" << c.value << ")";
  }
}

}  // namespace
