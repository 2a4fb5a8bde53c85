/*
 * Keeps temporary coverage grants in the `temporaryAccess` list and answers role and workspace
 * questions from the session. Reads go through loadDB and writes through changeDB; granting and
 * revoking write their audit entry after the save succeeds, so a failed save leaves no such entry.
 * Whether a grant counts is decided in grantIsActive, which the listing, the lookups and
 * clinicAdminViewOnly share, while purging judges by expiry alone. The coverage commands
 * registered at the end carry the permission rules, and their handlers check the data.
 */
#include "records/workspaces.hpp"

#include <algorithm>
#include <ctime>

#include "command/context.hpp"
#include "data/ids.hpp"
#include "data/therapy_db.hpp"
#include "records/record_rights.hpp"
#include "security/audit.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

constexpr int64_t kDayMs = 24LL * 60 * 60 * 1000;

// Works byte by byte; the unsigned char parameter matters because std::tolower is undefined for
// negative values, which a plain char above 127 can be.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// A missing member, a null and a value of another type all read as an empty string, so callers can
// compare members without checking them first. It also means an empty result can't be told apart
// from a stored empty string, and comparisons must guard against two empties matching.
std::string text(const json& record, const char* member) {
  auto it = record.find(member);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A record without a status counts as active; just the exact word "inactive" switches it off.
bool isActive(const json& record) { return text(record, "status") != "inactive"; }

json reply(bool ok, std::string message) { return json{{"ok", ok}, {"message", std::move(message)}}; }

// 23:59:59.999 of today in the computer's time zone.
int64_t endOfLocalDay(int64_t nowMs) {
  std::time_t secs = std::time_t(nowMs / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_sec = 59;
  // Makes mktime work out whether daylight saving applies at 23:59:59 itself. On the day the
  // clocks change, the flag copied from the current time could be wrong for the evening and shift
  // the result by an hour.
  tm.tm_isdst = -1;
  return int64_t(std::mktime(&tm)) * 1000 + 999;
}

// Null when the session has no workspace or its id is not in `organizations`, so callers must test
// the result.
const json* activeWorkspace(Context& ctx) {
  const auto& orgId = ctx.session().orgId;
  return orgId ? findById(listOf(loadDB(ctx), "organizations"), *orgId) : nullptr;
}

// Prefers the preferred name over the full name. A client called Sam without a case number becomes
// "Sam (No Case #)".
std::string clientLabel(const json& child) {
  std::string name = text(child, "preferredName");
  if (name.empty()) name = text(child, "name");
  std::string cn = text(child, "caseNumber");
  return name + " (" + (cn.empty() ? std::string("No Case #") : cn) + ")";
}

// Builds the coverage screen's data for the session's workspace: active clients and professionals
// to choose from, and the grants in force. The time is read once, so the grants are all judged
// against the same moment.
json coverageOverview(Context& ctx) {
  const json& db = loadDB(ctx);
  const std::string orgId = ctx.session().orgId.value_or("");
  const int64_t now = ctx.clock().nowMs();
  json clients = json::array(), professionals = json::array(), grants = json::array();
  for (const auto& c : listOf(db, "children"))
    if (text(c, "orgId") == orgId && isActive(c)) clients.push_back({{"id", c["id"]}, {"label", clientLabel(c)}});
  for (const auto& p : listOf(db, "professionals"))
    if (text(p, "orgId") == orgId && isActive(p))
      professionals.push_back({{"id", p["id"]}, {"label", text(p, "name") + " (" + text(p, "role") + ")"}});
  for (const auto& g : listOf(db, "temporaryAccess")) {
    if (!grantIsActive(g, now)) continue;
    const json* child = findById(listOf(db, "children"), text(g, "childId"));
    // Grants carry no workspace of their own, so it is taken from the client. A grant whose client
    // is gone or belongs elsewhere is left out, but one for an inactive client is still listed and
    // can therefore still be revoked.
    if (!child || text(*child, "orgId") != orgId) continue;
    const json* prof = findById(listOf(db, "professionals"), text(g, "professionalId"));
    // When the professional's record is gone, the stored id stands in for the name so that the
    // grant stays visible.
    grants.push_back({{"id", g["id"]},
                      {"client", clientLabel(*child)},
                      {"professional", prof ? text(*prof, "name") : text(g, "professionalId")},
                      {"expiresAt", g["expiresAt"]},
                      {"reason", text(g, "reason")}});
  }
  return json{{"ok", true}, {"clients", clients}, {"professionals", professionals}, {"grants", grants}};
}

// Checks the input, turns the chosen period into an end time, then either renews the active grant
// for this client and professional or adds a new one.
json grantCoverage(const json& args, Context& ctx) {
  const std::string childId = args.value("childId", "");
  const std::string profId = args.value("professionalId", "");
  // Both ids are registered as optional arguments, so a missing one arrives here as empty text and
  // gets this message.
  if (childId.empty() || profId.empty()) return reply(false, "Please select both a client and a clinician.");

  const int64_t now = ctx.clock().nowMs();
  const std::string expiry = args.value("expiry", "today");
  int64_t expiresMs;
  // A grant made at 15:00 with "today" ends at 23:59:59.999 the same evening, while "24h" runs
  // until 15:00 tomorrow. An omitted expiry means "today"; an unknown word is refused, so
  // expiresMs is set on each path that continues.
  if (expiry == "today") expiresMs = endOfLocalDay(now);
  else if (expiry == "24h") expiresMs = now + kDayMs;
  else if (expiry == "48h") expiresMs = now + 2 * kDayMs;
  else if (expiry == "week") expiresMs = now + 7 * kDayMs;
  else return reply(false, "Please choose when the coverage ends.");

  const json& db = loadDB(ctx);
  const json* child = findById(listOf(db, "children"), childId);
  const json* prof = findById(listOf(db, "professionals"), profId);
  const std::string orgId = ctx.session().orgId.value_or("");
  // A record that doesn't exist and one from another workspace get the same answer, so the reply
  // doesn't reveal which it was.
  if (!child || !prof || text(*child, "orgId") != orgId || text(*prof, "orgId") != orgId)
    return reply(false, "Please select both a client and a clinician.");

  const std::string reason = args.value("reason", "");
  const std::string expiresAt = isoTime(expiresMs);
  // The words "not specified" go into the audit entry alone; the grant stores the reason as given,
  // even when empty.
  const std::string reasonText = reason.empty() ? "not specified" : reason;
  const std::string profName = text(*prof, "name");
  bool extended = false;
  Status saved = changeDB(ctx, [&](json& d) {
    // Looks for an active grant for the same pair first and replaces its expiry and reason, so
    // repeating the command doesn't pile up parallel grants that would each need revoking. Expired
    // and revoked grants don't match and stay as history beside the new one.
    for (auto& g : d["temporaryAccess"]) {
      if (text(g, "childId") == childId && text(g, "professionalId") == profId && grantIsActive(g, now)) {
        g["expiresAt"] = expiresAt;
        g["reason"] = reason;
        extended = true;
        // Leaves the lambda, not grantCoverage: it skips the push_back below, and `extended` then
        // selects the audit action after the save.
        return;
      }
    }
    const Session& s = ctx.session();
    d["temporaryAccess"].push_back({{"id", uid(ctx, "tacc_")},
                                    {"childId", childId},
                                    {"professionalId", profId},
                                    {"grantedByUserId", s.userId ? json(*s.userId) : json(nullptr)},
                                    {"grantedByName", s.name.empty() ? std::string("Admin") : s.name},
                                    {"grantedAt", isoTime(now)},
                                    {"expiresAt", expiresAt},
                                    {"reason", reason},
                                    {"revokedAt", nullptr}});
  });
  if (!saved) return reply(false, saved.message);
  if (extended)
    logAction(ctx, "extend_temporary_access", "child", childId, text(*child, "name"),
              "Extended " + profId + " access until " + expiresAt + ". Reason: " + reasonText);
  else
    logAction(ctx, "grant_temporary_access", "child", childId, text(*child, "name"),
              "Granted " + profName + " coverage until " + expiresAt + ". Reason: " + reasonText);
  return reply(true, "Temporary access granted successfully.");
}

// Revoking stamps revokedAt instead of erasing the grant. grantIsActive turns false at once, and
// the record remains until purgeExpiredTemporaryAccess removes it by its expiry.
json revokeCoverage(const json& args, Context& ctx) {
  const std::string id = args["id"];
  const json* grant = ctx.record("id");
  if (!grant) return reply(false, "This coverage grant no longer exists.");
  const json* prof = findById(listOf(loadDB(ctx), "professionals"), text(*grant, "professionalId"));
  const std::string profName = prof ? text(*prof, "name") : text(*grant, "professionalId");
  const std::string childId = text(*grant, "childId");
  Status saved = changeDB(ctx, [&](json& d) {
    // The grant is looked up again by id because the change must be made in the data changeDB
    // hands over, while `grant` is a read-only pointer.
    if (json* g = findById(d["temporaryAccess"], id)) (*g)["revokedAt"] = isoTime(ctx.clock().nowMs());
  });
  if (!saved) return reply(false, saved.message);
  logAction(ctx, "revoke_temporary_access", "child", childId, {}, "Revoked temporary access for " + profName);
  return reply(true, "Temporary access revoked.");
}

}  // namespace

// Administrators and the workspace's "Backup Admin for Coverage" manage coverage.
bool mayManageCoverage(Context& ctx) {
  const Session& s = ctx.session();
  if (isAdmin(s)) return true;
  // A null backupDelegatorId reads as empty text here, so a workspace without a backup gives
  // nobody this right.
  const json* org = activeWorkspace(ctx);
  return org && s.userId && text(*org, "backupDelegatorId") == *s.userId;
}

// The role tests also require a user id: a role without a signed-in account grants nothing.
bool isAdmin(const Session& s) { return s.userId && s.role == "admin"; }
bool isProfessional(const Session& s) { return s.userId && (s.role == "professional" || s.role == "teacher"); }
bool isFamily(const Session& s) { return s.userId && (s.role == "parent" || s.role == "guardian"); }
bool vortaStepFree(const Session& s) { return isAdmin(s) || isProfessional(s); }
bool vortaIsFam(const Session& s) { return isFamily(s); }

// False for staff, and also when the client's workspace can't be found.
bool familyOwnsWorkspace(Context& ctx, const json& client) {
  if (!isFamily(ctx.session())) return false;
  const json* org = findById(listOf(loadDB(ctx), "organizations"), text(client, "orgId"));
  return org && workspaceKind(*org) == WorkspaceKind::FamilyHome;
}

bool vortaFamilyUnlock(Context& ctx, std::string_view typed, std::string_view stepName) {
  std::string word = lower(trimmed(typed));
  if (word != "unlock") return false;
  // Copies the characters outside angle brackets, so "<b>Step 2</b>" is logged as "Step 2". A "<"
  // that is never closed drops the rest of the name.
  std::string plain;
  bool inTag = false;
  for (char c : stepName) {
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) plain += c;
  }
  logAction(ctx, "step_unlocked_family", {}, {}, {}, "Parent/guardian hard unlock: " + trimmed(plain));
  return true;
}

