#pragma once
// How a stored word is shown, spoken and compared: display words, slugs and picture ease.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"

namespace mw {

struct LibraryContent;

// Lower case; every run of characters other than a-z and 0-9 becomes one dash; no outer dashes.
std::string slugOf(std::string_view text);
// A picture's voice slug: its display word (else word) without " - copy", "(2)" or a trailing
// number, underscores as blanks, then slugged.
std::string voiceSlug(const json& picture);
// How the word lists compare words: lower case, dashes and underscores as blanks, no numbers,
// "copy" or other characters, single blanks.
std::string listWord(std::string_view word);

// What a display word is worked out from: the built-in proper nouns and typo table and the
// clinician's own choices (customCapitalized, customDisplayNames).
struct DisplayLists {
  const std::set<std::string, std::less<>>* builtInCapitalised = nullptr;
  const std::map<std::string, std::string, std::less<>>* typos = nullptr;
  std::set<std::string, std::less<>> customCapitalized;
  std::map<std::string, std::string, std::less<>> customDisplayNames;
};
DisplayLists displayLists(const LibraryContent& content, const json& db);

// The word as client and clinician see it: knife_sharpener → "knife sharpener", soup1 → "soup",
// "font (2)" → "font", yo-yo stays, monday → "Monday".
std::string computeDisplayWord(std::string_view word, const DisplayLists& lists);

// easy, medium or hard to picture: a stored picEase wins, else the built-in lists.
std::string picEaseOf(const json& picture, const LibraryContent& content);
// Easy first, then medium, then hard; the given order is kept inside each group.
void orderByPicEase(json& pictures, const LibraryContent& content);

}  // namespace mw
