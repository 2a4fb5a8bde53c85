// The therapy kernel's pure rules. Run with TZ=America/Toronto (set by CMake), so that a rule
// that mixes up the UTC day of a record with the local day fails.
#include <gtest/gtest.h>

#include "therapy/day_goals.hpp"
#include "therapy/days.hpp"
#include "therapy/ladder.hpp"
#include "therapy/mastery.hpp"
#include "therapy/progress.hpp"
#include "therapy/typed_words.hpp"
#include "util/clock.hpp"
#include "util/percent.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// Dereferences the parsed time unchecked, so it may be given only well-formed times.
int64_t at(const char* iso) { return *parseIsoTime(iso); }

// A word-screen end-save record.
json wordRecord(const char* date, int independent, int trials, const char* position = "initial",
                const char* level = "word", const char* sound = "S") {
  // The id comes from the date alone, so two records with the same time share an id. Nothing is
  // cued, which makes the independent share the whole score. An empty position stands for a record
  // that names none.
  return {{"id", std::string("sess_") + date},
          {"date", date},
          {"level", level},
          {"sound", sound},
          {"target", {{"sound", sound}, {"level", level}, {"position", position}}},
          {"independent", independent},
          {"cued", 0},
          {"incorrect", trials - independent},
          {"trials", trials},
          {"independentPct", roundedPercent(independent, trials)}};
}

// Members of extra replace those set here, and they do so whole: passing profileType "adult"
// overrides "child", and a nested object is not merged with an earlier one.
json clientWith(json sessions, json extra = json::object()) {
  json c = {{"id", "c1"}, {"name", "Mila"}, {"profileType", "child"}, {"therapySessions", std::move(sessions)}};
  c.update(extra);
  return c;
}

// Scores of blocks of 10 with `good` independent-or-cued each (cued and independent mixed).
std::vector<Response> blocks(std::initializer_list<int> goods) {
  // The good answers come first in each block. For 8 that is four independent and four cued in
  // turn, then two incorrect, so a rule that ignored cued answers would see only 4 of 10.
  std::vector<Response> out;
  for (int good : goods)
    for (int i = 0; i < 10; ++i)
      out.push_back(i < good ? (i % 2 ? Response::Cued : Response::Independent) : Response::Incorrect);
  return out;
}

TEST(TherapyRules, TestsRunWestOfUtc) {
  // Evening in Toronto is the next day in UTC: the day rules below depend on telling them apart.
  EXPECT_EQ(localDay(at("2026-12-21T03:30:00Z")), "2026-12-20");
  // In December Toronto is five hours behind, so 03:30 UTC is 22:30 the evening before. The June
  // time below covers summer time, four hours behind. If the zone is not set, this test fails and
  // points to the setup and not to a rule.
  EXPECT_EQ(utcDay(at("2026-12-21T03:30:00Z")), "2026-12-21");
  ManualClock clock(at("2026-06-15T02:00:00Z"));
  EXPECT_EQ(utcDay(clock), "2026-06-15");
  EXPECT_EQ(localDay(clock), "2026-06-14");
}

TEST(TherapyRules, PercentagesRoundHalfUp) {
  // The halves are the cases to watch: 1/8 is 12.5 and gives 13, 1/200 is 0.5 and gives 1, while
  // 1/201 lies just under a half and gives 0. A whole of 0 gives 0 even with a part of 3, so no
  // caller meets a division by zero.
  struct Case {
    int part, whole, pct;
  } cases[] = {{2, 3, 67}, {1, 8, 13}, {1, 3, 33}, {5, 8, 63}, {1, 2, 50}, {7, 9, 78},
               {10, 10, 100}, {0, 5, 0}, {0, 0, 0}, {3, 0, 0}, {1, 200, 1}, {1, 201, 0}};
  for (const auto& c : cases) EXPECT_EQ(roundedPercent(c.part, c.whole), c.pct) << c.part << "/" << c.whole;
}

TEST(TherapyRules, RecordDaysAreTheFirstTenCharactersOfTheDate) {
  // 02:00 UTC on 2 March is still the evening of 1 March in Toronto; the day must come from the
  // text and not from a conversion to local time.
  EXPECT_EQ(recordUtcDay(json{{"date", "2026-03-02T02:00:00.000Z"}}), "2026-03-02");
  // A number for a date, text that is no day, a missing date, a bare string and null all give the
  // empty day, with no exception thrown.
  for (const json& bad : {json{{"date", 20260302}}, json{{"date", "yesterday"}}, json::object(), json("x"), json()})
    EXPECT_EQ(recordUtcDay(bad), "") << bad.dump();
  EXPECT_EQ(daysBetween("2026-02-28", "2026-03-01"), 1);
  // 2024 is a leap year, so 29 February lies between the two days.
  EXPECT_EQ(daysBetween("2024-02-28", "2024-03-01"), 2);
  EXPECT_EQ(daysBetween("2026-12-31", "2027-01-01"), 1);
  // There is no month 13, so the result is empty and not some number of days.
  EXPECT_FALSE(daysBetween("2026-13-01", "2026-12-01"));
}

