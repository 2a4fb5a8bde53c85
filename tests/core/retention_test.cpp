// What may be kept how long: the seven newest copies, and the age of a voice recording read
// from its id or from when it was first seen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "security/retention.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

TEST(Retention, TheSevenNewestDatedCopiesStay) {
  EXPECT_TRUE(copiesBeyondKept({"2026-12-01", "2026-12-02", kBeforeRestoreCopy}).empty());
  // An eighth day removes the oldest; the before-restore copy is not a day.
  const std::vector<std::string> eight = {"2026-12-03", "2026-11-30", "2026-12-05", "2026-12-01", kBeforeRestoreCopy,
                                          "2026-12-04", "2026-12-06", "2026-12-02", "2026-12-07"};
  EXPECT_EQ(copiesBeyondKept(eight), std::vector<std::string>{"2026-11-30"});
  // Across a new year the text order is the date order.
  std::vector<std::string> turn = {"2027-01-02", "2026-12-31", "2027-01-01", "2026-12-28", "2026-12-29", "2026-12-30", "2026-12-27", "2026-12-26", "2026-12-25"};
  EXPECT_EQ(copiesBeyondKept(turn), (std::vector<std::string>{"2026-12-26", "2026-12-25"}));
}

TEST(Retention, RecordingAges) {
  setenv("TZ", "America/Toronto", 1);
  tzset();
  const int64_t now = *parseIsoTime("2026-12-21T12:00:00Z");
  const int64_t elevenDaysAgo = now - 11 * kDayMs;
  struct Case {
    std::string id;
    bool erasable;
    std::optional<int64_t> inId;
  };
  const Case cases[] = {
      {"rec_" + std::to_string(elevenDaysAgo), true, elevenDaysAgo},
      {"rec_child_1_" + std::to_string(elevenDaysAgo), true, elevenDaysAgo},
      {"guided_rec_c1_S_initial", true, std::nullopt},
      // Local 2026-12-10 07:00 in Toronto is 12:00 UTC.
      {"story-rec_c1_2026-12-10_07-00-00", true, *parseIsoTime("2026-12-10T12:00:00Z")},
      {"story-rec_c1_2026-12-10_070000", true, *parseIsoTime("2026-12-10T12:00:00Z")},
      {"rew_c1_star", false, std::nullopt},
      {"img_12345", false, std::nullopt},
      {"rec_123456789012", true, std::nullopt},  // 12 digits are no time
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isErasableRecording(c.id), c.erasable) << c.id;
    EXPECT_EQ(timeInMediaId(c.id), c.inId) << c.id;
  }
  // A recording first seen 9 days ago is kept; one whose id carries 11 days is old enough.
  EXPECT_LT(now - recordingSince("guided_rec_c1_S_initial", now - 9 * kDayMs, now), kRecordingKeepMs);
  EXPECT_GT(now - recordingSince("rec_" + std::to_string(elevenDaysAgo), now, now), kRecordingKeepMs);
  // Never seen before and no time in the id: it starts its age now.
  EXPECT_EQ(recordingSince("guided_rec_x", std::nullopt, now), now);
}

}  // namespace
}  // namespace mw
