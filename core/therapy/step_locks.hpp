#pragma once
// Locks on passed steps: the one writer of step-done records (markStepDone), the hard unlock,
// the lock guard's question, and the open-session marker that lets an unfinished session be
// continued after the program was closed.
//
// Open-session marker (protected key vorta_open_session): {userId, childId, name, sound, level,
// label, at} — the account, the client, the client's display name, sound, step, step label and
// the start time. Written when a session starts, removed first when it is saved or cancelled.
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "therapy/ladder.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

// The step of a session that was just passed.
struct StepPassed {
  std::string childId, sound, level;
  std::optional<std::string> next;
};

struct StepDoneOutcome {
  Status status;
  StepPassed passed;
  // {childName, stageName, clinicianName} when the certificate opens (a first pass that is no
  // skip, on any step but ear training, which shows its own).
  std::optional<json> certificate;
};
// Locks a passed step: one step-done record {date, how, by} and one "step_done" entry. The next
// step is the client's current step with `keepNext`, else the next open step, which then
// becomes the client's current step.
StepDoneOutcome markStepDone(Context& ctx, std::string_view clientId, std::string_view sound, std::string_view step,
                             std::string_view how, bool keepNext, const LadderOptions& ladder = {});

// "Monosyllabic Words · Beginning for /s/" (escaped for the dialog).
std::string stepWhat(std::string_view step, std::string_view sound);

struct Question {
  std::string kind, title, message;
  std::vector<std::string> buttons;
  std::string mustEqual;  // the word to type, "" when nothing is typed
};
// The hard-unlock prompt for a done step, or nothing for a person who opens steps freely.
std::optional<Question> unlockQuestion(Context& ctx, const json& client, std::string_view sound, std::string_view step);
// Reopens the step in the client record (the step-done record gets unlockedAt/unlockedBy; stage
// progress loses `mastered` and keeps its pass days as old ones). Audit lines are the caller's:
// hardUnlockAudit, once the change is stored.
void applyHardUnlock(Context& ctx, json& client, std::string_view sound, std::string_view step);
void hardUnlockAudit(Context& ctx, const json& client, std::string_view sound, std::string_view step);

// The lock guard's question once the running step is done.
Question lockGuardQuestion(Context& ctx, const json& client, std::string_view sound, std::string_view step);

json openSessionMarker(Context& ctx, const json& client, std::string_view sound, std::string_view step);
// The resume question for the signed-in person, at most once while they are signed in; nothing
// while `sessionRunning`, for a marker of another account, or when there is none (a marker of
// a client that no longer exists is removed).
std::optional<Question> resumeQuestion(Context& ctx, bool sessionRunning);
// The answer: the marker goes either way; Continue makes the marker's step the client's current
// step and answers the client id whose setup opens.
std::optional<std::string> answerResume(Context& ctx, bool continueSession);

}  // namespace mw
