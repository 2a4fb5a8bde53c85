#pragma once
// The therapy database: every workspace, person, client and the picture library of the
// installation in one JSON document, stored whole as one text under vorta_therapy_db_v1.
//
// Stored form — a JSON object; a reader treats a missing member as empty:
//   organizations, professionals, children, pictureLibrary       lists of records
//   customCapitalized                                            list of words
//   customDisplayNames                                           map word → display spelling
//   customSoundTags                                              map, made empty, never filled
//   temporaryAccess, appointments, blockedSlots, unblockedSlots,
//   dailyBreaks, smsPhoneOutbox, libFixes                        lists, made by their owners
//   smsSettings, clinicHub, clinicLink, assessmentLibs           objects, made by their owners
// A database that was never stored starts with the first seven members, empty.
//
// Read-modify-write: while the data is open the core keeps the parsed document, and every
// change goes through changeDB, which applies it and writes the whole document back before the
// command ends. Commands run one at a time, so two changes never interleave; a change that
// fails (or throws) drops the open copy, so the next read is the stored text again.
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

// The document. Valid until the next change; never keep it across commands.
const json& loadDB(Context& ctx);
// Loads, applies `change` to the document and writes it whole.
Status changeDB(Context& ctx, const std::function<void(json& db)>& change);
// Replaces the whole document (first-run seeding, restoring a backup).
Status saveDB(Context& ctx, json db);
// Forgets the open copy, e.g. when the data is locked; the next read loads the stored text.
void closeDB(Context& ctx);

// A list member of the database (or of any record), the empty list when it is missing.
const json& listOf(const json& record, std::string_view member);

}  // namespace mw
