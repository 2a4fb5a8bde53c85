/*
 * Converts between record times, calendar days and day differences. Record dates are parsed before
 * their text is used, and day differences go through a whole day number so that month and year
 * ends need no special handling.
 */
#include "therapy/days.hpp"

#include <ctime>

#include "util/clock.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

std::optional<int64_t> dayNumber(std::string_view d) {
  // The exact length keeps out full record times, which would otherwise get a second time part
  // appended.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return std::nullopt;
  auto parsed = parseIsoTime(std::string(d) + "T00:00:00Z");
  if (!parsed) return std::nullopt;
  // The time is UTC midnight, so the division leaves no remainder, even before 1970.
  return *parsed / 86'400'000;
}

}  // namespace

std::string utcDay(int64_t epochMs) { return isoTime(epochMs).substr(0, 10); }
std::string localDay(int64_t epochMs) { return localDate(epochMs); }
std::string utcDay(const Clock& clock) { return utcDay(clock.nowMs()); }
std::string localDay(const Clock& clock) { return localDay(clock.nowMs()); }

std::optional<int64_t> recordTime(const json& record) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find("date");
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return parseIsoTime(it->get_ref<const std::string&>());
}

std::string recordUtcDay(const json& record) {
  // This check also guarantees that `date` exists and is a text, which the const lookup below
  // relies on.
  if (!recordTime(record)) return {};
  return record["date"].get_ref<const std::string&>().substr(0, 10);
}

std::optional<int64_t> daysBetween(std::string_view a, std::string_view b) {
  auto da = dayNumber(a), db = dayNumber(b);
  if (!da || !db) return std::nullopt;
  // From "2026-02-27" to "2026-03-01" is 2; swapped arguments give -2.
  return *db - *da;
}

}  // namespace mw
