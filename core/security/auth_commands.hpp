#pragma once
#include "command/command.hpp"

namespace mw {

// Accounts, sign-in and sign-out, the own-account actions and the recovery resets; also sets
// the registry's session check, so a timed-out session can no longer act.
void registerAuthCommands(CommandRegistry& reg);

}  // namespace mw
