#pragma once
// Percentages as people read them: 100 × part ÷ whole rounded half up, in whole numbers, so that
// 2 of 3 is 67 and 1 of 8 is 13 (12.5 goes up). Integer arithmetic: no floating-point surprises.
#include <cstdint>

namespace mw {

// 0 when there is no whole; part and whole are counts (never negative).
constexpr int roundedPercent(int64_t part, int64_t whole) {
  if (whole <= 0 || part < 0) return 0;
  return static_cast<int>((200 * part + whole) / (2 * whole));
}

}  // namespace mw
