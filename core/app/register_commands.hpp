#pragma once
#include "command/command.hpp"

namespace mw {

// Every subsystem adds its commands here at start.
void registerAllCommands(CommandRegistry& reg);

}  // namespace mw
