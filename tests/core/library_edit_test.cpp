// The Library's list and filters, picture edits with their audit entries, the matching rule,
// and which recording plays.
#include <gtest/gtest.h>

#include "library/library_sets.hpp"
#include "library/library_view.hpp"
#include "library/matching.hpp"
#include "library/media_lookup.hpp"
#include "library/picture_edit.hpp"
#include "library/voice.hpp"
#include "library_fixture.hpp"
#include "data/media_store.hpp"
#include "security/audit.hpp"

namespace mw {
namespace {

// Keeps the order of the list, so a comparison with its result checks the order of the pictures as
// well as which ones came back.
std::vector<std::string> idsOf(const json& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p["id"]);
  return out;
}

// Five pictures that differ in what the filters look at: "sl" and "bus" carry several tags,
// "legacy" has the single sound and position pair in place of a list, "none" has an empty list and
// no pair, and "off" is out of the plan and for adults. The tests expect ids in this order and
// reach pictures by index, so a new one belongs at the end.
json library() {
  json lib = json::array();
  lib.push_back(picture("sl", "slide", "slaɪd", {tag("S", "initial"), tag("L", "medial"), tag("D", "final")}));
  lib.push_back(picture("bus", "bus", "bʌs", {tag("B", "initial"), tag("S", "final")}));
  json legacy = picture("legacy", "sea", "si", json::array());
  // With the list gone, a search for S can find this picture only through the pair set below. An
  // empty list would not do the same: "none" has one and is in no sound list.
  legacy.erase("sounds");
  legacy["sound"] = "S";
  legacy["position"] = "initial";
  lib.push_back(legacy);
  lib.push_back(picture("none", "sip", "sɪp", json::array()));
  json off = picture("off", "sew", "soʊ", {tag("S", "initial")});
  off["active"] = false;
  off["vocab"] = "adult";
  lib.push_back(off);
  return lib;
}

// The values of a filter stand in the order sound, position, vocab, plan, search, and an empty
// string leaves that filter out. Sound and position are looked up separately over all tags of a
// picture: "bus" has S final and passes S with final on one tag, "sl" passes on two different
// ones, and "legacy" fails because its one position is initial.
TEST(Library, FiltersMatchAnyTagIndependently) {
  const json lib = library();
  struct Case {
    LibraryFilter f;
    std::vector<std::string> ids;
  } cases[] = {
      {{}, {"sl", "bus", "legacy", "none", "off"}},
      {{"S", "", "", "", ""}, {"sl", "bus", "legacy", "off"}},  // no tags at all: in no sound list
      {{"S", "final", "", "", ""}, {"sl", "bus"}},  // slide: S initial and D final pass S with final
      {{"", "medial", "", "", ""}, {"sl"}},
      {{"S", "", "adult", "", ""}, {"off"}},
      {{"", "", "child", "in", ""}, {"sl", "bus", "legacy", "none"}},
      {{"", "", "", "out", ""}, {"off"}},
      {{"S", "", "", "in", "e"}, {"sl", "legacy"}},  // the search on top of the filters
  };
  for (const auto& c : cases) {
    const json answer = libraryList(lib, c.f);
    EXPECT_EQ(idsOf(answer["pictures"]), c.ids) << c.f.sound << c.f.position << c.f.vocab << c.f.plan;
    // The count is taken after the filters, so it equals the number of expected ids here, where no
    // case comes near the drawing limit.
    EXPECT_EQ(answer["count"], c.ids.size());
  }
}

// A picture matches when the trimmed search is part of its word or display word, not the other way
// round: "buses" contains "bus" and still finds nothing. For "e" the hits are slide, Double-decker
// Bus, sea and sew, while sip has no e in either text.
TEST(Library, SearchFindsTheWordOrTheDisplayWordInAnyCase) {
  json lib = library();
  lib[1]["displayWord"] = "Double-decker Bus";
  lib[3]["displayWord"] = "";  // sip: shown as its word
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"   ", {"sl", "bus", "legacy", "none", "off"}},  // blank: no search
      {"DECKER", {"bus"}},                              // only in the display word
      {" si ", {"none"}},                               // trimmed
      {"e", {"sl", "bus", "legacy", "off"}},
      {"buses", {}},
  };
  for (const auto& [search, ids] : cases)
    EXPECT_EQ(idsOf(libraryList(lib, {"", "", "", "", search})["pictures"]), ids) << search;
}

