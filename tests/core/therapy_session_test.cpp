// Therapy sessions driven command by command, as the screens call them: start, scores, rewards,
// end, save, the locks on passed steps and resume. Run with TZ=America/Toronto (set by CMake).
#include <gtest/gtest.h>

#include <set>

#include "app/core.hpp"
#include "data/media_store.hpp"
#include "data/therapy_db.hpp"
#include "data/therapy_records.hpp"
#include "records/workspaces.hpp"
#include "security/audit.hpp"
#include "store/memory_store.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// Milliseconds in a day, 86,400,000, the unit the manual clock counts in. Advancing by it moves a
// test to the next date at the same hour, which the rules about "different days" depend on.
constexpr int64_t kDay = 24LL * 60 * 60 * 1000;

// Builds one active library picture with a single /s/ entry. The defaults give an easy picture
// with S at the start, so a test names only what differs, such as "final" for bus. The image id is
// derived from the picture id, and the audio is null.
json picture(const char* id, const char* word, const char* position = "initial", const char* difficulty = "easy") {
  return {{"id", id},
          {"word", word},
          {"imageId", std::string("img_") + id},
          {"audioId", nullptr},
          {"sounds", json::array({{{"sound", "S"}, {"position", position}}})},
          {"difficulty", difficulty},
          {"active", true}};
}

// Every test gets its own Core over an empty in-memory store, so records, audit lines and the
// open-session marker never pass from one test to another. The clock must stay declared before the
// core: members are initialized in that order, and the core's initializer reads it.
class TherapySessionTest : public ::testing::Test {
 protected:
  // 15:00 in Toronto, 20:00 UTC.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parseIsoTime("2026-06-15T20:00:00Z"));
  // The lambda runs while the fixture is being constructed, before SetUp fills the database.
  std::unique_ptr<Core> core = [this] {
    CoreConfig config;
    config.store = std::make_unique<MemoryStore>();
    // The pointer is shared with the fixture, so a test that advances or sets the clock changes
    // the time the running core sees.
    config.clock = clock;
    // The fixed seed makes the random choices repeat from run to run. The tests still check
    // membership of a set rather than one expected picture or message, so they do not depend on
    // the order of the draws.
    config.random = std::make_shared<SeededRandom>(3);
    config.content = std::make_shared<MapContentSource>(std::map<std::string, std::string, std::less<>>{
        {"data/audio-data.json", banks().dump()}});
    // The config is moved because it holds the store by unique_ptr and cannot be copied.
    return std::make_unique<Core>(std::move(config));
  }();

  // Twelve phrases and twelve sentences for /s/.
  static json banks() {
    json phrases = json::array(), sentences = json::array();
    // Twelve entries are more than one block of ten scores needs, so a phrase or sentence block
    // can be filled.
    for (int i = 1; i <= 12; ++i) {
      // Each entry becomes a two-element array, the text first and its audio file second. The
      // order matters, since the entries have no keys.
      phrases.push_back({"see the sun " + std::to_string(i), "sun-" + std::to_string(i) + ".mp3"});
      sentences.push_back({"Sam sees the sea " + std::to_string(i) + ".", "sea-" + std::to_string(i) + ".mp3"});
    }
    return {{"PHRASE_BANK", {{"S", phrases}}}, {"SENTENCE_BANK", {{"S", sentences}}}};
  }

  void SetUp() override {
    // The data goes straight into the database before anybody is signed in, so no command's access
    // check takes part in the setup.
    edit([](json& db) {
      db["organizations"] = json::array({{{"id", "org_clinic_1"}, {"name", "Ana's Corporation"}}});
      db["professionals"] = json::array({{{"id", "p_bo"}, {"orgId", "org_clinic_1"}, {"name", "Bo Berg"}, {"status", "active"}}});
      // Two fields of this child decide who may work with her in the tests: assignedProfessionals
      // lets in the professional p_bo, and parentEmail matches the address the parent signs in
      // with.
      db["children"] = json::array({{{"id", "c1"},
                                     {"orgId", "org_clinic_1"},
                                     {"name", "Mila Novak"},
                                     {"preferredName", "Mila"},
                                     {"profileType", "child"},
                                     {"assignedProfessionals", {"p_bo"}},
                                     {"parentEmail", "eva@x.org"},
                                     {"status", "active"},
                                     {"rewards", json::array({{{"id", "rw_1"}, {"imageId", "rew_1"}, {"name", "Balloon"}}})},
                                     {"therapySessions", json::array()}}});
      // The mix is chosen for the filters: four one-syllable words with S at the start, one with S
      // at the end, and one longer word. The pool size, the ladder and the refused starts all
      // follow from it, so adding a picture here can change several tests.
      db["pictureLibrary"] = json::array({picture("p1", "sun"), picture("p2", "sock"), picture("p3", "soap"),
                                          picture("p4", "seal"), picture("p5", "bus", "final"),
                                          picture("p6", "sofa", "initial", "medium")});
    });
    signInAs("usr_bo", "professional", "Bo Berg", "p_bo");
  }

  void signInAs(const std::string& id, const std::string& role, const std::string& name,
                std::optional<std::string> profId = std::nullopt, std::string email = "bo@x.org") {
    // Replaces who is signed in on the same core without ending a running therapy session. This is
    // how the tests show what a second person sees while the first person's session is still in
    // memory.
    core->withContext([&](Context& ctx) {
      Session& s = ctx.session();
      // Starting from a blank Session keeps fields of the previous person, such as a professional
      // id, from leaking into the next one.
      s = Session{};
      s.userId = id;
      s.role = role;
      s.name = name;
      s.email = email;
      s.orgId = "org_clinic_1";
      s.professionalId = profId;
    });
  }