// Doubtful grants count as inactive: a value that isn't an object, or an expiry that can't be
// parsed. The comparison is strict, so a grant ends at the exact millisecond of its expiry.
bool grantIsActive(const json& grant, int64_t nowMs) {
  if (!grant.is_object() || (grant.contains("revokedAt") && !grant["revokedAt"].is_null())) return false;
  auto expires = parseIsoTime(text(grant, "expiresAt"));
  return expires && *expires > nowMs;
}

bool hasTemporaryAccessToChild(Context& ctx, std::string_view childId, std::string_view professionalId) {
  const int64_t now = ctx.clock().nowMs();
  for (const auto& g : listOf(loadDB(ctx), "temporaryAccess"))
    if (text(g, "childId") == childId && text(g, "professionalId") == professionalId && grantIsActive(g, now))
      return true;
  return false;
}

// Returns copies of the grants across all workspaces; a caller that needs one workspace must
// filter by client.
json getActiveTemporaryAccess(Context& ctx, std::string_view professionalId) {
  json out = json::array();
  const int64_t now = ctx.clock().nowMs();
  for (const auto& g : listOf(loadDB(ctx), "temporaryAccess"))
    if (text(g, "professionalId") == professionalId && grantIsActive(g, now)) out.push_back(g);
  return out;
}

