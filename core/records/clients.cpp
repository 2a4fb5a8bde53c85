/*
 * Decides who may see, edit or delete a client's record, and does the clean-up around closing or
 * deleting one. Access questions meet in linkedToFamily for family accounts and in ClientScope for
 * staff; editRefusal and deleteRefusal turn those answers into an empty optional for yes or a
 * ready reply for no. removeClientLinks edits the JSON it is given and leaves saving to its
 * caller, while deleteClientRecordings acts on the media store at once. A recording's owner is
 * found by walking client records for ids with known prefixes.
 */
#include "records/clients.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "command/context.hpp"
#include "data/media_store.hpp"
#include "records/people.hpp"
#include "data/therapy_db.hpp"
#include "data/therapy_records.hpp"
#include "records/workspaces.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "util/base64.hpp"

namespace mw {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool listHolds(const json& list, const std::string& value) {
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(), [&](const json& v) { return v.is_string() && v.get<std::string>() == value; });
}

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + (n == 1 ? one : many);
}

// Missing, null, "", [] and {} count as nothing; a number or boolean counts as content even when
// it is 0 or false.
bool nonEmpty(const json& client, const char* member) {
  auto it = client.find(member);
  if (it == client.end() || it->is_null()) return false;
  // For a JSON string empty() answers false even when the text is "", so the comparison with "" is
  // what catches blank text; empty() covers arrays and objects.
  if (it->is_string() || it->is_array() || it->is_object()) return !it->empty() && *it != "";
  return true;
}

}  // namespace

bool isRecordingId(const std::string& s) {
  return s.rfind("rec_", 0) == 0 || s.rfind("guided_rec_", 0) == 0 || s.rfind("story-rec_", 0) == 0;
}

// Recurses through arrays and objects and keeps strings with a recording prefix; object keys are
// not looked at. The set drops repeats, so an id named twice is handled once.
void collectRecordings(const json& value, std::set<std::string>& out) {
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    if (isRecordingId(s)) out.insert(s);
  } else if (value.is_structured()) {
    for (const auto& item : value) collectRecordings(item, out);
  }
}

std::optional<std::string> clientNamingRecording(Context& ctx, std::string_view mediaId) {
  // The prefix test comes first, so an ordinary image id costs no search. After it, client records
  // are tried in list order and the first match wins.
  if (!isRecordingId(std::string(mediaId))) return std::nullopt;
  for (const auto& c : listOf(loadDB(ctx), "children")) {
    std::set<std::string> ids;
    collectRecordings(c, ids);
    if (ids.count(std::string(mediaId))) return field(c, "id");
  }
  // Most recordings are named by a session record, stored apart from the client's record.
  return clientWhoseSessionsName(ctx, mediaId);
}

// The session's id wins over the account's. An account that can't be found gives an empty id,
// which ClientScope takes as a professional who works with no client.
std::string ownProfessionalId(Context& ctx) {
  const Session& s = ctx.session();
  if (s.professionalId && !s.professionalId->empty()) return *s.professionalId;
  if (!s.userId) return {};
  json auth = loadAuthDb(ctx);
  const json* me = findUser(auth, *s.userId);
  return me ? field(*me, "professionalId") : std::string();
}

std::string displayName(const json& client) {
  std::string name = field(client, "preferredName");
  return name.empty() ? field(client, "name") : name;
}

// Just the exact text "inactive" closes a record; one with another status, or none, counts as
// active.
bool isActiveRecord(const json& record) { return field(record, "status") != "inactive"; }

bool linkedToFamily(const json& client, const Session& s) {
  // A closed file has no family access: its e-mails stay on record as contact details only.
  if (!s.userId || !isActiveRecord(client)) return false;
  // An id match is enough on its own and is tested before the self-registered check, so a
  // self-made account that was linked by id gets in.
  if (field(client, "parentUserId") == *s.userId || field(client, "guardianUserId") == *s.userId) return true;
  // Anybody can sign up with any e-mail: a self-made account reaches a client only once someone
  // who works with the client linked it.
  if (s.selfRegistered) return false;
  // Both sides are normalised before comparing. The empty check matters: without it, an account
  // with no e-mail would match clients whose parentEmail or guardianEmail is blank.
  const std::string email = normalizeEmail(s.email);
  return !email.empty() &&
         (normalizeEmail(field(client, "parentEmail")) == email || normalizeEmail(field(client, "guardianEmail")) == email);
}