  void edit(const std::function<void(json&)>& change) {
    // A failed ASSERT inside the lambda returns from the lambda only, so the test is marked failed
    // but its later lines still run.
    core->withContext([&](Context& ctx) { ASSERT_TRUE(changeDB(ctx, change)); });
  }
  // For commands expected to be carried out. A command can say no in two ways: Outcome.ok is false
  // when access is denied, while an ordinary refusal comes back as a value with its own "ok",
  // "status" or "message". This helper fails the test on the first kind, so denied calls use
  // core->call directly.
  json call(const std::string& name, json args = json::object()) {
    Outcome o = core->call(name, std::move(args));
    EXPECT_TRUE(o.ok) << name << ": " << o.error;
    return o.value;
  }
  // Returns a copy of c1 together with the therapy sessions, a snapshot that stays valid after
  // later commands and can be compared whole before and after. The client must exist, because the
  // result is dereferenced unchecked.
  json client() {
    json copy;
    core->withContext([&](Context& ctx) { copy = *clientWithSessions(ctx, "c1"); });
    return copy;
  }
  // Collects the details of one action in log order. Comparing the whole list checks the number of
  // lines as well as their text, so a line written twice fails the test too.
  std::vector<std::string> auditDetails(const std::string& action) {
    std::vector<std::string> out;
    core->withContext([&](Context& ctx) {
      for (const auto& e : loadAudit(ctx))
        if (e["action"] == action) out.push_back(e.value("details", ""));
    });
    return out;
  }
  // Empty when no session is marked as open. The marker lives in the store, not in the core's
  // memory, so it can outlast a closed program.
  std::optional<std::string> marker() {
    std::optional<std::string> m;
    core->withContext([&](Context& ctx) { m = ctx.store().getItem("vorta_open_session"); });
    return m;
  }
  json start(json extra = json::object()) {
    // The default is the word step with S at the start and a reward after 5 tokens. The token
    // count is text here and a number in some tests, and both forms are accepted.
    json args = {{"clientId", "c1"}, {"sound", "S"}, {"step", "word-i"}, {"tokensPerReward", "5"}};
    // Keys in extra replace the defaults of the same name, so {"step", "phrase"} changes the step
    // and keeps client, sound and tokens.
    args.update(extra);
    return call("startTherapy", args);
  }
  std::string kindOfFirstDialog(const json& answer) {
    // Gives an empty string when there is no dialog, so a missing dialog shows up as a failed
    // comparison and not as an exception. It looks at the first dialog only; tests where another
    // may come first search the whole list.
    return answer.contains("dialogs") && !answer["dialogs"].empty() ? answer["dialogs"][0].value("kind", "") : "";
  }
  // Blocks of 10 scores with `good` independent (the rest incorrect).
  void scoreBlocks(std::initializer_list<int> goods, json* last = nullptr) {
    // The independent scores come first in each block: 8 means eight independent and then two
    // incorrect. The order matters for any rule that counts scores in a row.
    for (int good : goods)
      for (int i = 0; i < 10; ++i) {
        json a = call("markResponse", {{"kind", i < good ? "independent" : "incorrect"}});
        // A score sent while the reward is open is ignored, so without this close the block would
        // come out short of ten.
        if (kindOfFirstDialog(a) == "rewardOverlay") call("closeRewardOverlay");
        // Keeps the answer to the score itself, not the one to closing the overlay, so the caller
        // can read the dialogs of the last score.
        if (last) *last = a;
      }
  }
};

