/*
 * Imports pictures in bulk and reads or replaces the set of picture ids kept on a client. Both
 * jobs check their input against simple rules first, then make one changeDB call and log only what
 * was saved. Image data is stored apart from the database, so the import remembers the image ids
 * it has written and deletes them if the database save fails. Ids in a client's set are checked
 * against the library both on saving and on reading, because pictures may be deleted in between.
 */
#include "library/library_sets.hpp"

#include <set>

#include "command/context.hpp"
#include "library/library_content.hpp"
#include "library/sound_tags.hpp"
#include "library/words.hpp"
#include "records/clients.hpp"
#include "data/ids.hpp"
#include "data/media_store.hpp"
#include "data/therapy_db.hpp"
#include "security/audit.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::set<std::string> libraryIds(const json& db) {
  std::set<std::string> ids;
  for (const auto& p : listOf(db, "pictureLibrary")) ids.insert(text(p, "id"));
  return ids;
}


const char* kClientGone = "This client is no longer on file.";

}  // namespace

json bulkImportPictures(Context& ctx, const json& a) {
  // Built once for the whole batch, so every word gets its display form from the same lists.
  const DisplayLists lists = displayLists(libraryContent(ctx), loadDB(ctx));
  json added = json::array();
  std::vector<std::string> stored;
  int skipped = 0;
  for (const auto& item : a["items"]) {
    // The word is stored trimmed and in lower case: " Apple " becomes "apple". An item that is not
    // an object gives empty texts throughout and fails the check below.
    const std::string word = item.is_object() ? asciiLower(trimmed(text(item, "word"))) : "";
    const SoundTag tag{item.is_object() ? text(item, "sound") : "", item.is_object() ? text(item, "position") : ""};
    const std::string difficulty = item.is_object() ? text(item, "difficulty") : "";
    const std::string image = item.is_object() ? text(item, "image") : "";
    // All checks come before the image is saved, so a rejected item leaves nothing behind. rfind
    // with start 0 can match only at the beginning, which makes it a prefix test.
    if (word.empty() || !isSoundLabel(tag.sound) || !isPosition(tag.position) ||
        (difficulty != "easy" && difficulty != "medium" && difficulty != "hard") || image.rfind("data:image/", 0) != 0) {
      ++skipped;
      continue;
    }
    const std::string imageId = uid(ctx, "img_");
    if (!saveImageBlob(ctx, imageId, image)) {
      ++skipped;
      continue;
    }
    // Remembered for the clean-up after a failed database save.
    stored.push_back(imageId);
    // The single tag is written twice, as sound and position and as the one-entry list sounds. The
    // null audioId reads as no text, so libraryList shows the picture without audio.
    json p = {{"id", uid(ctx, "pic_")}, {"word", word}, {"displayWord", computeDisplayWord(word, lists)},
              {"sound", tag.sound}, {"position", tag.position}, {"sounds", tagsToJson({tag})},
              {"difficulty", difficulty}, {"vocab", "child"}, {"active", true}, {"imageId", imageId},
              {"audioId", nullptr}, {"needsReview", false}, {"createdAt", isoTime(ctx.clock().nowMs())},
              {"createdBy", ctx.session().name}};
    added.push_back(std::move(p));
  }
  const int n = static_cast<int>(added.size());
  // With nothing to add there is no save and no audit entry, yet the answer is still ok. Five
  // items of which two fail give imported 3 and skipped 2.
  if (n > 0) {
    Status s = changeDB(ctx, [&](json& db) {
      for (auto& p : added) db["pictureLibrary"].push_back(std::move(p));
    });
    if (!s) {
      // No saved picture refers to these images now, so they are removed; otherwise each failed
      // import would leave them in the store.
      for (const auto& id : stored) deleteImageBlob(ctx, id);
      return {{"ok", false}, {"message", "The pictures could not be saved (" + s.message + "). Nothing was imported."}};
    }
    logAction(ctx, "bulk_import", "library", "", "", "Bulk imported " + std::to_string(n) + " pictures");
  }
  return {{"ok", true}, {"imported", n}, {"skipped", skipped}};
}

json getCustomLibrary(Context& ctx, const json& a) {
  const json& db = loadDB(ctx);
  // The set is opened from the client's edit form, so the command needs the edit right on it.
  const json* client = ctx.record("clientId");
  if (!client) return {{"ok", false}, {"message", kClientGone}};
  const std::set<std::string> known = libraryIds(db);
  json ids = json::array();
  // Ids of pictures no longer in the library are left out of the answer only; the stored list is
  // not changed here.
  for (const auto& id : listOf(*client, "customPictureIds"))
    if (id.is_string() && known.count(id.get<std::string>())) ids.push_back(id);
  return {{"ok", true}, {"name", text(*client, "name")}, {"pictureIds", std::move(ids)}};
}

json saveCustomLibrary(Context& ctx, const json& a) {
  const std::string clientId = a["clientId"];
  const std::set<std::string> known = libraryIds(loadDB(ctx));
  json ids = json::array();
  std::set<std::string> seen;
  // Keeps the first occurrence of each known id, in the order given: with p9 unknown, [p1, p9, p1,
  // p2] becomes [p1, p2]. The text test must come first, since get<std::string> throws on other
  // types.
  for (const auto& id : a["pictureIds"])
    if (id.is_string() && known.count(id.get<std::string>()) && seen.insert(id.get<std::string>()).second) ids.push_back(id);
  // The set is changed from the client's edit form: the command needs the edit right on it.
  const json* client = ctx.record("clientId");
  if (!client) return {{"ok", false}, {"message", kClientGone}};
  std::string name;
  bool found = false;
  Status s = changeDB(ctx, [&](json& db) {
    // The client is looked up again because ctx.record gives a const view; the change has to be
    // made in the db that changeDB saves.
    for (auto& c : db["children"])
      if (c.is_object() && text(c, "id") == clientId) {
        c["customPictureIds"] = ids;
        name = text(c, "name");
        found = true;
      }
  });
  if (!found) return {{"ok", false}, {"message", kClientGone}};
  if (!s) return {{"ok", false}, {"message", "The picture set could not be saved. Try again."}};
  // Affects only the audit entry. The flag counts only with an empty list; with pictures left in
  // it the entry is an ordinary update.
  const bool reset = ids.empty() && a.value("reset", json(false)) == true;
  logAction(ctx, reset ? "reset_custom_library" : "update_custom_library", "child", clientId, name,
            reset ? "Reset to the global library" : std::to_string(ids.size()) + " pictures");
  return {{"ok", true}, {"count", ids.size()}};
}

}  // namespace mw
