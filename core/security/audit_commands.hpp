#pragma once
#include "command/command.hpp"

namespace mw {

inline constexpr const char* kScreenActionRefused =
    "Only what was viewed can be noted from a screen; the program writes every other entry itself.";

// The Audit Log screen, its export, and entries for what only the UI sees happen.
void registerAuditCommands(CommandRegistry& reg);

}  // namespace mw
