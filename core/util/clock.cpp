/*
 * Writes a millisecond count as a fixed-form UTC text.
 */
#include "util/clock.hpp"

#include <ctime>
#include <cstdio>

namespace mw {

std::string isoTime(int64_t epochMs) {
  std::time_t secs = static_cast<std::time_t>(epochMs / 1000);
  int millis = static_cast<int>(epochMs % 1000);
  // Division truncates towards zero, so -1 ms gives second 0 and -1; this makes it 999 ms of
  // second -1.
  if (millis < 0) {
    millis += 1000;
    secs -= 1;
  }
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

}  // namespace mw
