#pragma once
// The progress line of the home agenda: where a client stands on the current sound's ladder.
#include <string>

#include "command/command.hpp"
#include "therapy/ladder.hpp"

namespace mw {

struct TherapyProgress {
  bool started = false;
  std::string sound, step, stepLabel, detail;
  int stepPct = 0, pathPct = 0, doneN = 0, total = 0;
};
// Read-only. The current sound and step: lastTherapyState, else the newest session record;
// nothing started without either. `localToday` is the local day (the syllable path's days).
TherapyProgress therapyProgress(const json& client, const std::string& localToday, const LadderOptions& ladder = {});
json progressJson(const TherapyProgress& p);

// The colour of a percentage: red at 0, amber at 35, lime at 70, green at 100, linear between.
std::string therapyProgressColor(double percent);

}  // namespace mw