// The answer's count tells how many pictures match, its limit how many may be drawn. With 250
// matches the plain call gives 250, 200 and 200 pictures; passing true as the third argument
// raises the limit to the number of matches, so all three are 250.
TEST(Library, DrawsTheFirst200AndCountsAllOrDrawsEveryMatch) {
  json lib = json::array();
  for (int i = 0; i < 250; ++i) lib.push_back(picture("p" + std::to_string(i), "w", "", {tag("P", "initial")}));
  const json answer = libraryList(lib, {});
  EXPECT_EQ(answer["count"], 250);
  EXPECT_EQ(answer["limit"], 200);
  EXPECT_EQ(answer["pictures"].size(), 200u);
  const json whole = libraryList(lib, {}, true);
  EXPECT_EQ(whole["count"], 250);
  EXPECT_EQ(whole["limit"], 250);
  EXPECT_EQ(whole["pictures"].size(), 250u);
}

// Unlike the Library's filters, matching wants sound and position on the same tag. "bus" has B
// initial and S final: it matches S alone, but not S with initial. "off" has S initial and is
// still left out because it is not active.
TEST(Matching, LegacyPairEmptyListPlanAndTheClientsOwnSet) {
  const json lib = library();
  EXPECT_EQ(idsOf(matchingPictures(lib, nullptr, "S")), (std::vector<std::string>{"sl", "bus", "legacy"}));
  EXPECT_EQ(idsOf(matchingPictures(lib, nullptr, "S", "initial")), (std::vector<std::string>{"sl", "legacy"}));
  // The client's own set narrows the library but does not override the plan: "off" is named here,
  // has the sound S, and still does not come back.
  const json client = {{"customPictureIds", {"bus", "off"}}};
  EXPECT_EQ(idsOf(matchingPictures(lib, client, "S")), std::vector<std::string>{"bus"});
  const json everything = {{"customPictureIds", json::array()}};
  EXPECT_EQ(matchingPictures(lib, everything, "S").size(), 3u) << "an empty set is the whole library";
}

// Arguments for a save of the picture's details. The word has spaces around it and a capital, so a
// test can see it stored as "ball". The word, vocab and ease are sent whichever picture is edited,
// so an edit of pic_sun renames that one to "ball" too.
json edit(const std::string& id, json sounds) {
  return {{"id", id}, {"word", " Ball "}, {"sounds", sounds}, {"vocab", "adult"}, {"difficulty", "medium"},
          {"picEase", "hard"}};
}

// pic_ball is seeded with B initial and L final, and this edit sends just B initial. The missing L
// final counts as a removal, and without confirmRemoval in the arguments the save stops and
// answers with the tags that would go, for the user to confirm.
TEST(EditPicture, DecliningTagRemovalChangesAndStoresNothing) {
  LibraryHarness h;
  h.with([](Context& ctx) { ASSERT_TRUE(seedOnFirstRun(ctx)); });
  const json before = h.pictureOf("pic_ball");
  json args = edit("pic_ball", {tag("B", "initial")});
  // Both kinds of sound are sent, so a save that stored media before asking about the removal
  // would leave a key in the media store and fail the count below.
  args["audioFile"] = "data:audio/mpeg;base64,QUFB";
  args["ownRecording"] = "data:audio/webm;base64,QkJC";
  json answer;
  size_t stored = 0;
  h.with([&](Context& ctx) {
    answer = savePictureDetails(ctx, args);
    stored = ctx.store().objectKeys(kMediaStore).size();
  });
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["confirmRemoval"]["removed"], json({tag("L", "final")}));
  EXPECT_EQ(answer["confirmRemoval"]["word"], "ball");
  // Compares the whole picture, since the edit also carries a new vocab and ease that must not
  // slip through when the tags are held back.
  EXPECT_EQ(h.pictureOf("pic_ball"), before);
  EXPECT_EQ(stored, 0u) << "no sound file stored for a save that did not go through";
}