json getActiveTemporaryAccessForChild(Context& ctx, std::string_view childId) {
  json out = json::array();
  const int64_t now = ctx.clock().nowMs();
  for (const auto& g : listOf(loadDB(ctx), "temporaryAccess"))
    if (text(g, "childId") == childId && grantIsActive(g, now)) out.push_back(g);
  return out;
}

void purgeExpiredTemporaryAccess(Context& ctx) {
  const int64_t cutoff = ctx.clock().nowMs() - 30 * kDayMs;
  // Uses expiry alone, whether or not the grant was revoked. A grant that ended 29 days ago stays
  // and one that ended 31 days ago goes; an unreadable expiry is never stale, so such a record is
  // kept.
  auto stale = [cutoff](const json& g) {
    auto expires = parseIsoTime(text(g, "expiresAt"));
    return expires && *expires < cutoff;
  };
  const json& grants = listOf(loadDB(ctx), "temporaryAccess");
  // Avoids a database write when there is nothing to remove.
  if (std::none_of(grants.begin(), grants.end(), stale)) return;
  Status s = changeDB(ctx, [&](json& d) {
    auto& list = d["temporaryAccess"];
    list.erase(std::remove_if(list.begin(), list.end(), stale), list.end());
  });
  if (!s) logLine("records", "old coverage grants could not be removed: " + s.message);
}

