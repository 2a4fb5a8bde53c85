/*
 * Writes, reads and counts the audit log, which is held as one row per entry. logAction fills in
 * the signed-in person and drops repeated views; addAuditEntry then builds the entry and sends it
 * to the log or, while the client data is locked, to a pending list that mergePendingAudit later
 * moves into the log. Work on the log goes through openLog first, which turns an old single-list
 * log into rows. AuditState remembers the outcome of that step and the times of recent views.
 */
#include "security/audit.hpp"

#include <algorithm>
#include <map>

#include "command/context.hpp"
#include "data/ids.hpp"
#include "data/therapy_records.hpp"
#include "store/vault.hpp"
#include "security/audit_actions.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

constexpr int64_t kViewRepeatMs = 10 * 60 * 1000;

struct AuditState {
  bool checked = false;  // the log's old single-list form was looked for (and moved) this start
  std::string refusal;   // the old list is unreadable and could not be kept aside
  std::map<std::string, int64_t> lastView;  // person, action, client → when last written
};

std::string textOf(const json& record, const char* field) {
  if (!record.is_object()) return {};
  auto it = record.find(field);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json orNull(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }
std::optional<std::string> textOrNothing(std::string_view v) {
  return v.empty() ? std::nullopt : std::optional<std::string>(v);
}

// Reads a stored list; unreadable text is set aside under a dated key first, so that writing
// a fresh list never loses it.
json readList(Context& ctx, const char* key, std::string& refusal) {
  auto text = ctx.store().getItem(key);
  if (!text) return json::array();
  // With exceptions off, bad JSON comes back as discarded. Valid JSON that is not a list is
  // handled the same way.
  json list = json::parse(*text, nullptr, false);
  if (!list.is_discarded() && list.is_array()) return list;
  const std::string aside = std::string(key) + "_unreadable_" + isoTime(ctx.clock().nowMs());
  if (Status kept = ctx.store().setItem(aside, *text); !kept) {
    logLine("audit", std::string(key) + " could not be read, nor kept aside (" + kept.message + "); not writing to it");
    // Callers that write must stop when this is set: the list returned below is empty, and saving
    // it would replace the only copy of the text.
    refusal =
        "The audit log could not be read and could not be set aside, so no entry can be written. "
        "Free some disk space and restart Merrowind.";
  } else {
    logLine("audit",
            std::string(key) + " could not be read; its text was kept under " + aside + " and a new list is started");
  }
  return json::array();
}

AuditRow rowOf(const json& entry) {
  AuditRow r;
  r.id = textOf(entry, "id");
  r.timestamp = textOf(entry, "timestamp");
  r.orgId = textOf(entry, "orgId");
  r.targetId = textOf(entry, "targetId");
  r.userId = textOf(entry, "userId");
  r.category = textOf(entry, "category");
  // Entries that waited in the pending list carry no category, so the row takes it from the
  // action. The entry's own text stays as it was.
  if (r.category.empty()) r.category = auditActionMeta(textOf(entry, "action")).category;
  r.value = entry.dump();
  return r;
}

// Appends entries not yet in the log, in order.
Status appendRows(Store& store, const json& list) {
  for (const json& e : list) {
    if (!e.is_object()) continue;
    AuditRow row = rowOf(e);
    // Skipping known ids makes a repeat harmless: a merge that was committed but could not remove
    // the pending list can run again without doubling its entries.
    if (row.id.empty() || store.hasAuditId(row.id)) continue;
    if (Status s = store.appendAudit(row); !s) return s;
  }
  return Status::success();
}

// The first time the data is open: a log stored as one list becomes rows, in one transaction
// that removes the list only once every entry is a row.
AuditState& openLog(Context& ctx) {
  auto& st = ctx.state<AuditState>();
  // While the vault is locked, checked stays false, so the search for an old list takes place at
  // the first call after it opens.
  if (st.checked || ctx.vault().isLocked()) return st;
  st.checked = true;
  st.refusal.clear();
  if (!ctx.vault().raw().getItem(kAuditLogKey)) return st;
  json list = readList(ctx, kAuditLogKey, st.refusal);
  // checked stays true here, so the refusal keeps holding for later entries and the old list is
  // left where it is.
  if (!st.refusal.empty()) return st;
  // Each step runs only if the one before it succeeded, so the commit is reached only with the
  // rows added and the list removed. An unreadable list that was set aside arrives empty: no rows
  // are added and just the old key goes.
  Transaction tx(ctx.store());
  Status moved = tx.begun();
  if (moved) moved = appendRows(ctx.store(), list);
  // The list's text goes below the vault, which never removes the log itself.
  if (moved) moved = ctx.vault().raw().removeItem(kAuditLogKey);
  if (moved) moved = tx.commit();
  if (moved) {
    logLine("audit", "the audit log was moved to rows (" + std::to_string(list.size()) + " entries)");
  } else {
    logLine("audit", "the audit log could not be moved to rows: " + moved.message);
    st.checked = false;  // tried again at the next entry
  }
  return st;
}

Status appendToLog(Context& ctx, json entry) {
  auto& st = openLog(ctx);
  if (!st.refusal.empty()) return Status::failure(st.refusal);
  AuditRow row = rowOf(entry);
  if (Status s = ctx.store().appendAudit(row); !s) {
    logLine("audit", "an entry could not be written: " + s.message);
    return s;
  }
  return Status::success();
}

Status appendToPending(Context& ctx, json entry) {
  std::string refusal;
  json list = readList(ctx, kAuditPendingKey, refusal);
  // Nothing is written when the old text could be neither read nor kept aside; otherwise the whole
  // list is saved again with the new entry at its end.
  if (!refusal.empty()) return Status::failure(refusal);
  list.push_back(std::move(entry));
  return ctx.store().setItem(kAuditPendingKey, list.dump());
}

// Copies the client's names and case number as they are now, so later changes to the client do not
// alter the entry. The three fields are always present, and null when the entry is not about a
// client, the client is not found or the value is empty.
void addClientFacts(Context& ctx, json& entry) {
  entry["targetLegal"] = nullptr;
  entry["targetPreferred"] = nullptr;
  entry["targetCase"] = nullptr;
  if (entry["target"] != "child" || !entry["targetId"].is_string()) return;
  const json* c = findClient(ctx, entry["targetId"].get<std::string>());
  if (!c) return;
  for (auto [field, from] :
       {std::pair{"targetLegal", "name"}, {"targetPreferred", "preferredName"}, {"targetCase", "caseNumber"}})
    if (auto v = c->find(from); v != c->end() && v->is_string() && !v->get<std::string>().empty()) entry[field] = *v;
}

std::string viewKey(const Session& s, std::string_view action, std::string_view targetId) {
  std::string key = s.userId.value_or("");
  // The separator keeps neighbouring parts from running together: without it, action "view1" with
  // target "2" would share a key with "view" and "12".
  key.append("\x1f").append(action).append("\x1f").append(targetId);
  return key;
}

}  // namespace

