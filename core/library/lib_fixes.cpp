/*
 * Applies one-time corrections to the stored picture library and records the id of each finished
 * one in the database's libFixes, so that it does not run twice. The runner works through a table
 * in order on a loaded copy, each fix editing picture records and reporting how many it changed;
 * the copy is then saved once and the audit entries follow. A fix whose prerequisites are not yet
 * recorded is passed over, so a prerequisite has to stand earlier in the table to count in the
 * same round. The undo functions at the end edit only the database passed to them and leave saving
 * to the caller.
 */
#include "library/lib_fixes.hpp"

#include <algorithm>
#include <regex>
#include <set>

#include "command/context.hpp"
#include "library/file_registry.hpp"
#include "library/library_content.hpp"
#include "library/sound_tags.hpp"
#include "library/words.hpp"
#include "data/therapy_db.hpp"
#include "security/audit.hpp"
#include "store/vault.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

// A key that is absent, null or not a string reads as "", so the fixes can treat "no value" and
// "empty value" alike.
std::string text(const json& p, const char* key) {
  auto it = p.find(key);
  return it != p.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Replaces a missing or wrongly typed pictureLibrary with an empty array, so callers can loop and
// append without checking. The reference points into `db`.
json& pictures(json& db) {
  if (!db.contains("pictureLibrary") || !db["pictureLibrary"].is_array()) db["pictureLibrary"] = json::array();
  return db["pictureLibrary"];
}

// The first tag is the main one and is mirrored into "sound" and "position", so the order of
// `tags` matters. With an empty list those two fields keep their former values.
void setTags(json& p, const std::vector<SoundTag>& tags) {
  p["sounds"] = tagsToJson(tags);
  if (!tags.empty()) {
    p["sound"] = tags[0].sound;
    p["position"] = tags[0].position;
  }
}

// Either sign is enough: the flag, or an audio id that begins with "ownrec_". The sound-changing
// fixes use this to leave such recordings alone.
bool isOwnVoice(const json& p) {
  return p.value("ownVoice", json(false)) == true || text(p, "audioId").rfind("ownrec_", 0) == 0;
}

// Sets `field` to `value` on every picture whose list word is in `words`.
int setWhere(json& db, const std::set<std::string, std::less<>>& words, const char* field, const json& value) {
  int n = 0;
  // Pictures that already hold the value are not counted, so a repeat returns 0. A missing field
  // reads as null and counts as different from a string value.
  for (auto& p : pictures(db))
    if (words.count(listWord(text(p, "word"))) && p.value(field, json()) != value) {
      p[field] = value;
      ++n;
    }
  return n;
}

// Exact match on the stored word, first hit only. The pointer goes into the array and must not be
// used after a picture is appended, because the array may move its elements.
json* findWord(json& db, std::string_view word) {
  for (auto& p : pictures(db))
    if (text(p, "word") == word) return &p;
  return nullptr;
}

std::string difficultyOf(int syllables) { return syllables <= 1 ? "easy" : syllables == 2 ? "medium" : "hard"; }

// A picture record for a row of the added-picture lists.
json addedPicture(const json& row, const std::string& id, const std::string& imageId, const std::string& audioId,
                  const char* folder, Context& ctx) {
  const std::string word = asciiLower(trimmed(text(row, "word")));
  const std::string ipa = text(row, "ipa");
  // A "sounds" entry in the row takes precedence over the IPA. If it is there but cannot be read,
  // the picture gets no tags; the IPA is not tried as a substitute.
  auto tags = row.contains("sounds") ? tagsFromJson(row["sounds"]).value_or(std::vector<SoundTag>{}) : tagsFromIpa(ipa);
  // A missing or non-integer count becomes 1, which also makes the picture "easy".
  const int syllables = row.value("syllables", json(1)).is_number_integer() ? row.value("syllables", 1) : 1;
  json p = {{"id", id}, {"word", word}, {"displayWord", ""}, {"ipa", ipa}, {"syllables", syllables},
            {"difficulty", difficultyOf(syllables)}, {"vocab", text(row, "vocab") == "adult" ? "adult" : "child"},
            {"active", true}, {"needsReview", false}, {"imageId", imageId}, {"audioId", audioId},
            {"ownVoice", false}, {"hiddenReason", ""}, {"category", ""},
            {"sourceFolders", json::array({folder})}, {"fromTests", false},
            {"createdAt", isoTime(ctx.clock().nowMs())}, {"createdBy", "library fix"}};
  setTags(p, tags);
  // Without tags setTags writes no "sound" or "position", so the new record has neither; "sounds"
  // is still an array.
  if (tags.empty()) p["sounds"] = json::array();
  return p;
}

bool hasId(json& db, const std::string& key, const std::string& value) {
  for (auto& p : pictures(db))
    if (text(p, key.c_str()) == value) return true;
  return false;
}

// The word and the old IPA must both match, so a picture whose IPA has been changed to something
// else in the meantime keeps it.
int ipaV1(json& db, const LibraryContent& c, Context&) {
  int n = 0;
  for (const auto& row : c.ipaFixes) {
    if (!row.is_object()) continue;
    for (auto& p : pictures(db))
      if (text(p, "word") == text(row, "word") && text(p, "ipa") == text(row, "old")) {
        p["ipa"] = text(row, "ipa");
        ++n;
      }
  }
  return n;
}

// Removes the K-medial tag from pictures outside the keep list. One tagged K initial and K medial
// keeps K initial and stays visible; one tagged only K medial is hidden, not deleted, with the
// reason stored.
int kMedialV1(json& db, const LibraryContent& c, Context&) {
  int n = 0;
  const SoundTag km{"K", "medial"};
  for (auto& p : pictures(db)) {
    if (c.kMedialKeep.count(text(p, "word"))) continue;
    auto tags = pictureTags(p);
    auto kept = tags;
    kept.erase(std::remove(kept.begin(), kept.end(), km), kept.end());
    if (kept.size() == tags.size()) continue;
    setTags(p, kept);
    if (kept.empty()) {
      p["active"] = false;
      p["hiddenReason"] = "no sound tag left after the K-medial clean-up";
    }
    ++n;
  }
  return n + setWhere(db, c.kMedialAdult, "vocab", "adult");
}

// Only the displayed text is corrected. The stored word keeps its misspelling, because other fixes
// find pictures and form media ids by it.
int brokenPics(json& db, const LibraryContent& c, Context&) {
  int n = 0;
  for (auto& p : pictures(db))
    if (auto t = c.typos.find(text(p, "word")); t != c.typos.end() && text(p, "displayWord") != t->second) {
      p["displayWord"] = t->second;
      ++n;
    }
  return n;
}

// A missing "active" counts as true, so only a picture that is explicitly switched off is changed.
int buttonBack(json& db, const LibraryContent&, Context&) {
  json* p = findWord(db, "button");
  if (!p || p->value("active", json(true)) == true) return 0;
  (*p)["active"] = true;
  (*p)["hiddenReason"] = "";
  return 1;
}

int twoWordsOff(json& db, const LibraryContent&, Context&) {
  int n = 0;
  for (const char* w : {"seat-sit", "bus-ox"})
    if (json* p = findWord(db, w); p && p->value("active", json(true)) != false) {
      (*p)["active"] = false;
      (*p)["hiddenReason"] = "two words in one picture";
      ++n;
    }
  return n;
}

// Fills in a sound only where there is none and only if the registry knows the id, so no picture
// is given an id that leads nowhere. It has to come before voice_v6, which saves the id set here
// as the one to go back to.
int wordAudioV4(json& db, const LibraryContent&, Context& ctx) {
  const auto& reg = fileRegistry(ctx);
  int n = 0;
  for (auto& p : pictures(db)) {
    if (!text(p, "audioId").empty()) continue;
    const std::string id = "wa_" + slugOf(text(p, "word"));
    if (reg.count(id)) {
      p["audioId"] = id;
      ++n;
    }
  }
  return n;
}

FixOutcome voiceV6(json& db, const LibraryContent& c, Context&) {
  int n = 0, kept = 0;
  for (auto& p : pictures(db)) {
    if (isOwnVoice(p)) {
      ++kept;
      continue;
    }
    const std::string s = voiceSlug(p);
    // Words outside the voice list keep the sound they have.
    if (!c.voiceList.count(s)) continue;
    const std::string id = "wv6_" + s;
    const json old = p.value("audioId", json());
    // Without this check a picture already on the new voice would have its new id saved as the old
    // one, and voice6Undo could no longer bring back the earlier sound.
    if (old == id) continue;
    // A picture with "wa_ball" and the slug "ball" ends with audioIdOld "wa_ball" and audioId
    // "wv6_ball". Anything but a string is saved as null, which voice6Undo passes over.
    p["audioIdOld"] = old.is_string() ? old : json(nullptr);
    p["audioId"] = id;
    ++n;
  }
  return {n, ", " + std::to_string(kept) + " own-voice recording(s) kept"};
}

int newPics(json& db, const LibraryContent& c, Context& ctx) {
  int n = 0;
  for (const auto& row : c.newPictures) {
    const std::string s = slugOf(text(row, "word"));
    // Either id is proof that the picture was added before, which also covers a word listed twice.
    // The word itself is not compared, so a new picture may join an older one of the same word.
    if (s.empty() || hasId(db, "id", "pic_np_" + s) || hasId(db, "imageId", "np_i_" + s)) continue;
    pictures(db).push_back(addedPicture(row, "pic_np_" + s, "np_i_" + s, "np_a_" + s, "new-2026-11", ctx));
    ++n;
  }
  return n;
}

// Rates only pictures that have no rating yet. pic_ease_medium5_v1 depends on it because that fix
// overrides five of the ratings; a word still unrated at that point would otherwise not be rated
// by the rule.
int picEaseV1(json& db, const LibraryContent& c, Context&) {
  int n = 0;
  for (auto& p : pictures(db))
    if (text(p, "picEase").empty()) {
      p["picEase"] = picEaseOf(p, c);
      ++n;
    }
  return n;
}

int picEaseMedium5(json& db, const LibraryContent&, Context&) {
  return setWhere(db, {"shock", "dash", "guide", "them", "soothe"}, "picEase", "medium");
}

int dispCleanV1(json& db, const LibraryContent& c, Context&) { return refreshDisplayWords(db, c); }

// A word the library already has gets at most a sound, and only if it is silent and not an
// own-voice picture. Other words become new pictures.
int testsToLibrary(json& db, const LibraryContent& c, Context& ctx) {
  int n = 0;
  for (const auto& row : c.testPictures) {
    const std::string word = asciiLower(trimmed(text(row, "word")));
    const std::string s = slugOf(word);
    if (s.empty()) continue;
    if (json* p = findWord(db, word)) {
      if (text(*p, "audioId").empty() && !isOwnVoice(*p)) {
        (*p)["audioId"] = "wv6_" + s;
        ++n;
      }
      continue;
    }
    json p = addedPicture(row, "pic_tl_" + s, "img_tl_" + s, "wv6_" + s, "tests", ctx);
    // Test pictures are "easy" whatever their syllable count, so this replaces the value
    // addedPicture worked out.
    p["difficulty"] = "easy";
    // undoTestsToLibrary deletes by this mark; pictures that only received a sound above do not
    // get it and survive the undo.
    p["fromTests"] = true;
    pictures(db).push_back(std::move(p));
    ++n;
  }
  return n;
}

// Works in two passes: first the listed wrong tags are moved or removed, then pictures on the
// emptyIpaWords list that now have an IPA are checked against it. The second pass is why ipa_v1
// must have run before.
int tagsV1(json& db, const LibraryContent& c, Context&) {
  int n = 0;
  for (const auto& row : c.wrongTags) {
    if (!row.is_object()) continue;
    json* p = findWord(db, text(row, "word"));
    if (!p) continue;
    auto tags = pictureTags(*p);
    const SoundTag wrong{text(row, "sound"), text(row, "position")};
    auto it = std::find(tags.begin(), tags.end(), wrong);
    if (it == tags.end()) continue;
    const std::string to = text(row, "to");
    // A valid position in "to" moves the tag, anything else removes it. If S medial should become
    // S final and S final is already there, the wrong tag is dropped so that no duplicate arises.
    if (isPosition(to)) {
      SoundTag moved{wrong.sound, to};
      if (std::find(tags.begin(), tags.end(), moved) == tags.end()) *it = moved;
      else tags.erase(it);
    } else {
      tags.erase(it);
    }
    setTags(*p, tags);
    ++n;
  }
  // Glides the IPA writes as part of a vowel but a clinician hears and practises.
  static const std::set<std::pair<std::string, std::string>> kKeep = {
      {"flower", "W"}, {"shower", "W"}, {"towel", "W"}, {"coyote", "Y"}, {"papaya", "Y"}};
  for (auto& p : pictures(db)) {
    const std::string word = text(p, "word");
    const std::string ipa = text(p, "ipa");
    if (!c.emptyIpaWords.count(word) || ipa.empty()) continue;
    auto before = pictureTags(p);
    std::vector<SoundTag> after;
    // Tags that fit the IPA stay in their old order and missing ones are added behind them, so the
    // main tag changes only if it is itself dropped. W medial on "flower" stays even when the IPA
    // does not support it.
    for (const auto& t : before)
      if (tagFitsIpa(t, ipa) || (t.position == "medial" && kKeep.count({word, t.sound}))) after.push_back(t);
    for (const auto& t : tagsFromIpa(ipa))
      if (std::find(after.begin(), after.end(), t) == after.end()) after.push_back(t);
    if (after == before) continue;
    setTags(p, after);
    if (after.empty()) p["sounds"] = json::array();
    ++n;
  }
  return n;
}

int thinPics(json& db, const LibraryContent& c, Context& ctx) {
  int n = 0;
  for (const auto& row : c.thinStepPictures) {
    const std::string word = asciiLower(trimmed(text(row, "word")));
    const std::string s = slugOf(word);
    // Stricter than newPics: a word that is in the library under any id is skipped as well.
    if (s.empty() || hasId(db, "id", "pic_tp_" + s) || findWord(db, word)) continue;
    pictures(db).push_back(addedPicture(row, "pic_tp_" + s, "tp_i_" + s, "tp_a_" + s, "thin-steps", ctx));
    ++n;
  }
  return n;
}

// Pictures added by tests_to_library_v1 and thinpics_v1 start with an empty displayWord after
// disp_clean_v1 has run, so the refresh is repeated here. Their place in the table, not `needs`,
// secures that order.
int dispCleanV2(json& db, const LibraryContent& c, Context&) {
  int n = refreshDisplayWords(db, c);
  if (json* p = findWord(db, "cabbag roll"); p && text(*p, "audioId").empty() && !isOwnVoice(*p)) {
    (*p)["audioId"] = "wv6_cabbag-roll";
    ++n;
  }
  return n;
}

int tagsV4(json& db, const LibraryContent&, Context&) {
  int n = 0;
  const SoundTag vInitial{"V", "initial"};
  // Makes V initial the main tag, since setTags copies the first one into "sound" and "position".
  // G medial, V initial becomes V initial, G medial; removing it before the insert prevents a
  // duplicate. Returns false if it already led.
  auto putFirst = [&](json& p) {
    auto tags = pictureTags(p);
    if (!tags.empty() && tags[0] == vInitial) return false;
    tags.erase(std::remove(tags.begin(), tags.end(), vInitial), tags.end());
    tags.insert(tags.begin(), vInitial);
    setTags(p, tags);
    return true;
  };
  // The test for "easy" leaves a picture alone whose difficulty has already been changed.
  if (json* p = findWord(db, "zombie"); p && text(*p, "difficulty") == "easy") {
    (*p)["syllables"] = 2;
    (*p)["difficulty"] = "medium";
    ++n;
  }
  if (json* p = findWord(db, "vegetables"); p && putFirst(*p)) ++n;
  if (json* p = findWord(db, "vat")) {
    // putFirst stands first because || stops at the first true operand; placed later, it would be
    // skipped whenever the syllables differ. The old values must be compared before the two lines
    // below overwrite them.
    const bool changed = putFirst(*p) || p->value("syllables", json()) != 1 || text(*p, "difficulty") != "easy";
    (*p)["syllables"] = 1;
    (*p)["difficulty"] = "easy";
    if (changed) ++n;
  }
  return n;
}

int dispCleanV3(json& db, const LibraryContent&, Context&) {
  int n = 0;
  for (auto& p : pictures(db)) {
    bool changed = false;
    // Here the stored word itself is changed, so lookups by the old spelling find nothing
    // afterwards.
    if (text(p, "word") == "measuring -cup") {
      p["word"] = "measuring-cup";
      p["displayWord"] = "measuring cup";
      changed = true;
    }
    const std::string shown = text(p, "displayWord");
    // Two or more spaces become one: "ice   cream" turns into "ice cream". The pattern is compiled
    // once for all pictures.
    static const std::regex doubled(" {2,}");
    const std::string single = std::regex_replace(shown, doubled, " ");
    if (single != shown) {
      p["displayWord"] = single;
      changed = true;
    }
    if (changed) ++n;
  }
  return n;
}

bool applied(const json& db, const std::string& id) {
  for (const auto& f : listOf(db, "libFixes"))
    if (f == id) return true;
  return false;
}

}  // namespace

