#include "data/therapy_db.hpp"

#include <optional>

#include "command/context.hpp"
#include "util/log.hpp"

namespace mw {
namespace {

struct TherapyDbState {
  std::optional<json> doc;
  // Set when the stored text was unreadable and could not be kept aside: saving over it would
  // lose it, so every change is refused with these words.
  std::string refusal;
};

void addMissingMembers(json& db) {
  for (const char* list :
       {"organizations", "professionals", "children", "pictureLibrary", "customCapitalized", "temporaryAccess"})
    if (!db.contains(list)) db[list] = json::array();
  for (const char* map : {"customDisplayNames", "customSoundTags"})
    if (!db.contains(map)) db[map] = json::object();
}

json readStored(Context& ctx, TherapyDbState& st) {
  auto text = ctx.store().getItem(kTherapyDbKey);
  if (!text) return emptyTherapyDb();
  json db = json::parse(*text, nullptr, false);
  if (!db.is_discarded() && db.is_object()) {
    addMissingMembers(db);
    return db;
  }
  // Never save an empty database over text we could not read: keep the text under a dated
  // key first, so it can still be recovered by hand.
  const std::string aside = kUnreadableDbPrefix + isoTime(ctx.clock().nowMs());
  if (Status kept = ctx.store().setItem(aside, *text); !kept) {
    logLine("records", "the stored therapy database could not be read, and keeping it aside failed (" + kept.message +
                           "); changes are refused so it is not overwritten");
    st.refusal =
        "The stored records could not be read and could not be set aside, so nothing can be saved. "
        "Free some disk space and restart Merrowind.";
    return emptyTherapyDb();
  }
  logLine("records", "the stored therapy database could not be read; its text was kept under " + aside +
                         " and an empty database is used");
  json empty = emptyTherapyDb();
  // Written now so the next start does not set the same text aside again.
  ctx.store().setItem(kTherapyDbKey, empty.dump());
  return empty;
}

json& openDoc(Context& ctx, TherapyDbState& st) {
  if (!st.doc) st.doc = readStored(ctx, st);
  return *st.doc;
}

Status persist(Context& ctx, TherapyDbState& st) {
  std::string text;
  try {
    text = st.doc->dump();
  } catch (...) {
    st.doc.reset();
    throw;
  }
  if (Status s = ctx.store().setItem(kTherapyDbKey, text); !s) {
    st.doc.reset();
    logLine("records", "saving the therapy database failed: " + s.message);
    return Status::failure("The change could not be saved (" + s.message +
                           "). Nothing was changed; free some disk space and try again.");
  }
  return Status::success();
}

}  // namespace

json emptyTherapyDb() {
  return json{{"organizations", json::array()},     {"professionals", json::array()},
              {"children", json::array()},          {"pictureLibrary", json::array()},
              {"customCapitalized", json::array()}, {"customDisplayNames", json::object()},
              {"customSoundTags", json::object()}};
}

const json& loadDB(Context& ctx) {
  auto& st = ctx.state<TherapyDbState>();
  return openDoc(ctx, st);
}

Status changeDB(Context& ctx, const std::function<void(json& db)>& change) {
  auto& st = ctx.state<TherapyDbState>();
  json& db = openDoc(ctx, st);
  if (!st.refusal.empty()) return Status::failure(st.refusal);
  try {
    change(db);
  } catch (...) {
    st.doc.reset();
    throw;
  }
  return persist(ctx, st);
}

Status saveDB(Context& ctx, json db) {
  auto& st = ctx.state<TherapyDbState>();
  st.doc = std::move(db);
  st.refusal.clear();
  return persist(ctx, st);
}

void closeDB(Context& ctx) {
  auto& st = ctx.state<TherapyDbState>();
  st.doc.reset();
  st.refusal.clear();
}

const json& listOf(const json& record, std::string_view member) {
  static const json empty = json::array();
  if (!record.is_object()) return empty;
  auto it = record.find(member);
  return it != record.end() && it->is_array() ? *it : empty;
}

}  // namespace mw