// Applies to an administrator looking at a clinic's client, and is lifted when the administrator
// is assigned to the client, holds active coverage, or has no other active clinician in the
// workspace to leave the work to.
bool clinicAdminViewOnly(Context& ctx, const json& client) {
  try {
    const Session& s = ctx.session();
    if (!isAdmin(s)) return false;
    const json& db = loadDB(ctx);
    const std::string orgId = text(client, "orgId");
    const json* org = findById(listOf(db, "organizations"), orgId);
    if (!org || workspaceKind(*org) != WorkspaceKind::Clinic) return false;

    const std::string ownProf = s.professionalId.value_or("");
    const std::string email = lower(s.email);
    const json& profs = listOf(db, "professionals");
    // Recognises the administrator's own professional record by professional id, account id or
    // e-mail in any case. The non-empty checks are needed because text() gives an empty string for
    // a missing member, and two missing values would otherwise match.
    auto isMine = [&](const json& p) {
      return (!ownProf.empty() && text(p, "id") == ownProf) || (s.userId && text(p, "userId") == *s.userId) ||
             (!email.empty() && lower(text(p, "email")) == email);
    };
    for (const auto& pid : listOf(client, "assignedProfessionals")) {
      if (!pid.is_string()) continue;
      if (const json* p = findById(profs, pid.get<std::string>()); p && isMine(*p)) return false;
    }
    if (!ownProf.empty() && hasTemporaryAccessToChild(ctx, text(client, "id"), ownProf)) return false;
    // With one active professional who is the administrator, this is false and the administrator
    // can treat clients; adding a second active one makes it true. Inactive colleagues don't
    // count.
    bool otherClinician = std::any_of(profs.begin(), profs.end(), [&](const json& p) {
      return text(p, "orgId") == orgId && isActive(p) && !isMine(p);
    });
    return otherClinician;
  } catch (const std::exception& e) {
    logLine("records", std::string("view-only check failed, so it does not apply: ") + e.what());
    return false;
  }
}

// Doesn't test the rule itself: call it after clinicAdminViewOnly has returned true, since it
// writes the audit entry in any case.
json refuseViewOnly(Context& ctx, const json& client) {
  logAction(ctx, "access_denied", "child", text(client, "id"), text(client, "name"),
            "clinic admin view only: clinical action blocked");
  return json{{"ok", false}, {"title", "👁 View only"}, {"message", kViewOnlyMessage}};
}

void registerWorkspaceCommands(CommandRegistry& reg) {
  reg.add({"familyHardUnlock", {{"typed", ArgType::Text}, {"stepName", ArgType::Text}}, Access::unlocked(),
           [](const json& a, Context& ctx) {
             return json{{"ok", vortaFamilyUnlock(ctx, a["typed"].get<std::string>(), a["stepName"].get<std::string>())}};
           }});
  reg.add({"listTemporaryAccess", {}, Access::unlocked().when(managesCoverage()),
           [](const json&, Context& ctx) { return coverageOverview(ctx); }});
  reg.add({"grantTemporaryAccess",
           {{"childId", ArgType::Text, false},
            {"professionalId", ArgType::Text, false},
            {"expiry", ArgType::Text, false},
            {"reason", ArgType::Text, false}},
           Access::unlocked()
               .when(managesCoverage())
               .on("childId", RecordKind::Client, Right::InWorkspace)
               .on("professionalId", RecordKind::Professional, Right::InWorkspace),
           grantCoverage});
  // The id is a required argument here, which is why revokeCoverage reads it without a default.
  reg.add({"revokeTemporaryAccess", {{"id", ArgType::Text}},
           Access::unlocked().when(managesCoverage()).on("id", RecordKind::CoverageGrant, Right::Administer),
           revokeCoverage});
}

}  // namespace mw
