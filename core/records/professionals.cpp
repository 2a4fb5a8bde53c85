/*
 * Manages the active workspace's professionals and keeps a linked sign-in account in step with the
 * record. Record and account are saved by separate calls: the account goes first, the record
 * second, and an account made in the same call is deleted again if the record can't be saved. The
 * commands registered at the end name "id" as a professional record with a right, and the handlers
 * fetch that record with ctx.record("id"). Changes to a record are written to the audit log after
 * they have been saved.
 */
#include "records/professionals.hpp"

#include <algorithm>

#include "command/context.hpp"
#include "records/clients.hpp"
#include "data/ids.hpp"
#include "records/people.hpp"
#include "data/therapy_db.hpp"
#include "records/workspaces.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "security/codes.hpp"
#include "util/clock.hpp"
#include "util/fold_case.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

// The job titles a record may carry, compared exactly, case included. They are separate from the
// account's role, which is "professional" for logins made here.
const char* kRoles[] = {"SLP", "CDA", "Teacher", "SLPA", "SLP (admin)"};

std::string arg(const json& args, const char* name) { return field(args, name); }
// A missing argument or one of another type counts as false, so the text "true" does not switch
// anything on.
bool flag(const json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

json gone() { return reply(false, "This professional is no longer in the list."); }

// A userId whose account has since gone counts as no login, which lets editProfessional make a new
// one for the same record.
bool hasAccount(Context& ctx, const json& p) {
  const std::string id = field(p, "userId");
  if (id.empty()) return false;
  json auth = loadAuthDb(ctx);
  return findUser(auth, id) != nullptr;
}

// Another staff account of the workspace already signs in with this e-mail.
bool staffEmailTaken(Context& ctx, const std::string& email, const std::string& orgId, const std::string& exceptId) {
  json auth = loadAuthDb(ctx);
  // Family accounts and accounts of other workspaces may share the address. exceptId leaves out
  // the account being edited, so saving a form with an unchanged e-mail passes.
  for (json* u : usersWithEmail(auth, email))
    if (field(*u, "id") != exceptId && !isFamilyRole(field(*u, "role")) && field(*u, "orgId") == orgId) return true;
  return false;
}

// Checks everything it can before the first write, then makes the account if a login is wanted,
// then the record that points to it. The reply's credentials are null when no login was made.
json addProfessional(const json& a, Context& ctx) {
  const json* org = activeWorkspace(ctx);
  if (!org) return reply(false, "Please save an Organization first.");
  const std::string orgId = field(*org, "id");
  const Session& s = ctx.session();
  const std::string name = trimmed(arg(a, "name"));
  const std::string email = trimmed(arg(a, "email"));
  std::string role = arg(a, "role").empty() ? "SLP" : arg(a, "role");
  if (name.empty()) return reply(false, "Please type the professional's name.");
  if (std::none_of(std::begin(kRoles), std::end(kRoles), [&](const char* r) { return role == r; }))
    return reply(false, "Choose a role from the list.");

  // Looks at active records of this workspace, so an inactive person's address can be used again.
  // Without an e-mail there is no duplicate check, and two people of the same name may both be
  // added.
  if (!email.empty())
    for (const auto& p : listOf(loadDB(ctx), "professionals")) {
      if (field(p, "orgId") != orgId || !isActiveRecord(p) || normalizeEmail(field(p, "email")) != normalizeEmail(email))
        continue;
      // Signed-in people may be recognised by their account or by their session's e-mail, because
      // a record without a userId can still be theirs.
      const bool me = (s.userId && field(p, "userId") == *s.userId) || normalizeEmail(s.email) == normalizeEmail(email);
      json r = reply(false, me ? "This is YOU (" + field(p, "name") +
                                     "). You are already in the Professionals list with your own sign-in. You do not need "
                                     "to add yourself again — your password stays the same."
                               : field(p, "name") + " already uses this email in the Professionals list. Use ✏️ Edit on "
                                                    "that line instead of adding the person again.");
      r["title"] = "Already in the list";
      return r;
    }

  const bool login = flag(a, "createLogin");
  const std::string password = arg(a, "password");
  if (login) {
    if (email.empty()) return reply(false, "A login requires an email.");
    if (!isValidEmail(email)) return reply(false, "Email format looks invalid.");
    // The password is taken as typed, without trimming, and its length is counted in bytes: "abc
    // 1234" has 8 and passes, "abc 123" has 7 and is refused.
    if (password.size() < 8) return reply(false, "Password must be 8+ characters.");
  } else if (!email.empty() && !isValidEmail(email)) {
    return reply(false, "Email format looks invalid.");
  }

  // The record's id is made before the account because the two refer to each other: the account
  // stores it as professionalId, and the record gets the account's id as userId below.
  json p = {{"id", uid(ctx)},      {"orgId", orgId},   {"name", name},         {"role", role},
            {"email", email},      {"supervisor", trimmed(arg(a, "supervisor"))}, {"userId", nullptr},
            {"status", "active"},  {"createdAt", isoTime(ctx.clock().nowMs())},  {"deactivatedAt", nullptr}};
  json credentials = nullptr;
  if (login) {
    NewAccount acc;
    acc.email = email;
    acc.password = password;
    acc.name = name;
    acc.role = "professional";
    acc.orgId = orgId;
    acc.professionalId = field(p, "id");
    CreatedAccount made = createUser(ctx, acc);
    // Nothing has been saved to the professionals list yet, so a refused account needs no undoing.
    if (!made.status) return reply(false, made.status.message);
    p["userId"] = made.user["id"];
    credentials = credentialsSheet(made.user, "Professional", made.recoveryCode, made.pin, password);
  }
  if (Status st = changeDB(ctx, [&](json& db) { db["professionals"].push_back(p); }); !st) {
    // Takes back the account just made. Otherwise a working sign-in would remain whose
    // professionalId names no record, and its e-mail would stay in use.
    if (login) deleteUser(ctx, field(p, "userId"));
    return reply(false, st.message);
  }
  logAction(ctx, "create_professional", "professional", field(p, "id"), name, "Added " + role + (login ? " with login" : ""));
  json r = reply(true, name + " was added.");
  r["credentials"] = credentials;
  return r;
}

// Fills the edit form with chosen fields, not the whole record. hasLogin tells whether the account
// really exists, the same test that decides in editProfessional between updating a login and
// making one.
json getProfessional(const json& a, Context& ctx) {
  const json* p = ctx.record("id");
  if (!p) return gone();
  json view = json::object();
  for (const char* name : {"id", "name", "role", "email", "supervisor", "status"}) view[name] = field(*p, name);
  view["hasLogin"] = hasAccount(ctx, *p);
  return json{{"ok", true}, {"professional", view}};
}

// Takes one of three paths: an existing account gets the new name and e-mail, createLogin makes a
// new account, and otherwise just the record changes. With an existing account createLogin and
// password are ignored; a password is changed through resetProfessionalPassword.
json editProfessional(const json& a, Context& ctx) {
  const std::string id = arg(a, "id");
  const json* found = ctx.record("id");
  if (!found) return gone();
  // A copy, because found points into the database that is changed below, and the audit entry
  // still needs the old values afterwards.
  const json before = *found;
  const std::string name = trimmed(arg(a, "name"));
  const std::string email = trimmed(arg(a, "email"));
  // An empty role keeps the present one, but that too must pass the list below, so a record with
  // an unlisted role can't be saved until a listed one is chosen.
  const std::string role = arg(a, "role").empty() ? field(before, "role") : arg(a, "role");
  if (name.empty()) return reply(false, "Please type the professional's name.");
  if (std::none_of(std::begin(kRoles), std::end(kRoles), [&](const char* r) { return role == r; }))
    return reply(false, "Choose a role from the list.");
  if (!email.empty() && !isValidEmail(email)) return reply(false, "Email format looks invalid.");

  // Starting from the whole old record keeps what the form doesn't send, such as status, createdAt
  // and userId.
  json after = before;
  after["name"] = name;
  after["role"] = role;
  after["email"] = email;
  after["supervisor"] = trimmed(arg(a, "supervisor"));

  json credentials = nullptr;
  std::string madeAccount;
  if (hasAccount(ctx, before)) {
    const std::string accountId = field(before, "userId");
    // The account signs in by e-mail, so the address can be changed but not cleared while a login
    // exists. Someone without a login may have none.
    if (email.empty()) return reply(false, "Login requires an email.");
    if (staffEmailTaken(ctx, normalizeEmail(email), field(before, "orgId"), accountId))
      return reply(false, "An account with this email already exists in this workspace.");
    // The account stores the normalized address, while the record keeps it as typed apart from
    // trimming. Code that compares the two must normalize both.
    if (Status st = updateUser(ctx, accountId, json{{"name", name}, {"email", normalizeEmail(email)}}); !st)
      return reply(false, st.message);
  } else if (flag(a, "createLogin")) {
    if (email.empty()) return reply(false, "Login requires an email.");
    const std::string password = arg(a, "password");
    if (password.size() < 8) return reply(false, "Password must be 8+ characters.");
    NewAccount acc;
    acc.email = email;
    acc.password = password;
    acc.name = name;
    acc.role = "professional";
    acc.orgId = field(before, "orgId");
    acc.professionalId = id;
    CreatedAccount made = createUser(ctx, acc);
    if (!made.status) return reply(false, made.status.message);
    // Set just for an account made in this call, so that the undo after a failed save can't delete
    // a login that was there before.
    madeAccount = field(made.user, "id");
    after["userId"] = madeAccount;
    credentials = credentialsSheet(made.user, "Professional", made.recoveryCode, made.pin, password);
  }
  // Replaces the whole record, so after has to be complete. The result of findById is used
  // unchecked because ctx.record has already found this id.
  Status saved = changeDB(ctx, [&](json& db) { *findById(db["professionals"], id) = after; });
  if (!saved) {
    if (!madeAccount.empty()) deleteUser(ctx, madeAccount);
    return reply(false, saved.message);
  }
  // Gives, for instance, "Role: SLPA → SLP". The three members are logged whether or not they
  // changed, so an edit of the name alone also logs "Role: SLP → SLP".
  auto change = [&](const char* what, const char* member) {
    return std::string(what) + ": " + field(before, member) + " → " + field(after, member);
  };
  logAction(ctx, "edit_professional", "professional", id, name,
            change("Name", "name") + "; " + change("Role", "role") + "; " + change("Email", "email"));
  json r = reply(true, "Saved.");
  r["credentials"] = credentials;
  return r;
}

json resetProfessionalPassword(const json& a, Context& ctx) {
  const json* p = ctx.record("id");
  if (!p) return gone();
  // Asked before the shared reset so that the refusal can point to the edit form, where a login
  // can be made.
  if (!hasAccount(ctx, *p)) return reply(false, "This professional has no login yet. Use ✏️ Edit to make one.");
  // The reset leaves the recovery code alone, so the sheet shows this note where a new account's
  // code would stand.
  json r = resetToTemporaryPassword(ctx, field(*p, "userId"), "Professional", "(unchanged — recovery code still valid)");
  // A refused reset changed nothing and leaves no audit entry.
  if (r["ok"].get<bool>())
    logAction(ctx, "reset_password", "professional", field(*p, "id"), field(*p, "name"), "Professional password reset");
  return r;
}

// Serves both the deactivate and the reactivate command. Client assignments stay as they are, so a
// reactivated professional has the same clients as before.
json setActive(const json& a, Context& ctx, bool active) {
  const std::string id = arg(a, "id");
  const json* p = ctx.record("id");
  if (!p) return gone();
  Status saved = changeDB(ctx, [&](json& db) {
    json& rec = *findById(db["professionals"], id);
    rec["status"] = active ? "active" : "inactive";
    // An active record holds null here, just as a new one does. Deactivating someone already
    // inactive replaces the earlier time with the present one.
    rec["deactivatedAt"] = active ? json(nullptr) : json(isoTime(ctx.clock().nowMs()));
  });
  if (!saved) return reply(false, saved.message);
  const std::string name = field(*p, "name");
  if (active) logAction(ctx, "reactivate_professional", "professional", id, name, "Reactivated " + name);
  else logAction(ctx, "deactivate_professional", "professional", id, name, "Deactivated " + name);
  return reply(true, "");
}

// Collects the reasons for asking twice before a permanent delete. Both the check and the delete
// use it, so they judge by the same rule.
History professionalHistory(Context& ctx, const json& p) {
  History h;
  const std::string id = field(p, "id"), userId = field(p, "userId");
  const json& children = listOf(loadDB(ctx), "children");
  // Status isn't looked at, so inactive clients count as well, and a client counts once even if
  // its list names the professional twice.
  const size_t clients = size_t(std::count_if(children.begin(), children.end(), [&](const json& c) {
    const json& list = listOf(c, "assignedProfessionals");
    return std::find(list.begin(), list.end(), json(id)) != list.end();
  }));
  // Gives "1 client assigned" or "3 clients assigned"; zero adds no reason.
  if (clients) h.reasons.push_back(std::to_string(clients) + (clients == 1 ? " client assigned" : " clients assigned"));
  if (const size_t entries = auditEntriesAboutOrBy(ctx, id, userId)) h.reasons.push_back(std::to_string(entries) + (entries == 1 ? " audit entry" : " audit entries"));
  return h;
}

// Changes nothing: it tells the confirmation dialog whether DELETE has to be typed and why.
json deleteProfessionalCheck(const json& a, Context& ctx) {
  const json* p = ctx.record("id");
  if (!p) return gone();
  const History h = professionalHistory(ctx, *p);
  return json{{"ok", true}, {"name", field(*p, "name")}, {"hasHistory", h.any()}, {"reasons", h.reasons}};
}

json deleteProfessionalPermanently(const json& a, Context& ctx) {
  const std::string id = arg(a, "id");
  const json* p = ctx.record("id");
  if (!p) return gone();
  // Worked out again rather than taken from the earlier check, since a client may have been
  // assigned in between.
  const History h = professionalHistory(ctx, *p);
  // Spaces around the word and its case don't matter: " delete " is accepted.
  if (h.any() && asciiUpper(trimmed(arg(a, "confirm"))) != "DELETE")
    return reply(false, "This professional has history. Type DELETE to delete the record permanently.");

  // The account goes with the record, except the signed-in person's own and an administrator's:
  // those only lose the link (an administrator who added themself keeps their sign-in).
  const std::string accountId = field(*p, "userId");
  json auth = loadAuthDb(ctx);
  // An empty userId, or one whose account is gone, leaves no account to deal with, and the record
  // can be deleted straight away.
  if (const json* account = accountId.empty() ? nullptr : findUser(auth, accountId)) {
    // accountId is not empty here, so the "" that stands for a session without a user can't match
    // it.
    const bool keep = field(*account, "role") == "admin" || accountId == ctx.session().userId.value_or("");
    Status st = keep ? updateUser(ctx, accountId, json{{"professionalId", nullptr}}) : deleteUser(ctx, accountId);
    // Stops before the record is touched, so it stays in the list and the delete can be tried
    // again.
    if (!st) return reply(false, st.message);
  }
  // Someone deleting their own record keeps the session, which must not go on naming the removed
  // id.
  if (ctx.session().professionalId == id) ctx.session().professionalId.reset();
  // The record and its assignments go in a single change, so that no client is left naming a
  // professional who has been removed.
  Status saved = changeDB(ctx, [&](json& db) {
    auto& list = db["professionals"];
    list.erase(std::remove_if(list.begin(), list.end(), [&](const json& r) { return field(r, "id") == id; }), list.end());
    for (auto& c : db["children"])
      if (c.is_object() && c.contains("assignedProfessionals") && c["assignedProfessionals"].is_array()) {
        auto& assigned = c["assignedProfessionals"];
        assigned.erase(std::remove(assigned.begin(), assigned.end(), json(id)), assigned.end());
      }
  });
  if (!saved) return reply(false, saved.message);
  logAction(ctx, "delete_professional_permanent", "professional", id, field(*p, "name"),
            std::string("Permanently deleted") + (h.any() ? " (history existed)" : ""));
  return reply(true, field(*p, "name") + " was deleted permanently.");
}

}  // namespace