// The ids are stored in users' databases, so a renamed fix would count as new and run again. Table
// order is run order, and where two fixes write the same field the later one wins.
const std::vector<LibFix>& libFixes() {
  static const std::vector<LibFix> fixes = {
      {"ipa_v1", {}, ipaV1},
      {"k_medial_v1", {}, kMedialV1},
      {"broken_pics_v1", {}, brokenPics},
      {"button_back_v1", {}, buttonBack},
      {"two_words_off_v1", {}, twoWordsOff},
      {"vocab_v2", {}, [](json& db, const LibraryContent& c, Context&) { return setWhere(db, c.adultOnly, "vocab", "adult"); }},
      {"vocab_v3", {}, [](json& db, const LibraryContent& c, Context&) { return setWhere(db, c.rareForChildren, "vocab", "adult"); }},
      {"vocab_v4", {}, [](json& db, const LibraryContent&, Context&) {
         // Runs after both "adult" fixes, so a word that is also on one of their lists ends up as
         // "child".
         return setWhere(db, {"these", "there", "rouge", "camouflage", "collage", "massage", "mirage"}, "vocab", "child");
       }},
      {"word_audio_v4", {}, wordAudioV4},
      {"voice_v6", {"word_audio_v4"}, voiceV6},
      {"newpics_v1", {}, newPics},
      {"pic_ease_v1", {}, picEaseV1},
      {"pic_ease_medium5_v1", {"pic_ease_v1"}, picEaseMedium5},
      {"disp_clean_v1", {}, dispCleanV1},
      {"tests_to_library_v1", {}, testsToLibrary},
      {"tags_v1", {"ipa_v1"}, tagsV1},
      {"thinpics_v1", {}, thinPics},
      {"disp_clean_v2", {"disp_clean_v1"}, dispCleanV2},
      {"tags_v4", {"newpics_v1"}, tagsV4},
      {"disp_clean_v3", {"disp_clean_v2"}, dispCleanV3},
  };
  return fixes;
}