TEST(TherapyRules, DailyMasteryNeedsThreeBlocksOfEightInTheLastThirty) {
  // Each of the three blocks must reach 8 by itself. Blocks of 8, 7 and 9 add up to 24 of 30, the
  // same 80% as 8, 8, 8, and still do not pass. With 8, 7, 9, 8, 8 the rule is first met at 50,
  // when the last thirty are 9, 8, 8.
  struct Case {
    std::vector<Response> history;
    int firstMetAt;  // the score at which the rule is first met, 0 for never
  } cases[] = {
      {blocks({8, 8, 8}), 30},
      {blocks({10, 10, 8}), 30},
      {blocks({8, 7, 9}), 0},
      {blocks({8, 7, 9, 8}), 0},      // checked again at 40 on 7, 9, 8
      {blocks({5, 8, 8, 8}), 40},     // at 40 the last 30 are 8, 8, 8
      {blocks({8, 7, 9, 8, 8}), 50},
      {blocks({10, 10}), 0},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.history.empty());
    int met = 0;
    std::vector<Response> sofar;
    // The history is replayed one score at a time, as a live session would grow, and the first
    // length that passes is kept. This also catches a rule that fires early, between two multiples
    // of 10.
    for (Response r : c.history) {
      sofar.push_back(r);
      if (!met && dailyMasteryMet(sofar)) met = static_cast<int>(sofar.size());
    }
    EXPECT_EQ(met, c.firstMetAt) << "blocks of " << c.history.size();
  }
  // Cued counts as good for the daily rule (it earns no token, but it is a success).
  std::vector<Response> cuedOnly(30, Response::Cued);
  EXPECT_TRUE(dailyMasteryMet(cuedOnly));
  // All 31 answers are good, so only the length can be what makes this fail.
  std::vector<Response> thirtyOne = blocks({10, 10, 10});
  thirtyOne.push_back(Response::Independent);
  EXPECT_FALSE(dailyMasteryMet(thirtyOne)) << "only at a multiple of 10";
}

TEST(TherapyRules, ThreeGoodUtcDaysInARowMasterAWordPosition) {
  // A day is good when a single record of at least 3 trials reaches 80%, and three such UTC dates
  // must follow each other without a gap. Records of one day are not pooled: 1 of 10 and 9 of 10
  // would make 50% together, yet that day counts because of the second record.
  struct Case {
    const char* name;
    json sessions;
    bool mastered;
  } cases[] = {
      {"three days in a row",
       {wordRecord("2026-03-02T15:00:00Z", 8, 10), wordRecord("2026-03-03T15:00:00Z", 9, 10),
        wordRecord("2026-03-04T15:00:00Z", 8, 10)},
       true},
      // Local days (Toronto) Mar 1, 2, 3 — but only two UTC days: not mastered.
      {"three local days, two UTC days",
       {wordRecord("2026-03-02T02:00:00Z", 8, 10), wordRecord("2026-03-02T20:00:00Z", 8, 10),
        wordRecord("2026-03-03T20:00:00Z", 8, 10)},
       false},
      // UTC days Mar 2, 3, 4 — local days Mar 1, 2 and 2 again: mastered by the UTC rule.
      {"three UTC days, two local days",
       {wordRecord("2026-03-02T03:00:00Z", 8, 10), wordRecord("2026-03-03T01:00:00Z", 8, 10),
        wordRecord("2026-03-04T03:00:00Z", 8, 10)},
       true},
      {"a gap day",
       {wordRecord("2026-03-02T15:00:00Z", 8, 10), wordRecord("2026-03-03T15:00:00Z", 8, 10),
        wordRecord("2026-03-05T15:00:00Z", 8, 10)},
       false},
      {"79% is not a good day",
       {wordRecord("2026-03-02T15:00:00Z", 8, 10), wordRecord("2026-03-03T15:00:00Z", 79, 100),
        wordRecord("2026-03-04T15:00:00Z", 8, 10)},
       false},
      {"fewer than 3 trials do not count",
       {wordRecord("2026-03-02T15:00:00Z", 8, 10), wordRecord("2026-03-03T15:00:00Z", 2, 2),
        wordRecord("2026-03-04T15:00:00Z", 8, 10)},
       false},
      {"another position does not count",
       {wordRecord("2026-03-02T15:00:00Z", 8, 10), wordRecord("2026-03-03T15:00:00Z", 9, 10, "final"),
        wordRecord("2026-03-04T15:00:00Z", 8, 10)},
       false},
      {"a record without a position counts",
       {wordRecord("2026-03-02T15:00:00Z", 8, 10), wordRecord("2026-03-03T15:00:00Z", 9, 10, ""),
        wordRecord("2026-03-04T15:00:00Z", 8, 10)},
       true},
      {"a bad and a good record on one day: a good day",
       {wordRecord("2026-03-02T15:00:00Z", 8, 10), wordRecord("2026-03-03T14:00:00Z", 1, 10),
        wordRecord("2026-03-03T15:00:00Z", 9, 10), wordRecord("2026-03-04T15:00:00Z", 8, 10)},
       true},
      {"another sound does not count",
       {wordRecord("2026-03-02T15:00:00Z", 8, 10), wordRecord("2026-03-03T15:00:00Z", 9, 10, "initial", "word", "R"),
        wordRecord("2026-03-04T15:00:00Z", 8, 10)},
       false},
      {"a sound baseline's position result counts for 1-syllable words",
       {json{{"date", "2026-03-02T15:00:00Z"}, {"sound", "S"}, {"level", "baseline"}, {"isBaseline", true},
             {"positionResults", {{"initial", {{"correct", 4}, {"total", 5}, {"accuracyPct", 80}}}}}},
        wordRecord("2026-03-03T15:00:00Z", 9, 10), wordRecord("2026-03-04T15:00:00Z", 8, 10)},
       true},
      {"a baseline result of 2 trials does not",
       {json{{"date", "2026-03-02T15:00:00Z"}, {"sound", "S"}, {"level", "baseline"}, {"isBaseline", true},
             {"positionResults", {{"initial", {{"correct", 2}, {"total", 2}, {"accuracyPct", 100}}}}}},
        wordRecord("2026-03-03T15:00:00Z", 9, 10), wordRecord("2026-03-04T15:00:00Z", 8, 10)},
       false},
      {"malformed records read as absent",
       {json("garbage"), json{{"date", 5}, {"sound", "S"}, {"level", "word"}, {"trials", 10}, {"independent", 10}},
        json{{"date", "2026-03-01T15:00:00Z"}, {"sound", "S"}, {"level", "word"}, {"trials", "ten"},
             {"independent", 10}, {"target", "initial"}},
        wordRecord("2026-03-02T15:00:00Z", 8, 10), wordRecord("2026-03-03T15:00:00Z", 9, 10),
        wordRecord("2026-03-04T15:00:00Z", 8, 10)},
       true},
  };
  for (const auto& c : cases) {
    const json client = clientWith(c.sessions);
    // Each case is asked twice, by position and level and then by the step id word-i. Both ways
    // must agree, since nothing but the session records can finish the step here.
    EXPECT_EQ(wordPosMastery(client, "S", "initial", "word", std::nullopt).has_value(), c.mastered) << c.name;
    EXPECT_EQ(isStepDone(client, "S", "word-i"), c.mastered) << c.name;
  }
}

