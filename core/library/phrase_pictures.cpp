/*
 * Finds the special picture for a phrase and registers the files behind such pictures. Both jobs
 * walk the same two row lists with the same validity checks and build the media ids in the same
 * way, so an id given out by the lookup is one the registry knows. A change to how an id is formed
 * must therefore be made in both functions.
 */
#include "library/phrase_pictures.hpp"

#include "library/library_content.hpp"
#include "library/words.hpp"

namespace mw {
namespace {

std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool hasFields(const json& row, std::initializer_list<const char*> keys) {
  if (!row.is_object()) return false;
  for (const char* k : keys)
    if (text(row, k).empty()) return false;
  return true;
}
bool isPattern(const json& row) { return hasFields(row, {"pattern", "name", "file", "word"}); }
bool isOwnPicture(const json& row) { return hasFields(row, {"text", "file"}); }

json pictureRecord(std::string word, std::string imageId) {
  return {{"word", std::move(word)}, {"imageId", std::move(imageId)}, {"picEase", "easy"}, {"sounds", json::array()}};
}

}  // namespace

// Texts are compared as slugs: the same letters and digits in the same words, whatever case,
// dashes, punctuation or blanks stand between them.
std::optional<json> phrasePictureFor(const LibraryContent& content, std::string_view phrase) {
  const std::string wanted = slugOf(phrase);
  if (wanted.empty()) return std::nullopt;
  const auto& own = content.phrasePictures;
  // The index counts unusable rows too, as the registration does: a good row after one bad row is
  // phr2_2 in both places.
  for (size_t i = 0; i < own.size(); ++i)
    if (isOwnPicture(own[i]) && slugOf(text(own[i], "text")) == wanted)
      return pictureRecord(std::string(phrase), "phr2_" + std::to_string(i + 1));
  for (const auto& row : content.phrasePatterns) {
    if (!isPattern(row)) continue;
    // A pattern whose slug is empty has to be skipped, since an empty text is found in every
    // phrase and would win over all later patterns.
    const std::string pattern = slugOf(text(row, "pattern"));
    if (!pattern.empty() && wanted.find(pattern) != std::string::npos)
      return pictureRecord(text(row, "word"), "phr_" + text(row, "name"));
  }
  return std::nullopt;
}

void registerPhrasePictures(FileRegistry& reg, const LibraryContent& content) {
  for (const auto& row : content.phrasePatterns)
    if (isPattern(row))
      reg["phr_" + text(row, "name")] = "words/phrase-fix/" + text(row, "file");
  const auto& own = content.phrasePictures;
  for (size_t i = 0; i < own.size(); ++i)
    if (isOwnPicture(own[i])) reg["phr2_" + std::to_string(i + 1)] = "words/phrase-fix-2/" + text(own[i], "file");
}

}  // namespace mw
