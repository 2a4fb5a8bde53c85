#pragma once
#include "app/command.hpp"

namespace mw {

// Every subsystem adds its commands here at start.
void registerAllCommands(CommandRegistry& reg);

}  // namespace mw