// The same edit as in the declined case, now with the removal confirmed. The sound and position
// pair of the picture follows the first tag of the list, and the two audit entries come in a set
// order: the details first, then the tags.
TEST(EditPicture, ConfirmedSaveAppliesEverythingAndAudits) {
  LibraryHarness h;
  h.with([](Context& ctx) { ASSERT_TRUE(seedOnFirstRun(ctx)); });
  // The tag is sent twice and must be stored once, which the comparison of the sounds and the
  // audit text "B-i" both show.
  json args = edit("pic_ball", {tag("B", "initial"), tag("B", "initial")});
  args["confirmRemoval"] = true;
  args["audioFile"] = "data:audio/mpeg;base64,QUFB";
  args["ownRecording"] = "data:audio/webm;base64,QkJC";
  h.with([&](Context& ctx) { EXPECT_EQ(savePictureDetails(ctx, args)["ok"], true); });
  const json p = h.pictureOf("pic_ball");
  EXPECT_EQ(p["word"], "ball");
  EXPECT_EQ(p["sounds"], json({tag("B", "initial")}));
  EXPECT_EQ(p["sound"], "B");
  EXPECT_EQ(p["position"], "initial");
  EXPECT_EQ(p["vocab"], "adult");
  EXPECT_EQ(p["picEase"], "hard");
  // The prefix of the id tells where a sound came from: "audio_" for a chosen file, "ownrec_" for
  // a recording made in the app. Both were sent here, so the prefix and ownVoice together show
  // which one was taken.
  ASSERT_TRUE(p["audioId"].get<std::string>().rfind("audio_", 0) == 0) << "a chosen file wins over a recording";
  EXPECT_EQ(p["ownVoice"], false);
  std::vector<std::string> actions;
  h.with([&](Context& ctx) {
    // Sounds lie in the same media store as the images, so getImageBlob reads the sound back by
    // its id.
    EXPECT_EQ(getImageBlob(ctx, p["audioId"].get<std::string>()), "data:audio/mpeg;base64,QUFB");
    for (const auto& e : loadAudit(ctx)) actions.push_back(e["action"].get<std::string>() + ": " + e["details"].get<std::string>());
  });
  EXPECT_EQ(actions, (std::vector<std::string>{"edit_picture: Edited picture details (word, sound, or audio)",
                                               "edit_picture_tags: Sound tags: B-i (removed L-f)"}));
}

// The tags sent equal the seeded ones, so the save needs no confirmation and writes no entry about
// tags. The recording gets an entry of its own, ahead of the one for the details.
TEST(EditPicture, OwnRecordingBecomesTheSoundAndPlanAndVocabAreAudited) {
  LibraryHarness h;
  h.with([](Context& ctx) { ASSERT_TRUE(seedOnFirstRun(ctx)); });
  json args = edit("pic_sun", {tag("S", "initial"), tag("N", "final")});
  args["ownRecording"] = "data:audio/webm;base64,QkJC";
  h.with([&](Context& ctx) {
    EXPECT_EQ(savePictureDetails(ctx, args)["ok"], true);
    EXPECT_EQ(setPictureActive(ctx, {{"id", "pic_sun"}, {"active", false}})["ok"], true);
    EXPECT_EQ(setPictureVocab(ctx, {{"id", "pic_sun"}, {"vocab", "child"}})["ok"], true);
    // "teen" is not a vocab the app knows. The refused call must leave no audit line, which is why
    // the list of details below ends with the change to child.
    EXPECT_EQ(setPictureVocab(ctx, {{"id", "pic_sun"}, {"vocab", "teen"}})["ok"], false);
  });
  const json p = h.pictureOf("pic_sun");
  EXPECT_EQ(p["ownVoice"], true);
  EXPECT_EQ(p["audioId"].get<std::string>().rfind("ownrec_", 0), 0u);
  EXPECT_EQ(p["active"], false);
  EXPECT_EQ(p["vocab"], "child");
  std::vector<std::string> details;
  h.with([&](Context& ctx) {
    for (const auto& e : loadAudit(ctx)) {
      EXPECT_EQ(e["target"], "library");
      EXPECT_EQ(e["targetId"], "pic_sun");
      details.push_back(e["details"]);
    }
  });
  EXPECT_EQ(details, (std::vector<std::string>{"Recorded own voice for this picture",
                                               "Edited picture details (word, sound, or audio)", "Removed from plan",
                                               "Vocab set to child"}));
}

