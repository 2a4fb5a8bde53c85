/*
 * Lets administrators list, add, link, unlink, reset and delete the family accounts of their
 * workspace. Two stores are involved: accounts live in the auth database, while a link is a set of
 * parent or guardian fields on a client in the therapy database. Commands on an existing account
 * take it from ctx.record("id"), answer gone() when there is none, check the client if one is
 * named, save through changeDB and write the audit entry after the save succeeded. What counts as
 * linked is mostly asked of linkedToFamily, through a session made up for the account.
 */
#include "records/family.hpp"

#include <algorithm>
#include <map>

#include "command/context.hpp"
#include "records/clients.hpp"
#include "records/people.hpp"
#include "data/therapy_db.hpp"
#include "records/workspaces.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "util/fold_case.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

std::string arg(const json& args, const char* name) { return field(args, name); }

bool selfRegistered(const json& account);

// Just a literal true counts; a missing member or another value means the workspace made the
// account.
bool selfRegistered(const json& account) { return account.contains("selfRegistered") && account["selfRegistered"] == true; }

json gone() { return reply(false, "This family account no longer exists."); }

// Gives the prefix of the client fields the account fills, as in "guardian" + "UserId". A role
// other than guardian uses the parent slot.
const char* slotOf(const json& account) { return field(account, "role") == "guardian" ? "guardian" : "parent"; }

// Dresses an account up as a session so that linkedToFamily can be asked about somebody who isn't
// signed in.
Session asSession(const json& account) {
  Session s;
  s.userId = field(account, "id");
  s.role = field(account, "role");
  s.email = field(account, "email");
  return s;
}

// The pointers lead into db, so they must be used before it changes. Clients of all workspaces are
// searched, but closed files are left out because linkedToFamily refuses them.
std::vector<const json*> linkedClients(const json& db, const json& account) {
  const Session as = asSession(account);
  std::vector<const json*> out;
  for (const auto& c : listOf(db, "children"))
    if (linkedToFamily(c, as)) out.push_back(&c);
  return out;
}

json addFamilyMember(const json& a, Context& ctx) {
  const auto& orgId = ctx.session().orgId;
  if (!orgId) return reply(false, "Please save an Organization first.");
  // Anything but "guardian" becomes "parent", so an unexpected role in the arguments can't create
  // a staff account.
  const std::string role = arg(a, "role") == "guardian" ? "guardian" : "parent";
  const std::string email = normalizeEmail(arg(a, "email"));
  if (!isValidEmail(email)) return reply(false, "Email looks invalid.");
  const std::string password = arg(a, "password");
  // Counts bytes of the text as typed: spaces are not trimmed, and an accented letter in UTF-8
  // counts as more than one.
  if (password.size() < 8) return reply(false, "Password must be 8+ characters.");
  NewAccount acc;
  acc.email = email;
  acc.password = password;
  acc.name = arg(a, "name");
  acc.role = role;
  acc.orgId = *orgId;
  CreatedAccount made = createUser(ctx, acc);
  if (!made.status) return reply(false, made.status.message);
  logAction(ctx, "create_family_member", "user", field(made.user, "id"), field(made.user, "name"),
            "Added " + familyRoleLabel(role) + " account " + email);
  json r = reply(true, "Family account created.");
  // The sheet needs the typed password together with the recovery code and PIN that createUser
  // handed back, so it is built here while they are at hand.
  r["credentials"] = credentialsSheet(made.user, familyRoleLabel(role), made.recoveryCode, made.pin, password);
  return r;
}

// Offers the active clients of the account's own workspace, the same condition linkFamily checks
// again when the choice comes back. The case number, when there is one, follows the name in
// brackets.
json openFamilyLink(const json& a, Context& ctx) {
  const json* account = ctx.record("id");
  if (!account) return gone();
  json clients = json::array();
  for (const auto& c : listOf(loadDB(ctx), "children"))
    if (field(c, "orgId") == field(*account, "orgId") && isActiveRecord(c)) {
      const std::string cn = field(c, "caseNumber");
      clients.push_back({{"id", c["id"]}, {"label", displayName(c) + (cn.empty() ? "" : " (" + cn + ")")}});
    }
  return json{{"ok", true}, {"name", field(*account, "name")}, {"roleLabel", familyRoleLabel(field(*account, "role"))},
              {"clients", clients}};
}

