#pragma once
// Reading the therapy members of a client record. Client records also arrive from backups and
// from the clinic's other computers, so any member may be missing or of the wrong shape: a
// malformed member reads as absent, and nothing here throws.
//
// Members (written by the therapy kernel):
//   therapySessions   list of session records (session_records.hpp)
//   lastTherapyState  {sound, level, position}: where the next session starts
//   stepDone          sound → step id → {date, how, by, unlockedAt?, unlockedBy?}
//   stepProg          sound → step id → stage progress; {mastered, unlockedAt, passDays, oldPassDays}
//                     are the members the ladder reads and the hard unlock changes
//   dayGoals          goal group → 30, 50 or 100; older clients: one `dayGoal` for every group
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"

namespace mw {

// A text member, "" when missing or not a text.
std::string textOf(const json& record, std::string_view member);
// A whole-number member (a JSON number with no fraction), or nothing.
std::optional<int64_t> countOf(const json& record, std::string_view member);
// True only for a boolean true.
bool isTrue(const json& record, std::string_view member);
// An object member, or nullptr.
const json* objectOf(const json& record, std::string_view member);

// The client's session records (the empty list when the member is not a list). Elements that
// are not objects are the caller's to skip: `forEachSession` does that.
const json& sessionsOf(const json& client);
template <class F>
void forEachSession(const json& client, F&& f) {
  for (const json& s : sessionsOf(client))
    if (s.is_object()) f(s);
}

struct StepDoneRecord {
  std::string date;  // "" when the lock came from unlocking a step passed before locks were kept
  std::string how, by;
  std::optional<std::string> unlockedAt, unlockedBy;
};
std::optional<StepDoneRecord> stepDoneRecord(const json& client, std::string_view sound, std::string_view step);

// The stage progress record of a step, or nullptr.
const json* stepProgRecord(const json& client, std::string_view sound, std::string_view step);

struct TherapyState {
  std::string sound, level, position;
};
std::optional<TherapyState> lastTherapyState(const json& client);

}  // namespace mw