TEST_F(TherapySessionTest, AWholeWordSessionFromStartToSave) {
  const json started = start({{"rewardId", "rw_1"}});
  ASSERT_TRUE(started.value("ok", false)) << started.dump();
  EXPECT_EQ(started["screen"], "therapy");
  EXPECT_EQ(started["label"], "Monosyllabic Words · Beginning • /s/ • reward every 5");
  EXPECT_EQ(started["clientName"], "Mila");
  EXPECT_EQ(started["tokenBar"]["text"], "0 / 5");
  EXPECT_EQ(started["tokenBar"]["line"], "Reward: <strong>Balloon</strong>");
  EXPECT_EQ(started["dayCounter"]["text"], "Today 0 / 30");
  ASSERT_TRUE(started["item"].is_object());
  // The pool: one-syllable pictures with S at the start (not the final "bus", not the longer "sofa").
  const std::set<std::string> pool = {"p1", "p2", "p3", "p4"};
  // The picture is drawn at random, so any member of the pool is right.
  EXPECT_TRUE(pool.count(started["item"]["pictureId"].get<std::string>())) << started["item"].dump();
  EXPECT_EQ(started["item"]["tagsLine"], "S-i • easy");
  EXPECT_EQ(auditDetails("start_therapy_session"),
            std::vector<std::string>{"Started S-initial session (4 pictures in pool, 5 tokens)"});
  // The step id already carries the position, so "position" is empty here. The saved record
  // further down splits the same step into level "word" and position "initial".
  EXPECT_EQ(client()["lastTherapyState"], (json{{"sound", "S"}, {"level", "word-i"}, {"position", ""}}));
  ASSERT_TRUE(marker());
  const json m = json::parse(*marker());
  EXPECT_EQ(m["userId"], "usr_bo");
  EXPECT_EQ(m["childId"], "c1");
  EXPECT_EQ(m["name"], "Mila");
  EXPECT_EQ(m["label"], "Monosyllabic Words · Beginning");

  // Ten scores: the fifth independent fills the bar of 5 and the reward overlay opens.
  const char* kinds[] = {"independent", "cued", "independent", "independent", "incorrect",
                         "independent", "independent", "cued", "incorrect", "independent"};
  // The independent scores stand at indexes 0, 2, 3, 5, 6 and 9. The fifth is index 6, which is
  // trial 7. After the bar empties, index 9 brings it only to 1 of 5, so exactly one reward is
  // due.
  int rewards = 0;
  std::set<std::string> seen;
  for (int i = 0; i < 10; ++i) {
    json a = call("markResponse", {{"kind", kinds[i]}});
    if (a["item"].is_object()) seen.insert(a["item"]["pictureId"].get<std::string>());
    if (kindOfFirstDialog(a) == "rewardOverlay") {
      ++rewards;
      EXPECT_EQ(i, 6) << "the fifth independent score";
      EXPECT_EQ(a["dialogs"][0]["message"], "You earned: Balloon");
      EXPECT_EQ(a["tokenBar"]["text"], "5 / 5");
      // This extra score must leave no trace: trials stay at 7 here, and the summary later still
      // counts 10.
      const json ignored = call("markResponse", {{"kind", "independent"}});
      EXPECT_EQ(ignored["counts"]["trials"], 7) << "no score while the reward is open";
      const json closed = call("closeRewardOverlay");
      EXPECT_EQ(closed["tokenBar"]["text"], "0 / 5");
    }
  }
  EXPECT_EQ(rewards, 1);
  for (const auto& id : seen) EXPECT_TRUE(pool.count(id)) << id;
  // 125,500 ms is 2 minutes and 5.5 seconds. It gives the record's date, 20:02:05.500, and its
  // rounded duration.
  clock->advance(125'500);

  // Ending only opens the dialog with the summary. The record is written by saveTherapySession,
  // which also brings the notes typed in that dialog.
  const json ending = call("endTherapy");
  ASSERT_EQ(kindOfFirstDialog(ending), "endSession");
  const json summary = ending["dialogs"][0]["summary"];
  EXPECT_EQ(summary["target"], "S (initial) • WORD");
  EXPECT_EQ(summary["totalTrials"], 10);
  // 6 independent of 10 trials. The two cued scores count as trials but not as successes.
  EXPECT_EQ(summary["scoreText"], "60% Independent Score");
  EXPECT_EQ(summary["tone"], "short");
  EXPECT_EQ(ending["tally"], "Trials: <strong>10</strong> · 🟢 6 indep · 🟡 2 cued · 🔴 2 miss");

  // The blanks around the observations are there to show that notes are trimmed before they are
  // stored.
  const json saved = call("saveTherapySession", {{"slpObservations", "  good focus on /s/ "}, {"nextSessionNotes", ""}});
  EXPECT_FALSE(saved["running"].get<bool>());
  const json c = client();
  ASSERT_EQ(c["therapySessions"].size(), 1u);
  const json r = c["therapySessions"][0];
  EXPECT_EQ(saved["saved"], r["id"]);
  // rfind with position 0 matches only at the very start, so this checks the prefix and leaves the
  // rest of the id open.
  EXPECT_EQ(r["id"].get<std::string>().rfind("sess_", 0), 0u);
  EXPECT_EQ(r["date"], "2026-06-15T20:02:05.500Z");
  EXPECT_EQ(r["level"], "word");
  EXPECT_EQ(r["target"], (json{{"sound", "S"}, {"level", "word"}, {"position", "initial"}, {"step", "word-i"}}));
  EXPECT_EQ(r["sound"], "S");
  EXPECT_EQ(r["independent"], 6);
  EXPECT_EQ(r["cued"], 2);
  EXPECT_EQ(r["incorrect"], 2);
  EXPECT_EQ(r["trials"], 10);
  EXPECT_EQ(r["independentPct"], 60);
  EXPECT_EQ(r["clinician"], "Bo Berg");
  EXPECT_EQ(r["masteredToday"], false);
  EXPECT_EQ(r["tokensTarget"], 5);
  EXPECT_EQ(r["rewardsEarned"], 1);
  EXPECT_EQ(r["durationSec"], 126) << "125.5 s rounds up";
  EXPECT_EQ(r["slpObservations"], "good focus on /s/");
  EXPECT_EQ(r["nextSessionNotes"], "");
  // These two keys are present with a null value, whereas baselineSessionId must be missing
  // altogether and is therefore tested with contains. Reading an absent key from a const json with
  // [] is not allowed.
  EXPECT_TRUE(r["storyTitle"].is_null());
  EXPECT_TRUE(r["audioId"].is_null());
  EXPECT_FALSE(r.contains("baselineSessionId"));
  EXPECT_EQ(auditDetails("therapy_session"), std::vector<std::string>{"S-initial [WORD] • 6 indep / 2 cued / 2 miss"});
  EXPECT_FALSE(marker()) << "the marker goes with the save";
  EXPECT_FALSE(c.contains("stepDone")) << "one session passes nothing";
  EXPECT_EQ(call("therapySession")["running"], false);
  // Scoring without a session is answered with a message, not with a failed Outcome, so call()
  // passes here.
  const json refused = call("markResponse", {{"kind", "independent"}});
  EXPECT_EQ(refused["message"], "No therapy session is running.");
}

TEST_F(TherapySessionTest, DailyMasteryEndsTheSessionByItselfAndRestsThePosition) {
  ASSERT_TRUE(start().value("ok", false));
  json last;
  // The counts sit right at the limit: 8 + 7 + 9 and later 7 + 9 + 8 are both 24 of 30 and go on,
  // while 9 + 8 + 8 is 25 of 30 and ends the session. Only the last thirty trials are compared, so
  // early weak blocks drop out.
  scoreBlocks({8, 7, 9}, &last);
  EXPECT_TRUE(last["running"].get<bool>()) << "8, 7, 9 goes on";
  scoreBlocks({8}, &last);
  EXPECT_TRUE(last["running"].get<bool>()) << "at 40 the last 30 are 7, 9, 8";
  scoreBlocks({8}, &last);
  EXPECT_FALSE(last["running"].get<bool>()) << "at 50: 9, 8, 8";
  EXPECT_EQ(last["banner"], "🎉 Mastery Reached! 3 consecutive sets > 80%. You can stop working on this sound today.");
  ASSERT_EQ(kindOfFirstDialog(last), "mastery");
  EXPECT_EQ(last["dialogs"][0]["title"], "Daily Goal Mastered — Time to Rest!");
  const std::string text = last["dialogs"][0]["message"], closing = "Come back tomorrow for the final test to earn your certificate!";
  // Guards the next line: with a shorter text the unsigned subtraction would wrap round and substr
  // would throw.
  ASSERT_GT(text.size(), closing.size());
  EXPECT_EQ(text.substr(text.size() - closing.size()), closing) << "no earlier day with 8 independent";
  const json c = client();
  // No save command was called, so the record must have been stored by the score that reached
  // mastery.
  ASSERT_EQ(c["therapySessions"].size(), 1u);
  EXPECT_EQ(c["therapySessions"][0]["masteredToday"], true);
  EXPECT_EQ(c["therapySessions"][0]["trials"], 50);
  EXPECT_EQ(c["therapySessions"][0]["slpObservations"], "") << "no end dialog, no notes";

  // The same position rests for the rest of the (UTC) day: 23:30 in Toronto is already tomorrow.
  const json again = start();
  EXPECT_FALSE(again["ok"].get<bool>());
  EXPECT_EQ(kindOfFirstDialog(again), "mastery");
  clock->set(*parseIsoTime("2026-06-16T03:30:00Z"));
  EXPECT_TRUE(start()["ok"].get<bool>()) << "a new UTC day";
}

TEST_F(TherapySessionTest, ThreeGoodDaysLockThePositionWithOneStepDoneRecord) {
  for (int day = 0; day < 3; ++day) {
    ASSERT_TRUE(start().value("ok", false)) << "day " << day;
    // One block of 9 of 10 a day is 90%, above the 80% needed, and too short for daily mastery to
    // end the session first.
    scoreBlocks({9});
    // Saving works straight from a running session, without endTherapy before it.
    json saved = call("saveTherapySession");
    if (day < 2) {
      EXPECT_TRUE(saved["dialogs"].empty()) << saved.dump();
    } else {
      // The certificate must come before the message about the lock. The size check protects the
      // indexes below, and "at least" leaves room for further dialogs.
      ASSERT_GE(saved["dialogs"].size(), 2u) << saved.dump();
      EXPECT_EQ(saved["dialogs"][0]["kind"], "certificate");
      EXPECT_EQ(saved["dialogs"][0]["certificate"]["stageName"], "MONOSYLLABIC WORDS · BEGINNING — /s/");
      EXPECT_EQ(saved["dialogs"][0]["certificate"]["childName"], "Mila");
      EXPECT_EQ(saved["dialogs"][1]["kind"], "positionMastered");
      EXPECT_EQ(saved["dialogs"][1]["message"],
                "🏆 <strong>Monosyllabic Words · Beginning</strong> for /s/ is <strong>mastered</strong> (80% on 3 days in "
                "a row).<br><br>🔒 This position is now locked. Next: <strong>Monosyllabic Words · End</strong>.");
      EXPECT_EQ(saved["stepPassed"]["next"], "word-f");
    }
    clock->advance(kDay);
  }
  const json c = client();
  EXPECT_EQ(c["stepDone"]["S"]["word-i"]["how"], "80% on 3 days in a row");
  EXPECT_EQ(c["stepDone"]["S"]["word-i"]["by"], "Bo Berg");
  // Passing a step also moves the child's current step, from word-i to word-f, so the next setup
  // opens there.
  EXPECT_EQ(c["lastTherapyState"], (json{{"sound", "S"}, {"level", "word-f"}, {"position", ""}}));
  EXPECT_EQ(auditDetails("step_done"),
            std::vector<std::string>{"Monosyllabic Words · Beginning /S/ done and locked (80% on 3 days in a row)"});
  // The passed step is remembered until it is used once: the first call opens the setup at word-f,
  // and the second finds nothing left.
  const json goOn = call("stepGoOn");
  EXPECT_EQ(goOn["openSetup"], "c1");
  EXPECT_EQ(goOn["next"], "word-f");
  EXPECT_EQ(call("stepGoOn")["message"], "There is no passed step to go on from.");
}

TEST_F(TherapySessionTest, ARefusedStartWritesNothingEvenForADoneStep) {
  // A lock without unlockedAt. Bo may reopen such a step just by starting it, so an unlock written
  // too early would show up in the comparison at the end.
  const json lock = {{"date", "2026-06-01T15:00:00.000Z"}, {"how", "skipped by the clinician"}, {"by", "Bo Berg"}};
  edit([&](json& db) {
    db["children"][0]["stepDone"] = {{"S", {{"word-f", lock}}}};
    db["pictureLibrary"] = json::array({picture("p1", "sun")});  // nothing with S at the end
  });
  const json before = client();
  // A refusal is reported in one of two places, "status" or "message", so each case names the
  // field as well as the text.
  struct Case {
    json args;
    const char* field;
    const char* text;
  } cases[] = {
      {{{"step", "word-f"}}, "status",
       "No pictures match these filters. Try widening the selection or adding more pictures to the custom folder."},
      {{{"step", "word-f"}, {"sound", ""}}, "status", "Choose a target sound."},
      {{{"step", "story"}}, "message", "The Narrative Context screen is not available yet. Choose a word step or Isolation."},
  };
  // The second case also has no matching pictures, yet it must report the missing sound: that
  // check comes first.
  for (const auto& c : cases) {
    const json r = start(c.args);
    EXPECT_FALSE(r["ok"].get<bool>()) << c.args.dump();
    EXPECT_EQ(r[c.field], c.text) << c.args.dump();
  }
  // Comparing the whole client catches any write, including an unlock stamp on word-f or a changed
  // lastTherapyState.
  EXPECT_EQ(client(), before) << "the done step is still locked, no current step changed";
  EXPECT_TRUE(auditDetails("step_unlocked").empty());
  EXPECT_TRUE(auditDetails("start_therapy_session").empty());
  EXPECT_FALSE(marker());
}

TEST_F(TherapySessionTest, AProfessionalReopensADoneStepWithoutTypingAndTheAuditSaysSo) {
  edit([](json& db) {
    db["children"][0]["stepDone"] = {
        {"S", {{"word-i", {{"date", "2026-06-01T15:00:00.000Z"}, {"how", "80% on 3 days in a row"}, {"by", "Bo"}}}}}};
  });
  // No unlock word is sent. For a professional the start itself reopens the step and stamps the
  // time and the name on the existing lock record.
  const json r = start();
  ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
  const json rec = client()["stepDone"]["S"]["word-i"];
  EXPECT_EQ(rec["unlockedAt"], "2026-06-15T20:00:00.000Z");
  EXPECT_EQ(rec["unlockedBy"], "Bo Berg");
  EXPECT_EQ(auditDetails("step_unlocked"),
            std::vector<std::string>{
                "Monosyllabic Words · Beginning /S/ hard unlock (no word typed: opened freely as professional) for more practice"});
  EXPECT_TRUE(auditDetails("step_unlocked_family").empty());
}

TEST_F(TherapySessionTest, AParentTypesUnlockAndAWrongWordChangesNothing) {
  edit([](json& db) {
    db["children"][0]["stepDone"] = {
        {"S", {{"word-i", {{"date", "2026-06-01T15:00:00.000Z"}, {"how", "80% on 3 days in a row"}, {"by", "Bo"}}}}}};
  });
  signInAs("usr_eva", "parent", "Eva Novak", std::nullopt, "eva@x.org");
  // The first start without a word is refused and returns the dialog that asks for it. The parent
  // then repeats the same command with "unlock" filled in.
  const json asked = start();
  EXPECT_FALSE(asked["ok"].get<bool>());
  ASSERT_EQ(kindOfFirstDialog(asked), "unlock");
  EXPECT_EQ(asked["dialogs"][0]["title"], "🔓 Hard unlock");
  EXPECT_EQ(asked["dialogs"][0]["mustEqual"], "UNLOCK");
  EXPECT_EQ(asked["dialogs"][0]["message"].get<std::string>().rfind(
                "<strong>Monosyllabic Words · Beginning for /s/</strong> is locked. Your clinician planned", 0),
            0u);
  const json wrong = start({{"unlock", "open"}});
  EXPECT_EQ(wrong["message"], "Type UNLOCK to open this step.");
  EXPECT_FALSE(client()["stepDone"]["S"]["word-i"].contains("unlockedAt"));
  EXPECT_TRUE(auditDetails("step_unlocked").empty());

  // Small letters and a trailing blank are accepted, so the typed word is compared without regard
  // to case or outer blanks.
  const json opened = start({{"unlock", "unlock "}});
  ASSERT_TRUE(opened["ok"].get<bool>()) << opened.dump();
  EXPECT_EQ(client()["stepDone"]["S"]["word-i"]["unlockedBy"], "Eva Novak");
  // A parent's unlock leaves two audit lines, one under the family action and one under the
  // general action. A professional's leaves only the general one.
  EXPECT_EQ(auditDetails("step_unlocked_family"),
            std::vector<std::string>{"Parent/guardian hard unlock: Monosyllabic Words · Beginning for /s/"});
  EXPECT_EQ(auditDetails("step_unlocked"),
            std::vector<std::string>{"Monosyllabic Words · Beginning /S/ hard unlock (typed UNLOCK) for more practice"});
}

TEST_F(TherapySessionTest, AClinicAdministratorWithoutAssignmentOnlyLooks) {
  const json args = {{"clientId", "c1"}, {"sound", "S"}, {"step", "word-i"}};
  signInAs("usr_admin", "admin", "Ana Ruiz");
  // Called directly because access is denied here: call() would report the false Outcome as a test
  // failure.
  Outcome refused = core->call("startTherapy", args);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error,
            "You can see this client, but therapy and clinical records are done only by the assigned SLP (or by "
            "someone given temporary coverage).");
  // Checked before the further denied calls below, so the list holds only the line from the
  // refused start.
  EXPECT_EQ(auditDetails("access_denied"), std::vector<std::string>{"clinic admin view only: clinical action blocked"});
  EXPECT_FALSE(marker());
  EXPECT_FALSE(client().contains("lastTherapyState"));
  // Looking is allowed: the ladder and the progress line.
  EXPECT_TRUE(call("therapyLadder", {{"clientId", "c1"}, {"sound", "S"}})["ok"].get<bool>());
  EXPECT_FALSE(core->call("setDayGoal", {{"clientId", "c1"}, {"group", "word"}, {"value", 50}}).ok);
  // Someone who does not work with the client at all.
  signInAs("usr_cy", "professional", "Cy", "p_cy");
  EXPECT_EQ(core->call("startTherapy", args).error, "You are not assigned to this client. Access denied.");
  EXPECT_EQ(core->call("therapyProgress", {{"clientId", "c1"}}).error, "You are not assigned to this client. Access denied.");
}

