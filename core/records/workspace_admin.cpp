/*
 * Decides what the signed-in person's shell shows, and saves, makes, switches and deletes
 * workspaces. shellState gathers session, accounts and records into one view, which
 * switchWorkspace and saveOrganization also consult before they decide. A move to another
 * workspace goes through moveAccount, which stores the account before it changes the session, so
 * the two do not drift apart. Accounts and records are stored by separate calls, so a handler that
 * changes both works in a fixed order and the order matters.
 */
#include "records/workspace_admin.hpp"

#include <algorithm>

#include "command/context.hpp"
#include "data/ids.hpp"
#include "data/therapy_db.hpp"
#include "records/workspaces.hpp"
#include "security/accounts.hpp"
#include "security/app_lock.hpp"
#include "security/audit.hpp"
#include "security/sign_in.hpp"
#include "util/fold_case.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

json reply(bool ok, std::string message) { return json{{"ok", ok}, {"message", std::move(message)}}; }

// Missing, null and non-text members all read as empty text. An unset backupDelegatorId, for
// example, compares as empty and matches no real user id.
std::string text(const json& record, const char* member) {
  auto it = record.find(member);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Arguments arrive as a JSON object just as records do, so the same reading serves both.
std::string arg(const json& args, const char* name) { return text(args, name); }

// A record without a status counts as active; only the exact text "inactive" takes it out.
bool isActive(const json& record) { return text(record, "status") != "inactive"; }

// An unknown or empty role falls through to "User", so the shell has a label to show in every
// case.
const char* roleLabel(const std::string& role) {
  if (role == "admin") return "Administrator";
  if (role == "professional") return "Professional";
  if (role == "teacher") return "Teacher";
  if (role == "parent") return "Parent";
  if (role == "guardian") return "Guardian";
  return "User";
}

// Null has two causes: the session names no workspace, or the id it names has no record. The
// pointer leads into the loaded database, so copy what you need before a changeDB or ask again
// afterwards, as saveOrganization does.
const json* activeWorkspace(Context& ctx) {
  const auto& id = ctx.session().orgId;
  return id ? findById(listOf(loadDB(ctx), "organizations"), *id) : nullptr;
}

// Works for any list whose records carry orgId and status. Three professionals of the workspace,
// one of them inactive, give 2.
int activeCount(const json& list, const std::string& orgId) {
  return int(std::count_if(list.begin(), list.end(),
                           [&](const json& r) { return text(r, "orgId") == orgId && isActive(r); }));
}

// Moves the signed-in account to another workspace (its role stays). The account remembers the
// workspaces it has been in (`workspaceIds`), so that moving never strands a workspace: without
// that, a workspace left behind would drop out of the selector for good.
Status moveAccount(Context& ctx, const std::string& orgId) {
  // Needs a signed-in account, since userId is read without a test. The remembered list comes from
  // the stored account because the session does not supply it here.
  Session& s = ctx.session();
  json known = json::array();
  const json auth = loadAuthDb(ctx);
  for (const auto& u : auth["users"])
    if (field(u, "id") == *s.userId && u.contains("workspaceIds") && u["workspaceIds"].is_array()) known = u["workspaceIds"];
  // Adds both the workspace being left and the one being entered, each once. Moving from A to B
  // with an empty list stores A and B; moving back to A adds nothing. An account that had no
  // workspace gives an empty id, which is skipped.
  for (const auto& id : {s.orgId.value_or(""), orgId})
    if (!id.empty() && std::find(known.begin(), known.end(), json(id)) == known.end()) known.push_back(id);
  // The session changes only after the account is stored. On a refusal the person stays where she
  // was, in the session as well as in the account.
  if (Status st = updateUser(ctx, *s.userId, json{{"orgId", orgId}, {"workspaceIds", known}}); !st) return st;
  s.orgId = orgId;
  return Status::success();
}

// An unknown user and an account without the mark both give false.
bool selfRegistered(const json& auth, const std::string& userId) {
  for (const auto& u : auth["users"])
    if (field(u, "id") == userId) return u.value("selfRegistered", false);
  return false;
}

// Asked for self-made accounts only, which reach a client by its link to them, never by e-mail.
bool hasOwnChild(Context& ctx) {
  // Needs a signed-in account. The status of the child is not looked at, so an inactive child
  // counts too.
  const Session& s = ctx.session();
  const json& children = listOf(loadDB(ctx), "children");
  return std::any_of(children.begin(), children.end(), [&](const json& c) {
    return text(c, "parentUserId") == *s.userId || text(c, "guardianUserId") == *s.userId;
  });
}

// Gives null once all three steps are done, and then the shell has no checklist. Only active
// professionals and clients count, so deactivating the last one brings the list back.
json checklist(Context& ctx, const json& org) {
  const json& db = loadDB(ctx);
  const std::string orgId = text(org, "id");
  const bool hasProf = activeCount(listOf(db, "professionals"), orgId) > 0;
  const bool hasClient = activeCount(listOf(db, "children"), orgId) > 0;
  // saveOrganization writes savedAt, while set-up and createWorkspace leave it out, so a fresh
  // clinic begins with this step open. A professional or client already present counts as proof
  // that the step is behind.
  const bool step1 = !text(org, "savedAt").empty() || hasProf || hasClient;
  const bool done[3] = {step1, hasProf, hasClient};
  if (done[0] && done[1] && done[2]) return nullptr;

  const char* keys[3] = {"organization", "professionals", "clients"};
  json steps = json::array();
  bool nextGiven = false;
  // A step opens when the one directly before it is done, and the first open unfinished step is
  // marked next. After saving the organization alone, done is true, false, false: step 1 is
  // finished, step 2 is enabled and next, step 3 stays disabled.
  for (int i = 0; i < 3; ++i) {
    const bool enabled = i == 0 || done[i - 1];
    const bool next = !done[i] && enabled && !nextGiven;
    nextGiven = nextGiven || next;
    steps.push_back({{"key", keys[i]}, {"done", done[i]}, {"enabled", enabled}, {"next", next}});
  }
  json locks = json::object();
  // The keys are the names used in shellState's nav, so a lock can be matched to its entry. A step
  // other than 1 leads to the professionals.
  auto lock = [&](const char* nav, const char* hover, int step) {
    locks[nav] = {{"hover", hover},
                  {"button", step == 1 ? "Go to ① Organization" : "Go to ② Professionals"},
                  {"target", step == 1 ? "organization" : "professional"}};
  };
  // Without step 1 there is no professional either, so a fresh clinic gets all four locks. Saving
  // the organization lifts the first, and the first active professional lifts the other three.
  if (!step1) lock("professionals", "First save your organization (name, email, phone) — step ①.", 1);
  if (!hasProf) {
    lock("addClient", "First add at least one professional — step ②. Every client needs a clinician.", 2);
    lock("family", "First add at least one professional — step ②.", 2);
    lock("coverage", "First add at least one professional — step ②. Coverage is between clinicians.", 2);
  }
  return json{{"steps", steps}, {"locks", locks}};
}

json organizationView(Context& ctx) {
  // Without an active workspace the form opens with empty fields, and saving it makes the
  // workspace. saveOrganization also calls this for the list of allowed backup delegators.
  const json* org = activeWorkspace(ctx);
  json record = org ? json{{"name", text(*org, "name")},
                           {"email", text(*org, "email")},
                           {"phone", text(*org, "phone")},
                           {"backupDelegatorId", org->value("backupDelegatorId", json(nullptr))}}
                    : json{{"name", ""}, {"email", ""}, {"phone", ""}, {"backupDelegatorId", nullptr}};
  json options = json::array();
  if (org) {
    const std::string orgId = text(*org, "id");
    const Session& s = ctx.session();
    const json auth = loadAuthDb(ctx);
    // Both loops offer user ids, not professional ids, because shellState compares
    // backupDelegatorId with the session's userId. A professional without an account therefore
    // cannot be offered.
    for (const auto& u : auth["users"])
      if (field(u, "orgId") == orgId && field(u, "role") == "admin" && field(u, "id") != *s.userId)
        options.push_back({{"id", u["id"]}, {"label", field(u, "name") + " (Admin)"}});
    // The signed-in administrator is never her own backup, not even through her own
    // professional record ("also clinician").
    for (const auto& p : listOf(loadDB(ctx), "professionals"))
      if (text(p, "orgId") == orgId && !text(p, "userId").empty() && text(p, "userId") != *s.userId && isActive(p))
        options.push_back({{"id", p["userId"]}, {"label", text(p, "name") + " (" + text(p, "role") + ")"}});
  }
  return json{{"ok", true}, {"organization", record}, {"delegatorOptions", options}};
}

// Updates the active workspace, or makes one when there is none and moves the account into it.
json saveOrganization(const json& a, Context& ctx) {
  const std::string name = trimmed(arg(a, "name"));
  if (name.empty()) return reply(false, "Please type the organization's name.");
  const json* current = activeWorkspace(ctx);
  std::string orgId = current ? text(*current, "id") : uid(ctx, "org_");
  // Empty text means no backup, stored as null; leaving the argument out has the same effect.
  const json delegator = arg(a, "backupDelegatorId").empty() ? json(nullptr) : json(arg(a, "backupDelegatorId"));
  // The backup delegator manages coverage of every client here: only one of the workspace's own
  // staff offered in the list (or the one already chosen) may be named.
  if (!delegator.is_null() && !(current && current->value("backupDelegatorId", json(nullptr)) == delegator)) {
    // Checks against the very list the form is given, so the two cannot disagree. With no active
    // workspace that list is empty, and naming a backup is refused until the workspace exists.
    const json options = organizationView(ctx)["delegatorOptions"];
    if (std::none_of(options.begin(), options.end(), [&](const json& o) { return o["id"] == delegator; }))
      return reply(false, "Choose the Backup Admin for Coverage from the list of this workspace's staff.");
  }
  const std::string now = isoTime(ctx.clock().nowMs());
  Status saved = changeDB(ctx, [&](json& db) {
    // Looked up again by id inside the change, because the earlier pointer is for reading only.
    // The stored nextCaseNumber is read before the record is replaced; otherwise case numbers
    // would begin at 1 again and repeat.
    json* org = findById(db["organizations"], orgId);
    json record = {{"id", orgId},
                   {"name", name},
                   {"email", trimmed(arg(a, "email"))},
                   {"phone", trimmed(arg(a, "phone"))},
                   {"backupDelegatorId", delegator},
                   {"nextCaseNumber", org ? org->value("nextCaseNumber", json(1)) : json(1)},
                   {"savedAt", now}};
    if (org) *org = record;
    else db["organizations"].push_back(record);
  });
  if (!saved) return reply(false, saved.message);
  // current is only tested for null here and not read, since the change above may have moved what
  // it pointed to. An existing workspace is already the active one and needs no move.
  if (!current)
    if (Status moved = moveAccount(ctx, orgId); !moved) return reply(false, moved.message);
  logAction(ctx, "update_organization", "organization", orgId, name, "Saved organization");

  // Only a workspace of several people is led on to its professionals: a solo practice, a
  // classroom or a family home already has everyone it will have.
  const json shell = shellState(ctx);
  // Fetched afresh, so the kind is judged from the record as it was just saved.
  const json* savedOrg = activeWorkspace(ctx);
  const WorkspaceKind kind = savedOrg ? workspaceKind(*savedOrg) : WorkspaceKind::Other;
  const bool team = kind == WorkspaceKind::Clinic || kind == WorkspaceKind::Other;
  // With no or one active professional the reply leads on to that page; from two on it is the
  // plain confirmation. The nav flag keeps it from pointing to a page the shell does not offer.
  if (team && activeCount(listOf(loadDB(ctx), "professionals"), orgId) < 2 && shell["nav"]["professionals"].get<bool>()) {
    json r = reply(true, "✅ Organization saved. Next: add your professionals…");
    r["next"] = "professionals";
    r["note"] = "✅ Organization saved. Now add the professionals who work here (each one gets their own sign-in).";
    return r;
  }
  return reply(true, "Organization saved.");
}

// Takes its permission from the list the selector shows. An id that does not exist and one the
// person has no part in get the same refusal. Choosing the workspace that is already active goes
// through and leaves the remembered list as it is.
json switchWorkspace(const json& a, Context& ctx) {
  const std::string id = arg(a, "id");
  const json shell = shellState(ctx);
  const auto& list = shell["workspaces"];
  if (std::none_of(list.begin(), list.end(), [&](const json& w) { return w["id"] == id; }))
    return reply(false, "You have no account in that workspace.");
  if (Status moved = moveAccount(ctx, id); !moved) return reply(false, moved.message);
  logAction(ctx, "switch_workspace", "organization", id, {}, "User switched active workspace");
  return reply(true, "");
}

json createWorkspace(const json& a, Context& ctx) {
  // The command itself is open to every role, so this test is what holds families back;
  // shellState's newWorkspace flag only reports the same rule to the shell.
  if (isFamily(ctx.session())) return reply(false, "Family accounts cannot make workspaces.");
  const std::string name = trimmed(arg(a, "name"));
  if (name.empty()) return reply(false, "Please type a name for the new workspace.");
  json org = {{"id", uid(ctx, "org_")}, {"name", name}, {"email", ctx.session().email}, {"phone", ""},
              {"nextCaseNumber", 1},    {"backupDelegatorId", nullptr}, {"createdAt", isoTime(ctx.clock().nowMs())}};
  // The workspace is stored before the account moves. The other way round, a refused store would
  // leave the account in a workspace without a record, and activeWorkspace would give null.
  if (Status s = changeDB(ctx, [&](json& db) { db["organizations"].push_back(org); }); !s) return reply(false, s.message);
  if (Status moved = moveAccount(ctx, org["id"]); !moved) return reply(false, moved.message);
  logAction(ctx, "create_workspace", "organization", org["id"].get<std::string>(), name, "Created a new workspace");
  return reply(true, "");
}

// Adds an account only: the session stays with the administrator who asked, and the new
// credentials are returned in the reply. What createUser refuses beyond the two checks here comes
// back as its own message.
json createSecondAdmin(const json& a, Context& ctx) {
  const std::string password = arg(a, "password");
  if (password.size() < 8) return reply(false, "Password must be at least 8 characters.");
  if (password != arg(a, "confirm")) return reply(false, "Passwords do not match.");
  NewAccount acc;
  acc.email = arg(a, "email");
  acc.password = password;
  acc.name = arg(a, "name");
  acc.role = "admin";
  // The workspace comes from the session, not from the arguments, so the new administrator joins
  // the one now active.
  acc.orgId = ctx.session().orgId;
  CreatedAccount made = createUser(ctx, acc);
  if (!made.status) return reply(false, made.status.message);
  logAction(ctx, "create_second_admin", "user", made.user["id"].get<std::string>(), field(made.user, "name"),
            "Second administrator created");
  // E-mail and PIN are taken from the account as it was made, not from what was typed, so the
  // sheet shows what was really stored.
  return json{{"ok", true},
              {"credentials",
               {{"email", made.user["email"]}, {"roleLabel", "Administrator"}, {"recoveryCode", made.recoveryCode},
                {"pin", made.pin}}}};
}

// The guards run in the order active workspace, ERASE, password, DELETE, and nothing changes until
// all have passed. Then the other accounts go, next the records, and last the administrator moves
// on or is signed out.
json deleteWorkspace(const json& a, Context& ctx) {
  const json* org = activeWorkspace(ctx);
  if (!org) return reply(false, "There is no active workspace to delete.");
  if (arg(a, "erase") != "ERASE") return reply(false, "Type ERASE exactly.");
  const Session& s = ctx.session();
  // Checked by user id rather than e-mail, because the same e-mail can have accounts in several
  // workspaces.
  if (!verifyPassword(ctx, std::string_view(*s.userId), arg(a, "password"))) return reply(false, "Administrator password is incorrect.");
  // The sheet asks for ERASE and the password first; only then is DELETE asked for.
  if (a.value("checkOnly", json(false)) == true) return reply(true, "");
  // Case and outer blanks do not matter here, so " Delete " passes, whereas ERASE above must match
  // exactly.
  if (foldCase(trimmed(arg(a, "confirm"))) != "delete") return reply(false, "Type DELETE to confirm.");

  // Id and name are copied now because the change below erases the record org points to, and both
  // are needed after it.
  const std::string orgId = text(*org, "id");
  const std::string orgName = text(*org, "name");
  // Other accounts of the workspace go; the administrator's own stays.
  const json auth = loadAuthDb(ctx);
  // Only accounts whose current workspace is this one are deleted; one that merely remembers it in
  // workspaceIds stays. The loop runs over a copy, so deleting does not disturb it, and a refusal
  // ends the command before any record is touched.
  for (const auto& u : auth["users"])
    if (field(u, "orgId") == orgId && field(u, "id") != *s.userId)
      if (Status st = deleteUser(ctx, field(u, "id")); !st) return reply(false, st.message);

  // Filled inside the change and read after it.
  std::string nextId, nextName;
  Status saved = changeDB(ctx, [&](json& db) {
    auto inWorkspace = [&](const json& r) { return text(r, "orgId") == orgId; };
    // The client ids must be gathered before the clients are erased: appointments are matched by
    // client id, and afterwards nothing would tell which ids belonged here.
    std::vector<std::string> removedClients;
    for (const auto& c : db["children"])
      if (inWorkspace(c)) removedClients.push_back(text(c, "id"));
    auto& orgs = db["organizations"];
    orgs.erase(std::remove_if(orgs.begin(), orgs.end(), [&](const json& o) { return text(o, "id") == orgId; }), orgs.end());
    // Both lists tie their records to a workspace by orgId, so one test serves them.
    for (const char* list : {"professionals", "children"}) {
      auto& l = db[list];
      l.erase(std::remove_if(l.begin(), l.end(), inWorkspace), l.end());
    }
    if (db.contains("appointments") && db["appointments"].is_array()) {
      auto& appts = db["appointments"];
      auto removed = [&](const json& id) {
        return id.is_string() && std::find(removedClients.begin(), removedClients.end(), id.get<std::string>()) !=
                                     removedClients.end();
      };
      // A shared appointment loses only the removed clients. With clients A and B, of whom A goes,
      // it stays with B; with A alone its list becomes empty and the next step drops it.
      for (auto& ap : appts)
        if (ap.contains("clientIds") && ap["clientIds"].is_array()) {
          auto& ids = ap["clientIds"];
          ids.erase(std::remove_if(ids.begin(), ids.end(), removed), ids.end());
        }
      // Has to follow the loop above, which is what empties the lists. An appointment without a
      // clientIds member goes as well.
      appts.erase(std::remove_if(appts.begin(), appts.end(),
                                 [](const json& ap) { return !ap.contains("clientIds") || ap["clientIds"].empty(); }),
                  appts.end());
    }
    // When this was the last workspace, nextId stays empty, and that decides below between moving
    // on and signing out.
    if (!orgs.empty()) {
      nextId = text(orgs[0], "id");
      nextName = text(orgs[0], "name");
    }
  });
  if (!saved) return reply(false, saved.message);
  // Written before the move or sign-out below, while the session is still the one that did the
  // deleting.
  logAction(ctx, "delete_workspace", "organization", orgId, orgName, "Permanently deleted workspace and all associated data.");

  if (!nextId.empty()) {
    // moveAccount also remembers the workspace being left, here the deleted one. The selector does
    // not show it, because shellState walks the stored workspaces and only asks whether each is
    // known.
    if (Status moved = moveAccount(ctx, nextId); !moved) return reply(false, moved.message);
    json r = reply(true, "Workspace deleted. You are now entering: " + nextName);
    r["reload"] = true;
    return r;
  }
  // moveAccount needs a workspace to go to, so the account is set to none directly. The account
  // itself is kept and can sign in again.
  updateUser(ctx, *s.userId, json{{"orgId", nullptr}});
  // A token may be absent, and then there is nothing to log out; the open session is closed either
  // way.
  if (auto token = openToken(ctx)) logout(ctx, *token);
  closeOpenSession(ctx);
  json r = reply(true, "All workspaces deleted. You have been logged out.");
  r["reload"] = true;
  return r;
}

}  // namespace

