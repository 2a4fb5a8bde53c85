/*
 * Keeps the therapy document as separate store records and saves just the parts that differ.
 * openTherapyDb loads an open copy through readStored, which reads the records, converts a
 * document stored whole, or starts empty. changeDB lets a callback edit that copy, then persist
 * compares it with the snapshots in TherapyDbState and writes the differences in one transaction.
 * A failure drops the copy, because the snapshots may by then be ahead of the store. saveDB skips
 * the comparison and rewrites everything. Session lists are taken off the clients in records of
 * their own, with a mark in sessionLists for each list a client has.
 */
#include "data/therapy_db.hpp"

#include <unordered_set>

#include "command/context.hpp"
#include "data/therapy_db_rows.hpp"
#include "store/vault.hpp"
#include "util/log.hpp"

namespace mw {
namespace {

// Top-level lists kept as one record per element (when every element has its own text id).
const std::set<std::string, std::less<>> kRecordLists = {
    "organizations", "professionals", "children",       "pictureLibrary", "temporaryAccess",
    "appointments",  "blockedSlots",  "unblockedSlots", "dailyBreaks",    "smsPhoneOutbox"};

constexpr const char* kCannotSave = "The change could not be saved (";
constexpr const char* kCannotSaveEnd = "). Nothing was changed; free some disk space and try again.";

// The members a reader may count on; returns the ones it made.
std::set<std::string, std::less<>> addMissingMembers(json& db) {
  // readRecords keeps these names in st.added, which is how persist knows to leave them unstored
  // while they are empty.
  std::set<std::string, std::less<>> added;
  for (const char* list :
       {"organizations", "professionals", "children", "pictureLibrary", "customCapitalized", "temporaryAccess"})
    if (!db.contains(list)) {
      db[list] = json::array();
      added.insert(list);
    }
  for (const char* map : {"customDisplayNames", "customSoundTags"})
    if (!db.contains(map)) {
      db[map] = json::object();
      added.insert(map);
    }
  return added;
}

std::string idOf(const json& record) {
  auto it = record.find("id");
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether a list can be kept as records: objects, each with its own unique text id.
bool asRecords(std::string_view member, const json& list) {
  // One missing or repeated id sends the whole list back to being a single member record: ids a,
  // b, a fail at the third element. An empty list passes.
  if (!kRecordLists.count(member) || !list.is_array()) return false;
  std::unordered_set<std::string> ids;
  for (const json& e : list) {
    if (!e.is_object()) return false;
    const std::string id = idOf(e);
    if (id.empty() || !ids.insert(id).second) return false;
  }
  return true;
}

// A child without a text orgId gets the empty owner, as records of the other kinds do.
std::string ownerOf(std::string_view kind, const json& record) {
  if (kind != kChildrenKind) return {};
  auto it = record.find("orgId");
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The last argument turns exceptions off, so damaged text arrives as a discarded value and becomes
// "nothing" here.
std::optional<json> parsed(const std::string& text) {
  json v = json::parse(text, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

Status failed(const Status& s) {
  logLine("records", "saving the therapy database failed: " + s.message);
  return Status::failure(kCannotSave + s.message + kCannotSaveEnd);
}

// --- session records of one client ---

Status removeSessionRecords(Store& store, std::string_view clientId) {
  for (const auto& list : kSessionLists) {
    // The ids are collected first and deleted after the walk, so the collection does not change
    // while forEachRecord is reading it.
    std::vector<std::string> ids;
    store.forEachRecord(list, std::string(clientId), [&](Record&& r) {
      ids.push_back(std::move(r.id));
      return true;
    });
    for (const auto& id : ids)
      if (Status s = store.deleteRecord(list, id); !s) return s;
  }
  return Status::success();
}

// Moves the session lists a client record carries into records of their own (replacing what
// was stored for the client) and takes them off the record, noting that it has them.
Status splitSessions(Store& store, TherapyDbState& st, json& client) {
  const std::string clientId = idOf(client);
  for (const auto& list : kSessionLists) {
    auto it = client.find(list);
    // A missing list leaves the stored sessions alone, while a present one replaces them, even
    // when empty. Clients in the open copy normally carry no session lists, so saving one of them
    // does not touch its sessions.
    if (it == client.end() || !it->is_array()) continue;
    std::vector<std::string> old;
    store.forEachRecord(list, clientId, [&](Record&& r) {
      old.push_back(std::move(r.id));
      return true;
    });
    // The old records go first, so that a shorter list leaves nothing behind: when three sessions
    // become two, the dropped one must not stay stored.
    for (const auto& id : old)
      if (Status s = store.deleteRecord(list, id); !s) return s;
    int64_t pos = 0;
    for (const json& session : *it) {
      if (Status s = store.putRecord({list, sessionRecordId(clientId, session, pos), clientId, pos, session.dump()}); !s)
        return s;
      ++pos;
    }
    // The mark outlives the list erased below; storedClientText needs it to write the [] that
    // makes readDocument fetch these sessions.
    st.sessionLists.insert(sessionListMark(clientId, list));
    client.erase(it);
  }
  return Status::success();
}

// The client record as stored: with an empty list for each session list it has.
std::string storedClientText(const TherapyDbState& st, const json& client) {
  const std::string id = idOf(client);
  bool marks = false;
  for (const auto& list : kSessionLists) marks = marks || st.sessionLists.count(sessionListMark(id, list));
  if (!marks) return client.dump();
  // The placeholders go on a copy. In the open copy, a later splitSessions would take an empty
  // list as an order to delete the client's sessions.
  json copy = client;
  for (const auto& list : kSessionLists)
    if (st.sessionLists.count(sessionListMark(id, list))) copy[list] = json::array();
  return copy.dump();
}

// Splits off the sessions before making the text, and updates the snapshot only after the record
// is written. The caller keeps `order` up to date.
Status putElement(Store& store, TherapyDbState& st, const std::string& kind, json& element, int64_t pos) {
  if (kind == kChildrenKind)
    if (Status s = splitSessions(store, st, element); !s) return s;
  const std::string text = kind == kChildrenKind ? storedClientText(st, element) : element.dump();
  if (Status s = store.putRecord({kind, idOf(element), ownerOf(kind, element), pos, text}); !s) return s;
  st.lists[kind].rows[idOf(element)] = {element, pos};
  return Status::success();
}

// Deletes the element records, and for children their sessions, but not the member record of the
// same name. persist deletes or overwrites that one afterwards.
Status removeList(Store& store, TherapyDbState& st, const std::string& kind) {
  auto it = st.lists.find(kind);
  if (it == st.lists.end()) return Status::success();
  for (const auto& id : it->second.order) {
    if (Status s = store.deleteRecord(kind, id); !s) return s;
    if (kind == kChildrenKind)
      if (Status s = removeSessionRecords(store, id); !s) return s;
  }
  st.lists.erase(it);
  return Status::success();
}

// A list now kept as records that was not before: every element written.
Status writeList(Store& store, TherapyDbState& st, const std::string& kind, json& list) {
  st.lists[kind] = {};
  // This [] is the placeholder that tells readRecords and readDocument to fetch the elements from
  // the collection named after the member.
  if (Status s = store.putRecord({kDbMemberKind, kind, "", 0, "[]"}); !s) return s;
  int64_t pos = 0;
  for (json& e : list) {
    if (Status s = putElement(store, st, kind, e, pos++); !s) return s;
    st.lists[kind].order.push_back(idOf(e));
  }
  st.members.erase(kind);
  return Status::success();
}

// A list kept as records: writes the elements that are new or changed, removes the ones gone,
// and renumbers only when the order of the kept ones changed.
Status diffList(Store& store, TherapyDbState& st, const std::string& kind, json& list) {
  // Needs a list that asRecords has accepted: the code below reads each id without checking that
  // it is there and is text.
  StoredList& sl = st.lists[kind];
  if (kind == kChildrenKind)
    for (json& c : list)
      if (Status s = splitSessions(store, st, c); !s) return s;

  // The views point into the id strings of `list` (keptBefore's into sl.order), so neither may be
  // altered before the comparison that sets `renumber`.
  std::unordered_set<std::string_view> now;
  std::vector<std::string_view> keptNow, newIds;
  bool newBeforeKept = false;
  for (const json& e : list) {
    const std::string& id = e["id"].get_ref<const std::string&>();
    now.insert(id);
    if (sl.rows.count(id)) {
      keptNow.push_back(id);
      // A kept element after a new one means the new one was inserted, not appended, and the
      // stored positions may have no room for it.
      if (!newIds.empty()) newBeforeKept = true;
    } else {
      newIds.push_back(id);
    }
  }
  std::vector<std::string_view> keptBefore;
  std::vector<std::string> gone;
  for (const auto& id : sl.order) {
    if (now.count(id)) keptBefore.push_back(id);
    else gone.push_back(id);
  }
  for (const auto& id : gone) {
    if (Status s = store.deleteRecord(kind, id); !s) return s;
    if (kind == kChildrenKind)
      if (Status s = removeSessionRecords(store, id); !s) return s;
    sl.rows.erase(id);
  }

  // Stored a, b, c at 0, 1, 2 and now a, c, d: a stays at 0, c at 2, and d is appended at 3; the
  // gap left by b does no harm. Now a, d, b instead: d comes before a kept element, so the three
  // are numbered 0, 1, 2.
  const bool renumber = newBeforeKept || keptNow != keptBefore;
  int64_t next = 0;
  // Asked after the deletions above. An empty collection has no last position, so numbering starts
  // at -1 + 1 = 0.
  if (!renumber && !newIds.empty()) next = store.lastPos(kind, std::nullopt).value_or(-1) + 1;
  int64_t index = 0;
  for (json& e : list) {
    const std::string id = e["id"].get<std::string>();
    auto row = sl.rows.find(id);
    const int64_t pos = renumber ? index : row != sl.rows.end() ? row->second.pos : next++;
    ++index;
    // A new or changed element is written whole along with its position, a moved one has just its
    // position updated, and an untouched one costs no write.
    if (row == sl.rows.end() || row->second.value != e) {
      if (Status s = putElement(store, st, kind, e, pos); !s) return s;
    } else if (row->second.pos != pos) {
      if (Status s = store.setRecordPos(kind, id, pos); !s) return s;
      row->second.pos = pos;
    }
  }
  // `order` has to match `list` again, because the next call works out from it which elements are
  // gone and whether the kept ones moved.
  if (renumber || !newIds.empty() || !gone.empty()) {
    sl.order.clear();
    for (const json& e : list) sl.order.push_back(e["id"].get<std::string>());
  }
  return Status::success();
}

// Writes what the open copy changed against what the store holds.
Status persist(Context& ctx, TherapyDbState& st) {
  Store& store = ctx.store();
  json& db = *st.doc;
  // Names are collected before anything is removed, because removeList and the erase below change
  // the maps walked here.
  std::vector<std::string> removed;
  for (const auto& [name, v] : st.members)
    if (!db.contains(name)) removed.push_back(name);
  for (const auto& [name, l] : st.lists)
    if (!db.contains(name)) removed.push_back(name);
  for (const auto& name : removed) {
    // Does nothing for a plain member, so both sorts of member can take this path.
    if (Status s = removeList(store, st, name); !s) return s;
    if (Status s = store.deleteRecord(kDbMemberKind, name); !s) return s;
    st.members.erase(name);
  }
  for (auto& [name, value] : db.items()) {
    // A member the reader made stays unstored until something is put in it.
    if (st.added.count(name)) {
      if (value.empty()) continue;
      st.added.erase(name);
    }
    // The form is chosen anew at each save. A list that gains an element without an id falls back
    // to one member record, and returns to element records once its ids are unique and complete.
    const bool rows = asRecords(name, value);
    const bool hadRows = st.lists.count(name) != 0;
    if (rows && hadRows) {
      if (Status s = diffList(store, st, name, value); !s) return s;
    } else if (rows) {
      if (Status s = writeList(store, st, name, value); !s) return s;
    } else {
      if (hadRows)
        if (Status s = removeList(store, st, name); !s) return s;
      auto was = st.members.find(name);
      // Skips members that did not change. A list that has just lost its element records normally
      // has no snapshot here, so it is written and replaces its [] placeholder.
      if (was != st.members.end() && was->second == value) continue;
      if (Status s = store.putRecord({kDbMemberKind, name, "", 0, value.dump()}); !s) return s;
      st.members[name] = value;
    }
  }
  return Status::success();
}

// Writes a whole document as records (the store holds none of it yet).
Status writeDocument(Store& store, json db) {
  // A throwaway state, since writeList needs somewhere to put its snapshots. Callers that go on
  // using the data read the records afresh.
  TherapyDbState st;
  st.doc = std::move(db);
  return [&] {
    for (auto& [name, value] : st.doc->items()) {
      if (asRecords(name, value)) {
        if (Status s = writeList(store, st, name, value); !s) return s;
      } else if (Status s = store.putRecord({kDbMemberKind, name, "", 0, value.dump()}); !s) {
        return s;
      }
    }
    return Status::success();
  }();
}

// The document as the store holds it, session records included.
json readDocument(Store& store) {
  json db = json::object();
  store.forEachRecord(kDbMemberKind, std::nullopt, [&](Record&& r) {
    if (auto v = parsed(r.value)) db[r.id] = std::move(*v);
    else logLine("records", "a stored member of the therapy database is damaged and left out: " + r.id);
    return true;
  });
  for (auto& [name, value] : db.items()) {
    // Only an empty list is a placeholder. One with contents was stored whole because its elements
    // could not be kept as records.
    if (!kRecordLists.count(name) || value != json::array()) continue;
    store.forEachRecord(name, std::nullopt, [&](Record&& r) {
      if (auto v = parsed(r.value)) value.push_back(std::move(*v));
      return true;
    });
  }
  if (auto children = db.find(kChildrenKind); children != db.end() && children->is_array())
    for (json& c : *children)
      for (const auto& list : kSessionLists) {
        auto it = c.find(list);
        // Sessions are fetched just for a client whose own record shows [] for that list, so a
        // client that never had the list comes back without it.
        if (it == c.end() || *it != json::array()) continue;
        store.forEachRecord(list, idOf(c), [&](Record&& r) {
          if (auto v = parsed(r.value)) it->push_back(std::move(*v));
          return true;
        });
      }
  return db;
}

// The open copy read from the records: session lists taken off the clients, noted.
void readRecords(Context& ctx, TherapyDbState& st) {
  Store& store = ctx.store();
  json db = json::object();
  store.forEachRecord(kDbMemberKind, std::nullopt, [&](Record&& r) {
    if (auto v = parsed(r.value)) db[r.id] = std::move(*v);
    else logLine("records", "a stored member of the therapy database is damaged and left out: " + r.id);
    return true;
  });
  for (auto& [name, value] : db.items()) {
    if (kRecordLists.count(name) && value == json::array()) {
      StoredList& sl = st.lists[name];
      store.forEachRecord(name, std::nullopt, [&](Record&& r) {
        auto v = parsed(r.value);
        if (!v || !v->is_object()) return true;
        if (name == kChildrenKind)
          for (const auto& list : kSessionLists)
            if (auto it = v->find(list); it != v->end() && it->is_array()) {
              st.sessionLists.insert(sessionListMark(r.id, list));
              v->erase(it);
            }
        sl.order.push_back(r.id);
        // The snapshot takes its copy before the next line moves the value into the open copy.
        sl.rows[r.id] = {*v, r.pos};
        value.push_back(std::move(*v));
        return true;
      });
    } else {
      // A record list that was stored whole lands here too; the next save tests again whether it
      // can be split.
      st.members[name] = value;
    }
  }
  // Has to follow the loop above: a member made earlier would be noted as stored there, though the
  // store holds no record of it.
  st.added = addMissingMembers(db);
  st.doc = std::move(db);
}

// An installation that stored the document whole: its records are written, read back and
// compared, and only then is the old value removed — all in one transaction.
void moveToRecords(Context& ctx, TherapyDbState& st, json db) {
  Store& store = ctx.store();
  Transaction tx(store);
  Status moved = tx.begun();
  // Passes a copy on purpose: writing takes the session lists off the clients, and the comparison
  // below needs the document intact.
  if (moved) moved = writeDocument(store, db);
  if (moved && readDocument(store) != db)
    moved = Status::failure("the records read back differ from the stored document");
  if (moved) moved = store.removeItem(kTherapyDbKey);
  if (moved) moved = tx.commit();
  if (!moved) {
    logLine("records", "the therapy database could not be moved to records (" + moved.message +
                           "); the stored document is kept as it was and changes are refused");
    // A refusal makes changeDB fail before its callback runs, and makes exportDB answer with this
    // copy, which still carries its session lists.
    st.refusal = "The stored records could not be moved to their new form (" + moved.message +
                 "), so nothing can be saved. Free some disk space and restart Merrowind.";
    addMissingMembers(db);
    st.doc = std::move(db);
    return;
  }
  logLine("records", "the therapy database was moved to records");
  readRecords(ctx, st);
}

void readStored(Context& ctx, TherapyDbState& st) {
  Store& store = ctx.store();
  // Once there are records they win, and the old single text is not looked at.
  if (store.countRecords(kDbMemberKind, std::nullopt) > 0) return readRecords(ctx, st);
  auto text = store.getItem(kTherapyDbKey);
  if (!text) {
    // st.added stays empty here, so the first change that is saved also writes the members that
    // are still empty.
    st.doc = emptyTherapyDb();
    return;
  }
  json db = json::parse(*text, nullptr, false);
  // Valid JSON that is not an object, such as a bare list, is handled as unreadable too.
  if (!db.is_discarded() && db.is_object()) return moveToRecords(ctx, st, std::move(db));
  // Never save an empty database over text we could not read: keep the text under a dated
  // key first, so it can still be recovered by hand.
  const std::string aside = kUnreadableDbPrefix + isoTime(ctx.clock().nowMs());
  if (Status kept = store.setItem(aside, *text); !kept) {
    logLine("records", "the stored therapy database could not be read, and keeping it aside failed (" + kept.message +
                           "); changes are refused so it is not overwritten");
    st.refusal =
        "The stored records could not be read and could not be set aside, so nothing can be saved. "
        "Free some disk space and restart Merrowind.";
    st.doc = emptyTherapyDb();
    return;
  }
  logLine("records", "the stored therapy database could not be read; its text was kept under " + aside +
                         " and an empty database is used");
  // Written now so the next start does not set the same text aside again.
  if (writeDocument(store, emptyTherapyDb())) store.removeItem(kTherapyDbKey);
  readRecords(ctx, st);
  // Unreadable text gives the new database, as one never stored.
  st.doc->erase("temporaryAccess");
}

}  // namespace

std::string sessionListMark(std::string_view clientId, std::string_view list) {
  // The separator keeps pairs apart that would otherwise join to the same text, such as "ab" with
  // "c" and "a" with "bc".
  std::string mark(clientId);
  mark.append("\x1f").append(list);
  return mark;
}

// Session s7 of client c1 gets c1, U+001F, s7; one without an id at place 2 gets c1, U+001F, #2.
// With the client id in front, two clients may use the same session id.
std::string sessionRecordId(std::string_view clientId, const json& session, int64_t pos) {
  std::string id(clientId);
  id += '\x1f';
  const std::string own = session.is_object() ? idOf(session) : std::string();
  id += own.empty() ? "#" + std::to_string(pos) : own;
  return id;
}

TherapyDbState& openTherapyDb(Context& ctx) {
  auto& st = ctx.state<TherapyDbState>();
  // A copy read while locked, or before writes were undone, is not what the store holds.
  if (st.doc && (st.rollbacks != ctx.store().rollbacks() || ctx.vault().isLocked())) st = TherapyDbState{};
  if (!st.doc) {
    readStored(ctx, st);
    // Noted after the read, because a failed move inside readStored can itself undo writes; an
    // earlier count would make the next call throw this copy away.
    st.rollbacks = ctx.store().rollbacks();
  }
  return st;
}

// Empties the state in place, which destroys the document: references handed out by loadDB end
// here.
void dropTherapyDb(Context& ctx) { ctx.state<TherapyDbState>() = TherapyDbState{}; }

// Writes one client without comparing the whole document. A known client keeps its position and a
// new one goes after the last. The client needs a text id, and the transaction is the caller's, as
// none is opened here.
Status writeClientRecord(Context& ctx, TherapyDbState& st, json& client) {
  Store& store = ctx.store();
  auto& sl = st.lists[kChildrenKind];
  const std::string id = idOf(client);
  auto row = sl.rows.find(id);
  const int64_t pos = row != sl.rows.end() ? row->second.pos : store.lastPos(kChildrenKind, std::nullopt).value_or(-1) + 1;
  if (row == sl.rows.end()) sl.order.push_back(id);
  return putElement(store, st, kChildrenKind, client, pos);
}

json emptyTherapyDb() {
  return json{{"organizations", json::array()},     {"professionals", json::array()},
              {"children", json::array()},          {"pictureLibrary", json::array()},
              {"customCapitalized", json::array()}, {"customDisplayNames", json::object()},
              {"customSoundTags", json::object()}};
}

const json& loadDB(Context& ctx) { return *openTherapyDb(ctx).doc; }

Status changeDB(Context& ctx, const std::function<void(json& db)>& change) {
  auto& st = openTherapyDb(ctx);
  if (!st.refusal.empty()) return Status::failure(st.refusal);
  try {
    change(*st.doc);
  } catch (...) {
    dropTherapyDb(ctx);
    throw;
  }
  // Begun only after the callback has returned, so a callback that throws leaves no transaction to
  // undo.
  Transaction tx(ctx.store());
  Status s = tx.begun();
  if (s) s = persist(ctx, st);
  if (s) s = tx.commit();
  if (!s) {
    dropTherapyDb(ctx);
    return failed(s);
  }
  return s;
}

Status saveDB(Context& ctx, json db) {
  if (!db.is_object()) return Status::failure("The therapy database must be an object.");
  Store& store = ctx.store();
  Transaction tx(store);
  Status s = tx.begun();
  // writeDocument counts on an empty store: a record left from the old database would otherwise
  // show up among the new ones.
  if (s) s = store.clearRecords();
  if (s) s = writeDocument(store, std::move(db));
  // The document in its old form, if any, is replaced too.
  if (s && store.getItem(kTherapyDbKey)) s = store.removeItem(kTherapyDbKey);
  if (s) s = tx.commit();
  // Dropped on success too. The records were written through a separate state, so the open copy
  // and any refusal in it are out of date.
  dropTherapyDb(ctx);
  return s ? s : failed(s);
}

json exportDB(Context& ctx) {
  // Opening comes first because it may move an old document to records, which decides where the
  // export is read from.
  auto& st = openTherapyDb(ctx);
  // Not yet (or not able to be) moved to records: the open copy is the document.
  if (!st.refusal.empty() || ctx.store().countRecords(kDbMemberKind, std::nullopt) == 0) return *st.doc;
  // The open copy has no session records, so the full document is put together from the store.
  return readDocument(ctx.store());
}

bool therapyDbStored(Context& ctx) {
  return ctx.store().countRecords(kDbMemberKind, std::nullopt) > 0 || ctx.store().getItem(kTherapyDbKey);
}

void closeDB(Context& ctx) { dropTherapyDb(ctx); }

const json& listOf(const json& record, std::string_view member) {
  // One shared list that lives as long as the program, so the reference stays valid when the
  // member is missing. A list that was found lives only as long as `record` keeps it.
  static const json empty = json::array();
  if (!record.is_object()) return empty;
  auto it = record.find(member);
  return it != record.end() && it->is_array() ? *it : empty;
}

}  // namespace mw