TEST_F(TherapySessionTest, TheSessionBelongsToThePersonWhoStartedIt) {
  ASSERT_TRUE(start()["ok"].get<bool>());
  call("markResponse", {{"kind", "independent"}});
  // The core is the same and Bo's session is still in its memory, but Eva must be told that none
  // is running, and her score must not reach it.
  signInAs("usr_eva", "parent", "Eva Novak", std::nullopt, "eva@x.org");
  EXPECT_EQ(call("markResponse", {{"kind", "independent"}})["message"], "No therapy session is running.");
  EXPECT_EQ(call("therapySession")["running"], false);
}

TEST_F(TherapySessionTest, ResumeIsAskedOnceAndOnlyOfTheSamePerson) {
  ASSERT_TRUE(start()["ok"].get<bool>());
  // The program closes with the session open: a new run starts with nobody's session in memory.
  core = [this] {
    json dbText;
    std::string marked;
    // The lambda finishes before the assignment destroys the old core, so it can still read from
    // it. Only the database and the marker are carried over, as after a restart; the running
    // session is lost with the old core.
    core->withContext([&](Context& ctx) {
      dbText = exportDB(ctx);
      marked = ctx.store().getItem("vorta_open_session").value_or("");
    });
    CoreConfig config;
    auto store = std::make_unique<MemoryStore>();
    store->setItem("vorta_therapy_db_v1", dbText.dump());
    store->setItem("vorta_open_session", marked);
    config.store = std::move(store);
    config.clock = clock;
    config.random = std::make_shared<SeededRandom>(3);
    return std::make_unique<Core>(std::move(config));
  }();
  signInAs("usr_eva", "parent", "Eva Novak", std::nullopt, "eva@x.org");
  // Another person's marker is neither offered nor removed; otherwise a parent's sign-in would
  // cost the clinician the chance to resume.
  EXPECT_TRUE(call("therapyResumeCheck")["dialogs"].empty()) << "another account's marker";
  EXPECT_TRUE(marker()) << "and it stays";
  signInAs("usr_bo", "professional", "Bo Berg", "p_bo");
  const json q = call("therapyResumeCheck");
  ASSERT_EQ(q["dialogs"].size(), 1u);
  EXPECT_EQ(q["dialogs"][0]["title"], "Continue where you stopped?");
  // The marker's time is shown in local time: 20:00 UTC is 16:00 in Toronto in June. This is why
  // the tests need the fixed time zone.
  EXPECT_EQ(q["dialogs"][0]["message"],
            "The session with <strong>Mila</strong> on /s/ · <strong>Monosyllabic Words · Beginning</strong> (2026-06-15 "
            "16:00) was not finished (the app or the computer was closed).<br><br>Continue at the same step?");
  EXPECT_TRUE(call("therapyResumeCheck")["dialogs"].empty()) << "asked once";
  // Continuing answers with the client whose setup is to be opened and uses up the marker.
  const json answer = call("answerResume", {{"continue", true}});
  EXPECT_EQ(answer["openSetup"], "c1");
  EXPECT_FALSE(marker());
  EXPECT_EQ(auditDetails("resume_session"),
            std::vector<std::string>{"Continued at Monosyllabic Words · Beginning /S/ after an unfinished session"});
}