std::vector<std::string> runLibraryFixes(Context& ctx) { return runLibraryFixes(ctx, libFixes()); }

// Returns the ids that were applied and saved. The list is empty if the vault is locked, no
// database or picture is stored, nothing was pending or the save failed.
std::vector<std::string> runLibraryFixes(Context& ctx, const std::vector<LibFix>& fixes) {
  if (ctx.vault().isLocked() || !therapyDbStored(ctx)) return {};
  const LibraryContent& content = libraryContent(ctx);
  // Every pending fix is applied to one copy of the database, which is saved once: a fresh
  // install has some twenty fixes, and a save (or a copy) for each held the first library
  // screen for seconds. A fix that throws may have half-changed the copy, so the round starts
  // again from the stored database without it; it runs again at the next start.
  std::set<std::string> failed;
  // The loop ends because each restart adds one more id to `failed` and those ids are skipped from
  // then on.
  for (;;) {
    json next = loadDB(ctx);
    // Leaves before any id is recorded; otherwise the fixes would count as done on an empty
    // library and pass by the pictures that arrive later.
    if (listOf(next, "pictureLibrary").empty()) return {};
    std::vector<std::string> ran;
    std::vector<AuditEntry> lines;
    bool restart = false;
    for (const auto& fix : fixes) {
      if (failed.count(fix.id) || applied(next, fix.id)) continue;
      // Looks in the working copy, so a prerequisite finished earlier in this round counts. If
      // word_audio_v4 fails, voice_v6 waits with it.
      if (!std::all_of(fix.needs.begin(), fix.needs.end(), [&](const std::string& n) { return applied(next, n); }))
        continue;
      FixOutcome outcome = 0;
      try {
        outcome = fix.apply(next, content, ctx);
      } catch (const std::exception& e) {
        logLine("library", "the library fix " + fix.id + " failed (" + e.what() + "); it runs again at the next start");
        failed.insert(fix.id);
        restart = true;
        break;
      }
      // The id is recorded even when nothing was changed, so the fix does not search the library
      // again at the next start.
      if (!next.contains("libFixes") || !next["libFixes"].is_array()) next["libFixes"] = json::array();
      next["libFixes"].push_back(fix.id);
      ran.push_back(fix.id);
      // The program changed the library, not the person who happened to sign in; a fix that
      // found nothing to change leaves no line at all.
      if (outcome.changed > 0) {
        AuditEntry entry;
        entry.action = "library_fix";
        entry.target = "library";
        entry.targetId = fix.id;
        entry.details = fix.id + ": " + std::to_string(outcome.changed) + " picture(s) changed" + outcome.note;
        lines.push_back(std::move(entry));
      }
    }
    if (restart) continue;
    if (ran.empty()) return ran;
    // Written as a change of the open database: only the pictures the fixes touched are stored.
    if (Status s = changeDB(ctx, [&](json& db) { db = std::move(next); }); !s) {
      logLine("library", "the library fixes could not be saved (" + s.message + "); they run again at the next start");
      return {};
    }
    // Written only after the save has succeeded, so the audit log lists no change that was not
    // stored.
    for (const auto& entry : lines) addAuditEntry(ctx, entry);
    return ran;
  }
}

