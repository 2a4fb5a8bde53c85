/*
 * Creates, edits and reads back client records together with the family logins linked to them,
 * from JSON arguments to JSON replies. Creating and editing share a path: copyProfile normalizes
 * the form, planLogins checks the ticked logins without storing anything, applyLogins links or
 * makes the accounts, and changeDB stores the client carrying their ids. Clients and accounts are
 * written separately, so accounts just made are deleted again when the client cannot be stored. A
 * family member adding a first child takes a shorter way, because the signed-in account itself
 * becomes the link.
 */
#include "records/client_forms.hpp"

#include <algorithm>

#include "command/context.hpp"
#include "records/case_number.hpp"
#include "records/clients.hpp"
#include "data/ids.hpp"
#include "records/people.hpp"
#include "data/therapy_db.hpp"
#include "data/therapy_records.hpp"
#include "records/workspaces.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

std::string arg(const json& args, const char* name) { return field(args, name); }
// Only a JSON true counts. A missing argument, the text "true" or the number 1 reads as false, and
// the type test keeps get<bool>() from throwing on them.
bool flag(const json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// The signed-in person's own professional record in a workspace: "" when there is none.
std::string ownRecordIn(Context& ctx, const json& db, const std::string& orgId) {
  // A record matches by the session's professional id or by its user id. The empty tests matter:
  // without them a session lacking an id would match a record whose own field is empty. The first
  // match in list order wins.
  const std::string ownId = ownProfessionalId(ctx);
  const std::string userId = ctx.session().userId.value_or("");
  for (const auto& p : listOf(db, "professionals"))
    if (field(p, "orgId") == orgId && ((!ownId.empty() && field(p, "id") == ownId) || (!userId.empty() && field(p, "userId") == userId)))
      return field(p, "id");
  return {};
}

// Decides whether the signed-in person's own record is the natural clinician: the dropdown
// preselects it and createChild falls back to it. Having no workspace counts as no.
bool worksInOwnPractice(const json* org) {
  if (!org) return false;
  const WorkspaceKind k = workspaceKind(*org);
  return k == WorkspaceKind::PrivatePractice || k == WorkspaceKind::Classroom;
}

// The profile, consent and caregiver fields both client forms write.
void copyProfile(const json& a, json& client) {
  // Each field is assigned whether or not the form sent it, so a caller passes the complete form;
  // a value left out replaces what `client` held.
  for (const char* name : {"name", "preferredName", "pronunciation", "dob", "gender", "language", "nextSession", "consentBy",
                           "consentDate", "consentNotes", "parentName", "guardianName"})
    client[name] = trimmed(arg(a, name));
  // Tested after trimming, so a language of spaces also becomes English.
  if (client["language"] == "") client["language"] = "English";
  // Anything but the exact word "adult" is stored as "child", so the field holds one of two
  // values.
  client["profileType"] = arg(a, "profileType") == "adult" ? "adult" : "child";
  for (const char* name : {"consentGiven", "consentDisclosure", "consentAudio", "consentDigital", "parentLed"})
    client[name] = flag(a, name);
  client["parentRole"] = arg(a, "parentRole").empty() ? "Parent" : arg(a, "parentRole");
  client["guardianRole"] = arg(a, "guardianRole").empty() ? "Guardian" : arg(a, "guardianRole");
  // Normalized in the same way as in planLogins and checkExistingFamily, so that later comparisons
  // and lookups work on one spelling.
  client["parentEmail"] = normalizeEmail(arg(a, "parentEmail"));
  client["guardianEmail"] = normalizeEmail(arg(a, "guardianEmail"));
}

// ---- caregiver logins -------------------------------------------------------------------------

struct Slot {
  const char* key;        // "parent" or "guardian"
  const char* role;       // the account role it makes
  const char* label;      // on the credentials sheet
  const char* word;       // in the messages: "Parent", "Guardian"
};
// The order is relied on: resetCaregiverPassword picks the parent as index 0 and the guardian as
// index 1. The loops also handle the parent first.
const Slot kSlots[] = {{"parent", "parent", "Parent", "Parent"}, {"guardian", "guardian", "Legal Guardian", "Guardian"}};

// Builds the field name for a slot: "parent" and "UserId" give "parentUserId", "guardian" and
// "Email" give "guardianEmail". The form arguments and the client record share this naming, so a
// slot's key cannot change alone.
std::string member(const Slot& slot, const char* what) { return std::string(slot.key) + what; }

// A family account with this e-mail anywhere in the installation.
std::string existingFamilyAccount(Context& ctx, const std::string& email) {
  // Returns the id of the first match, or "" for none. Accounts with a role outside the family are
  // passed over, so a colleague's account with the same e-mail is not linked as a caregiver. The
  // accounts are loaded on each call, which lets applyLogins find one it made a moment earlier.
  json auth = loadAuthDb(ctx);
  for (json* u : usersWithEmail(auth, email))
    if (isFamilyRole(field(*u, "role"))) return field(*u, "id");
  return {};
}

// One checked login, carried from planLogins to applyLogins. `slot` points into kSlots, which
// lives as long as the program, so plans may be copied freely. The password goes unused when the
// e-mail turns out to belong to an existing family account.
struct LoginPlan {
  const Slot* slot;
  std::string email, name, password;
};

// The logins the form asks for, checked before anything is stored. `editing` picks the edit
// form's shorter messages.
std::optional<std::string> planLogins(Context& ctx, const json& a, const json& current, bool editing,
                                      std::vector<LoginPlan>& plans) {
  // The first e-mail that will need a new account, kept so that the second slot can share it. The
  // function returns the message for the first problem found, or nothing when the plans can be
  // carried out.
  std::string firstNewEmail;
  for (const Slot& slot : kSlots) {
    if (!flag(a, (member(slot, "CreateLogin")).c_str())) continue;
    if (editing && !field(current, member(slot, "UserId").c_str()).empty()) continue;  // has one already
    const std::string word = slot.word;
    const std::string email = normalizeEmail(arg(a, member(slot, "Email").c_str()));
    if (email.empty()) return editing ? word + " email invalid." : word + " login needs an email.";
    if (!isValidEmail(email)) return editing ? word + " email invalid." : word + " email looks invalid.";
    // No new account is needed if a family account exists or the parent slot is about to make one.
    // With the same new e-mail in both slots, the parent's turn finds nothing and needs a
    // password; the guardian's turn equals firstNewEmail, so its password is not checked, and
    // applyLogins links both slots to one account.
    const bool linksExisting = !existingFamilyAccount(ctx, email).empty() || email == firstNewEmail;
    const std::string password = arg(a, member(slot, "Password").c_str());
    // A length of 7 is refused and 8 passes. For a linked account the typed password is ignored,
    // since that account keeps its own.
    if (!linksExisting && password.size() < 8)
      return editing ? std::string("Password must be 8+.") : word + " password must be 8+ characters.";
    if (!linksExisting && firstNewEmail.empty()) firstNewEmail = email;
    plans.push_back({&slot, email, trimmed(arg(a, member(slot, "Name").c_str())), password});
  }
  return std::nullopt;
}

// `created` holds only accounts made in this run, not the ones merely linked, so undoing it cannot
// delete an account that existed before. `credentials` has one sheet for each account made and
// stays an empty array when there were none.
struct MadeLogins {
  Status status;
  json credentials = json::array();
  std::vector<std::string> created;
};

// Links or makes each planned login and writes the links into `client`. On a failure the
// accounts made so far are removed again.
MadeLogins applyLogins(Context& ctx, const std::vector<LoginPlan>& plans, json& client) {
  MadeLogins out;
  for (const LoginPlan& plan : plans) {
    // Looked up here again rather than taken from the plan, because an earlier turn of this loop
    // may have made the account that this slot shares.
    std::string accountId = existingFamilyAccount(ctx, plan.email);
    if (accountId.empty()) {
      NewAccount acc;
      acc.email = plan.email;
      acc.password = plan.password;
      acc.name = plan.name;
      acc.role = plan.slot->role;
      // A client outside any workspace has null here, and the account's orgId is then left unset.
      if (client["orgId"].is_string()) acc.orgId = client["orgId"].get<std::string>();
      // The new account points back to the client, so `client` must have its id before this
      // function is called.
      acc.childId = field(client, "id");
      CreatedAccount made = createUser(ctx, acc);
      if (!made.status) {
        // Undoes the earlier slot when the later one fails. The links already written into
        // `client` do no harm, as the callers drop that copy on a failure.
        for (const auto& id : out.created) deleteUser(ctx, id);
        out.status = made.status;
        return out;
      }
      accountId = field(made.user, "id");
      out.created.push_back(accountId);
      // The sheet is built now because the recovery code, the PIN and the typed password are at
      // hand here. A linked account gets no sheet, since nothing about it was issued.
      out.credentials.push_back(credentialsSheet(made.user, plan.slot->label, made.recoveryCode, made.pin, plan.password));
    }
    // Done for linked and new accounts alike; this id is what later ties the caregiver slot to the
    // account.
    client[member(*plan.slot, "UserId")] = accountId;
    client[member(*plan.slot, "Email")] = plan.email;
  }
  return out;
}

// A caregiver who already has an account gets its name and e-mail from the form. Both slots are
// checked before either account changes, so a refusal leaves every account as it was. An e-mail
// another family account uses — in any workspace — is refused: family members are linked to
// clients by e-mail, so taking it over would open that family's clients.
Status refreshCaregiverAccounts(Context& ctx, const json& client) {
  json auth = loadAuthDb(ctx);
  // Changes are collected first and written after the loop, so a refusal on the guardian comes
  // before the parent's account has been touched.
  std::vector<std::pair<std::string, json>> updates;
  for (const Slot& slot : kSlots) {
    const std::string id = field(client, member(slot, "UserId").c_str());
    const json* account = id.empty() ? nullptr : findUser(auth, id);
    // The slot has no login, or its id no longer leads to an account, so there is nothing to
    // refresh.
    if (!account) continue;
    const std::string email = field(client, member(slot, "Email").c_str());
    json changes = json::object();
    // An empty name or e-mail is not passed on: clearing it on the form empties the client's field
    // but leaves the account as it was.
    if (const std::string name = field(client, member(slot, "Name").c_str()); !name.empty()) changes["name"] = name;
    // An unchanged e-mail skips the check for other accounts, so an ordinary save is not refused
    // over an address the account already has.
    if (!email.empty() && email != field(*account, "email")) {
      for (json* other : usersWithEmail(auth, email))
        if (field(*other, "id") != id && isFamilyRole(field(*other, "role")))
          return Status::failure((*other)["orgId"] == (*account)["orgId"]
                                     ? "A parent/guardian account with this email already exists in this workspace."
                                     : "Another family account already uses this email. Type a different email.");
      changes["email"] = email;
    }
    if (!changes.empty()) updates.emplace_back(id, std::move(changes));
  }
  for (const auto& [id, changes] : updates)
    if (Status s = updateUser(ctx, id, changes); !s) return s;
  return Status::success();
}

json withCredentials(json r, const json& credentials) {
  r["credentials"] = credentials;
  return r;
}

// The client's own professional record for "Me (admin)": made once per workspace.
std::optional<std::string> adminSelfProfessional(Context& ctx, const std::string& orgId, std::string& refusal) {
  // Choosing "me" again reuses the record found here. When making one fails, the result is empty
  // and `refusal` holds the message for the user. The session must have a user id, as it is
  // dereferenced below; createChild has checked the administrator right before calling.
  if (std::string existing = ownRecordIn(ctx, loadDB(ctx), orgId); !existing.empty()) return existing;
  const Session& s = ctx.session();
  const std::string id = uid(ctx);
  json record = {{"id", id},         {"orgId", orgId},     {"name", s.name},     {"role", "SLP (admin)"},
                 {"email", normalizeEmail(s.email)},     {"supervisor", ""},   {"userId", *s.userId},
                 {"status", "active"}, {"createdAt", isoTime(ctx.clock().nowMs())}, {"deactivatedAt", nullptr}};
  // The record is stored before the account refers to it, so the account does not point to a
  // record that failed to save. It carries the user id, by which ownRecordIn can already find it.
  if (Status st = changeDB(ctx, [&](json& db) { db["professionals"].push_back(record); }); !st) {
    refusal = st.message;
    return std::nullopt;
  }
  if (Status st = updateUser(ctx, *s.userId, json{{"professionalId", id}}); !st) {
    refusal = st.message;
    return std::nullopt;
  }
  // The running session keeps its own copy of this id, which has to follow the stored account
  // without a new sign-in.
  ctx.session().professionalId = id;
  logAction(ctx, "admin_self_professional", "professional", id, s.name, "Administrator added as the workspace's SLP (admin)");
  return id;
}


}  // namespace

