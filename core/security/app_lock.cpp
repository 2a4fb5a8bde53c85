/*
 * Puts a PIN screen over a signed-in session and decides when it opens again or turns into a full
 * sign-out. The lock is kept in the store as a flag and a start time, next to a wrong-PIN count
 * per account. lockApp sets the flag and the time. A right PIN, or a new PIN backed by the
 * password, clears them through openAgain, while fullLock and the fourth wrong PIN clear them and
 * sign the person out. Log entries are written before signOut, because logAction takes the person
 * from the session.
 */
#include "security/app_lock.hpp"

#include "command/context.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "security/sign_in.hpp"
#include "store/vault.hpp"
#include "security/vault_keys.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

std::string failKey(std::string_view userId) { return kPinFailPrefix + std::string(userId); }

int pinFailures(Context& ctx, std::string_view userId) {
  // Anything but one to three digits counts as no failures, which also keeps std::stoi from
  // throwing: "2" gives 2, while "" and "x1" give 0.
  const std::string text = ctx.store().getItem(failKey(userId)).value_or("0");
  return text.find_first_not_of("0123456789") == std::string::npos && !text.empty() && text.size() < 4
             ? std::stoi(text)
             : 0;
}

bool fiveDigits(std::string_view pin) {
  return pin.size() == 5 && pin.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<int64_t> lockedAtMs(Context& ctx) {
  const std::string text = ctx.store().getItem(kAppLockedAtKey).value_or("");
  // Up to 18 digits always fit in int64_t, so std::stoll below cannot overflow. Damaged text
  // counts as no time at all.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoll(text);
}

// The lock screen is gone: the PIN (or the password) proved who is at the computer.
void openAgain(Context& ctx, std::string_view userId) {
  Store& s = ctx.store();
  s.removeItem(failKey(userId));
  s.removeItem(kAppLockedKey);
  s.removeItem(kAppLockedAtKey);
  if (auto token = openToken(ctx)) touchSession(ctx, *token);
}

// Answers a copy, because findUser points into the local database, which is gone on return.
// Nothing comes back either when the session names an account that no longer exists.
std::optional<json> signedInAccount(Context& ctx) {
  if (!ctx.session().userId) return std::nullopt;
  json auth = loadAuthDb(ctx);
  const json* user = findUser(auth, *ctx.session().userId);
  return user ? std::optional<json>(*user) : std::nullopt;
}

}  // namespace

bool fullLockIfDue(Context& ctx) {
  if (!appLocked(ctx)) return false;
  auto at = lockedAtMs(ctx);
  // A lock without a readable start time is left alone. Locked at 1,000,000 ms, the screen stays a
  // PIN lock at 2,799,999 and becomes a full lock at 2,800,000.
  if (!at || ctx.clock().nowMs() - *at < kFullLockAfterMs) return false;
  fullLock(ctx);
  return true;
}

bool appLocked(Context& ctx) { return ctx.store().getItem(kAppLockedKey).value_or("") == "true"; }

bool canPinLock(const json& user) { return !field(user, "pinHash").empty(); }

Status lockApp(Context& ctx) {
  if (!ctx.session().userId) return Status::failure("Please sign in first.");
  if (appLocked(ctx)) return Status::success();
  Store& s = ctx.store();
  // The time is written before the flag, because fullLockIfDue does nothing for a lock without a
  // readable time.
  if (!lockedAtMs(ctx)) s.setItem(kAppLockedAtKey, std::to_string(ctx.clock().nowMs()));
  if (Status st = s.setItem(kAppLockedKey, "true"); !st) return st;
  logAction(ctx, "app_locked", {}, {}, {}, "App screen locked manually or by inactivity.");
  return Status::success();
}

LockAnswer unlockApp(Context& ctx, std::string_view typed) {
  auto user = signedInAccount(ctx);
  if (!user) return {Status::failure("Please sign in first."), {}, true, ctx.vault().active()};
  const std::string pin = trimmed(typed);
  // Too short an entry is not counted as a try. Longer ones that are not exactly five digits, such
  // as "123456" or "12a45", are.
  if (pin.size() < 5) return {Status::failure("Please enter all 5 digits."), {}};
  const std::string id = field(*user, "id");
  if (fiveDigits(pin) && verifyPin(ctx, id, pin)) {
    openAgain(ctx, id);
    logAction(ctx, "app_unlocked", {}, {}, {}, "App unlocked with PIN.");
    return {Status::success(), {}};
  }
  // The count includes this try: with 2 stored it is the third and 1 is left, with 3 stored it is
  // the fourth and blocks the PIN.
  const int wrong = pinFailures(ctx, id) + 1;
  logAction(ctx, "pin_wrong", {}, {}, {},
            "Wrong PIN on the lock screen (" + std::to_string(wrong) + " of " + std::to_string(kPinTries) + ")");
  if (wrong >= kPinTries) {
    logAction(ctx, "pin_blocked", {}, {}, {},
              std::to_string(kPinTries) + " wrong PINs — PIN blocked, full sign-in required");
    // The count goes as well, so the account does not come back from a new sign-in with its PIN
    // already used up.
    ctx.store().removeItem(failKey(id));
    ctx.store().removeItem(kAppLockedKey);
    ctx.store().removeItem(kAppLockedAtKey);
    const bool reload = signOut(ctx);
    return {Status::failure("The PIN was wrong " + std::to_string(kPinTries) +
                            " times, so it is <b>blocked</b> for safety.\nPlease sign in again with your password."),
            "🔒 PIN blocked", true, reload};
  }
  ctx.store().setItem(failKey(id), std::to_string(wrong));
  const int left = kPinTries - wrong;
  return {Status::failure("Incorrect PIN. " + std::to_string(left) + (left == 1 ? " try" : " tries") +
                          " left before the PIN is blocked."),
          {}};
}

