/*
 * Ties one random data key to the accounts: the key store holds copies of it, each locked with a
 * password, a recovery code or the owner key, and opening one copy opens the vault for everybody's
 * data. At start the data is locked if a key store exists; unlockAndSignIn then finds an account
 * whose lock opens, signs it in and lets afterUnlock bring the key store up to date. The hooks
 * keep the locks in step with account changes and need the data key from the open vault to make a
 * new lock. The key store is written beneath the vault, through raw(), and its "open" entry is the
 * first-sign-in key, which stands in for accounts without a lock of their own.
 */
#include "security/vault_keys.hpp"

#include <ctime>

#include "command/context.hpp"
#include "data/therapy_db.hpp"
#include "security/accounts.hpp"
#include "security/app_lock.hpp"
#include "security/audit.hpp"
#include "crypto/crypto.hpp"
#include "security/key_store.hpp"
#include "security/password_hash.hpp"
#include "store/vault.hpp"
#include "util/base64.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// year-month-day-hour-minute-second, for the names of set-aside leftovers.
std::string stamp(int64_t ms) {
  // Milliseconds are cut to whole seconds, and the name shows local time.
  std::time_t secs = std::time_t(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as 2000-01. Fixed widths make
  // the names sort by time.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d-%02d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Goes through raw() because the key store has to be readable before the data key is known. A
// failed write is logged and the caller goes on.
void saveKeyStore(Context& ctx, const json& ks) {
  if (Status s = ctx.vault().raw().setItem(kKeyStoreKey, ks.dump()); !s)
    logLine("vault", "the key store could not be stored: " + s.message);
}

// The data is open: what was read while it was locked is read again through the vault.
void markOpen(Context& ctx) {
  ctx.session().dataUnlocked = true;
  closeDB(ctx);
  mergePendingAudit(ctx);
}

// Locks the data key with a key derived from the password and the salt and iteration count of the
// stored hash. The user's hash must therefore already belong to this password when this is called.
// A null answer means no lock could be made, and callers leave the old entry alone.
json passwordLock(Context& ctx, const std::string& dataKey, const json& user, std::string_view password) {
  auto hash = parseStrongHash(field(user, "passwordHash"));
  if (!hash) return nullptr;  // an old-format hash has no salt to lock with; the next sign-in replaces it
  return makeLock(ctx, dataKey, passwordLockKey(ctx, password, hash->salt, hash->iterations), hash->salt,
                  hash->iterations);
}

// Takes salt and iteration count from the lock itself, not from the account, so a lock still opens
// with its password after the account's hash got another salt. A malformed lock or a count of 0
// gives nothing, the same answer as a lock that does not open.
std::optional<std::string> openPasswordLock(Context& ctx, const json& lock, std::string_view password) {
  if (!lock.is_object() || !lock.contains("s") || !lock["s"].is_string()) return std::nullopt;
  auto salt = base64Decode(lock["s"].get<std::string>());
  const uint32_t it = lock.value("it", 0u);
  if (!salt || it == 0) return std::nullopt;
  return openLock(lock, passwordLockKey(ctx, password, *salt, it));
}

// Makes the key store with a fresh data key. `others` accounts without a lock yet (an older
// installation) get the first-sign-in key.
json createKeyStore(Context& ctx, bool othersWithoutLock) {
  // This key is what every later lock wraps. No account gets its own lock here: the caller adds it
  // afterwards.
  const std::string dataKey = crypto::randomBytes(crypto::kAesKeySize);
  ctx.vault().begin(dataKey);
  json ks = newKeyStore(ctx, othersWithoutLock ? std::optional<std::string>(dataKey) : std::nullopt);
  saveKeyStore(ctx, ks);
  markOpen(ctx);
  return ks;
}

// A missing or unreadable time counts as not locked out, and so does a time equal to now.
bool lockedOut(Context& ctx, const json& user) {
  auto until = parseIsoTime(field(user, "lockedUntil"));
  return until && *until > ctx.clock().nowMs();
}

// Brings the key store up to date once the vault is open and the password is proven: renews this
// account's lock, closes the first-sign-in key when it is no longer needed and drops locks of
// deleted accounts. The store is written once at the end, and only if something changed.
void afterUnlock(Context& ctx, const json& user, std::string_view password) {
  auto ks = readKeyStore(ctx);
  auto dataKey = ctx.vault().dataKey();
  if (!ks || !dataKey) return;
  const std::string id = field(user, "id");
  bool changed = false;

  auto hash = parseStrongHash(field(user, "passwordHash"));
  // The conditional yields a copy, kept alive by the reference, so the assignment to the key store
  // below does not change what is compared here.
  const json& lock = (*ks)["users"].contains(id) ? (*ks)["users"][id] : json(nullptr);
  // A differing salt means the lock was made from another hash than the present one, so it is made
  // again from the password just used.
  if (hash && (lock.is_null() || lock.value("s", "") != base64Encode(hash->salt))) {
    json fresh = passwordLock(ctx, *dataKey, user, password);
    if (!fresh.is_null()) {
      (*ks)["users"][id] = fresh;
      changed = true;
    }
  }

  json auth = loadAuthDb(ctx);
  // The first-sign-in key is closed by any administrator's sign-in, or once every account has a
  // lock. With three accounts of which two have locks, the third one's sign-in adds its lock above
  // and so closes the key here, whatever its role.
  if (!(*ks)["open"].is_null()) {
    bool everyoneLocked = true;
    for (const auto& u : auth["users"])
      if (!(*ks)["users"].contains(field(u, "id"))) everyoneLocked = false;
    if (field(user, "role") == "admin" || everyoneLocked) {
      (*ks)["open"] = nullptr;
      changed = true;
      logLine("vault", "first-sign-in key closed");
    }
  }

  // The ids are collected first and erased afterwards, because erasing during the walk would
  // invalidate the iterator.
  for (const char* map : {"users", "rc", "sq"}) {
    std::vector<std::string> gone;
    for (const auto& [uid, l] : (*ks)[map].items())
      if (!findUser(auth, uid)) gone.push_back(uid);
    for (const auto& uid : gone) (*ks)[map].erase(uid);
    changed = changed || !gone.empty();
  }
  if (changed) saveKeyStore(ctx, *ks);
  ctx.vault().sealMediaSoon();
}

// Needs the vault open already; otherwise afterUnlock finds no data key and returns without
// renewing the lock.
void finishSignIn(Context& ctx, const LoginResult& r, std::string_view password) {
  openSession(ctx, r);
  afterUnlock(ctx, r.user, password);
  Store& s = ctx.store();
  s.setItem(kLastEmailKey, field(r.user, "email"));
  afterPasswordSignIn(ctx, field(r.user, "id"));
  s.setItem("vorta_welcome_seen", "true");
}

}  // namespace

bool vaultSetAsideWithoutAccounts(Context& ctx) {
  auto ks = readKeyStore(ctx);
  if (!ks || hasAnyUsers(ctx)) return false;
  // Nobody is left who could open the old data: keep what is there aside and start afresh.
  Vault& vault = ctx.vault();
  // From here on everything is read and written through raw(), so values are copied in their
  // stored form and no key is needed.
  vault.lock();
  Store& raw = vault.raw();
  const std::string when = stamp(ctx.clock().nowMs());
  // The copies are written before anything is cleared. The key store is copied too, because the
  // sealed entries can be opened only with the locks in it.
  raw.setItem("vorta_keystore_orphan_" + when, ks->dump());
  // The log's entries, sealed as they are, in one list: kept, never lost.
  json entries = json::array();
  if (auto old = raw.getItem(kAuditLogStoreKey)) entries.push_back(*old);
  AuditQuery all;
  // Oldest first, so the saved list reads in the order of the events.
  all.newestFirst = false;
  raw.forEachAudit(all, [&](AuditRow&& r) {
    entries.push_back(std::move(r.value));
    return true;
  });
  if (!entries.empty()) raw.setItem("vorta_audit_log_orphan_" + when, entries.dump());
  raw.clearAudit();
  raw.clearRecords();
  for (const auto& key : kProtectedKeys) raw.removeItem(key);
  // Removed after the data it belongs to: this key store is what the next start looks for, so a
  // run that stopped earlier is taken up again.
  raw.removeItem(kKeyStoreKey);
  logLine("vault", "a key store without accounts was set aside (" + when + ")");
  // Ends in the same state as vaultStart without a key store: vault inactive and data marked
  // unlocked.
  vault.setActive(false);
  ctx.resetStates();
  ctx.session().dataUnlocked = true;
  return true;
}

void vaultStart(Context& ctx) {
  Vault& vault = ctx.vault();
  // Checked before the locked start, since a key store without accounts would otherwise lock the
  // data with nobody able to sign in.
  if (vaultSetAsideWithoutAccounts(ctx)) return;
  if (!readKeyStore(ctx)) {
    vault.setActive(false);
    ctx.session().dataUnlocked = true;
    return;
  }
  vault.setActive(true);
  ctx.session().dataUnlocked = false;
  ctx.store().removeItem(kSessionTokenKey);
  ctx.store().removeItem(kAppLockedKey);
  ctx.store().removeItem(kAppLockedAtKey);
}

bool vaultLocked(Context& ctx) { return ctx.vault().isLocked(); }

// The order of the checks matters: after the first one, an active vault can only be an open one,
// which is what the last check relies on.
std::optional<std::string> selfSignUpRefusal(Context& ctx) {
  if (vaultLocked(ctx)) return kLockedSignUpMessage;
  if (ctx.session().userId) return kSignedInSignUpMessage;
  // Open data with nobody signed in: a password opened it and its account choice is still open.
  if (ctx.vault().active()) return kChoicePendingSignUpMessage;
  return std::nullopt;
}

void vaultAfterCreateUser(Context& ctx, const json& user, std::string_view password, std::string_view recoveryCode) {
  auto ks = readKeyStore(ctx);
  if (!ks) {
    // The new account is already in the list, so a count of 1 means it is the first and 2 or more
    // means others exist that still lack a lock and need the first-sign-in key.
    const int accounts = int(loadAuthDb(ctx)["users"].size());
    ks = createKeyStore(ctx, accounts > 1);
  }
  auto dataKey = ctx.vault().dataKey();
  if (!dataKey) {
    logLine("vault", "an account was made while the data is locked; it gets its key at an administrator's reset");
    return;
  }
  const std::string id = field(user, "id");
  json lock = passwordLock(ctx, *dataKey, user, password);
  if (!lock.is_null()) (*ks)["users"][id] = lock;
  if (!recoveryCode.empty()) (*ks)["rc"][id] = makeCodeLock(ctx, *dataKey, recoveryCode);
  saveKeyStore(ctx, *ks);
}

void vaultAfterLogin(Context& ctx, const json& user, std::string_view password) {
  ctx.store().setItem(kLastEmailKey, field(user, "email"));
  ctx.store().setItem("vorta_welcome_seen", "true");
  afterPasswordSignIn(ctx, field(user, "id"));
  // An installation with accounts but no key store gets one at this sign-in. createKeyStore makes
  // no lock for this account; afterUnlock below adds it.
  if (!readKeyStore(ctx)) createKeyStore(ctx, loadAuthDb(ctx)["users"].size() > 1);
  if (ctx.vault().isOpen()) afterUnlock(ctx, user, password);
}

// Run this after the new hash is stored: the account is read again here and its salt goes into the
// lock. While the data is locked there is no key to wrap, so the old lock stays.
void vaultAfterPasswordChange(Context& ctx, std::string_view userId, std::string_view password) {
  auto ks = readKeyStore(ctx);
  auto dataKey = ctx.vault().dataKey();
  if (!ks || !dataKey) return;
  json auth = loadAuthDb(ctx);
  const json* user = findUser(auth, userId);
  if (!user) return;
  json lock = passwordLock(ctx, *dataKey, *user, password);
  if (lock.is_null()) return;
  (*ks)["users"][std::string(userId)] = lock;
  saveKeyStore(ctx, *ks);
}

// There is one owner entry, so the lock of a new key replaces that of the previous one.
void vaultAfterOwnerKey(Context& ctx, std::string_view key) {
  auto ks = readKeyStore(ctx);
  auto dataKey = ctx.vault().dataKey();
  if (!ks || !dataKey) return;
  (*ks)["owner"] = makeCodeLock(ctx, *dataKey, key);
  saveKeyStore(ctx, *ks);
}

// Removing locks needs no data key, so this also works while the data is locked.
void vaultAfterDeleteUser(Context& ctx, std::string_view userId) {
  auto ks = readKeyStore(ctx);
  if (!ks) return;
  for (const char* map : {"users", "rc", "sq"}) (*ks)[map].erase(std::string(userId));
  saveKeyStore(ctx, *ks);
}

// A returned key does not prove the code: the open vault and the first-sign-in key answer without
// looking at it, so the caller has to check the code itself.
std::optional<std::string> vaultKeyFromCode(Context& ctx, std::string_view userId, std::string_view code,
                                            bool ownerKey) {
  auto ks = readKeyStore(ctx);
  if (!ks) return std::nullopt;
  if (auto open = ctx.vault().dataKey()) return open;
  const std::string id(userId);
  const json& lock = ownerKey ? (*ks)["owner"] : ((*ks)["rc"].contains(id) ? (*ks)["rc"][id] : json(nullptr));
  if (auto key = openCodeLock(lock, code)) return key;
  if ((*ks)["open"].is_string())
    if (auto key = base64Decode((*ks)["open"].get<std::string>()); key && key->size() == crypto::kAesKeySize)
      return key;
  return std::nullopt;
}

// The hash of the new password must be stored before this call, as its salt is used for the lock.
// False means nothing was written: no key store, no such account, or a hash that passwordLock
// cannot use.
bool vaultLockWithNewPassword(Context& ctx, std::string_view userId, const std::string& dataKey,
                              std::string_view newPassword) {
  auto ks = readKeyStore(ctx);
  if (!ks) return false;
  json auth = loadAuthDb(ctx);
  const json* user = findUser(auth, userId);
  if (!user) return false;
  json fresh = passwordLock(ctx, dataKey, *user, newPassword);
  if (fresh.is_null()) return false;
  (*ks)["users"][std::string(userId)] = fresh;
  saveKeyStore(ctx, *ks);
  return true;
}

// Fills the entry that unlockAndSignIn and vaultKeyFromCode fall back to when an account has no
// lock or its lock does not open. afterUnlock empties it again.
void vaultAfterRestore(Context& ctx) {
  auto ks = readKeyStore(ctx);
  auto dataKey = ctx.vault().dataKey();
  if (!ks || !dataKey) return;
  (*ks)["open"] = base64Encode(*dataKey);
  saveKeyStore(ctx, *ks);
}

void vaultLock(Context& ctx) {
  Vault& vault = ctx.vault();
  // Without a key store the data has to stay marked as unlocked, so an inactive vault is left
  // untouched.
  if (!vault.active()) return;
  vault.lock();
  ctx.resetStates();
  ctx.session().dataUnlocked = false;
}

// Works in three steps: find the accounts of this address whose password fits, open the vault with
// the first of them that has a working key, then sign in or offer a choice. A user in the answer
// means signed in; success with choices means the data is open but nobody is signed in yet.
UnlockAnswer unlockAndSignIn(Context& ctx, std::string_view email, std::string_view password) {
  const std::string address = normalizeEmail(email);
  json auth = loadAuthDb(ctx);
  std::vector<json> kept;
  for (json* u : usersWithEmail(auth, address))
    if (verifyPassword(ctx, *u, password)) kept.push_back(*u);
  if (kept.empty()) {
    LoginResult r = login(ctx, address, password);  // counts the attempt and writes the audit entry
    return {r.status ? Status::failure("Email or password is incorrect.") : r.status, nullptr, {}};
  }

  auto ks = readKeyStore(ctx);
  if (!ks) return {Status::failure("Email or password is incorrect."), nullptr, {}};
  std::optional<std::string> openedBy;
  for (const json& u : kept) {
    // A locked-out account may not open the data, but another account with the same address and
    // password still may.
    if (lockedOut(ctx, u)) continue;
    const std::string id = field(u, "id");
    std::optional<std::string> dataKey;
    if ((*ks)["users"].contains(id)) dataKey = openPasswordLock(ctx, (*ks)["users"][id], password);
    // The account's own lock is tried first, then the first-sign-in key. The length is checked
    // before the vault sees the key, because the decoded text could have any size.
    if (!dataKey && (*ks)["open"].is_string()) dataKey = base64Decode((*ks)["open"].get<std::string>());
    if (dataKey && dataKey->size() == crypto::kAesKeySize && ctx.vault().open(*dataKey)) {
      openedBy = id;
      break;
    }
  }
  if (!openedBy) {
    // The ordinary login runs even though no key was found, so its own refusals come first. If it
    // succeeds, its session is ended at once, since the data is still closed.
    LoginResult r = login(ctx, address, password, field(kept[0], "id"));
    if (!r.status) return {r.status, nullptr, {}};
    logout(ctx, r.token);
    return {Status::failure(kNoKeyMessage), nullptr, {}};
  }
  markOpen(ctx);
  // The password is proven: a cancelled account choice reloads into a form that keeps the e-mail.
  ctx.store().setItem(kLastEmailKey, address);

  // Keeps the accounts that have a way to the data. If A has a lock, B has none and the
  // first-sign-in key is closed, only A remains and is signed in without a question; with that key
  // present both are offered. The account that opened the vault is always in the list, so
  // usable[0] exists.
  std::vector<json> usable;
  for (const json& u : kept) {
    const std::string id = field(u, "id");
    if (id == *openedBy || (*ks)["users"].contains(id) || (*ks)["open"].is_string()) usable.push_back(u);
  }
  if (usable.size() > 1) {
    UnlockAnswer answer{Status::success(), nullptr, {}};
    const json& orgs = listOf(loadDB(ctx), "organizations");
    for (const json& u : usable) {
      // The label is the organization's name, else the account's name, else its e-mail, so
      // accounts sharing one address can be told apart.
      std::string label;
      for (const auto& o : orgs)
        if (o.value("id", "") == field(u, "orgId")) label = o.value("name", "");
      if (label.empty()) label = field(u, "name");
      if (label.empty()) label = field(u, "email");
      answer.choices.push_back({field(u, "id"), label});
    }
    return answer;
  }
  LoginResult r = login(ctx, address, password, field(usable[0], "id"));
  if (!r.status) return {r.status.message.empty() ? Status::failure("Sign-in failed.") : r.status, nullptr, {}};
  finishSignIn(ctx, r, password);
  return {Status::success(), r.user, {}};
}

bool vaultMinuteCheck(Context& ctx) {
  // The vault is tested first, so the PIN lock's age is not even looked at while the data is
  // closed. The event goes out only after the full lock happened.
  if (!ctx.vault().isOpen() || !fullLockIfDue(ctx)) return false;
  ctx.emit("locked", json{{"reason", "pin-lock-limit"}});
  return true;
}

}  // namespace mw
