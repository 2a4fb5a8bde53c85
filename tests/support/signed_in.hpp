#pragma once
// People signed in through the real commands, for tests of the host parts that need one.
#include <string>

#include "app/core.hpp"

namespace mw::test {

inline constexpr const char* kStaffPassword = "Quiet-Harbor-Lamp-42!";

// Makes the first account (an administrator, "staff@example.org") and signs it in.
void signInFirstAdministrator(Core& core);
// Signs in an account with this e-mail and kStaffPassword.
void signInAs(Core& core, const std::string& email);

}  // namespace mw::test
