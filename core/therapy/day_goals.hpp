#pragma once
// Day goals: how many trials to do today in one kind of step (30, 50 or 100, in blocks of 10),
// kept per client and kind. A day goal says how much to practise, never when a step is passed.
// "Today" is the UTC day of the records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"

namespace mw {

// "iso", "syl", "word", "phr" or "" (ear training, story and anything else have no day goal).
std::string goalGroup(std::string_view step);
// "Isolation", "Syllables", "Words", "Phrases & Sentences".
std::string goalGroupName(std::string_view group);
// The client's goal for the group: `dayGoals[group]`, else an older single `dayGoal`, else 30;
// any value but 30, 50 or 100 counts as absent.
int dayGoal(const json& client, std::string_view group);

struct GoalSuggestion {
  int trials;
  std::string reason;
};
// A suggestion for the setup field, or nothing for a step without a group. An adult counts as
// 30 years old; `dob` is the client's date of birth.
std::optional<GoalSuggestion> goalSuggestion(const json& client, std::string_view group, int64_t nowMs);

// What today's count reads (goal30Today): the trials of the client's records of today with
// this sound, plus the running session's own unless it is stored already.
struct TodayCountInput {
  std::string sound, level;   // the running step (its saved level)
  bool blockScreen = false;   // syllable, phrase and sentence blocks: records of the same step
  bool privateLibrary = false;
  int running = 0;            // trials of the running session (or block) not stored yet
  std::string today;          // UTC day
};
// Nothing when the step is not counted (no counter, no window).
std::optional<int> todayCount(const json& client, const TodayCountInput& in);

// When the goal window first opens in a session: at the goal, or, once the goal is already
// reached (a second session of the day), at the next multiple of 10 above the count.
int firstThreshold(int count, int goal);
// "➕ Do 10 more": the next multiple of 10 above the count.
int tenMoreThreshold(int count);

// Texts of the goal window and counters.
std::string goalWindowHeading(int count, int goal);
std::string goalWindowText(std::string_view group, int goal);
// "Today 12 / 30", with " ✓" once reached.
std::string todayCounterText(int count, int goal);
// "sounds", "phrases / sentences", "syllables" or "words": what "Do 10 more" names.
std::string tenMoreWhat(std::string_view group, bool blockScreen);

}  // namespace mw
