/*
 * Reads, changes and deletes single library pictures and helps the editor with sound tags. A
 * change first checks its input and that the picture exists, then goes through one database
 * change, and writes the audit log only after that succeeded. Media and database are saved
 * separately, so their order matters: a new sound is stored before the picture refers to it, and a
 * deleted picture's media goes only once the picture itself is gone.
 */
#include "library/picture_edit.hpp"

#include <algorithm>

#include "command/context.hpp"
#include "library/file_registry.hpp"
#include "library/library_content.hpp"
#include "library/media_lookup.hpp"
#include "library/sound_tags.hpp"
#include "library/words.hpp"
#include "data/ids.hpp"
#include "data/media_store.hpp"
#include "data/therapy_db.hpp"
#include "security/audit.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

json refusal(std::string message) { return {{"ok", false}, {"message", std::move(message)}}; }

std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The pointer leads into the given database, so whatever is needed from the picture must be read
// before a change is saved. Null means no picture has the id.
const json* findPicture(const json& db, std::string_view id) {
  for (const auto& p : listOf(db, "pictureLibrary"))
    if (p.is_object() && text(p, "id") == id) return &p;
  return nullptr;
}

// Applies `change` to the picture `id` and saves; the picture's word for the audit entry.
std::optional<std::string> changePicture(Context& ctx, std::string_view id, const std::function<void(json&)>& change) {
  std::optional<std::string> word;
  Status s = changeDB(ctx, [&](json& db) {
    // Only the first picture with the id is changed. The word is read after the change has run, so
    // it is the new one if the change renames the picture.
    for (auto& p : db["pictureLibrary"])
      if (p.is_object() && text(p, "id") == id) {
        change(p);
        word = text(p, "word");
        return;
      }
  });
  // Nothing is returned for a failed save and also when no picture had the id; callers look the
  // picture up first so they can give each case its own message.
  if (!s) return std::nullopt;
  return word;
}

const char* kNotFound = "This picture is no longer in the library. Reload the Library and try again.";

bool oneOf(const std::string& v, std::initializer_list<const char*> allowed) {
  return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return v == a; });
}

bool isDataUrl(const std::string& s, std::string_view kind) { return s.rfind("data:" + std::string(kind), 0) == 0; }

}  // namespace

json getPicture(Context& ctx, const json& a) {
  for (const auto& p : listOf(loadDB(ctx), "pictureLibrary"))
    if (p.is_object() && p.value("id", json()) == a["id"]) {
      // The tags and ease are filled in on a copy, so opening the editor does not alter the stored
      // picture. A picture with only a single sound and position gets a list of one tag this way.
      json out = p;
      out["sounds"] = tagsToJson(pictureTags(p));
      out["picEase"] = picEaseOf(p, libraryContent(ctx));
      return out;
    }
  return nullptr;
}

json setPictureActive(Context& ctx, const json& a) {
  const std::string id = a["id"];
  const bool active = a["active"];
  // Checked before the change so that a missing picture is not reported as a failed save.
  if (!findPicture(loadDB(ctx), id)) return refusal(kNotFound);
  auto word = changePicture(ctx, id, [&](json& p) { p["active"] = active; });
  if (!word) return refusal("The change could not be saved. Try again.");
  logAction(ctx, "toggle_picture_active", "library", id, *word, active ? "Added to plan" : "Removed from plan");
  return {{"ok", true}};
}

json setPictureVocab(Context& ctx, const json& a) {
  const std::string id = a["id"], vocab = a["vocab"];
  // Values outside the two choices are refused before anything is looked up or stored.
  if (!oneOf(vocab, {"child", "adult"})) return refusal("Choose Child or Adult.");
  if (!findPicture(loadDB(ctx), id)) return refusal(kNotFound);
  auto word = changePicture(ctx, id, [&](json& p) { p["vocab"] = vocab; });
  if (!word) return refusal("The change could not be saved. Try again.");
  logAction(ctx, "set_picture_vocab", "library", id, *word, "Vocab set to " + vocab);
  return {{"ok", true}};
}

