/*
 * Lets the signed-in person change their password, answer the terms and delete their account, with
 * the session's userId naming the account. The functions return a Status that carries the refusal,
 * and do their checks before the first write. Deletion spans two stores: changeDB saves the client
 * records first, then saveAuthDb saves accounts and sessions, then the vault drops the deleted
 * accounts. Audit entries take their user from the session, so they are written before signOut.
 */
#include "security/own_account.hpp"

#include <algorithm>
#include <set>

#include "command/context.hpp"
#include "data/therapy_db.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "security/password_rules.hpp"
#include "security/sign_in.hpp"
#include "security/terms.hpp"
#include "security/vault_keys.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

// A failed audit write goes to the log and not to the caller, because the change it describes has
// already been saved or is about to happen anyway.
void audit(Context& ctx, std::string_view action, std::string_view details) {
  if (Status s = logAction(ctx, action, "user", ctx.session().userId.value_or(""), ctx.session().name, details); !s)
    logLine("auth", "an audit entry could not be written: " + s.message);
}

// Case and outer white space don't matter: " delete " passes, "DELETE!" does not.
bool typedDelete(std::string_view typed) { return asciiUpper(trimmed(typed)) == "DELETE"; }

// Indexing a json object with a missing key yields null, so the array test lets callers pass
// db["children"] without looking first. The order of the remaining entries is kept.
template <class Pred>
void eraseIf(json& list, Pred pred) {
  if (!list.is_array()) return;
  list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
}

}  // namespace

Status changeOwnPassword(Context& ctx, std::string_view current, std::string_view next, std::string_view confirm) {
  const std::string id = ctx.session().userId.value_or("");
  json db = loadAuthDb(ctx);
  const json* user = findUser(db, id);
  if (!user) return Status::failure("Account not found.");
  if (!verifyPassword(ctx, *user, current)) return Status::failure("Current password is incorrect.");
  // Reuse of the current password is refused here only while mustChangePw is set. The comparison
  // is on plain text, which works because verifyPassword has just accepted current.
  if (user->value("mustChangePw", false) && next == current)
    return Status::failure("Please choose a NEW password — not the temporary one.");
  if (const PasswordVerdict v = vortaPwCheck(next, field(*user, "email")); !v.ok)
    return Status::failure(strongerPasswordMessage(v, true));
  if (next.size() < 8) return Status::failure("New password must be 8+ characters.");
  if (next != confirm) return Status::failure("Passwords do not match.");
  if (Status s = updateUserPassword(ctx, id, next); !s) return s;
  audit(ctx, "change_own_password", "Password changed by user");
  return Status{true, "Password changed."};
}

Status acceptTerms(Context& ctx) {
  const std::string id = ctx.session().userId.value_or("");
  // The version is stored beside the time, so the record shows which text was accepted. The audit
  // entry follows only when this save succeeds.
  if (Status s = updateUser(ctx, id, {{"termsAccepted", {{"version", kTermsVersion}, {"at", isoTime(ctx.clock().nowMs())}}}});
      !s)
    return s;
  audit(ctx, "terms_accepted", "Accepted the terms (" + std::string(kTermsVersion) + ")");
  return Status::success();
}

void declineTerms(Context& ctx) {
  audit(ctx, "terms_declined", "Declined the terms (" + std::string(kTermsVersion) + ")");
  signOut(ctx);
}

Status checkDeleteMyAccount(Context& ctx, std::string_view typed, std::string_view password) {
  if (!typedDelete(typed)) return Status::failure("Type DELETE exactly.");
  const std::string id = ctx.session().userId.value_or("");
  if (!verifyPassword(ctx, std::string_view(id), password)) return Status::failure("Password is incorrect.");
  return Status::success();
}

Status deleteMyAccount(Context& ctx, std::string_view typed, std::string_view password, std::string_view typedAgain) {
  if (Status s = checkDeleteMyAccount(ctx, typed, password); !s) return s;
  if (!typedDelete(typedAgain)) return Status::failure("Type DELETE exactly.");

  const std::string id = ctx.session().userId.value_or("");
  json auth = loadAuthDb(ctx);
  const json* me = findUser(auth, id);
  if (!me) return Status::failure("Account not found.");
  // Role and professional id are copied out now because me points into auth["users"], whose
  // elements move when accounts are erased further down.
  const bool meFamily = isFamilyRole(field(*me, "role"));
  const std::string professionalId = field(*me, "professionalId");

  std::set<std::string> owned;
  if (const std::string orgId = field(*me, "orgId"); !orgId.empty()) {
    bool otherStaff = false, otherFamily = false;
    for (const json& u : auth["users"]) {
      if (field(u, "id") == id || field(u, "orgId") != orgId) continue;
      (isFamilyRole(field(u, "role")) ? otherFamily : otherStaff) = true;
    }
    // The workspace goes when nobody else is in it, or when a staff member leaves only families
    // behind. A therapist with two parent accounts takes it along; a parent leaves it standing
    // while another parent or any staff account remains. An empty orgId never gets into owned, so
    // records without a workspace don't match by accident.
    if (!otherStaff && !(meFamily && otherFamily)) owned.insert(orgId);
  }

  // The records first: when they cannot be saved, the account is still there to try again.
  std::set<std::string> goneProfessionals;
  Status records = changeDB(ctx, [&](json& db) {
    for (const json& p : listOf(db, "professionals"))
      if (owned.count(field(p, "orgId")) || field(p, "userId") == id ||
          (!professionalId.empty() && field(p, "id") == professionalId))
        goneProfessionals.insert(field(p, "id"));
    // The ids were collected beforehand because the care-team pass below still needs them after
    // the professional records are gone.
    eraseIf(db["professionals"], [&](const json& p) { return goneProfessionals.count(field(p, "id")) > 0; });
    eraseIf(db["children"], [&](const json& c) { return owned.count(field(c, "orgId")) > 0; });
    eraseIf(db["organizations"], [&](const json& o) { return owned.count(field(o, "id")) > 0; });
    for (json& c : db["children"])
      if (c.is_object() && c.contains("assignedProfessionals"))
        eraseIf(c["assignedProfessionals"], [&](const json& pid) {
          // The type test comes first: get<std::string> throws on an entry that is not a string.
          return pid.is_string() && goneProfessionals.count(pid.get<std::string>()) > 0;
        });
  });
  if (!records) return records;

  auto gone = [&](const json& u) {
    return field(u, "id") == id || (owned.count(field(u, "orgId")) && isFamilyRole(field(u, "role")));
  };
  // Sessions and vault entries are found by account id, so the ids must be gathered before the
  // accounts are erased.
  std::set<std::string> goneIds;
  for (const json& u : auth["users"])
    if (gone(u)) goneIds.insert(field(u, "id"));
  eraseIf(auth["users"], gone);
  // erase returns the iterator after the removed session, so the loop advances by itself only when
  // it keeps one.
  for (auto it = auth["sessions"].begin(); it != auth["sessions"].end();) {
    if (goneIds.count(field(it.value(), "userId"))) it = auth["sessions"].erase(it);
    else ++it;
  }
  // The vault is touched only after this save, so a failure here leaves the remaining accounts'
  // and this account's locks as they were.
  if (Status s = saveAuthDb(ctx, auth); !s) return s;
  for (const std::string& gone : goneIds) vaultAfterDeleteUser(ctx, gone);

  audit(ctx, "delete_account", "User permanently deleted their account.");
  signOut(ctx);
  return Status{true, "Your account and all associated data have been permanently deleted."};
}

}  // namespace mw
