#pragma once
// The ways back into an account whose password is forgotten: the recovery code shown once when
// the account was made, and, for an administrator, the installation's Owner Recovery Key. Both
// reset the password and end any lock-out.
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace mw {

class Context;

// The account with the e-mail whose recovery code this is. On success the message is
// "Password reset. You can now sign in.".
Status recoverWithCode(Context& ctx, std::string_view email, std::string_view code, std::string_view newPassword);

// Makes the installation's Owner Recovery Key (a later call replaces it), stores only its code
// hash, notes when the installation was made and fills in the default settings. The plain key
// is answered once, for its sheet; nothing when it could not be stored.
std::optional<std::string> createOwnerKey(Context& ctx);
bool verifyOwnerKey(Context& ctx, std::string_view key);
// Resets the password of the administrator account with the e-mail.
Status resetAdminWithOwnerKey(Context& ctx, std::string_view key, std::string_view email,
                              std::string_view newPassword);

}  // namespace mw
