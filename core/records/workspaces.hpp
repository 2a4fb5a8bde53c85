#pragma once
// Workspaces (a clinic, a private practice, a classroom, a family home), what each role may see,
// the clinic administrator's view-only rule, and temporary coverage of one clinician's clients
// by another.
//
// Workspace record (element of `organizations`): id, name, email, phone, nextCaseNumber,
// backupDelegatorId (account id or null), savedAt, createdAt, selfRegistered.
// Coverage grant (element of `temporaryAccess`): id ("tacc_…"), childId, professionalId,
// grantedByUserId, grantedByName, grantedAt, expiresAt, reason, revokedAt (null until revoked).
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "data/lookup.hpp"

namespace mw {

class Context;
struct Session;

bool isAdmin(const Session& s);
bool isProfessional(const Session& s);  // professional or teacher
bool isFamily(const Session& s);        // parent or guardian
// Administrators, professionals and teachers open every step freely.
bool vortaStepFree(const Session& s);
bool vortaIsFam(const Session& s);
// A family member owns a client's workspace when it is a family home.
bool familyOwnsWorkspace(Context& ctx, const json& client);
// The family hard unlock: the typed word, trimmed and in any case, must be UNLOCK. A match is
// written to the audit log with the step's name (mark-up removed).
bool vortaFamilyUnlock(Context& ctx, std::string_view typed, std::string_view stepName);

// Administrators and the active workspace's "Backup Admin for Coverage" manage coverage.
bool mayManageCoverage(Context& ctx);
inline constexpr const char* kCoverageManagersOnly =
    "Only administrators or the designated backup delegator can manage coverage.";

// A grant is active while it is not revoked and its expiry lies ahead.
bool grantIsActive(const json& grant, int64_t nowMs);
bool hasTemporaryAccessToChild(Context& ctx, std::string_view childId, std::string_view professionalId);
json getActiveTemporaryAccess(Context& ctx, std::string_view professionalId);
json getActiveTemporaryAccessForChild(Context& ctx, std::string_view childId);
// Grants whose expiry is more than 30 days past go; recent ones stay for the audit reviewer.
void purgeExpiredTemporaryAccess(Context& ctx);

// True when the signed-in administrator may only look at this client of a clinic workspace.
bool clinicAdminViewOnly(Context& ctx, const json& client);
// The refusal a clinical action meets while clinicAdminViewOnly holds; writes `access_denied`.
inline constexpr const char* kViewOnlyMessage =
    "You can see this client, but therapy and clinical records are done only by the assigned SLP (or by someone "
    "given temporary coverage).";
json refuseViewOnly(Context& ctx, const json& client);

void registerWorkspaceCommands(CommandRegistry& reg);

}  // namespace mw
