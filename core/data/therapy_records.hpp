#pragma once
// The therapy database one record at a time: a change here writes the one record it touches,
// whatever the size of the database.
//
// Every call runs inside the command's transaction: a session record and its audit line written
// by the same command are stored together when the command answers, or neither is. A call that
// fails has written nothing.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

inline constexpr const char* kTherapySessions = "therapySessions";
inline constexpr const char* kClientNotFound = "This client no longer exists.";

// --- clients ---

// The client record in the open copy (without session records), or nullptr. Valid until the
// next change.
const json* findClient(Context& ctx, std::string_view clientId);
// The client's record with its session lists filled in, as the document holds it; nothing when
// there is no such client. For work on everything of one client (a report, closing a file).
std::optional<json> clientWithSessions(Context& ctx, std::string_view clientId);
// Applies `change` to one client's record and writes that record only. The record's id stays.
Status changeClientRecord(Context& ctx, std::string_view clientId, const std::function<void(json& client)>& change);
// Step progress: `stepProg` and `stepDone` of the client record (each an object, made empty
// when missing), written like any change of the client.
Status changeStepProgress(Context& ctx, std::string_view clientId,
                          const std::function<void(json& stepProg, json& stepDone)>& change);

// --- session records (a client's therapySessions, or another session list by name) ---

// Appends one session record to the client's list.
Status addSession(Context& ctx, std::string_view clientId, const json& session,
                  std::string_view list = kTherapySessions);
// Applies `change` to the client's session record with this id and writes it.
Status changeSession(Context& ctx, std::string_view clientId, std::string_view sessionId,
                     const std::function<void(json& session)>& change, std::string_view list = kTherapySessions);
// The client's session records in the order written; with `fromDate` / `toDate` ("YYYY-MM-DD",
// inclusive, "" for open) only those whose `date` falls in that range.
json sessionsOf(Context& ctx, std::string_view clientId, std::string_view fromDate = {}, std::string_view toDate = {},
                std::string_view list = kTherapySessions);
// The last session record written, or nothing.
std::optional<json> lastSession(Context& ctx, std::string_view clientId, std::string_view list = kTherapySessions);
size_t sessionCount(Context& ctx, std::string_view clientId, std::string_view list = kTherapySessions);
// The client one of whose session records holds this text as a whole JSON string (a recording's
// media id), or nothing. It reads every session record: for the rare media id no client record names.
std::optional<std::string> clientWhoseSessionsName(Context& ctx, std::string_view text);

}  // namespace mw
