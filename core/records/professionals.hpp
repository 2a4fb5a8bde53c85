#pragma once
// The professionals of a workspace: clinicians and teachers, each optionally with a sign-in.
//
// Professional record (element of `professionals`): id, orgId, name, role ("SLP", "CDA",
// "Teacher", "SLPA", or "SLP (admin)" for an administrator who added themself), email (trimmed;
// the sign-in e-mail when there is an account), supervisor, userId (the account or null),
// status ("active" or "inactive"), createdAt, deactivatedAt.
#include <optional>
#include <string>

#include "command/command.hpp"

namespace mw {

class Context;

// Everyone in the workspace may read the list; only administrators change it.
json renderProfessionals(const json& args, Context& ctx);

// A professional of the active workspace (a copy: the database may change after), or nothing.
std::optional<json> professionalHere(Context& ctx, const std::string& id);

void registerProfessionalCommands(CommandRegistry& reg);

}  // namespace mw