json savePictureDetails(Context& ctx, const json& a) {
  const std::string id = a["id"];
  const json& db = loadDB(ctx);
  const json* current = findPicture(db, id);
  if (!current) return refusal(kNotFound);
  const std::string word = asciiLower(trimmed(a["word"].get<std::string>()));
  if (word.empty()) return refusal("Please fill in the word.");
  // One unknown sound or position makes the whole list invalid, so the picture is not saved with
  // only some of its tags.
  auto tags = tagsFromJson(a["sounds"]);
  if (!tags) return refusal("A sound tag is not one of the 24 sounds with a position.");
  const std::string vocab = a["vocab"], difficulty = a["difficulty"], picEase = a["picEase"];
  if (!oneOf(vocab, {"child", "adult"}) || !oneOf(difficulty, {"easy", "medium", "hard"}) ||
      !oneOf(picEase, {"easy", "medium", "hard"}))
    return refusal("Choose the vocabulary, difficulty and picture ease from their lists.");
  // The type is tested first because reading a null or a number as text would throw; such a value
  // counts as no file given.
  const std::string audioFile = a.value("audioFile", json("")).is_string() ? a.value("audioFile", "") : "";
  const std::string ownRecording = a.value("ownRecording", json("")).is_string() ? a.value("ownRecording", "") : "";
  if (!audioFile.empty() && !isDataUrl(audioFile, "audio/")) return refusal("The chosen file is not a sound file.");
  if (!ownRecording.empty() && !isDataUrl(ownRecording, "audio/")) return refusal("The recording could not be read.");

  // This is a copy because it is compared again after the save, which changes the database that
  // current points into.
  const auto before = pictureTags(*current);
  std::vector<SoundTag> removed;
  for (const auto& t : before)
    if (std::find(tags->begin(), tags->end(), t) == tags->end()) removed.push_back(t);
  // With S-initial and S-final before and only S-initial now, S-final is in the removed list and
  // the question goes back. Only a JSON true counts as consent. Nothing has been stored up to this
  // point, so returning here leaves nothing to undo.
  if (!removed.empty() && a.value("confirmRemoval", json(false)) != true)
    return {{"ok", false},
            {"confirmRemoval", {{"word", text(*current, "word")}, {"removed", tagsToJson(removed)},
                                {"removedText", tagText(removed)}}}};

  // Only now, with the save going through, do sound files reach the media store.
  std::string newAudio;
  bool own = false;
  if (!audioFile.empty()) {
    newAudio = uid(ctx, "audio_");
  } else if (!ownRecording.empty()) {
    newAudio = uid(ctx, "ownrec_");
    own = true;
  }
  // If storing the sound fails, the picture has not been touched yet, so the refusal can say that
  // nothing was changed.
  if (!newAudio.empty())
    if (Status s = saveImageBlob(ctx, newAudio, own ? ownRecording : audioFile); !s)
      return refusal("The sound could not be stored (" + s.message + "). Nothing was changed.");

  // The display word is worked out from the new word, not the stored one, and is saved together
  // with it so the two stay in step.
  const DisplayLists lists = displayLists(libraryContent(ctx), db);
  const std::string shown = computeDisplayWord(word, lists);
  auto saved = changePicture(ctx, id, [&](json& p) {
    p["word"] = word;
    p["displayWord"] = shown;
    p["sounds"] = tagsToJson(*tags);
    // The single sound and position repeat the first tag. With an empty list they keep their old
    // values, which pictureTags does not read because the sounds list is present.
    if (!tags->empty()) {
      p["sound"] = (*tags)[0].sound;
      p["position"] = (*tags)[0].position;
    }
    p["vocab"] = vocab;
    p["difficulty"] = difficulty;
    p["picEase"] = picEase;
    // Without a new sound the picture keeps its present audio id and own-voice mark.
    if (!newAudio.empty()) {
      p["audioId"] = newAudio;
      p["ownVoice"] = own;
    }
  });
  if (!saved) {
    // The new sound was stored under a fresh id that no picture refers to after the failed save,
    // so it is removed again.
    if (!newAudio.empty()) deleteImageBlob(ctx, newAudio);
    return refusal("The picture could not be saved. Try again.");
  }
  if (own) logAction(ctx, "record_picture_audio", "library", id, word, "Recorded own voice for this picture");
  logAction(ctx, "edit_picture", "library", id, word, "Edited picture details (word, sound, or audio)");
  // The comparison includes the order, so the same tags in a new order are logged too, without a
  // removed part.
  if (before != *tags) {
    std::string details = "Sound tags: " + tagText(*tags);
    if (!removed.empty()) details += " (removed " + tagText(removed) + ")";
    logAction(ctx, "edit_picture_tags", "library", id, word, details);
  }
  return {{"ok", true}, {"displayWord", shown}};
}

json deletePicture(Context& ctx, const json& a) {
  const std::string id = a["id"];
  const json* p = findPicture(loadDB(ctx), id);
  if (!p) return refusal(kNotFound);
  // The word and the media ids are copied out now, because the picture they come from is gone
  // after the change.
  const std::string word = text(*p, "word");
  std::vector<std::string> media;
  // Ids that lead to a built-in file are left out, so only values of the media store are deleted
  // later.
  for (const char* key : {"imageId", "audioId"})
    if (auto m = text(*p, key); !m.empty() && !builtInMediaPath(fileRegistry(ctx), m)) media.push_back(m);
  Status s = changeDB(ctx, [&](json& db) {
    json kept = json::array();
    // Every picture with this id is dropped, while entries that are not objects are kept as they
    // are.
    for (auto& q : db["pictureLibrary"])
      if (!q.is_object() || text(q, "id") != id) kept.push_back(std::move(q));
    db["pictureLibrary"] = std::move(kept);
  });
  if (!s) return refusal("The picture could not be deleted. Try again.");
  // The media goes only after the save succeeded; in the other order a failed save would leave a
  // picture without its image or sound.
  for (const auto& m : media) deleteImageBlob(ctx, m);
  logAction(ctx, "delete_picture", "library", id, word, "Deleted picture");
  return {{"ok", true}};
}

json checkPictureTags(const json& a) {
  const std::string ipa = trimmed(a["ipa"].get<std::string>());
  // A list that tagsFromJson turns down counts as having no tags, so fits is empty and every sound
  // found in the IPA is suggested.
  auto tags = tagsFromJson(a["sounds"]).value_or(std::vector<SoundTag>{});
  json fits = json::array();
  for (const auto& t : tags) fits.push_back(tagFitsIpa(t, ipa));
  json out = {{"fits", fits}, {"suggested", json::array()}};
  if (ipa.empty()) {
    out["message"] = "This picture has no IPA yet, so the app cannot suggest the sounds.";
    return out;
  }
  // For the IPA "sʌn" with S-initial already in the list, only N-final is suggested.
  for (const auto& t : tagsFromIpa(ipa))
    if (std::find(tags.begin(), tags.end(), t) == tags.end()) out["suggested"].push_back({{"sound", t.sound}, {"position", t.position}});
  return out;
}

}  // namespace mw