TEST_F(TherapySessionTest, IsolationPassesAtFourteenInARowInTheSameCommand) {
  const json r = start({{"step", "isolation"}, {"tokensPerReward", 20}});
  ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
  EXPECT_EQ(r["label"], "Isolation • /s/");
  json a;
  auto score = [&](const char* kind) {
    a = call("markResponse", {{"kind", kind}});
    // Tokens are not reset by the cued score, so the twentieth independent one, trial 21, opens
    // the overlay. Left open, it would swallow the scores after it and the run would never reach
    // 14.
    if (kindOfFirstDialog(a) == "rewardOverlay") call("closeRewardOverlay");  // at 20 tokens
  };
  // 13 is one short of the pass. The cued score then breaks the run, and only a full new 14
  // counts, which makes 13 + 1 + 14 = 28 trials in the record.
  for (int i = 0; i < 13; ++i) score("independent");
  score("cued");  // the run starts again
  for (int i = 0; i < 14; ++i) score("independent");
  ASSERT_FALSE(a["dialogs"].empty());
  EXPECT_EQ(a["dialogs"][0]["title"], "Isolation Mastered!");
  const json c = client();
  EXPECT_EQ(c["stepDone"]["S"]["isolation"]["how"], "14 in a row");
  EXPECT_EQ(c["lastTherapyState"], (json{{"sound", "S"}, {"level", "sy-tv"}, {"position", ""}}));
  ASSERT_EQ(c["therapySessions"].size(), 1u);
  EXPECT_EQ(c["therapySessions"][0]["level"], "isolation");
  EXPECT_EQ(c["therapySessions"][0]["trials"], 28);
  EXPECT_EQ(a["stepPassed"]["next"], "sy-tv");
}

