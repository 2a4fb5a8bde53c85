#pragma once
#include "command/command.hpp"

namespace mw {

// The three ways back into an account (recovery code, security answers, Owner Recovery Key) and
// the signed-in person's security questions.
void registerRecoveryCommands(CommandRegistry& reg);

}  // namespace mw