json populateProfessionalDropdown(const json&, Context& ctx) {
  const json& db = loadDB(ctx);
  const json* org = activeWorkspace(ctx);
  const std::string orgId = org ? field(*org, "id") : std::string();
  const std::string own = ownRecordIn(ctx, db, orgId);
  // The empty id is the same as sending no choice: createChild then applies its default clinician
  // or leaves the client unassigned.
  json options = json::array({{{"id", ""}, {"label", "— none —"}}});
  // "me" stands for a record that does not exist yet. Once adminSelfProfessional has made it, this
  // entry disappears and the real record is listed below with " — me" after it.
  if (isAdmin(ctx.session()) && own.empty())
    options.push_back({{"id", "me"}, {"label", "Me (admin) — " + ctx.session().name}});
  for (const auto& p : listOf(db, "professionals"))
    if (field(p, "orgId") == orgId && isActiveRecord(p))
      options.push_back({{"id", p["id"]},
                         {"label", field(p, "name") + " (" + field(p, "role") + ")" + (field(p, "id") == own ? " — me" : "")}});
  // Outside an own practice nothing is preselected, so the clinician is chosen deliberately. An
  // empty `own` selects the "none" entry.
  return json{{"ok", true},
              {"options", options},
              {"selected", worksInOwnPractice(org) ? own : std::string()},
              {"addLabel", ctx.session().role == "teacher" ? "Add Student" : "Add Client"}};
}

