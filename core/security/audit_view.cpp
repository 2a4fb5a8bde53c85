#include "security/audit_view.hpp"

#include <algorithm>
#include <map>
#include <numeric>

#include "command/context.hpp"
#include "data/therapy_db.hpp"
#include "security/audit.hpp"
#include "security/audit_actions.hpp"
#include "util/fold_case.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

std::string text(const json& record, const char* field) {
  if (!record.is_object()) return {};
  auto it = record.find(field);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string clientLabel(const std::string& preferred, const std::string& legal) {
  if (!preferred.empty() && !legal.empty() && preferred != legal) return preferred + " (" + legal + ")";
  if (!preferred.empty()) return preferred;
  return legal;
}

std::string targetKind(const std::string& target) {
  if (target == "professional") return "Professional";
  if (target == "user") return "Account";
  if (target == "organization") return "Workspace";
  if (target == "library" || target == "media") return "Picture library";
  return "System";
}

// One entry as the screen and the export show it.
struct Row {
  size_t index;
  int64_t when;  // 0 when the timestamp is unreadable
  std::string id, date, time, userId, userName, userRole, userEmail, category, action, label, record, recordKind,
      infoType, details, clientId;
  bool deleted = false;
};

class RowMaker {
 public:
  explicit RowMaker(const json& db) {
    for (const json& c : listOf(db, "children"))
      if (auto id = text(c, "id"); !id.empty()) clients_.emplace(id, &c);
  }

  Row make(const json& e, size_t index) const {
    Row r;
    r.index = index;
    r.id = text(e, "id");
    r.when = parseIsoTime(text(e, "timestamp")).value_or(0);
    if (r.when) {
      r.date = localDate(r.when);
      r.time = localClockTime(r.when);
    }
    r.userId = text(e, "userId");
    r.userName = text(e, "userName");
    r.userRole = text(e, "userRole");
    r.userEmail = text(e, "userEmail");
    r.action = text(e, "action");
    const AuditActionMeta meta = auditActionMeta(r.action);
    r.label = meta.label;
    r.category = text(e, "category");
    if (r.category.empty()) r.category = meta.category;
    r.infoType = text(e, "infoType");
    if (r.infoType.empty()) r.infoType = meta.infoType;
    r.details = text(e, "details");

    const std::string target = text(e, "target");
    if (target == "child") {
      r.clientId = text(e, "targetId");
      auto now = clients_.find(r.clientId);
      const json* current = now == clients_.end() ? nullptr : now->second;
      std::string legal = text(e, "targetLegal"), preferred = text(e, "targetPreferred"),
                  caseNo = text(e, "targetCase");
      // Entries written while locked carry no client facts: take today's, else the name given.
      if (legal.empty() && preferred.empty() && current) {
        legal = text(*current, "name");
        preferred = text(*current, "preferredName");
      }
      if (legal.empty() && preferred.empty()) legal = text(e, "targetName");
      if (caseNo.empty() && current) caseNo = text(*current, "caseNumber");
      r.record = clientLabel(preferred, legal);
      if (r.record.empty()) r.record = "Unknown client";
      r.recordKind = caseNo.empty() ? "Client" : "Case " + caseNo;
      r.deleted = current == nullptr;
      if (r.deleted) r.recordKind += " · deleted";
    } else {
      r.record = text(e, "targetName");
      if (r.record.empty()) r.record = "—";
      r.recordKind = targetKind(target);
    }
    return r;
  }

  const std::map<std::string, const json*>& clients() const { return clients_; }

 private:
  std::map<std::string, const json*> clients_;
};

bool matches(const Row& r, const AuditFilter& f, const std::string& foldedSearch) {
  if (!f.clientId.empty() && r.clientId != f.clientId) return false;
  if (!f.userId.empty() && r.userId != f.userId) return false;
  if (!f.category.empty() && r.category != f.category) return false;
  if (!f.from.empty() && r.date < f.from) return false;
  if (!f.to.empty() && (r.date.empty() || r.date > f.to)) return false;
  if (foldedSearch.empty()) return true;
  const std::string hay = foldCase(r.label + '\n' + r.action + '\n' + r.record + '\n' + r.recordKind + '\n' +
                                   r.userName + '\n' + r.userEmail + '\n' + r.details + '\n' + r.infoType);
  return hay.find(foldedSearch) != std::string::npos;
}

struct Selection {
  std::vector<Row> visible;   // of this workspace, newest first
  std::vector<size_t> shown;  // positions in `visible` that pass the filters
};

Selection select(Context& ctx, const RowMaker& maker, const AuditFilter& filter) {
  const json& log = loadAudit(ctx);
  const auto& orgId = ctx.session().orgId;
  Selection sel;
  for (size_t i = 0; i < log.size(); ++i) {
    const std::string entryOrg = text(log[i], "orgId");
    if (orgId && !orgId->empty() && !entryOrg.empty() && entryOrg != *orgId) continue;
    sel.visible.push_back(maker.make(log[i], i));
  }
  std::stable_sort(sel.visible.begin(), sel.visible.end(),
                   [](const Row& a, const Row& b) { return a.when != b.when ? a.when > b.when : a.index > b.index; });
  const std::string search = foldCase(filter.search);
  for (size_t i = 0; i < sel.visible.size(); ++i)
    if (matches(sel.visible[i], filter, search)) sel.shown.push_back(i);
  return sel;
}

std::string summary(size_t shown, size_t total) {
  if (shown == total) return std::to_string(total) + (total == 1 ? " entry" : " entries");
  return std::to_string(shown) + " of " + std::to_string(total) + (total == 1 ? " entry matches" : " entries match") +
         " the filters";
}

json options(const std::map<std::string, std::string>& labels) {
  std::vector<std::pair<std::string, std::string>> list(labels.begin(), labels.end());
  std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
    return std::pair(foldCase(a.second), a.first) < std::pair(foldCase(b.second), b.first);
  });
  json out = json::array();
  for (const auto& [id, label] : list) out.push_back({{"id", id}, {"label", label}});
  return out;
}

}  // namespace

