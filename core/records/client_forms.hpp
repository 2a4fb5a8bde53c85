#pragma once
// The client forms: adding a client (with its clinician and the caregivers' logins), a family
// member's first child, the edit form, the caregivers' password resets and the hint that tells
// whether a caregiver's e-mail already has an account. Registered with the other client
// commands (client_commands.hpp).
#include "command/command.hpp"

namespace mw {

class Context;

// The clinician choices of the client form: "— none —", "Me (admin) — " + name for an
// administrator without a professional record here, and the active professionals.
json populateProfessionalDropdown(const json& args, Context& ctx);
json createChild(const json& args, Context& ctx);
json createFirstChild(const json& args, Context& ctx);
json getClient(const json& args, Context& ctx);
json updateChild(const json& args, Context& ctx);
json resetCaregiverPassword(Context& ctx, const std::string& clientId, const std::string& slot);
json checkExistingFamily(const json& args, Context& ctx);

}  // namespace mw
