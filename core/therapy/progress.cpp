/*
 * Works out how far a client is on the ladder of the current sound and turns it into percentages,
 * a detail text and a colour. therapyProgress finds the sound and the saved level, maps that level
 * to a step, and asks stepFigure for the step's percentage. stepFigure picks the rule by the kind
 * of step and reads the stored records through the helpers of the mastery rules. The step's
 * percentage then counts as a fraction of one step in the path's percentage. Only a passed step
 * shows 100; an open one stops at 99.
 */
#include "therapy/progress.hpp"

#include <algorithm>
#include <cmath>

#include "therapy/client_fields.hpp"
#include "therapy/days.hpp"
#include "therapy/ladder.hpp"
#include "therapy/mastery.hpp"
#include "util/percent.hpp"

namespace mw {
namespace {

int roundHalfUp(double x) { return static_cast<int>(std::floor(x + 0.5)); }

// A saved level as the step it stands for.
std::string stepOfLevel(const std::string& level, const std::string& position) {
  // A missing or unknown position counts as the initial one. Other levels already serve as their
  // own step id.
  if (level == "word") return position == "final" ? "word-f" : "word-i";
  if (level == "word-clusters") return position == "final" ? "wordm-f" : position == "medial" ? "wordm-m" : "wordm-i";
  return level;
}

struct StepFigure {
  int pct;
  std::string detail;
};

// The syllable path's state of a step (kept by the syllable stage), or nullptr.
const json* syllableState(const json& client, const std::string& sound, const std::string& step) {
  const json* path = objectOf(client, "sylPath");
  const json* bySound = path ? objectOf(*path, sound) : nullptr;
  const json* steps = bySound ? objectOf(*bySound, "steps") : nullptr;
  return steps ? objectOf(*steps, step) : nullptr;
}

StepFigure syllableFigure(const json& client, const std::string& sound, const std::string& step,
                          const std::string& localToday) {
  const json* st = syllableState(client, sound, step);
  const std::string phase = st ? textOf(*st, "phase") : "";
  // A step with stored state but no phase yet counts as started and shows 5; without any state it
  // shows 0.
  if (!st || phase.empty() || phase == "probe") return {st ? 5 : 0, "Part 1 · Probe"};
  if (phase == "warm") return {20, "Part 2 · Warm-up"};
  if (phase == "kinds") return {20, "Part " + std::to_string(std::clamp<int64_t>(countOf(*st, "kind").value_or(1), 1, 3)) + " of 3"};
  int good = 0;
  double part = 0;
  if (const json* days = objectOf(*st, "days"))
    for (auto it = days->begin(); it != days->end(); ++it) {
      const int64_t n = countOf(*it, "n").value_or(0), ind = countOf(*it, "ind").value_or(0);
      // The same as 80% or more independent, in whole numbers without a division: 16 of 20 gives
      // 80 against 80 and passes.
      const bool isGood = n >= 20 && ind * 5 >= n * 4;
      if (isGood) ++good;
      if (it.key() == localToday && !isGood && n > 0) {
        // Today's unfinished day earns a share of the 35 points a good day is worth, growing up to
        // 20 trials: 10 trials give 17.5. Below 80% independent the share is halved, so 20 weak
        // trials also give 17.5.
        part = double(std::min<int64_t>(n, 20)) / 20.0 * 35.0;
        if (ind * 5 < n * 4) part /= 2;
      }
    }
  good = std::min(good, 2);
  // With two good days the points are complete, so today's share is dropped.
  if (good >= 2) part = 0;
  // One good day and 10 strong trials today give 30 + 35 + 17.5 = 82.5, shown as 83. Two good days
  // reach 100 and are held at 99 until the step counts as done.
  return {std::min(99, roundHalfUp(30 + 35.0 * good + part)), "Part 3 · good days " + std::to_string(good) + " of 2"};
}

// Good days (UTC) of the records of a level: a record of 80% or more.
int levelGoodDays(const json& client, const std::string& sound, const std::string& level) {
  std::vector<std::string> days;
  forEachSession(client, [&](const json& r) {
    if (textOf(r, "sound") == sound && textOf(r, "level") == level && recordTrials(r) > 0 && recordPercent(r) >= 80)
      if (std::string d = recordUtcDay(r); !d.empty()) days.push_back(d);
  });
  std::sort(days.begin(), days.end());
  // unique moves the distinct days to the front, and their number is the distance to the end it
  // returns; the vector itself isn't shortened.
  return static_cast<int>(std::unique(days.begin(), days.end()) - days.begin());
}

StepFigure stepFigure(const json& client, const std::string& sound, const std::string& step, bool done,
                      const std::string& localToday) {
  // This comes first so that a passed step shows 100 whatever its records say now.
  if (done) return {100, "Passed ✓"};
  if (step == "ear-training") {
    int n = 0;
    // A part counts as passed when its entry exists and carries no unlock time; an unlocked part
    // drops out of the count again.
    if (const json* prog = stepProgRecord(client, sound, step))
      if (const json* sub = objectOf(*prog, "sub"))
        for (const char* k : {"1", "2", "3", "4"})
          if (const json* r = objectOf(*sub, k); r && textOf(*r, "unlockedAt").empty()) ++n;
    // Two passed parts give 40 and "Part 3 of 5". The loop looks at four parts, so an open step
    // shows 80 at most.
    return {20 * n, "Part " + std::to_string(std::min(n + 1, 5)) + " of 5"};
  }
  if (step == "isolation") return {0, "Needs 14 correct in a row"};
  if (isSyllableStep(step)) return syllableFigure(client, sound, step, localToday);
  if (isWordPositionStep(step)) {
    const WordStep* w = wordStep(step);
    // Baselines are left out here, unlike in wordPosMastery, so a good baseline day can help pass
    // the step without moving this figure.
    const int k = std::min(3, longestDayRun(goodDays(client, sound, w->position, w->level,
                                                     lastUnlock(client, sound, step), false)));
    return {std::min(99, roundedPercent(k, 3)), "Good days in a row: " + std::to_string(k) + " of 3"};
  }
  if (step == "story") return {0, "Passed when you approve it in Reports"};
  // What remains needs two good days, which don't have to follow each other, and no unlock time
  // limits which records count.
  const int g = std::min(2, levelGoodDays(client, sound, step));
  return {std::min(99, roundedPercent(g, 2)), "Good days: " + std::to_string(g) + " of 2"};
}

}  // namespace

TherapyProgress therapyProgress(const json& client, const std::string& localToday, const LadderOptions& options) {
  TherapyProgress p;
  std::string level, position;
  if (auto last = lastTherapyState(client)) {
    p.sound = last->sound;
    level = last->level;
    position = last->position;
  } else if (const json& list = sessionsOf(client); !list.empty() && list.back().is_object()) {
    p.sound = textOf(list.back(), "sound");
    level = textOf(list.back(), "level");
    if (const json* t = objectOf(list.back(), "target")) position = textOf(*t, "position");
  }
  if (p.sound.empty()) return p;
  p.started = true;
  const Ladder ladder(client, p.sound, options);
  std::vector<std::string> steps;
  // An optional step joins the list only once it is done, so leaving it out never lowers the
  // path's percentage.
  for (const auto& s : ladder.steps())
    if (ladder.isDone(s) || !ladder.isOptional(s)) steps.push_back(s);
  // The fallback to the last step below needs at least one step in the list.
  if (steps.empty()) return p;
  std::vector<bool> done;
  for (const auto& s : steps) done.push_back(ladder.isDone(s));
  p.total = static_cast<int>(steps.size());
  p.doneN = static_cast<int>(std::count(done.begin(), done.end(), true));
  const std::string wanted = stepOfLevel(level, position);
  auto at = std::find(steps.begin(), steps.end(), wanted);
  // A saved step that is not on the list or already passed gives way to the first open step, and
  // to the last step when all are done. The end test must come first, since the second test uses
  // the position as an index.
  if (at == steps.end() || done[at - steps.begin()]) {
    at = steps.begin();
    while (at != steps.end() && done[at - steps.begin()]) ++at;
    if (at == steps.end()) at = steps.end() - 1;
  }
  p.step = *at;
  p.stepLabel = stepShortLabel(p.step);
  const StepFigure f = stepFigure(client, p.sound, p.step, done[at - steps.begin()], localToday);
  p.stepPct = f.pct;
  p.detail = f.detail;
  // Hundredths of a step let the open step count in part: 2 of 8 steps done and the third at 80
  // give 280 of 800, or 35%. A done step shows 100 and is already in doneN, so it adds nothing
  // here.
  const int hundredths = std::min(p.total * 100, p.doneN * 100 + (f.pct < 100 ? f.pct : 0));
  p.pathPct = roundedPercent(hundredths, int64_t(p.total) * 100);
  return p;
}

json progressJson(const TherapyProgress& p) {
  return {{"started", p.started}, {"sound", p.sound},   {"step", p.step},     {"stepLabel", p.stepLabel},
          {"stepPct", p.stepPct}, {"detail", p.detail}, {"pathPct", p.pathPct}, {"doneN", p.doneN},
          {"total", p.total}};
}

std::string therapyProgressColor(double percent) {
  struct Stop {
    double at;
    int r, g, b;
  };
  static constexpr Stop stops[] = {{0, 239, 68, 68}, {35, 245, 158, 11}, {70, 132, 204, 22}, {100, 16, 185, 129}};
  // A value that is not a finite number is treated as 0, because clamp would let a NaN through.
  const double p = std::clamp(std::isfinite(percent) ? percent : 0.0, 0.0, 100.0);
  // The index stops at 2 so that a next stop always exists. A value right on a stop stays in the
  // lower segment and still gets that stop's exact colour.
  size_t i = 0;
  while (i + 2 < std::size(stops) && p > stops[i + 1].at) ++i;
  const Stop& a = stops[i];
  const Stop& b = stops[i + 1];
  // At 50 the segment runs from 35 to 70, so t is 15/35, about 0.43, and the result is
  // rgb(197,178,16).
  const double t = (p - a.at) / (b.at - a.at);
  auto mix = [&](int x, int y) { return roundHalfUp(x + (y - x) * t); };
  return "rgb(" + std::to_string(mix(a.r, b.r)) + "," + std::to_string(mix(a.g, b.g)) + "," +
         std::to_string(mix(a.b, b.b)) + ")";
}

}  // namespace mw
