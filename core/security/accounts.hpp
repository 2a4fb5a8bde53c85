#pragma once
// The account database: every person who signs in, kept apart from the therapy database because
// it is needed before the client data is opened (it is stored unencrypted for that reason).
//
// Stored form — key vorta_auth_db_v1, one JSON object:
//   users      list of account records
//   sessions   map token → {userId, createdAt, lastActivity}; a session stays until sign-out
// Absent text counts as no accounts and no sessions; unreadable text is kept aside under
// vorta_auth_db_v1_unreadable_<time> first, so that the next save cannot lose it.
//
// Account record:
//   id                 "usr_" + the time in base 36 + 4 random base-36 characters
//   email              trimmed, lower-case; the sign-in name
//   name               trimmed; "User" when empty
//   role               admin, professional, teacher, parent or guardian
//   orgId              the workspace the account opens, or null
//   professionalId     the professional record this account is, or null
//   childId            for a family account made from a client form: that client, or null
//   selfRegistered     a parent who made the account on the sign-up panel
//   passwordHash       password_hash.hpp
//   recoveryHash       code hash of "rc::" + the recovery code (codes.hpp)
//   pinHash            code hash of "pin::" + the PIN
//   securityQuestions  the question texts the person chose; the answers are never stored
//   securityLock       the data key is locked with the answers
//   failedAttempts     wrong passwords since the last success or lock-out
//   lockedUntil        time text or null: sign-in refused until then
//   createdAt, lastLogin
//   mustChangePw, tempPwSetAt   present while the password was set by someone else
//   termsAccepted      {version, at}
//
// Installation settings — key vorta_system_v1: ownerRecoveryKeyHash, installedAt,
// sessionTimeoutMinutes (15), maxFailedAttempts (5), lockoutMinutes (15). The defaults hold
// wherever the record or a member is missing. No screen changes them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"
#include "security/audit.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

inline constexpr const char* kAuthDbKey = "vorta_auth_db_v1";
inline constexpr const char* kSystemKey = "vorta_system_v1";

inline const std::vector<std::string> kStaffRoles = {"admin", "professional", "teacher"};
inline const std::vector<std::string> kFamilyRoles = {"parent", "guardian"};
bool isFamilyRole(std::string_view role);
bool isKnownRole(std::string_view role);
// The word people read for a role: Administrator, Clinician, Teacher, Parent, Guardian.
std::string roleWord(std::string_view role);

// {users: […], sessions: {…}}, always with both members.
json loadAuthDb(Context& ctx);
Status saveAuthDb(Context& ctx, const json& db);

struct SystemSettings {
  std::optional<std::string> ownerRecoveryKeyHash;
  int sessionTimeoutMinutes = 15;
  int maxFailedAttempts = 5;
  int lockoutMinutes = 15;
};
SystemSettings loadSystemSettings(Context& ctx);

// Trimmed and lower-cased.
std::string normalizeEmail(std::string_view email);
// Characters without spaces and at-signs, an at-sign, such characters, a dot, such characters.
bool isValidEmail(std::string_view email);

// The accounts of a loaded database.
json* findUser(json& db, std::string_view id);
std::vector<json*> usersWithEmail(json& db, std::string_view normalizedEmail);

// A field of an account record as text; "" when missing or not a text.
std::string field(const json& user, const char* name);

// What the UI may see of an account: no hash of any kind.
json publicAccount(const json& user);

// An audit entry with `user` as the person: sign-in attempts name the account tried, whoever
// is signed in.
AuditEntry auditAs(const json& user, std::string action, std::string details);

bool hasAnyUsers(Context& ctx);
int countAdmins(Context& ctx);
// Whether the signed-in person is an administrator of this workspace: their active one or one
// their account has been in. A family's home is never an administrator's.
bool administersWorkspace(Context& ctx, std::string_view orgId);

struct NewAccount {
  std::string email, password, name, role;
  std::optional<std::string> orgId, professionalId, childId;
  bool selfRegistered = false;
  std::string pin;  // empty: a PIN is made
  std::vector<std::string> securityQuestions;
};

struct CreatedAccount {
  Status status;
  json user;                 // the stored record
  std::string recoveryCode;  // plain, for the credentials sheet only
  std::string pin;           // plain, for the credentials sheet only
};

// An account made while someone else is signed in (an administrator adding a person), other
// than a self-registered parent, carries a temporary password: it is marked so that the person
// chooses their own at the first sign-in.
CreatedAccount createUser(Context& ctx, const NewAccount& account);

// Merges `changes` into the account. Hashes are changed only through the operations below.
Status updateUser(Context& ctx, std::string_view id, const json& changes);
// Sets a new password, ends any lock-out. Set by someone other than the owner (an
// administrator's reset) it is marked temporary; set by the owner, or with nobody signed in
// (recovery), the mark goes.
Status updateUserPassword(Context& ctx, std::string_view id, std::string_view password);
// Removes the account and its sessions.
Status deleteUser(Context& ctx, std::string_view id);

bool verifyPassword(Context& ctx, const json& user, std::string_view password);
bool verifyPassword(Context& ctx, std::string_view id, std::string_view password);
bool verifyPin(Context& ctx, std::string_view id, std::string_view pin);
// Stores the code hash of a new PIN (already checked to be 5 digits).
bool updateUserPin(Context& ctx, std::string_view id, std::string_view pin);

}  // namespace mw
