/*
 * Handles the commands of a therapy session and of the setup around it, and registers them with
 * their access rules. startTherapy checks the client, the step and the word mastery gate, builds a
 * queue of pictures or texts, and then fills the one TherapySession that therapySession(ctx) hands
 * out. The later commands work on that same session: marking a response counts it, moves on and
 * may end the session by itself, while ending by hand asks for notes first and saves in a second
 * command. They answer with screenModel, or with a refusal that leaves the counts alone. The setup
 * commands read the client's ladder, progress and day goals without needing a running session.
 */
#include "therapy/therapy_commands.hpp"

#include <algorithm>
#include <array>

#include "command/context.hpp"
#include "library/library_content.hpp"
#include "library/matching.hpp"
#include "library/sentence_blocks.hpp"
#include "library/sound_tags.hpp"
#include "library/voice.hpp"
#include "library/words.hpp"
#include "records/clients.hpp"
#include "data/media_store.hpp"
#include "data/therapy_db.hpp"
#include "records/workspaces.hpp"
#include "security/audit.hpp"
#include "therapy/client_fields.hpp"
#include "therapy/day_goals.hpp"
#include "therapy/days.hpp"
#include "therapy/ladder.hpp"
#include "therapy/markup.hpp"
#include "therapy/progress.hpp"
#include "therapy/runner.hpp"
#include "therapy/screen_model.hpp"
#include "therapy/session_flow.hpp"
#include "therapy/sounds.hpp"
#include "therapy/therapy_store.hpp"
#include "therapy/typed_words.hpp"
#include "util/percent.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

using namespace therapy;

constexpr const char* kNoSession = "No therapy session is running.";

