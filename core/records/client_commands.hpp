#pragma once
// The client commands: the home list and its cards, the client directory, today's list, the
// clinicians of a client, closing, reopening and deleting a file, and the client forms.
#include "command/command.hpp"

namespace mw {

class Context;

// The home screen: today's clients (every linked client for a family member) as cards with the
// actions the signed-in person may take. Leftover links to deleted clients are removed first.
json renderChildren(const json& args, Context& ctx);
// The directory: the person's active clients, sorted by the name used with them, filtered by
// `search` (name, preferred name, case number).
json renderDirectoryList(const json& args, Context& ctx);

void registerClientCommands(CommandRegistry& reg);

}  // namespace mw