TEST(TherapyRules, OnlyRecordsAfterTheUnlockCount) {
  json sessions = {wordRecord("2026-03-02T15:00:00Z", 8, 10), wordRecord("2026-03-03T15:00:00Z", 9, 10),
                   wordRecord("2026-03-04T15:00:00Z", 8, 10)};
  // The step was finished on 4 March and unlocked on 5 March, after all three good days. The
  // finished record stays in place with the unlock noted on it.
  json client = clientWith(sessions, {{"stepDone",
                                       {{"S",
                                         {{"word-i",
                                           {{"date", "2026-03-04T15:00:01Z"},
                                            {"how", "80% on 3 days in a row"},
                                            {"by", "Ana"},
                                            {"unlockedAt", "2026-03-05T10:00:00Z"},
                                            {"unlockedBy", "Ana"}}}}}}}});
  // The record is still there, but its unlockedAt takes away its effect.
  EXPECT_FALSE(isStepDone(client, "S", "word-i")) << "unlocked: open again";
  // This looks at the session records alone, and must leave out those from before the unlock.
  // Otherwise the same three days would finish the step again at once.
  EXPECT_FALSE(wordStepMastered(client, "S", "word-i")) << "the old days were before the unlock";
  // Three new days in a row, all after the unlock. They must make up a full run by themselves.
  for (const char* day : {"2026-03-06T15:00:00Z", "2026-03-07T15:00:00Z", "2026-03-08T15:00:00Z"})
    client["therapySessions"].push_back(wordRecord(day, 9, 10));
  EXPECT_TRUE(wordStepMastered(client, "S", "word-i"));
}

TEST(TherapyRules, MultisyllabicAndClusterStepsCountTheirOwnLevel) {
  // Starts as null and turns into an array at the first push_back.
  json sessions;
  for (const char* day : {"2026-03-02T15:00:00Z", "2026-03-03T15:00:00Z", "2026-03-04T15:00:00Z"}) {
    // Records of level word-clusters feed the wordm steps, here in the middle position only, while
    // the level clusters has a step of its own and needs no position.
    sessions.push_back(wordRecord(day, 9, 10, "medial", "word-clusters"));
    sessions.push_back(wordRecord(day, 9, 10, "", "clusters"));
  }
  const json client = clientWith(sessions);
  EXPECT_TRUE(isStepDone(client, "S", "wordm-m"));
  // The good days were all in the middle position and say nothing about the initial one.
  EXPECT_FALSE(isStepDone(client, "S", "wordm-i"));
  EXPECT_TRUE(isStepDone(client, "S", "clusters"));
  EXPECT_FALSE(isStepDone(client, "S", "word-i")) << "another level";
}

