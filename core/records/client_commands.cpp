/*
 * Handles the client commands: the home list and directory, today's agenda, clinician assignments,
 * and closing, reopening or deleting a file. registerClientCommands binds each command name to its
 * access and handler; a handler for one client fetches the checked record with ctx.record. The
 * handlers here that change a client follow one order: copy what is needed later, save with
 * changeDB, stop if that fails, and only then remove accounts or recordings and write the audit
 * entry. Drawing the home list can write too, as it first clears links to vanished clients.
 */
#include "records/client_commands.hpp"

#include <algorithm>
#include <variant>

#include "command/context.hpp"
#include "records/client_forms.hpp"
#include "records/clients.hpp"
#include "records/people.hpp"
#include "data/therapy_db.hpp"
#include "data/therapy_records.hpp"
#include "records/workspaces.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "util/clock.hpp"
#include "util/fold_case.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

std::string arg(const json& args, const char* name) { return field(args, name); }
// Only a real JSON true counts; a missing key, the text "true" or the number 1 reads as false.
bool flag(const json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

std::string today(Context& ctx) { return localDate(ctx.clock().nowMs()); }

// A client without an entry gets index 0, and a profile type other than "adult" takes the child
// palette.
json colourOf(const std::unordered_map<std::string, int>& colours, const json& client) {
  auto it = colours.find(field(client, "id"));
  return {{"palette", field(client, "profileType") == "adult" ? "adult" : "child"},
          {"index", it == colours.end() ? 0 : it->second}};
}

// Links to clients that no longer exist go each time the home list is drawn.
void cleanUpDeletedClients(Context& ctx) {
  // The links are looked for first, so drawing the list writes nothing when there are none. If the
  // save fails, the list is still drawn and the next drawing tries again.
  const std::vector<std::string> gone = linkedClientsThatNoLongerExist(loadDB(ctx));
  if (gone.empty()) return;
  std::string summary;
  Status saved = changeDB(ctx, [&](json& db) { summary = removeClientLinks(db, gone); });
  if (saved && !summary.empty()) logAction(ctx, "cleanup_deleted_clients", "children", {}, {}, "Removed: " + summary);
}

// The card's actions that exist in this build, for the signed-in person.
json cardActions(Context& ctx, const json& client) {
  const Session& s = ctx.session();
  const bool admin = isAdmin(s), family = isFamily(s), teacher = s.role == "teacher";
  json actions = json::array();
  // Everyone who sees a card may open its reports (the reports commands check again).
  if (admin || family || isProfessional(s)) actions.push_back("reports");
  const bool active = isActiveRecord(client);
  // Everyone who sees an open file may start therapy on it, except a clinic administrator who
  // may only view it; the therapy commands check again.
  if (active && !clinicAdminViewOnly(ctx, client)) actions.push_back("startSession");
  // Someone who is not an administrator, family or teacher stops here, with at most reports and
  // startSession.
  if (!(admin || family || teacher)) return actions;
  if (!editRefusal(ctx, client)) actions.push_back("edit");
  if (admin && active) actions.push_back("clinicians");
  if (!family && active) actions.push_back("removeFromToday");
  // One or the other is offered, because deactivateChild refuses a file that is already closed.
  if (admin) actions.push_back(active ? "close" : "reopen");
  if (!deleteRefusal(ctx, client)) actions.push_back("delete");
  return actions;
}

json card(Context& ctx, const json& db, const ClientScope& scope, const std::unordered_map<std::string, int>& colours,
          const json& client) {
  // An assigned id whose professional no longer exists is left out. When none remain, the card's
  // clinicians value is a sentence instead of a list, so whoever reads the card must accept both.
  json clinicians = json::array();
  for (const auto& pid : listOf(client, "assignedProfessionals"))
    if (const json* p = pid.is_string() ? findById(listOf(db, "professionals"), pid.get<std::string>()) : nullptr)
      clinicians.push_back(field(*p, "name"));
  const std::string name = displayName(client);
  const bool viewOnly = clinicAdminViewOnly(ctx, client);
  json c = {{"id", client["id"]},
            {"name", name},
            {"legalName", field(client, "name")},
            {"initials", initials(name)},
            {"photo", client.contains("photo") && client["photo"].is_string() ? client["photo"] : json(nullptr)},
            {"tag", field(client, "profileType") == "adult" ? "Adult" : "Child"},
            {"caseNumber", field(client, "caseNumber")},
            {"tempCoverage", scope.coveredOnly(client)},
            {"dob", field(client, "dob")},
            {"language", field(client, "language")},
            {"clinicians", clinicians.empty() ? json("no clinician assigned") : json(clinicians)},
            {"sessionCount", sessionCount(ctx, field(client, "id"))},
            {"colour", colourOf(colours, client)},
            {"active", isActiveRecord(client)},
            {"viewOnly", viewOnly},
            {"actions", cardActions(ctx, client)}};
  if (viewOnly) c["viewOnlyLine"] = "👁 View only — you are the admin but not this client's SLP.";
  return c;
}

// The client the command's access checked, or the refusal when it no longer exists.
std::variant<const json*, json> checkedClient(Context& ctx) {
  // Handlers that go on to change data copy the name or the whole record from this pointer first,
  // since they need the old values for the audit entry after the change.
  if (const json* client = ctx.record("id")) return client;
  return reply(false, "This client no longer exists.");
}

json setToday(const json& a, Context& ctx, bool add) {
  const std::string id = arg(a, "id");
  auto found = checkedClient(ctx);
  if (auto* refusal = std::get_if<json>(&found)) return *refusal;
  const std::string name = field(*std::get<const json*>(found), "name");
  const std::string day = today(ctx);
  Status saved = changeDB(ctx, [&](json& db) {
    json& c = *findById(db["children"], id);
    // Both fields are set together so that they cannot contradict each other. Adding writes today
    // as the next session and clears the mark; removing empties the next session and stores the
    // day itself as the mark, not just true, so it says which day it was meant for.
    c["nextSession"] = add ? day : "";
    c["hiddenFromToday"] = add ? json(nullptr) : json(day);
  });
  if (!saved) return reply(false, saved.message);
  if (add) logAction(ctx, "schedule_today", "child", id, name, "Added to today's agenda");
  else logAction(ctx, "remove_today", "child", id, name, "Removed from today's agenda");
  return reply(true, "");
}

json openAssignModal(const json& a, Context& ctx) {
  auto found = checkedClient(ctx);
  if (auto* refusal = std::get_if<json>(&found)) return *refusal;
  const json& client = *std::get<const json*>(found);
  const json& assigned = listOf(client, "assignedProfessionals");
  json list = json::array();
  // Only active professionals of the client's own workspace are listed. An assigned but inactive
  // one is therefore not visible in the dialog, which saveAssignments has to allow for.
  for (const auto& p : listOf(loadDB(ctx), "professionals"))
    if (field(p, "orgId") == field(client, "orgId") && isActiveRecord(p))
      list.push_back({{"id", p["id"]},
                      {"label", field(p, "name") + " (" + field(p, "role") + ")"},
                      {"assigned", std::find(assigned.begin(), assigned.end(), p["id"]) != assigned.end()}});
  return json{{"ok", true}, {"client", displayName(client)}, {"professionals", list}};
}

// Replaces the assignments with the ticked professionals and logs the difference. With A, B and C
// assigned, B inactive, and A and D ticked, chosen is A, D and kept is A, D, B; the log gets D as
// assigned and C as unassigned.
json saveAssignments(const json& a, Context& ctx) {
  const std::string id = arg(a, "id");
  auto found = checkedClient(ctx);
  if (auto* refusal = std::get_if<json>(&found)) return *refusal;
  const json client = *std::get<const json*>(found);
  const json& profs = listOf(loadDB(ctx), "professionals");
  // Falls back to the id, so that an assignment to a professional whose record is gone can still
  // be logged.
  auto nameOf = [&](const std::string& pid) {
    const json* p = findById(profs, pid);
    return p ? field(*p, "name") : pid;
  };

  // The request is held to the same rule as the dialog's list. One professional who fails it
  // refuses the whole save, so nothing is stored by halves; repeated ids are taken once and
  // elements that are not text are skipped.
  std::vector<std::string> chosen;
  for (const auto& pid : a["professionalIds"]) {
    if (!pid.is_string()) continue;
    const json* p = findById(profs, pid.get<std::string>());
    if (!p || field(*p, "orgId") != field(client, "orgId") || !isActiveRecord(*p))
      return reply(false, "Only the workspace's active professionals can be assigned.");
    if (std::find(chosen.begin(), chosen.end(), pid.get<std::string>()) == chosen.end()) chosen.push_back(pid);
  }
  std::vector<std::string> before;
  for (const auto& pid : listOf(client, "assignedProfessionals"))
    if (pid.is_string()) before.push_back(pid);
  // Inactive clinicians keep their assignment: the tick list shows only active ones.
  std::vector<std::string> kept = chosen;
  // An old id with no professional record behind it is not carried over, so saving also drops dead
  // assignments.
  for (const auto& pid : before) {
    const json* p = findById(profs, pid);
    if (p && !isActiveRecord(*p) && std::find(kept.begin(), kept.end(), pid) == kept.end()) kept.push_back(pid);
  }
  Status saved = changeDB(ctx, [&](json& db) { (*findById(db["children"], id))["assignedProfessionals"] = kept; });
  if (!saved) return reply(false, saved.message);
  const std::string clientName = field(client, "name");
  for (const auto& pid : kept)
    if (std::find(before.begin(), before.end(), pid) == before.end())
      logAction(ctx, "assign_professional", "child", id, clientName, "Assigned " + nameOf(pid));
  for (const auto& pid : before)
    if (std::find(kept.begin(), kept.end(), pid) == kept.end())
      logAction(ctx, "unassign_professional", "child", id, clientName, "Unassigned " + nameOf(pid));
  return reply(true, "Clinicians saved.");
}

// The family accounts only this client used go once the file itself is saved closed or gone.
void removeAccounts(Context& ctx, const std::vector<std::string>& accountIds) {
  // A failed removal is logged and the loop goes on, because the client's own change is already
  // saved.
  for (const auto& id : accountIds)
    if (Status s = deleteUser(ctx, id); !s) logLine("records", "a family account could not be removed: " + s.message);
}

json deactivateChild(const json& a, Context& ctx) {
  const std::string id = arg(a, "id");
  auto found = checkedClient(ctx);
  if (auto* refusal = std::get_if<json>(&found)) return *refusal;
  const json client = *std::get<const json*>(found);
  // Closing twice would overwrite the time of the first closing.
  if (!isActiveRecord(client)) return reply(false, "This file is already closed.");

  // Asked while the client still has its parent and guardian ids and its links; the change below
  // clears them.
  const std::vector<std::string> orphans = familyAccountsOnlyFor(ctx, loadDB(ctx), client);
  std::string summary;
  Status saved = changeDB(ctx, [&](json& db) {
    json& c = *findById(db["children"], id);
    c["status"] = "inactive";
    c["deactivatedAt"] = isoTime(ctx.clock().nowMs());
    c["parentUserId"] = nullptr;
    c["guardianUserId"] = nullptr;
    summary = removeClientLinks(db, {id});
  });
  if (!saved) return reply(false, saved.message);
  removeAccounts(ctx, orphans);
  // Recordings wait for the save as well: removing them first would lose them for a file that then
  // stays open. The copy taken before the change is passed, not the changed record.
  deleteClientRecordings(ctx, client);
  std::string details = "File closed (deactivated)";
  if (!summary.empty()) details += " · removed: " + summary;
  logAction(ctx, "deactivate_child", "child", id, field(client, "name"), details);
  return reply(true, "File closed.");
}

// Sets only the status and clears the closing time. The accounts and links removed when the file
// was closed do not come back with it.
json reactivateChild(const json& a, Context& ctx) {
  const std::string id = arg(a, "id");
  auto found = checkedClient(ctx);
  if (auto* refusal = std::get_if<json>(&found)) return *refusal;
  const std::string name = field(*std::get<const json*>(found), "name");
  Status saved = changeDB(ctx, [&](json& db) {
    json& c = *findById(db["children"], id);
    c["status"] = "active";
    c["deactivatedAt"] = nullptr;
  });
  if (!saved) return reply(false, saved.message);
  logAction(ctx, "reactivate_child", "child", id, name, "Reactivated");
  return reply(true, "File reopened.");
}

// What the delete question needs: whether the record has history, and why.
json deleteChildCheck(const json& a, Context& ctx) {
  const json* client = ctx.record("id");
  if (!client) return reply(false, "This client no longer exists.");
  // This answer serves only the question; deleteChildPermanently works the history out again
  // itself.
  const History h = checkClientHistory(ctx, *client);
  return json{{"ok", true}, {"name", displayName(*client)}, {"hasHistory", h.any()}, {"reasons", h.reasons}};
}

json deleteChildPermanently(const json& a, Context& ctx) {
  const std::string id = arg(a, "id");
  const json* found = ctx.record("id");
  if (!found) return reply(false, "This client no longer exists.");
  const json client = *found;
  // Worked out anew, since history may have been added after the question was shown. Blanks and
  // case around the typed word do not matter: " delete " passes, while "yes" is refused.
  const History h = checkClientHistory(ctx, client);
  // A record with history goes only when DELETE was typed: the core asks it, not only the dialog.
  if (h.any() && asciiUpper(trimmed(arg(a, "confirm"))) != "DELETE")
    return reply(false, "This record has history. Type DELETE to delete it permanently.");

  // Asked before the record is erased, while the client and its links can still be read from the
  // database.
  const std::vector<std::string> orphans = familyAccountsOnlyFor(ctx, loadDB(ctx), client);
  std::string summary;
  Status saved = changeDB(ctx, [&](json& db) {
    auto& list = db["children"];
    // remove_if only moves the kept records forward; erase then cuts the tail. The links go in the
    // same save, so the record is not deleted without them.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const json& c) { return field(c, "id") == id; }), list.end());
    summary = removeClientLinks(db, {id});
  });
  if (!saved) return reply(false, saved.message);
  removeAccounts(ctx, orphans);
  deleteClientRecordings(ctx, client);
  std::string details = "Permanently deleted";
  if (h.any()) details += " (history existed)";
  if (!summary.empty()) details += " · also removed: " + summary;
  logAction(ctx, "delete_child_permanent", "child", id, field(client, "name"), details);
  return reply(true, displayName(client) + " was deleted permanently.");
}

json openClientDirectory(const json& a, Context& ctx) {
  // The entry is written here and not in renderDirectoryList, so calling that command again with
  // another search adds no further entry.
  logAction(ctx, "view_directory", "children", {}, {}, "Opened the list of all clients with contact details");
  return renderDirectoryList(a, ctx);
}

}  // namespace

