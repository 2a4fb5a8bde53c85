// Review Words & Names: the rows with the person's unsaved edits on top, and saving the choices.
#include <gtest/gtest.h>

#include <algorithm>

#include "failing_store.hpp"
#include "library/lib_fixes.hpp"
#include "library/library_content.hpp"
#include "library/names_review.hpp"
#include "library_fixture.hpp"
#include "people_fixture.hpp"
#include "security/audit.hpp"

namespace mw {
namespace {

// Builds the shared database for tests of the word list, which lays unsaved edits over stored
// choices, and of the save that turns those edits into stored choices and new display words.
// Listing works on plain JSON and needs no store, while the save tests run in a LibraryHarness
// whose store either logs its writes or starts refusing them. Those save tests refresh the display
// words before storing the database, so later differences come from the edits. The last test takes
// both operations through the command layer.
json therapyDb() {
  json rover = picture("pic_rover", "rover", "ɹoʊvɚ", {tag("R", "initial"), tag("V", "medial")});
  json rover2 = picture("pic_rover2", "Rover ", "ɹovɚ", {tag("R", "initial")});
  rover2["needsReview"] = true;
  json lib = json::array({picture("pic_tv", "tv", "tivi", {tag("T", "initial"), tag("V", "medial")}),
                          picture("pic_ball", "ball", "bɑl", {tag("B", "initial"), tag("L", "final")}), rover,
                          picture("pic_monday", "monday", "mʌndeɪ", {tag("M", "initial")}),
                          picture("pic_lion", "lion", "laɪən", {tag("L", "initial")}), rover2});
  // These stored choices give the edits something to undo: lion is capitalised by choice and tv is
  // shown as Telly.
  json db = {{"pictureLibrary", lib}, {"customCapitalized", {"lion"}}, {"customDisplayNames", {{"tv", "Telly"}}}};
  json fixes = json::array();
  for (const auto& f : libFixes()) fixes.push_back(f.id);
  db["libFixes"] = fixes;  // a library that is up to date: no fix runs at start
  return db;
}

// Only monday has a picture in therapyDb. It stands for a word whose capital comes from the
// built-in list and cannot be switched off by an edit.
LibraryContent builtIns() {
  LibraryContent c;
  c.capitalised = {"monday", "santa"};
  return c;
}

std::vector<std::string> words(const json& answer) {
  std::vector<std::string> out;
  for (const auto& r : answer["rows"]) out.push_back(r["word"]);
  return out;
}

// Returns null for a word without a row, so a comparison with an expected row or value then fails.
json rowOf(const json& answer, const std::string& word) {
  for (const auto& r : answer["rows"])
    if (r["word"] == word) return r;
  return nullptr;
}

TEST(NamesReview, OneRowPerWordFromItsFirstPicture) {
  const json answer = namesReviewList(therapyDb(), builtIns(), json::object());
  // The rows are sorted by word, although tv comes first in the library.
  EXPECT_EQ(words(answer), (std::vector<std::string>{"ball", "lion", "monday", "rover", "tv"}));
  EXPECT_EQ(answer["count"], 5);
  EXPECT_EQ(answer["limit"], 300);
  // The tags text joins each sound with the first letter of its position, so R initial and V
  // medial become "R-i V-m".
  EXPECT_EQ(rowOf(answer, "rover"), json({{"word", "rover"}, {"builtIn", false}, {"capitalised", false}, {"custom", ""},
                                          {"preview", "rover"}, {"ipa", "ɹoʊvɚ"}, {"tags", "R-i V-m"},
                                          {"needsReview", true}}))
      << "\"Rover \" is the same word; its second picture needs review";
  EXPECT_EQ(rowOf(answer, "monday")["builtIn"], true);
  EXPECT_EQ(rowOf(answer, "monday")["preview"], "Monday");
  EXPECT_EQ(rowOf(answer, "lion")["preview"], "Lion");
  EXPECT_EQ(rowOf(answer, "tv")["custom"], "Telly");
  EXPECT_EQ(rowOf(answer, "tv")["preview"], "Telly");
}

TEST(NamesReview, EditsChangePreviewsAndFiltersBeforeTheyAreSaved) {
  // Edits are keyed by word, and the key is matched without regard to case: "TV" reaches the row
  // for tv.
  const json edits = {{"rover", {{"capitalised", true}}},
                      {"monday", {{"capitalised", false}}},  // a built-in word stays capitalised
                      {"lion", {{"custom", " Leo "}}},
                      {"TV", {{"custom", "  "}}},  // blank: the stored text goes
                      {"zebra", {{"capitalised", true}, {"custom", "Zed"}}}};
  // Filter and search work on the words as edited. With the edits, lion gains a custom text and tv
  // loses Telly, so the custom filter moves from tv to lion and a search for "ell" finds nothing.
  struct Case {
    json args;
    std::vector<std::string> words;
  } cases[] = {
      {{{"filter", "capitalised"}}, {"lion", "monday"}},
      {{{"filter", "uncapitalised"}}, {"ball", "rover", "tv"}},
      {{{"filter", "custom"}}, {"tv"}},
      {{{"filter", "review"}}, {"rover"}},
      {{{"search", " ELL "}}, {"tv"}},  // the custom text, any case, trimmed
      {{{"search", "o"}}, {"lion", "monday", "rover"}},
      {{{"edits", edits}}, {"ball", "lion", "monday", "rover", "tv"}},  // no row for a word not in the library
      {{{"edits", edits}, {"filter", "capitalised"}}, {"lion", "monday", "rover"}},
      {{{"edits", edits}, {"filter", "custom"}}, {"lion"}},
      {{{"edits", edits}, {"search", "leo"}}, {"lion"}},
      {{{"edits", edits}, {"search", "ell"}}, {}},
  };
  for (const auto& c : cases) {
    const json answer = namesReviewList(therapyDb(), builtIns(), c.args);
    EXPECT_EQ(words(answer), c.words) << c.args.dump();
    // The count can equal the rows listed here because five words stay well under the limit of
    // 300.
    EXPECT_EQ(answer["count"], c.words.size()) << c.args.dump();
  }

  const json edited = namesReviewList(therapyDb(), builtIns(), {{"edits", edits}});
  const std::pair<const char*, json> rows[] = {
      {"rover", {{"capitalised", true}, {"custom", ""}, {"preview", "Rover"}}},
      {"monday", {{"capitalised", true}, {"custom", ""}, {"preview", "Monday"}}},
      {"lion", {{"capitalised", true}, {"custom", " Leo "}, {"preview", "Leo"}}},  // shown back as typed
      {"tv", {{"capitalised", false}, {"custom", "  "}, {"preview", "tv"}}},
  };
  for (const auto& [word, fields] : rows) {
    const json row = rowOf(edited, word);
    // Compares just the fields named in the table, so the IPA, tags and review flag of these rows
    // play no part.
    for (const auto& [k, v] : fields.items()) EXPECT_EQ(row[k], v) << word << "." << k;
  }
}

TEST(NamesReview, ListsAtMost300RowsAndCountsAll) {
  json db = {{"pictureLibrary", json::array()}};
  // Starting at 1000 gives every number four digits, so text order equals number order. The words
  // run from w1000 to w1304, which puts w1299 at index 299, the last row listed.
  for (int i = 0; i < 305; ++i) db["pictureLibrary"].push_back(picture("p" + std::to_string(i), "w" + std::to_string(1000 + i), "", json::array()));
  const json answer = namesReviewList(db, builtIns(), json::object());
  EXPECT_EQ(answer["count"], 305);
  ASSERT_EQ(answer["rows"].size(), 300u);
  EXPECT_EQ(answer["rows"][299]["word"], "w1299");
}

// Notes the records of the therapy database written.
class CountingStore : public MemoryStore {
 public:
  // Holds kind/id in the order written, with repeats kept, so a record saved twice shows up twice.
  std::vector<std::string> written;
  Status putRecord(const Record& r) override {
    written.push_back(r.kind + "/" + r.id);
    return MemoryStore::putRecord(r);
  }
};

// Covers the outcomes of a save: rover gains a capital, lion loses its stored one, monday is
// already capitalised by the built-in list, tv drops its custom text, ball gets a text that must
// be trimmed, and zebra has no picture and leaves no trace.
const json kSaveEdits = {{"rover", {{"capitalised", true}}},
                         {"lion", {{"capitalised", false}}},
                         {"monday", {{"capitalised", true}}},
                         {"tv", {{"custom", ""}}},
                         {"ball", {{"custom", " Red ball "}}},
                         {"zebra", {{"capitalised", true}, {"custom", "Zed"}}}};

// Maps picture id to display word. Every picture must already have a displayWord, because the
// lookup on a const object does not tolerate a missing key.
std::map<std::string, std::string> shownWords(const json& db) {
  std::map<std::string, std::string> out;
  for (const auto& p : db["pictureLibrary"]) out[p["id"]] = p["displayWord"];
  return out;
}

TEST(SaveNamesReview, StoresTheChoicesOnceAndCountsChangedPictures) {
  auto store = std::make_unique<CountingStore>();
  // The harness takes ownership of the store below, so this pointer is kept to read the log. It
  // owns nothing and is valid only while the store lives.
  CountingStore* raw = store.get();
  json db = therapyDb();
  refreshDisplayWords(db, builtIns());
  store->setItem(kTherapyDbKey, db.dump());
  LibraryHarness h(LibraryTree{}, std::move(store));
  h.db();  // the database as stored whole is moved to records first
  // Forgets the writes made by that move, which would otherwise be counted as part of the save.
  raw->written.clear();

  json answer;
  h.with([&](Context& ctx) { answer = saveNamesReview(ctx, {{"edits", kSaveEdits}}); });
  // Five is a count of pictures, not words: two for rover, then Lion to lion, Telly to tv, and
  // ball to Red ball. Monday's display word stays as it was.
  EXPECT_EQ(answer, json({{"ok", true}, {"changed", 5}})) << "both rover pictures, lion, tv and ball";
  // The order of writes is not part of the check. Sorting keeps duplicates, so a second write of a
  // record would still fail the comparison.
  std::sort(raw->written.begin(), raw->written.end());
  EXPECT_EQ(raw->written, (std::vector<std::string>{"db/customCapitalized", "db/customDisplayNames",
                                                    "pictureLibrary/pic_ball", "pictureLibrary/pic_lion",
                                                    "pictureLibrary/pic_rover", "pictureLibrary/pic_rover2",
                                                    "pictureLibrary/pic_tv"}))
      << "each changed record once, and no other";
  const json saved = h.db();
  // The list is replaced by the outcome of the edits: rover comes in and lion goes out.
  EXPECT_EQ(saved["customCapitalized"], json({"rover"})) << "a built-in word is never stored";
  EXPECT_EQ(saved["customDisplayNames"], json({{"ball", "Red ball"}}));
  EXPECT_EQ(shownWords(saved), (std::map<std::string, std::string>{{"pic_ball", "Red ball"},
                                                                    {"pic_lion", "lion"},
                                                                    {"pic_monday", "Monday"},
                                                                    {"pic_rover", "Rover"},
                                                                    {"pic_rover2", "Rover"},
                                                                    {"pic_tv", "tv"}}));
  // The audit entry has to be the newest one, and its number is the same picture count that the
  // answer gave.
  h.with([](Context& ctx) {
    const json last = loadAudit(ctx).back();
    EXPECT_EQ(last["action"], "save_names_review");
    EXPECT_EQ(last["target"], "library");
    EXPECT_EQ(last["details"], "5 display name(s) updated");
  });

  h.with([&](Context& ctx) { answer = saveNamesReview(ctx, {{"edits", kSaveEdits}}); });
  EXPECT_EQ(answer["changed"], 0) << "saving the same choices again changes no picture";
}

TEST(SaveNamesReview, AFailedSaveChangesNothing) {
  json db = therapyDb();
  refreshDisplayWords(db, builtIns());
  // The allowance of one is used up by storing the database, so the first write attempted by the
  // save already fails.
  auto store = std::make_unique<test::FailingStore>(1);
  store->setItem(kTherapyDbKey, db.dump());  // the one write the store allows
  LibraryHarness h(LibraryTree{}, std::move(store));

  json answer;
  h.with([&](Context& ctx) { answer = saveNamesReview(ctx, {{"edits", kSaveEdits}}); });
  EXPECT_EQ(answer["ok"], false);
  EXPECT_NE(answer["message"].get<std::string>().find("could not be saved"), std::string::npos) << answer.dump();
  // Reads the database again through the harness and compares it with the copy prepared above, so
  // a partly applied edit would show.
  const json after = h.db();
  EXPECT_EQ(after["customCapitalized"], db["customCapitalized"]);
  EXPECT_EQ(after["customDisplayNames"], db["customDisplayNames"]);
  EXPECT_EQ(shownWords(after), shownWords(db));
}

class NamesReviewCommands : public PeopleTest {};

TEST_F(NamesReviewCommands, ListAndSaveAsTheScreenCallsThem) {
  setUp("solo");
  edit([](json& db) { db["pictureLibrary"].push_back(picture("pic_rex", "rex", "ɹɛks", {tag("R", "initial")})); });
  // This call and the next differ only in the edits argument. The preview falls back to "rex" in
  // the second, which shows that listing left the database alone.
  EXPECT_EQ(call("namesReviewList", {{"edits", {{"rex", {{"capitalised", true}}}}}})["rows"][0]["preview"], "Rex");
  EXPECT_EQ(call("namesReviewList")["rows"][0]["preview"], "rex") << "unsaved edits are not stored";
  // Listing works without edits, but saving refuses to run without them.
  EXPECT_EQ(refusal("saveNamesReview"), "missing argument `edits`");
  EXPECT_EQ(ok("saveNamesReview", {{"edits", {{"rex", {{"capitalised", true}}}}}})["changed"], 1);
  EXPECT_EQ(db()["pictureLibrary"].back()["displayWord"], "Rex");
}

}  // namespace
}  // namespace mw
