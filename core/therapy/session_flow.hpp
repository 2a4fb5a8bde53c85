#pragma once
// The steps a session takes between the commands' answers: the word queue, the end save and the
// checks that follow it, a finished block and its pass rule, the reward, the day-goal window and
// the lock guard.
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "therapy/ladder.hpp"
#include "therapy/mastery.hpp"
#include "therapy/runner.hpp"

namespace mw {

class Context;

namespace therapy {

// The word step's pictures: tagged with the sound in the step's position (any for Cluster
// Words), active, within the client's own folder when it has one, of the step's length.
json wordPool(Context& ctx, const json& client, const WordStep& step, std::string_view sound);
// The ladder as this client's pictures allow: a word position step is offered only when its pool
// has a picture. (Cluster Words stays offered until cluster words can be told apart.)
LadderOptions pictureLadder(Context& ctx, const json& client);
// Shuffled, then easy-to-picture words first.
void shuffleQueue(Context& ctx, json& queue);
// The next picture; past the end the queue is shuffled again, so a session never runs out.
void nextItem(Context& ctx, TherapySession& s);

struct SaveOutcome {
  std::optional<std::string> recordId;
  json dialogs = json::array();
};
// The end save: one record when there is something to keep, the audit line, the marker gone,
// then the checks that follow a saved word session. The session is over afterwards, unless the
// record could not be stored (then it stays open and resumable).
SaveOutcome saveSession(Context& ctx, TherapySession& s, const std::string& notes, const std::string& next);
// A fully scored block: its record and the pass rule of phrases and sentences; the dialogs.
json finishBlock(Context& ctx, TherapySession& s);

// The lock guard's question when the running step is done, else nothing.
std::optional<json> lockGuard(Context& ctx, TherapySession& s);
json rewardDialog(Context& ctx, TherapySession& s, const json& client);
// The day-goal window when the count reached the threshold and no pass is in progress.
std::optional<json> goalWindow(Context& ctx, TherapySession& s, const json& client);

}  // namespace therapy
}  // namespace mw
