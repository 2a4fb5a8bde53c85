/*
 * Reads audit entries from the store and shapes them into display rows, which go either into one
 * page of JSON for the screen or into CSV text. The filters become a store query limited to the
 * person's workspace; each entry it yields is turned into a Row, tested against the search text
 * and handed to a visitor. Screen and export share that path, so the same filters select the same
 * entries in both. The screen also gets totals and the choices for its filter lists, which are
 * taken from the whole visible log and not from the filtered part.
 */
#include "security/audit_view.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <map>
#include <numeric>

#include "command/context.hpp"
#include "data/therapy_db.hpp"
#include "data/therapy_records.hpp"
#include "security/audit.hpp"
#include "security/audit_actions.hpp"
#include "util/clock.hpp"
#include "util/fold_case.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// Absent, null and non-string fields all read as "". Stored entries hold null where nothing was
// known, so callers need only test for empty.
std::string text(const json& record, const char* field) {
  if (!record.is_object()) return {};
  auto it = record.find(field);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Preferred "P" with legal "L" gives "P (L)"; equal names are written once. With both empty the
// result is "", and callers put "Unknown client" in its place.
std::string clientLabel(const std::string& preferred, const std::string& legal) {
  if (!preferred.empty() && !legal.empty() && preferred != legal) return preferred + " (" + legal + ")";
  if (!preferred.empty()) return preferred;
  return legal;
}

// Clients are handled in makeRow before this is called. A null target arrives as "" and, like any
// other kind not listed, reads "System".
std::string targetKind(const std::string& target) {
  if (target == "professional") return "Professional";
  if (target == "user") return "Account";
  if (target == "organization") return "Workspace";
  if (target == "library" || target == "media") return "Picture library";
  return "System";
}

// One entry as the screen and the export show it.
struct Row {
  int64_t when;  // 0 when the timestamp is unreadable
  // clientId is set only when the target is a client, and auditLogView relies on that to tell
  // clients from other targets.
  std::string id, date, time, userId, userName, userRole, userEmail, category, action, label, record, recordKind,
      infoType, details, clientId;
  bool deleted = false;
};

// Facts stored with the entry come first, so a row shows what held when it was written; the action
// table and today's client record only fill gaps.
Row makeRow(Context& ctx, const json& e) {
  Row r;
  r.id = text(e, "id");
  // An unreadable time does not drop the entry: date and time stay empty and the row is still
  // shown.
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
  // Entries written while the data was locked carry no category or infoType, so both come from the
  // table here.
  if (r.category.empty()) r.category = meta.category;
  r.infoType = text(e, "infoType");
  if (r.infoType.empty()) r.infoType = meta.infoType;
  r.details = text(e, "details");

  const std::string target = text(e, "target");
  if (target == "child") {
    r.clientId = text(e, "targetId");
    // Null when the client is no longer found; each use below has to check it.
    const json* current = findClient(ctx, r.clientId);
    std::string legal = text(e, "targetLegal"), preferred = text(e, "targetPreferred"), caseNo = text(e, "targetCase");
    // Entries written while locked carry no client facts: take today's, else the name given.
    if (legal.empty() && preferred.empty() && current) {
      legal = text(*current, "name");
      preferred = text(*current, "preferredName");
    }
    if (legal.empty() && preferred.empty()) legal = text(e, "targetName");
    // Filled separately from the names, since an entry may hold a name but no case number.
    if (caseNo.empty() && current) caseNo = text(*current, "caseNumber");
    r.record = clientLabel(preferred, legal);
    if (r.record.empty()) r.record = "Unknown client";
    r.recordKind = caseNo.empty() ? "Client" : "Case " + caseNo;
    r.deleted = current == nullptr;
    // Gives for example "Case 12 · deleted". As recordKind is part of the searched text, a search
    // for "deleted" finds these rows.
    if (r.deleted) r.recordKind += " · deleted";
  } else {
    r.record = text(e, "targetName");
    if (r.record.empty()) r.record = "—";
    r.recordKind = targetKind(target);
  }
  return r;
}

// The search text must already be folded; forEachShown does that once for the whole walk.
bool matchesSearch(const Row& r, const std::string& foldedSearch) {
  if (foldedSearch.empty()) return true;
  // The line breaks keep fields apart, so a word cannot match across the end of one and the start
  // of the next. Date, role and category label are not searched.
  const std::string hay = foldCase(r.label + '\n' + r.action + '\n' + r.record + '\n' + r.recordKind + '\n' +
                                   r.userName + '\n' + r.userEmail + '\n' + r.details + '\n' + r.infoType);
  return hay.find(foldedSearch) != std::string::npos;
}

// The start of a local day as stored time text, or "" when `day` is not "YYYY-MM-DD".
std::string dayStart(const std::string& day, int addDays = 0) {
  std::tm tm{};
  if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2d-%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday) != 3) return {};
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // mktime carries an overflowing day onward: "2024-12-31" plus one day is day 32 of December and
  // becomes 1 January 2025. Adding 24 hours instead would miss midnight when the clocks change.
  tm.tm_mday += addDays;
  // Minus one lets mktime work out whether daylight saving time applies on that day.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  return t == -1 ? std::string() : isoTime(int64_t(t) * 1000);
}

// What the store selects on: the workspace's entries (all when the person has none) …
AuditQuery visibleQuery(Context& ctx) {
  AuditQuery q;
  const auto& orgId = ctx.session().orgId;
  // A missing and an empty workspace id are treated alike: orgId stays unset.
  if (orgId && !orgId->empty()) q.orgId = *orgId;
  return q;
}