json createChild(const json& a, Context& ctx) {
  const Session& s = ctx.session();
  // Used only by the checks, before the first write of this function.
  const json& db = loadDB(ctx);
  const json* org = activeWorkspace(ctx);
  const std::string orgId = org ? field(*org, "id") : std::string();
  const bool ownPractice = worksInOwnPractice(org);

  json client = json::object();
  copyProfile(a, client);
  if (client["name"] == "") return reply(false, "Please type the client's name.");
  if (a.contains("photo") && !a["photo"].is_null())
    if (auto problem = photoProblem(a["photo"])) return reply(false, *problem);

  // The clinician: the one chosen, "Me (admin)", or by default the person's own record.
  const std::string choice = arg(a, "professionalId");
  // copyProfile has just written this field as a boolean, so get<bool>() cannot throw.
  const bool parentLed = client["parentLed"].get<bool>();
  std::string clinician;
  // Only the right is checked here. The record is made after planLogins has passed, so a form
  // refused for its logins leaves no professional record behind.
  if (choice == "me") {
    if (!isAdmin(s)) return reply(false, "Only an administrator can choose \"Me (admin)\".");
  } else if (!choice.empty()) {
    // The id comes from the form, so it is checked again: the record must exist, belong to this
    // workspace and be active, as when the dropdown offered it.
    const json* p = findById(listOf(db, "professionals"), choice);
    if (!p || field(*p, "orgId") != orgId || !isActiveRecord(*p))
      return reply(false, "That clinician is not an active professional of this workspace. Choose another one.");
    clinician = choice;
  } else if (!parentLed) {
    // No clinician was chosen and the therapy is not parent-led, so the workspace needs at least
    // one professional record, whatever its status. A parent-led client skips this and is saved
    // without a clinician.
    const json& profs = listOf(db, "professionals");
    if (std::none_of(profs.begin(), profs.end(), [&](const json& p) { return field(p, "orgId") == orgId; }))
      return reply(false, "Add a Professional first, or tick Parent-led therapy — or choose \"Me (admin)\".");
    // Anyone else leaves `clinician` empty: in a clinic with three professionals, an administrator
    // without the professional role who picks "none" saves a client assigned to nobody.
    if (ownPractice || isProfessional(s)) clinician = ownRecordIn(ctx, db, orgId);
  }

  std::vector<LoginPlan> plans;
  if (auto problem = planLogins(ctx, a, client, false, plans)) return reply(false, *problem);

  // Everything is checked: from here on records are made.
  if (choice == "me") {
    std::string refusal;
    auto id = adminSelfProfessional(ctx, orgId, refusal);
    if (!id) return reply(false, refusal);
    clinician = *id;
  }
  // Asked for after the checks, so a refused form does not request a number.
  auto caseNumber = nextCaseNumber(ctx);
  if (!caseNumber) return reply(false, "The case number could not be saved. Free some disk space and try again.");

  const std::string now = isoTime(ctx.clock().nowMs());
  // The id and the workspace must be set before applyLogins, which copies both into new accounts.
  client["id"] = uid(ctx);
  client["orgId"] = orgId.empty() ? json(nullptr) : json(orgId);
  client["caseNumber"] = *caseNumber;
  client["photo"] = a.contains("photo") && a["photo"].is_string() ? a["photo"] : json(nullptr);
  client["notes"] = json::array();
  // Both links start as null and applyLogins fills the planned ones, so these two lines have to
  // stay above that call.
  client["parentUserId"] = nullptr;
  client["guardianUserId"] = nullptr;
  client["parentReportPassword"] = arg(a, "parentReportPassword");
  // A list even for one clinician: one id gives a single entry, an empty `clinician` gives [] and
  // not a list holding "".
  client["assignedProfessionals"] = clinician.empty() ? json::array() : json::array({clinician});
  client["rewards"] = json::array();
  client["status"] = "active";
  client["createdAt"] = now;
  client["deactivatedAt"] = nullptr;
  client["preTherapyBaselineCompleted"] = false;

  // Runs before the client is stored, so the stored record already has the account ids.
  MadeLogins logins = applyLogins(ctx, plans, client);
  if (!logins.status) return reply(false, logins.status.message);
  if (Status st = changeDB(ctx, [&](json& d) { d["children"].push_back(client); }); !st) {
    for (const auto& id : logins.created) deleteUser(ctx, id);
    return reply(false, st.message);
  }
  std::string details = "Created (" + *caseNumber + ")";
  // Counts accounts made, not slots linked. Two slots sharing one new e-mail read "with 1 family
  // login(s)", and linking an existing account adds nothing to the text.
  if (!logins.created.empty()) details += " with " + std::to_string(logins.created.size()) + " family login(s)";
  logAction(ctx, "create_child", "child", field(client, "id"), field(client, "name"), details);

  json r = reply(true, displayName(client) + " (" + *caseNumber +
                           ") was saved.\n\nNext: run an Assessment first, then a Sound Baseline for the sound you will work "
                           "on, before starting therapy.");
  r["title"] = "Client Saved Successfully";
  r["clientId"] = client["id"];
  r["caseNumber"] = *caseNumber;
  return withCredentials(r, logins.credentials);
}

