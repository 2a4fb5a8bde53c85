#pragma once
// Family accounts: the parent and guardian accounts of a workspace's clients (not those people
// made for themselves) and their links to clients. A client links a family account through
// parentUserId or guardianUserId; a guardian account fills the guardian slot, any other the
// parent slot. A family member also counts as linked where parentEmail or guardianEmail is the
// account's e-mail.
#include <optional>
#include <string>

#include "command/command.hpp"

namespace mw {

class Context;

// "1" while the Family screen's explanation is folded, "0" otherwise.
inline constexpr const char* kFamilyIntroHiddenKey = "vorta_family_intro_hidden";

json renderFamilyMembers(const json& args, Context& ctx);

// A family account of the active workspace that the workspace made (a copy), or nothing.
std::optional<json> familyAccountHere(Context& ctx, const std::string& id);

void registerFamilyCommands(CommandRegistry& reg);

}  // namespace mw