// … and of those, the ones the filters keep but for the search, which needs the entry's text.
AuditQuery filteredQuery(Context& ctx, const AuditFilter& f) {
  // Starting from the visible query means the filters can narrow the person's workspace but not
  // reach beyond it.
  AuditQuery q = visibleQuery(ctx);
  q.targetId = f.clientId;
  q.userId = f.userId;
  q.category = f.category;
  q.fromTime = dayStart(f.from);
  // The last day is included by passing the start of the day after it.
  q.toTime = dayStart(f.to, 1);
  return q;
}

// Visits the rows the filters keep, newest first, until `visit` answers false.
void forEachShown(Context& ctx, const AuditFilter& filter, const std::function<bool(const Row&)>& visit) {
  const std::string search = foldCase(filter.search);
  forEachAuditEntry(ctx, filteredQuery(ctx, filter), [&](const json& e) {
    Row r = makeRow(ctx, e);
    // A row that fails the search answers true so the walk goes on; false would end it at the
    // first mismatch.
    return matchesSearch(r, search) ? visit(r) : true;
  });
}

// The first entry (oldest or newest) of one client or person, as a row.
std::optional<Row> oneRow(Context& ctx, AuditQuery q, bool newest) {
  // The query is a copy, so the caller's own stays unchanged. The result is empty when nothing is
  // selected.
  q.limit = 1;
  q.newestFirst = newest;
  std::optional<Row> row;
  forEachAuditEntry(ctx, q, [&](const json& e) {
    row = makeRow(ctx, e);
    return false;
  });
  return row;
}

// The noun follows the total: 3 of 40 gives "3 of 40 entries match the filters", 0 of 1 gives "0
// of 1 entry matches the filters", and equal counts give just "40 entries".
std::string summary(size_t shown, size_t total) {
  if (shown == total) return std::to_string(total) + (total == 1 ? " entry" : " entries");
  return std::to_string(shown) + " of " + std::to_string(total) + (total == 1 ? " entry matches" : " entries match") +
         " the filters";
}

json options(const std::map<std::string, std::string>& labels) {
  // A map is ordered by id, so the pairs are copied out to be sorted by label regardless of case.
  // The id breaks ties, which keeps equal labels in a fixed order.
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
  // The semicolon counts too because some regional spreadsheet settings use it as the separator.
  // The value a"b becomes "a""b".
  if (v.find_first_of("\",;\r\n") == std::string_view::npos) return std::string(v);
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

json auditLogView(Context& ctx, const AuditFilter& filter, size_t limit) {
  const AuditQuery visible = visibleQuery(ctx);
  const size_t total = auditEntryCount(ctx, visible);
  json rows = json::array();
  size_t shown = 0;
  // A search needs each entry's text, so the store cannot count its matches; they are then counted
  // during the walk.
  const bool counted = filter.search.empty();
  if (counted) shown = auditEntryCount(ctx, filteredQuery(ctx, filter));
  // Without a search the store counts the matches, and only the page's entries are opened.
  forEachShown(ctx, filter, [&](const Row& r) {
    if (!counted) ++shown;
    if (rows.size() < limit)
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
    // With a search the walk runs to the end even after the page is full, or shown would be too
    // low. Without one it stops at the row that fills the page.
    return !counted || rows.size() < limit;
  });

  // The client list: every client named in the log and every client of the database.
  std::map<std::string, std::string> clients, people;
  for (const json& c : listOf(loadDB(ctx), "children")) {
    const std::string id = text(c, "id");
    if (id.empty()) continue;
    std::string label = clientLabel(text(c, "preferredName"), text(c, "name"));
    clients[id] = label.empty() ? "Unknown client" : label;
  }
  for (const auto& [targetId, newestSeq] : ctx.store().auditValues(visible, "targetId")) {
    // Clients still in the database keep their current label; the log supplies one only for those
    // missing there.
    if (clients.count(targetId)) continue;
    AuditQuery about = visible;
    about.targetId = targetId;
    // The ids cover all kinds of target, so those whose oldest entry is not about a client are
    // left out.
    if (auto r = oneRow(ctx, about, false); r && !r->clientId.empty()) clients[targetId] = r->record;
  }
  for (const auto& [userId, newestSeq] : ctx.store().auditValues(visible, "userId")) {
    AuditQuery by = visible;
    by.userId = userId;
    // The newest entry gives the person's latest recorded name; without one the e-mail is used,
    // then the id.
    if (auto r = oneRow(ctx, by, true))
      people[userId] = r->userName.empty() ? (r->userEmail.empty() ? userId : r->userEmail) : r->userName;
  }
  json categories = json::array();
  for (const auto& c : auditCategories()) categories.push_back({{"key", c.key}, {"label", c.label}});

  std::string empty;
  // An empty log and filters that match nothing get different texts, so the total is tested first.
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
  std::string csv =
      "\xEF\xBB\xBF"
      "Date,Time,Person,Role,Email,Kind,Action,Client / record,Case / type,Information,Details,Action code";
  size_t count = 0;
  // Row by row from the store: the log is never held whole.
  forEachShown(ctx, filter, [&](const Row& r) {
    // The order must match the header line above, column for column.
    const std::string fields[] = {
        r.date,  r.time,   r.userName,   r.userRole, r.userEmail, auditCategoryLabel(r.category),
        r.label, r.record, r.recordKind, r.infoType, r.details,   r.action};
    // The break goes before each row, so the text has none at its end and an export without
    // matches is the header alone.
    csv += "\r\n";
    for (size_t i = 0; i < std::size(fields); ++i) {
      if (i) csv += ',';
      csv += csvField(fields[i]);
    }
    ++count;
    return true;
  });
  // The date in the name is the local day of the export, whatever period the filters cover.
  return {{"fileName", "Audit_Log_" + localDate(ctx.clock().nowMs()) + ".csv"}, {"csv", csv}, {"count", count}};
}

}  // namespace mw
