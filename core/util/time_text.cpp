/*
 * Converts between epoch milliseconds and text: parsing yields an absolute time, while the local
 * functions show it in the computer's zone. The parser checks a fixed 19-character date and time,
 * then an optional fraction, then a required zone, and accepts nothing after that.
 */
#include "util/time_text.hpp"

#include <cstdio>
#include <ctime>

namespace mw {
namespace {

std::tm localParts(int64_t epochMs) {
  std::time_t secs = static_cast<std::time_t>(epochMs / 1000);
  // Rounds down before the epoch: -1 ms belongs to second -1, not to second 0.
  if (epochMs % 1000 < 0) secs -= 1;
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

// Checks its own bounds, so callers may ask past the end; `out` means something only when it
// returns true.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::optional<int64_t> parseIsoTime(std::string_view s) {
  int y, mo, d, h, mi, sec;
  // The size test must come before the first s[...] lookup, which has no bounds check.
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d) || s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) ||
      s[16] != ':' || !digits(s, 17, 2, sec))
    return std::nullopt;
  size_t at = 19;
  int millis = 0;
  if (at < s.size() && s[at] == '.') {
    size_t start = ++at;
    int scale = 100;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      millis += (s[at] - '0') * scale;
      // The scale reaches 0 after three digits, so further ones are read but add nothing: ".5" is
      // 500 and ".1239" is 123.
      scale /= 10;
      ++at;
    }
    if (at == start) return std::nullopt;
  }
  int offsetMinutes = 0;
  if (at < s.size() && s[at] == 'Z') {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh, om;
    if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om))
      return std::nullopt;
    offsetMinutes = (s[at] == '+' ? 1 : -1) * (oh * 60 + om);
    at += 6;
  } else {
    return std::nullopt;
  }
  if (at != s.size() || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  // timegm reads the fields as UTC whatever the computer's zone; taking off the offset turns
  // 21:49:41+01:00 into 20:49:41Z.
  return (int64_t(timegm(&tm)) - int64_t(offsetMinutes) * 60) * 1000 + millis;
}

std::string localDate(int64_t epochMs) {
  std::tm tm = localParts(epochMs);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string localClockTime(int64_t epochMs) {
  std::tm tm = localParts(epochMs);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

int localYear(int64_t epochMs) { return localParts(epochMs).tm_year + 1900; }

}  // namespace mw
