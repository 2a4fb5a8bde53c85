/*
 * Picks a daily trial goal for a kind of step, counts the trials done today towards it and words
 * the result for the screen. goalGroup maps a step id to a group, and that group is the key for
 * the stored goal, the suggestion and the texts. The count comes from the client's session records
 * plus the running trials passed in, and the threshold functions turn a count into the next number
 * at which to stop.
 */
#include "therapy/day_goals.hpp"

#include <array>

#include "therapy/client_fields.hpp"
#include "therapy/days.hpp"
#include "therapy/ladder.hpp"
#include "therapy/mastery.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// substr cuts at the end of s, so a text shorter than the prefix simply compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::optional<int> goalValue(const json& holder, std::string_view member) {
  auto v = countOf(holder, member);
  if (v && (*v == 30 || *v == 50 || *v == 100)) return static_cast<int>(*v);
  return std::nullopt;
}

// Years since the date of birth (365.25-day years), or nothing when unknown.
std::optional<double> ageYears(const json& client, int64_t nowMs) {
  const std::string dob = textOf(client, "dob");
  // Only the first ten characters are used, so a longer date text still works and a shorter one
  // means unknown age.
  if (dob.size() < 10) return std::nullopt;
  auto born = parseIsoTime(dob.substr(0, 10) + "T00:00:00Z");
  // A birth date in the future counts as unknown, which keeps the age from going negative.
  if (!born || *born > nowMs) return std::nullopt;
  return double(nowMs - *born) / (365.25 * 86'400'000.0);
}

// The levels the word screen counts together.
bool wordCountedLevel(std::string_view level) {
  for (std::string_view l : {"word", "word-clusters", "clusters", "minpairs-real", "minpairs", "isolation", ""})
    if (level == l) return true;
  return false;
}

}  // namespace

std::string goalGroup(std::string_view step) {
  if (step == "isolation") return "iso";
  if (step == "phrase" || step == "sentence") return "phr";
  // Prefixes decide, so "wordm-i" and "word-clusters" are both "word", while plain "clusters"
  // matches neither here and falls to the syllable list below.
  if (startsWith(step, "word") || startsWith(step, "minpairs")) return "word";
  for (std::string_view p : {"sy-", "tv-", "vt-", "tvt-", "tvc-", "cvt-", "redup", "variegated", "intervocalic",
                             "diphthong", "cluster-logatom", "heterorganic", "clusters", "syllable", "logatom"})
    if (startsWith(step, p)) return "syl";
  return {};
}

std::string goalGroupName(std::string_view group) {
  if (group == "iso") return "Isolation";
  if (group == "syl") return "Syllables";
  if (group == "word") return "Words";
  if (group == "phr") return "Phrases & Sentences";
  return {};
}

int dayGoal(const json& client, std::string_view group) {
  // An invalid group value, such as 40, falls through to the single `dayGoal` and then to 30.
  if (const json* goals = objectOf(client, "dayGoals"))
    if (auto v = goalValue(*goals, group)) return *v;
  return goalValue(client, "dayGoal").value_or(30);
}

std::optional<GoalSuggestion> goalSuggestion(const json& client, std::string_view group, int64_t nowMs) {
  if (goalGroupName(group).empty()) return std::nullopt;
  const bool adult = isAdultClient(client);
  const std::optional<double> age = adult ? std::optional<double>(30) : ageYears(client, nowMs);
  // An unknown age does not count as young; it passes on to the choices by group.
  if (!adult && age && *age < 5) return GoalSuggestion{30, "young child (3–4 years): quality over quantity, frequent breaks"};
  if (group == "iso")
    return GoalSuggestion{30, "new sound (Isolation): lots of feedback and breaks — 100 early leads to fatigue and "
                              "practising the wrong movement"};
  if (group == "syl") return GoalSuggestion{30, "early practice (Syllables): quality over quantity"};
  if (group == "word")
    return GoalSuggestion{50, "words: steady daily practice once the sound comes reliably with light reminders"};
  // A child needs a known age of at least 6 for 100 trials; a five-year-old or a child of unknown
  // age gets 50.
  if (adult || (age && *age >= 6))
    return GoalSuggestion{100, "phrases and sentences: the sound is known, high repetition makes it automatic (motor "
                               "learning research ~100 trials)"};
  return GoalSuggestion{50, "phrases and sentences with a younger child: steady practice"};
}

std::optional<int> todayCount(const json& client, const TodayCountInput& in) {
  if (!client.is_object()) return std::nullopt;
  // Block screens compare the level exactly as stored, so a record without a level does not count
  // as "word" here.
  if (in.blockScreen) {
    int n = 0;
    forEachSession(client, [&](const json& r) {
      if (recordUtcDay(r) == in.today && textOf(r, "sound") == in.sound && textOf(r, "level") == in.level)
        n += static_cast<int>(recordTrials(r));
    });
    return n + in.running;
  }
  // Passing this check does not pool the levels: a "minpairs" session still counts only "minpairs"
  // records.
  if (in.privateLibrary || !wordCountedLevel(in.level)) return std::nullopt;
  const std::string level = in.level.empty() ? "word" : in.level;
  int n = 0;
  forEachSession(client, [&](const json& r) {
    std::string l = textOf(r, "level");
    // Records and the running step get the same default, so an empty level and "word" match each
    // other.
    if (l.empty()) l = "word";
    if (recordUtcDay(r) == in.today && textOf(r, "sound") == in.sound && l == level)
      n += static_cast<int>(recordTrials(r));
  });
  return n + in.running;
}

// With a goal of 30, a count of 12 gives 30, and counts of 30 or 34 both give 40. The result is
// above the count in both branches, so the window cannot open at once.
int firstThreshold(int count, int goal) { return count < goal ? goal : (count / 10 + 1) * 10; }
// 34 gives 34 + 10 - 4 = 40, and an exact 40 gives 50, a full ten more.
int tenMoreThreshold(int count) { return count + 10 - count % 10; }

std::string goalWindowHeading(int count, int goal) {
  return std::to_string(count) + " / " + std::to_string(goal) + " trials done today!";
}

std::string goalWindowText(std::string_view group, int goal) {
  return "Today's practice goal is reached (" + std::to_string(goal / 10) + " blocks of 10). " +
         (group == "word" ? "These words are not mastered yet — keep building them, or move on."
                          : "This step is not finished yet — practise a little more, or move on.");
}

std::string todayCounterText(int count, int goal) {
  return "Today " + std::to_string(count) + " / " + std::to_string(goal) + (count >= goal ? " ✓" : "");
}

std::string tenMoreWhat(std::string_view group, bool blockScreen) {
  if (group == "iso") return "sounds";
  if (group == "phr") return "phrases / sentences";
  // Isolation and phrases are named before this test because their groups have their own nouns
  // even on a block screen.
  if (blockScreen) return "syllables";
  return "words";
}

}  // namespace mw
