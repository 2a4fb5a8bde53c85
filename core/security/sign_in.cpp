/*
 * Checks passwords, keeps the list of sessions and ties one of them to this window. The form
 * enters through signInWithForm, which finds the matching accounts, lets login do the counting and
 * create the session, and hands the result to openSession. Accounts and sessions live together in
 * the auth database, which is loaded afresh by each function that needs it and saved whole after a
 * change. The window's own token is held in OpenSessionState and, for a reload, in the store;
 * resumeOpenSession reads both, and closeOpenSession clears both.
 */
#include "security/sign_in.hpp"

#include "command/context.hpp"
#include "data/ids.hpp"
#include "data/therapy_db.hpp"
#include "data/lookup.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "crypto/crypto.hpp"
#include "security/password_hash.hpp"
#include "store/vault.hpp"
#include "security/vault_keys.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

constexpr int64_t kMinuteMs = 60'000;

struct OpenSessionState {
  std::string token;  // empty: this window has no open session
};

// Shared by the unknown address and the wrong password, so the answer does not tell which it was.
const char* kIncorrect = "Email or password is incorrect.";

std::string pickerLabel(Context& ctx, const json& user) {
  const std::string orgId = field(user, "orgId");
  if (const json* org = findById(listOf(loadDB(ctx), "organizations"), orgId); org && !field(*org, "name").empty())
    return field(*org, "name");
  // Without a named organization, the kind of workspace is worked out from the id alone.
  switch (workspaceKind(json{{"id", orgId}})) {
    case WorkspaceKind::Clinic: return "Clinic — " + roleWord(field(user, "role"));
    case WorkspaceKind::PrivatePractice: return "Private practice — " + roleWord(field(user, "role"));
    case WorkspaceKind::Classroom: return "Classroom — " + roleWord(field(user, "role"));
    default: return roleWord(field(user, "role"));
  }
}

void audit(Context& ctx, const AuditEntry& entry) {
  if (Status s = addAuditEntry(ctx, entry); !s) logLine("auth", "an audit entry could not be written: " + s.message);
}

// When the session last saw activity; nothing when it has no readable time.
std::optional<int64_t> lastActivityMs(const json& session) {
  // createdAt stands in when lastActivity is missing or unreadable.
  for (const char* name : {"lastActivity", "createdAt"})
    if (auto t = parseIsoTime(field(session, name))) return t;
  return std::nullopt;
}

}  // namespace

