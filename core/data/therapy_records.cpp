/*
 * Reads and changes single clients and session records through the open database copy and the
 * store. Session records are kept outside the open copy, so sessionsOf and its neighbours read
 * them from the store. A change first passes writable(), then finds its client or record, then
 * writes through inTransaction(), which drops the open copy when something fails. References and
 * client pointers taken from the open state must therefore not be used after a failed write.
 */
#include "data/therapy_records.hpp"

#include "command/context.hpp"
#include "data/therapy_db.hpp"
#include "data/therapy_db_rows.hpp"
#include "util/log.hpp"

namespace mw {
namespace {

// Compares ids exactly and passes over entries without a string id. The pointer leads into the
// open copy, so it ends with dropTherapyDb().
json* clientIn(TherapyDbState& st, std::string_view clientId) {
  auto children = st.doc->find(kChildrenKind);
  if (children == st.doc->end() || !children->is_array()) return nullptr;
  for (json& c : *children)
    if (auto id = c.find("id"); id != c.end() && id->is_string() && id->get_ref<const std::string&>() == clientId)
      return &c;
  return nullptr;
}

// The open state when a client's record may be changed one by one, else the refusal.
Status writable(TherapyDbState& st, std::string_view list = {}) {
  if (!st.refusal.empty()) return Status::failure(st.refusal);
  // Writing one client needs the children list kept as records; stored as one value, it has no row
  // for a single client.
  if (!st.lists.count(kChildrenKind))
    return Status::failure("The client records are stored as one list and cannot be changed one by one.");
  if (!list.empty() && !kSessionLists.count(list)) return Status::failure("There is no session list " + std::string(list) + ".");
  return Status::success();
}

// Runs `write` as one transaction; on failure nothing it wrote stays and the open copy is dropped.
Status inTransaction(Context& ctx, const std::function<Status()>& write) {
  Transaction tx(ctx.store());
  Status s = tx.begun();
  // A failed step skips the rest, so commit is reached only after a successful write.
  if (s) s = write();
  if (s) s = tx.commit();
  if (!s) {
    // The copy may already differ from the store: changeClientRecord edits the client in memory
    // before its transaction begins.
    dropTherapyDb(ctx);
    logLine("records", "a record could not be saved: " + s.message);
    // The missing-client message goes back unchanged, since advice about disk space would not fit
    // it.
    if (s.message != kClientNotFound)
      return Status::failure("The change could not be saved (" + s.message +
                             "). Nothing was changed; free some disk space and try again.");
  }
  return s;
}

bool inRange(const json& session, std::string_view from, std::string_view to) {
  if (from.empty() && to.empty()) return true;
  auto it = session.find("date");
  if (it == session.end() || !it->is_string()) return false;
  // ISO dates sort as text in date order. Cut to ten characters, "2024-05-31T18:00" still falls
  // within a `to` of "2024-05-31".
  const std::string day = it->get<std::string>().substr(0, 10);
  return (from.empty() || day >= from) && (to.empty() || day <= to);
}

}  // namespace

const json* findClient(Context& ctx, std::string_view clientId) { return clientIn(openTherapyDb(ctx), clientId); }

std::optional<json> clientWithSessions(Context& ctx, std::string_view clientId) {
  auto& st = openTherapyDb(ctx);
  const json* client = clientIn(st, clientId);
  if (!client) return std::nullopt;
  json full = *client;
  // A list the client's record does not have stays absent instead of becoming an empty array.
  for (const auto& list : kSessionLists)
    if (st.sessionLists.count(sessionListMark(clientId, list))) full[list] = sessionsOf(ctx, clientId, {}, {}, list);
  return full;
}

Status changeClientRecord(Context& ctx, std::string_view clientId, const std::function<void(json& client)>& change) {
  auto& st = openTherapyDb(ctx);
  if (Status s = writable(st); !s) return s;
  json* client = clientIn(st, clientId);
  if (!client) return Status::failure(kClientNotFound);
  // A copy, because `change` may overwrite or remove the id; it is put back before the write.
  const json id = (*client)["id"];
  try {
    change(*client);
  } catch (...) {
    // No transaction has begun here, so dropping the copy is what discards a half-made edit.
    dropTherapyDb(ctx);
    throw;
  }
  (*client)["id"] = id;
  return inTransaction(ctx, [&] { return writeClientRecord(ctx, st, *client); });
}

Status changeStepProgress(Context& ctx, std::string_view clientId,
                          const std::function<void(json& stepProg, json& stepDone)>& change) {
  // The missing objects are made inside the callback, so they are saved in the same write as the
  // change.
  return changeClientRecord(ctx, clientId, [&](json& c) {
    for (const char* member : {"stepProg", "stepDone"})
      if (!c.contains(member) || !c[member].is_object()) c[member] = json::object();
    change(c["stepProg"], c["stepDone"]);
  });
}

Status addSession(Context& ctx, std::string_view clientId, const json& session, std::string_view list) {
  auto& st = openTherapyDb(ctx);
  if (Status s = writable(st, list); !s) return s;
  json* client = clientIn(st, clientId);
  if (!client) return Status::failure(kClientNotFound);
  const std::string owner(clientId);
  return inTransaction(ctx, [&]() -> Status {
    Store& store = ctx.store();
    // Without earlier records the position is -1 + 1 = 0; after a last position of 4 it is 5.
    const int64_t pos = store.lastPos(list, owner).value_or(-1) + 1;
    if (Status s = store.putRecord({std::string(list), sessionRecordId(clientId, session, pos), owner, pos, session.dump()}); !s)
      return s;
    // The first session record: the client's record now shows that it has the list.
    if (st.sessionLists.insert(sessionListMark(clientId, list)).second) return writeClientRecord(ctx, st, *client);
    // The client's record already shows this list, so the session row is the one write needed.
    return Status::success();
  });
}

Status changeSession(Context& ctx, std::string_view clientId, std::string_view sessionId,
                     const std::function<void(json& session)>& change, std::string_view list) {
  auto& st = openTherapyDb(ctx);
  if (Status s = writable(st, list); !s) return s;
  if (!clientIn(st, clientId)) return Status::failure(kClientNotFound);
  Store& store = ctx.store();
  // The key is the client id, U+001F and the session id, so a session is found only under its own
  // client.
  std::string recordId(clientId);
  recordId.append("\x1f").append(sessionId);
  auto stored = store.getRecord(list, recordId);
  if (!stored) return Status::failure("This session record no longer exists.");
  json session = json::parse(stored->value, nullptr, false);
  if (session.is_discarded()) return Status::failure("This session record could not be read.");
  // This edits a parsed copy, so an exception here leaves both the open copy and the store as they
  // were.
  change(session);
  // The record key contains this id, so the two must stay equal whatever `change` did.
  session["id"] = std::string(sessionId);
  stored->value = session.dump();
  return inTransaction(ctx, [&] { return store.putRecord(*stored); });
}

json sessionsOf(Context& ctx, std::string_view clientId, std::string_view fromDate, std::string_view toDate,
                std::string_view list) {
  json out = json::array();
  if (!kSessionLists.count(list)) return out;
  ctx.store().forEachRecord(list, std::string(clientId), [&](Record&& r) {
    // Parsing without exceptions gives a discarded value for unreadable text, and that record is
    // left out.
    json v = json::parse(r.value, nullptr, false);
    if (!v.is_discarded() && inRange(v, fromDate, toDate)) out.push_back(std::move(v));
    return true;
  });
  return out;
}

std::optional<json> lastSession(Context& ctx, std::string_view clientId, std::string_view list) {
  const std::string owner(clientId);
  auto pos = ctx.store().lastPos(list, owner);
  if (!pos) return std::nullopt;
  std::optional<json> last;
  // The owner's records in order: the last one visited is the newest.
  ctx.store().forEachRecord(list, owner, [&](Record&& r) {
    // Returning true goes on to the next record. Only the one at the last position is parsed; if
    // it is unreadable the result is nothing, not an earlier session.
    if (r.pos != *pos) return true;
    json v = json::parse(r.value, nullptr, false);
    if (!v.is_discarded()) last = std::move(v);
    return false;
  });
  return last;
}

std::optional<std::string> clientWhoseSessionsName(Context& ctx, std::string_view text) {
  // The dump adds the quotes and escapes, so searching for abc looks for "abc" in quotes and does
  // not match "abcd".
  const std::string quoted = json(std::string(text)).dump();
  std::optional<std::string> owner;
  for (const auto& list : kSessionLists)
    ctx.store().forEachRecord(list, std::nullopt, [&](Record&& r) {
      if (r.value.find(quoted) == std::string::npos) return true;
      owner = std::move(r.owner);
      return false;
    });
  return owner;
}

size_t sessionCount(Context& ctx, std::string_view clientId, std::string_view list) {
  return ctx.store().countRecords(list, std::string(clientId));
}

}  // namespace mw
