/*
 * Decides the pass rules from two sources: the live list of scores and the client's stored session
 * records. dailyMasteryMet and blockPills read the live list, both in blocks of 10. For stored
 * records the path runs from lastUnlock, which gives the cut-off time, through goodDays and
 * longestDayRun to wordPosMastery, which turns a run of three days into a pass. wordStepMastered
 * follows that path for one step id of the step table. The history and the client are only read
 * here.
 */
#include "therapy/mastery.hpp"

#include <algorithm>

#include "therapy/client_fields.hpp"
#include "therapy/days.hpp"
#include "util/percent.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// A cued answer is good enough for the blocks of 10, but recordPercent counts independent answers
// alone, so the two rules can judge the same scores differently.
bool goodScore(Response r) { return r == Response::Independent || r == Response::Cued; }

// wordStep hands out pointers into this table; they stay valid because it is constant and lives as
// long as the program.
const std::vector<WordStep> kWordSteps = {
    {"word-i", "word", "initial", false, "Monosyllabic Words · Beginning", "1 syllable · sound at the start"},
    {"word-f", "word", "final", false, "Monosyllabic Words · End", "1 syllable · sound at the end"},
    {"wordm-i", "word-clusters", "initial", true, "Multisyllabic Words · Beginning", "2+ syllables · sound at the start"},
    {"wordm-f", "word-clusters", "final", true, "Multisyllabic Words · End", "2+ syllables · sound at the end"},
    {"wordm-m", "word-clusters", "medial", true, "Multisyllabic Words · Middle", "2+ syllables · sound in the middle"},
    {"clusters", "clusters", "", false, "Cluster Words", "Highest TMS load"},
};

bool afterSince(const json& record, std::optional<int64_t> sinceMs) {
  // Without a cut-off every record passes. With one, a record whose time can't be read is left
  // out, and so is one dated exactly at the cut-off.
  if (!sinceMs) return true;
  auto t = recordTime(record);
  return t && *t > *sinceMs;
}

}  // namespace

std::optional<Response> responseFromName(std::string_view name) {
  if (name == "independent") return Response::Independent;
  if (name == "cued") return Response::Cued;
  if (name == "incorrect") return Response::Incorrect;
  return std::nullopt;
}

const char* responseName(Response r) {
  switch (r) {
    case Response::Independent: return "independent";
    case Response::Cued: return "cued";
    case Response::Incorrect: return "incorrect";
  }
  return "incorrect";
}

bool dailyMasteryMet(const std::vector<Response>& history) {
  const size_t n = history.size();
  // The rule can only turn true on a full block: after 30, 40 or 50 scores, not after 35.
  if (n < 30 || n % 10 != 0) return false;
  for (size_t block = 0; block < 3; ++block) {
    // The window is the last 30 scores, not a fixed set: with 40 scores the blocks start at 10, 20
    // and 30. Each block must pass by itself, so 10, 10 and 7 good scores fail although 27 of 30
    // are good.
    const auto from = history.begin() + static_cast<long>(n - 30 + block * 10);
    if (std::count_if(from, from + 10, goodScore) < 8) return false;
  }
  return true;
}

int64_t recordTrials(const json& record) {
  // A stored 0 is taken as it is; a missing or negative value falls back to the sum of the counts.
  if (auto t = countOf(record, "trials"); t && *t >= 0) return *t;
  int64_t sum = 0;
  for (const char* k : {"independent", "cued", "incorrect"})
    if (auto c = countOf(record, k); c && *c > 0) sum += *c;
  return sum;
}

int recordPercent(const json& record) {
  if (auto p = countOf(record, "independentPct")) return static_cast<int>(*p);
  return roundedPercent(countOf(record, "independent").value_or(0), recordTrials(record));
}

const std::vector<WordStep>& wordSteps() { return kWordSteps; }

const WordStep* wordStep(std::string_view id) {
  for (const auto& w : kWordSteps)
    if (w.id == id) return &w;
  return nullptr;
}

bool isWordPositionStep(std::string_view id) {
  const WordStep* w = wordStep(id);
  return w && !w->position.empty();
}