json renderChildren(const json& a, Context& ctx) {
  // Comes first because it may change the database, and the reference and record pointers taken
  // below must belong to the result.
  cleanUpDeletedClients(ctx);
  const Session& s = ctx.session();
  const json& db = loadDB(ctx);
  const ClientScope scope(ctx, db);
  const bool family = isFamily(s);
  // The flag is honoured only for administrators; from others it is ignored, not refused.
  const bool showInactive = isAdmin(s) && flag(a, "showInactive");
  const std::string day = today(ctx);
  const std::set<std::string> withAppointment = clientsWithAppointmentOn(db, day);

  std::vector<const json*> shown;
  for (const auto& c : listOf(db, "children")) {
    if (!scope.worksWith(c) || (!showInactive && !isActiveRecord(c))) continue;
    // Closed files that showInactive lets in must pass this day test too.
    if (!family && !onTodaysList(c, withAppointment, day)) continue;
    shown.push_back(&c);
  }
  // Names are folded on both sides, so case does not split the order. Clients with equal names may
  // come in any order, as std::sort is not stable.
  std::sort(shown.begin(), shown.end(), [](const json* x, const json* y) { return foldCase(displayName(*x)) < foldCase(displayName(*y)); });

  // Taken from the whole database, not from the filtered list, so a client's colour does not
  // depend on who else is shown and agrees with the directory.
  const auto colours = clientColours(db);
  json cards = json::array();
  for (const json* c : shown) cards.push_back(card(ctx, db, scope, colours, *c));

  json out = {{"ok", true}, {"date", day}, {"cards", cards}, {"family", family}};
  if (family) {
    out["heading"] = cards.size() == 1 ? cards[0]["name"].get<std::string>() + "'s speech" : std::string("My family");
    out["welcome"] = "Welcome, " + s.name + ". Tap a button below to start.";
    out["empty"] = "No child is linked to your account yet.";
  } else {
    out["heading"] = "Today's Agenda";
    out["empty"] = "No sessions scheduled for today.";
  }
  return out;
}

