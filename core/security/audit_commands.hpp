#pragma once
#include "command/command.hpp"

namespace mw {

// The Audit Log screen, its export, and entries for what only the UI sees happen.
void registerAuditCommands(CommandRegistry& reg);

}  // namespace mw
