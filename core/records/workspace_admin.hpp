#pragma once
// The signed-in person's view of their workspaces: what the shell shows for their role, the
// workspace selector, new workspaces, the Organization form, a second administrator, the
// clinic set-up checklist and deleting a workspace.
#include "command/command.hpp"

namespace mw {

class Context;

// A teacher or family member works alone when every account of the installation belongs to the
// same workspace and none is an administrator or a professional.
bool worksAlone(Context& ctx);

// What the main shell shows for the signed-in person (nav buttons, selector, banners, checklist).
json shellState(Context& ctx);

void registerWorkspaceAdminCommands(CommandRegistry& reg);

}  // namespace mw