// A missing key and a value that is not text both read as empty. Where absence itself matters, as
// with "unlock", the callers ask a.contains instead.
std::string textArg(const json& a, const char* key) {
  auto it = a.find(key);
  return it != a.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// "Setup" tokens per reward: the field read as a whole number, 10 when empty or not a number.
int tokensFromSetup(const json& args) {
  auto it = args.find("tokensPerReward");
  if (it == args.end()) return 10;
  // A whole number outside 1 to 1000 is not clamped: 0 or 5000 falls through to the final 10.
  if (it->is_number_integer() && it->get<int64_t>() > 0 && it->get<int64_t>() <= 1000) return it->get<int>();
  if (it->is_string()) {
    const std::string t = trimmed(it->get<std::string>());
    int n = 0;
    // The four-digit limit keeps n at 9999 or less, so it cannot overflow. "25 tokens" gives 25,
    // while "0" and "abc" end at 10.
    size_t i = 0;
    while (i < t.size() && i < 4 && t[i] >= '0' && t[i] <= '9') n = n * 10 + (t[i++] - '0');
    if (i > 0 && n > 0) return n;  // parseInt: leading digits count
  }
  return 10;
}

// The client the registry checked (Access::on "clientId"), read with its session records.
std::optional<json> checkedClient(Context& ctx) {
  // The checked record supplies just the id; the client is read again through it, because the
  // mastery and ladder rules need the session records too.
  const json* checked = ctx.record("clientId");
  return checked ? readClient(ctx, textOf(*checked, "id")) : std::nullopt;
}

// --- Start --------------------------------------------------------------------------------------

json startTherapy(const json& a, Context& ctx) {
  // s is not changed until every check and the client write have succeeded, so a refused start
  // leaves an earlier session as it was.
  TherapySession& s = therapySession(ctx);
  const std::string clientId = textArg(a, "clientId");
  // 1. Access, and the clinic administrator's view-only rule, are the registry's (WorkWith).
  const std::optional<json> found = checkedClient(ctx);
  if (!found) return refusal(kClientGoneMessage);
  const json client = *found;
  const std::string sound = textArg(a, "sound");
  const std::string chosen = textArg(a, "step");
  std::string position = textArg(a, "position");
  // 2. A done step opens only after the hard unlock; it is written once the session starts.
  bool unlock = false;
  if (!sound.empty() && isStepDone(client, sound, chosen)) {
    // When no question comes back, the step opens without typing. Otherwise the first call gets
    // the question as its answer, and the caller sends the same command again with the typed text
    // in "unlock".
    if (auto q = unlockQuestion(ctx, client, sound, chosen)) {
      if (!a.contains("unlock")) return {{"ok", false}, {"dialogs", json::array({dialog(*q)})}};
      if (!typedStepUnlock(textArg(a, "unlock"))) return refusal("Type UNLOCK to open this step.");
    }
    // Besides asking for the write further down, this flag skips the mastery gate for word steps.
    unlock = true;
  }
  // 7 (before building anything). No sound chosen.
  if (sound.empty() || !isSoundLabel(sound)) return {{"ok", false}, {"status", "Choose a target sound."}};
  // 3, 6. Old ids move to their step; a word step brings its position.
  const Ladder ladder(client, sound, pictureLadder(ctx, client));
  // A word step this client's pictures do not fill stays chosen: its empty pool refuses below.
  const std::string step = wordStep(chosen) ? chosen : ladder.canonicalStep(chosen, position);
  // A null w means the step is not a word step; the branches below rely on that. For a word step
  // the position comes from the step itself and replaces the one sent by the caller.
  const WordStep* w = wordStep(step);
  if (w) position = std::string(w->position);
  // 5. Steps whose screens are not in this build are refused before anything is written.
  const bool block = step == "phrase" || step == "sentence";
  if (step != "isolation" && !w && !block)
    return refusal("The " + stepLabelOf(step) + " screen is not available yet. Choose a word step or Isolation.");

  const int tokens = tokensFromSetup(a);
  // A word step stores its level name here and its full id under "step". The other steps store
  // their id as the level, so isolation has the level "isolation".
  json target = {{"sound", sound}, {"level", w ? std::string(w->level) : step}, {"position", position}};
  json queue = json::array();
  json dialogs = json::array();
  std::string label, details;
  if (w) {
    target["step"] = step;
    // The mastery gate: daily rest and permanent mastery, counting only records after an unlock
    // (a pending unlock is now, so none).
    if (!unlock) {
      const auto since = lastUnlock(client, sound, step);
      // Both sides of the comparison are UTC days, so a record rests the step until the UTC date
      // changes, whatever the local time is.
      const std::string today = utcDay(ctx.clock());
      bool rest = false;
      forEachSession(client, [&](const json& r) {
        const json* t = objectOf(r, "target");
        const std::string pos = t ? textOf(*t, "position") : "";
        const auto when = recordTime(r);
        // A record rests the step when it was mastered today for the same sound, level and
        // position. After an unlock it must also be later than that unlock, and a record without a
        // readable time then does not count. A record with no position counts for any position,
        // except on multi-syllable steps.
        if (textOf(r, "sound") == sound && textOf(r, "level") == w->level && isTrue(r, "masteredToday") &&
            recordUtcDay(r) == today && (!since || (when && *when > *since)) &&
            (pos == position || (pos.empty() && !w->multiSyllable)))
          rest = true;
      });
      // masteryDialog takes a session, but none has started yet. This temporary one carries just
      // the target and the start time, so the real session stays untouched.
      TherapySession probe;
      probe.target = target;
      probe.startMs = ctx.clock().nowMs();
      if (rest) return {{"ok", false}, {"dialogs", json::array({masteryDialog("daily", client, probe)})}};
      if (wordPosMastery(client, sound, position, w->level, since)) {
        // Without a position the answer is a plain alert about the whole sound; with one,
        // masteryDialog builds it from the target in the probe.
        if (position.empty())
          return {{"ok", false},
                  {"dialogs", json::array({alertDialog("alert", "Already mastered",
                                                       "All positions of /" + sound +
                                                           "/ are already mastered.<br><br>Pick a different sound.")})}};
        return {{"ok", false}, {"dialogs", json::array({masteryDialog("permanent", client, probe)})}};
      }
    }
    // The pool is built only after the gate has let the step through. An empty pool refuses the
    // start, while one or two pictures start it with a warning that travels in dialogs to the
    // final screen model.
    queue = wordPool(ctx, client, *w, sound);
    if (queue.empty())
      return {{"ok", false},
              {"status",
               "No pictures match these filters. Try widening the selection or adding more pictures to the custom "
               "folder."}};
    if (queue.size() < 3)
      dialogs.push_back(alertDialog("alert", "Low Picture Count",
                                    "Only <strong>" + std::to_string(queue.size()) +
                                        "</strong> picture(s) match your custom folder for this target.<br><br>The "
                                        "session will repeat this picture. If you expected more, check the sound tags "
                                        "in your Library."));
    shuffleQueue(ctx, queue);
    label = stepLabelOf(step) + " • " + soundIpa(sound) + " • reward every " + std::to_string(tokens);
    details = "Started " + sound + (position.empty() ? "" : "-" + position) + " session (" +
              std::to_string(queue.size()) + " pictures in pool, " + std::to_string(tokens) + " tokens)";
  } else if (block) {
    const LibraryContent& content = libraryContent(ctx);
    const std::vector<std::string> texts = step == "phrase"
                                               ? generatePhrases(content, sound, ctx.random())
                                               : generateSentences(content, sound, isAdultClient(client), ctx.random());
    if (texts.empty()) return refusal("There are no " + std::string(step == "phrase" ? "phrases" : "sentences") +
                                      " for " + soundIpa(sound) + " yet. Choose another step.");
    // Block items are objects with a "text" field; nextBlock must build its queue in the same
    // form.
    for (const auto& t : texts) queue.push_back({{"text", t}});
    label = step == "phrase" ? "Structured Phrase Level • " + soundIpa(sound) : "Sentence-Level Production • " + soundIpa(sound);
    details = "Started " + sound + (step == "phrase" ? " Structured Phrase session" : " Sentence-Level session");
  } else {
    label = "Isolation • " + soundIpa(sound);
    details = "Started " + sound + " Isolation session";
  }

  // Every check passed: now the session starts and the writes happen.
  Status written = changeClient(ctx, clientId, [&](json& c) {
    // The unlock is written for the id as the caller sent it, the same one isStepDone was asked
    // about, not for the canonical step.
    if (unlock) applyHardUnlock(ctx, c, sound, chosen);
    c["lastTherapyState"] = {{"sound", sound}, {"level", step}, {"position", ""}};
  });
  // Returning here keeps a failed write from leaving a running session, an audit line or an
  // open-session marker behind.
  if (!written) return refusal(written.message);
  // Logged after the write, so the audit holds only unlocks that were stored. client is still the
  // copy from before the change.
  if (unlock) hardUnlockAudit(ctx, client, sound, chosen);
  // A fresh object drops the counts, history, streak, flags and pending pass of an earlier session
  // in one go; the fields set below are the ones that must differ from the defaults.
  s = TherapySession{};
  s.userId = ctx.session().userId.value_or("");
  s.running = true;
  s.childId = clientId;
  s.target = target;
  s.stageType = w ? "word" : step;
  // Phrase and sentence steps share the "syllable" screen, so code that must tell them apart looks
  // at stageType, as nextBlock does.
  s.screen = w ? "therapy" : block ? "syllable" : "isolation";
  s.label = label;
  s.tokensTarget = tokens;
  s.queue = std::move(queue);
  s.startMs = ctx.clock().nowMs();
  if (std::string r = textArg(a, "rewardId"); !r.empty()) s.selectedRewardId = r;
  s.curSound = sound;
  s.curStep = step;
  logAction(ctx, "start_therapy_session", "child", clientId, textOf(client, "name"), details);
  // A failure is only logged: the session is already running and goes on without its marker.
  if (Status m = writeOpenSessionMarker(ctx, openSessionMarker(ctx, client, sound, step)); !m)
    logLine("therapy", "the open-session marker could not be written: " + m.message);
  // The day-goal window opens at the goal, or above today's count when it was reached already.
  const std::optional<json> now = readClient(ctx, clientId);
  // The client is read again above because the start has just changed it. When there is no count
  // for today, the threshold keeps its default.
  if (auto count = todaysCount(ctx, s, *now)) s.goalThreshold = firstThreshold(*count, dayGoal(*now, sessionGroup(s)));
  return screenModel(ctx, s, std::move(dialogs));
}

// Gives the session commands one shared refusal when nothing is running. f receives the shared
// session by reference, so its changes last beyond the command.
json running(Context& ctx, const std::function<json(TherapySession&)>& f) {
  TherapySession& s = therapySession(ctx);
  if (!s.running) return refusal(kNoSession);
  return f(s);
}

// Runs in a fixed order: checks, counting, the endings by mastery or streak, reward or next item,
// the block's end, and last the day goal. The returns before the counting leave the scores as they
// were, so a press during an open reward or a finishing session is not a trial.
json markResponse(const json& a, Context& ctx) {
  TherapySession& s = therapySession(ctx);
  if (!s.running) return refusal(kNoSession);
  auto kind = responseFromName(textArg(a, "kind"));
  if (!kind) return refusal("Choose Independent, Cued or Incorrect.");
  if (s.finishing || s.rewardOpen) return screenModel(ctx, s);  // ignored
  // The index is kept for the end of the command, because nextItem may run before the score is
  // stored under it.
  const std::optional<size_t> item = s.screen == "syllable" ? activeItem(s) : std::nullopt;
  if (s.screen == "syllable" && !item) return screenModel(ctx, s);  // the block is done: "Next block"
  // Asked before anything is counted, so a response on a locked step gets the guard's answer and
  // changes no score.
  if (auto guard = lockGuard(ctx, s)) return *guard;
  const std::optional<json> found = readClient(ctx, s.childId);
  if (!found) return refusal(kClientGoneMessage);
  const json client = *found;
  json dialogs = json::array();
  switch (*kind) {
    case Response::Independent:
      s.counts.independent += 1;
      s.tokensEarned += 1;
      // Cued and incorrect responses set the streak back to 0 and earn no token. Thirteen
      // independent responses followed by a cued one start again from 0, so isolation needs 14
      // unbroken ones.
      s.isoStreak += 1;
      break;
    case Response::Cued:
      s.counts.cued += 1;
      s.isoStreak = 0;
      break;
    case Response::Incorrect:
      s.counts.incorrect += 1;
      s.isoStreak = 0;
      break;
  }
  s.sessionAudioId.reset();  // a recording belongs to one trial
  if (s.screen == "therapy") {
    s.history.push_back(*kind);
    // The history already includes this response, so the trial that completes the mastery ends the
    // session at once. Sessions with privateLibrary set skip this ending.
    if (!s.privateLibrary && dailyMasteryMet(s.history)) {
      s.masteredToday = true;
      s.finishing = true;
      // Built before the save so that it still shows this session's counts. The fields that the
      // save decides are then written over it.
      json model = screenModel(ctx, s);
      SaveOutcome saved = saveSession(ctx, s, "", "");
      model["running"] = false;
      model["saved"] = saved.recordId ? json(*saved.recordId) : json(nullptr);
      model["dialogs"] = saved.dialogs;
      // A pass can be set during the save, after the model was built, so this one field is taken
      // from a newer model.
      if (s.stepPassed) model["stepPassed"] = screenModel(ctx, s)["stepPassed"];
      return model;
    }
  } else if (s.screen == "isolation" && s.isoStreak >= 14) {
    // 14 in a row: the record and the lock are written now, not when the alert is closed.
    s.finishing = true;
    // Copied first, since the calls after the save need both values whatever the save does to the
    // session.
    const std::string childId = s.childId, sound = s.curSound;
    SaveOutcome saved = saveSession(ctx, s, "", "");
    changeClient(ctx, childId, [&](json& c) {
      // Moves the remembered step on from isolation, which startTherapy had stored. NG gets
      // "sy-vt" and every other sound "sy-tv".
      c["lastTherapyState"] = {{"sound", sound}, {"level", sound == "NG" ? "sy-vt" : "sy-tv"}, {"position", ""}};
    });
    StepDoneOutcome done = markStepDone(ctx, childId, sound, "isolation", "14 in a row", true);
    if (done.status) s.stepPassed = done.passed;
    // Unlike the daily mastery ending, this model is built after the save and after the pass is
    // set, so it needs no later correction for stepPassed.
    json out = screenModel(ctx, s, json::array());
    out["saved"] = saved.recordId ? json(*saved.recordId) : json(nullptr);
    out["dialogs"].push_back(alertDialog(
        "isolationMastered", "Isolation Mastered!",
        "Outstanding! The client successfully produced the target sound <strong>14 times in a row</strong> without "
        "cues or errors.<br><br>They are ready to move to syllables (Tier 1)."));
    if (done.certificate) out["dialogs"].push_back({{"kind", "certificate"}, {"certificate", *done.certificate}});
    return out;
  }
  // With a target of 10, the tenth token brings the reward. The second test matters for a target
  // of 0, which would otherwise count as reached on every response.
  if (s.tokensEarned >= s.tokensTarget && s.tokensTarget > 0) {
    dialogs.push_back(rewardDialog(ctx, s, client));
    // While the reward is open the next item is held back; closeRewardOverlay then moves on.
    if (!s.rewardOpen) nextItem(ctx, s);  // an adult's next picture comes at once
  } else {
    nextItem(ctx, s);
  }
  if (item) {
    s.scoredItems[*item] = *kind;
    // No active item after storing this score means it was the last one of the block.
    if (!activeItem(s)) {
      json model = screenModel(ctx, s);  // the block's own counts, before a daily end clears them
      for (const auto& d : finishBlock(ctx, s)) dialogs.push_back(d);
      if (s.running)  // after the block result, as it is read first
        if (auto g = goalWindow(ctx, s, *readClient(ctx, s.childId))) dialogs.push_back(*g);
      // The model is older than finishBlock, so the dialogs, the running flag and a new pass are
      // put in by hand.
      model["dialogs"] = dialogs;
      model["running"] = s.running;
      if (s.stepPassed) model["stepPassed"] = screenModel(ctx, s)["stepPassed"];
      return model;
    }
  }
  if (auto g = goalWindow(ctx, s, client)) dialogs.push_back(*g);
  return screenModel(ctx, s, std::move(dialogs));
}

// "▶ Next block" / "Try Again": a new block of the same step; the scores start again.
json nextBlock(const json&, Context& ctx) {
  return running(ctx, [&](TherapySession& s) -> json {
    if (s.screen != "syllable") return refusal("This screen has no blocks.");
    if (s.finishing) return screenModel(ctx, s);
    if (auto guard = lockGuard(ctx, s)) return *guard;
    const std::optional<json> client = readClient(ctx, s.childId);
    if (!client) return refusal(kClientGoneMessage);
    const LibraryContent& content = libraryContent(ctx);
    // Uses the same generators as startTherapy, so the new block gets newly generated texts for
    // the same sound and step.
    const std::vector<std::string> texts = s.stageType == "phrase"
                                               ? generatePhrases(content, s.curSound, ctx.random())
                                               : generateSentences(content, s.curSound, isAdultClient(*client), ctx.random());
    s.queue = json::array();
    for (const auto& t : texts) s.queue.push_back({{"text", t}});
    s.scoredItems.clear();
    // The scores belong to one block, but tokensEarned is left alone here, so progress towards the
    // next reward carries over from block to block.
    s.counts = Counts{};
    s.trialSaved = false;
    return screenModel(ctx, s);
  });
}


json closeRewardOverlay(const json&, Context& ctx) {
  return running(ctx, [&](TherapySession& s) {
    // Closing twice does no harm: without an open reward the tokens and the item stay as they are.
    if (s.rewardOpen) {
      s.rewardOpen = false;
      s.tokensEarned = 0;
      nextItem(ctx, s);
    }
    return screenModel(ctx, s);
  });
}

json nextPicture(const json&, Context& ctx) {
  return running(ctx, [&](TherapySession& s) {
    // A skip is not a trial, so this command touches no counts, tokens or streak. It is ignored
    // while a reward is open, because closing the reward moves on by itself.
    if (s.finishing || s.rewardOpen) return screenModel(ctx, s);
    if (auto guard = lockGuard(ctx, s)) return *guard;
    nextItem(ctx, s);
    return screenModel(ctx, s);
  });
}

json setTrialRecording(const json& a, Context& ctx) {
  return running(ctx, [&](TherapySession& s) {
    const std::string id = textArg(a, "mediaId");
    // rfind at position 0 is a starts-with test. Both conditions must hold: the id has the
    // recording prefix and its data is in the store. The recording then stays attached until the
    // next markResponse drops it.
    if (id.rfind("rec_", 0) != 0 || !storedImageBlob(ctx, id)) return refusal("No recording found for this trial.");
    s.sessionAudioId = id;
    return screenModel(ctx, s);
  });
}

json dayGoalMore(const json&, Context& ctx) {
  return running(ctx, [&](TherapySession& s) {
    const std::optional<json> client = readClient(ctx, s.childId);
    if (!client) return refusal(kClientGoneMessage);
    const int count = todaysCount(ctx, s, *client).value_or(0);
    const std::string group = sessionGroup(s);
    const int goal = dayGoal(*client, group);
    // Moves just this session's threshold; the client's stored day goal stays the same. A missing
    // count is taken as 0.
    s.goalThreshold = tenMoreThreshold(count);
    s.goalWindowOpen = false;
    logAction(ctx, "day_goal", "child", s.childId, textOf(*client, "name"),
              std::to_string(count) + "/" + std::to_string(goal) + " today — chose 10 more (" +
                  tenMoreWhat(group, s.screen == "syllable") + ")");
    return screenModel(ctx, s);
  });
}

json endTherapy(const json&, Context& ctx) {
  return running(ctx, [&](TherapySession& s) {
    s.goalWindowOpen = false;
    // With a recording but no scored trial there is nothing to review, so the session is saved at
    // once, without the summary dialog.
    if (s.counts.trials() == 0 && s.sessionAudioId) {
      SaveOutcome saved = saveSession(ctx, s, "", "");
      json m = screenModel(ctx, s, saved.dialogs);
      m["saved"] = saved.recordId ? json(*saved.recordId) : json(nullptr);
      return m;
    }
    // Nothing is stored from here on: saveTherapySession does the saving, and cancelEndSession
    // clears this flag and returns to the screen.
    s.endDialogOpen = true;
    // 8 independent of 10 trials gives 80 and the tone "good"; 7 of 10 gives 70 and "short".
    const int pct = roundedPercent(s.counts.independent, s.counts.trials());
    const std::string position = textOf(s.target, "position");
    std::string level = textOf(s.target, "level");
    json summary = {{"target", textOf(s.target, "sound") + (position.empty() ? "" : " (" + position + ")") + " • " +
                                   asciiUpper(level.empty() ? "word" : level)},
                    {"totalTrials", s.counts.trials()},
                    {"independent", s.counts.independent},
                    {"cued", s.counts.cued},
                    {"incorrect", s.counts.incorrect},
                    {"percent", pct},
                    {"scoreText", std::to_string(pct) + "% Independent Score"},
                    {"tone", pct >= 80 ? "good" : "short"}};
    return screenModel(ctx, s,
                       json::array({{{"kind", "endSession"},
                                     {"title", "End Session"},
                                     {"message", "Please review the session data and add your clinical notes before saving."},
                                     {"summary", summary},
                                     {"buttons", json::array({"Cancel", "Save & End Session"})}}}));
  });
}

json cancelEndSession(const json&, Context& ctx) {
  return running(ctx, [&](TherapySession& s) {
    s.endDialogOpen = false;
    return screenModel(ctx, s);
  });
}

json saveTherapySession(const json& a, Context& ctx) {
  return running(ctx, [&](TherapySession& s) {
    SaveOutcome saved = saveSession(ctx, s, textArg(a, "slpObservations"), textArg(a, "nextSessionNotes"));
    // Built after the save, so it shows the state the save left behind. "saved" is null when no
    // record was written.
    json m = screenModel(ctx, s, saved.dialogs);
    m["saved"] = saved.recordId ? json(*saved.recordId) : json(nullptr);
    return m;
  });
}

json cancelTherapy(const json& a, Context& ctx) {
  TherapySession& s = therapySession(ctx);
  // Does not go through running(): cancelling when nothing runs answers the plain screen model
  // instead of a refusal, so a repeated cancel is harmless.
  if (!s.running) return screenModel(ctx, s);
  // The first call, without confirm set to true, only returns the question and changes nothing.
  if (!(a.contains("confirm") && a["confirm"] == true))
    return screenModel(ctx, s, json::array({dialog(Question{"confirm", "Cancel Session?",
                                                            "Cancel this session?<br><br>Nothing will be saved.",
                                                            {"Yes", "No"}, ""})}));
  // The marker written at the start goes together with the session, as there is nothing left to
  // resume.
  removeOpenSessionMarker(ctx);
  clearTherapySession(ctx);
  return screenModel(ctx, s);
}

// "Finish & go on": the pending pass, the open session saved, then the setup on the next step.
json stepGoOn(const json&, Context& ctx) {
  TherapySession& s = therapySession(ctx);
  // Does not require a running session, because a pass can still be pending after the save has
  // ended it.
  if (!s.stepPassed) return refusal("There is no passed step to go on from.");
  // Copied because the pass is cleared just below, while its child and next step are needed for
  // the answer.
  const StepPassed passed = *s.stepPassed;
  s.stepPassed.reset();
  json dialogs = json::array();
  if (s.running) dialogs = saveSession(ctx, s, "", "").dialogs;
  // Cleared a second time because the save can set a pass again, and the model should not offer
  // the step that was just left.
  s.stepPassed.reset();
  json m = screenModel(ctx, s, dialogs);
  m["openSetup"] = passed.childId;
  m["next"] = passed.next ? json(*passed.next) : json(nullptr);
  return m;
}

// The lock guard's answer: go on to the next step, or reopen the step (typed UNLOCK where the
// person does not move freely) and keep practising.
json answerLockGuard(const json& a, Context& ctx) {
  return running(ctx, [&](TherapySession& s) -> json {
    const std::string choice = textArg(a, "choice");
    const std::optional<json> found = readClient(ctx, s.childId);
    if (!found) return refusal(kClientGoneMessage);
    const json client = *found;
    if (choice == "next") {
      // The guard can appear with no pass pending, and stepGoOn refuses without one. So a pass is
      // made here, with the ladder's next open step after the current one.
      if (!s.stepPassed) {
        const Ladder ladder(client, s.curSound, pictureLadder(ctx, client));
        s.stepPassed = StepPassed{s.childId, s.curSound, s.curStep, ladder.nextOpenStep(s.curStep)};
      }
      return stepGoOn(a, ctx);
    }
    if (choice != "keep") return refusal("Choose the next step or keep practising.");
    // The same two-call exchange as in startTherapy: no question means the step reopens at once,
    // otherwise the typed word must come with a second call.
    if (auto q = unlockQuestion(ctx, client, s.curSound, s.curStep)) {
      if (!a.contains("unlock")) return screenModel(ctx, s, json::array({dialog(*q)}));
      if (!typedStepUnlock(textArg(a, "unlock"))) return refusal("Type UNLOCK to open this step.");
    }
    // The unlock is stored before it is audited, and a failed write returns without an audit line.
    // The running session keeps its counts and queue.
    if (Status st = changeClient(ctx, s.childId, [&](json& c) { applyHardUnlock(ctx, c, s.curSound, s.curStep); }); !st)
      return refusal(st.message);
    hardUnlockAudit(ctx, client, s.curSound, s.curStep);
    return screenModel(ctx, s);
  });
}

json therapyResumeCheck(const json&, Context& ctx) {
  auto q = resumeQuestion(ctx, therapySession(ctx).running);
  // Having nothing to ask is not an error: the answer is still ok, with an empty dialog list.
  return {{"ok", true}, {"dialogs", q ? json::array({dialog(*q)}) : json::array()}};
}

json answerResumeCommand(const json& a, Context& ctx) {
  auto childId = answerResume(ctx, a.value("continue", false) == true);
  // openSetup is null when answerResume gives back no client, so the caller has no setup to open.
  return {{"ok", true}, {"openSetup", childId ? json(*childId) : json(nullptr)}};
}

json therapyLadder(const json& a, Context& ctx) {
  const std::optional<json> client = checkedClient(ctx);
  if (!client) return refusal(kClientGoneMessage);
  const std::string sound = textArg(a, "sound");
  if (!isSoundLabel(sound)) return refusal("Choose a target sound.");
  const Ladder ladder(*client, sound, pictureLadder(ctx, *client));
  json groups = json::array();
  // Groups and steps keep the ladder's own order. The done and optional marks are worked out for
  // this client and sound on each call.
  for (const auto& g : ladder.groups()) {
    json steps = json::array();
    for (const auto& st : g.steps)
      steps.push_back({{"id", st.id},
                       {"label", st.label},
                       {"subtitle", st.subtitle},
                       {"done", ladder.isDone(st.id)},
                       {"optional", ladder.isOptional(st.id)}});
    groups.push_back({{"id", g.id}, {"title", g.title}, {"colour", g.colour}, {"steps", steps}});
  }
  return {{"ok", true}, {"groups", groups}};
}

json therapyProgressCommand(const json& a, Context& ctx) {
  const std::optional<json> client = checkedClient(ctx);
  if (!client) return refusal(kClientGoneMessage);
  // The day here is the local one, while the mastery gate in startTherapy compares UTC days; the
  // two can differ around midnight.
  const TherapyProgress p = therapyProgress(*client, localDay(ctx.clock()), pictureLadder(ctx, *client));
  json out = progressJson(p);
  out["ok"] = true;
  out["stepColour"] = therapyProgressColor(p.stepPct);
  out["pathColour"] = therapyProgressColor(p.pathPct);
  return out;
}

// The setup's day-goal field for a step: its group, the value, the choices and the suggestion.
json dayGoalField(const json& a, Context& ctx) {
  const std::optional<json> client = checkedClient(ctx);
  if (!client) return refusal(kClientGoneMessage);
  const std::string group = goalGroup(textArg(a, "step"));
  // A step without a goal group is a normal case, answered with shown false and not with a
  // refusal.
  if (group.empty()) return {{"ok", true}, {"shown", false}};
  const int value = dayGoal(*client, group);
  json field = {{"ok", true},
                {"shown", true},
                {"group", group},
                {"label", "🎯 Day goal · " + goalGroupName(group)},
                {"value", value},
                {"choices", json::array({{{"value", 30}, {"label", "30 — minimum (3 blocks of 10)"}},
                                         {{"value", 50}, {"label", "50 — 5 blocks of 10"}},
                                         {{"value", 100}, {"label", "100 — research amount (10 blocks)"}}})},
                {"hint", nullptr}};
  // Without a suggestion the hint stays null. With one of 50 and a current value of 30 the button
  // reads "Use 50"; when the value is already 50 the button is null and only the text remains.
  if (auto sug = goalSuggestion(*client, group, ctx.clock().nowMs()))
    field["hint"] = {{"text", "💡 Suggested: <b>" + std::to_string(sug->trials) + "</b> — " + sug->reason + "."},
                     {"trials", sug->trials},
                     {"button", sug->trials == value ? json(nullptr) : json("Use " + std::to_string(sug->trials))}};
  return field;
}

// Choosing a value stores it for the client at once; a change is written to the audit log.
json setDayGoal(const json& a, Context& ctx) {
  const std::string clientId = textArg(a, "clientId");
  const std::optional<json> client = checkedClient(ctx);
  if (!client) return refusal(kClientGoneMessage);
  const std::string group = textArg(a, "group");
  // Read without a check because "value" is registered as a required Integer; making it optional
  // there would break this line.
  const int64_t value = a["value"].get<int64_t>();
  if (goalGroupName(group).empty()) return refusal("This step has no day goal.");
  if (value != 30 && value != 50 && value != 100) return refusal("Choose 30, 50 or 100 trials.");
  const int old = dayGoal(*client, group);
  if (Status st = changeClient(ctx, clientId, [&](json& c) {
        // Indexing creates a null entry when the client has no goals yet, and it is turned into an
        // object before the group is set. Goals of other groups are kept.
        if (!c["dayGoals"].is_object()) c["dayGoals"] = json::object();
        c["dayGoals"][group] = value;
      });
      !st)
    return refusal(st.message);
  // Choosing the current value again is still saved, but adds no log line.
  if (old != value)
    logAction(ctx, "day_goal_set", "child", clientId, textOf(*client, "name"),
              "Day goal (" + goalGroupName(group) + ") " + std::to_string(old) + " -> " + std::to_string(value) + " trials");
  return {{"ok", true}, {"value", value}};
}

}  // namespace

