#pragma once
// Inside the therapy database: the open copy and what the store holds, shared by the document
// functions (therapy_db.cpp) and the record-level ones (therapy_records.cpp). Nothing else
// includes this.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "command/command.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

inline constexpr const char* kDbMemberKind = "db";
inline constexpr const char* kChildrenKind = "children";
// The client lists stored as records of their own, one per entry.
inline const std::set<std::string, std::less<>> kSessionLists = {"therapySessions", "earTrainingSessions"};

// A list kept as records, as the store holds it: each element by id with its place, and the order.
struct StoredList {
  struct Row {
    json value;
    int64_t pos = 0;
  };
  std::unordered_map<std::string, Row> rows;
  std::vector<std::string> order;
};

struct TherapyDbState {
  std::optional<json> doc;                       // the open copy, without session records
  std::map<std::string, json, std::less<>> members;  // members stored whole, as stored
  std::map<std::string, StoredList, std::less<>> lists;  // lists kept as records
  std::set<std::string, std::less<>> added;  // members the reader made (empty) that were never stored
  std::set<std::string, std::less<>> sessionLists;  // client id + U+001F + list: clients whose record has the list
  uint64_t rollbacks = 0;  // the store's count of undone transactions when the copy was read
  // Set when the stored database could not be read or moved to records: saving over it would
  // lose it, so every change is refused with these words.
  std::string refusal;
};

// The open state, read from the store first when needed.
TherapyDbState& openTherapyDb(Context& ctx);
// Drops the open copy (after a failed write), so the next read is what the store holds.
void dropTherapyDb(Context& ctx);
// Writes one client's record (the open copy's `client`, whose id is in the children list).
Status writeClientRecord(Context& ctx, TherapyDbState& st, json& client);
// The store's record id of a client's session record.
std::string sessionRecordId(std::string_view clientId, const json& session, int64_t pos);
std::string sessionListMark(std::string_view clientId, std::string_view list);

}  // namespace mw
