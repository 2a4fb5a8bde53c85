#pragma once
// The built-in tables the library's rules read, loaded once from the content tree:
//   data/word-lists.json      capitalised, hardToPicture, mediumToPicture, adultOnly,
//                             rareForChildren, kMedialKeep (lower-case words)
//   data/voice-list.json      every slug with a recording words-v6/<slug>.mp3
//   data/library-fixes.json   ipa_v1: [{word, old, ipa}]; tags_v1: {wrongTags: [{word, sound,
//                             position, to}] (to: a position, or null to remove the tag),
//                             emptyIpaWords: [word]}; k_medial_v1: {keep, adultWords}; typos
//   data/newpics-data.json    NEW_PICTURES, THIN_STEP_PICTURES, TEST_PICTURES: [{word, ipa,
//                             syllables?, sounds?, vocab?}]
//   data/phrasepics-data.json PATTERNS, PHRASE_PICTURES (rows: library/phrase_pictures.hpp),
//                             REGISTRY_OVERRIDES: {media id: path}
// A missing or damaged file reads as empty tables (logged), so the rules still run.
#include <map>
#include <set>
#include <string>

#include "command/command.hpp"

namespace mw {

class Context;
class ContentSource;

struct LibraryContent {
  std::set<std::string, std::less<>> capitalised, hardToPicture, mediumToPicture, adultOnly, rareForChildren,
      kMedialKeep, kMedialAdult, voiceList;
  std::map<std::string, std::string, std::less<>> typos;
  json ipaFixes = json::array();
  json wrongTags = json::array();
  std::set<std::string, std::less<>> emptyIpaWords;
  json newPictures = json::array(), thinStepPictures = json::array(), testPictures = json::array();
  json phrasePatterns = json::array(), phrasePictures = json::array();
  json registryOverrides = json::object();
  json wordAudioFiles = json::array();  // names <stem>_audio.mp3
  json audioBanks = json::object();     // data/audio-data.json as it is
  json anatomy = json::object();
};

LibraryContent loadLibraryContent(const ContentSource& content);
// The tables of this Core's content tree, loaded on first use.
const LibraryContent& libraryContent(Context& ctx);

}  // namespace mw
