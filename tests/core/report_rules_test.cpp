// The report rules on small clients shaped like stored records: the step grid of the printed
// and PDF reports, the on-screen tracker, completed stages and stories awaiting approval.
#include "documents/report_rules.hpp"

#include <gtest/gtest.h>

namespace mw {
namespace {

// Builds one stored therapy session. The independent count is integer division, so 85% becomes 8
// of 10 trials. The id is made of day, level and percent, which means two sessions alike in these
// three share an id.
json session(const std::string& day, const std::string& level, int pct, json extra = json::object()) {
  json s = {{"id", "sess_" + day + level + std::to_string(pct)},
            {"date", day + "T10:00:00.000Z"},
            {"level", level},
            {"sound", "S"},
            {"target", {{"sound", "S"}, {"position", ""}}},
            {"independentPct", pct},
            {"independent", pct / 10},
            {"trials", 10}};
  // The merge is shallow: a key in extra replaces the whole value. Passing a target with only a
  // position therefore drops the target's own sound, while the session's top-level sound stays
  // "S".
  s.update(extra);
  return s;
}

// Therapy and ear training sessions are two separate lists in the record; mergedSessions brings
// them together for the rules under test.
json clientWith(json sessions, json ear = json::array()) {
  return {{"id", "c1"}, {"name", "Sam"}, {"therapySessions", std::move(sessions)}, {"earTrainingSessions", std::move(ear)}};
}

// Turns a running number into a date, counting 28 days to a month so that each result is a real
// date. For example 28 gives 2026-01-28, 29 gives 2026-02-01 and 45 gives 2026-02-17. The zero
// padding keeps text order equal to date order.
std::string dayN(int n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2026-%02d-%02d", 1 + (n - 1) / 28, 1 + (n - 1) % 28);
  return buf;
}

// Returns a reference into the grid, so the grid must outlive it; callers keep it in a local
// variable. A missing label records a failure without stopping the test, and the static row gives
// the reference something to point at.
const GridRow& row(const StepGrid& g, const std::string& label) {
  for (const GridRow& r : g.rows)
    if (r.label == label) return r;
  ADD_FAILURE() << "no row " << label;
  static GridRow none;
  return none;
}

const TrackerRow& row(const Tracker& t, const std::string& label) {
  for (const TrackerRow& r : t.rows)
    if (r.label == label) return r;
  ADD_FAILURE() << "no row " << label;
  static TrackerRow none;
  return none;
}

// Whether the client has old syllable practice is asked of the record itself and handed to the
// grid separately, since it decides which sections appear.
StepGrid gridOf(const json& client) { return buildStepGrid(mergedSessions(client), hasOldSyllablePractice(client)); }

// Three practice days still give 30 columns and 45 days give 45, so the grid is padded to a
// minimum but not cut off. The list of days holds only the days practised, not the padding.
TEST(ReportGrid, ColumnsAreAtLeastThirtyAndOnePerDay) {
  for (auto [days, columns] : {std::pair{3, 30}, std::pair{30, 30}, std::pair{45, 45}}) {
    json sessions = json::array();
    for (int d = 1; d <= days; ++d) sessions.push_back(session(dayN(d), "isolation", 50));
    json client = clientWith(sessions);
    StepGrid g = gridOf(client);
    EXPECT_EQ(g.columns, columns);
    ASSERT_EQ(g.days.size(), size_t(days));
    const GridRow& iso = row(g, "Isolation");
    ASSERT_EQ(iso.cells.size(), size_t(columns));
    // The first cells carry the scores in day order; the padding after them must be of the Empty
    // kind, not a zero score.
    for (int c = 0; c < columns; ++c) {
      if (c < days) EXPECT_EQ(iso.cells[c].text, "50%") << c;
      else EXPECT_EQ(iso.cells[c].kind, CellKind::Empty) << c;
    }
  }
}

// One day holds 60% at nine and 85% at three. The printed grid takes 85 and counts it as passed,
// while the tracker takes 60 and shows practice without mastery. A change to the shared merge must
// keep both sessions, in time order.
TEST(ReportGrid, TheLastSessionOfTheDayDecidesInPrintTheFirstOnScreen) {
  json client = clientWith({session("2026-03-02", "word", 60, {{"date", "2026-03-02T09:00:00.000Z"}}),
                            session("2026-03-02", "word", 85, {{"date", "2026-03-02T15:00:00.000Z"}})});
  StepGrid g = gridOf(client);
  const GridRow& words = row(g, "Monosyllabic Words");
  EXPECT_EQ(words.cells[0].text, "85%");
  EXPECT_EQ(words.cells[0].kind, CellKind::Passed);

  // A word session with an empty position lands in the tracker's initial-position row.
  Tracker t = buildTracker(mergedSessions(client), false);
  const TrackerRow& initial = row(t, "Single-Word (Initial)");
  ASSERT_EQ(initial.cells.size(), 1u);
  EXPECT_TRUE(initial.cells[0].practiced);
  EXPECT_FALSE(initial.cells[0].mastered);
  EXPECT_EQ(initial.cells[0].score, 60);
}

// Isolation passes with two correct answers even when a third is wrong, but a syllable step with
// three correct out of three still fails because it needs four. The rule counts correct answers
// rather than taking a share. Without results, the locked step is marked failed and a step before
// it passed.
TEST(ReportGrid, PreTherapyBaselineCells) {
  struct Case {
    const char* name;
    json baseline;
    const char* rowLabel;
    CellKind kind;
    const char* text;
  } cases[] = {
      {"isolation two correct", {{"phaseBResults", {{"isolation", {"correct", "correct", "incorrect"}}}}}, "Isolation",
       CellKind::BaselinePass, "✓"},
      {"isolation one correct", {{"phaseBResults", {{"isolation", {"correct", "incorrect"}}}}}, "Isolation",
       CellKind::BaselineFail, "X"},
      {"syllable needs four", {{"phaseBResults", {{"sy-tv", {"correct", "correct", "correct"}}}}}, "TV",
       CellKind::BaselineFail, "X"},
      {"syllable with four", {{"phaseBResults", {{"sy-tv", {"correct", "correct", "correct", "correct"}}}}}, "TV",
       CellKind::BaselinePass, "✓"},
      {"auto-passed", {{"phaseBResults", {{"phrase", {"auto-passed"}}}}}, "Carrier Phrases", CellKind::BaselinePass,
       "✓"},
      {"locked step without results", {{"lockedStep", "sentence"}}, "Short Sentences", CellKind::BaselineFail, "X"},
      {"locked on ear training", {{"lockedStep", "ear-training"}}, "Ear Training", CellKind::BaselineFail, "X"},
      {"locked later passes ear training", {{"lockedStep", "isolation"}}, "Ear Training", CellKind::BaselinePass, "✓"},
  };
  for (const Case& c : cases) {
    // The 40% accuracy is there in each case, yet the cells must show a tick or a cross rather
    // than a percentage. The case then adds its results or its locked step on top.
    json b = session("2026-04-01", "baseline", 0, {{"isPreTherapyBaseline", true}, {"isBaseline", true}, {"accuracyPct", 40}});
    b.update(c.baseline);
    StepGrid g = gridOf(clientWith({b}));
    const GridRow& r = row(g, c.rowLabel);
    EXPECT_EQ(r.cells[0].kind, c.kind) << c.name;
    EXPECT_EQ(r.cells[0].text, c.text) << c.name;
  }
}

// A cascade cell marks a step as already covered because it, or a higher one, was passed on an
// earlier day. The three days here are one ear training day, one with phrases and final-position
// words, and one with a weak isolation session.
TEST(ReportGrid, CascadeCountsStepsPassedOnEarlierDaysOnly) {
  json client = clientWith(
      {session("2026-05-01", "phrase", 90), session("2026-05-01", "word", 95, {{"target", {{"position", "final"}}}}),
       session("2026-05-02", "isolation", 40)},
      {{{"date", "2026-04-30T08:00:00.000Z"}, {"sound", "S"}, {"round2Score", 8}, {"round1Score", 9}, {"roundReached", 4}}});
  // The round 2 score of 8 becomes 80% and outranks the round 1 score of 9, as the first ear
  // training cell shows.
  StepGrid g = gridOf(client);
  ASSERT_EQ(g.days, (std::vector<std::string>{"2026-04-30", "2026-05-01", "2026-05-02"}));
  // The ear session's own cell, then the cascade from the next day on.
  EXPECT_EQ(row(g, "Ear Training").cells[0].text, "80%");
  // 80% is enough to pass, so ear training cascades on the following day.
  EXPECT_EQ(row(g, "Ear Training").cells[1].kind, CellKind::Cascade);
  // Day 2: only ear training was passed before; phrases is the day's own score.
  EXPECT_EQ(row(g, "Isolation").cells[1].kind, CellKind::Empty);
  EXPECT_EQ(row(g, "Carrier Phrases").cells[1].text, "90%");
  // Day 3: phrases passed on day 2 cascades to every lower row; the day's own session still shows.
  EXPECT_EQ(row(g, "Isolation").cells[2].text, "40%");
  // A real score takes precedence over the cascade: 40% is under the pass mark, so the cell is
  // practised, although the phrases passed the day before cover this step.
  EXPECT_EQ(row(g, "Isolation").cells[2].kind, CellKind::Practiced);
  // The passed step itself, Carrier Phrases, is covered along with those below it.
  for (const char* lower : {"Ear Training", "TV", "Variegated", "Real-Word Min Pairs", "Monosyllabic Words",
                            "Cluster Words", "Carrier Phrases"})
    EXPECT_EQ(row(g, lower).cells[2].kind, CellKind::Cascade) << lower;
  // Steps above the highest one passed stay empty.
  EXPECT_EQ(row(g, "Short Sentences").cells[2].kind, CellKind::Empty);
  EXPECT_EQ(row(g, "Narrative Context").cells[2].kind, CellKind::Empty);
}

// A 95% score would normally cascade from the next day on. With the target in final position it
// must not, so on the second day both the word row and the syllable row below it remain empty.
TEST(ReportGrid, FinalPositionWordsDoNotClimbTheLadder) {
  json client = clientWith({session("2026-05-01", "word", 95, {{"target", {{"position", "final"}}}}),
                            session("2026-05-02", "isolation", 40)});
  StepGrid g = gridOf(client);
  EXPECT_EQ(row(g, "TV").cells[1].kind, CellKind::Empty);
  EXPECT_EQ(row(g, "Monosyllabic Words").cells[1].kind, CellKind::Empty);
}

// Section numbers are given to the headers actually shown. Without old practice, lexical words are
// section 3; the four old sections push them to 7, and the total goes from five to nine.
TEST(ReportGrid, HeadersAreRenumberedAndOldRowsShownOnlyAfterOldPractice) {
  auto headers = [](const StepGrid& g) {
    std::vector<std::string> out;
    for (const GridRow& r : g.rows)
      if (r.header) out.push_back(r.label);
    return out;
  };
  StepGrid plain = gridOf(clientWith({session("2026-01-05", "isolation", 50)}));
  EXPECT_EQ(headers(plain), (std::vector<std::string>{"1. FOUNDATIONS", "2. SYLLABLES (non-words)",
                                                      "3. LEXICAL WORDS (REAL)", "4. PHRASES", "5. SENTENCES & NARRATIVE"}));
  for (const GridRow& r : plain.rows) EXPECT_NE(r.label, "TV Tier 2 — Early");

  // A single session on one old step is enough to bring back the old sections together, not just
  // the row it belongs to.
  StepGrid old = gridOf(clientWith({session("2026-01-05", "tv-t2", 70)}));
  EXPECT_EQ(headers(old),
            (std::vector<std::string>{"1. FOUNDATIONS", "2. SYLLABLES (non-words)", "3. CV TRACK (ONSET)", "4. V-CV BRIDGE",
                                      "5. VC TRACK (CODA)", "6. LOGATOMES (NON-WORDS)", "7. LEXICAL WORDS (REAL)",
                                      "8. PHRASES", "9. SENTENCES & NARRATIVE"}));
  EXPECT_EQ(row(old, "TV Tier 2 — Early").cells[0].text, "70%");
  // The ladder holds its 47 steps whatever rows a client's grid shows.
  EXPECT_EQ(ladderOrder().size(), 47u);
  EXPECT_EQ(ladderOrder().front(), "ear-training");
  EXPECT_EQ(ladderOrder().back(), "word-fixer");
}

// Unlike the printed grid, which grows with the days, the tracker stops at 30 and keeps the
// earliest ones: of 40 days, the last ten are left out.
TEST(ReportTracker, ShowsTheFirstThirtyDaysAndDropsUnusedOldRows) {
  json sessions = json::array();
  // Odd days score 90 and even days 50, so cell 0 is mastered and cell 1 only practised.
  for (int d = 1; d <= 40; ++d) sessions.push_back(session(dayN(d), "isolation", d % 2 ? 90 : 50));
  Tracker t = buildTracker(mergedSessions(clientWith(sessions)), false);
  ASSERT_EQ(t.days.size(), 30u);
  EXPECT_EQ(t.days.front(), dayN(1));
  EXPECT_EQ(t.days.back(), dayN(30));
  const TrackerRow& iso = row(t, "Phoneme Production in Isolation");
  EXPECT_TRUE(iso.cells[0].mastered);
  EXPECT_FALSE(iso.cells[1].mastered);
  EXPECT_TRUE(iso.cells[1].practiced);
  // rfind with position 0 tests for a prefix: it returns 0 only when the label starts with the
  // text.
  for (const TrackerRow& r : t.rows) EXPECT_NE(r.label.rfind("Consonant-Vowel", 0), 0u) << r.label;

  // An old session brings its row back even without old practice being asked about.
  Tracker withOld = buildTracker(mergedSessions(clientWith({session("2026-01-01", "redup-cv", 70)})), false);
  EXPECT_TRUE(row(withOld, "Reduplicated CV Syllables").cells[0].practiced);
}

// The pass mark is 80: silly words at exactly 80 count and phrases at 79 do not. Two passed
// isolation sessions give one stage.
TEST(ReportStages, CompletedStagesEachOnce) {
  // Some sessions qualify by other means: the word session at 70 through masteredToday, and ear
  // training with a round 2 score of only 3. The session with an empty level counts as word
  // mastery without a position, so it stands beside the initial-position entry.
  json client = clientWith(
      {session("2026-02-01", "isolation", 85), session("2026-02-02", "isolation", 90),
       session("2026-02-03", "word", 70, {{"masteredToday", true}, {"target", {{"position", "initial"}}}}),
       session("2026-02-04", "", 95), session("2026-02-05", "logatom-tvt", 80), session("2026-02-06", "phrase", 79),
       session("2026-02-07", "minpairs-real", 88, {{"sound", "R"}}),
       session("2026-02-08", "story", 90, {{"storyTitle", "The Sun"}, {"storyMastered", true}})},
      {{{"date", "2026-01-30T08:00:00.000Z"}, {"sound", "S"}, {"round2Score", 3}}});
  EXPECT_EQ(completedStages(client),
            (std::vector<std::string>{"EAR TRAINING PHASE — /S/", "SOUND PRODUCTION — /S/", "WORD MASTERY — /S/ (initial)",
                                      "WORD MASTERY — /S/", "SILLY WORDS — /S/", "MINIMAL PAIRS — /R/",
                                      "STORY MASTERY — /S/"}));
  EXPECT_TRUE(completedStages(clientWith(json::array())).empty());
}

// Approval is asked for per sound, once three different titles have reached 80. The same title
// three times counts as one, and a third title at 70 leaves only two.
TEST(ReportStages, StoriesAwaitApprovalAfterThreeDifferentTitles) {
  auto story = [](const char* title, int pct, bool approved = false) {
    return session("2026-06-01", "story", pct, {{"storyTitle", title}, {"storyMastered", approved}});
  };
  EXPECT_TRUE(storiesAwaitingApproval(clientWith({story("A", 90), story("A", 95), story("A", 85)})).empty());
  EXPECT_TRUE(storiesAwaitingApproval(clientWith({story("A", 90), story("B", 95), story("C", 70)})).empty());
  // The answer lists sounds, not story titles.
  EXPECT_EQ(storiesAwaitingApproval(clientWith({story("A", 90), story("B", 95), story("C", 80)})),
            (std::vector<std::string>{"S"}));
  // One story already approved is enough to take the sound off the waiting list.
  EXPECT_TRUE(storiesAwaitingApproval(clientWith({story("A", 90), story("B", 95), story("C", 80, true)})).empty());
}

// The summary is empty until at least one position has been assessed; a record holding only
// "not_assessed" counts as no inventory.
TEST(ReportInventory, PositionsAndOlderForm) {
  EXPECT_TRUE(inventorySummary(clientWith(json::array())).empty());
  json notAssessed = clientWith(json::array());
  notAssessed["soundInventory"] = {{"S", {{"initial", "not_assessed"}}}};
  EXPECT_TRUE(inventorySummary(notAssessed).empty());

  json client = clientWith(json::array());
  client["soundInventory"] = {{"S", {{"initial", "present"}, {"medial", "missing"}, {"final", "not_assessed"}}},
                              {"H", "missing"},  // the older form: one state for every position
                              {"TH", {{"initial", "missing"}}}};
  auto rows = inventorySummary(client);
  // Once something is assessed, the summary lists its full set of 24 sounds, although only three
  // are in this record.
  ASSERT_EQ(rows.size(), 24u);
  // Returns a copy, or a blank row when the sound is absent. The empty-text checks below would
  // pass on a blank row too, so the checks on filled positions are what prove the row was found.
  auto find = [&](const std::string& sound) {
    for (const auto& r : rows)
      if (r.sound == sound) return r;
    return InventoryRow{};
  };
  EXPECT_EQ(rows.front().label, "/p/ (P)");
  EXPECT_EQ(find("S").initial, "present");
  EXPECT_EQ(find("S").medial, "missing");
  // A position not assessed is shown as empty text rather than by its stored word.
  EXPECT_EQ(find("S").final_, "");
  EXPECT_EQ(find("H").initial, "missing");
  EXPECT_EQ(find("H").final_, "");  // no English word ends in /h/
  EXPECT_EQ(find("TH").label, "/θ/ (TH)");
}

}  // namespace
}  // namespace mw
