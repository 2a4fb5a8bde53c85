#pragma once
// The rules every report of a client shares: the merged list of therapy and ear-training
// sessions, their scores, the step grid of the printed and PDF reports with its cell rules, the
// on-screen tracker, the stages a client has completed and the stories waiting for approval.
// Nothing here changes a record.
//
// Scores: an ear-training session scores round 2 × 10, a baseline its accuracy, any other
// session its independent percentage (missing = 0). 80 or more is mastered. A session's day is
// the first ten characters of its stored time.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace mw {

using json = nlohmann::json;

constexpr int kMasteryPct = 80;

struct MergedSession {
  const json* record = nullptr;
  bool ear = false;
  std::string date;  // the stored ISO time
  std::string day;   // its first ten characters
  int score = 0;
  bool mastered() const { return score >= kMasteryPct; }
  bool preTherapyBaseline() const;
  std::string level() const;  // "" for ear sessions
};

// Therapy sessions and ear-training sessions, oldest first. The pointers are into `client`.
std::vector<MergedSession> mergedSessions(const json& client);

// Practised any step of the earlier syllable ladder (tier, logatome and bridge steps).
bool hasOldSyllablePractice(const json& client);

// ---- The step grid of the printed and PDF reports ----

enum class CellKind {
  Empty,
  BaselinePass,  // "✓" from a pre-therapy baseline
  BaselineFail,  // "X" from a pre-therapy baseline
  Passed,        // a score of 80 % or more
  Practiced,     // a lower score
  Cascade,       // "✓": a higher step was passed on an earlier day
};
const char* cellKindName(CellKind kind);

struct GridCell {
  CellKind kind = CellKind::Empty;
  std::string text;
};

struct GridRow {
  bool header = false;
  std::string label;
  std::vector<std::string> keys;
  std::vector<GridCell> cells;  // one per column; headers have none
};

struct StepGrid {
  std::vector<std::string> days;  // the sessions' distinct days, oldest first
  int columns = 0;                // at least 30; columns past the last day stay empty
  std::vector<GridRow> rows;
};

// The 47 step keys in ladder order.
const std::vector<std::string>& ladderOrder();

StepGrid buildStepGrid(const std::vector<MergedSession>& sessions, bool oldSyllablePractice);

// ---- The on-screen tracker: the first 30 days, the first session of a day decides ----

struct TrackerCell {
  bool practiced = false;
  bool mastered = false;
  int score = 0;
};
struct TrackerRow {
  std::string label;
  std::vector<TrackerCell> cells;
};
struct Tracker {
  std::vector<std::string> days;
  std::vector<TrackerRow> rows;
};
Tracker buildTracker(const std::vector<MergedSession>& sessions, bool oldSyllablePractice);

// ---- Certificates the client has earned ----

// "SOUND PRODUCTION — /S/", "WORD MASTERY — /R/ (initial)" …, each once, in session order;
// "EAR TRAINING PHASE — /S/" first for every sound practised in ear training.
std::vector<std::string> completedStages(const json& client);

// Sounds with three different stories passed and none of those sessions approved yet.
std::vector<std::string> storiesAwaitingApproval(const json& client);

// ---- The inventory summary ----

struct InventoryRow {
  std::string sound;  // "S"
  std::string label;  // "/s/ (S)"
  std::string initial, medial, final_;  // "present", "missing" or "" (not assessed or impossible)
};
// Empty when nothing has been assessed. Older inventories (one state per sound) count for every
// position.
std::vector<InventoryRow> inventorySummary(const json& client);

}  // namespace mw