// Grants are read just for professionals with a record id; for others covered_ stays empty. The
// clock is read once, so the grants are all judged at the same moment. The object keeps a
// reference to the session and must not outlive it.
ClientScope::ClientScope(Context& ctx, const json& db) : session_(ctx.session()) {
  if (!isProfessional(session_)) return;
  professionalId_ = ownProfessionalId(ctx);
  if (professionalId_.empty()) return;
  const int64_t now = ctx.clock().nowMs();
  for (const auto& g : listOf(db, "temporaryAccess"))
    if (field(g, "professionalId") == professionalId_ && grantIsActive(g, now)) covered_.push_back(field(g, "childId"));
}

bool ClientScope::worksWith(const json& client) const {
  if (!client.is_object()) return false;
  // With no workspace in the session the answer is no, even for a client whose orgId is blank.
  if (isAdmin(session_)) return session_.orgId && field(client, "orgId") == *session_.orgId;
  if (isFamily(session_)) return linkedToFamily(client, session_);
  if (!isProfessional(session_) || professionalId_.empty()) return false;
  return listHolds(listOf(client, "assignedProfessionals"), professionalId_) ||
         contains(covered_, field(client, "id"));
}

// Needs no role check, because covered_ is filled for professionals alone. A client who is both
// assigned and covered counts as assigned, so the answer is false.
bool ClientScope::coveredOnly(const json& client) const {
  return !professionalId_.empty() && contains(covered_, field(client, "id")) &&
         !listHolds(listOf(client, "assignedProfessionals"), professionalId_);
}

std::set<std::string> clientsWithAppointmentOn(const json& db, const std::string& date) {
  std::set<std::string> out;
  for (const auto& ap : listOf(db, "appointments")) {
    if (field(ap, "date") != date) continue;
    for (const auto& id : listOf(ap, "clientIds"))
      if (id.is_string()) out.insert(id.get<std::string>());
  }
  return out;
}

bool onTodaysList(const json& client, const std::set<std::string>& withAppointmentToday, const std::string& today) {
  // The mark holds a date, not a flag, so it lapses by itself: a client hidden on Monday can
  // appear again on Tuesday. It is tested first because it overrides both nextSession and
  // appointments.
  if (field(client, "hiddenFromToday") == today) return false;
  return field(client, "nextSession") == today || withAppointmentToday.count(field(client, "id")) > 0;
}

std::unordered_map<std::string, int> clientColours(const json& db) {
  // Read once per client: sorting 5,000 clients must not copy their texts at every comparison.
  struct Entry {
    // These views point into db, so db must stay unchanged until the function ends; the returned
    // map holds its own copies of the ids.
    std::string_view created, id;
  };
  auto view = [](const json& r, const char* member) -> std::string_view {
    auto it = r.find(member);
    return it != r.end() && it->is_string() ? std::string_view(it->get_ref<const std::string&>()) : std::string_view();
  };
  // Workspace and palette → its clients.
  std::map<std::pair<std::string_view, bool>, std::vector<Entry>> groups;
  // A profileType other than "adult", or none at all, falls into the children's palette.
  for (const auto& c : listOf(db, "children"))
    if (c.is_object()) groups[{view(c, "orgId"), view(c, "profileType") == "adult"}].push_back({view(c, "createdAt"), view(c, "id")});
  std::unordered_map<std::string, int> colours;
  colours.reserve(listOf(db, "children").size());
  for (auto& [key, entries] : groups) {
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.created != b.created ? a.created < b.created : a.id < b.id; });
    // With 12 children in a workspace, positions 0 to 9 get colours 0 to 9, and positions 10 and
    // 11 get 0 and 1 again. The seventh adult, at position 6, gets 0.
    const int palette = key.second ? 6 : 10;
    for (size_t i = 0; i < entries.size(); ++i) colours.emplace(entries[i].id, int(i % palette));
  }
  return colours;
}

