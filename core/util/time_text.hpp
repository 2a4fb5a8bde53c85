#pragma once
// Record times are ISO 8601 texts in UTC; people read dates and clock times in their own zone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mw {

// "2026-12-20T20:49:41.123Z" (also without milliseconds, or with a ±hh:mm offset) → ms since
// the epoch; nothing for any other text.
std::optional<int64_t> parseIsoTime(std::string_view text);

// In the computer's time zone: "2026-12-20", "21:49:41", 2026.
std::string localDate(int64_t epochMs);
std::string localClockTime(int64_t epochMs);
int localYear(int64_t epochMs);

}  // namespace mw
