/*
 * Carries a therapy session through its item queue, rewards, day-goal window, scored blocks and
 * final save. The functions share one mutable TherapySession and return JSON dialogs or screen
 * models for the caller to show. A scored block is stored by finishBlock, which sets trialSaved; a
 * later saveSession then closes the session without storing those trials again. Both passing paths
 * go through markStepDone and put its result in stepPassed, which also keeps goalWindow quiet.
 * After a record is stored the client is read again, because the pass rules count stored sessions,
 * the new one included.
 */
#include "therapy/session_flow.hpp"

#include <array>

#include "command/context.hpp"
#include "data/therapy_db.hpp"
#include "library/library_content.hpp"
#include "library/matching.hpp"
#include "library/words.hpp"
#include "security/audit.hpp"
#include "therapy/client_fields.hpp"
#include "therapy/day_goals.hpp"
#include "therapy/days.hpp"
#include "therapy/ladder.hpp"
#include "therapy/markup.hpp"
#include "therapy/screen_model.hpp"
#include "therapy/session_records.hpp"
#include "therapy/sounds.hpp"
#include "therapy/step_locks.hpp"
#include "therapy/therapy_store.hpp"

namespace mw::therapy {
namespace {

const std::array<const char*, 6> kAdultRewardMessages = {
    "Excellent focus! Your motor planning is getting stronger.",
    "Great articulation! You are building new neural pathways.",
    "Outstanding effort! Keep up the fantastic work.",
    "You're crushing it! Muscle memory is improving.",
    "Brilliant! Every repetition makes it more automatic.",
    "Strong work! Your speech is sounding clearer and more confident.",
};

// Walks from the last slot down, swapping each with a random slot at or below it: for three
// entries, slot 2 swaps with one of 0 to 2, then slot 1 with 0 or 1.
void shuffle(Context& ctx, json& list) {
  for (size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[ctx.random().below(static_cast<uint32_t>(i))]);
}

}  // namespace

LadderOptions pictureLadder(Context& ctx, const json& client) {
  LadderOptions options;
  // The callback refers to ctx, so the options must not outlive it, but owns a copy of the client,
  // so later changes to the record are not seen. Steps that are not word steps, or have no
  // position, count as available.
  options.pictureStepAvailable = [&ctx, client](std::string_view sound, std::string_view step) {
    const WordStep* w = wordStep(step);
    return !w || w->position.empty() || !wordPool(ctx, client, *w, sound).empty();
  };
  return options;
}

void shuffleQueue(Context& ctx, json& queue) {
  shuffle(ctx, queue);
  orderByPicEase(queue, libraryContent(ctx));
}

json wordPool(Context& ctx, const json& client, const WordStep& step, std::string_view sound) {
  json pool = json::array();
  for (const auto& p : matchingPictures(listOf(loadDB(ctx), "pictureLibrary"), client, sound, step.position)) {
    const std::string d = textOf(p, "difficulty");
    // An empty difficulty counts as easy. For a step with multiSyllable false, an easy picture
    // gives true == false and stays, while another difficulty gives false == false and is skipped.
    // The clusters step takes both.
    const bool oneSyllable = d.empty() || d == "easy";
    if (step.id != "clusters" && oneSyllable == step.multiSyllable) continue;
    pool.push_back(p);
  }
  return pool;
}

SaveOutcome saveSession(Context& ctx, TherapySession& s, const std::string& notes, const std::string& next) {
  SaveOutcome out;
  const std::string childId = s.childId;
  const json target = s.target;
  std::string level = textOf(target, "level");
  if (level.empty()) level = "word";
  std::optional<json> client = readClient(ctx, childId);
  if (!client) {  // deleted while the session ran: nothing to store
    removeOpenSessionMarker(ctx);
    clearTherapySession(ctx);
    return out;
  }
  // A recording made without any score is kept with a record of no trials, so it stays part of
  // the client's file (and goes with it) instead of lying in the media store unreferenced.
  const bool keep = !s.trialSaved && (s.counts.trials() > 0 || s.sessionAudioId);
  // With trialSaved set, or with neither trials nor a recording, this block is skipped: recordId
  // stays empty, yet the session is still audited and closed below.
  if (keep) {
    EndSave extra{s.masteredToday, s.tokensTarget, s.rewardsEarned, s.startMs, notes, next, std::nullopt,
                  s.sessionAudioId};
    json record = endSaveRecord(ctx, *client, target, s.counts, extra);
    // The id is copied out before the record is moved into appendSession, and taken back if
    // storing fails.
    out.recordId = textOf(record, "id");
    if (Status st = appendSession(ctx, childId, std::move(record)); !st) {
      out.recordId.reset();
      out.dialogs.push_back(alertDialog("alert", "Could not save", st.message));
      return out;  // the session stays open (and resumable) so nothing is lost
    }
  }
  removeOpenSessionMarker(ctx);
  client = readClient(ctx, childId);
  logAction(ctx, "therapy_session", "child", childId, textOf(*client, "name"),
            therapySessionDetails(target, level, s.counts));
  // The dialogs below still need the session's values, so they are copied before
  // clearTherapySession; stepPassed is then written back into s.
  const TherapySession finished = s;
  const std::string sound = textOf(target, "sound"), step = s.curStep;
  clearTherapySession(ctx);
  s.stepPassed = finished.stepPassed;
  // A saved word session that completes three good days locks its position at once.
  const WordStep* w = wordStep(step);
  const auto lock = stepDoneRecord(*client, sound, step);
  // A step with a lock record qualifies only if that record carries unlockedAt, so a reopened step
  // can be locked again while a locked one is left alone. If markStepDone fails, control falls
  // through to the daily dialog.
  if (w && (!lock || lock->unlockedAt) && wordStepMastered(*client, sound, step)) {
    StepDoneOutcome done =
        markStepDone(ctx, childId, sound, step, "80% on 3 days in a row", false, pictureLadder(ctx, *client));
    if (done.status) {
      s.stepPassed = done.passed;
      if (done.certificate) out.dialogs.push_back({{"kind", "certificate"}, {"certificate", *done.certificate}});
      out.dialogs.push_back(dialog(Question{
          "positionMastered", "Position mastered",
          "🏆 <strong>" + escapeMarkup(stepLabelOf(step)) + "</strong> for /" + soundLower(sound) +
              "/ is <strong>mastered</strong> (80% on 3 days in a row).<br><br>🔒 This position is now locked." +
              (done.passed.next ? " Next: <strong>" + escapeMarkup(stepLabelOf(*done.passed.next)) + "</strong>." : ""),
          {"✅ Finish & go on"}, ""}));
      return out;  // no "come back tomorrow" on top of a pass
    }
  }
  if (finished.masteredToday) out.dialogs.push_back(masteryDialog("daily", *client, finished));
  return out;
}

// A block completely scored: its record, then the phrase and sentence pass rule — the block
// reaches 80% and the record before it (after any unlock) too, on another UTC day. The same day
// gives the daily dialog and ends the session; anything else the block result.
json finishBlock(Context& ctx, TherapySession& s) {
  json dialogs = json::array();
  json record = blockRecord(ctx, s.stageType, s.target, s.counts);
  // The percent and the day are read now because the record is moved away when it is stored.
  const int pct = recordPercent(record);
  const std::string day = recordUtcDay(record), sound = s.curSound, step = s.curStep, childId = s.childId;
  if (Status st = appendSession(ctx, childId, std::move(record)); !st) {
    dialogs.push_back(alertDialog("alert", "Could not save", st.message));
    return dialogs;
  }
  // Tells saveSession that these counts are stored, so ending the session adds no second record
  // for them.
  s.trialSaved = true;
  const std::optional<json> client = readClient(ctx, childId);
  // Records made at or before the last unlock do not count, so a reopened step needs two new
  // blocks to pass.
  const auto since = lastUnlock(*client, sound, step);
  std::vector<json> records;
  forEachSession(*client, [&](const json& r) {
    const auto when = recordTime(r);
    if (textOf(r, "sound") == sound && textOf(r, "level") == step && when && (!since || *when > *since))
      records.push_back(r);
  });
  // The last entry is taken to be the block just appended, and only its direct neighbour counts:
  // after 90, 70 and now 80, the 70 is compared and the step does not pass.
  const json* previous = records.size() >= 2 ? &records[records.size() - 2] : nullptr;
  if (pct >= 80 && previous && recordPercent(*previous) >= 80) {
    // For example, 85 yesterday and 80 today lock the step, while the same scores on one UTC day
    // give the daily dialog.
    if (recordUtcDay(*previous) != day) {
      StepDoneOutcome done = markStepDone(ctx, childId, sound, step, "80% on 2 different days", false,
                                          pictureLadder(ctx, *client));
      if (done.status) {
        s.finishing = true;
        s.stepPassed = done.passed;
        if (done.certificate) {
          json cert = *done.certificate;
          cert["stageName"] = step == "phrase" ? "PHRASE MASTERY — /" + sound + "/" : "STAGE MASTERY";
          dialogs.push_back({{"kind", "certificate"}, {"certificate", cert}});
        }
        json d = masteryDialog("permanent", *client, s);
        d["message"] = d["message"].get<std::string>() + "<br><br>" + lockLine(done.passed.next);
        d["buttons"] = json::array({"✅ Finish & go on"});
        dialogs.push_back(d);
        return dialogs;
      }
    } else {
      const TherapySession finished = s;
      for (const auto& d : saveSession(ctx, s, "", "").dialogs) dialogs.push_back(d);
      dialogs.push_back(masteryDialog("daily", *client, finished));
      return dialogs;
    }
  }
  const std::string p = std::to_string(pct);
  // A score of 80 or more gets here when no earlier block counts, when the earlier one was below
  // 80, or when locking failed.
  dialogs.push_back(pct >= 80 ? dialog(Question{"trialResult", "Great Job!",
                                                "You scored <strong>" + p +
                                                    "%</strong>!<br><br>You need to pass this step again on a "
                                                    "<strong>different day</strong> to earn the certificate.",
                                                {"Close", "Try Again"}, ""})
                              : dialog(Question{"trialResult", "Keep Practicing!",
                                                "You scored <strong>" + p +
                                                    "%</strong>.<br><br>You need 8 Independent responses (80%) to "
                                                    "pass. Give it another try!",
                                                {"Close", "Try Again"}, ""}));
  dialogs.back()["icon"] = pct >= 80 ? "🌟" : "💪";
  return dialogs;
}

std::optional<json> lockGuard(Context& ctx, TherapySession& s) {
  const std::optional<json> client = readClient(ctx, s.childId);
  if (!client || !isStepDone(*client, s.curSound, s.curStep)) return std::nullopt;
  return screenModel(ctx, s, json::array({dialog(lockGuardQuestion(ctx, *client, s.curSound, s.curStep))}));
}

void nextItem(Context& ctx, TherapySession& s) {
  if (s.screen != "therapy") return;
  // With five pictures, index 4 becomes 5, the queue is reshuffled and the index returns to 0. An
  // empty queue also ends at index 0.
  if (++s.index >= s.queue.size()) {  // a session never runs out of pictures
    shuffleQueue(ctx, s.queue);
    s.index = 0;
  }
}

// An adult gets a random message and the token count goes back to 0 here; for others rewardOpen is
// set and the tokens are left as they are. Without a chosen reward the overlay has a general
// message and a null imageId.
json rewardDialog(Context& ctx, TherapySession& s, const json& client) {
  s.rewardsEarned += 1;
  if (isAdultClient(client)) {
    s.tokensEarned = 0;
    return alertDialog("reward", "Great Job!",
                       kAdultRewardMessages[ctx.random().below(static_cast<uint32_t>(kAdultRewardMessages.size()))]);
  }
  s.rewardOpen = true;
  const json* r = chosenReward(s, client);
  json d = {{"kind", "rewardOverlay"},
            {"title", "🎉 Reward earned!"},
            {"message", r ? "You earned: " + escapeMarkup(rewardName(r)) : "Great work!"},
            {"imageId", r ? json(textOf(*r, "imageId")) : json(nullptr)},
            {"buttons", json::array({"Keep going"})}};
  return d;
}

// Sets goalWindowOpen only when a window is returned, so a call that finds too few can be
// repeated. The trigger is goalThreshold, while the texts use dayGoal: with a threshold of 20, a
// count of 19 gives nothing and 20 opens the window.
std::optional<json> goalWindow(Context& ctx, TherapySession& s, const json& client) {
  if (s.finishing || s.stepPassed || s.masteredToday || s.endDialogOpen || s.goalWindowOpen) return std::nullopt;
  auto count = todaysCount(ctx, s, client);
  if (!count || *count < s.goalThreshold) return std::nullopt;
  const std::string group = sessionGroup(s);
  const int goal = dayGoal(client, group);
  s.goalWindowOpen = true;
  return json{{"kind", "dayGoal"},
              {"icon", "🎉"},
              {"title", goalWindowHeading(*count, goal)},
              {"message", goalWindowText(group, goal)},
              {"buttons", json::array({"➕ Do 10 more", "➡️ Choose the next step", "⏹ End session"})}};
}

}  // namespace mw::therapy