// A professional of the active workspace (a copy: the database may change after).
std::optional<json> professionalHere(Context& ctx, const std::string& id) {
  const json* p = findById(listOf(loadDB(ctx), "professionals"), id);
  const auto& orgId = ctx.session().orgId;
  // A record of another workspace gets the same answer as a missing one, so the caller can't tell
  // them apart.
  if (!p || !orgId || field(*p, "orgId") != *orgId) return std::nullopt;
  return *p;
}

// Reads the database and the accounts once, counts clients per professional, filters and sorts
// pointers to the records, and then builds the rows. The pointers lead into the database, so
// nothing may change it before the rows are done.
json renderProfessionals(const json& a, Context& ctx) {
  const auto& orgId = ctx.session().orgId;
  if (!orgId) return reply(false, "Please save an Organization first.");
  const json& db = loadDB(ctx);
  json auth = loadAuthDb(ctx);
  const std::string search = foldCase(trimmed(arg(a, "search")));
  const bool showInactive = flag(a, "showInactive");

  // Counted in one pass over the clients instead of one per professional. Inactive clients are
  // left out, unlike in professionalHistory, so a row can show 0 while the delete check still
  // reports assigned clients.
  std::map<std::string, int> activeClients;
  for (const auto& c : listOf(db, "children"))
    if (isActiveRecord(c))
      for (const auto& pid : listOf(c, "assignedProfessionals"))
        if (pid.is_string()) ++activeClients[pid.get<std::string>()];

  int active = 0, inactive = 0;
  std::vector<const json*> rows;
  for (const auto& p : listOf(db, "professionals")) {
    if (field(p, "orgId") != *orgId) continue;
    // Counted before the filters, so the totals describe the whole workspace: a search that finds
    // one of four active people still says "4 active".
    const bool on = isActiveRecord(p);
    (on ? active : inactive)++;
    if (!on && !showInactive) continue;
    if (!search.empty()) {
      bool hit = false;
      // One matching field is enough, and the text may stand anywhere in it: "slp" finds the roles
      // "SLPA" and "SLP (admin)" too.
      for (const char* m : {"name", "role", "email", "supervisor"}) hit = hit || foldCase(field(p, m)).find(search) != std::string::npos;
      if (!hit) continue;
    }
    rows.push_back(&p);
  }
  // Active people come first, then names in order regardless of case. The sort isn't stable, so
  // people with equal names may appear in either order.
  std::sort(rows.begin(), rows.end(), [](const json* x, const json* y) {
    if (isActiveRecord(*x) != isActiveRecord(*y)) return isActiveRecord(*x);
    return foldCase(field(*x, "name")) < foldCase(field(*y, "name"));
  });
  json list = json::array();
  for (const json* p : rows) {
    // The same test as hasAccount, made against the accounts already loaded, because hasAccount
    // would load them again for every row.
    const bool login = !field(*p, "userId").empty() && findUser(auth, field(*p, "userId"));
    const bool on = isActiveRecord(*p);
    // Being inactive outranks having a login in the signIn text. Reading activeClients by [] gives
    // 0 for someone without clients.
    list.push_back({{"id", (*p)["id"]},
                    {"initials", initials(field(*p, "name"))},
                    {"name", field(*p, "name")},
                    {"role", field(*p, "role")},
                    {"supervisor", field(*p, "supervisor")},
                    {"email", field(*p, "email")},
                    {"signIn", !on ? "● Inactive" : login ? "● Can sign in" : "○ No login"},
                    {"activeClients", activeClients[field(*p, "id")]},
                    {"active", on}});
  }
  // Gives "3 active · 1 inactive", or just "3 active" when nobody is inactive. The inactive are
  // mentioned even while the list hides them.
  std::string count = std::to_string(active) + " active";
  if (inactive) count += " · " + std::to_string(inactive) + " inactive";
  // mayManage merely informs the screen; the changing commands are held back from others by their
  // own access declarations.
  return json{{"ok", true}, {"professionals", list}, {"count", count}, {"mayManage", isAdmin(ctx.session())}};
}

