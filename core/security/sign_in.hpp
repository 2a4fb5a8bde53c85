#pragma once
// Signing in and out: the lock-out after repeated wrong passwords, session tokens and their
// time-out, and the sign-in form's choice between several accounts that share one e-mail.
//
// A session token is "sess_" + the time in base 36 + 24 hex digits from 12 bytes of the
// cryptographic generator. The token this window signed in with is the open session: it is
// kept under vorta_session_token and in the Core's Session, which every access check reads.
// A session that saw no activity for sessionTimeoutMinutes (15) has timed out: from then on the
// core refuses every command that needs a session until someone signs in again.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

inline constexpr const char* kSessionTokenKey = "vorta_session_token";

struct LoginResult {
  Status status;
  std::string token;
  json user;
};

// Signs in the account `targetUserId` names, else the first with the e-mail. Five wrong
// passwords in a row lock the account for 15 minutes (the installation's settings); a right
// password while locked is refused as well. An old-format hash is replaced at a good sign-in.
LoginResult login(Context& ctx, std::string_view email, std::string_view password,
                  const std::optional<std::string>& targetUserId = std::nullopt);

std::optional<json> getSessionUser(Context& ctx, std::string_view token);
void touchSession(Context& ctx, std::string_view token);
// A missing session counts as expired.
bool isSessionExpired(Context& ctx, std::string_view token);
// Writes `logout` for the session's account and removes the session.
void logout(Context& ctx, std::string_view token);

// The open session of this window.
void openSession(Context& ctx, const LoginResult& signedIn);
std::optional<std::string> openToken(Context& ctx);
// Forgets the open session (after logout, or when its account is gone).
void closeOpenSession(Context& ctx);
// Signing out of the open session (the button, declined terms, a deleted account): `logout`,
// then with a key store the client data locks again. True when it did, so the page reloads
// into the locked start.
bool signOut(Context& ctx);
// The account of the stored open session when it has not timed out, made the Core's session;
// nothing otherwise. `expired` tells the two cases of nothing apart.
std::optional<json> resumeOpenSession(Context& ctx, bool* expired);
// The refusal for commands while the open session has timed out.
std::optional<std::string> sessionRefusal(Context& ctx);

// The sign-in form: the accounts with the e-mail whose password matches. None: the attempt still
// goes to `login` so it is counted and written to the audit log. One: it signs in. Several (one
// person with accounts in several workspaces): `choices` lists them for the picker and nobody
// is signed in yet.
struct SignInChoice {
  std::string userId;
  std::string label;  // the workspace name, else its kind and the role ("Clinic — Administrator")
};
struct SignInAnswer {
  Status status;
  json user;  // when signed in
  std::vector<SignInChoice> choices;
};
SignInAnswer signInWithForm(Context& ctx, std::string_view email, std::string_view password);

}  // namespace mw
