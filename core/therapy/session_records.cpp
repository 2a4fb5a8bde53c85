/*
 * Builds the JSON records that describe therapy trials, and the matching audit text. Both builders
 * start from coreRecord, which makes a new id, takes the time from the context's clock and names
 * the signed-in person; endSaveRecord then adds the closing data. Nothing is stored here: the
 * caller gets the record and has to append it.
 */
#include "therapy/session_records.hpp"

#include <climits>

#include "command/context.hpp"
#include "data/ids.hpp"
#include "therapy/client_fields.hpp"
#include "therapy/days.hpp"
#include "util/clock.hpp"
#include "util/percent.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

// The text in `nobody` is used unless there is both a user id and a non-empty name. With 3
// independent, 1 cued and 0 incorrect, trials is 4 and independentPct 75.
json coreRecord(Context& ctx, const std::string& level, const json& target, const Counts& counts,
                const char* nobody) {
  const std::string& name = ctx.session().name;
  return {{"id", uid(ctx, "sess_")},
          {"date", isoTime(ctx.clock().nowMs())},
          {"level", level},
          {"target", target},
          {"sound", textOf(target, "sound")},
          {"independent", counts.independent},
          {"cued", counts.cued},
          {"incorrect", counts.incorrect},
          {"trials", counts.trials()},
          {"independentPct", roundedPercent(counts.independent, counts.trials())},
          {"clinician", ctx.session().userId && !name.empty() ? name : nobody}};
}

json orNull(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

json blockRecord(Context& ctx, const std::string& level, const json& target, const Counts& counts) {
  return coreRecord(ctx, level, target, counts, "Clinician");
}

json endSaveRecord(Context& ctx, const json& client, const json& target, const Counts& counts, const EndSave& extra) {
  std::string level = textOf(target, "level");
  if (level.empty()) level = "word";
  json r = coreRecord(ctx, level, target, counts, "unknown");
  // A clock set back during the session gives 0, not a negative time. Adding 500 below does the
  // rounding: 1499 ms become 1 second, 1500 become 2.
  const int64_t elapsed = std::max<int64_t>(0, ctx.clock().nowMs() - extra.startMs);
  r["masteredToday"] = extra.masteredToday;
  r["tokensTarget"] = extra.tokensTarget;
  r["rewardsEarned"] = extra.rewardsEarned;
  r["durationSec"] = (elapsed + 500) / 1000;
  r["slpObservations"] = trimmed(extra.slpObservations);
  r["nextSessionNotes"] = trimmed(extra.nextSessionNotes);
  r["storyTitle"] = orNull(extra.storyTitle);
  r["audioId"] = orNull(extra.audioId);
  // The newest baseline of the sound (records from other computers may come in any order).
  std::optional<std::string> baseline;
  int64_t newest = INT64_MIN;
  forEachSession(client, [&](const json& s) {
    auto when = recordTime(s);
    // An entry without an id or a readable time cannot be the baseline. Starting from INT64_MIN
    // lets the first usable one in, and >= lets the later entry win when times are equal.
    if (isTrue(s, "isBaseline") && textOf(s, "sound") == textOf(target, "sound") && !textOf(s, "id").empty() && when &&
        *when >= newest) {
      newest = *when;
      baseline = textOf(s, "id");
    }
  });
  if (baseline) r["baselineSessionId"] = *baseline;
  return r;
}

std::string therapySessionDetails(const json& target, const std::string& level, const Counts& counts) {
  const std::string position = textOf(target, "position");
  return textOf(target, "sound") + (position.empty() ? "" : "-" + position) + " [" + asciiUpper(level) + "] • " +
         std::to_string(counts.independent) + " indep / " + std::to_string(counts.cued) + " cued / " +
         std::to_string(counts.incorrect) + " miss";
}

}  // namespace mw
