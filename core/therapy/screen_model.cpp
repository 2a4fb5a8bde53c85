/*
 * Builds the JSON that a therapy screen is drawn from. screenModel is the centre: it reads the
 * client and joins the tally, token bar, current item, day counter and block pills, all taken from
 * a TherapySession that these functions read but don't change. Dialogs take a second path, where a
 * Question becomes JSON in dialog, and the caller passes the finished dialogs into screenModel.
 * Reward and step names are escaped at the point where they enter a line that has its own tags.
 */
#include "therapy/screen_model.hpp"

#include "command/context.hpp"
#include "library/sound_tags.hpp"
#include "library/voice.hpp"
#include "records/clients.hpp"
#include "therapy/client_fields.hpp"
#include "therapy/day_goals.hpp"
#include "therapy/days.hpp"
#include "therapy/ladder.hpp"
#include "therapy/markup.hpp"
#include "therapy/therapy_store.hpp"

namespace mw::therapy {
namespace {

std::string clientShownName(const json& client) { return displayName(client); }

}  // namespace

json refusal(std::string message, std::string title) {
  json r = {{"ok", false}, {"message", std::move(message)}};
  // Without a title the key is absent, not empty.
  if (!title.empty()) r["title"] = std::move(title);
  return r;
}

json dialog(const Question& q) {
  json d = {{"kind", q.kind}, {"title", q.title}, {"message", q.message}, {"buttons", q.buttons}};
  // Present only when the question asks for a certain input, so its presence alone tells that
  // there is something to match.
  if (!q.mustEqual.empty()) d["mustEqual"] = q.mustEqual;
  return d;
}

json alertDialog(std::string kind, std::string title, std::string message, std::string button) {
  return dialog(Question{std::move(kind), std::move(title), std::move(message), {std::move(button)}, ""});
}

const json* chosenReward(const TherapySession& s, const json& client) {
  const json* rewards = client.is_object() && client.contains("rewards") && client["rewards"].is_array()
                            ? &client["rewards"]
                            : nullptr;
  if (!rewards || rewards->empty()) return nullptr;
  // A chosen id that is no longer among the rewards falls through to the first reward.
  if (s.selectedRewardId)
    for (const auto& r : *rewards)
      if (textOf(r, "id") == *s.selectedRewardId) return &r;
  return (*rewards)[0].is_object() ? &(*rewards)[0] : nullptr;
}

std::string rewardName(const json* reward) {
  // A null reward and one without a name both end up as "Reward", so callers needn't check before
  // asking.
  std::string n = reward ? textOf(*reward, "name") : "";
  return n.empty() ? "Reward" : n;
}

json tokenBar(const TherapySession& s, const json& client) {
  const bool adult = isAdultClient(client);
  json bar = {{"slots", s.tokensTarget},
              {"filled", s.tokensEarned},
              {"text", std::to_string(s.tokensEarned) + " / " + std::to_string(s.tokensTarget)},
              {"rewardImageId", nullptr}};
  // For an adult the line shows only the numbers, and the reward image stays null even when the
  // client has rewards.
  if (adult) {
    bar["line"] = "Motivation Progress: <strong>" + std::to_string(s.tokensEarned) + " / " +
                  std::to_string(s.tokensTarget) + "</strong>";
  } else if (const json* r = chosenReward(s, client)) {
    // Only the name is escaped; escaping the whole line would show the strong tags as text.
    bar["line"] = "Reward: <strong>" + escapeMarkup(rewardName(r)) + "</strong>";
    bar["rewardImageId"] = textOf(*r, "imageId");
  } else {
    bar["line"] = "";
  }
  return bar;
}

std::string tallyText(const Counts& c) {
  return "Trials: <strong>" + std::to_string(c.trials()) + "</strong> · 🟢 " + std::to_string(c.independent) +
         " indep · 🟡 " + std::to_string(c.cued) + " cued · 🔴 " + std::to_string(c.incorrect) + " miss";
}

std::optional<int> todaysCount(Context& ctx, const TherapySession& s, const json& client) {
  std::string level = textOf(s.target, "level");
  // sessionGroup uses the same fallback to stageType. The two must agree, or the count would be
  // set against the goal of another level.
  if (level.empty()) level = s.stageType;
  // The live trials are passed on only until they are saved; afterwards 0 is passed, so that they
  // don't count again beside their record.
  return todayCount(client, {textOf(s.target, "sound"), level, s.screen == "syllable", s.privateLibrary,
                             s.trialSaved ? 0 : s.counts.trials(), utcDay(ctx.clock())});
}

std::string sessionGroup(const TherapySession& s) {
  const std::string level = textOf(s.target, "level");
  return goalGroup(level.empty() ? s.stageType : level);
}

std::optional<size_t> activeItem(const TherapySession& s) {
  // Scores are kept by queue index and may leave gaps: with items 0 and 2 of 4 scored, the active
  // item is 1. An empty queue has none.
  for (size_t i = 0; i < s.queue.size(); ++i)
    if (!s.scoredItems.count(i)) return i;
  return std::nullopt;
}

json blockItem(Context& ctx, const TherapySession& s) {
  json dots = json::array();
  for (size_t i = 0; i < s.queue.size(); ++i) {
    auto it = s.scoredItems.find(i);
    // One dot for each queue item, null until it is scored, so the row keeps its length through
    // the block.
    dots.push_back(it == s.scoredItems.end() ? json(nullptr) : json(responseName(it->second)));
  }
  const bool phrase = s.stageType == "phrase";
  json item = {{"dots", dots}, {"length", s.queue.size()}};
  // The two branches fill different keys: an open block has text, heading and audio, a finished
  // one has blockDone and a null index.
  if (auto at = activeItem(s)) {
    const std::string text = textOf(s.queue[*at], "text");
    // Recordings here are looked up by the text itself, under the kind "phrase" for sentences too,
    // while pictures are looked up by id.
    auto audio = recordingFor(ctx, json{{"kind", "phrase"}, {"text", text}});
    item["index"] = *at;
    item["text"] = text;
    // Indexes start at 0 and the heading at 1, so the first of five phrases reads "Phrase 1 / 5".
    item["heading"] = std::string(phrase ? "Phrase " : "Sentence ") + std::to_string(*at + 1) + " / " +
                      std::to_string(s.queue.size());
    item["audio"] = audio ? json(*audio) : json(nullptr);
  } else {
    item["index"] = nullptr;
    item["blockDone"] = "✅ Block done (" + std::to_string(s.scoredItems.size()) + " / " + std::to_string(s.queue.size()) + ")";
  }
  return item;
}

json currentItem(Context& ctx, const TherapySession& s) {
  // Block screens find their item from the scores and ignore s.index, so they branch off before
  // the range check.
  if (s.screen == "syllable") return blockItem(ctx, s);
  // Other screens, and a picture queue that has run out, have no item and answer null.
  if (s.screen != "therapy" || s.index >= s.queue.size()) return nullptr;
  const json& p = s.queue[s.index];
  std::string word = textOf(p, "displayWord");
  if (word.empty()) word = textOf(p, "word");
  std::string difficulty = textOf(p, "difficulty");
  const std::string id = textOf(p, "id");
  auto audio = recordingFor(ctx, json{{"kind", "picture"}, {"pictureId", id}});
  return {{"index", s.index},
          {"pictureId", id},
          {"word", word},
          {"tagsLine", tagText(pictureTags(p)) + " • " + (difficulty.empty() ? "easy" : difficulty)},
          {"imageId", textOf(p, "imageId")},
          {"audio", audio ? json(*audio) : json(nullptr)}};
}

json screenModel(Context& ctx, const TherapySession& s, json dialogs) {
  json m = {{"ok", true}, {"running", s.running}, {"dialogs", std::move(dialogs)}};
  // Set before the check for a running session, so a passed step is still reported once the
  // session has ended.
  if (s.stepPassed)
    m["stepPassed"] = {{"childId", s.stepPassed->childId},
                       {"sound", s.stepPassed->sound},
                       {"level", s.stepPassed->level},
                       {"next", s.stepPassed->next ? json(*s.stepPassed->next) : json(nullptr)}};
  // An idle session answers only ok, running and dialogs, plus stepPassed when there is one;
  // readers must test running before they use other keys.
  if (!s.running) return m;
  const std::optional<json> client = readClient(ctx, s.childId);
  // Stands in for a client that can't be read, so the model is still built, with an empty record.
  // It has to outlive c, which may refer to it.
  const json none = json::object();
  const json& c = client ? *client : none;
  m["screen"] = s.screen;
  m["label"] = s.label;
  m["clientName"] = clientShownName(c);
  m["adult"] = isAdultClient(c);
  m["target"] = s.target;
  m["counts"] = {{"independent", s.counts.independent},
                 {"cued", s.counts.cued},
                 {"incorrect", s.counts.incorrect},
                 {"trials", s.counts.trials()}};
  m["tally"] = tallyText(s.counts);
  m["tokenBar"] = tokenBar(s, c);
  // Tells the screen to stop offering scores while the session is being finished.
  m["scoringEnabled"] = !s.finishing;
  m["banner"] = s.masteredToday && s.screen == "therapy"
                    ? json("🎉 Mastery Reached! 3 consecutive sets > 80%. You can stop working on this sound today.")
                    : json(nullptr);
  m["streak"] = s.screen == "isolation" ? json(s.isoStreak) : json(nullptr);
  m["hasRecording"] = s.sessionAudioId.has_value();
  m["item"] = currentItem(ctx, s);
  // Both keys get their empty values first, so a running model has them even for a private library
  // or a step without a day goal.
  m["dayCounter"] = nullptr;
  m["blocks"] = json::array();
  if (!s.privateLibrary)
    if (auto count = todaysCount(ctx, s, c)) {
      const int goal = dayGoal(c, sessionGroup(s));
      const BlockPills pills = blockPills(s.history);
      std::string text = todayCounterText(*count, goal);
      // Sets count from 0, so the 31st score brings "Round 2". At exactly 30 the finished set is
      // still shown and no round is added.
      if (s.screen == "therapy" && pills.set >= 1) text += " · Round " + std::to_string(pills.set + 1);
      m["dayCounter"] = {{"count", *count}, {"goal", goal}, {"text", text}};
      // The pills are worked out for each screen with a counter, but only the word screen sends
      // them.
      if (s.screen == "therapy")
        for (const auto& p : pills.pills)
          m["blocks"].push_back({{"number", p.number},
                                 {"state", p.state == BlockPill::State::Full      ? "full"
                                           : p.state == BlockPill::State::Current ? "current"
                                                                                  : "later"},
                                 {"text", p.text},
                                 {"tone", p.tone},
                                 {"done", p.done}});
    }
  return m;
}

json masteryDialog(const std::string& variant, const json& client, const TherapySession& s) {
  // Any variant other than "daily" gets the text for a permanent pass.
  if (variant == "daily") {
    // Passed on another day with 8 or more independent: back on track.
    bool earlier = false;
    // Today is the UTC day on which the session started, not the present moment, so a session that
    // runs past midnight keeps its day. recordUtcDay gives the same kind of day to compare.
    const std::string today = utcDay(s.startMs);
    forEachSession(client, [&](const json& r) {
      // An earlier pass is judged by 8 or more independent answers in a record of the same sound
      // and level; cued ones don't help here, unlike in the blocks of 10.
      if (textOf(r, "sound") == textOf(s.target, "sound") && textOf(r, "level") == textOf(s.target, "level") &&
          recordUtcDay(r) != today && countOf(r, "independent").value_or(0) >= 8)
        earlier = true;
    });
    return dialog(Question{
        "mastery", "Daily Goal Mastered — Time to Rest!",
        std::string("Amazing work today! You hit 80% mastery in <strong>two consecutive trials</strong> today!<br><br>To "
                    "keep the brain fresh, we will pause this step for the rest of the day.<br><br>") +
            (earlier ? "You passed on a previous day, but a recent mistake broke your consecutive streak. You are back "
                       "on track now!<br><br>Come back tomorrow for the final test to secure your certificate."
                     : "Come back tomorrow for the final test to earn your certificate!"),
        {"Okay, I understand"}, ""});
  }
  return dialog(Question{"mastery", "STAGE MASTERED!",
                         "Congratulations! You passed this step in <strong>two consecutive trials on different "
                         "days</strong>!<br><br>This step is now permanently mastered.",
                         {"Okay, I understand"}, ""});
}

std::string lockLine(const std::optional<std::string>& next) {
  // With no further step the line ends after the lock notice.
  return next ? "🔒 This step is now <strong>locked</strong>. Next: <strong>" + escapeMarkup(stepLabelOf(*next)) +
                    "</strong>."
              : "🔒 This step is now <strong>locked</strong>.";
}

}  // namespace mw::therapy
