#pragma once
// What the client, professional and family commands share: their replies, the credentials
// sheet they hand to the UI, and an administrator's reset of someone else's password.
#include <string>

#include "command/command.hpp"

namespace mw {

class Context;

json reply(bool ok, std::string message);

// Up to two capital letters from the first letters of the words of a name ("ana ruiz" → "AR").
std::string initials(const std::string& name);

// The "Save These Now" sheet for an account just made or reset: e-mail, role label, recovery
// code, PIN and the temporary password to hand over ("" where there is none).
json credentialsSheet(const json& account, const std::string& roleLabel, const std::string& recoveryCode,
                      const std::string& pin, const std::string& password);

// "Parent" or "Legal Guardian".
std::string familyRoleLabel(const std::string& role);

// Gives the account a new temporary password (the person replaces it at the next sign-in) and
// answers {ok, credentials} with `recoveryNote` in place of the recovery code, or the refusal.
json resetToTemporaryPassword(Context& ctx, const std::string& accountId, const std::string& roleLabel,
                              const std::string& recoveryNote);

// The signed-in person's active workspace record, or nullptr.
const json* activeWorkspace(Context& ctx);

// The client, professional and family commands.
void registerPeopleCommands(CommandRegistry& reg);

}  // namespace mw
