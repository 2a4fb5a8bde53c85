#pragma once
#include "command/command.hpp"

namespace mw {

// The PIN screen: locking, unlocking, the forgotten PIN, and the session watcher. These work
// while the screen is up, when every other command that needs a session is refused.
void registerAppLockCommands(CommandRegistry& reg);

}  // namespace mw
