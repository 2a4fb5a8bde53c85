/*
 * Builds the JSON replies and credentials sheets that the record commands return, and gives
 * someone else's account a new temporary password. The plain password leaves
 * resetToTemporaryPassword in the sheet once it has been stored, so a refused update returns a
 * message and no password.
 */
#include "records/people.hpp"

#include <cctype>

#include "command/context.hpp"
#include "records/client_commands.hpp"
#include "records/family.hpp"
#include "records/professionals.hpp"
#include "data/therapy_db.hpp"
#include "records/workspaces.hpp"
#include "security/accounts.hpp"
#include "security/codes.hpp"

namespace mw {

json reply(bool ok, std::string message) { return json{{"ok", ok}, {"message", std::move(message)}}; }

json credentialsSheet(const json& account, const std::string& roleLabel, const std::string& recoveryCode,
                      const std::string& pin, const std::string& password) {
  return json{{"email", field(account, "email")},
              {"roleLabel", roleLabel},
              {"recoveryCode", recoveryCode},
              {"pin", pin},
              {"temporaryPassword", password}};
}

// A byte of 0x80 or above uses up the start of its word without giving a letter, so "Élan Ruiz"
// becomes "R". Words part at spaces alone: "Ana-Maria" becomes "A".
std::string initials(const std::string& name) {
  std::string out;
  bool wordStart = true;
  for (unsigned char c : name) {
    if (c == ' ') {
      wordStart = true;
      continue;
    }
    if (wordStart && out.size() < 2 && c < 0x80) out += char(std::toupper(c));
    wordStart = false;
  }
  return out;
}

std::string familyRoleLabel(const std::string& role) { return role == "guardian" ? "Legal Guardian" : "Parent"; }

json resetToTemporaryPassword(Context& ctx, const std::string& accountId, const std::string& roleLabel,
                              const std::string& recoveryNote) {
  // account points into this local copy, which must live until the sheet has read the e-mail from
  // it.
  json auth = loadAuthDb(ctx);
  const json* account = findUser(auth, accountId);
  if (!account) return reply(false, "This person has no sign-in account.");
  const std::string password = makeTemporaryPassword();
  if (Status s = updateUserPassword(ctx, accountId, password); !s) return reply(false, s.message);
  return json{{"ok", true}, {"credentials", credentialsSheet(*account, roleLabel, recoveryNote, "", password)}};
}

const json* activeWorkspace(Context& ctx) {
  // The result points into the loaded database, so copy what is needed before a change to it.
  const auto& id = ctx.session().orgId;
  return id ? findById(listOf(loadDB(ctx), "organizations"), *id) : nullptr;
}

void registerPeopleCommands(CommandRegistry& reg) {
  registerClientCommands(reg);
  registerProfessionalCommands(reg);
  registerFamilyCommands(reg);
}

}  // namespace mw