// The caregiver details come from the session and not from the form, and no login is planned, so
// there is no account to undo if saving fails. The session must have a user id.
json createFirstChild(const json& a, Context& ctx) {
  const Session& s = ctx.session();
  const std::string name = trimmed(arg(a, "name"));
  if (name.empty()) return reply(false, "Child's name is required.");
  if (a.contains("photo") && !a["photo"].is_null())
    if (auto problem = photoProblem(a["photo"])) return reply(false, *problem);
  auto caseNumber = nextCaseNumber(ctx);
  if (!caseNumber) return reply(false, "The case number could not be saved. Free some disk space and try again.");

  json client = json::object();
  // Passing a hand-picked object limits what the form can set. The consent fields are absent from
  // it, so copyProfile writes the flags as false and the texts without a value from the form.
  copyProfile(json{{"name", name},
                   {"preferredName", arg(a, "preferredName")},
                   {"pronunciation", arg(a, "pronunciation")},
                   {"dob", arg(a, "dob")},
                   {"gender", arg(a, "gender")},
                   {"language", arg(a, "language")},
                   {"profileType", arg(a, "profileType")},
                   {"parentLed", true},
                   {"parentRole", s.role == "guardian" ? "Guardian" : "Parent"},
                   {"parentName", s.name},
                   {"parentEmail", s.email}},
              client);
  client["id"] = uid(ctx);
  client["orgId"] = s.orgId ? json(*s.orgId) : json(nullptr);
  client["caseNumber"] = *caseNumber;
  client["photo"] = a.contains("photo") && a["photo"].is_string() ? a["photo"] : json(nullptr);
  client["notes"] = json::array();
  // The signed-in account takes the parent slot even when its role is guardian; only parentRole
  // then says "Guardian". The guardian slot stays free.
  client["parentUserId"] = *s.userId;
  client["guardianUserId"] = nullptr;
  client["parentReportPassword"] = "";
  client["assignedProfessionals"] = json::array();
  client["rewards"] = json::array();
  client["status"] = "active";
  client["createdAt"] = isoTime(ctx.clock().nowMs());
  client["deactivatedAt"] = nullptr;
  client["preTherapyBaselineCompleted"] = false;
  if (Status st = changeDB(ctx, [&](json& d) { d["children"].push_back(client); }); !st) return reply(false, st.message);
  logAction(ctx, "create_child_self", "child", field(client, "id"), name, "Parent-created child (" + *caseNumber + ")");
  json r = reply(true, displayName(client) + "'s profile is ready. You can now run the first Pre-Therapy Baseline from the home screen.");
  r["title"] = "Profile Created Successfully";
  r["clientId"] = client["id"];
  return r;
}

