/*
 * Keeps the accounts as one JSON text under kAuthDbKey. Functions load their own copy, change it
 * and store the whole text again, so a change that isn't passed to saveAuthDb is lost. Creating an
 * account, changing a password and deleting an account save first and call the vault step
 * afterwards, so the vault follows only changes that were stored. The shared state is the refusal
 * that loadAuthDb sets and saveAuthDb obeys.
 */
#include "security/accounts.hpp"

#include <algorithm>

#include "command/context.hpp"
#include "data/ids.hpp"
#include "data/lookup.hpp"
#include "security/audit.hpp"
#include "security/codes.hpp"
#include "crypto/crypto.hpp"
#include "security/password_hash.hpp"
#include "security/vault_keys.hpp"
#include "util/fold_case.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

// Reached through ctx.state, so a refusal set during one load still blocks later saves. None of
// the functions here clears it.
struct AuthDbState {
  // Set when the stored text was unreadable and could not be kept aside: saving over it would
  // lose every account, so saves are refused with these words.
  std::string refusal;
};

// The shape the other functions rely on: `users` is an array and `sessions` is an object.
json emptyAuthDb() { return json{{"users", json::array()}, {"sessions", json::object()}}; }

// Absent values are stored as null instead of being left out. createUser also relies on this when
// comparing workspaces, where null equals null.
json orNull(const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); }

// The person signed in is the one acting; a self-registered parent or the first set-up has
// nobody signed in.
bool someoneElseSignedIn(Context& ctx, std::string_view accountId) {
  const auto& who = ctx.session().userId;
  return who && *who != accountId;
}

// Marks a password that somebody else chose. updateUserPassword removes both members once the
// person sets their own.
void markTemporary(Context& ctx, json& user) {
  user["mustChangePw"] = true;
  user["tempPwSetAt"] = isoTime(ctx.clock().nowMs());
}

}  // namespace

bool isFamilyRole(std::string_view role) {
  return std::find(kFamilyRoles.begin(), kFamilyRoles.end(), role) != kFamilyRoles.end();
}
bool isKnownRole(std::string_view role) {
  return isFamilyRole(role) || std::find(kStaffRoles.begin(), kStaffRoles.end(), role) != kStaffRoles.end();
}

// An unknown role comes back unchanged, so the text shown is never empty unless the role is.
std::string roleWord(std::string_view role) {
  if (role == "admin") return "Administrator";
  if (role == "professional") return "Clinician";
  if (role == "teacher") return "Teacher";
  if (role == "parent") return "Parent";
  if (role == "guardian") return "Guardian";
  return std::string(role);
}

// Returns an empty database when nothing is stored, the stored one with its two containers put
// right, or, for unreadable text, an empty one after trying to keep the old text aside. Callers
// get a usable object in all three cases; the repair of the containers reaches the store with the
// caller's next save.
json loadAuthDb(Context& ctx) {
  auto text = ctx.store().getItem(kAuthDbKey);
  if (!text) return emptyAuthDb();
  // With exceptions switched off, broken text gives a discarded value, which is tested next.
  json db = json::parse(*text, nullptr, false);
  if (!db.is_discarded() && db.is_object()) {
    // The index operator adds a missing member as null, which then fails the type test, so absent
    // and wrongly typed members are both replaced.
    if (!db["users"].is_array()) db["users"] = json::array();
    if (!db["sessions"].is_object()) db["sessions"] = json::object();
    return db;
  }
  auto& st = ctx.state<AuthDbState>();
  const std::string aside = std::string(kAuthDbKey) + "_unreadable_" + isoTime(ctx.clock().nowMs());
  // The copy must succeed before the main key is overwritten below; otherwise the only text
  // holding the accounts would be gone. The time in the key keeps copies made at different times
  // apart.
  if (Status kept = ctx.store().setItem(aside, *text); !kept) {
    logLine("auth", "the account database could not be read, nor kept aside (" + kept.message +
                        "); it is not written until that works");
    st.refusal = "The accounts could not be read and could not be set aside, so nothing can be saved. "
                 "Free some disk space and restart Merrowind.";
  } else {
    logLine("auth", "the account database could not be read; its text was kept under " + aside);
    // Storing an empty database stops the next load from finding the same unreadable text and
    // setting it aside again.
    ctx.store().setItem(kAuthDbKey, emptyAuthDb().dump());
  }
  return emptyAuthDb();
}

