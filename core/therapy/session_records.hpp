#pragma once
// The one writer of therapy session records (elements of a client's therapySessions).
//
// Every record:
//   id               "sess_" + a new unique id
//   date             the save moment, ISO 8601 UTC; its first ten characters are the day of
//                    every day rule
//   level            the step id (block records: the screen's step; end save: target.level,
//                    "word" when empty)
//   target           copy of the running target {sound, level, position, …}
//   sound            sound label
//   independent, cued, incorrect, trials (their sum)
//   independentPct   100 × independent ÷ trials rounded half up; 0 without trials
//   clinician        the signed-in account's name; "unknown" (end save) or "Clinician" (block
//                    records) when there is none
// End-save records (word, isolation, story without a grade, an unsaved block remainder) add:
//   masteredToday, tokensTarget, rewardsEarned, durationSec (whole seconds since the start,
//   rounded half up), slpObservations, nextSessionNotes (trimmed, may be ""), storyTitle (or
//   null), audioId (the last trial recording, or null), baselineSessionId (the newest sound
//   baseline of the same sound, when one exists)
// Other steps annotate stored records with members of their own (stepMode, counts, listening,
// selfMonitored, isColdProbe, privateLib); readers skip what they do not know.
#include <cstdint>
#include <optional>
#include <string>

#include "command/command.hpp"

namespace mw {

class Context;

struct Counts {
  int independent = 0, cued = 0, incorrect = 0;
  int trials() const { return independent + cued + incorrect; }
};

struct EndSave {
  bool masteredToday = false;
  int tokensTarget = 0, rewardsEarned = 0;
  int64_t startMs = 0;
  std::string slpObservations, nextSessionNotes;
  std::optional<std::string> storyTitle, audioId;
};

// A block record: the core members only.
json blockRecord(Context& ctx, const std::string& level, const json& target, const Counts& counts);
// An end-save record for `client` (read for its newest baseline).
json endSaveRecord(Context& ctx, const json& client, const json& target, const Counts& counts, const EndSave& extra);

// The "therapy_session" audit details: "S-initial [WORD] • 3 indep / 1 cued / 0 miss".
std::string therapySessionDetails(const json& target, const std::string& level, const Counts& counts);

}  // namespace mw