json getClient(const json& a, Context& ctx) {
  // The command's access checked it: edit right on the client named by `id`.
  const json* client = ctx.record("id");
  if (!client) return reply(false, "This client no longer exists.");
  // Only the listed fields are copied, so anything else in the record, such as notes, stays out of
  // the reply. A field the record lacks becomes null; reading a missing key from a const json is
  // not allowed, hence the contains test.
  json form = json::object();
  for (const char* name :
       {"id", "caseNumber", "profileType", "name", "preferredName", "pronunciation", "dob", "gender", "language",
        "nextSession", "photo", "consentGiven", "consentDisclosure", "consentAudio", "consentDigital", "consentBy",
        "consentDate", "consentNotes", "parentRole", "parentName", "parentEmail", "guardianRole", "guardianName",
        "guardianEmail", "parentLed", "status"})
    form[name] = client->contains(name) ? (*client)[name] : json(nullptr);
  json auth = loadAuthDb(ctx);
  for (const Slot& slot : kSlots) {
    // Asks for the account itself, so a stored id whose account is gone shows as no login.
    const json* account = findUser(auth, field(*client, member(slot, "UserId").c_str()));
    form[member(slot, "HasLogin")] = account != nullptr;
  }
  // The report password itself never leaves the core; the form only says whether one is set.
  form["hasReportPassword"] = !field(*client, "parentReportPassword").empty();
  // Closing and reopening exclude each other: an administrator gets exactly one of the two,
  // depending on the status, and others get neither.
  const bool admin = isAdmin(ctx.session());
  return json{{"ok", true},
              {"client", form},
              {"mayResetPasswords", admin},
              {"mayClose", admin && isActiveRecord(*client)},
              {"mayReopen", admin && !isActiveRecord(*client)}};
}