// The refusal is tested before writing, because the database handed in after a failed load is
// based on an empty one.
Status saveAuthDb(Context& ctx, const json& db) {
  auto& st = ctx.state<AuthDbState>();
  if (!st.refusal.empty()) return Status::failure(st.refusal);
  Status s = ctx.store().setItem(kAuthDbKey, db.dump());
  if (!s) {
    logLine("auth", "saving the account database failed: " + s.message);
    return Status::failure("The account change could not be saved (" + s.message +
                           "). Free some disk space and try again.");
  }
  return s;
}

// Starts from the struct's defaults and overrides them one by one, so missing or unreadable
// settings, or a single bad value, leave the remaining defaults in force.
SystemSettings loadSystemSettings(Context& ctx) {
  SystemSettings s;
  auto text = ctx.store().getItem(kSystemKey);
  if (!text) return s;
  json sys = json::parse(*text, nullptr, false);
  if (sys.is_discarded() || !sys.is_object()) return s;
  // Accepts whole numbers from 1 to 999,999. Values such as 0, -5, 2.5 or the text "30" keep the
  // default. The range is checked as 64-bit before narrowing to int, so a huge number can't wrap
  // into a plausible one.
  auto positive = [&](const char* name, int& out) {
    if (auto it = sys.find(name); it != sys.end() && it->is_number_integer() && it->get<int64_t>() > 0 &&
                                  it->get<int64_t>() < 1'000'000)
      out = it->get<int>();
  };
  positive("sessionTimeoutMinutes", s.sessionTimeoutMinutes);
  positive("maxFailedAttempts", s.maxFailedAttempts);
  positive("lockoutMinutes", s.lockoutMinutes);
  if (auto it = sys.find("ownerRecoveryKeyHash"); it != sys.end() && it->is_string())
    s.ownerRecoveryKeyHash = it->get<std::string>();
  return s;
}

// The form in which addresses are stored and compared; usersWithEmail expects its argument to have
// been through this already.
std::string normalizeEmail(std::string_view email) { return foldCase(trimmed(email)); }

bool isValidEmail(std::string_view email) {
  // Working on code points lets white space outside ASCII be recognised as single characters.
  const std::u32string chars = codePoints(email);
  if (std::any_of(chars.begin(), chars.end(), isWhiteSpace)) return false;
  const size_t at = chars.find(U'@');
  // Exactly one @ is allowed, and not in first place. Empty input ends here too, as no @ is found.
  if (at == 0 || at == std::u32string::npos || chars.find(U'@', at + 1) != std::u32string::npos) return false;
  const std::u32string domain = chars.substr(at + 1);
  // A dot with at least one character on each side.
  const size_t dot = domain.find(U'.', 1);
  return dot != std::u32string::npos && dot + 1 < domain.size();
}

