#pragma once
// The Audit Log screen's rows and its spreadsheet export, worked out in the core so the screen
// only draws them.
//
// The export is UTF-8 text: a byte-order mark, then lines separated by CR LF — the header
//   Date,Time,Person,Role,Email,Kind,Action,Client / record,Case / type,Information,Details,Action code
// and one line per entry, newest first. A value containing a double quote, a comma, a
// semicolon or a line break is put in double quotes with its double quotes doubled.
#include <string>
#include <string_view>

#include "command/command.hpp"

namespace mw {

class Context;

struct AuditFilter {
  std::string search;    // over label, code, client, person name and e-mail, details, information
  std::string clientId;  // "" for all clients
  std::string userId;    // "" for all people
  std::string category;  // "" for all kinds
  std::string from, to;  // "YYYY-MM-DD", whole local days, inclusive; "" for open
};

inline constexpr size_t kAuditPageRows = 150;

// { total, shown, summary, empty (the text when nothing is shown, else ""),
//   rows: [{ id, date, time, userName, userRole, userEmail, category, categoryLabel, action,
//            label, record, recordKind, deleted, infoType, details }]  (the first `limit`),
//   clients: [{ id, label }], people: [{ id, label }], categories: [{ key, label }] }
json auditLogView(Context& ctx, const AuditFilter& filter, size_t limit);

// { fileName: "Audit_Log_<year-month-day>.csv", csv, count }
json auditLogCsv(Context& ctx, const AuditFilter& filter);

std::string csvField(std::string_view value);

}  // namespace mw