TEST_F(TherapySessionTest, ARecordingWithoutAnyScoreIsKeptWithARecordOfNoTrials) {
  ASSERT_TRUE(start()["ok"].get<bool>());
  // The recording must already be in the media store before it can be attached. rec_2 was never
  // stored, so it is refused.
  core->withContext([](Context& ctx) { ASSERT_TRUE(saveImageBlob(ctx, "rec_1", "data:audio/webm;base64,AAAA")); });
  EXPECT_EQ(call("setTrialRecording", {{"mediaId", "rec_2"}})["message"], "No recording found for this trial.");
  call("setTrialRecording", {{"mediaId", "rec_1"}});
  // With no scores there is nothing to sum up, so ending stores the record at once because a
  // recording is attached.
  const json ended = call("endTherapy");
  EXPECT_FALSE(ended["running"].get<bool>()) << "no end dialog";
  const json c = client();
  ASSERT_EQ(c["therapySessions"].size(), 1u);
  EXPECT_EQ(c["therapySessions"][0]["trials"], 0);
  // Zero trials must give 0 percent, not a division by zero.
  EXPECT_EQ(c["therapySessions"][0]["independentPct"], 0);
  EXPECT_EQ(c["therapySessions"][0]["audioId"], "rec_1");
}

TEST_F(TherapySessionTest, AnEndWithNothingStoresNoRecordButWritesTheAuditLine) {
  ASSERT_TRUE(start()["ok"].get<bool>());
  call("endTherapy");
  // After an end with neither scores nor a recording, this call must not add a record or a second
  // audit line.
  call("saveTherapySession");
  EXPECT_TRUE(client()["therapySessions"].empty());
  EXPECT_EQ(auditDetails("therapy_session"), std::vector<std::string>{"S-initial [WORD] • 0 indep / 0 cued / 0 miss"});
}

TEST_F(TherapySessionTest, CancelAsksFirstAndStoresNothing) {
  ASSERT_TRUE(start()["ok"].get<bool>());
  call("markResponse", {{"kind", "independent"}});
  // Without "confirm" the command changes nothing and only asks, so the session is still running.
  // The second call, with the confirmation, ends it.
  const json asked = call("cancelTherapy");
  ASSERT_EQ(kindOfFirstDialog(asked), "confirm");
  EXPECT_EQ(asked["dialogs"][0]["message"], "Cancel this session?<br><br>Nothing will be saved.");
  EXPECT_TRUE(asked["running"].get<bool>());
  EXPECT_FALSE(call("cancelTherapy", {{"confirm", true}})["running"].get<bool>());
  EXPECT_TRUE(client()["therapySessions"].empty());
  // A cancelled session leaves no therapy_session line, unlike an ended empty one, which does.
  EXPECT_TRUE(auditDetails("therapy_session").empty());
  EXPECT_FALSE(marker());
}

TEST_F(TherapySessionTest, TheDayGoalWindowOpensAtTheGoalAndAfterTenMore) {
  // 45 trials hold only 22 independent scores, so a bar of 100 never fills and no reward overlay
  // holds up the counting.
  ASSERT_TRUE(start({{"tokensPerReward", 100}}).value("ok", false));
  std::vector<int> windows;
  for (int i = 1; i <= 45; ++i) {
    // Every second score is incorrect. At about 50% the session stays far from daily mastery and
    // runs through all 45 trials.
    const json a = call("markResponse", {{"kind", i % 2 ? "incorrect" : "independent"}});
    for (const auto& d : a["dialogs"])
      if (d["kind"] == "dayGoal") {
        windows.push_back(i);
        if (windows.size() == 1) {
          EXPECT_EQ(d["title"], "30 / 30 trials done today!");
          EXPECT_EQ(a["dayCounter"]["text"], "Today 30 / 30 ✓");
          // Answered only the first time. That moves the next window from 30 to 40; the window at
          // 40 gets no answer, and trials 41 to 45 must not open it again.
          call("dayGoalMore");
        }
      }
  }
  EXPECT_EQ(windows, (std::vector<int>{30, 40})) << "after Do 10 more it opens again at 40, then only once";
  EXPECT_EQ(auditDetails("day_goal"), std::vector<std::string>{"30/30 today — chose 10 more (words)"});
}