std::string removeClientLinks(json& db, const std::vector<std::string>& ids) {
  auto named = [&](const json& id) { return id.is_string() && contains(ids, id.get<std::string>()); };
  size_t appointments = 0, sms = 0, grants = 0;

  if (db.contains("appointments") && db["appointments"].is_array()) {
    auto& list = db["appointments"];
    for (auto& ap : list) {
      if (!ap.is_object() || !ap.contains("clientIds") || !ap["clientIds"].is_array()) continue;
      auto& clientIds = ap["clientIds"];
      const auto before = clientIds.size();
      clientIds.erase(std::remove_if(clientIds.begin(), clientIds.end(), named), clientIds.end());
      // An appointment that lost nobody is not counted. One that did also drops the sms entries
      // keyed by the removed ids.
      if (clientIds.size() == before) continue;
      ++appointments;
      if (ap.contains("sms") && ap["sms"].is_object())
        for (const auto& id : ids) ap["sms"].erase(id);
    }
    // Emptied appointments go in a second pass, since erasing from the list inside the loop above
    // would invalidate its iteration. An entry without a clientIds array is kept.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const json& ap) {
                                return ap.is_object() && ap.contains("clientIds") && ap["clientIds"].is_array() &&
                                       ap["clientIds"].empty();
                              }),
               list.end());
  }
  auto dropFor = [&](const char* member, size_t& count) {
    if (!db.contains(member) || !db[member].is_array()) return;
    auto& list = db[member];
    const auto before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const json& r) { return contains(ids, field(r, "childId")); }),
               list.end());
    count = before - list.size();
  };
  dropFor("smsPhoneOutbox", sms);
  dropFor("temporaryAccess", grants);

  std::vector<std::string> parts;
  if (appointments) parts.push_back(plural(appointments, " appointment", " appointments"));
  if (sms) parts.push_back(std::to_string(sms) + " waiting SMS");
  if (grants) parts.push_back(plural(grants, " coverage grant", " coverage grants"));
  std::string summary;
  for (const auto& p : parts) summary += (summary.empty() ? "" : ", ") + p;
  return summary;
}

std::vector<std::string> linkedClientsThatNoLongerExist(const json& db) {
  std::set<std::string> existing;
  for (const auto& c : listOf(db, "children")) existing.insert(field(c, "id"));
  // A set, so a client named by several links is answered once, and the ids come out sorted.
  std::set<std::string> gone;
  auto note = [&](const json& id) {
    if (id.is_string() && !existing.count(id.get<std::string>())) gone.insert(id.get<std::string>());
  };
  for (const auto& ap : listOf(db, "appointments"))
    for (const auto& id : listOf(ap, "clientIds")) note(id);
  for (const char* member : {"smsPhoneOutbox", "temporaryAccess"})
    for (const auto& r : listOf(db, member))
      if (r.is_object() && r.contains("childId")) note(r["childId"]);
  return std::vector<std::string>(gone.begin(), gone.end());
}

int deleteClientRecordings(Context& ctx, const json& client) {
  std::set<std::string> ids;
  // The session records name recordings too.
  collectRecordings(clientWithSessions(ctx, field(client, "id")).value_or(client), ids);
  int removed = 0;
  for (const auto& id : ids) {
    // A record can name an id with nothing stored under it; skipping it keeps the count to
    // recordings that were there and were deleted.
    if (!storedImageBlob(ctx, id)) continue;
    if (deleteImageBlob(ctx, id)) ++removed;
  }
  return removed;
}

// The first four reasons come from the client record itself; sessions and audit entries are
// counted by client id.
History checkClientHistory(Context& ctx, const json& client) {
  History h;
  if (nonEmpty(client, "assessment") || nonEmpty(client, "assessmentDate")) h.reasons.push_back("assessment data");
  if (nonEmpty(client, "soundInventory")) h.reasons.push_back("a sound inventory");
  if (nonEmpty(client, "parentNotes")) h.reasons.push_back("notes from the parent");
  if (nonEmpty(client, "photo")) h.reasons.push_back("a photo");
  const std::string id = field(client, "id");
  if (size_t n = sessionCount(ctx, id)) h.reasons.push_back(plural(n, " therapy session", " therapy sessions"));
  if (size_t entries = auditEntriesAbout(ctx, id)) h.reasons.push_back(plural(entries, " audit entry", " audit entries"));
  return h;
}

