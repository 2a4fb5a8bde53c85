#pragma once
// The therapy database: every workspace, person, client, session record and the picture
// library of the installation.
//
// The document — how the database leaves and enters the program (automatic copies, backups,
// the clinic exchange, the first-run seed) — is one JSON object; a reader treats a missing
// member as empty:
//   organizations, professionals, children, pictureLibrary       lists of records
//   customCapitalized                                            list of words
//   customDisplayNames                                           map word → display spelling
//   customSoundTags                                              map, made empty, never filled
//   temporaryAccess, appointments, blockedSlots, unblockedSlots,
//   dailyBreaks, smsPhoneOutbox, libFixes                        lists, made by their owners
//   smsSettings, clinicHub, clinicLink, assessmentLibs           objects, made by their owners
//   each client's therapySessions and earTrainingSessions         its session records, in order
// A database that was never stored starts with the first seven members, empty.
//
// Stored form — record collections of the store (each value sealed on its own by the vault):
//   kind "db", id = member name      every top-level member, as JSON; a list kept as records
//                                    (below) is stored here as [] and its elements as records
//   kind = the member name           the elements of a list of records whose every element is
//                                    an object with its own unique text id: id = that id,
//                                    pos = its place; for children owner = the workspace id
//   kind "therapySessions",          a client's session records: id = client id + U+001F + the
//   "earTrainingSessions"            session's id (or "#" + its place when it has none),
//                                    owner = the client id, pos = its place. The client's own
//                                    record keeps the list as [] to show that it has one.
// An installation that stored the document whole (under vorta_therapy_db_v1) is moved to this
// form the first time the data is open: in one transaction the records are written, read back
// and compared with the document, and only then is the old value removed — an interrupted or
// failed move leaves the old value as it was, to be moved at the next start.
//
// Reads and changes: while the data is open the core keeps the database without its session
// records in memory, read once from the records. changeDB applies a change to it and writes
// the records the change touched (found by comparing with what was stored), before the command
// ends. Commands run one at a time, so two changes never interleave; a change that fails (or
// throws) drops the open copy, so the next read is what the store holds. Session records are
// reached only through therapy_records.hpp; a therapySessions list a change puts on a client
// replaces that client's stored session records.
#include <functional>
#include <string_view>

#include "command/command.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

inline constexpr const char* kTherapyDbKey = "vorta_therapy_db_v1";
// Unreadable stored text is kept under this prefix + the time it was found.
inline constexpr const char* kUnreadableDbPrefix = "vorta_therapy_db_v1_unreadable_";

json emptyTherapyDb();

// The database without session records. Valid until the next change; never keep it across commands.
const json& loadDB(Context& ctx);
// Applies `change` to the database and writes what it changed.
Status changeDB(Context& ctx, const std::function<void(json& db)>& change);
// Replaces the whole database with a document (first-run seeding, restoring a backup, import).
Status saveDB(Context& ctx, json db);
// The whole database as the document, session records included: exporting, backups.
json exportDB(Context& ctx);
// Whether a database was ever stored (in either form). While the data is locked: whether one is there.
bool therapyDbStored(Context& ctx);
// Forgets the open copy, e.g. when the data is locked; the next read loads the stored records.
void closeDB(Context& ctx);

// A list member of the database (or of any record), the empty list when it is missing.
const json& listOf(const json& record, std::string_view member);

}  // namespace mw