json linkFamily(const json& a, Context& ctx) {
  const json* account = ctx.record("id");
  if (!account) return gone();
  const std::string childId = arg(a, "childId");
  const json* client = findById(listOf(loadDB(ctx), "children"), childId);
  if (!client || field(*client, "orgId") != field(*account, "orgId") || !isActiveRecord(*client))
    return reply(false, "Choose an active client of this workspace.");

  const std::string slot = slotOf(*account);
  const std::string accountId = field(*account, "id"), email = field(*account, "email");
  const std::string current = field(*client, (slot + "UserId").c_str());
  // Taking a slot from another account needs a second call: the first answers askReplace and
  // changes nothing, and the same request with replace set to true goes through. Linking the
  // account that already holds the slot asks nothing.
  if (!current.empty() && current != accountId && !(a.contains("replace") && a["replace"] == true)) {
    const std::string who = field(*client, (slot + "Email").c_str());
    json r = reply(false, displayName(*client) + " is already linked to another " + slot + " account" +
                              (who.empty() ? "" : " (" + who + ")") + ". Replace that link with " + email + "?");
    r["askReplace"] = true;
    return r;
  }
  // Copied before the change, so the audit entry does not depend on the client pointer afterwards.
  const std::string clientName = field(*client, "name");
  Status saved = changeDB(ctx, [&](json& db) {
    json& c = *findById(db["children"], childId);
    // Must be worked out before the e-mail is overwritten below; afterwards the comparison would
    // find the new e-mail and the name would be replaced each time. A name already recorded under
    // a different e-mail is kept.
    const bool nameFromAccount = field(c, (slot + "Name").c_str()).empty() || normalizeEmail(field(c, (slot + "Email").c_str())) == email;
    c[slot + "UserId"] = accountId;
    c[slot + "Email"] = email;
    if (nameFromAccount) c[slot + "Name"] = field(*account, "name");
  });
  if (!saved) return reply(false, saved.message);
  logAction(ctx, "link_family", "child", childId, clientName, "Linked " + slot + " account " + email);
  return reply(true, "Linked.");
}

json unlinkFamilyMember(const json& a, Context& ctx) {
  const json* account = ctx.record("id");
  if (!account) return gone();
  const std::string childId = arg(a, "childId");
  const json* client = findById(listOf(loadDB(ctx), "children"), childId);
  // The link is tested for this account, by id or e-mail, so a stale request for a client that is
  // no longer linked is refused instead of being logged as an unlink.
  if (!client || field(*client, "orgId") != field(*account, "orgId") || !linkedToFamily(*client, asSession(*account)))
    return reply(false, "This account is not linked to that client.");
  const std::string accountId = field(*account, "id"), email = field(*account, "email");
  const std::string clientName = field(*client, "name");
  Status saved = changeDB(ctx, [&](json& db) {
    json& c = *findById(db["children"], childId);
    // Both slots are cleared, and both the id and the e-mail in each, because linkedToFamily
    // accepts either one: a leftover e-mail would keep the access open. The e-mail comparison is
    // made per slot, so another person's details in the other slot stay. The contact's name is
    // kept.
    for (const std::string slot : {"parent", "guardian"}) {
      if (field(c, (slot + "UserId").c_str()) == accountId) c[slot + "UserId"] = nullptr;
      if (normalizeEmail(field(c, (slot + "Email").c_str())) == email) c[slot + "Email"] = "";
    }
  });
  if (!saved) return reply(false, saved.message);
  logAction(ctx, "unlink_family", "child", childId, clientName, "Unlinked family account " + email);
  return reply(true, "Unlinked.");
}

json resetFamilyPassword(const json& a, Context& ctx) {
  const json* account = ctx.record("id");
  if (!account) return gone();
  const std::string label = familyRoleLabel(field(*account, "role"));
  json r = resetToTemporaryPassword(ctx, field(*account, "id"), label, "(unchanged — recovery code still valid)");
  // A failed reset is passed back as it is, without an audit entry.
  if (r["ok"].get<bool>())
    logAction(ctx, "reset_password", "user", field(*account, "id"), field(*account, "name"), label + " password reset");
  return r;
}

