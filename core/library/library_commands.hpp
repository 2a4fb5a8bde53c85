#pragma once
#include "command/command.hpp"

namespace mw {

// The picture library's commands, and its start step: the file registry is built and the
// library fixes run.
void registerLibraryCommands(CommandRegistry& reg);

}  // namespace mw