bool worksAlone(Context& ctx) {
  const Session& s = ctx.session();
  // Only a teacher or a family account can work alone; an administrator or professional is
  // answered at once, without reading the accounts.
  if (s.role != "teacher" && !isFamily(s)) return false;
  const json auth = loadAuthDb(ctx);
  // Every account of the installation is looked at, and one in another workspace is enough for
  // false. Two teachers in one classroom still give true; a teacher and a parent with a workspace
  // of her own give false.
  for (const auto& u : auth["users"]) {
    const std::string role = field(u, "role");
    if (role == "admin" || role == "professional") return false;
    // Compared as JSON values so that an account without a workspace equals a session without one:
    // both are null.
    if (u.value("orgId", json(nullptr)) != (s.orgId ? json(*s.orgId) : json(nullptr))) return false;
  }
  return true;
}

// Changes nothing, so it can be called at any time. It also serves startState, and after a change
// it must be called again, because the result is a snapshot.
json shellState(Context& ctx) {
  const Session& s = ctx.session();
  const bool admin = isAdmin(s), family = isFamily(s), teacher = s.role == "teacher";
  const bool staff = admin || isProfessional(s);
  const json* org = activeWorkspace(ctx);
  const bool hasWorkspace = org != nullptr;
  // Someone named as backup reaches coverage even when her role alone would not open it. userId is
  // tested before it is read.
  const bool delegator = org && s.userId && text(*org, "backupDelegatorId") == *s.userId;

  // Every workspace in which an account with this person's e-mail exists, and every workspace
  // this account has been in.
  json workspaces = json::array();
  const json auth = loadAuthDb(ctx);
  const json& orgs = listOf(loadDB(ctx), "organizations");
  for (const auto& o : orgs) {
    const std::string id = text(o, "id");
    // Another account with the same e-mail counts only through its current workspace, while
    // remembered workspaces count for the signed-in account alone. An administrator with both a
    // corporation and a private practice login thus sees both in either session.
    const bool mine = std::any_of(auth["users"].begin(), auth["users"].end(), [&](const json& u) {
      if (field(u, "email") != normalizeEmail(s.email)) return false;
      if (field(u, "orgId") == id) return true;
      const json& known = u.contains("workspaceIds") ? u["workspaceIds"] : json::array();
      return field(u, "id") == s.userId.value_or("") && known.is_array() &&
             std::find(known.begin(), known.end(), json(id)) != known.end();
    });
    if (mine) workspaces.push_back({{"id", id}, {"name", text(o, "name")}});
  }

  // Stays null for an account that is neither family nor staff.
  json addClient = nullptr;
  if (family) addClient = {{"label", "Add Child"}};
  else if (staff) addClient = {{"label", teacher ? "Add Student" : "Add Client"}};

  // The organization page does not depend on an active workspace, unlike professionals, family and
  // coverage: an administrator left without one can still open it and make a workspace by saving.
  // The flags only steer the display; each command keeps its own access rule.
  json nav = {{"home", true},
              {"addClient", addClient},
              {"library", true},
              {"professionals", staff && hasWorkspace},
              {"family", admin && hasWorkspace},
              {"coverage", hasWorkspace && !teacher && (admin || s.role == "professional" || delegator)},
              {"organization", admin},
              {"privacy", staff},
              {"audit", staff}};
  // Lets a teacher or family with no administrator around make backups, which otherwise belong to
  // administrators.
  const bool alone = worksAlone(ctx);
  // "🔒 Lock Screen" needs a PIN to open the screen again.
  const bool hasPin = std::any_of(auth["users"].begin(), auth["users"].end(), [&](const json& u) {
    return s.userId && field(u, "id") == *s.userId && canPinLock(u);
  });
  // activeWorkspaceId is null when the session names a workspace that has no record. In onboarding
  // the order of the tests matters: userId is read only for a family account, and the children are
  // searched only for a self-registered one.
  return json{{"user", {{"name", s.name}, {"role", s.role}, {"roleLabel", roleLabel(s.role)}, {"hasPin", hasPin}}},
              {"workspaces", workspaces},
              {"activeWorkspaceId", hasWorkspace ? json(text(*org, "id")) : json(nullptr)},
              {"nav", nav},
              {"newWorkspace", !family},
              {"backup", admin || alone},
              {"showInactive", admin},
              {"deleteWorkspace", admin && hasWorkspace},
              {"singleAdminBanner", admin && countAdmins(ctx) < 2},
              {"onboarding", family && selfRegistered(auth, *s.userId) && !hasOwnChild(ctx)},
              {"checklist", admin && org && workspaceKind(*org) == WorkspaceKind::Clinic ? checklist(ctx, *org) : json(nullptr)}};
}

