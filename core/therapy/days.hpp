#pragma once
// Two kinds of day. The pass rules, today's practice count and the daily rest use the UTC day:
// the first ten characters of a record time ("2026-12-20T23:30:00.000Z" is 2026-12-20 everywhere).
// The syllable path's good days and every date shown to a person use the computer's own
// calendar day. Every rule names which one it compares.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"

namespace mw {

class Clock;

// "YYYY-MM-DD".
std::string utcDay(int64_t epochMs);
std::string localDay(int64_t epochMs);
std::string utcDay(const Clock& clock);    // today
std::string localDay(const Clock& clock);  // today

// The UTC day of a record: the first ten characters of its `date` when that is a record time;
// "" for a record with no readable date.
std::string recordUtcDay(const json& record);
// The record's time in ms, or nothing when `date` is missing or not a record time.
std::optional<int64_t> recordTime(const json& record);

// Days between two "YYYY-MM-DD" texts (b − a); nothing when either is not such a date.
std::optional<int64_t> daysBetween(std::string_view a, std::string_view b);

}  // namespace mw