TEST_F(TherapySessionTest, PhraseBlocksPassOnTwoDifferentDays) {
  const json started = start({{"step", "phrase"}, {"tokensPerReward", 20}});
  ASSERT_TRUE(started["ok"].get<bool>()) << started.dump();
  EXPECT_EQ(started["screen"], "syllable");
  EXPECT_EQ(started["label"], "Structured Phrase Level • /s/");
  EXPECT_EQ(started["item"]["heading"], "Phrase 1 / 10");
  EXPECT_EQ(auditDetails("start_therapy_session"), std::vector<std::string>{"Started S Structured Phrase session"});
  // Scores one full block and returns the answer to its tenth score, the one that carries the
  // result dialog.
  auto block = [&](int good) {
    json a;
    for (int i = 0; i < 10; ++i) a = call("markResponse", {{"kind", i < good ? "independent" : "incorrect"}});
    return a;
  };
  json a = block(9);
  EXPECT_EQ(a["item"]["blockDone"], "✅ Block done (10 / 10)");
  ASSERT_EQ(kindOfFirstDialog(a), "trialResult");
  EXPECT_EQ(a["dialogs"][0]["title"], "Great Job!");
  EXPECT_EQ(a["dialogs"][0]["message"],
            "You scored <strong>90%</strong>!<br><br>You need to pass this step again on a <strong>different "
            "day</strong> to earn the certificate.");
  // A further score is ignored until the next block is opened, so the total stays at 10.
  EXPECT_EQ(call("markResponse", {{"kind", "independent"}})["counts"]["trials"], 10) << "a done block takes no score";
  // A full block is stored by its tenth score, before any end or save. That is why the end and
  // save below must not add a second record.
  ASSERT_EQ(client()["therapySessions"].size(), 1u);
  EXPECT_EQ(client()["therapySessions"][0]["level"], "phrase");
  EXPECT_EQ(client()["therapySessions"][0]["clinician"], "Bo Berg");
  call("endTherapy");
  call("saveTherapySession");
  EXPECT_EQ(client()["therapySessions"].size(), 1u) << "ending right after a full block stores nothing more";

  clock->advance(kDay);
  ASSERT_TRUE(start({{"step", "phrase"}, {"tokensPerReward", 20}})["ok"].get<bool>());
  a = block(9);
  ASSERT_GE(a["dialogs"].size(), 2u) << a.dump();
  // The certificate comes first and the message about the passed stage second, the same order as
  // for the word positions.
  EXPECT_EQ(a["dialogs"][0]["certificate"]["stageName"], "PHRASE MASTERY — /S/");
  EXPECT_EQ(a["dialogs"][1]["title"], "STAGE MASTERED!");
  const std::string text = a["dialogs"][1]["message"];
  const std::string lock = "🔒 This step is now <strong>locked</strong>. Next: <strong>Short Sentences</strong>.";
  ASSERT_GT(text.size(), lock.size());
  EXPECT_EQ(text.substr(text.size() - lock.size()), lock);
  EXPECT_EQ(client()["stepDone"]["S"]["phrase"]["how"], "80% on 2 different days");
  EXPECT_EQ(auditDetails("step_done"), std::vector<std::string>{"Carrier Phrases /S/ done and locked (80% on 2 different days)"});
  EXPECT_EQ(a["stepPassed"]["next"], "sentence");
}

TEST_F(TherapySessionTest, PhraseBlocksOnOneDayGiveTheDailyDialogNotAPass) {
  ASSERT_TRUE(start({{"step", "phrase"}, {"tokensPerReward", 100}})["ok"].get<bool>());
  auto block = [&](int good) {
    json a;
    for (int i = 0; i < 10; ++i) a = call("markResponse", {{"kind", i < good ? "independent" : "incorrect"}});
    return a;
  };
  json a = block(7);
  EXPECT_EQ(a["dialogs"][0]["title"], "Keep Practicing!");
  // Needed after each full block, because a finished one takes no more scores.
  call("nextBlock");
  a = block(9);
  EXPECT_EQ(a["dialogs"][0]["title"], "Great Job!") << "70% then 90%: no pass";
  call("nextBlock");
  // The second block at 90% on the same day. Together 7 + 9 + 9 is 25 of 30, which ends the day's
  // work, but the step stays open because a pass needs two different days.
  a = block(9);
  EXPECT_FALSE(a["running"].get<bool>()) << "the daily dialog ends the session";
  // The daily dialog may stand behind others, so all of them are searched.
  bool daily = false;
  for (const auto& d : a["dialogs"]) daily = daily || d["title"] == "Daily Goal Mastered — Time to Rest!";
  EXPECT_TRUE(daily) << a.dump();
  EXPECT_FALSE(client().contains("stepDone"));
  EXPECT_EQ(client()["therapySessions"].size(), 3u);
}

TEST_F(TherapySessionTest, EndingInTheMiddleOfABlockStoresThePartialBlock) {
  ASSERT_TRUE(start({{"step", "sentence"}})["ok"].get<bool>());
  // Three scores of a block of ten: the tenth score that would store the block never comes, so the
  // save must do it. 1 independent of 3 gives 33%.
  for (const char* k : {"independent", "cued", "incorrect"}) call("markResponse", {{"kind", k}});
  call("endTherapy");
  call("saveTherapySession");
  const json c = client();
  ASSERT_EQ(c["therapySessions"].size(), 1u);
  EXPECT_EQ(c["therapySessions"][0]["level"], "sentence");
  EXPECT_EQ(c["therapySessions"][0]["trials"], 3);
  EXPECT_EQ(c["therapySessions"][0]["independentPct"], 33);
  EXPECT_TRUE(c["therapySessions"][0].contains("durationSec")) << "an end-save record";
}

TEST_F(TherapySessionTest, TheDayGoalFieldStoresTheChoiceAndAuditsAChange) {
  // The goal belongs to a group of steps, not to one step: word-f shows the goal of "Words", and
  // 30 applies while nothing is stored.
  json field = call("dayGoalField", {{"clientId", "c1"}, {"step", "word-f"}});
  EXPECT_EQ(field["label"], "🎯 Day goal · Words");
  EXPECT_EQ(field["value"], 30);
  EXPECT_EQ(field["hint"]["button"], "Use 50");
  EXPECT_FALSE(call("dayGoalField", {{"clientId", "c1"}, {"step", "story"}})["shown"].get<bool>());
  EXPECT_EQ(call("setDayGoal", {{"clientId", "c1"}, {"group", "word"}, {"value", 40}})["message"], "Choose 30, 50 or 100 trials.");
  EXPECT_EQ(call("setDayGoal", {{"clientId", "c1"}, {"group", "ear"}, {"value", 50}})["message"], "This step has no day goal.");
  // The same choice is sent twice. Both calls succeed, but only the first is a change, so one
  // audit line is expected.
  EXPECT_TRUE(call("setDayGoal", {{"clientId", "c1"}, {"group", "word"}, {"value", 50}})["ok"].get<bool>());
  EXPECT_TRUE(call("setDayGoal", {{"clientId", "c1"}, {"group", "word"}, {"value", 50}})["ok"].get<bool>());
  EXPECT_EQ(client()["dayGoals"], (json{{"word", 50}}));
  EXPECT_EQ(auditDetails("day_goal_set"), std::vector<std::string>{"Day goal (Words) 30 -> 50 trials"}) << "once: the second choice changed nothing";
  // A different step of the same group, so it must show the 50 stored above.
  field = call("dayGoalField", {{"clientId", "c1"}, {"step", "wordm-i"}});
  EXPECT_EQ(field["value"], 50);
  EXPECT_TRUE(field["hint"]["button"].is_null()) << "the suggestion is the chosen value";
  signInAs("usr_admin", "admin", "Ana Ruiz");
  EXPECT_FALSE(core->call("setDayGoal", {{"clientId", "c1"}, {"group", "word"}, {"value", 100}}).ok) << "view only";
  EXPECT_EQ(client()["dayGoals"]["word"], 50);
}

