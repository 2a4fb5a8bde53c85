#pragma once
// The reports of a client (the tracker, the printed report, the protected PDF) and the manual
// certificate.
#include <optional>
#include <string>

#include "command/command.hpp"

namespace mw {

class Context;

void registerDocumentsCommands(CommandRegistry& reg);

}  // namespace mw