// Lists open files whatever the day, unlike the home list; onToday tells for each row whether the
// client is on the agenda.
json renderDirectoryList(const json& a, Context& ctx) {
  const json& db = loadDB(ctx);
  const ClientScope scope(ctx, db);
  // A blank search lists everybody in scope.
  const std::string search = foldCase(trimmed(arg(a, "search")));
  const std::string day = today(ctx);
  const std::set<std::string> withAppointment = clientsWithAppointmentOn(db, day);
  std::vector<std::pair<std::string, const json*>> rows;
  for (const auto& c : listOf(db, "children")) {
    if (!isActiveRecord(c) || !scope.worksWith(c)) continue;
    if (!search.empty()) {
      // A hit anywhere in one of the three fields is enough: "007" finds the case number
      // 2026-0007.
      bool hit = false;
      for (const char* m : {"name", "preferredName", "caseNumber"})
        hit = hit || foldCase(field(c, m)).find(search) != std::string::npos;
      if (!hit) continue;
    }
    // The folded name is made once per row and kept as the sort key.
    rows.push_back({foldCase(displayName(c)), &c});
  }
  std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  const auto colours = clientColours(db);
  json list = json::array();
  for (const auto& [key, c] : rows)
    list.push_back({{"id", (*c)["id"]},
                    {"name", displayName(*c)},
                    {"legalName", field(*c, "name")},
                    {"caseNumber", field(*c, "caseNumber")},
                    {"onToday", onTodaysList(*c, withAppointment, day)},
                    {"colour", colourOf(colours, *c)}});
  return json{{"ok", true}, {"clients", list}};
}

