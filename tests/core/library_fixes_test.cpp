// The run-once library fixes: order, prerequisites, failures that leave no trace, what they
// change, and the two undos.
#include <gtest/gtest.h>

#include "library/lib_fixes.hpp"
#include "library/library_content.hpp"
#include "library_fixture.hpp"
#include "security/audit.hpp"

namespace mw {
namespace {

// The ids of the fixes recorded as run, in the order they ran; an empty list when the database has
// no such record yet.
json ids(const json& db) { return db.value("libFixes", json::array()); }

// Seeds first, because the fixes do nothing without a database, then runs the program's own list
// of fixes and returns the ids of those that ran. Changes to the tree must be made before the
// harness is built.
std::vector<std::string> seedAndFix(LibraryHarness& h) {
  std::vector<std::string> ran;
  h.with([&](Context& ctx) {
    ASSERT_TRUE(seedOnFirstRun(ctx));
    ran = runLibraryFixes(ctx);
  });
  return ran;
}

// The expected ids come from libFixes() itself, so a new fix needs no change here. The record in
// the database is what keeps the second run empty.
TEST(LibFixes, RunOnceInTheirOrderEachRecorded) {
  LibraryHarness h;
  const auto ran = seedAndFix(h);
  std::vector<std::string> all;
  for (const auto& f : libFixes()) all.push_back(f.id);
  EXPECT_EQ(ran, all);
  EXPECT_EQ(ids(h.db()), json(all));
  h.with([&](Context& ctx) { EXPECT_TRUE(runLibraryFixes(ctx).empty()) << "a second start runs none again"; });
}

// A fresh install signed in as its administrator used to get one "… 0 picture(s) changed" line
// per fix, credited to her. The program made the change: the line names nobody, and a fix that
// changed nothing writes none.
TEST(LibFixes, OnlyAFixThatChangedSomethingIsAuditedAndAsTheProgram) {
  LibraryHarness h;
  h.with([](Context& ctx) { ASSERT_TRUE(seedOnFirstRun(ctx)); });
  // A fix is an id, the ids that must have run before it, and a function that changes the database
  // and returns how many pictures it changed. That number decides whether an audit line is written
  // and appears in its text.
  const std::vector<LibFix> fixes = {
      {"two_v1", {}, [](json& db, const LibraryContent&, Context&) {
         db["pictureLibrary"][0]["word"] = "one";
         db["pictureLibrary"][1]["word"] = "two";
         return 2;
       }},
      {"none_v1", {}, [](json&, const LibraryContent&, Context&) { return 0; }},
  };
  h.with([&](Context& ctx) {
    // Signs in an administrator so that the null user in the audit line proves something: with
    // nobody signed in it would be null anyway.
    ctx.session() = Session{"usr_ana", "admin", "Ana Ruiz", "ana@example.org", "org_clinic_1", std::nullopt, true};
    EXPECT_EQ(runLibraryFixes(ctx, fixes), (std::vector<std::string>{"two_v1", "none_v1"}));
    json lines = json::array();
    for (const auto& e : loadAudit(ctx))
      if (e["action"] == "library_fix") lines.push_back(e);
    ASSERT_EQ(lines.size(), 1u) << lines.dump();
    EXPECT_EQ(lines[0]["targetId"], "two_v1");
    EXPECT_EQ(lines[0]["details"], "two_v1: 2 picture(s) changed");
    EXPECT_EQ(lines[0]["userId"], nullptr);
    EXPECT_EQ(lines[0]["userName"], nullptr);
  });
  EXPECT_EQ(ids(h.db()), json({"two_v1", "none_v1"})) << "a fix that changed nothing is still recorded as run";
}

// The harness is not seeded here. The fixes must not be recorded as run either, or they would be
// passed over once there is a database.
TEST(LibFixes, NothingRunsWithoutADatabase) {
  LibraryHarness h;
  h.with([](Context& ctx) { EXPECT_TRUE(runLibraryFixes(ctx).empty()); });
  EXPECT_FALSE(h.db().contains("libFixes"));
}

TEST(LibFixes, AFixWhosePrerequisiteFailedLeavesNoTraceAndRunsLater) {
  LibraryHarness h;
  h.with([](Context& ctx) { ASSERT_TRUE(seedOnFirstRun(ctx)); });
  // The first fix holds this by reference, so the same list can fail in one run and succeed in the
  // next.
  bool broken = true;
  const std::vector<LibFix> fixes = {
      {"first_v1", {}, [&](json& db, const LibraryContent&, Context&) {
         if (broken) throw std::runtime_error("table unreadable");
         db["pictureLibrary"][0]["word"] = "first";
         return 1;
       }},
      {"second_v1", {"first_v1"}, [](json& db, const LibraryContent&, Context&) {
         db["pictureLibrary"][1]["word"] = "second";
         return 1;
       }},
      {"other_v1", {}, [](json&, const LibraryContent&, Context&) { return 0; }},
  };
  const json before = h.db()["pictureLibrary"];
  // first_v1 throws, second_v1 waits for it and is held back, and other_v1 needs neither, so it
  // still runs. The exception does not reach the caller.
  h.with([&](Context& ctx) { EXPECT_EQ(runLibraryFixes(ctx, fixes), std::vector<std::string>{"other_v1"}); });
  EXPECT_EQ(h.db()["pictureLibrary"], before) << "neither the failed fix nor the one after it changed anything";
  EXPECT_EQ(ids(h.db()), json({"other_v1"}));

  broken = false;  // the next start
  h.with([&](Context& ctx) { EXPECT_EQ(runLibraryFixes(ctx, fixes), (std::vector<std::string>{"first_v1", "second_v1"})); });
  EXPECT_EQ(h.db()["pictureLibrary"][1]["word"], "second");
  // The record follows the order in which the fixes ran, not their order in the list: other_v1 ran
  // in the first start, the other two in the second.
  EXPECT_EQ(ids(h.db()), json({"other_v1", "first_v1", "second_v1"}));
}

// Runs the whole chain over one library in which the added pictures each have something for a fix
// to change. The results are those after the last fix, so a value checked below may have passed
// through several of them.
TEST(LibFixes, ChangeWhatTheirTablesName) {
  LibraryTree tree;
  auto& lib = tree.seed["therapy"]["pictureLibrary"];
  lib.push_back(picture("pic_hockey", "hockey", "hɑki", {tag("H", "initial"), tag("K", "medial")}));
  lib.push_back(picture("pic_rocket", "rocket", "ɹɑkət", {tag("R", "initial"), tag("K", "medial"), tag("T", "final")}));
  lib.push_back(picture("pic_seat", "seat-sit", "sit sɪt", {tag("S", "initial")}));
  lib.push_back(picture("pic_wine", "wine", "waɪn", {tag("W", "initial")}));
  lib.push_back(picture("pic_vat", "vat", "væt", {tag("T", "final"), tag("V", "initial")}));
  lib.push_back(picture("pic_cab", "cabbag roll", "kæbɪdʒ ɹoʊl", {tag("K", "initial")}));
  lib.push_back(picture("pic_flower", "flower", "flaʊɚ", {tag("F", "initial"), tag("W", "medial"), tag("L", "final")}));
  lib.push_back(picture("pic_cup", "measuring -cup", "", {tag("K", "medial")}));
  lib[0]["ipa"] = "bɔl";  // an old pronunciation ipa_v1 corrects
  lib[1].erase("picEase");
  lib[1]["word"] = "shock";
  lib[1]["displayWord"] = "";
  tree.fixes["ipa_v1"] = {{{"word", "ball"}, {"old", "bɔl"}, {"ipa", "bɑl"}}, {{"word", "sun"}, {"old", "zzz"}, {"ipa", "x"}}};
  // A null "to" takes the tag away without a replacement: lion loses N final and keeps L initial.
  tree.fixes["tags_v1"] = {{"wrongTags", {{{"word", "lion"}, {"sound", "N"}, {"position", "final"}, {"to", nullptr}}}},
                           {"emptyIpaWords", {"flower"}}};
  // Rocket keeps its K medial because it is listed here; hockey has the same tag, is not listed
  // and loses it. The measuring cup has no other tag, so losing K medial leaves it with none and
  // takes it out of the plan.
  tree.wordLists["kMedialKeep"] = {"rocket"};
  LibraryHarness h(tree);
  seedAndFix(h);

  EXPECT_EQ(h.pictureOf("pic_ball")["ipa"], "bɑl");
  EXPECT_EQ(h.pictureOf("pic_sun")["ipa"], "sʌn") << "only where the old value is still stored";
  EXPECT_EQ(h.pictureOf("pic_hockey")["sounds"], json({tag("H", "initial")})) << "K-medial goes unless listed";
  EXPECT_EQ(h.pictureOf("pic_rocket")["sounds"].size(), 3u);
  EXPECT_EQ(h.pictureOf("pic_cup")["active"], false) << "left without tags: out of the plan, not deleted";
  EXPECT_EQ(h.pictureOf("pic_seat")["active"], false);
  EXPECT_EQ(h.pictureOf("pic_seat")["hiddenReason"], "two words in one picture");
  EXPECT_EQ(h.pictureOf("pic_wine")["vocab"], "adult");
  // The V tag moves in front of T final, and the single sound of the picture follows the new first
  // tag.
  EXPECT_EQ(h.pictureOf("pic_vat")["sounds"][0], tag("V", "initial"));
  EXPECT_EQ(h.pictureOf("pic_vat")["sound"], "V");
  // The typo is mended in the display word, while the voice id is built from the old spelling
  // "cabbag roll", with a hyphen for the space.
  EXPECT_EQ(h.pictureOf("pic_cab")["displayWord"], "cabbage roll");
  EXPECT_EQ(h.pictureOf("pic_cab")["audioId"], "wv6_cabbag-roll");
  EXPECT_EQ(h.pictureOf("pic_lion")["sounds"], json({tag("L", "initial")}));
  EXPECT_EQ(h.pictureOf("pic_flower")["sounds"], json({tag("F", "initial"), tag("W", "medial"), tag("L", "medial")}))
      << "the IPA rejects L final and gives L medial; the heard W is kept";
  EXPECT_EQ(h.pictureOf("pic_sun")["picEase"], "medium") << "shock counts as medium";
  EXPECT_EQ(h.pictureOf("pic_sun")["displayWord"], "shock");
  // The stray space before the hyphen goes from the word, and the display word gets a space in
  // place of the hyphen.
  EXPECT_EQ(h.pictureOf("pic_cup")["word"], "measuring-cup");
  EXPECT_EQ(h.pictureOf("pic_cup")["displayWord"], "measuring cup");
  // Four seeded pictures and the eight added above.
  EXPECT_EQ(h.db()["pictureLibrary"].size(), 12u) << "fixes never delete a picture";
}

// A clinician's recording is recognised in two ways, and each has a picture here: sun by the
// "ownrec_" prefix of its id, sock by its ownVoice flag although the id looks like an upload.
// These are the two kept recordings that the audit line counts.
TEST(VoiceV6, LinksTheVoiceKeepsOwnVoiceAndUndoes) {
  LibraryTree tree;
  auto& lib = tree.seed["therapy"]["pictureLibrary"];
  lib[0]["audioId"] = "aud_ball";  // the old recording voice_v6 replaces
  lib[1]["audioId"] = "ownrec_abc";  // the clinician's own voice
  lib[3]["audioId"] = "audio_upload1";
  lib[3]["ownVoice"] = true;
  LibraryHarness h(tree);
  seedAndFix(h);
  EXPECT_EQ(h.pictureOf("pic_ball")["audioId"], "wv6_ball");
  EXPECT_EQ(h.pictureOf("pic_ball")["audioIdOld"], "aud_ball");
  EXPECT_EQ(h.pictureOf("pic_sun")["audioId"], "ownrec_abc");
  EXPECT_EQ(h.pictureOf("pic_sock")["audioId"], "audio_upload1");
  EXPECT_EQ(h.pictureOf("pic_lion")["audioId"], "wv6_lion");
  h.with([](Context& ctx) {
    bool logged = false;
    for (const auto& e : loadAudit(ctx))
      if (e["details"].get<std::string>().rfind("voice_v6: ", 0) == 0) {
        const std::string details = e["details"];
        // Checks just the end of the line, so the number of pictures changed may differ without
        // breaking the test.
        EXPECT_TRUE(details.ends_with(" picture(s) changed, 2 own-voice recording(s) kept")) << details;
        logged = true;
      }
    EXPECT_TRUE(logged);
  });

  int restored = 0;
  // The undo works on the database it is given, so it runs inside changeDB to have its result
  // stored. It puts audioIdOld back as the sound and removes that field. Ball gets "aud_ball"
  // again; lion keeps the linked voice.
  h.with([&](Context& ctx) { changeDB(ctx, [&](json& db) { restored = voice6Undo(db); }); });
  EXPECT_EQ(restored, 1) << "lion had no sound before: a null old id is not restored";
  EXPECT_EQ(h.pictureOf("pic_ball")["audioId"], "aud_ball");
  EXPECT_FALSE(h.pictureOf("pic_ball").contains("audioIdOld"));
  EXPECT_EQ(h.pictureOf("pic_lion")["audioId"], "wv6_lion");
}

// Of the two test pictures just castle is new to the library, and its id is "pic_tl_" with the
// word. Its three tags come from the IPA "kæsəl": K at the start, S inside, L at the end.
TEST(TestsToLibrary, AddsOncePerWordAndUndoes) {
  LibraryTree tree;
  tree.extra["data/newpics-data.json"] =
      json({{"TEST_PICTURES", {{{"word", "castle"}, {"ipa", "kæsəl"}}, {{"word", "lion"}, {"ipa", "laɪən"}}}}}).dump();
  LibraryHarness h(tree);
  seedAndFix(h);
  const json castle = h.pictureOf("pic_tl_castle");
  ASSERT_TRUE(castle.is_object());
  EXPECT_EQ(castle["fromTests"], true);
  EXPECT_EQ(castle["difficulty"], "easy");
  EXPECT_EQ(castle["audioId"], "wv6_castle");
  EXPECT_EQ(castle["sounds"], json({tag("K", "initial"), tag("S", "medial"), tag("L", "final")}));
  EXPECT_TRUE(h.pictureOf("pic_tl_lion").is_null()) << "lion is already in the library";

  int removed = 0;
  // The undo takes out the added picture and also the fix's entry in the record. Without the
  // second step the next run would pass the fix over; with it, that one fix runs again and no
  // other.
  h.with([&](Context& ctx) { changeDB(ctx, [&](json& db) { removed = undoTestsToLibrary(db); }); });
  EXPECT_EQ(removed, 1);
  for (const auto& id : ids(h.db())) EXPECT_NE(id, "tests_to_library_v1");
  h.with([](Context& ctx) { EXPECT_EQ(runLibraryFixes(ctx), std::vector<std::string>{"tests_to_library_v1"}); });
}

}  // namespace
}  // namespace mw