std::string csvField(std::string_view v) {
  if (v.find_first_of("\",;\r\n") == std::string_view::npos) return std::string(v);
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

json auditLogView(Context& ctx, const AuditFilter& filter, size_t limit) {
  const json& db = loadDB(ctx);
  RowMaker maker(db);
  Selection sel = select(ctx, maker, filter);

  json rows = json::array();
  for (size_t k = 0; k < sel.shown.size() && k < limit; ++k) {
    const Row& r = sel.visible[sel.shown[k]];
    rows.push_back({{"id", r.id},
                    {"date", r.date},
                    {"time", r.time},
                    {"userName", r.userName},
                    {"userRole", r.userRole},
                    {"userEmail", r.userEmail},
                    {"category", r.category},
                    {"categoryLabel", auditCategoryLabel(r.category)},
                    {"action", r.action},
                    {"label", r.label},
                    {"record", r.record},
                    {"recordKind", r.recordKind},
                    {"deleted", r.deleted},
                    {"infoType", r.infoType},
                    {"details", r.details}});
  }

  // The client list: every client named in the log and every client of the database.
  std::map<std::string, std::string> clients, people;
  for (const Row& r : sel.visible) {
    if (!r.clientId.empty()) clients[r.clientId] = r.record;
    if (!r.userId.empty() && !people.count(r.userId))
      people[r.userId] = r.userName.empty() ? (r.userEmail.empty() ? r.userId : r.userEmail) : r.userName;
  }
  for (const auto& [id, c] : maker.clients()) {
    std::string label = clientLabel(text(*c, "preferredName"), text(*c, "name"));
    clients[id] = label.empty() ? "Unknown client" : label;
  }
  json categories = json::array();
  for (const auto& c : auditCategories()) categories.push_back({{"key", c.key}, {"label", c.label}});

  const size_t total = sel.visible.size(), shown = sel.shown.size();
  std::string empty;
  if (total == 0)
    empty = "No audit entries yet.";
  else if (shown == 0)
    empty = "No entries match these filters.";
  return {{"total", total},
          {"shown", shown},
          {"summary", summary(shown, total)},
          {"empty", empty},
          {"rows", rows},
          {"clients", options(clients)},
          {"people", options(people)},
          {"categories", categories}};
}

json auditLogCsv(Context& ctx, const AuditFilter& filter) {
  const json& db = loadDB(ctx);
  RowMaker maker(db);
  Selection sel = select(ctx, maker, filter);
  std::string csv =
      "\xEF\xBB\xBF"
      "Date,Time,Person,Role,Email,Kind,Action,Client / record,Case / type,Information,Details,Action code";
  for (size_t k : sel.shown) {
    const Row& r = sel.visible[k];
    const std::string fields[] = {
        r.date,  r.time,   r.userName,   r.userRole, r.userEmail, auditCategoryLabel(r.category),
        r.label, r.record, r.recordKind, r.infoType, r.details,   r.action};
    csv += "\r\n";
    for (size_t i = 0; i < std::size(fields); ++i) {
      if (i) csv += ',';
      csv += csvField(fields[i]);
    }
  }
  return {
      {"fileName", "Audit_Log_" + localDate(ctx.clock().nowMs()) + ".csv"}, {"csv", csv}, {"count", sel.shown.size()}};
}

}  // namespace mw
