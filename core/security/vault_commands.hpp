#pragma once
#include "command/command.hpp"

namespace mw {

// The vault's start step, its minute check, and `vaultState` for the sign-in panel.
void registerVaultCommands(CommandRegistry& reg);

}  // namespace mw
