#pragma once
// The therapy session commands (the runner, the lock guard, resume, the ladder view).
#include "command/command.hpp"

namespace mw {

void registerTherapyCommands(CommandRegistry& reg);

}  // namespace mw