void registerProfessionalCommands(CommandRegistry& reg) {
  const ArgType T = ArgType::Text;
  const std::vector<std::string> staff = {"admin", "professional", "teacher"};
  const std::vector<std::string> admins = {"admin"};
  const std::vector<Param> byId = {{"id", T}};
  reg.add({"renderProfessionals", {{"search", T, false}, {"showInactive", ArgType::Boolean, false}}, Access::unlocked(staff),
           renderProfessionals});
  const std::vector<Param> form = {{"name", T},
                                   {"role", T, false},
                                   {"email", T, false},
                                   {"supervisor", T, false},
                                   {"createLogin", ArgType::Boolean, false},
                                   {"password", T, false}};
  // The "generate" button beside a temporary password field.
  reg.add({"makeTemporaryPassword", {}, Access::unlocked(admins),
           [](const json&, Context&) { return json{{"password", makeTemporaryPassword()}}; }});
  reg.add({"addProfessional", form, Access::unlocked(admins), addProfessional});
  std::vector<Param> editForm = form;
  // Editing takes the same fields as adding, plus the id, so a field added to the form reaches
  // both commands.
  editForm.insert(editForm.begin(), {"id", T});
  // The professional resolver in the record rights refuses ids outside the active workspace, which
  // is why the handlers here don't compare orgId themselves. A new command that takes an id needs
  // the same declaration.
  reg.add({"openEditProfModal", byId, Access::unlocked(admins).on("id", RecordKind::Professional, Right::Administer), getProfessional});
  reg.add({"editProfessional", editForm, Access::unlocked(admins).on("id", RecordKind::Professional, Right::Edit), editProfessional});
  reg.add({"resetProfessionalPassword", byId, Access::unlocked(admins).on("id", RecordKind::Professional, Right::Administer), resetProfessionalPassword});
  reg.add({"deactivateProfessional", byId, Access::unlocked(admins).on("id", RecordKind::Professional, Right::Administer),
           [](const json& a, Context& ctx) { return setActive(a, ctx, false); }});
  reg.add({"reactivateProfessional", byId, Access::unlocked(admins).on("id", RecordKind::Professional, Right::Administer),
           [](const json& a, Context& ctx) { return setActive(a, ctx, true); }});
  // Declares the same right as the delete itself, so nobody is shown a confirmation for something
  // they would then be refused.
  reg.add({"deleteProfessionalCheck", byId, Access::unlocked(admins).on("id", RecordKind::Professional, Right::Delete), deleteProfessionalCheck});
  reg.add({"deleteProfessionalPermanently", {{"id", T}, {"confirm", T, false}}, Access::unlocked(admins).on("id", RecordKind::Professional, Right::Delete),
           deleteProfessionalPermanently});
}

}  // namespace mw