TEST(TherapyRules, StepDoneRecordsAndOldProgressDecide) {
  // A step counts as done through its step-done record or through old progress with mastered set
  // to the boolean true; the text "yes" is not enough. An unlock time cancels the record. Members
  // of the wrong type read as not done and must not throw.
  struct Case {
    const char* name;
    json extra;
    bool done;
  } cases[] = {
      {"a step-done record", {{"stepDone", {{"S", {{"isolation", {{"date", "2026-03-02T15:00:00Z"}, {"how", "14 in a row"}}}}}}}}, true},
      {"unlocked", {{"stepDone", {{"S", {{"isolation", {{"date", "x"}, {"unlockedAt", "2026-03-03T15:00:00Z"}}}}}}}}, false},
      {"old progress marked mastered", {{"stepProg", {{"S", {{"isolation", {{"mastered", true}}}}}}}}, true},
      {"progress not mastered", {{"stepProg", {{"S", {{"isolation", {{"mastered", "yes"}}}}}}}}, false},
      {"a record that is no object", {{"stepDone", {{"S", {{"isolation", "done"}}}}}}, false},
      {"a sound map that is a list", {{"stepDone", {{"S", json::array({1, 2})}}}}, false},
      {"stepDone that is a number", {{"stepDone", 5}}, false},
      {"another sound", {{"stepDone", {{"R", {{"isolation", {{"how", "14 in a row"}}}}}}}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isStepDone(clientWith(json::array(), c.extra), "S", "isolation"), c.done) << c.name;
  // A null client and an empty sound get the same quiet answer, so callers need not check first.
  EXPECT_FALSE(isStepDone(json(), "S", "isolation"));
  EXPECT_FALSE(isStepDone(clientWith(json::array()), "", "isolation"));
}

std::vector<std::string> ids(const Ladder& l) { return l.steps(); }

TEST(TherapyRules, LadderKeepsTheStepsEachSoundCanTake) {
  const json child = clientWith(json::array());
  const json adult = clientWith(json::array(), {{"profileType", "adult"}});
  using V = std::vector<std::string>;
  // The full ladder of 18 steps, in order. The progress summary further down divides by this
  // number, so adding or removing a step changes the percentages expected there.
  EXPECT_EQ(ids(Ladder(child, "S")),
            (V{"ear-training", "isolation", "sy-tv", "sy-tvtv", "sy-vt", "sy-tvt", "sy-vtv", "sy-var", "word-i", "word-f",
               "minpairs-real", "wordm-i", "wordm-f", "wordm-m", "clusters", "phrase", "sentence", "story"}));
  // Keeps the syllable steps only, so the two checks below do not depend on the rest of the
  // ladder.
  auto syllables = [](const Ladder& l) {
    V out;
    for (const auto& s : l.steps())
      if (isSyllableStep(s)) out.push_back(s);
    return out;
  };
  // NG does not begin a syllable, so the steps that start with the sound are gone and only two
  // remain. H is the opposite case and loses the two steps in which the sound closes the syllable.
  EXPECT_EQ(syllables(Ladder(child, "NG")), (V{"sy-vt", "sy-vtv"}));
  EXPECT_EQ(syllables(Ladder(child, "H")), (V{"sy-tv", "sy-tvtv", "sy-vtv", "sy-var"}));
  EXPECT_FALSE(Ladder(child, "ZH").contains("word-i"));
  EXPECT_FALSE(Ladder(child, "NG").contains("word-i"));
  EXPECT_FALSE(Ladder(child, "ZH").contains("clusters"));
  // These sounds do not end a word, so both final positions go, but the middle position of long
  // words stays.
  for (const char* s : {"H", "W", "Y"}) {
    EXPECT_FALSE(Ladder(child, s).contains("word-f")) << s;
    EXPECT_FALSE(Ladder(child, s).contains("wordm-f")) << s;
    EXPECT_TRUE(Ladder(child, s).contains("wordm-m")) << s;
  }
  for (const char* s : {"J", "CH", "DH", "ZH"}) EXPECT_FALSE(Ladder(child, s).contains("clusters")) << s;

  const Ladder a(adult, "S");
  EXPECT_FALSE(a.contains("phrase"));
  EXPECT_FALSE(a.contains("story"));
  // Phase numbers are given after empty groups are dropped: the last group is Phase 4 for an adult
  // and Phase 5 for a child. Code that finds a group by its number would mix the two up.
  ASSERT_EQ(a.groups().size(), 4u) << "the group Phrases disappears";
  EXPECT_EQ(a.groups()[3].title, "Phase 4 · Sentences & Narrative");
  const Ladder c(child, "S");
  ASSERT_EQ(c.groups().size(), 5u);
  EXPECT_EQ(c.groups()[0].title, "Phase 1 · Foundations — Ear Training & Isolation");
  EXPECT_EQ(c.groups()[4].title, "Phase 5 · Sentences & Narrative");

  // A word step without usable pictures is not offered.
  const Ladder few(child, "S", {[](std::string_view, std::string_view step) { return step != "wordm-i"; }, nullptr});
  EXPECT_FALSE(few.contains("wordm-i"));
  EXPECT_TRUE(few.contains("wordm-f"));
}

TEST(TherapyRules, NextOpenStepSendsBackToAnEarlierOpenPosition) {
  auto done = [](std::initializer_list<const char*> steps) {
    // Starts as an empty object, so that a client with no finished steps gets an empty map and not
    // null.
    json bySound = json::object();
    for (const char* s : steps) bySound[s] = {{"date", "2026-03-02T15:00:00Z"}, {"how", "x"}, {"by", "Ana"}};
    return clientWith(json::array(), {{"stepDone", {{"S", bySound}}}});
  };
  // The search normally goes forward from the given step, but an open word position earlier on the
  // ladder comes first: with only wordm-f done, the answer is word-i and not wordm-m. An open
  // minpairs-real is not gone back to, as the case leading to wordm-m shows. From story nothing
  // follows, although all the steps before it are open.
  struct Case {
    json client;
    const char* from;
    std::optional<std::string> next;
    bool pairsOptional = false;
  } cases[] = {
      {done({"word-f"}), "word-f", "word-i"},
      {done({"word-i", "word-f"}), "word-f", "minpairs-real"},
      {done({"word-i", "word-f"}), "word-f", "wordm-i", true},
      {done({"word-i"}), "word-i", "word-f"},
      {done({"isolation", "sy-tv"}), "ear-training", "sy-tvtv"},
      {done({}), "story", std::nullopt},
      {done({"sentence"}), "phrase", "story"},
      {done({"word-i", "word-f", "wordm-i"}), "wordm-f", "wordm-m"},
      {done({"wordm-f"}), "wordm-f", "word-i"},  // word-i open: back to it
  };
  for (const auto& c : cases) {
    const bool optional = c.pairsOptional;
    // Minimal pairs are passed over only when the second function returns true: with word-i and
    // word-f done, the next step is then wordm-i and not minpairs-real.
    const Ladder l(c.client, "S", {nullptr, [optional] { return optional; }});
    EXPECT_EQ(l.nextOpenStep(c.from), c.next) << "from " << c.from;
  }
}

TEST(TherapyRules, OldStepIdsMoveToTheirStepOnTheLadder) {
  const json child = clientWith(json::array());
  const json adult = clientWith(json::array(), {{"profileType", "adult"}});
  // An id already on the ladder stays. An old id moves to its matching step, and if this sound or
  // profile lacks that step, to one that does exist: "word" with "final" gives word-i for H, and
  // "word" with "initial" gives word-f for ZH. Ids with no such neighbour end at isolation, as do
  // an unknown and an empty id.
  struct Case {
    const char* sound;
    const char* id;
    const char* position;
    bool adult;
    const char* step;
  } cases[] = {
      {"S", "sy-vt", "", false, "sy-vt"},
      {"S", "tv-t1", "", false, "sy-tv"},
      {"S", "tv-t4", "", false, "sy-tv"},
      {"S", "syllable-cv", "", false, "sy-tv"},
      {"S", "redup-cv", "", false, "sy-tvtv"},
      {"S", "vt-t2", "", false, "sy-vt"},
      {"S", "syllable-vc", "", false, "sy-vt"},
      {"S", "redup-vc", "", false, "sy-vt"},
      {"S", "variegated-vc", "", false, "sy-vt"},
      {"S", "tvt-t3", "", false, "sy-tvt"},
      {"S", "tvc-t1", "", false, "sy-tvt"},
      {"S", "cvt-t2", "", false, "sy-tvt"},
      {"S", "logatom-initial", "", false, "sy-tvt"},
      {"S", "intervocalic-vcv", "", false, "sy-vtv"},
      {"S", "diphthong-tv", "", false, "sy-vtv"},
      {"S", "variegated-cv", "", false, "sy-var"},
      {"S", "heterorganic", "", false, "sy-var"},
      {"S", "cluster-logatom", "", false, "sy-var"},
      {"NG", "tv-t1", "", false, "sy-vt"},   // NG has no TV: its first syllable step
      {"H", "syllable-vc", "", false, "sy-tv"},
      {"S", "word", "initial", false, "word-i"},
      {"S", "word", "final", false, "word-f"},
      {"S", "word", "", false, "word-i"},
      {"S", "word", "medial", false, "word-i"},  // no 1-syllable middle: the first of the family
      {"S", "word-clusters", "initial", false, "wordm-i"},
      {"S", "word-clusters", "final", false, "wordm-f"},
      {"S", "word-clusters", "medial", false, "wordm-m"},
      {"S", "word-clusters", "", false, "wordm-i"},
      {"H", "word", "final", false, "word-i"},
      {"ZH", "word", "initial", false, "word-f"},
      {"J", "clusters", "", false, "word-i"},
      {"S", "phrase", "", true, "sentence"},  // adults have no phrases: the sentences, not Isolation
      {"S", "story", "", true, "isolation"},
      {"S", "minpairs-nonword", "", false, "isolation"},
      {"S", "", "", false, "isolation"},
  };
  for (const auto& c : cases) {
    // The ladder is built anew for each case because sound and profile decide which steps there
    // are to land on.
    const Ladder l(c.adult ? adult : child, c.sound);
    EXPECT_EQ(l.canonicalStep(c.id, c.position), c.step) << c.sound << " " << c.id << " " << c.position;
  }
}

TEST(TherapyRules, StepLabels) {
  EXPECT_EQ(stepLabelOf("word-f"), "Monosyllabic Words · End");
  EXPECT_EQ(stepLabelOf("sy-vtv"), "V-TV");
  EXPECT_EQ(stepLabelOf("story"), "Narrative Context");
  // An id without a label of its own comes back unchanged, so old records still show something
  // readable.
  EXPECT_EQ(stepLabelOf("tv-t1"), "tv-t1");
  // The short labels are worded separately and are not cut from the long ones: "Long words ·
  // middle" says what the step is without its full name.
  EXPECT_EQ(stepShortLabel("wordm-m"), "Long words · middle");
  EXPECT_EQ(stepShortLabel("minpairs-real"), "Minimal pairs");
}

TEST(TherapyRules, DayGoalGroupsAndValues) {
  // Old level names and current step ids share one mapping. Minimal pairs belong with the words,
  // but clusters belong with the syllables. An empty group means the step has no daily goal.
  struct G {
    const char* step;
    const char* group;
  } groups[] = {{"isolation", "iso"}, {"phrase", "phr"},   {"sentence", "phr"},      {"word-i", "word"},
                {"wordm-m", "word"},  {"word", "word"},    {"minpairs-real", "word"}, {"clusters", "syl"},
                {"sy-tv", "syl"},     {"tv-t2", "syl"},    {"redup-cv", "syl"},       {"logatom-tvt", "syl"},
                {"heterorganic", "syl"}, {"ear-training", ""}, {"story", ""},        {"private-library", ""}};
  for (const auto& g : groups) EXPECT_EQ(goalGroup(g.step), g.group) << g.step;

  // The group's own goal comes first, then the single dayGoal, then 30. With dayGoal 50 and only
  // iso set to 100, iso gives 100 and phr gives 50. A value that is not one of the offered goals,
  // such as 40, 50.5 or the text "50", falls back to 30, while 100.0 counts as 100.
  struct V {
    json extra;
    const char* group;
    int goal;
  } values[] = {
      {json::object(), "word", 30},
      {{{"dayGoals", {{"word", 50}}}}, "word", 50},
      {{{"dayGoals", {{"word", 50}}}}, "syl", 30},
      {{{"dayGoal", 50}}, "iso", 50},
      {{{"dayGoal", 50}, {"dayGoals", {{"iso", 100}}}}, "iso", 100},
      {{{"dayGoal", 50}, {"dayGoals", {{"iso", 100}}}}, "phr", 50},
      {{{"dayGoal", 40}}, "iso", 30},
      {{{"dayGoals", {{"word", "50"}}}}, "word", 30},
      {{{"dayGoals", {{"word", 50.5}}}}, "word", 30},
      {{{"dayGoals", "50"}}, "word", 30},
      {{{"dayGoals", {{"word", 100.0}}}}, "word", 100},
  };
  for (const auto& v : values) EXPECT_EQ(dayGoal(clientWith(json::array(), v.extra), v.group), v.goal) << v.extra.dump();
}

TEST(TherapyRules, GoalWindowThresholds) {
  EXPECT_EQ(firstThreshold(0, 30), 30);
  EXPECT_EQ(firstThreshold(29, 30), 30);
  // The goal of 30 was already passed before this session began, so the window waits for the next
  // full ten after 34. Exactly 30 counts as passed too and also gives 40.
  EXPECT_EQ(firstThreshold(34, 30), 40) << "a second session of the day opens at 40, not at once";
  EXPECT_EQ(firstThreshold(30, 30), 40);
  EXPECT_EQ(firstThreshold(12, 100), 100);
  EXPECT_EQ(tenMoreThreshold(30), 40);
  // The next multiple of 10 is taken, not ten more answers: 37 gives 40 and not 47. From an exact
  // multiple such as 30 it moves on a whole ten.
  EXPECT_EQ(tenMoreThreshold(37), 40);
  EXPECT_EQ(goalWindowHeading(30, 30), "30 / 30 trials done today!");
  // The number of blocks is the goal divided by 10, so 50 reads as 5 blocks. The wording depends
  // on the group: words are "not mastered yet", other steps are "not finished yet".
  EXPECT_EQ(goalWindowText("word", 50),
            "Today's practice goal is reached (5 blocks of 10). These words are not mastered yet — keep building them, "
            "or move on.");
  EXPECT_EQ(goalWindowText("iso", 30),
            "Today's practice goal is reached (3 blocks of 10). This step is not finished yet — practise a little more, "
            "or move on.");
  EXPECT_EQ(todayCounterText(12, 100), "Today 12 / 100");
  // The tick appears as soon as the count reaches the goal.
  EXPECT_EQ(todayCounterText(30, 30), "Today 30 / 30 ✓");
}

TEST(TherapyRules, TodaysCountReadsTheUtcDay) {
  // 23:00 in Toronto on Mar 2 is Mar 3 in UTC: it counts for "today" = Mar 3.
  const json client = clientWith({wordRecord("2026-03-03T04:00:00Z", 5, 12), wordRecord("2026-03-02T20:00:00Z", 9, 10),
                                  wordRecord("2026-03-03T15:00:00Z", 3, 4, "final"),
                                  wordRecord("2026-03-03T15:00:00Z", 3, 7, "", "word", "R"),
                                  wordRecord("2026-03-03T16:00:00Z", 3, 9, "", "word-clusters")});
  TodayCountInput in{"S", "word", false, false, 6, "2026-03-03"};
  // Saved trials of the same sound, level and UTC day are added to the 6 of the running session,
  // 22 in all. The final position counts along with the initial one. Left out are the 10 trials of
  // 2 March, the 7 for R and the 9 at level word-clusters.
  EXPECT_EQ(todayCount(client, in), 12 + 4 + 6);
  in.privateLibrary = true;
  // An empty result means there is no counter to show, which is different from a count of 0.
  EXPECT_EQ(todayCount(client, in), std::nullopt);
  in = {"S", "ear-training", false, false, 0, "2026-03-03"};
  EXPECT_EQ(todayCount(client, in), std::nullopt);
  // Block screens count the records of the same step.
  json blocksClient = clientWith({json{{"date", "2026-03-03T15:00:00Z"}, {"sound", "S"}, {"level", "phrase"}, {"trials", 10}},
                                  json{{"date", "2026-03-03T15:10:00Z"}, {"sound", "S"}, {"level", "sentence"}, {"trials", 10}}});
  // 10 saved and 3 running trials. The sentence record is left out although phrases and sentences
  // share one goal group.
  EXPECT_EQ(todayCount(blocksClient, {"S", "phrase", true, false, 3, "2026-03-03"}), 13);
}

TEST(TherapyRules, GoalSuggestions) {
  // A fixed day keeps the ages steady: at this date the birth dates below give 4, 8 and 5 years.
  const int64_t now = at("2026-06-15T12:00:00Z");
  auto child = [](const char* dob) { return clientWith(json::array(), {{"dob", dob}}); };
  const json adult = clientWith(json::array(), {{"profileType", "adult"}});
  // The youngest children get 30 whatever the group, even for phrases, where an older child gets
  // 100. An empty birth date is treated like the five-year-old for phrases, at 50, and an adult
  // needs no birth date to get 100. Without a group there is no suggestion.
  struct Case {
    json client;
    const char* group;
    int trials;  // 0: no suggestion
    const char* reasonStart;
  } cases[] = {
      {child("2022-01-01"), "phr", 30, "young child (3–4 years)"},
      {child("2022-01-01"), "word", 30, "young child"},
      {child("2018-01-01"), "iso", 30, "new sound (Isolation)"},
      {child("2018-01-01"), "syl", 30, "early practice (Syllables)"},
      {child("2018-01-01"), "word", 50, "words: steady daily practice"},
      {child("2018-01-01"), "phr", 100, "phrases and sentences: the sound is known"},
      {child("2021-01-01"), "phr", 50, "phrases and sentences with a younger child"},  // 5 years old
      {child(""), "phr", 50, "phrases and sentences with a younger child"},
      {adult, "phr", 100, "phrases and sentences: the sound is known"},
      {adult, "", 0, ""},
  };
  for (const auto& c : cases) {
    auto s = goalSuggestion(c.client, c.group, now);
    // The loop moves on here, because the lines below read a suggestion that does not exist in
    // this case.
    if (!c.trials) {
      EXPECT_FALSE(s) << c.group;
      continue;
    }
    ASSERT_TRUE(s) << c.group;
    EXPECT_EQ(s->trials, c.trials) << c.group << " " << c.client.dump();
    // Checks that the reason starts with the given words; what follows them is left open.
    EXPECT_EQ(s->reason.rfind(c.reasonStart, 0), 0u) << s->reason;
  }
}

TEST(TherapyRules, BlockPillsOfTheWordScreen) {
  auto texts = [](const BlockPills& p) {
    std::vector<std::string> out;
    for (const auto& b : p.pills) out.push_back(b.text);
    return out;
  };
  using V = std::vector<std::string>;
  // With no answers yet, only the block about to be filled shows a count; the later ones show just
  // their name.
  EXPECT_EQ(texts(blockPills({})), (V{"Block 1: 0/10", "Block 2", "Block 3"}));
  std::vector<Response> h = blocks({8, 7});
  // Growing from 20 to 24 adds four zero-valued answers. The third pill then reads 4/10, so the
  // response whose value is zero must be a good one. Reordering that enum would change this test.
  h.resize(24);
  EXPECT_EQ(texts(blockPills(h)), (V{"✓ Block 1: 8/10", "Block 2: 7/10", "Block 3: 4/10"}));
  // A full block below 8 gets its own tone and no tick, while a block still being filled is not
  // judged yet.
  EXPECT_EQ(blockPills(h).pills[1].tone, "short");
  const BlockPills finished = blockPills(blocks({8, 8, 9}));
  EXPECT_EQ(finished.set, 0) << "a finished set stays shown";
  EXPECT_EQ(texts(finished), (V{"✓ Block 1: 8/10", "✓ Block 2: 8/10", "✓ Block 3: 9/10"}));
  // One answer more than a full set of 30. Only now does the display move on to the second set,
  // whose blocks are numbered from 1 again.
  std::vector<Response> next = blocks({8, 8, 9});
  next.push_back(Response::Independent);
  EXPECT_EQ(blockPills(next).set, 1);
  EXPECT_EQ(texts(blockPills(next)), (V{"Block 1: 1/10", "Block 2", "Block 3"}));
}

TEST(TherapyRules, TypedWords) {
  struct Case {
    const char* typed;
    // The four columns are the answers of the four checks. Blanks at either end are ignored,
    // blanks inside the word are not. The assessment check also insists on capitals, so "unlock "
    // opens a step but not an assessment.
    bool step, assessment, del, skip;
  } cases[] = {
      {"UNLOCK", true, true, false, false},
      {"unlock ", true, false, false, false},
      {"  Unlock\t", true, false, false, false},
      {" UNLOCK ", true, true, false, false},
      {"UNLOCKED", false, false, false, false},
      {"UN LOCK", false, false, false, false},
      {"", false, false, false, false},
      {"delete", false, false, true, false},
      {" DELETE", false, false, true, false},
      {"skip", false, false, false, true},
      {"SKIP!", false, false, false, false},
  };
  for (const auto& c : cases) {
    // The brackets make leading and trailing blanks visible in a failure message.
    EXPECT_EQ(typedStepUnlock(c.typed), c.step) << "[" << c.typed << "]";
    EXPECT_EQ(typedAssessmentUnlock(c.typed), c.assessment) << "[" << c.typed << "]";
    EXPECT_EQ(typedDelete(c.typed), c.del) << "[" << c.typed << "]";
    EXPECT_EQ(typedSkip(c.typed), c.skip) << "[" << c.typed << "]";
  }
}

TEST(TherapyRules, ProgressSummaryOfTheHomeList) {
  // Without any session the summary stays in its not-started state.
  EXPECT_FALSE(therapyProgress(clientWith(json::array()), "2026-03-05").started);

  // Two good days in a row on word-f; the current step comes from lastTherapyState's old level.
  json c = clientWith({wordRecord("2026-03-02T15:00:00Z", 8, 10, "final"), wordRecord("2026-03-03T15:00:00Z", 9, 10, "final")},
                      {{"lastTherapyState", {{"sound", "S"}, {"level", "word"}, {"position", "final"}}}});
  TherapyProgress p = therapyProgress(c, "2026-03-05");
  EXPECT_TRUE(p.started);
  EXPECT_EQ(p.step, "word-f");
  EXPECT_EQ(p.stepLabel, "Words · end");
  // Two of the three days needed is 67%. The last good day was 3 March and the summary is asked
  // for 5 March, yet the run still shows as 2 of 3.
  EXPECT_EQ(p.stepPct, 67);
  EXPECT_EQ(p.detail, "Good days in a row: 2 of 3");
  EXPECT_EQ(p.total, 18);
  EXPECT_EQ(p.doneN, 0);
  // Finished steps and the share of the current one are added and divided by the length of the
  // ladder: 0.67 / 18 is 3.7%, shown as 4.
  EXPECT_EQ(p.pathPct, 4) << "0.67 of 18 steps";

  // A done current step moves to the first open one; done steps count in the path.
  c["lastTherapyState"] = {{"sound", "S"}, {"level", "ear-training"}, {"position", ""}};
  c["stepDone"] = {{"S", {{"ear-training", {{"how", "Step 5: 9/10"}}}}}};
  p = therapyProgress(c, "2026-03-05");
  // The last state names ear-training, but that is now finished, so the summary must not stay on
  // it. The good days on word-f do not pull it forward either.
  EXPECT_EQ(p.step, "isolation");
  EXPECT_EQ(p.detail, "Needs 14 correct in a row");
  EXPECT_EQ(p.doneN, 1);
  // Isolation adds nothing yet, so this is 1 / 18, or 5.6%, shown as 6.
  EXPECT_EQ(p.pathPct, 6) << "1 of 18";

  // Without lastTherapyState the newest record decides; an adult's ladder is shorter.
  json adult = clientWith({wordRecord("2026-03-02T15:00:00Z", 9, 10, "", "sentence")}, {{"profileType", "adult"}});
  p = therapyProgress(adult, "2026-03-05");
  EXPECT_EQ(p.step, "sentence");
  // Two fewer than the child's 18, since adults have neither phrases nor story.
  EXPECT_EQ(p.total, 16);
  // Sentences need two good days where words need three, so a single one is already half.
  EXPECT_EQ(p.stepPct, 50);
  EXPECT_EQ(p.detail, "Good days: 1 of 2");

  // The syllable path's full circle: one good day and 10 tries today at 70% → 30 + 35 + 8.75.
  json syl = clientWith(json::array(), {{"lastTherapyState", {{"sound", "S"}, {"level", "sy-tv"}, {"position", ""}}},
                                        {"sylPath", {{"S", {{"steps", {{"sy-tv", {{"phase", "full"},
                                                                                 {"days", {{"2026-03-01", {{"n", 20}, {"ind", 17}}},
                                                                                           {"2026-03-05", {{"n", 10}, {"ind", 7}}}}}}}}}}}}}});
  p = therapyProgress(syl, "2026-03-05");
  // The parts add up to 73.75, which rounds to 74. The 17 of 20 on 1 March is the one good day;
  // the 7 of 10 today adds to the circle without becoming a second.
  EXPECT_EQ(p.stepPct, 74);
  EXPECT_EQ(p.detail, "Part 3 · good days 1 of 2");
  syl["sylPath"] = "broken";
  // A path that is not an object reads as if there were none, so the step shows its first part
  // again and the summary does not fail.
  EXPECT_EQ(therapyProgress(syl, "2026-03-05").detail, "Part 1 · Probe");

  // Values outside 0 to 100 take the colour of the nearer end, so -10 looks like 0 and 140 like
  // 100. The colour at 50 lies between its neighbours, which shows a gradual change and not fixed
  // bands.
  struct Colour {
    double pct;
    const char* rgb;
  } colours[] = {{0, "rgb(239,68,68)"}, {35, "rgb(245,158,11)"}, {50, "rgb(197,178,16)"},
                 {100, "rgb(16,185,129)"}, {-10, "rgb(239,68,68)"}, {140, "rgb(16,185,129)"}};
  for (const auto& col : colours) EXPECT_EQ(therapyProgressColor(col.pct), col.rgb) << col.pct;
}

}  // namespace
}  // namespace mw