Status addAuditEntry(Context& ctx, const AuditEntry& in) {
  const int64_t now = ctx.clock().nowMs();
  json entry = {
      {"id", uid(ctx, "aud_", 4)},           {"timestamp", isoTime(now)},
      {"userId", orNull(in.userId)},         {"userEmail", orNull(in.userEmail)},
      {"userName", orNull(in.userName)},     {"userRole", orNull(in.userRole)},
      {"orgId", orNull(in.orgId)},           {"action", in.action.empty() ? "unknown" : in.action},
      {"target", orNull(in.target)},         {"targetId", orNull(in.targetId)},
      {"targetName", orNull(in.targetName)}, {"details", in.details},
  };
  // While the client data is locked the plain form goes to the pending list; the client
  // facts and the log itself are behind the lock.
  if (!ctx.session().dataUnlocked) return appendToPending(ctx, std::move(entry));

  const AuditActionMeta meta = auditActionMeta(entry["action"].get<std::string>());
  entry["category"] = meta.category;
  // An infoType given by the caller wins over the action's own, even when it is an empty text.
  entry["infoType"] = in.infoType ? *in.infoType : meta.infoType;
  addClientFacts(ctx, entry);
  return appendToLog(ctx, std::move(entry));
}

Status logAction(Context& ctx, std::string_view action, std::string_view target, std::string_view targetId,
                 std::string_view targetName, std::string_view details) {
  const Session& s = ctx.session();
  AuditEntry e;
  // With nobody signed in, the person and workspace stay unset and are stored as null.
  if (s.userId) {
    e.userId = s.userId;
    e.userEmail = textOrNothing(s.email);
    e.userName = textOrNothing(s.name);
    e.userRole = textOrNothing(s.role);
    e.orgId = s.orgId;
  }
  e.action = std::string(action);
  e.target = textOrNothing(target);
  e.targetId = textOrNothing(targetId);
  e.targetName = textOrNothing(targetName);
  e.details = std::string(details);

  const bool isView = auditActionMeta(action).category == "view";
  const int64_t now = ctx.clock().nowMs();
  auto& st = ctx.state<AuditState>();
  const std::string key = isView ? viewKey(s, action, targetId) : std::string();
  if (isView) {
    auto it = st.lastView.find(key);
    // A skipped view counts as success and does not renew the time: after one written at 0 ms,
    // those up to 599,999 are skipped and one at 600,000 is written. If the clock was set back,
    // the view is written.
    if (it != st.lastView.end() && now >= it->second && now - it->second < kViewRepeatMs) return Status::success();
  }
  Status written = addAuditEntry(ctx, e);
  // Remembered only after a successful write, so that a view that could not be logged is not
  // skipped the next time.
  if (written && isView) st.lastView[key] = now;
  return written;
}

