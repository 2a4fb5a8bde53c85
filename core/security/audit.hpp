#pragma once
// The audit log: one line for every sign-in, change of a record, clinical action and view of a
// client's file, so that a clinic's privacy officer can answer who saw or changed what, and
// when. It only grows: nothing in the program removes an entry.
//
// Stored form — one row of the store's audit log per entry, in the order written, its JSON text
// sealed by the vault; beside it in the clear only what the screen selects on: the entry's id,
// time, workspace id, target id, account id and category. One entry:
//   id           "aud_" + the time in base 36 + 4 random base-36 characters
//   timestamp    ISO time text (UTC)
//   userId, userEmail, userName, userRole, orgId   the person acting and their active
//                workspace; null when nobody is signed in
//   action       the action code; "unknown" when none was given
//   target       child, professional, user, organization, system, media, children, library, or null
//   targetId, targetName   which one, and its name at the time; or null
//   details      free text, "" when none
//   — the plain form ends here: entries written while the client data is locked carry only
//     these twelve fields and go to the list vorta_audit_pending, added to the log at the next
//     unlock (mergePendingAudit) —
//   category     the action's category key (audit_actions.hpp)
//   infoType     the kind of personal information involved: the table's, unless the caller gave one
//   targetLegal, targetPreferred, targetCase   for a client: legal name, preferred name and
//                case number at the time of writing
// An installation that stored the log as one list under vorta_audit_log_v1 has it moved to
// rows the first time the data is open, in one transaction that removes the list only once
// every entry is a row.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "store/store.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

inline constexpr const char* kAuditLogKey = "vorta_audit_log_v1";
inline constexpr const char* kAuditPendingKey = "vorta_audit_pending";

// What a caller gives for one entry; the rest is filled in.
struct AuditEntry {
  std::optional<std::string> userId, userEmail, userName, userRole, orgId;
  std::string action;
  std::optional<std::string> target, targetId, targetName;
  std::string details;
  std::optional<std::string> infoType;
};

// Appends one entry with exactly the person fields given (sign-in attempts name the account
// tried, not the one signed in).
Status addAuditEntry(Context& ctx, const AuditEntry& entry);

// Appends one entry for the signed-in person. Empty texts are written as null. A view of the
// same client by the same person with the same action within 10 minutes writes nothing (the
// same holds for the client directory view), to keep the log small.
Status logAction(Context& ctx, std::string_view action, std::string_view target = {}, std::string_view targetId = {},
                 std::string_view targetName = {}, std::string_view details = {});

// The whole log, oldest first (the pending list while the data is locked), for exports and
// backups — never on a command's path. An unreadable or absent log is an empty list.
json loadAudit(Context& ctx);
// Adds the entries of `list` whose ids are not in the log yet, in their order (restoring a
// backup). Nothing shortens the log.
Status saveAudit(Context& ctx, const json& list);
// Moves the entries written while locked into the log, in timestamp order, without duplicate ids.
Status mergePendingAudit(Context& ctx);

// Entries of the workspace's log (all entries when `query.orgId` is unset) the query selects,
// newest first unless it says otherwise; `visit` answers false to stop.
void forEachAuditEntry(Context& ctx, const AuditQuery& query, const std::function<bool(const json& entry)>& visit);
size_t auditEntryCount(Context& ctx, const AuditQuery& query);
// Entries about this record (its id as the target), or written by this account.
size_t auditEntriesAbout(Context& ctx, std::string_view targetId);
size_t auditEntriesAboutOrBy(Context& ctx, std::string_view targetId, std::string_view userId);

}  // namespace mw
