#pragma once
// Phrase pictures: phrases and sentences whose key word means something else in them (hot dog,
// make the bed, turn on the tap) get a picture of their own instead of the key word's. The rows
// come from data/phrasepics-data.json:
//   PATTERNS         [{pattern, name, file, word}]   media id phr_<name> → words/phrase-fix/<file>;
//                    the picture of any phrase the pattern is found in, named `word`
//   PHRASE_PICTURES  [{text, file}]                  media id phr2_<n> → words/phrase-fix-2/<file>,
//                    n the row's number counted from 1; the picture made for exactly this text
// An exact-text picture wins over the patterns; patterns are tried in their order. A row with a
// missing or empty field names nothing. Texts and patterns are compared in lower case with every
// character other than a letter or digit read as a blank and blanks single ("Hot-dog!" is
// "hot dog"); a pattern is found anywhere in the text, so it should be written as whole words.
#include <optional>
#include <string_view>

#include "command/command.hpp"
#include "library/file_registry.hpp"

namespace mw {

struct LibraryContent;

// The phrase's own picture, else the first pattern's, as a picture record {word, imageId,
// picEase: "easy", sounds: []}; nothing when neither fits (the key word's picture is used).
std::optional<json> phrasePictureFor(const LibraryContent& content, std::string_view text);

// The phr_ and phr2_ media ids.
void registerPhrasePictures(FileRegistry& reg, const LibraryContent& content);

}  // namespace mw
