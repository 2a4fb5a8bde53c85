#pragma once
// The rule for a password a person chooses for themselves (first set-up, parent sign-up,
// "Change Password", the recovery forms): five checks, each shown with its label in the live
// checklist. A password an administrator types for someone else needs only 8 characters; the
// person replaces it at the first sign-in.
#include <string>
#include <string_view>
#include <vector>

namespace mw {

struct PasswordCheck {
  std::string label;
  bool passed;
};

struct PasswordVerdict {
  bool ok;                            // every check passed
  std::vector<PasswordCheck> checks;  // in the checklist's order
};

PasswordVerdict vortaPwCheck(std::string_view password, std::string_view email);

// "Please choose a stronger password: " + the failed labels joined by ", ". When a form is
// sent, a tip with an example sentence follows.
std::string strongerPasswordMessage(const PasswordVerdict& verdict, bool withTip);

}  // namespace mw