TEST_F(TherapySessionTest, AnAdultsRewardIsAMessageAndCuedEarnsNoToken) {
  edit([](json& db) { db["children"][0]["profileType"] = "adult"; });
  const json started = start({{"tokensPerReward", 3}});
  EXPECT_EQ(started["tokenBar"]["line"], "Motivation Progress: <strong>0 / 3</strong>");
  EXPECT_TRUE(started["tokenBar"]["rewardImageId"].is_null()) << "no reward picture for an adult";
  EXPECT_EQ(call("markResponse", {{"kind", "cued"}})["tokenBar"]["text"], "0 / 3") << "cued earns no token";
  call("markResponse", {{"kind", "independent"}});
  call("markResponse", {{"kind", "independent"}});
  const json a = call("markResponse", {{"kind", "independent"}});
  ASSERT_EQ(kindOfFirstDialog(a), "reward");
  EXPECT_EQ(a["dialogs"][0]["title"], "Great Job!");
  // The message is drawn at random, so the test accepts any of these. Changing a text in the
  // program means changing it here too.
  const std::set<std::string> messages = {
      "Excellent focus! Your motor planning is getting stronger.",
      "Great articulation! You are building new neural pathways.",
      "Outstanding effort! Keep up the fantastic work.",
      "You're crushing it! Muscle memory is improving.",
      "Brilliant! Every repetition makes it more automatic.",
      "Strong work! Your speech is sounding clearer and more confident."};
  EXPECT_TRUE(messages.count(a["dialogs"][0]["message"].get<std::string>())) << a["dialogs"][0].dump();
  EXPECT_EQ(a["tokenBar"]["text"], "0 / 3") << "the bar empties at once";
  // One cued and three independent scores came before, so this is trial 5. An adult's reward is a
  // plain dialog that needs no closing, unlike the child's overlay.
  EXPECT_EQ(call("markResponse", {{"kind", "independent"}})["counts"]["trials"], 5) << "and scoring goes on";
}

TEST_F(TherapySessionTest, TheLockGuardAsksOnceTheRunningStepIsDone) {
  ASSERT_TRUE(start()["ok"].get<bool>());
  call("markResponse", {{"kind", "independent"}});
  // Passed meanwhile (another computer's exchange, a skip): practising it needs an answer first.
  edit([](json& db) {
    db["children"][0]["stepDone"] = {
        {"S", {{"word-i", {{"date", "2026-06-15T19:00:00.000Z"}, {"how", "skipped by the clinician"}, {"by", "Bo"}}}}}};
  });
  // The lock is looked up again at each score, so a step passed after the start is noticed while
  // the session runs.
  const json asked = call("markResponse", {{"kind", "independent"}});
  ASSERT_EQ(kindOfFirstDialog(asked), "lockGuard");
  EXPECT_EQ(asked["counts"]["trials"], 1) << "the score waits for the answer";
  EXPECT_EQ(asked["dialogs"][0]["message"],
            "<strong>Monosyllabic Words · Beginning for /s/</strong> is mastered (2026-06-15) and locked.<br>The app goes "
            "on to the next step.<br><br>You may also keep practising this step.");
  EXPECT_EQ(asked["dialogs"][0]["buttons"], (json{"➡ Go to the next step", "↻ Keep practising"}));
  EXPECT_EQ(kindOfFirstDialog(call("nextPicture")), "lockGuard");
  const json kept = call("answerLockGuard", {{"choice", "keep"}});
  EXPECT_TRUE(kept["dialogs"].empty());
  EXPECT_EQ(client()["stepDone"]["S"]["word-i"]["unlockedBy"], "Bo Berg");
  // Goes from 1 to 2: the score held back by the question was dropped, not added after the answer.
  EXPECT_EQ(call("markResponse", {{"kind", "independent"}})["counts"]["trials"], 2);

  // Removing unlockedAt alone makes the step locked again, though unlockedBy is still there. The
  // time stamp is what marks a step as reopened.
  edit([](json& db) { db["children"][0]["stepDone"]["S"]["word-i"].erase("unlockedAt"); });
  // Going on saves the running session with its two trials before it points to word-f, so no
  // scores are lost.
  const json goOn = call("answerLockGuard", {{"choice", "next"}});
  EXPECT_EQ(goOn["openSetup"], "c1");
  EXPECT_EQ(goOn["next"], "word-f");
  EXPECT_FALSE(goOn["running"].get<bool>()) << "the open session was saved";
  EXPECT_EQ(client()["therapySessions"].size(), 1u);
}

TEST_F(TherapySessionTest, TheLadderOffersTheWordStepsThePicturesAllow) {
  // The library holds one-syllable pictures with S at the start and the end, and one longer word
  // with S at the start: no longer words with S at the end or in the middle.
  const json ladder = call("therapyLadder", {{"clientId", "c1"}, {"sound", "S"}});
  std::vector<std::string> words;
  for (const auto& g : ladder["groups"])
    if (g["id"] == "group-realwords")
      for (const auto& st : g["steps"]) words.push_back(st["id"]);
  // The order is checked too. wordm-i is offered because of "sofa", while wordm-f is left out
  // because no longer word has S at the end.
  EXPECT_EQ(words, (std::vector<std::string>{"word-i", "word-f", "minpairs-real", "wordm-i", "clusters"}));
  EXPECT_EQ(start({{"step", "wordm-f"}})["status"],
            "No pictures match these filters. Try widening the selection or adding more pictures to the custom folder.");
  // An old word id with its position moves to the step that has pictures.
  EXPECT_EQ(start({{"step", "word-clusters"}, {"position", "final"}})["target"]["step"], "wordm-i");
}

}  // namespace
}  // namespace mw