// Reads B at the start and L at the end of "bɑl". So B initial fits and L initial does not, and
// the suggestion holds just L final, because B initial is already among the tags. Without an IPA
// there is nothing to compare with, and the answer is a message for the user.
TEST(EditPicture, TagHelpFromTheIpa) {
  const json a = checkPictureTags({{"ipa", "bɑl"}, {"sounds", {tag("B", "initial"), tag("L", "initial")}}});
  EXPECT_EQ(a["fits"], json({true, false}));
  EXPECT_EQ(a["suggested"], json({tag("L", "final")}));
  const json none = checkPictureTags({{"ipa", ""}, {"sounds", json::array()}});
  EXPECT_EQ(none["message"], "This picture has no IPA yet, so the app cannot suggest the sounds.");
}

// Goes through the kinds of item that can be spoken and checks the path chosen for each, or none.
// An item without a recording is also noted as missing, so the table fills the list that is
// compared at the end, in the order of its rows.
TEST(Voice, WhichRecordingPlaysAndWhatIsNotedMissing) {
  LibraryTree tree;
  // The inner pair is written with json::array because nlohmann::json turns a braced list of pairs
  // that start with a string into an object, and the phrase bank needs a list of pairs.
  tree.extra["data/audio-data.json"] = json({{"PHRASE_BANK", {{"P", json::array({json::array({"a pink pig", "a-pink-pig.mp3"})})}}}}).dump();
  tree.extra["dev-pictures/phrases/a-pink-pig.mp3"] = "ID3";
  tree.extra["dev-pictures/syllables/tv/b-aa.mp3"] = "ID3";
  tree.extra["dev-pictures/isolation/audio_SH.mp3"] = "ID3";
  tree.extra["dev-pictures/story-audio-v6/P-story-The Pup-title.mp3"] = "ID3";
  tree.extra["dev-pictures/anatomy/lower_lip.mp3"] = "ID3";
  // Leaves out lion and sock. The words-v6 paths rest on this list and not on files: the tree
  // holds no words-v6 file, yet ball, two and sun get their path. "too" is not listed and plays
  // the recording of "two", which sounds the same.
  tree.voiceList = {"ball", "two", "sun"};
  // Index 3 is pic_sock. Its word has no recording in the list above, so the hearing item "sock"
  // falls back to the sound linked to the picture, which leads to the isolation file of SH.
  tree.seed["therapy"]["pictureLibrary"][3]["audioId"] = "audio_SH";
  LibraryHarness h(tree);
  h.with([](Context& ctx) {
    ASSERT_TRUE(seedOnFirstRun(ctx));
    const std::pair<json, std::optional<std::string>> cases[] = {
        {{{"kind", "picture"}, {"pictureId", "pic_ball"}}, "dev-pictures/words-v6/ball.mp3"},
        {{{"kind", "picture"}, {"pictureId", "pic_lion"}}, std::nullopt},  // no audioId: "lion" noted
        {{{"kind", "phrase"}, {"text", "a pink pig"}}, "dev-pictures/phrases/a-pink-pig.mp3"},
        {{{"kind", "phrase"}, {"text", "tv/b-aa"}}, "dev-pictures/syllables/tv/b-aa.mp3"},  // the syllable rule
        {{{"kind", "syllable"}, {"text", "../tv/b-aa"}}, std::nullopt},
        {{{"kind", "isolation"}, {"sound", "SH"}}, "dev-pictures/isolation/audio_SH.mp3"},
        {{{"kind", "isolation"}, {"sound", "ZH"}}, std::nullopt},
        {{{"kind", "story"}, {"imgId", "P-story-The Pup"}, {"line", "title"}},
         "dev-pictures/story-audio-v6/P-story-The%20Pup-title.mp3"},
        {{{"kind", "story"}, {"imgId", "P-story-The Pup"}, {"line", 2}, {"text", "Pip plays."}}, std::nullopt},
        {{{"kind", "anatomy"}, {"id", "lower_lip"}, {"label", "Lower lip"}, {"def", "Moves."}},
         "dev-pictures/anatomy/lower_lip.mp3"},
        {{{"kind", "anatomy"}, {"id", "uvula"}, {"label", "Uvula"}, {"def", "Hangs."}}, std::nullopt},
        {{{"kind", "hearing"}, {"word", "too"}}, "dev-pictures/words-v6/two.mp3"},
        {{{"kind", "hearing"}, {"word", "sun"}}, "dev-pictures/words-v6/sun.mp3"},
        {{{"kind", "hearing"}, {"word", "sock"}}, "dev-pictures/isolation/audio_SH.mp3"},  // the picture's sound
    };
    // The cases run in one context and in order. Moving a row without a recording also moves its
    // text in the expected list of missing texts.
    for (const auto& [item, path] : cases) EXPECT_EQ(recordingFor(ctx, item), path) << item.dump();
    noteVoiceMissing(ctx, "  lion ");  // said again: still once
    // What is noted is the text to be spoken, not an id: the story line gives its text, and the
    // anatomy item joins its label "Uvula" and its def "Hangs." into "Uvula. Hangs.".
    EXPECT_EQ(json::parse(*ctx.store().getItem(kVoiceMissingKey)),
              json({"lion", "../tv/b-aa", "ZH", "Pip plays.", "Uvula. Hangs."}));
  });
}