LoginResult login(Context& ctx, std::string_view email, std::string_view password,
                  const std::optional<std::string>& targetUserId) {
  auto refuse = [](std::string message) { return LoginResult{Status::failure(std::move(message)), {}, {}}; };
  const SystemSettings settings = loadSystemSettings(ctx);
  const std::string address = normalizeEmail(email);
  json db = loadAuthDb(ctx);
  // Points into `db`, so changes made through it are what saveAuthDb writes.
  json* user = nullptr;
  if (targetUserId) {
    user = findUser(db, *targetUserId);
  } else if (auto all = usersWithEmail(db, address); !all.empty()) {
    user = all.front();
  }
  if (!user) {
    // An unknown address has no hash to verify, so a derivation is spent in its place. Only the
    // audit entry says that the e-mail was not found.
    spendDecoyDerivation(ctx, password);
    AuditEntry e;
    e.userEmail = address;
    e.action = "login_failed";
    e.details = "No such email";
    audit(ctx, e);
    return refuse(kIncorrect);
  }

  const int64_t now = ctx.clock().nowMs();
  // Comes before the password check, so attempts during the lock neither count as failures nor
  // prolong it. A missing or unreadable time means not locked.
  if (auto until = parseIsoTime(field(*user, "lockedUntil")); until && *until > now) {
    // Rounds up: 90 seconds left give 149999 / 60000 = 2 minutes.
    const int64_t minutes = (*until - now + kMinuteMs - 1) / kMinuteMs;
    audit(ctx, auditAs(*user, "login_locked", "Attempt while locked (" + std::to_string(minutes) + " min remaining)"));
    return refuse("Account is locked. Try again in " + std::to_string(minutes) + " minute(s).");
  }

  if (!verifyPassword(ctx, *user, password)) {
    const int failures = (*user).value("failedAttempts", 0) + 1;
    // With a limit of 5 and 4 failures stored, this attempt locks the account. The count restarts
    // at 0, so the full number of tries is there again after the lock.
    if (failures >= settings.maxFailedAttempts) {
      (*user)["lockedUntil"] = isoTime(now + settings.lockoutMinutes * kMinuteMs);
      (*user)["failedAttempts"] = 0;
      saveAuthDb(ctx, db);
      audit(ctx, auditAs(*user, "account_locked",
                         "Locked after " + std::to_string(settings.maxFailedAttempts) + " failed attempts"));
      return refuse("Too many failed attempts. Account locked for " + std::to_string(settings.lockoutMinutes) +
                    " minutes.");
    }
    (*user)["failedAttempts"] = failures;
    saveAuthDb(ctx, db);
    audit(ctx, auditAs(*user, "login_failed", "Wrong password (attempt " + std::to_string(failures) + ")"));
    return refuse(kIncorrect);
  }

  // The hash can be replaced only here, where the plain password is at hand and has just proved
  // right.
  if (!isStrongHash(field(*user, "passwordHash"))) (*user)["passwordHash"] = makePasswordHash(ctx, password);
  (*user)["failedAttempts"] = 0;
  (*user)["lockedUntil"] = nullptr;
  (*user)["lastLogin"] = isoTime(now);
  // A program closed without signing out leaves its session behind: the timed-out ones go here.
  const int64_t timeoutMs = settings.sessionTimeoutMinutes * kMinuteMs;
  // Covers the sessions of all accounts, not just this one. erase returns the next element, so the
  // loop steps forward only when it keeps one; a session without a readable time goes too.
  for (auto it = db["sessions"].begin(); it != db["sessions"].end();) {
    const auto last = lastActivityMs(*it);
    if (!last || now - *last > timeoutMs) it = db["sessions"].erase(it);
    else ++it;
  }
  const std::string token = "sess_" + toBase36(uint64_t(now)) + crypto::hex(crypto::randomBytes(12));
  db["sessions"][token] = {{"userId", field(*user, "id")}, {"createdAt", isoTime(now)}, {"lastActivity", isoTime(now)}};
  // One save carries the new hash, the cleared count, the swept list and the new session. If it
  // fails, the token would be unknown to later lookups, so the sign-in is refused.
  if (Status s = saveAuthDb(ctx, db); !s) return refuse(s.message);
  audit(ctx, auditAs(*user, "login", "Signed in"));
  return {Status::success(), token, *user};
}

// Does not look at the time-out: a caller that cares must ask isSessionExpired as well, as
// resumeOpenSession does.
std::optional<json> getSessionUser(Context& ctx, std::string_view token) {
  json db = loadAuthDb(ctx);
  auto it = db["sessions"].find(std::string(token));
  if (it == db["sessions"].end()) return std::nullopt;
  json* user = findUser(db, field(*it, "userId"));
  return user ? std::optional<json>(*user) : std::nullopt;
}

// Moves the time from which isSessionExpired and the sweep in login count. A session that is gone
// is not created again.
void touchSession(Context& ctx, std::string_view token) {
  json db = loadAuthDb(ctx);
  auto it = db["sessions"].find(std::string(token));
  if (it == db["sessions"].end()) return;
  (*it)["lastActivity"] = isoTime(ctx.clock().nowMs());
  saveAuthDb(ctx, db);
}

bool isSessionExpired(Context& ctx, std::string_view token) {
  json db = loadAuthDb(ctx);
  auto it = db["sessions"].find(std::string(token));
  if (it == db["sessions"].end()) return true;
  const auto last = lastActivityMs(*it);
  // Exactly at the limit the session still holds: with 15 minutes, 900000 ms pass and 900001 ms do
  // not.
  return !last || ctx.clock().nowMs() - *last > loadSystemSettings(ctx).sessionTimeoutMinutes * kMinuteMs;
}

void logout(Context& ctx, std::string_view token) {
  json db = loadAuthDb(ctx);
  auto it = db["sessions"].find(std::string(token));
  if (it == db["sessions"].end()) return;
  // The session names the account for the audit entry, so this has to come before the erase. If
  // the account no longer exists, the session is removed without an entry.
  if (const json* user = findUser(db, field(*it, "userId"))) audit(ctx, auditAs(*user, "logout", "Signed out"));
  db["sessions"].erase(it);
  saveAuthDb(ctx, db);
}

