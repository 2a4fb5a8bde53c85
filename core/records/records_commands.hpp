#pragma once
#include "app/command.hpp"

namespace mw {

// First-run seeding and the media store.
void registerRecordsCommands(CommandRegistry& reg);

}  // namespace mw