json updateChild(const json& a, Context& ctx) {
  const std::string id = arg(a, "id");
  // The command's access checked it: edit right on the client named by `id`.
  const json* found = ctx.record("id");
  if (!found) return reply(false, "This client no longer exists.");
  // The edits go into a copy, so a refusal on the way leaves the stored client unchanged.
  json client = *found;

  // A separate object is needed because copyProfile also writes parentLed, as false when the form
  // does not send it. Filling `client` directly would overwrite the stored value.
  json form = json::object();
  copyProfile(a, form);
  if (form["name"] == "") return reply(false, "Please type the client's name.");
  if (a.contains("photo") && !a["photo"].is_null())
    if (auto problem = photoProblem(a["photo"])) return reply(false, *problem);
  form.erase("parentLed");  // who runs therapy is not part of this form
  // planLogins looks only at ticked slots, so the contact e-mails are checked here as well. An
  // empty one is allowed.
  for (const char* slot : {"parentEmail", "guardianEmail"}) {
    const std::string email = field(form, slot);
    if (!email.empty() && !isValidEmail(email))
      return reply(false, std::string(slot[0] == 'p' ? "Parent" : "Guardian") + " email invalid.");
  }
  std::vector<LoginPlan> plans;
  // `client` still holds the stored values; a slot with an account id in it is skipped, even if
  // its box is ticked.
  if (auto problem = planLogins(ctx, a, client, true, plans)) return reply(false, *problem);

  // Keys the form does not have, such as the case number, notes, assigned clinicians and account
  // ids, keep their stored values.
  for (auto& [name, value] : form.items()) client[name] = value;
  // Removing wins over a new password sent with it. An empty password means no change, which suits
  // a form that is told only whether one is set.
  if (flag(a, "removeReportPassword")) client["parentReportPassword"] = "";
  else if (const std::string pw = arg(a, "parentReportPassword"); !pw.empty()) client["parentReportPassword"] = pw;
  // The same rule as for the password: a missing or null photo keeps the stored one, and only
  // removePhoto clears it.
  if (flag(a, "removePhoto")) client["photo"] = nullptr;
  else if (a.contains("photo") && a["photo"].is_string()) client["photo"] = a["photo"];

  // Must come before applyLogins. At this point only logins the client already had are linked;
  // afterwards an existing account linked just now would also be renamed to what this form says.
  if (Status st = refreshCaregiverAccounts(ctx, client); !st) return reply(false, st.message);
  MadeLogins logins = applyLogins(ctx, plans, client);
  if (!logins.status) return reply(false, logins.status.message);
  // The client is looked up again by id in the data being changed, and the whole record is
  // replaced by the edited copy.
  Status saved = changeDB(ctx, [&](json& db) {
    if (json* c = findById(db["children"], id)) *c = client;
  });
  if (!saved) {
    for (const auto& made : logins.created) deleteUser(ctx, made);
    return reply(false, saved.message);
  }
  logAction(ctx, "edit_child", "child", id, field(client, "name"), "Updated (including consent & security details)");
  return withCredentials(reply(true, "Saved."), logins.credentials);
}