// Of 805 texts, "text 0" to "text 4" fall out at the front and 800 remain, so the newest notes
// survive. The CSV starts with a UTF-8 byte order mark, ends its lines with CRLF and doubles the
// quotes inside a field; the row count leaves out the header.
TEST(Voice, MissingListsKeepTheLatest800AndWriteTheCsv) {
  LibraryHarness h;
  h.with([](Context& ctx) {
    for (int i = 0; i < 805; ++i) noteVoiceMissing(ctx, "text " + std::to_string(i));
    const json list = json::parse(*ctx.store().getItem(kVoiceMissingKey));
    EXPECT_EQ(list.size(), 800u);
    EXPECT_EQ(list[0], "text 5");
    // Replaces the 800 texts with two, so the whole CSV can be compared, one of them with quotes
    // to be doubled.
    ctx.store().setItem(kVoiceMissingKey, json({"say \"hi\"", "two"}).dump());
    size_t rows = 0;
    EXPECT_EQ(missingVoiceCsv(ctx, &rows),
              "\xEF\xBB\xBF\"#\",\"Text to say\",\"Note\"\r\n"
              "\"1\",\"say \"\"hi\"\"\",\"the app wanted to say this with the browser voice\"\r\n"
              "\"2\",\"two\",\"the app wanted to say this with the browser voice\"\r\n");
    EXPECT_EQ(rows, 2u);
    noteMissingAudio(ctx, "dev-pictures/words-audio/x_audio.mp3", "S · words");
    // The same path again raises its count to 2 and adds no second entry, even with an empty note
    // beside it.
    noteMissingAudio(ctx, "dev-pictures/words-audio/x_audio.mp3", "");
    const json map = json::parse(*ctx.store().getItem(kMissingAudioKey));
    EXPECT_EQ(map["dev-pictures/words-audio/x_audio.mp3"]["n"], 2);
    EXPECT_EQ(missingAudioPaths(ctx), json({"dev-pictures/words-audio/x_audio.mp3"}));
  });
}