// Derives the shown text of every picture afresh from its word, so whatever stood in displayWord
// is replaced. Only real differences are counted.
int refreshDisplayWords(json& db, const LibraryContent& content) {
  const DisplayLists lists = displayLists(content, db);
  int n = 0;
  for (auto& p : pictures(db)) {
    const std::string shown = computeDisplayWord(text(p, "word"), lists);
    if (text(p, "displayWord") != shown) {
      p["displayWord"] = shown;
      ++n;
    }
  }
  return n;
}

// Deletes the pictures the tests brought in and returns how many. Sounds that the fix gave to
// existing pictures stay.
int undoTestsToLibrary(json& db) {
  auto& list = pictures(db);
  const auto before = list.size();
  json kept = json::array();
  for (auto& p : list)
    if (p.value("fromTests", json(false)) != true) kept.push_back(std::move(p));
  list = std::move(kept);
  // With its id gone the fix is pending again, and the next run of the library fixes will add the
  // pictures once more.
  if (db.contains("libFixes") && db["libFixes"].is_array()) {
    json ids = json::array();
    for (const auto& f : db["libFixes"])
      if (f != "tests_to_library_v1") ids.push_back(f);
    db["libFixes"] = std::move(ids);
  }
  return static_cast<int>(before - list.size());
}

// Puts back the sounds voice_v6 replaced. Its id stays in libFixes, so the next start does not
// switch the pictures to the new voice again.
int voice6Undo(json& db) {
  int n = 0;
  for (auto& p : pictures(db)) {
    // A null audioIdOld is the seed's own empty field, not a sound voice_v6 replaced: undoing it
    // would silence the picture.
    if (text(p, "audioId").rfind("wv6_", 0) != 0 || !p.contains("audioIdOld") || p["audioIdOld"].is_null()) continue;
    p["audioId"] = p["audioIdOld"];
    // Without the saved id a second call finds nothing to restore, and a later voice change starts
    // from a clean field.
    p.erase("audioIdOld");
    ++n;
  }
  return n;
}

}  // namespace mw
