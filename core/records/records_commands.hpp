#pragma once
#include "command/command.hpp"

namespace mw {

// First-run seeding.
void registerRecordsCommands(CommandRegistry& reg);

}  // namespace mw
