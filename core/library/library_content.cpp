/*
 * Turns the JSON modules of the content tree into one LibraryContent, which libraryContent keeps
 * in the Context for later callers. readModule takes care of missing or unparsable files, while
 * listAt and fillSet drop values of the wrong type, so one bad entry costs only itself. Nothing is
 * read again once loaded: a table that came out empty stays empty for as long as that state lives.
 */
#include "library/library_content.hpp"

#include "command/context.hpp"
#include "util/log.hpp"

namespace mw {
namespace {

json readModule(const ContentSource& content, const char* path) {
  auto text = content.read(path);
  if (!text) {
    logLine("library", std::string("this build has no ") + path + "; its lists are empty");
    return json::object();
  }
  // The false argument turns exceptions off; a syntax error then gives a discarded value, which is
  // tested next.
  json j = json::parse(*text, nullptr, false);
  if (j.is_discarded()) {
    logLine("library", std::string(path) + " is damaged; its lists are empty");
    return json::object();
  }
  return j;
}

// Adds to the set without clearing it, so two lists can feed the same set. Entries that are not
// text are passed over.
void fillSet(std::set<std::string, std::less<>>& out, const json& list) {
  if (!list.is_array()) return;
  for (const auto& w : list)
    if (w.is_string()) out.insert(w.get<std::string>());
}

json listAt(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_array() ? *it : json::array();
}

}  // namespace

LibraryContent loadLibraryContent(const ContentSource& content) {
  LibraryContent c;
  const json lists = readModule(content, "data/word-lists.json");
  if (lists.is_object()) {
    fillSet(c.capitalised, listAt(lists, "capitalised"));
    fillSet(c.hardToPicture, listAt(lists, "hardToPicture"));
    fillSet(c.mediumToPicture, listAt(lists, "mediumToPicture"));
    fillSet(c.adultOnly, listAt(lists, "adultOnly"));
    fillSet(c.rareForChildren, listAt(lists, "rareForChildren"));
    fillSet(c.kMedialKeep, listAt(lists, "kMedialKeep"));
  }
  // This module is a bare array. If it cannot be read, readModule gives an object, which fillSet
  // ignores, and the set stays empty.
  fillSet(c.voiceList, readModule(content, "data/voice-list.json"));

  const json fixes = readModule(content, "data/library-fixes.json");
  if (fixes.is_object()) {
    c.ipaFixes = listAt(fixes, "ipa_v1");
    if (auto t = fixes.find("tags_v1"); t != fixes.end() && t->is_object()) {
      c.wrongTags = listAt(*t, "wrongTags");
      fillSet(c.emptyIpaWords, listAt(*t, "emptyIpaWords"));
    }
    if (auto k = fixes.find("k_medial_v1"); k != fixes.end() && k->is_object()) {
      // Joins the words already taken from word-lists.json: a word in either file is kept, and
      // removing it from one does not remove it from the set.
      fillSet(c.kMedialKeep, listAt(*k, "keep"));
      fillSet(c.kMedialAdult, listAt(*k, "adultWords"));
    }
    if (auto t = fixes.find("typos"); t != fixes.end() && t->is_object())
      for (const auto& [from, to] : t->items())
        if (to.is_string()) c.typos[from] = to.get<std::string>();
  }
  const json added = readModule(content, "data/newpics-data.json");
  if (added.is_object()) {
    c.newPictures = listAt(added, "NEW_PICTURES");
    c.thinStepPictures = listAt(added, "THIN_STEP_PICTURES");
    c.testPictures = listAt(added, "TEST_PICTURES");
  }
  const json phrases = readModule(content, "data/phrasepics-data.json");
  if (phrases.is_object()) {
    c.phrasePatterns = listAt(phrases, "PATTERNS");
    c.phrasePictures = listAt(phrases, "PHRASE_PICTURES");
    if (auto o = phrases.find("REGISTRY_OVERRIDES"); o != phrases.end() && o->is_object()) c.registryOverrides = *o;
  }
  c.audioBanks = readModule(content, "data/audio-data.json");
  if (c.audioBanks.is_object()) c.wordAudioFiles = listAt(c.audioBanks, "WORD_AUDIO_FILES");
  c.anatomy = readModule(content, "data/anatomy-data.json");
  return c;
}

// The empty optional means not loaded yet. Callers get a reference into the Context's state, so
// they must not hold it longer than that state lives.
const LibraryContent& libraryContent(Context& ctx) {
  struct Loaded {
    std::optional<LibraryContent> c;
  };
  auto& s = ctx.state<Loaded>();
  if (!s.c) s.c = loadLibraryContent(ctx.content());
  return *s.c;
}

}  // namespace mw