// While the data is locked this gives just the pending entries, and a refusal can be ignored
// because nothing is written back. Once it is unlocked, the log itself is returned, oldest first.
json loadAudit(Context& ctx) {
  if (!ctx.session().dataUnlocked) {
    std::string ignored;
    return readList(ctx, kAuditPendingKey, ignored);
  }
  openLog(ctx);
  json list = json::array();
  AuditQuery all;
  all.newestFirst = false;
  forEachAuditEntry(ctx, all, [&](const json& e) {
    list.push_back(e);
    return true;
  });
  return list;
}

// Adds to the log and never replaces it: an entry whose id is already there stays as it is, even
// if the list holds a changed one, and rows absent from the list are kept. The new rows are
// committed together.
Status saveAudit(Context& ctx, const json& list) {
  if (!list.is_array()) return Status::failure("The audit log must be a list.");
  auto& st = openLog(ctx);
  if (!st.refusal.empty()) return Status::failure(st.refusal);
  Transaction tx(ctx.store());
  Status s = tx.begun();
  if (s) s = appendRows(ctx.store(), list);
  if (s) s = tx.commit();
  return s;
}

Status mergePendingAudit(Context& ctx) {
  std::string refusal;
  json pending = readList(ctx, kAuditPendingKey, refusal);
  if (!refusal.empty()) return Status::failure(refusal);
  if (pending.empty()) return ctx.store().removeItem(kAuditPendingKey);
  // Times written in one ISO format sort as text in time order. The stable sort keeps entries with
  // equal times in the order they were logged.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const json& a, const json& b) { return textOf(a, "timestamp") < textOf(b, "timestamp"); });
  // If saving fails, the pending list stays and its entries wait for the next merge.
  if (Status s = saveAudit(ctx, pending); !s) return s;
  return ctx.store().removeItem(kAuditPendingKey);
}

void forEachAuditEntry(Context& ctx, const AuditQuery& query, const std::function<bool(const json& entry)>& visit) {
  openLog(ctx);
  ctx.store().forEachAudit(query, [&](AuditRow&& r) {
    json e = json::parse(r.value, nullptr, false);
    // An unreadable row is passed over and the walk goes on.
    if (e.is_discarded()) return true;
    return visit(e);
  });
}

size_t auditEntryCount(Context& ctx, const AuditQuery& query) {
  openLog(ctx);
  return ctx.store().countAudit(query);
}

size_t auditEntriesAbout(Context& ctx, std::string_view targetId) {
  if (targetId.empty()) return 0;
  AuditQuery q;
  q.targetId = std::string(targetId);
  return auditEntryCount(ctx, q);
}

// Counts entries about the target or by the person, each once. With 5 about, 3 by and 2 that are
// both, the answer is 5 + 3 - 2 = 6. An empty id drops its side, and two empty ids give 0.
size_t auditEntriesAboutOrBy(Context& ctx, std::string_view targetId, std::string_view userId) {
  if (userId.empty()) return auditEntriesAbout(ctx, targetId);
  AuditQuery by;
  by.userId = std::string(userId);
  if (targetId.empty()) return auditEntryCount(ctx, by);
  AuditQuery both = by;
  both.targetId = std::string(targetId);
  return auditEntriesAbout(ctx, targetId) + auditEntryCount(ctx, by) - auditEntryCount(ctx, both);
}

}  // namespace mw