std::vector<std::string> goodDays(const json& client, std::string_view sound, std::string_view position,
                                  std::string_view level, std::optional<int64_t> sinceMs, bool withBaseline) {
  std::vector<std::string> days;
  forEachSession(client, [&](const json& r) {
    if (textOf(r, "sound") != sound || !afterSince(r, sinceMs)) return;
    const std::string day = recordUtcDay(r);
    if (day.empty()) return;
    if (isTrue(r, "isBaseline")) {
      // A baseline result can only stand for a day of level "word" at a named position.
      if (!withBaseline || level != "word" || position.empty()) return;
      const json* results = objectOf(r, "positionResults");
      const json* res = results ? objectOf(*results, position) : nullptr;
      if (!res) return;
      const int64_t total = countOf(*res, "total").value_or(0);
      // The stored percentage wins over correct out of total. With 3 trials all must be right, as
      // 2 of 3 is below 80; with 5, 4 are enough.
      const int64_t pct = countOf(*res, "accuracyPct").value_or(roundedPercent(countOf(*res, "correct").value_or(0), total));
      if (total >= 3 && pct >= 80) days.push_back(day);
      return;
    }
    if (textOf(r, "level") != level || recordTrials(r) < 3) return;
    const json* target = objectOf(r, "target");
    const std::string pos = target ? textOf(*target, "position") : "";
    // A record that names no position counts for whichever position is asked for.
    if (!position.empty() && !pos.empty() && pos != position) return;
    if (recordPercent(r) >= 80) days.push_back(day);
  });
  // Sorting brings equal days together, which unique needs. longestDayRun depends on both: a
  // repeated day is 0 days apart from its neighbour and would restart the run.
  std::sort(days.begin(), days.end());
  days.erase(std::unique(days.begin(), days.end()), days.end());
  return days;
}

int longestDayRun(const std::vector<std::string>& days) {
  int best = days.empty() ? 0 : 1, run = best;
  for (size_t i = 1; i < days.size(); ++i) {
    // Any gap restarts the run at 1: for the 3rd, 4th, 6th, 7th and 8th of a month the run goes 1,
    // 2, 1, 2, 3 and the best is 3.
    run = daysBetween(days[i - 1], days[i]) == 1 ? run + 1 : 1;
    best = std::max(best, run);
  }
  return best;
}

std::optional<int> wordPosMastery(const json& client, std::string_view sound, std::string_view position,
                                  std::string_view level, std::optional<int64_t> sinceMs) {
  // The 80 is a fixed mark for a pass, not the percentage the client reached.
  if (longestDayRun(goodDays(client, sound, position, level, sinceMs, true)) >= 3) return 80;
  return std::nullopt;
}

std::optional<int64_t> lastUnlock(const json& client, std::string_view sound, std::string_view step) {
  // An unlock time that is absent or unreadable in the step-done record doesn't end the search;
  // the stage progress is tried next.
  if (auto done = stepDoneRecord(client, sound, step); done && done->unlockedAt)
    if (auto t = parseIsoTime(*done->unlockedAt)) return t;
  if (const json* prog = stepProgRecord(client, sound, step))
    if (auto t = parseIsoTime(textOf(*prog, "unlockedAt"))) return t;
  return std::nullopt;
}

bool wordStepMastered(const json& client, std::string_view sound, std::string_view step) {
  const WordStep* w = wordStep(step);
  if (!w) return false;
  // Passing the last unlock as the cut-off means good days from before it no longer count, so an
  // unlocked step has to be earned again. Cluster Words has an empty position, so its records
  // count whatever their position, and baselines don't.
  return wordPosMastery(client, sound, w->position, w->level, lastUnlock(client, sound, step)).has_value();
}

BlockPills blockPills(const std::vector<Response>& history) {
  const int n = static_cast<int>(history.size());
  int set = n / 30, pos = n - 30 * set;
  // With 30 scores the division gives set 1, position 0; this steps back to set 0, position 30.
  // The 31st score then opens set 1.
  if (n > 0 && pos == 0) {  // a set just finished stays shown
    set -= 1;
    pos = 30;
  }
  // Position 30 would give block 3, which doesn't exist, so the index stops at 2.
  const int current = std::min(2, pos / 10);
  BlockPills out{set, {}};
  for (int k = 0; k < 3; ++k) {
    const int start = set * 30 + k * 10;
    // Blocks not reached yet give a negative difference, held at 0: with 12 scores the third block
    // starts at 20 and has 0 done. The iterators below are capped at the history's length for the
    // same reason.
    const int done = std::clamp(n - start, 0, 10);
    const int good = static_cast<int>(
        std::count_if(history.begin() + std::min(start, n), history.begin() + std::min(start + done, n), goodScore));
    const std::string name = "Block " + std::to_string(k + 1);
    // Full is tested before current, so the last block of a finished set shows its result. After
    // exactly 10 scores block 1 is full and block 2 is current at 0/10.
    if (done == 10) {
      const bool ok = good >= 8;
      out.pills.push_back({BlockPill::State::Full, k + 1, good, done,
                           (ok ? "✓ " : "") + name + ": " + std::to_string(good) + "/10", ok ? "good" : "short"});
    } else if (k == current) {
      // The current pill shows how many scores are in, while a full pill shows how many were good.
      out.pills.push_back({BlockPill::State::Current, k + 1, good, done, name + ": " + std::to_string(done) + "/10", ""});
    } else {
      out.pills.push_back({BlockPill::State::Later, k + 1, good, done, name, ""});
    }
  }
  return out;
}

}  // namespace mw