// Empty for a missing member, a non-text value or a user that isn't an object, so damaged entries
// in the list are passed over without an exception.
std::string field(const json& user, const char* name) {
  if (!user.is_object()) return {};
  auto it = user.find(name);
  return it != user.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointer leads into `db`: it is valid while that copy lives and its user list isn't added to
// or erased from.
json* findUser(json& db, std::string_view id) {
  for (json& u : db["users"])
    if (field(u, "id") == id) return &u;
  return nullptr;
}

// Can return several accounts, since one address may serve a staff and a family account, or
// accounts in different workspaces.
std::vector<json*> usersWithEmail(json& db, std::string_view normalizedEmail) {
  std::vector<json*> out;
  for (json& u : db["users"])
    if (u.is_object() && normalizeEmail(field(u, "email")) == normalizedEmail) out.push_back(&u);
  return out;
}

// Copies named members only, so the password, recovery and PIN hashes stay behind and a new member
// is withheld until it is added to the list. For the PIN, the caller learns just whether one is
// set.
json publicAccount(const json& user) {
  json out = json::object();
  for (const char* name : {"id", "email", "name", "role", "orgId", "professionalId", "childId", "selfRegistered",
                           "securityQuestions", "securityLock", "createdAt", "lastLogin", "mustChangePw",
                           "tempPwSetAt", "termsAccepted"})
    if (user.contains(name)) out[name] = user[name];
  out["hasPin"] = !field(user, "pinHash").empty();
  return out;
}

// Takes the identity from the account instead of the session, so an entry can name the person even
// when nobody is signed in. Empty members become absent values.
AuditEntry auditAs(const json& user, std::string action, std::string details) {
  AuditEntry e;
  auto text = [&](const char* name) -> std::optional<std::string> {
    std::string v = field(user, name);
    return v.empty() ? std::nullopt : std::optional<std::string>(v);
  };
  e.userId = text("id");
  e.userEmail = text("email");
  e.userName = text("name");
  e.userRole = text("role");
  e.orgId = text("orgId");
  e.action = std::move(action);
  e.details = std::move(details);
  return e;
}

bool hasAnyUsers(Context& ctx) { return !loadAuthDb(ctx)["users"].empty(); }

// Counts over all workspaces, not just the session's.
int countAdmins(Context& ctx) {
  json db = loadAuthDb(ctx);
  return int(std::count_if(db["users"].begin(), db["users"].end(),
                           [](const json& u) { return field(u, "role") == "admin"; }));
}

// The cheap session tests come first; the account database is loaded only when the workspace asked
// about isn't the one currently open. Family homes are ruled out before either match, so listing
// one in workspaceIds gives no administrator rights over it.
bool administersWorkspace(Context& ctx, std::string_view orgId) {
  const Session& s = ctx.session();
  if (!s.userId || s.role != "admin" || orgId.empty()) return false;
  // Passes a record holding nothing but the id, so the kind is judged from the id here.
  if (workspaceKind(json{{"id", orgId}}) == WorkspaceKind::FamilyHome) return false;
  if (s.orgId && *s.orgId == orgId) return true;
  json db = loadAuthDb(ctx);
  const json* me = findUser(db, *s.userId);
  if (!me || !me->contains("workspaceIds") || !(*me)["workspaceIds"].is_array()) return false;
  const auto& known = (*me)["workspaceIds"];
  return std::find(known.begin(), known.end(), json(orgId)) != known.end();
}

// Checks the address, refuses clashes, builds the record, saves it and then prepares the vault.
// The recovery code and PIN are returned in plain form while the record holds just their hashes,
// so the caller has to pass them on now.
CreatedAccount createUser(Context& ctx, const NewAccount& in) {
  auto refuse = [](std::string message) { return CreatedAccount{Status::failure(std::move(message)), {}, {}, {}}; };
  const std::string email = normalizeEmail(in.email);
  if (email.empty()) return refuse("Email is required.");
  if (!isValidEmail(email)) return refuse("Email format looks invalid.");

  json db = loadAuthDb(ctx);
  const bool family = isFamilyRole(in.role);
  const json orgId = orNull(in.orgId);
  // Clashes are judged within one group, family or staff, and one workspace. A teacher can
  // therefore also have a parent account with the same address, but a second staff account in that
  // workspace is refused, even with a different role.
  for (json* other : usersWithEmail(db, email)) {
    const bool otherFamily = isFamilyRole(field(*other, "role"));
    const bool sameWorkspace = (*other)["orgId"] == orgId;
    if (family && otherFamily && sameWorkspace)
      return refuse("A parent/guardian account with this email already exists in this workspace.");
    if (!family && !otherFamily && sameWorkspace) {
      if (field(*other, "role") == "admin")
        return refuse("This email is already the ADMIN account of this workspace (" + field(*other, "name") +
                      "). You do not need to add yourself again — you are already in the Professionals list, and "
                      "your password stays the same.");
      return refuse("An account with this email already exists in this workspace.");
    }
  }
  // A professional may hold a separate family account with the same e-mail elsewhere; a parent
  // signing up again with an e-mail a family account already uses should sign in instead.
  if (family && in.selfRegistered)
    for (json* other : usersWithEmail(db, email))
      if (isFamilyRole(field(*other, "role")))
        return refuse("An account with this email already exists. Please sign in instead.");

  CreatedAccount made;
  made.recoveryCode = makeRecoveryCode();
  // A blank PIN, including one made of spaces, is replaced by a generated one.
  made.pin = trimmed(in.pin).empty() ? makePin() : trimmed(in.pin);
  const std::string name = trimmed(in.name);
  const std::string now = isoTime(ctx.clock().nowMs());
  json user = {
      {"id", uid(ctx, "usr_", 4)},
      {"email", email},
      {"name", name.empty() ? "User" : name},
      {"role", in.role},
      {"orgId", orgId},
      {"professionalId", orNull(in.professionalId)},
      {"childId", orNull(in.childId)},
      {"selfRegistered", in.selfRegistered},
      {"passwordHash", makePasswordHash(ctx, in.password)},
      {"recoveryHash", recoveryCodeHash(made.recoveryCode)},
      {"pinHash", pinHash(made.pin)},
      {"securityQuestions", in.securityQuestions},
      {"securityLock", false},
      {"failedAttempts", 0},
      {"lockedUntil", nullptr},
      {"createdAt", now},
      {"lastLogin", nullptr},
  };
  // When a signed-in person creates the account for somebody else, its password is temporary.
  // Self-registration and the first set-up skip this because the person chose the password.
  if (ctx.session().userId && !in.selfRegistered) markTemporary(ctx, user);
  db["users"].push_back(user);
  if (Status s = saveAuthDb(ctx, db); !s) return refuse(s.message);
  // Runs after the save and needs the plain password and recovery code, which are not in the
  // stored record.
  vaultAfterCreateUser(ctx, user, in.password, made.recoveryCode);
  made.user = std::move(user);
  return made;
}

// Merges the changes into the account, member by member; a null is stored as null and doesn't
// remove the member.
Status updateUser(Context& ctx, std::string_view id, const json& changes) {
  json db = loadAuthDb(ctx);
  json* user = findUser(db, id);
  if (!user) return Status::failure("Account not found.");
  // The id and the three hashes are skipped without an error. Passwords must go through
  // updateUserPassword, which also handles the vault and the temporary mark, and PINs through
  // updateUserPin.
  for (const auto& [name, value] : changes.items())
    if (name != "id" && name != "passwordHash" && name != "recoveryHash" && name != "pinHash") (*user)[name] = value;
  return saveAuthDb(ctx, db);
}

// Also clears the failed attempts and the lock, so a new password lets a locked-out person in
// again.
Status updateUserPassword(Context& ctx, std::string_view id, std::string_view password) {
  json db = loadAuthDb(ctx);
  json* user = findUser(db, id);
  if (!user) return Status::failure("Account not found.");
  // Read before the mark is changed below, because the audit decision at the end needs the earlier
  // state.
  const bool wasTemporary = user->value("mustChangePw", false);
  (*user)["passwordHash"] = makePasswordHash(ctx, password);
  (*user)["failedAttempts"] = 0;
  (*user)["lockedUntil"] = nullptr;
  // An administrator resetting a colleague's password makes it temporary. The owner changing it,
  // or a change with nobody signed in, counts as the person's own choice and removes the mark.
  if (someoneElseSignedIn(ctx, id)) {
    markTemporary(ctx, *user);
  } else {
    user->erase("mustChangePw");
    user->erase("tempPwSetAt");
  }
  if (Status s = saveAuthDb(ctx, db); !s) return s;
  vaultAfterPasswordChange(ctx, id, password);
  // Logged only when a temporary password gave way to the person's own; a second reset by somebody
  // else leaves the mark in place and writes no such entry.
  if (wasTemporary && !user->contains("mustChangePw"))
    addAuditEntry(ctx, auditAs(*user, "own_password_chosen",
                               "Temporary password replaced by the person's own strong password"));
  return Status::success();
}

// Removes the account and its sessions in the same save, so no stored session is left pointing to
// an account that no longer exists.
Status deleteUser(Context& ctx, std::string_view id) {
  json db = loadAuthDb(ctx);
  auto& users = db["users"];
  const auto before = users.size();
  users.erase(std::remove_if(users.begin(), users.end(), [&](const json& u) { return field(u, "id") == id; }),
              users.end());
  if (users.size() == before) return Status::failure("Account not found.");
  // Erasing returns the next position, so the iterator is advanced only when nothing was erased;
  // otherwise an entry would be skipped.
  for (auto it = db["sessions"].begin(); it != db["sessions"].end();) {
    if (field(it.value(), "userId") == id) it = db["sessions"].erase(it);
    else ++it;
  }
  if (Status s = saveAuthDb(ctx, db); !s) return s;
  vaultAfterDeleteUser(ctx, id);
  return Status::success();
}

// An account without a stored hash matches no password, not even an empty one.
bool verifyPassword(Context& ctx, const json& user, std::string_view password) {
  const std::string stored = field(user, "passwordHash");
  return !stored.empty() && checkPasswordHash(ctx, stored, password);
}

bool verifyPassword(Context& ctx, std::string_view id, std::string_view password) {
  json db = loadAuthDb(ctx);
  const json* user = findUser(db, id);
  return user && verifyPassword(ctx, *user, password);
}

// False covers both an unknown account and a failed save; the reason for a failed save is in the
// log.
bool updateUserPin(Context& ctx, std::string_view id, std::string_view pin) {
  json db = loadAuthDb(ctx);
  json* user = findUser(db, id);
  if (!user) return false;
  (*user)["pinHash"] = pinHash(pin);
  return saveAuthDb(ctx, db).ok;
}

// Hashes the typed PIN and compares it with the stored hash. An unknown id or an account without a
// PIN gives empty text and fails before the comparison.
bool verifyPin(Context& ctx, std::string_view id, std::string_view pin) {
  json db = loadAuthDb(ctx);
  const json* user = findUser(db, id);
  const std::string stored = user ? field(*user, "pinHash") : std::string();
  return !stored.empty() && crypto::equalSecrets(pinHash(pin), stored);
}

}  // namespace mw
