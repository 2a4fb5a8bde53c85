#pragma once
// The vault's life with the accounts: the key store made with the first account, a lock of the
// data key for every password and recovery code and for the Owner Recovery Key, the locked start,
// signing in on the locked panel, the steps after an unlock, and locking again at sign-out.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"
#include "security/sign_in.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

inline constexpr const char* kLastEmailKey = "vorta_last_email";
inline constexpr const char* kAppLockedKey = "vorta_app_locked";
inline constexpr const char* kAppLockedAtKey = "vorta_app_locked_at";
inline constexpr const char* kNoKeyMessage =
    "🔑 Your password is correct, but your account has no key for the locked client data on this device yet. Ask "
    "your <b>administrator</b> to use <b>Reset password</b> for your account once (your data is safe), or use your "
    "<b>Recovery Code</b> (Forgot your password?).";
inline constexpr const char* kLockedSignUpMessage =
    "🔒 The client data on this device is locked. To add a new account here, sign in first: an administrator adds "
    "new accounts (People / Family access).";
inline constexpr const char* kSignedInSignUpMessage =
    "You are signed in. Sign out first to make an account of your own; an administrator adds family accounts under "
    "People / Family access.";
inline constexpr const char* kChoicePendingSignUpMessage =
    "Choose one of your accounts first, or go back to the sign-in screen.";

// A key store whose accounts are all gone (the last one deleted itself): the old data is kept
// aside and the installation starts afresh, unlocked, ready for a new set-up. Answers whether
// that happened. Runs at start and whenever the start panel is chosen.
bool vaultSetAsideWithoutAccounts(Context& ctx);
// At every start: no key store → nothing locked; a key store without any account → set aside as
// above; otherwise the data starts locked and the open session and PIN lock are dropped (closing
// the program always means signing in again).
void vaultStart(Context& ctx);
bool vaultLocked(Context& ctx);
// Why a self sign-up cannot be made now, or nothing. A sign-up is made only from the start panels
// with nobody signed in and no account choice left open: anything else would hand a new account
// a lock of the data key that somebody else opened.
std::optional<std::string> selfSignUpRefusal(Context& ctx);

// Hooks after the account operations succeeded.
void vaultAfterCreateUser(Context& ctx, const json& user, std::string_view password, std::string_view recoveryCode);
void vaultAfterLogin(Context& ctx, const json& user, std::string_view password);
void vaultAfterPasswordChange(Context& ctx, std::string_view userId, std::string_view password);
void vaultAfterOwnerKey(Context& ctx, std::string_view key);
void vaultAfterDeleteUser(Context& ctx, std::string_view userId);
// The data key a recovery code or the Owner Recovery Key opens: the data already open, the
// code's own lock, else the first-sign-in key. Nothing without a key store or when none works.
std::optional<std::string> vaultKeyFromCode(Context& ctx, std::string_view userId, std::string_view code,
                                            bool ownerKey);
// A recovery opened the data key: it is locked with the new password. The key is not kept: the
// data stays locked until the person signs in.
bool vaultLockWithNewPassword(Context& ctx, std::string_view userId, const std::string& dataKey,
                              std::string_view newPassword);
// After a backup file was restored: the restored accounts open the data at their first sign-in
// through the first-sign-in key, until an administrator signs in.
void vaultAfterRestore(Context& ctx);
// Sign-out with a key store: every write stored, the key and the plain cache forgotten.
void vaultLock(Context& ctx);

// The sign-in form while the data is locked.
struct UnlockAnswer {
  Status status;
  json user;                          // signed in
  std::vector<SignInChoice> choices;  // several accounts can use the key: pick one (then `login`)
};
UnlockAnswer unlockAndSignIn(Context& ctx, std::string_view email, std::string_view password);

// Once a minute while the data is open: a PIN lock older than 30 minutes becomes a full sign-out.
// Answers true when it signed out (the UI reloads into the locked panel).
bool vaultMinuteCheck(Context& ctx);

}  // namespace mw