void registerWorkspaceAdminCommands(CommandRegistry& reg) {
  // Commands given this list are for administrators; the first three take any role in an unlocked
  // session and leave finer rules to their handlers.
  const std::vector<std::string> admins = {"admin"};
  reg.add({"shellState", {}, Access::unlocked(), [](const json&, Context& ctx) { return shellState(ctx); }});
  reg.add({"switchWorkspace", {{"id", ArgType::Text}}, Access::unlocked(), switchWorkspace});
  reg.add({"createWorkspace", {{"name", ArgType::Text}}, Access::unlocked(), createWorkspace});
  reg.add({"getOrganization", {}, Access::unlocked(admins), [](const json&, Context& ctx) { return organizationView(ctx); }});
  reg.add({"saveOrganization",
           {{"name", ArgType::Text}, {"email", ArgType::Text, false}, {"phone", ArgType::Text, false},
            {"backupDelegatorId", ArgType::Text, false}},
           Access::unlocked(admins), saveOrganization});
  reg.add({"createSecondAdmin",
           {{"name", ArgType::Text}, {"email", ArgType::Text}, {"password", ArgType::Text}, {"confirm", ArgType::Text}},
           Access::unlocked(admins), createSecondAdmin});
  // confirm is a required argument, so a checkOnly call has to send it too, although the handler
  // answers before reading it.
  reg.add({"deleteWorkspace",
           {{"erase", ArgType::Text}, {"password", ArgType::Text}, {"confirm", ArgType::Text},
            {"checkOnly", ArgType::Boolean, false}},
           Access::unlocked(admins), deleteWorkspace});
}

}  // namespace mw
