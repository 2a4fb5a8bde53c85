#include "security/audit.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "command/context.hpp"
#include "data/ids.hpp"
#include "data/therapy_db.hpp"
#include "security/audit_actions.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

constexpr int64_t kViewRepeatMs = 10 * 60 * 1000;

struct AuditState {
  std::optional<json> log;  // the parsed log while loaded
  // Its stored text, kept in step with `log`: an entry is appended to the text instead of
  // writing the whole list out again, which keeps one entry cheap in a long log.
  std::string text;
  std::string refusal;                      // the stored log is unreadable and could not be kept aside
  json pending;                             // the last read of the pending list (what loadAudit answers while locked)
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
  json list = json::parse(*text, nullptr, false);
  if (!list.is_discarded() && list.is_array()) return list;
  const std::string aside = std::string(key) + "_unreadable_" + isoTime(ctx.clock().nowMs());
  if (Status kept = ctx.store().setItem(aside, *text); !kept) {
    logLine("audit", std::string(key) + " could not be read, nor kept aside (" + kept.message + "); not writing to it");
    refusal =
        "The audit log could not be read and could not be set aside, so no entry can be written. "
        "Free some disk space and restart Merrowind.";
  } else {
    logLine("audit",
            std::string(key) + " could not be read; its text was kept under " + aside + " and a new list is started");
  }
  return json::array();
}

AuditState& openLog(Context& ctx) {
  auto& st = ctx.state<AuditState>();
  if (!st.log) {
    st.refusal.clear();
    st.log = readList(ctx, kAuditLogKey, st.refusal);
    st.text = st.log->dump();
  }
  return st;
}

Status appendToLog(Context& ctx, json entry) {
  auto& st = openLog(ctx);
  if (!st.refusal.empty()) return Status::failure(st.refusal);
  const size_t before = st.text.size();
  st.text.pop_back();  // the closing ']'
  if (!st.log->empty()) st.text += ',';
  st.text += entry.dump();
  st.text += ']';
  if (Status s = ctx.store().setItem(kAuditLogKey, st.text); !s) {
    st.text.resize(before - 1);
    st.text += ']';
    logLine("audit", "an entry could not be written: " + s.message);
    return s;
  }
  st.log->push_back(std::move(entry));
  return Status::success();
}

Status appendToPending(Context& ctx, json entry) {
  std::string refusal;
  json list = readList(ctx, kAuditPendingKey, refusal);
  if (!refusal.empty()) return Status::failure(refusal);
  list.push_back(std::move(entry));
  return ctx.store().setItem(kAuditPendingKey, list.dump());
}

void addClientFacts(Context& ctx, json& entry) {
  entry["targetLegal"] = nullptr;
  entry["targetPreferred"] = nullptr;
  entry["targetCase"] = nullptr;
  if (entry["target"] != "child" || !entry["targetId"].is_string()) return;
  for (const json& c : listOf(loadDB(ctx), "children")) {
    if (textOf(c, "id") != entry["targetId"].get<std::string>()) continue;
    for (auto [field, from] :
         {std::pair{"targetLegal", "name"}, {"targetPreferred", "preferredName"}, {"targetCase", "caseNumber"}})
      if (auto v = c.find(from); v != c.end() && v->is_string() && !v->get<std::string>().empty()) entry[field] = *v;
    return;
  }
}

std::string viewKey(const Session& s, std::string_view action, std::string_view targetId) {
  std::string key = s.userId.value_or("");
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
  entry["infoType"] = in.infoType ? *in.infoType : meta.infoType;
  addClientFacts(ctx, entry);
  return appendToLog(ctx, std::move(entry));
}

Status logAction(Context& ctx, std::string_view action, std::string_view target, std::string_view targetId,
                 std::string_view targetName, std::string_view details) {
  const Session& s = ctx.session();
  AuditEntry e;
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
    if (it != st.lastView.end() && now >= it->second && now - it->second < kViewRepeatMs) return Status::success();
  }
  Status written = addAuditEntry(ctx, e);
  if (written && isView) st.lastView[key] = now;
  return written;
}

const json& loadAudit(Context& ctx) {
  auto& st = ctx.state<AuditState>();
  if (!ctx.session().dataUnlocked) {
    std::string ignored;
    st.pending = readList(ctx, kAuditPendingKey, ignored);
    return st.pending;
  }
  return *openLog(ctx).log;
}

Status saveAudit(Context& ctx, json list) {
  if (!list.is_array()) return Status::failure("The audit log must be a list.");
  auto& st = ctx.state<AuditState>();
  std::string text = list.dump();
  if (Status s = ctx.store().setItem(kAuditLogKey, text); !s) return s;
  st.log = std::move(list);
  st.text = std::move(text);
  st.refusal.clear();
  return Status::success();
}

Status mergePendingAudit(Context& ctx) {
  std::string refusal;
  json pending = readList(ctx, kAuditPendingKey, refusal);
  if (!refusal.empty()) return Status::failure(refusal);
  if (pending.empty()) return ctx.store().removeItem(kAuditPendingKey);

  auto& st = openLog(ctx);
  if (!st.refusal.empty()) return Status::failure(st.refusal);
  json merged = *st.log;
  std::set<std::string> ids;
  for (const json& e : merged) ids.insert(textOf(e, "id"));
  for (json& e : pending) {
    if (!e.is_object()) continue;
    const std::string id = textOf(e, "id");
    if (!id.empty() && !ids.insert(id).second) continue;
    merged.push_back(std::move(e));
  }
  std::stable_sort(merged.begin(), merged.end(),
                   [](const json& a, const json& b) { return textOf(a, "timestamp") < textOf(b, "timestamp"); });
  if (Status s = saveAudit(ctx, std::move(merged)); !s) return s;
  return ctx.store().removeItem(kAuditPendingKey);
}

}  // namespace mw