// Rights are settled here: the handlers above that act on one client look at whether it still
// exists and at its state, not at who is asking. The list commands name no record, so they narrow
// their rows with ClientScope instead.
void registerClientCommands(CommandRegistry& reg) {
  const ArgType T = ArgType::Text;
  const std::vector<std::string> staff = {"admin", "professional", "teacher"};
  const std::vector<std::string> admins = {"admin"};
  const std::vector<std::string> family = {"parent", "guardian"};
  const std::vector<Param> byId = {{"id", T}};

  reg.add({"renderChildren", {{"showInactive", ArgType::Boolean, false}}, Access::unlocked(), renderChildren});
  reg.add({"openClientDirectory", {{"search", T, false}}, Access::unlocked(), openClientDirectory});
  reg.add({"renderDirectoryList", {{"search", T, false}}, Access::unlocked(), renderDirectoryList});
  // Today's list is the staff's agenda: a family's home lists their children every day.
  reg.add({"scheduleForToday", byId, Access::unlocked(staff).on("id", RecordKind::Client, Right::See), [](const json& a, Context& ctx) { return setToday(a, ctx, true); }});
  reg.add({"removeFromToday", byId, Access::unlocked(staff).on("id", RecordKind::Client, Right::See), [](const json& a, Context& ctx) { return setToday(a, ctx, false); }});

  reg.add({"populateProfessionalDropdown", {}, Access::unlocked(staff), populateProfessionalDropdown});
  reg.add({"checkExistingFamily", {{"email", T}}, Access::unlocked(staff), checkExistingFamily});
  // The form's fields travel as they are; the handler reads the ones it knows.
  reg.add({"createChild", {{"name", T}}, Access::unlocked(staff), createChild});
  reg.add({"createFirstChild", {{"name", T}}, Access::unlocked(family), createFirstChild});
  reg.add({"getClient", byId, Access::unlocked().on("id", RecordKind::Client, Right::Edit), [](const json& a, Context& ctx) {
             json r = getClient(a, ctx);
             // Logged only when the profile was really handed out, not when getClient refused.
             if (r["ok"].get<bool>())
               logAction(ctx, "view_profile", "child", arg(a, "id"), r["client"]["name"].get<std::string>(),
                         "Opened profile for editing");
             return r;
           }});
  reg.add({"updateChild", {{"id", T}, {"name", T}}, Access::unlocked().on("id", RecordKind::Client, Right::Edit), updateChild});
  reg.add({"resetParentPassword", byId, Access::unlocked(admins).on("id", RecordKind::Client, Right::Edit),
           [](const json& a, Context& ctx) { return resetCaregiverPassword(ctx, arg(a, "id"), "parent"); }});
  reg.add({"resetGuardianPassword", byId, Access::unlocked(admins).on("id", RecordKind::Client, Right::Edit),
           [](const json& a, Context& ctx) { return resetCaregiverPassword(ctx, arg(a, "id"), "guardian"); }});

  // Opening the dialog and saving it need the same right, so nobody is shown choices they may not
  // save.
  reg.add({"openAssignModal", byId, Access::unlocked(admins).on("id", RecordKind::Client, Right::Administer), openAssignModal});
  reg.add({"saveAssignments", {{"id", T}, {"professionalIds", ArgType::List}},
           Access::unlocked(admins).on("id", RecordKind::Client, Right::Administer), saveAssignments});
  reg.add({"deactivateChild", byId, Access::unlocked(admins).on("id", RecordKind::Client, Right::Administer), deactivateChild});
  reg.add({"reactivateChild", byId, Access::unlocked(admins).on("id", RecordKind::Client, Right::Administer), reactivateChild});
  // Not limited to administrators: the right to delete this client decides, for the question and
  // for the deletion alike.
  reg.add({"deleteChildCheck", byId, Access::unlocked().on("id", RecordKind::Client, Right::Delete), deleteChildCheck});
  reg.add({"deleteChildPermanently", {{"id", T}, {"confirm", T, false}},
           Access::unlocked().on("id", RecordKind::Client, Right::Delete), deleteChildPermanently});
}

}  // namespace mw
