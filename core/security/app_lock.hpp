#pragma once
// The app lock: the PIN screen over the signed-in shell, after 30 minutes without input, at a
// timed-out session of an account with a PIN, or on "🔒 Lock Screen". It opens again with the
// account's 5-digit PIN and nothing of the work in progress is lost. While it is up the core
// refuses every command that needs a session, so the screen is not the only guard.
//
// Stored (key-value store, plain):
//   vorta_app_locked          "true" while the PIN screen is up
//   vorta_app_locked_at       milliseconds when the PIN lock began
//   vorta_pin_fail_<account>  wrong PINs in a row for that account (kept across reloads)
// Per-window store: vorta_full_lock_note "1" after a full lock, for the note on the sign-in
// panel, until a sign-in succeeds.
//
// Four wrong PINs block the PIN: the person is signed out and signs in with the password. A PIN
// lock that lasts 30 minutes becomes a full lock: signed out, the client data locked again.
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

inline constexpr int kPinTries = 4;
inline constexpr int64_t kFullLockAfterMs = 30 * 60 * 1000;
inline constexpr const char* kPinFailPrefix = "vorta_pin_fail_";
inline constexpr const char* kFullLockNoteKey = "vorta_full_lock_note";
inline constexpr const char* kFullLockNote =
    "🔒 The app was locked with the PIN for 30 minutes, so it is now fully locked. Please sign in again.";

bool appLocked(Context& ctx);
// The account has a PIN.
bool canPinLock(const json& user);

// Only while someone is signed in. Locking again while locked changes nothing.
Status lockApp(Context& ctx);

// What an attempt on the lock screen led to. `signedOut`: the person must sign in again (the
// page reloads into the locked start when `reload`).
struct LockAnswer {
  Status status;
  std::string title;
  bool signedOut = false;
  bool reload = false;
};
LockAnswer unlockApp(Context& ctx, std::string_view pin);
// "Forgot your PIN?": the sign-in password first, then the new PIN twice (the password is asked
// again with the PIN, so the PIN cannot be changed without it).
Status verifyPasswordForPinReset(Context& ctx, std::string_view password);
Status saveNewPin(Context& ctx, std::string_view password, std::string_view pin, std::string_view confirm);

// The full lock: audited, the note set, the lock removed, signed out. Answers whether the page
// must reload into the locked start.
bool fullLock(Context& ctx);
// The full lock when the PIN screen has been up for 30 minutes; answers whether it happened.
bool fullLockIfDue(Context& ctx);

// The session watcher, asked every 30 seconds while a session is open: a PIN lock of 30
// minutes becomes the full lock; a timed-out session locks an account with a PIN (and is
// touched) and signs out one without.
struct WatchAnswer {
  std::string state;  // "open", "locked", "signed-out" or "full-lock"
  std::string title, message;
  bool reload = false;
};
WatchAnswer watchSession(Context& ctx);

// At start: a timed-out open session of an account with a PIN opens PIN-locked (the session
// touched) instead of ending. Answers whether it did.
bool lockTimedOutSession(Context& ctx);

// A sign-in with the password: the account's wrong-PIN count, the lock and the note go.
void afterPasswordSignIn(Context& ctx, std::string_view userId);

// The refusal for commands that need a session while the PIN screen is up.
std::optional<std::string> appLockRefusal(Context& ctx);

}  // namespace mw