json resetCaregiverPassword(Context& ctx, const std::string& clientId, const std::string& slotKey) {
  // The command's access checked it: edit right on the client named by `id`.
  const json* client = ctx.record("id");
  if (!client) return reply(false, "This client no longer exists.");
  // Any key other than "guardian" means the parent.
  const Slot& slot = slotKey == "guardian" ? kSlots[1] : kSlots[0];
  const std::string accountId = field(*client, member(slot, "UserId").c_str());
  const std::string name = field(*client, "name");
  json r = resetToTemporaryPassword(ctx, accountId, slot.label, "(unchanged)");
  // Logged only on success, and under the client rather than the account, so the reset appears
  // with that client's entries.
  if (r["ok"].get<bool>())
    logAction(ctx, "reset_password", "child", clientId, name, std::string(slot.word) + " password reset");
  return r;
}

json checkExistingFamily(const json& a, Context& ctx) {
  const std::string email = normalizeEmail(arg(a, "email"));
  // While the e-mail is incomplete the hint stays empty, so no message about accounts is given for
  // a half-typed address.
  if (!isValidEmail(email)) return json{{"found", false}, {"hint", ""}};
  json auth = loadAuthDb(ctx);
  // The same search as existingFamilyAccount, first family account in any workspace, so the hint
  // agrees with what applyLogins will do.
  for (json* u : usersWithEmail(auth, email))
    if (isFamilyRole(field(*u, "role")))
      return json{{"found", true}, {"hint", "✓ Existing account found: " + field(*u, "name") + " — will be linked"}};
  return json{{"found", false}, {"hint", "No existing account — a new one will be created (if the box below is ticked)."}};
}

}  // namespace mw