// Reproduction: with nobody signed in, 50 calls of noteMissingAudio with a path of 1 MiB grew the
// store to 52 MB (the last call took 9.5 s). Only recording paths of the content tree are kept,
// each once, at most 1000, and the notes beside them are short.
TEST(Voice, MissingAudioKeepsOnlyContentRecordingPathsAndStopsAtItsLimit) {
  LibraryHarness h;
  // Goes through Core::call, as the program's own calls do, so the size check on arguments applies
  // as well. A path that is not kept still answers ok: the caller sees no error, and the map
  // simply stays as it was.
  auto note = [&](const std::string& path, const std::string& where = "") {
    Outcome o = h.core->call("noteMissingAudio", {{"path", path}, {"where", where}});
    EXPECT_TRUE(o.ok) << o.error;
  };
  // Before the first path is kept the key does not exist, and that reads as an empty map.
  auto stored = [&] {
    json map = json::object();
    h.with([&](Context& ctx) { map = json::parse(ctx.store().getItem(kMissingAudioKey).value_or("{}")); });
    return map;
  };
  // 1 << 20 is 1,048,576 characters, well over the 64 KB allowed for an argument, so this one is
  // answered with an error, unlike the shorter paths below.
  const std::string huge = "dev-pictures/words-audio/" + std::string(1 << 20, 'a') + ".mp3";
  EXPECT_EQ(h.core->call("noteMissingAudio", {{"path", huge}}).error, "argument `path` is too long (at most 64 KB)");
  // These are small enough for the argument check and must be turned down by the rule for paths:
  // one too long, one outside the content folders, one climbing out with "..", one that is no mp3,
  // one with a space, one starting with a slash, and an empty one.
  for (const std::string& refused :
       {std::string("dev-pictures/words-audio/") + std::string(200, 'a') + ".mp3", std::string("notes/whatever.mp3"), std::string("dev-pictures/../../etc/passwd.mp3"),
        std::string("dev-pictures/words-audio/x.txt"), std::string("dev-pictures/words audio/x.mp3"),
        std::string("/dev-pictures/words-audio/x.mp3"), std::string("")})
    note(refused);
  EXPECT_EQ(stored(), json::object()) << "nothing that is not a content recording path is kept";

  // A second content folder whose paths are kept. The note beside it has 4096 characters and is
  // cut to 80.
  note("sound-friends/sammy.mp3", std::string(4096, 'w'));
  EXPECT_EQ(stored()["sound-friends/sammy.mp3"]["where"].get<std::string>().size(), 80u);
  // 998 more paths stored as they would have been, then the last two calls at the limit.
  h.with([&](Context& ctx) {
    // Written straight into the store to save 998 calls. With sammy.mp3 the map then holds 999
    // paths: w998 is the 1000th and still fits, w999 is new and refused, and sammy.mp3 is already
    // known, so its count goes from 1 to 2.
    json map = json::parse(*ctx.store().getItem(kMissingAudioKey));
    for (int i = 0; i < 998; ++i) map["dev-pictures/words-audio/w" + std::to_string(i) + ".mp3"] = {{"n", 1}};
    ASSERT_TRUE(ctx.store().setItem(kMissingAudioKey, map.dump()));
  });
  note("dev-pictures/words-audio/w998.mp3");
  note("dev-pictures/words-audio/w999.mp3");
  note("sound-friends/sammy.mp3");
  const json full = stored();
  EXPECT_EQ(full.size(), 1000u);
  EXPECT_EQ(full["sound-friends/sammy.mp3"]["n"], 2) << "a known path still counts once the map is full";
  EXPECT_FALSE(full.contains("dev-pictures/words-audio/w999.mp3"));
}

