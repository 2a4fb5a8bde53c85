#pragma once
// The one live therapy session of the signed-in person. Each button of a trial screen is one
// command; each answers the screen's model (therapy_commands.cpp lists the shapes). The state
// belongs to the person who started it: another sign-in, a sign-out or a lock forgets it.
//
// Life of a session: Idle → (startTherapy) Running → (daily mastery, a pass) Finishing → saved
// or cancelled → Idle. Scores move the counts; the token target opens the reward; the end
// dialog can be cancelled. Scoring is ignored while Finishing.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command/command.hpp"
#include "therapy/mastery.hpp"
#include "therapy/session_records.hpp"
#include "therapy/step_locks.hpp"

namespace mw {

class Context;

struct TherapySession {
  std::string userId;  // who runs it
  bool running = false;
  std::string childId;
  json target = json::object();  // {sound, level, position, step?}
  std::string stageType, screen, label;
  int tokensTarget = 10, tokensEarned = 0, rewardsEarned = 0;
  Counts counts;
  std::vector<Response> history;
  json queue = json::array();
  size_t index = 0;
  std::map<size_t, Response> scoredItems;  // block screens: the items of the block scored so far
  int64_t startMs = 0;
  std::optional<std::string> sessionAudioId, selectedRewardId;
  bool masteredToday = false, finishing = false, trialSaved = false, privateLibrary = false;
  int isoStreak = 0;
  std::optional<StepPassed> stepPassed;
  std::string curSound, curStep;  // the step as chosen at the start
  bool rewardOpen = false, endDialogOpen = false, goalWindowOpen = false;
  int goalThreshold = 0;
};

// The signed-in person's session (a fresh one when the person changed).
TherapySession& therapySession(Context& ctx);
void clearTherapySession(Context& ctx);

}  // namespace mw