Status verifyPasswordForPinReset(Context& ctx, std::string_view password) {
  auto user = signedInAccount(ctx);
  if (!user) return Status::failure("Please sign in first.");
  if (password.empty()) return Status::failure("Please enter your login password.");
  if (!verifyPassword(ctx, *user, password)) return Status::failure("Incorrect password. Please try again.");
  return Status::success();
}

Status saveNewPin(Context& ctx, std::string_view password, std::string_view typedPin, std::string_view typedConfirm) {
  if (Status s = verifyPasswordForPinReset(ctx, password); !s) return s;
  // The PIN stays text from here on, so "00420" keeps its leading zeros.
  const std::string pin = trimmed(typedPin);
  if (!fiveDigits(pin)) return Status::failure("PIN must be exactly 5 digits.");
  if (pin != trimmed(typedConfirm)) return Status::failure("The two PINs do not match. Please try again.");
  // The session surely holds a user here, since verifyPasswordForPinReset fails without one.
  const std::string id = *ctx.session().userId;
  if (!updateUserPin(ctx, id, pin)) return Status::failure("Could not save new PIN. Please try again.");
  openAgain(ctx, id);
  logAction(ctx, "pin_reset", {}, {}, {}, "PIN reset via password verification on lock screen");
  return Status{true, "PIN Updated Successfully"};
}

bool fullLock(Context& ctx) {
  logAction(ctx, "app_full_lock", {}, {}, {},
            "PIN lock for " + std::to_string(kFullLockAfterMs / 60000) + " minutes — full lock, sign-in needed");
  ctx.windowStore()[kFullLockNoteKey] = "1";
  ctx.store().removeItem(kAppLockedKey);
  ctx.store().removeItem(kAppLockedAtKey);
  return signOut(ctx);
}

WatchAnswer watchSession(Context& ctx) {
  auto user = signedInAccount(ctx);
  if (!user) return {"signed-out", {}, {}, false};
  // Comes before the expiry check, so that a lock already 30 minutes old ends in a sign-out
  // instead of being answered as "locked" below.
  if (fullLockIfDue(ctx)) return {"full-lock", {}, {}, ctx.vault().active()};
  auto token = openToken(ctx);
  if (token && isSessionExpired(ctx, *token)) {
    if (!canPinLock(*user)) {
      const bool reload = signOut(ctx);
      return {"signed-out", "Signed out", "Your session has expired due to inactivity. Please sign in again.", reload};
    }
    // Touching the session keeps the next check from finding it expired again. lockApp leaves the
    // start time of a lock that is already up alone, so this does not put off the full lock.
    touchSession(ctx, *token);
    lockApp(ctx);
  }
  // Asks the store again instead of assuming that lockApp succeeded.
  return {appLocked(ctx) ? "locked" : "open", {}, {}, false};
}

bool lockTimedOutSession(Context& ctx) {
  if (vaultLocked(ctx)) return false;
  auto token = ctx.store().getItem(kSessionTokenKey);
  if (!token || token->empty() || !isSessionExpired(ctx, *token)) return false;
  auto user = getSessionUser(ctx, *token);
  if (!user || !canPinLock(*user)) return false;
  // The order matters: the session is touched before resumeOpenSession, which can report it as
  // expired, and resumed before the two calls below, because lockApp refuses without a signed-in
  // person and the full-lock entry needs one to name.
  touchSession(ctx, *token);
  bool expired = false;
  if (!resumeOpenSession(ctx, &expired)) return false;
  // A full lock has just signed the person out, so there is no PIN-locked session to report.
  if (fullLockIfDue(ctx)) return false;
  return lockApp(ctx).ok;
}

void afterPasswordSignIn(Context& ctx, std::string_view userId) {
  Store& s = ctx.store();
  s.removeItem(failKey(userId));
  s.removeItem(kAppLockedKey);
  s.removeItem(kAppLockedAtKey);
  ctx.windowStore().erase(kFullLockNoteKey);
}

std::optional<std::string> appLockRefusal(Context& ctx) {
  // The flag alone refuses nothing; someone must be signed in too, so a leftover flag does not get
  // in the way of signing in.
  if (!ctx.session().userId || !appLocked(ctx)) return std::nullopt;
  return "The app is locked. Enter your PIN to unlock it.";
}

}  // namespace mw
