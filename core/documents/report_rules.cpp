/*
 * Works out what the reports show from a client's JSON record. Therapy and ear training sessions
 * are first merged into one list sorted by date, from which the step grid and the tracker are
 * built; completed stages, stories awaiting approval and the inventory are read straight from the
 * record. The order of the row table is also the order of the ladder, so it decides both how the
 * grid looks and which steps count as passed by cascade. Merged sessions hold pointers into the
 * client's JSON, which must outlive them.
 */
#include "documents/report_rules.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "library/sound_tags.hpp"
#include "therapy/sounds.hpp"

namespace mw {

namespace {

// A missing key, a value of another type or a record that is not an object all give an empty text,
// so callers need no checks of their own.
std::string textOf(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Rounds to the nearest whole number, halves away from zero, before callers compare: 79.5 counts
// as 80. A missing or non-numeric value is 0.
int numberOf(const json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return 0;
  return static_cast<int>(std::lround(it->get<double>()));
}

// Only a JSON true counts; 1 or the text "true" does not.
bool flagOf(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

// Answers a reference, never a copy, because the merged sessions keep the addresses of its
// elements. The shared empty array keeps that reference valid when the key is missing or not an
// array.
const json& listOf(const json& record, const char* key) {
  static const json empty = json::array();
  auto it = record.find(key);
  return it != record.end() && it->is_array() ? *it : empty;
}

std::string positionOf(const json& session) {
  auto t = session.find("target");
  return t != session.end() && t->is_object() ? textOf(*t, "position") : std::string();
}

// The session's own sound wins; the target's is used only when that is empty.
std::string soundOf(const json& session) {
  std::string s = textOf(session, "sound");
  if (s.empty()) {
    auto t = session.find("target");
    if (t != session.end() && t->is_object()) s = textOf(*t, "sound");
  }
  return s;
}

bool startsWith(const std::string& s, std::string_view prefix) { return s.rfind(prefix, 0) == 0; }

// "tv-t2" is tier 2 of the earlier "tv" track: the track, "-t" and one digit.
bool isTier(const std::string& level, std::string_view track) {
  // The exact length keeps tracks apart: "tv-t2" has 2 + 3 characters, while "tvt-t2" has 6 and is
  // not a tier of "tv". It also guarantees that the text is not empty when its last character is
  // read.
  return level.size() == track.size() + 3 && startsWith(level, track) && level.compare(track.size(), 2, "-t") == 0 &&
         std::isdigit(static_cast<unsigned char>(level.back()));
}

// ---- The step grid's row table ----

struct RowDef {
  const char* label;
  // A session on any of these keys fills the row, but baselines and the cascade are looked up by
  // the first one alone. A row that is not a header needs at least one key.
  std::vector<std::string> keys;
  bool header = false;
  bool old = false;  // a row or header of the earlier syllable ladder
};

// Moving a row changes more than its place on the page: the keys read from top to bottom give the
// ladder positions, so the cascade changes with it.
const std::vector<RowDef>& rowTable() {
  static const std::vector<RowDef> rows = {
      {"FOUNDATIONS", {}, true},
      {"Ear Training", {"ear-training"}},
      {"Isolation", {"isolation"}},
      {"SYLLABLES (non-words)", {}, true},
      {"TV", {"sy-tv"}},
      {"TV-TV", {"sy-tvtv"}},
      {"VT", {"sy-vt"}},
      {"TVT", {"sy-tvt"}},
      {"V-TV", {"sy-vtv"}},
      {"Variegated", {"sy-var"}},
      {"CV TRACK (ONSET)", {}, true, true},
      {"TV Tier 1 — Facilitative", {"syllable-cv", "tv-t1"}, false, true},
      {"TV Tier 2 — Early", {"tv-t2"}, false, true},
      {"TV Tier 3 — Late", {"tv-t3"}, false, true},
      {"TV Tier 4 — Diphthongs", {"tv-t4"}, false, true},
      {"Reduplicated CV", {"redup-cv"}, false, true},
      {"Variegated CV", {"variegated-cv"}, false, true},
      {"V-CV BRIDGE", {}, true, true},
      {"V-CV Bridge", {"intervocalic-vcv"}, false, true},
      {"Diphthong Bridge (D-TV)", {"diphthong-tv"}, false, true},
      {"VC TRACK (CODA)", {}, true, true},
      {"VT Tier 1 — Facilitative", {"syllable-vc", "vt-t1"}, false, true},
      {"VT Tier 2 — Early", {"vt-t2"}, false, true},
      {"VT Tier 3 — Late", {"vt-t3"}, false, true},
      {"VT Tier 4 — Diphthongs", {"vt-t4"}, false, true},
      {"Reduplicated VC", {"redup-vc"}, false, true},
      {"Variegated VC", {"variegated-vc"}, false, true},
      {"LOGATOMES (NON-WORDS)", {}, true, true},
      {"TVT Tier 1 — Facilitative", {"logatom-tvt", "tvt-t1"}, false, true},
      {"TVT Tier 2 — Monophthongs", {"tvt-t2"}, false, true},
      {"TVT Tier 3 — Diphthongs", {"tvt-t3"}, false, true},
      {"TVC Tier 1 — Facilitative", {"logatom-initial", "tvc-t1"}, false, true},
      {"TVC Tier 2 — Monophthongs", {"tvc-t2"}, false, true},
      {"TVC Tier 3 — Diphthongs", {"tvc-t3"}, false, true},
      {"CVT Tier 1 — Facilitative", {"logatom-final", "cvt-t1"}, false, true},
      {"CVT Tier 2 — Monophthongs", {"cvt-t2"}, false, true},
      {"CVT Tier 3 — Diphthongs", {"cvt-t3"}, false, true},
      {"Facilitative Clusters", {"cluster-logatom"}, false, true},
      {"Heterorganic Logatomes", {"heterorganic"}, false, true},
      {"Non-Word Min Pairs", {"minpairs-nonword"}, false, true},
      {"LEXICAL WORDS (REAL)", {}, true},
      {"Real-Word Min Pairs", {"minpairs-real"}},
      {"Monosyllabic Words", {"word"}},
      {"Multisyllabic Words", {"word-clusters"}},
      {"Cluster Words", {"clusters"}},
      {"PHRASES", {}, true},
      {"Carrier Phrases", {"phrase"}},
      {"SENTENCES & NARRATIVE", {}, true},
      {"Short Sentences", {"sentence"}},
      {"Narrative Context", {"story"}},
      {"Orthographic Mapping", {"word-fixer"}},
  };
  return rows;
}

// A key outside the table gives -1, which can never raise a highest position.
int ladderPosition(const std::string& key) {
  const auto& order = ladderOrder();
  auto it = std::find(order.begin(), order.end(), key);
  return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

// A pre-therapy baseline's verdict on one step, or nothing when it did not probe it.
std::optional<bool> baselineVerdict(const json& baseline, const std::string& key) {
  // Ear training is judged by the locked step alone: it passes unless the baseline stopped there.
  if (key == "ear-training") return textOf(baseline, "lockedStep") != "ear-training";
  auto results = baseline.find("phaseBResults");
  if (results != baseline.end() && results->is_object()) {
    auto r = results->find(key);
    if (r != results->end() && r->is_array()) {
      int correct = 0;
      // One "auto-passed" settles the step. Otherwise isolation needs 2 correct answers and every
      // other step 4, so three correct syllables fail. An empty list counts as probed and failed.
      for (const json& v : *r) {
        if (v == "auto-passed") return true;
        if (v == "correct") ++correct;
      }
      return correct >= (key == "isolation" ? 2 : 4);
    }
  }
  // Without a result list, being the locked step is a failure; any other step was not probed.
  if (textOf(baseline, "lockedStep") == key) return false;
  return std::nullopt;
}

// The highest ladder position passed on days before `day`, or -1.
int highestPassedBefore(const std::vector<MergedSession>& sessions, const std::string& day) {
  int highest = -1;
  auto pass = [&](const std::string& key) { highest = std::max(highest, ladderPosition(key)); };
  for (const MergedSession& s : sessions) {
    // Days are compared as text, which follows the calendar for year-month-day texts. The day
    // itself is left out, so a pass starts to cascade on a later day only.
    if (s.day >= day) continue;
    const json& r = *s.record;
    // Ear training passes at a second-round score of 8, which is 80 on the scale of the merged
    // scores.
    if (s.ear) {
      if (numberOf(r, "round2Score") >= 8) pass("ear-training");
    } else if (s.preTherapyBaseline()) {
      if (baselineVerdict(r, "ear-training").value_or(false)) pass("ear-training");
      // One baseline can pass several steps at once; the highest of them counts.
      auto results = r.find("phaseBResults");
      if (results != r.end() && results->is_object())
        for (const auto& [key, list] : results->items())
          if (baselineVerdict(r, key).value_or(false)) pass(key);
    } else if (numberOf(r, "independentPct") >= kMasteryPct) {
      std::string level = s.level();
      // "syllable" is not a key of the row table, so it is counted at the position of
      // "syllable-cv".
      if (level == "syllable") level = "syllable-cv";
      std::string position = positionOf(r);
      // Word sessions in the middle or at the end of words do not climb the ladder.
      if (level == "word" && (position == "medial" || position == "final")) continue;
      pass(level);
    }
  }
  return highest;
}

}  // namespace

bool MergedSession::preTherapyBaseline() const { return !ear && flagOf(*record, "isPreTherapyBaseline"); }

// Ear training has no level, so a test on a level name never matches it; callers check `ear` or
// substitute "ear-training".
std::string MergedSession::level() const { return ear ? std::string() : textOf(*record, "level"); }

// Entries that are not objects are skipped. The result stays valid only while `client` is neither
// changed nor destroyed.
std::vector<MergedSession> mergedSessions(const json& client) {
  std::vector<MergedSession> out;
  for (const json& s : listOf(client, "therapySessions")) {
    if (!s.is_object()) continue;
    MergedSession m{&s, false, textOf(s, "date"), "", 0};
    // A baseline is scored by its accuracy, any other session by its independent percentage.
    m.score = flagOf(s, "isBaseline") ? numberOf(s, "accuracyPct") : numberOf(s, "independentPct");
    out.push_back(std::move(m));
  }
  for (const json& s : listOf(client, "earTrainingSessions")) {
    if (!s.is_object()) continue;
    // Multiplying by ten puts the round score on the percentage scale: 8 becomes 80.
    out.push_back(MergedSession{&s, true, textOf(s, "date"), "", numberOf(s, "round2Score") * 10});
  }
  // The first ten characters are the length of a year-month-day text; a shorter date is kept
  // whole.
  for (MergedSession& m : out) m.day = m.date.substr(0, 10);
  // Sessions with equal dates keep their order here, therapy before ear training. This matters
  // because the grid takes a day's last match and the tracker its first.
  std::stable_sort(out.begin(), out.end(), [](const MergedSession& a, const MergedSession& b) { return a.date < b.date; });
  return out;
}

// One session on any of these levels is enough. The answer is passed to the grid and the tracker,
// where it switches the rows marked old on.
bool hasOldSyllablePractice(const json& client) {
  static const char* prefixes[] = {"syllable-", "tv-t",   "vt-t",          "tvt-t",         "tvc-t",
                                   "cvt-t",     "redup-", "variegated-cv", "variegated-vc", "intervocalic",
                                   "diphthong-tv", "logatom", "heterorganic", "cluster-logatom", "minpairs-nonword"};
  for (const json& s : listOf(client, "therapySessions")) {
    std::string level = s.is_object() ? textOf(s, "level") : "";
    for (const char* p : prefixes)
      if (startsWith(level, p)) return true;
  }
  return false;
}

const char* cellKindName(CellKind kind) {
  switch (kind) {
    case CellKind::Empty: return "empty";
    case CellKind::BaselinePass: return "baseline-pass";
    case CellKind::BaselineFail: return "baseline-fail";
    case CellKind::Passed: return "passed";
    case CellKind::Practiced: return "practiced";
    case CellKind::Cascade: return "cascade";
  }
  return "empty";
}

// Built once, on the first call, from all rows, the old ones included, whether or not a grid shows
// them. Headers add nothing, so "ear-training" is 0, "isolation" 1 and "sy-tv" 2. Two keys of one
// row take two positions: "syllable-cv" is 8 and "tv-t1" is 9.
const std::vector<std::string>& ladderOrder() {
  static const std::vector<std::string> order = [] {
    std::vector<std::string> keys;
    for (const RowDef& r : rowTable()) keys.insert(keys.end(), r.keys.begin(), r.keys.end());
    return keys;
  }();
  return order;
}

StepGrid buildStepGrid(const std::vector<MergedSession>& sessions, bool oldSyllablePractice) {
  StepGrid grid;
  // Each day gets one column, however many sessions it had.
  for (const MergedSession& s : sessions)
    if (grid.days.empty() || std::find(grid.days.begin(), grid.days.end(), s.day) == grid.days.end())
      grid.days.push_back(s.day);
  std::sort(grid.days.begin(), grid.days.end());
  // A client with 4 days still gets 30 columns, the last 26 empty; beyond 30 days the grid grows.
  grid.columns = std::max<int>(30, static_cast<int>(grid.days.size()));

  std::vector<int> highest;
  // Worked out once per day and kept in step with the days' indexes. If "sy-tv" (position 2) was
  // passed on the first day, rows at positions 0 to 2 get a cascade tick in later columns,
  // wherever that day has no result of its own.
  for (const std::string& day : grid.days) highest.push_back(highestPassedBefore(sessions, day));

  int headerNumber = 0;
  for (const RowDef& def : rowTable()) {
    // Skipped before the header number goes up, so the visible headers stay numbered without gaps:
    // "LEXICAL WORDS (REAL)" is 3 without the old rows and 7 with them.
    if (def.old && !oldSyllablePractice) continue;
    GridRow row;
    row.header = def.header;
    row.keys = def.keys;
    if (def.header) {
      row.label = std::to_string(++headerNumber) + ". " + def.label;
      grid.rows.push_back(std::move(row));
      continue;
    }
    row.label = def.label;
    const std::string& first = def.keys.front();
    for (int col = 0; col < grid.columns; ++col) {
      GridCell cell;
      // Columns past the last day have no entry in the day or highest lists, so they must be left
      // before either is read.
      if (col >= static_cast<int>(grid.days.size())) {
        row.cells.push_back(cell);
        continue;
      }
      const std::string& day = grid.days[col];
      // 1. The day's pre-therapy baseline (the latest of the day) speaks first.
      const json* baseline = nullptr;
      // There is no break: the list is in date order, so the last baseline of the day stays.
      for (const MergedSession& s : sessions)
        if (s.day == day && s.preTherapyBaseline()) baseline = s.record;
      if (baseline) {
        // A step the baseline did not probe leaves the cell empty, so the day's sessions can still
        // fill it.
        if (auto verdict = baselineVerdict(*baseline, first)) {
          cell = *verdict ? GridCell{CellKind::BaselinePass, "✓"} : GridCell{CellKind::BaselineFail, "X"};
        }
      }
      // 2. Else the day's last session on one of the row's steps.
      if (cell.kind == CellKind::Empty) {
        // Runs to the end on purpose, each match replacing the one before. Pre-therapy baselines
        // are passed over, since they have already been asked.
        for (const MergedSession& s : sessions) {
          if (s.day != day || s.preTherapyBaseline()) continue;
          std::string level = s.ear ? "ear-training" : s.level();
          if (std::find(def.keys.begin(), def.keys.end(), level) == def.keys.end()) continue;
          cell = {s.mastered() ? CellKind::Passed : CellKind::Practiced, std::to_string(s.score) + "%"};
        }
      }
      // 3. Else the cascade: a higher step was passed on an earlier day.
      if (cell.kind == CellKind::Empty && highest[col] >= 0 && ladderPosition(first) <= highest[col])
        cell = {CellKind::Cascade, "✓"};
      row.cells.push_back(cell);
    }
    grid.rows.push_back(std::move(row));
  }
  return grid;
}

// Gives one row per kind of work and one column per day. The rows are tested independently, so one
// session can fill several: a pre-therapy baseline whose level is "word" shows in its own row and
// in a word row.
Tracker buildTracker(const std::vector<MergedSession>& sessions, bool oldSyllablePractice) {
  using Match = bool (*)(const MergedSession&);
  struct Def {
    const char* label;
    // A plain function pointer, so the tests below cannot capture anything.
    Match match;
    bool old = false;
  };
  static const std::vector<Def> defs = {
      {"Ear Training (Pre-production)", [](const MergedSession& s) { return s.ear; }},
      {"Pre-Therapy Baseline", [](const MergedSession& s) { return s.preTherapyBaseline(); }},
      {"Phoneme Production in Isolation",
       [](const MergedSession& s) {
         // Both kinds of baseline are kept out of the isolation row.
         return !s.ear && s.level() == "isolation" && !s.preTherapyBaseline() && !flagOf(*s.record, "isBaseline");
       }},
      {"Syllables · TV", [](const MergedSession& s) { return s.level() == "sy-tv"; }},
      {"Syllables · TV-TV", [](const MergedSession& s) { return s.level() == "sy-tvtv"; }},
      {"Syllables · VT", [](const MergedSession& s) { return s.level() == "sy-vt"; }},
      {"Syllables · TVT", [](const MergedSession& s) { return s.level() == "sy-tvt"; }},
      {"Syllables · V-TV", [](const MergedSession& s) { return s.level() == "sy-vtv"; }},
      {"Syllables · Variegated", [](const MergedSession& s) { return s.level() == "sy-var"; }},
      {"Consonant-Vowel (CV) Syllables",
       [](const MergedSession& s) { return s.level() == "syllable-cv" || isTier(s.level(), "tv"); },
       true},
      {"Vowel-Consonant (VC) Syllables",
       [](const MergedSession& s) { return s.level() == "syllable-vc" || isTier(s.level(), "vt"); },
       true},
      {"Symmetric Logatoms (TVT)",
       [](const MergedSession& s) { return s.level() == "logatom-tvt" || isTier(s.level(), "tvt"); },
       true},
      {"Reduplicated CV Syllables", [](const MergedSession& s) { return s.level() == "redup-cv"; }, true},
      {"Reduplicated VC Syllables", [](const MergedSession& s) { return s.level() == "redup-vc"; }, true},
      {"Medial VCV Structures", [](const MergedSession& s) { return s.level() == "intervocalic-vcv"; }, true},
      {"Initial Logatoms (TVC)",
       [](const MergedSession& s) { return s.level() == "logatom-initial" || isTier(s.level(), "tvc"); },
       true},
      {"Final Logatoms (CVT)",
       [](const MergedSession& s) { return s.level() == "logatom-final" || isTier(s.level(), "cvt"); },
       true},
      {"Consonant Cluster Blends", [](const MergedSession& s) { return s.level() == "clusters"; }},
      {"Single-Word (Initial)",
       [](const MergedSession& s) {
         std::string p = positionOf(*s.record);
         // A word session without a position counts as initial.
         return s.level() == "word" && (p == "initial" || p.empty());
       }},
      {"Single-Word (Medial)", [](const MergedSession& s) { return s.level() == "word" && positionOf(*s.record) == "medial"; }},
      {"Single-Word (Final)", [](const MergedSession& s) { return s.level() == "word" && positionOf(*s.record) == "final"; }},
      // Pair sessions of the current ladder are stored as minpairs-real; older ones as minimal-pairs.
      {"Contrastive Phonemic Pairs",
       [](const MergedSession& s) { return s.level() == "minimal-pairs" || s.level() == "minpairs-real"; }},
      {"Structured Phrase Level", [](const MergedSession& s) { return s.level() == "phrase"; }},
      {"Sentence-Level Production", [](const MergedSession& s) { return s.level() == "sentence"; }},
      {"Connected Speech / Narrative", [](const MergedSession& s) { return s.level() == "story"; }},
      {"Orthographic Mapping", [](const MergedSession& s) { return s.level() == "word-fixer"; }},
  };

  Tracker t;
  // Days are taken in the order of the sessions and not sorted here, so the list must come in date
  // order. Further sessions on a day already taken are skipped before the limit is checked; the
  // 31st different day ends the loop.
  for (const MergedSession& s : sessions) {
    if (std::find(t.days.begin(), t.days.end(), s.day) != t.days.end()) continue;
    if (t.days.size() == 30) break;
    t.days.push_back(s.day);
  }
  for (const Def& def : defs) {
    TrackerRow row{def.label, std::vector<TrackerCell>(t.days.size())};
    bool any = false;
    for (size_t col = 0; col < t.days.size(); ++col) {
      // With 70 and then 85 on one day this row shows 70, where the step grid shows 85%.
      for (const MergedSession& s : sessions) {
        if (s.day != t.days[col] || !def.match(s)) continue;
        row.cells[col] = {true, s.mastered(), s.score};
        any = true;
        break;  // the first session of the day decides
      }
    }
    // An old row is dropped only when the client has no old practice and none of its cells was
    // filled.
    if (def.old && !oldSyllablePractice && !any) continue;
    t.rows.push_back(std::move(row));
  }
  return t;
}

// The list starts with ear training, goes on with therapy stages in the order they are stored, and
// ends with the approved stories.
std::vector<std::string> completedStages(const json& client) {
  std::vector<std::string> out;
  // Keeps the first occurrence, so repeated sessions on one stage give one line.
  auto add = [&](const std::string& stage) {
    if (std::find(out.begin(), out.end(), stage) == out.end()) out.push_back(stage);
  };
  for (const json& e : listOf(client, "earTrainingSessions"))
    if (e.is_object()) add("EAR TRAINING PHASE — /" + soundOf(e) + "/");
  for (const json& s : listOf(client, "therapySessions")) {
    if (!s.is_object()) continue;
    // Either is enough: the mastery percentage or the session's own mastered flag.
    if (numberOf(s, "independentPct") < kMasteryPct && !flagOf(s, "masteredToday")) continue;
    std::string level = textOf(s, "level");
    // A session without a level is treated as word practice.
    if (level.empty()) level = "word";
    std::string word;
    if (level == "isolation") word = "SOUND PRODUCTION";
    else if (startsWith(level, "syllable") || startsWith(level, "redup") || level == "intervocalic-vcv" ||
             startsWith(level, "sy-"))
      word = "SYLLABLE MASTERY";
    else if (startsWith(level, "logatom")) word = "SILLY WORDS";
    else if (level == "clusters") word = "CONSONANT CLUSTERS";
    else if (level == "word") word = "WORD MASTERY";
    else if (level == "minimal-pairs" || level == "minpairs-real") word = "MINIMAL PAIRS";
    else if (level == "phrase") word = "PHRASES";
    else if (level == "sentence") word = "SENTENCES";
    else if (level == "word-fixer") word = "WORD FIXER";
    // A level without a wording adds nothing. Stories are among these, because they are added
    // below by approval and not by score.
    if (word.empty()) continue;
    std::string stage = word + " — /" + soundOf(s) + "/";
    // Gives for example "WORD MASTERY — /s/ (final)"; without a position the brackets are left
    // out, so the two count as different stages.
    if (level == "word" && !positionOf(s).empty()) stage += " (" + positionOf(s) + ")";
    add(stage);
  }
  // The set gives each sound once and in sorted order.
  std::set<std::string> approved;
  for (const json& s : listOf(client, "therapySessions"))
    if (s.is_object() && textOf(s, "level") == "story" && flagOf(s, "storyMastered")) approved.insert(soundOf(s));
  for (const std::string& sound : approved) add("STORY MASTERY — /" + sound + "/");
  return out;
}

// Lists a sound once three different stories reached the mastery percentage and none of those
// sessions is marked as approved.
std::vector<std::string> storiesAwaitingApproval(const json& client) {
  struct Stories {
    std::set<std::string> titles;
    bool approved = false;
  };
  std::map<std::string, Stories> bySound;
  // The map sorts by sound, so the order of first appearance is kept apart.
  std::vector<std::string> order;
  for (const json& s : listOf(client, "therapySessions")) {
    if (!s.is_object() || textOf(s, "level") != "story" || numberOf(s, "independentPct") < kMasteryPct) continue;
    std::string sound = soundOf(s);
    // Has to come before the map is indexed below, which creates the entry and would make each
    // sound look known.
    if (!bySound.count(sound)) order.push_back(sound);
    Stories& st = bySound[sound];
    // A story told twice counts once: titles A, A and B make two, which is not enough. Sessions
    // without a title add nothing.
    if (!textOf(s, "storyTitle").empty()) st.titles.insert(textOf(s, "storyTitle"));
    if (flagOf(s, "storyMastered")) st.approved = true;
  }
  std::vector<std::string> out;
  for (const std::string& sound : order)
    if (bySound[sound].titles.size() >= 3 && !bySound[sound].approved) out.push_back(sound);
  return out;
}

// Gives a row for each known sound or no rows at all, so callers can leave the section out on an
// empty result.
std::vector<InventoryRow> inventorySummary(const json& client) {
  auto inv = client.find("soundInventory");
  if (inv == client.end() || !inv->is_object()) return {};
  auto state = [&](const std::string& sound, const char* position) -> std::string {
    // A position the sound cannot take stays blank whatever the record says.
    if (!positionPossible(sound, position)) return "";
    auto it = inv->find(sound);
    if (it == inv->end()) return "";
    // A plain text applies to all positions of the sound; an object holds one state per position.
    std::string v = it->is_string() ? it->get<std::string>() : it->is_object() ? textOf(*it, position) : "";
    // Only the two known words get through; anything else reads as not assessed.
    return v == "present" || v == "missing" ? v : "";
  };
  std::vector<InventoryRow> rows;
  bool any = false;
  for (const std::string& sound : soundLabels()) {
    InventoryRow r{sound, soundIpa(sound) + " (" + sound + ")", state(sound, "initial"), state(sound, "medial"),
                   state(sound, "final")};
    any = any || !r.initial.empty() || !r.medial.empty() || !r.final_.empty();
    rows.push_back(std::move(r));
  }
  // One mark anywhere is enough to keep all rows, the blank ones included.
  return any ? rows : std::vector<InventoryRow>{};
}

}  // namespace mw
