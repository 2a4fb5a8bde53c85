#pragma once
// Clients: who works with which client and who may change one, today's list, client colours,
// and the helpers that close and delete a client's file.
//
// Who works with which clients:
//   administrator            every client of the active workspace
//   professional, teacher    clients whose assignedProfessionals holds the account's professional
//                            id, plus clients under an active coverage grant for it; none when
//                            the account has no professional id
//   parent, guardian         clients linked to the account by id (parentUserId, guardianUserId)
//                            or by e-mail (parentEmail, guardianEmail)
// Closed (inactive) files are left out unless an administrator asks for them.
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "command/command.hpp"

namespace mw {

class Context;
struct Session;

// The signed-in account's professional record id ("" when none): the session's, else the
// account's own field.
std::string ownProfessionalId(Context& ctx);

// The preferred name, else the legal name.
std::string displayName(const json& client);
bool isActiveRecord(const json& record);

// Linked by id or by e-mail.
bool linkedToFamily(const json& client, const Session& s);

// Answers whether the signed-in person works with a client (the table above, closed files
// included). Made once per request: it reads the account and the coverage grants up front.
class ClientScope {
 public:
  ClientScope(Context& ctx, const json& db);
  bool worksWith(const json& client) const;
  bool coveredOnly(const json& client) const;  // seen only through a coverage grant

 private:
  const Session& session_;
  std::string professionalId_;
  std::vector<std::string> covered_;
};

// On today's list: nextSession is today or an appointment today names the client, unless the
// client was taken off today's list today. `today` is the local date "YYYY-MM-DD".
bool onTodaysList(const json& client, const std::set<std::string>& withAppointmentToday, const std::string& today);
std::set<std::string> clientsWithAppointmentOn(const json& db, const std::string& date);

// Each client's colour: children cycle through 10 colours and adults through 6, per workspace,
// in order of creation time (then id). Answers client id → index into its palette.
std::unordered_map<std::string, int> clientColours(const json& db);

// Takes the clients off every appointment (removing appointments left with nobody) and removes
// their waiting phone messages and coverage grants. Answers the summary of what went
// ("1 appointment, 2 coverage grants"), "" when nothing did.
std::string removeClientLinks(json& db, const std::vector<std::string>& clientIds);
// Clients that appointments, waiting messages or coverage grants still name but that no longer
// exist: their links go the same way.
std::vector<std::string> linkedClientsThatNoLongerExist(const json& db);

// A client's recordings are media ids starting rec_, guided_rec_ or story-rec_ anywhere in
// its record.
bool isRecordingId(const std::string& mediaId);
void collectRecordings(const json& value, std::set<std::string>& out);
// The client whose record names this recording, or nothing (not a recording, or nobody's).
std::optional<std::string> clientNamingRecording(Context& ctx, std::string_view mediaId);

// Removes every recording the client record names (media ids starting rec_, guided_rec_ or
// story-rec_) from the media store; answers how many were stored and are gone.
int deleteClientRecordings(Context& ctx, const json& client);

// What makes a client's record worth keeping: the reasons a deletion must be typed out.
struct History {
  std::vector<std::string> reasons;
  bool any() const { return !reasons.empty(); }
};
History checkClientHistory(Context& ctx, const json& client);

// Family accounts linked to `client` that no other client links (by id or e-mail): the ones a
// closed or deleted file takes with it. The signed-in person's own account and accounts people
// made for themselves are never among them.
std::vector<std::string> familyAccountsOnlyFor(Context& ctx, const json& db, const json& client);

// Why the signed-in person may not open and save this client's edit form, or nothing. Family
// members edit the clients linked to them, teachers the clients of their workspace,
// administrators and professionals the clients of their workspace or those they work with.
std::optional<json> editRefusal(Context& ctx, const json& client);
// The same for a permanent delete; a family member deletes only in their own home workspace.
std::optional<json> deleteRefusal(Context& ctx, const json& client);

// A photo as the forms send it: a data-URL image of 500 KB or less. The refusal, or nothing.
std::optional<std::string> photoProblem(const json& photo);

}  // namespace mw