void registerTherapyCommands(CommandRegistry& reg) {
  constexpr auto T = ArgType::Text;
  // Session commands carry no clientId for the registry to check. They act on the client that
  // startTherapy was allowed to work with, so they ask only for an unlocked state.
  const Access who = Access::unlocked();
  // Clinical work on the client: the registry refuses a clinic administrator who only views it.
  const Access working = Access::unlocked().on("clientId", RecordKind::Client, Right::WorkWith);
  const Access seeing = Access::unlocked().on("clientId", RecordKind::Client, Right::See);
  // sound is optional so that the handler itself can answer "Choose a target sound." in the status
  // line. tokensPerReward accepts any type because tokensFromSetup reads both numbers and text.
  reg.add({"startTherapy",
           {{"clientId", T}, {"sound", T, false}, {"step", T}, {"position", T, false}, {"tokensPerReward", ArgType::Any, false},
            {"rewardId", T, false}, {"unlock", T, false}},
           working, startTherapy});
  reg.add({"markResponse", {{"kind", T}}, who, markResponse});
  reg.add({"nextPicture", {}, who, nextPicture});
  reg.add({"nextBlock", {}, who, nextBlock});
  reg.add({"closeRewardOverlay", {}, who, closeRewardOverlay});
  reg.add({"setTrialRecording", {{"mediaId", T}}, who, setTrialRecording});
  reg.add({"dayGoalMore", {}, who, dayGoalMore});
  reg.add({"endTherapy", {}, who, endTherapy});
  reg.add({"cancelEndSession", {}, who, cancelEndSession});
  reg.add({"saveTherapySession", {{"slpObservations", T, false}, {"nextSessionNotes", T, false}}, who, saveTherapySession});
  reg.add({"cancelTherapy", {{"confirm", ArgType::Boolean, false}}, who, cancelTherapy});
  reg.add({"stepGoOn", {}, who, stepGoOn});
  reg.add({"answerLockGuard", {{"choice", T}, {"unlock", T, false}}, who, answerLockGuard});
  // Reads the session without changing it, and answers with the screen model even when none is
  // running.
  reg.add({"therapySession", {}, who, [](const json&, Context& ctx) { return screenModel(ctx, therapySession(ctx)); }});
  reg.add({"therapyResumeCheck", {}, who, therapyResumeCheck});
  reg.add({"answerResume", {{"continue", ArgType::Boolean}}, who, answerResumeCommand});
  reg.add({"therapyLadder", {{"clientId", T}, {"sound", T}}, seeing, therapyLadder});
  reg.add({"therapyProgress", {{"clientId", T}}, seeing, therapyProgressCommand});
  reg.add({"dayGoalField", {{"clientId", T}, {"step", T}}, seeing, dayGoalField});
  reg.add({"setDayGoal", {{"clientId", T}, {"group", T}, {"value", ArgType::Integer}}, working, setDayGoal});
}

}  // namespace mw