std::vector<std::string> familyAccountsOnlyFor(Context& ctx, const json& db, const json& client) {
  const std::string clientId = field(client, "id");
  json auth = loadAuthDb(ctx);
  std::vector<std::string> out;
  for (const char* slot : {"parentUserId", "guardianUserId"}) {
    const std::string accountId = field(client, slot);
    // Skips an empty slot, an account already taken from the parent slot, and the signed-in
    // person's own account.
    if (accountId.empty() || contains(out, accountId) || accountId == ctx.session().userId.value_or("")) continue;
    const json* account = findUser(auth, accountId);
    if (!account || !isFamilyRole(field(*account, "role")) || account->value("selfRegistered", false)) continue;
    // A session made up for the account lets linkedToFamily answer as if that person were signed
    // in, so "linked" means the same here as for access. Closed files never count as linked there,
    // so an account whose other clients are all inactive is still listed.
    Session as;
    as.userId = accountId;
    as.email = field(*account, "email");
    const json& children = listOf(db, "children");
    const bool usedElsewhere = std::any_of(children.begin(), children.end(), [&](const json& other) {
      return field(other, "id") != clientId && linkedToFamily(other, as);
    });
    if (!usedElsewhere) out.push_back(accountId);
  }
  return out;
}

namespace {

// The workspace match is tried first because it needs no database read. ClientScope then adds
// clients of another workspace whom a professional works with by assignment or coverage.
bool staffMayReach(Context& ctx, const json& client) {
  const Session& s = ctx.session();
  if (s.orgId && field(client, "orgId") == *s.orgId) return true;
  return ClientScope(ctx, loadDB(ctx)).worksWith(client);
}

}  // namespace

// An empty optional means the edit may go ahead. The role branches are tried in order and a role
// that fits none is refused.
std::optional<json> editRefusal(Context& ctx, const json& client) {
  const Session& s = ctx.session();
  const json noAccess = reply(false, "You don't have access to edit this record.");
  if (isFamily(s)) return linkedToFamily(client, s) ? std::nullopt : std::optional(noAccess);
  if (s.role == "teacher") return s.orgId && field(client, "orgId") == *s.orgId ? std::nullopt : std::optional(noAccess);
  if (isAdmin(s) || isProfessional(s)) return staffMayReach(ctx, client) ? std::nullopt : std::optional(noAccess);
  return reply(false, "Access denied.");
}

std::optional<json> deleteRefusal(Context& ctx, const json& client) {
  const Session& s = ctx.session();
  const json noAccess = reply(false, "You don't have access to delete this record.");
  if (isFamily(s)) {
    if (!linkedToFamily(client, s)) return noAccess;
    const json* org = findById(listOf(loadDB(ctx), "organizations"), field(client, "orgId"));
    // Being linked is not enough for a family member: the client's workspace must be of the
    // FamilyHome kind and also be the session's own. A workspace that can't be found counts as the
    // clinic's.
    const bool ownHome = org && workspaceKind(*org) == WorkspaceKind::FamilyHome && s.orgId && field(*org, "id") == *s.orgId;
    if (ownHome) return std::nullopt;
    json r = reply(false, "This record belongs to the clinic. Only the clinic can delete it.");
    r["title"] = "Cannot delete";
    return r;
  }
  if (s.role == "teacher") return s.orgId && field(client, "orgId") == *s.orgId ? std::nullopt : std::optional(noAccess);
  if (isAdmin(s) || isProfessional(s)) return staffMayReach(ctx, client) ? std::nullopt : std::optional(noAccess);
  return reply(false, "Access denied.");
}

std::optional<std::string> photoProblem(const json& photo) {
  constexpr size_t kMaxBytes = 500 * 1024;
  if (!photo.is_string()) return "Please choose an image file.";
  const std::string& url = photo.get_ref<const std::string&>();
  const size_t comma = url.find(',');
  // The prefix is checked first for a reason: its 11 characters hold no comma, so comma is at
  // least 11 and comma - 7 cannot wrap below zero. In "data:image/png;base64," the comma is at 21,
  // and ";base64" is compared from 14.
  if (url.rfind("data:image/", 0) != 0 || comma == std::string::npos ||
      url.compare(comma - 7, 7, ";base64") != 0)
    return "Please choose an image file.";
  auto bytes = base64Decode(std::string_view(url).substr(comma + 1));
  if (!bytes) return "Please choose an image file.";
  // The limit applies to the decoded bytes, not to the base64 text, which is about a third longer.
  // Exactly 512,000 bytes still passes.
  if (bytes->size() > kMaxBytes) return "Please choose an image under 500 KB.";
  return std::nullopt;
}

}  // namespace mw
