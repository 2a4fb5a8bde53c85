#pragma once
// The reports of a client (the tracker, the printed report, the protected PDF) and the manual
// certificate.
#include <optional>
#include <string>

#include "command/command.hpp"

namespace mw {

class Context;

// Why the signed-in person may not see this client's reports, or nothing: administrators see
// the clients of their workspace, professionals and teachers those they are assigned to or
// cover, parents and guardians their own linked child.
std::optional<std::string> reportRefusal(Context& ctx, const json& db, const json& client);

void registerDocumentsCommands(CommandRegistry& reg);

}  // namespace mw
