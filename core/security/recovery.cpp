/*
 * Resets a forgotten password with a recovery code or the Owner Recovery Key, and creates that
 * owner key. Both resets run the same way: prove the secret against its stored hash, save the new
 * password, write the audit entry, then have relockAfterReset open the data key with the same
 * secret and lock it under the new password. A failed relock does not undo the reset; it only
 * changes the message. The plain code or key is therefore needed to the end, not just its hash.
 */
#include "security/recovery.hpp"

#include "command/context.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "security/codes.hpp"
#include "crypto/crypto.hpp"
#include "security/key_store.hpp"
#include "security/vault_keys.hpp"
#include "util/log.hpp"

namespace mw {
namespace {

void audit(Context& ctx, const AuditEntry& entry) {
  if (Status s = addAuditEntry(ctx, entry); !s) logLine("auth", "an audit entry could not be written: " + s.message);
}

// Parsing without exceptions gives a discarded value for broken text, which is not an object, so
// absent and unreadable records both come back as an empty object.
json loadSystemRecord(Context& ctx) {
  auto text = ctx.store().getItem(kSystemKey);
  json sys = text ? json::parse(*text, nullptr, false) : json::object();
  return sys.is_object() ? sys : json::object();
}

// With a key store, the code must open the data key for the new password, else the data stays
// closed to this account. Without one there is nothing to lock.
bool relockAfterReset(Context& ctx, std::string_view userId, std::string_view code, bool ownerKey,
                      std::string_view newPassword) {
  if (!readKeyStore(ctx)) return true;
  auto dataKey = vaultKeyFromCode(ctx, userId, code, ownerKey);
  if (!dataKey) {
    logLine("vault", ownerKey ? "the Owner Recovery Key opened no lock of the client data"
                              : "the recovery code opened no lock of the client data");
    return false;
  }
  // The new password's hash must already be stored by now, because a password lock is made with
  // the salt and count of the account's hash.
  return vaultLockWithNewPassword(ctx, userId, *dataKey, newPassword);
}

}  // namespace

Status recoverWithCode(Context& ctx, std::string_view email, std::string_view code, std::string_view newPassword) {
  json db = loadAuthDb(ctx);
  const auto accounts = usersWithEmail(db, normalizeEmail(email));
  if (accounts.empty()) return Status::failure("No account found with that email.");
  // One person may hold several accounts with one e-mail, each with its own code: the code
  // picks the account.
  const json* withCode = nullptr;
  const std::string typed = recoveryCodeHash(code);
  for (const json* u : accounts) {
    // Accounts without a code are skipped, so they can neither match nor be named in the failure
    // entry.
    if (field(*u, "recoveryHash").empty()) continue;
    // Remembers the first account that has a code. If none matches, the single recover_failed
    // entry is written against it; if it stays null, the answer is that no code is set.
    if (!withCode) withCode = u;
    if (crypto::equalSecrets(field(*u, "recoveryHash"), typed)) {
      const json user = *u;
      if (Status s = updateUserPassword(ctx, field(user, "id"), newPassword); !s) return s;
      // Written before the relock, so the entry records the password reset even when the client
      // data stays closed.
      audit(ctx, auditAs(user, "recover_success", "Password reset via recovery code"));
      // The code also opens the account's lock of the client data, which is locked again with
      // the new password.
      if (!relockAfterReset(ctx, field(user, "id"), code, false, newPassword))
        return Status{true, "Password reset. To open the locked client data, your administrator must use “Reset "
                            "password” for your account once."};
      return Status{true, "Password reset. You can now sign in."};
    }
  }
  if (!withCode) return Status::failure("No recovery code is set on this account.");
  audit(ctx, auditAs(*withCode, "recover_failed", "Wrong recovery code"));
  return Status::failure("Recovery code is incorrect.");
}

std::optional<std::string> createOwnerKey(Context& ctx) {
  const std::string key = makeOwnerRecoveryKey();
  // Starting from the stored record keeps its other settings; only the key hash is replaced on a
  // later call.
  json sys = loadSystemRecord(ctx);
  const SystemSettings defaults;
  sys["ownerRecoveryKeyHash"] = ownerKeyHash(key);
  // Indexing adds a null when the field is missing, which fails is_string, so one test covers both
  // a missing and a malformed time. An existing time text stays.
  if (!sys["installedAt"].is_string()) sys["installedAt"] = isoTime(ctx.clock().nowMs());
  if (!sys.contains("sessionTimeoutMinutes")) sys["sessionTimeoutMinutes"] = defaults.sessionTimeoutMinutes;
  if (!sys.contains("maxFailedAttempts")) sys["maxFailedAttempts"] = defaults.maxFailedAttempts;
  if (!sys.contains("lockoutMinutes")) sys["lockoutMinutes"] = defaults.lockoutMinutes;
  // The hash is stored before the vault learns of the key. On failure the key is dropped unseen,
  // so nobody holds a sheet with a key that verifyOwnerKey would refuse.
  if (Status s = ctx.store().setItem(kSystemKey, sys.dump()); !s) {
    logLine("auth", "the Owner Recovery Key could not be stored: " + s.message);
    return std::nullopt;
  }
  vaultAfterOwnerKey(ctx, key);
  return key;
}

bool verifyOwnerKey(Context& ctx, std::string_view key) {
  const auto stored = loadSystemSettings(ctx).ownerRecoveryKeyHash;
  // Without a stored hash the answer is false before anything is compared.
  return stored && crypto::equalSecrets(*stored, ownerKeyHash(key));
}

Status resetAdminWithOwnerKey(Context& ctx, std::string_view key, std::string_view email,
                              std::string_view newPassword) {
  const std::string address = normalizeEmail(email);
  // The key is tested before any account is looked up, so a wrong key gets the same answer whether
  // or not the e-mail exists. That is also why the entry below carries just the typed address and
  // no account.
  if (!verifyOwnerKey(ctx, key)) {
    AuditEntry e;
    e.userEmail = address;
    e.action = "owner_recover_failed";
    e.details = "Wrong owner key";
    audit(ctx, e);
    return Status::failure("Owner Recovery Key is incorrect.");
  }
  json db = loadAuthDb(ctx);
  for (const json* u : usersWithEmail(db, address)) {
    // One e-mail may belong to several accounts; the first administrator among them is reset and
    // the loop ends there.
    if (field(*u, "role") != "admin") continue;
    const json admin = *u;
    if (Status s = updateUserPassword(ctx, field(admin, "id"), newPassword); !s) return s;
    audit(ctx, auditAs(admin, "owner_recover_success", "Admin password reset via Owner Recovery Key"));
    if (!relockAfterReset(ctx, field(admin, "id"), key, true, newPassword))
      return Status{true, "Password reset, but this Owner Key was made before the data lock: sign in with another "
                          "administrator, or use your Recovery Code."};
    return Status{true, "Administrator password reset. You can now sign in."};
  }
  return Status::failure("No administrator account with that email.");
}

}  // namespace mw
