#pragma once
// The therapy session commands. Every command of the running session answers the screen model
// (screen_model.cpp):
//   {ok, running, dialogs: [{kind, title, message, buttons, mustEqual?, …}], stepPassed?,
//    and while running: screen, label, clientName, adult, target, counts, tally, tokenBar,
//    scoringEnabled, banner, streak, hasRecording, dayCounter, blocks, item}
// A refusal is {ok: false, message[, title]}, {ok: false, status} (the setup's status line) or
// {ok: false, dialogs} (a question before the start, e.g. the typed UNLOCK).
//   startTherapy {clientId, step, sound?, position?, tokensPerReward?, rewardId?, unlock?}
//   markResponse {kind}  nextPicture  nextBlock  closeRewardOverlay  setTrialRecording {mediaId}
//   dayGoalMore  endTherapy  cancelEndSession  saveTherapySession {slpObservations?, nextSessionNotes?}
//   cancelTherapy {confirm?}  stepGoOn  answerLockGuard {choice, unlock?}  therapySession
//   therapyResumeCheck  answerResume {continue}
//   therapyLadder {clientId, sound}  therapyProgress {clientId}  dayGoalField {clientId, step}
//   setDayGoal {clientId, group, value}
#include "command/command.hpp"

namespace mw {

void registerTherapyCommands(CommandRegistry& reg);

}  // namespace mw
