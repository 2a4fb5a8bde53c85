/*
 * Works out which dated copies are surplus and how old a recording is. It only computes: the names
 * and times are handed in, and nothing is deleted here. recordingSince builds on timeInMediaId, so
 * the age follows from the id when that carries a time.
 */
#include "security/retention.hpp"

#include <algorithm>
#include <ctime>
#include <regex>

namespace mw {

std::vector<std::string> copiesBeyondKept(std::vector<std::string> days) {
  static const std::regex day(R"(\d{4}-\d{2}-\d{2})");
  // Names that are not dates drop out first, so they neither take up a kept place nor get
  // returned.
  days.erase(std::remove_if(days.begin(), days.end(), [](const std::string& d) { return !std::regex_match(d, day); }),
             days.end());
  // Day texts sort as dates: newest first, then everything after the kept ones goes.
  std::sort(days.begin(), days.end(), std::greater<>());
  if (days.size() <= kCopiesKept) return {};
  // Nine dates return the two oldest.
  return {days.begin() + kCopiesKept, days.end()};
}

bool isErasableRecording(std::string_view id) {
  return id.rfind("rec_", 0) == 0 || id.rfind("guided_rec_", 0) == 0 || id.rfind("story-rec_", 0) == 0;
}

std::optional<int64_t> timeInMediaId(std::string_view id) {
  static const std::regex millis(R"((?:^|\D)(\d{13})$)");
  static const std::regex stamp(R"((\d{4})-(\d{2})-(\d{2})_(\d{2})-?(\d{2})-?(\d{2})$)");
  const std::string text(id);
  std::optional<int64_t> found;
  std::smatch m;
  if (std::regex_search(text, m, millis)) found = std::stoll(m[1]);
  if (std::regex_search(text, m, stamp)) {
    std::tm t{};
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    // A negative value lets mktime decide whether summer time applied.
    t.tm_isdst = -1;
    const std::time_t local = std::mktime(&t);
    if (local != -1) {
      const int64_t ms = static_cast<int64_t>(local) * 1000;
      found = found ? std::min(*found, ms) : ms;
    }
  }
  return found;
}

int64_t recordingSince(std::string_view id, std::optional<int64_t> firstSeen, int64_t now) {
  int64_t since = firstSeen.value_or(now);
  // A time in the id can only move the result earlier.
  if (auto t = timeInMediaId(id)) since = std::min(since, *t);
  return since;
}

}  // namespace mw
