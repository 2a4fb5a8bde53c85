#pragma once
// The therapy session commands (the runner, the lock guard, resume, the ladder view).
#include "app/command.hpp"

namespace mw {

void registerTherapyCommands(CommandRegistry& reg);

}  // namespace mw