// Expects a successful LoginResult, as its status is not checked. dataUnlocked is left alone,
// since it does not belong to the person signing in.
void openSession(Context& ctx, const LoginResult& signedIn) {
  Session& s = ctx.session();
  const json& u = signedIn.user;
  s.userId = field(u, "id");
  s.role = field(u, "role");
  s.name = field(u, "name");
  s.email = field(u, "email");
  s.selfRegistered = u.value("selfRegistered", false) == true;
  s.orgId = u.contains("orgId") && u["orgId"].is_string() ? std::optional(field(u, "orgId")) : std::nullopt;
  s.professionalId =
      u.contains("professionalId") && u["professionalId"].is_string() ? std::optional(field(u, "professionalId")) : std::nullopt;
  ctx.state<OpenSessionState>().token = signedIn.token;
  if (Status st = ctx.store().setItem(kSessionTokenKey, signedIn.token); !st)
    logLine("auth", "the open session could not be kept for a reload: " + st.message);
}

std::optional<std::string> openToken(Context& ctx) {
  const std::string& token = ctx.state<OpenSessionState>().token;
  return token.empty() ? std::nullopt : std::optional(token);
}

void closeOpenSession(Context& ctx) {
  // Only the person is forgotten. Whether the data is unlocked carries over, and locking it is a
  // separate step in signOut.
  const bool unlocked = ctx.session().dataUnlocked;
  ctx.session() = Session{};
  ctx.session().dataUnlocked = unlocked;
  ctx.state<OpenSessionState>().token.clear();
  ctx.store().removeItem(kSessionTokenKey);
}

bool signOut(Context& ctx) {
  // logout needs the token, which closeOpenSession clears, so it goes first.
  if (auto token = openToken(ctx)) logout(ctx, *token);
  closeOpenSession(ctx);
  vaultLock(ctx);
  return ctx.vault().active();
}

std::optional<json> resumeOpenSession(Context& ctx, bool* expired) {
  *expired = false;
  std::string token = ctx.state<OpenSessionState>().token;
  // After a reload the window's own state is empty, and the stored token takes over.
  if (token.empty()) token = ctx.store().getItem(kSessionTokenKey).value_or("");
  if (token.empty()) return std::nullopt;
  auto user = getSessionUser(ctx, token);
  if (!user) {
    closeOpenSession(ctx);  // the account or its session is gone: nothing to resume
    return std::nullopt;
  }
  // An open token is not cleared on a time-out, so sessionRefusal keeps refusing until someone
  // signs in again.
  if (isSessionExpired(ctx, token)) {
    *expired = true;
    return std::nullopt;
  }
  // Asked once a second by the shell: only a session not yet open here is opened (and stored).
  if (ctx.state<OpenSessionState>().token != token || ctx.session().userId != field(*user, "id"))
    openSession(ctx, {Status::success(), token, *user});
  return user;
}

// Nothing means either a live session or nobody signed in, so it is no proof of a sign-in.
std::optional<std::string> sessionRefusal(Context& ctx) {
  auto token = openToken(ctx);
  if (!token || !isSessionExpired(ctx, *token)) return std::nullopt;
  return "Your session has timed out. Please sign in again.";
}

SignInAnswer signInWithForm(Context& ctx, std::string_view email, std::string_view password) {
  const std::string address = normalizeEmail(email);
  json db = loadAuthDb(ctx);
  std::vector<json> kept;
  // Does not stop at the first match, because the picker needs every account that the password
  // fits.
  for (json* u : usersWithEmail(db, address))
    if (verifyPassword(ctx, *u, password)) kept.push_back(*u);

  // Nothing is saved in this case: the session is created only by a later login with the chosen
  // account's id.
  if (kept.size() > 1) {
    SignInAnswer answer{Status::success(), nullptr, {}};
    for (const json& u : kept) answer.choices.push_back({field(u, "id"), pickerLabel(ctx, u)});
    return answer;
  }
  // No match still goes through `login`, so that the wrong password counts towards the lock-out.
  LoginResult r = kept.empty() ? login(ctx, address, password) : login(ctx, address, password, field(kept[0], "id"));
  // With a single match, login verifies again and applies the lock-out, so a right password for a
  // locked account also ends here.
  if (!r.status) return {r.status, nullptr, {}};
  openSession(ctx, r);
  return {Status::success(), r.user, {}};
}

}  // namespace mw