// Shared by deleteFamilyCheck and the delete itself, so the reasons shown and the need to type the
// confirmation rest on the same rule.
History familyHistory(Context& ctx, const json& account) {
  History h;
  const size_t n = linkedClients(loadDB(ctx), account).size();
  if (n) h.reasons.push_back(std::to_string(n) + (n == 1 ? " linked client" : " linked clients"));
  return h;
}

// Changes nothing; it tells the caller whether the deletion will ask for the typed word.
json deleteFamilyCheck(const json& a, Context& ctx) {
  const json* account = ctx.record("id");
  if (!account) return gone();
  const History h = familyHistory(ctx, *account);
  return json{{"ok", true}, {"name", field(*account, "name")}, {"hasHistory", h.any()}, {"reasons", h.reasons}};
}

json deleteFamilyMemberPermanently(const json& a, Context& ctx) {
  const json* account = ctx.record("id");
  if (!account) return gone();
  const History h = familyHistory(ctx, *account);
  // Links are counted afresh here, so one made since the check still demands the word. Spaces
  // around it and letter case don't matter: " delete " passes.
  if (h.any() && asciiUpper(trimmed(arg(a, "confirm"))) != "DELETE")
    return reply(false, "This account is linked to clients. Type DELETE to delete it permanently.");
  const std::string accountId = field(*account, "id");
  // The account goes first: if that fails, the clients keep their links untouched. The e-mails on
  // the client records stay when it succeeds.
  if (Status st = deleteUser(ctx, accountId); !st) return reply(false, st.message);
  // No client keeps pointing at an account that is gone.
  Status saved = changeDB(ctx, [&](json& db) {
    // Goes through the clients directly instead of through linkedClients, so closed files and
    // other workspaces lose the dead id too.
    for (auto& c : db["children"])
      for (const char* slot : {"parentUserId", "guardianUserId"})
        if (field(c, slot) == accountId) c[slot] = nullptr;
  });
  if (!saved) return reply(false, saved.message);
  logAction(ctx, "delete_family_permanent", "user", accountId, field(*account, "name"), "Family account permanently deleted");
  return reply(true, field(*account, "name") + " was deleted permanently.");
}

}  // namespace

// A family account of the active workspace that the workspace made (a copy), or nothing.
std::optional<json> familyAccountHere(Context& ctx, const std::string& id) {
  // The auth database is a local copy here, so the account is returned by value; a pointer to it
  // would dangle.
  json auth = loadAuthDb(ctx);
  const json* u = findUser(auth, id);
  const auto& orgId = ctx.session().orgId;
  if (!u || !orgId || !isFamilyRole(field(*u, "role")) || field(*u, "orgId") != *orgId || selfRegistered(*u))
    return std::nullopt;
  return *u;
}

