#pragma once
// The first start of an installation and the router's decision at every start:
//   welcome panel (until "Get Started" once) → set-up picker (no account yet) or sign-in →
//   the main shell for a held session.
// Set-up makes the first workspace(s), professional record and account(s) by kind:
//   solo     org_solo_…    "<name>'s Private Practice"  professional "SLP"      account admin
//   teacher  org_teacher_… "<name>'s Classroom"         professional "Teacher"  account teacher
//   clinic   org_clinic_…  "<name>'s Corporation"       no professional         account admin
//   clinic + clinician: also org_private_… "<name>'s Private Practice" with an "SLP" professional
//            record and a second admin account (same e-mail, password, PIN and questions).
#include "command/command.hpp"

namespace mw {

inline constexpr const char* kWelcomeSeenKey = "vorta_welcome_seen";

void registerStartupCommands(CommandRegistry& reg);

}  // namespace mw