// The é takes two bytes in UTF-8. After kNotedTextMax - 1 letters its first byte is the last one
// allowed and its second is past the limit, so a plain cut would leave half a character. The whole
// character goes, and the text ends one byte short of the limit.
TEST(Voice, NotedTextsAreCutToTheirLimit) {
  LibraryHarness h;
  h.with([](Context& ctx) {
    noteVoiceMissing(ctx, std::string(kNotedTextMax - 1, 'x') + "\u00e9 and more");
    const json list = json::parse(*ctx.store().getItem(kVoiceMissingKey));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], std::string(kNotedTextMax - 1, 'x')) << "a character cut in half is left out";
  });
}

// The last three items each have one thing wrong: the data is text and not an image, the word is
// empty, the sound is Q. They are counted as skipped and do not stop the import, so the answer is
// still ok.
TEST(BulkImport, EachGoodItemBecomesAPictureAndTheRestAreSkipped) {
  LibraryHarness h;
  h.with([](Context& ctx) { ASSERT_TRUE(seedOnFirstRun(ctx)); });
  const json items = json::array({
      {{"word", " Red Kite "}, {"sound", "R"}, {"position", "initial"}, {"difficulty", "medium"}, {"image", "data:image/jpeg;base64,/9j/"}},
      {{"word", "zebra"}, {"sound", "Z"}, {"position", "initial"}, {"difficulty", "easy"}, {"image", "data:text/plain;base64,eA=="}},
      {{"word", ""}, {"sound", "Z"}, {"position", "initial"}, {"difficulty", "easy"}, {"image", "data:image/png;base64,iVBO"}},
      {{"word", "moon"}, {"sound", "Q"}, {"position", "initial"}, {"difficulty", "easy"}, {"image", "data:image/png;base64,iVBO"}},
  });
  json answer;
  h.with([&](Context& ctx) { answer = bulkImportPictures(ctx, {{"items", items}}); });
  EXPECT_EQ(answer, json({{"ok", true}, {"imported", 1}, {"skipped", 3}}));
  // An imported picture goes to the end of the library. Its one tag is made from the item's sound
  // and position, its word is trimmed and put in lower case, and it gets the vocab child, which
  // the item does not name.
  const json added = h.db()["pictureLibrary"].back();
  EXPECT_EQ(added["word"], "red kite");
  EXPECT_EQ(added["sounds"], json({tag("R", "initial")}));
  EXPECT_EQ(added["vocab"], "child");
  EXPECT_TRUE(added["audioId"].is_null());
  h.with([&](Context& ctx) {
    EXPECT_EQ(getImageBlob(ctx, added["imageId"].get<std::string>()), "data:image/jpeg;base64,/9j/");
    // The fixture's seed brings no media of its own, so the one key is the image of the imported
    // picture.
    EXPECT_EQ(ctx.store().objectKeys(kMediaStore).size(), 1u) << "skipped items store nothing";
    EXPECT_EQ(loadAudit(ctx).back()["details"], "Bulk imported 1 pictures");
  });
}

// The ease is worked out when the picture is opened, because none is stored. "idea" stands in the
// fixture's hardToPicture list, and the item's difficulty is medium, so "hard" cannot have been
// copied from the difficulty.
TEST(EditPicture, OpensWithTheEaseThePictureHasNow) {
  LibraryHarness h;
  h.with([](Context& ctx) { ASSERT_TRUE(seedOnFirstRun(ctx)); });
  const json item = {{"word", "idea"}, {"sound", "D"}, {"position", "medial"}, {"difficulty", "medium"},
                     {"image", "data:image/jpeg;base64,/9j/"}};
  h.with([&](Context& ctx) { ASSERT_EQ(bulkImportPictures(ctx, {{"items", {item}}})["imported"], 1); });
  const json added = h.db()["pictureLibrary"].back();
  ASSERT_FALSE(added.contains("picEase")) << "an imported picture has no stored ease";
  json opened;
  h.with([&](Context& ctx) { opened = getPicture(ctx, {{"id", added["id"]}}); });
  EXPECT_EQ(opened["picEase"], "hard") << "idea is hard to picture: the editor must not open on easy";
}

}  // namespace
}  // namespace mw