// Builds two indexes in one pass over the clients, then looks each account up in them, which
// avoids scanning all clients again for each account.
json renderFamilyMembers(const json& a, Context& ctx) {
  const auto& orgId = ctx.session().orgId;
  if (!orgId) return reply(false, "Please save an Organization first.");
  const json& db = loadDB(ctx);
  json auth = loadAuthDb(ctx);
  const std::string search = foldCase(trimmed(arg(a, "search")));
  // Who each client links, by account id and by e-mail, looked up once for all accounts.
  std::map<std::string, std::vector<const json*>> byId, byEmail;
  for (const auto& c : listOf(db, "children")) {
    // Another workspace's clients are not this screen's to show or unlink.
    if (field(c, "orgId") != *orgId) continue;
    // Blank ids and e-mails are left out of the indexes; otherwise an account without an e-mail
    // would pick up the clients that have none recorded.
    for (const char* slot : {"parentUserId", "guardianUserId"})
      if (const std::string id = field(c, slot); !id.empty()) byId[id].push_back(&c);
    for (const char* slot : {"parentEmail", "guardianEmail"})
      if (const std::string email = normalizeEmail(field(c, slot)); !email.empty()) byEmail[email].push_back(&c);
  }
  std::vector<std::pair<std::string, json>> rows;
  for (const auto& u : auth["users"]) {
    if (!isFamilyRole(field(u, "role")) || field(u, "orgId") != *orgId || selfRegistered(u)) continue;
    // A copy, so that adding the e-mail matches leaves the index alone. A client already found by
    // id is not added again by e-mail.
    std::vector<const json*> linked = byId[field(u, "id")];
    for (const json* c : byEmail[normalizeEmail(field(u, "email"))])
      if (std::find(linked.begin(), linked.end(), c) == linked.end()) linked.push_back(c);
    json clients = json::array();
    // The line breaks keep a one-line search from matching across the end of one text and the
    // start of the next. Legal and preferred names are both searched, so a hit can come from a
    // name the row doesn't show.
    std::string haystack = foldCase(field(u, "name")) + "\n" + foldCase(field(u, "email"));
    for (const json* c : linked) {
      clients.push_back({{"id", (*c)["id"]}, {"name", displayName(*c)}});
      haystack += "\n" + foldCase(field(*c, "name")) + "\n" + foldCase(field(*c, "preferredName"));
    }
    if (!search.empty() && haystack.find(search) == std::string::npos) continue;
    // The folded name travels beside the row as its sort key, so "anna" and "Bert" sort without
    // regard to case and nothing is folded again during sorting.
    rows.push_back({foldCase(field(u, "name")),
                    {{"id", u["id"]},
                     {"name", field(u, "name")},
                     {"email", field(u, "email")},
                     {"roleLabel", familyRoleLabel(field(u, "role"))},
                     {"clients", clients}}});
  }
  std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  json list = json::array();
  for (auto& [key, row] : rows) list.push_back(std::move(row));
  const size_t n = list.size();
  // The intro shows until "1" has been stored by setFamilyIntroHidden; an absent setting reads as
  // "0".
  return json{{"ok", true},
              {"accounts", list},
              {"count", std::to_string(n) + (n == 1 ? " account" : " accounts")},
              {"introHidden", ctx.store().getItem(kFamilyIntroHiddenKey).value_or("0") == "1"}};
}

// The record named in on("id", ...) is the one the handlers fetch with ctx.record("id"), so a new
// command using that call needs the same clause. Both deletion commands ask for Right::Delete, the
// other account commands for Right::Administer. Linking and unlinking name the client as a second
// record.
void registerFamilyCommands(CommandRegistry& reg) {
  const ArgType T = ArgType::Text;
  const std::vector<std::string> admins = {"admin"};
  const std::vector<Param> byId = {{"id", T}};
  reg.add({"renderFamilyMembers", {{"search", T, false}}, Access::unlocked(admins), renderFamilyMembers});
  reg.add({"setFamilyIntroHidden", {{"hidden", ArgType::Boolean}}, Access::unlocked(admins), [](const json& a, Context& ctx) {
             Status s = ctx.store().setItem(kFamilyIntroHiddenKey, a["hidden"].get<bool>() ? "1" : "0");
             return reply(s.ok, s.message);
           }});
  reg.add({"addFamilyMember", {{"name", T}, {"role", T}, {"email", T}, {"password", T}}, Access::unlocked(admins), addFamilyMember});
  reg.add({"openFamilyLink", byId, Access::unlocked(admins).on("id", RecordKind::FamilyAccount, Right::Administer), openFamilyLink});
  reg.add({"linkFamily", {{"id", T}, {"childId", T}, {"replace", ArgType::Boolean, false}}, Access::unlocked(admins).on("id", RecordKind::FamilyAccount, Right::Administer).on("childId", RecordKind::Client, Right::Administer), linkFamily});
  reg.add({"unlinkFamilyMember", {{"id", T}, {"childId", T}}, Access::unlocked(admins).on("id", RecordKind::FamilyAccount, Right::Administer).on("childId", RecordKind::Client, Right::Administer), unlinkFamilyMember});
  reg.add({"resetFamilyPassword", byId, Access::unlocked(admins).on("id", RecordKind::FamilyAccount, Right::Administer), resetFamilyPassword});
  reg.add({"deleteFamilyCheck", byId, Access::unlocked(admins).on("id", RecordKind::FamilyAccount, Right::Delete), deleteFamilyCheck});
  reg.add({"deleteFamilyMemberPermanently", {{"id", T}, {"confirm", T, false}}, Access::unlocked(admins).on("id", RecordKind::FamilyAccount, Right::Delete),
           deleteFamilyMemberPermanently});
}

}  // namespace mw
