#pragma once
// The Library screen's list: the pictures that pass the four filters and the search, at most 200
// drawn; the client picture-set grid asks for every match.
#include "command/command.hpp"

namespace mw {

struct LibraryContent;

inline constexpr size_t kLibraryTileLimit = 200;

struct LibraryFilter {
  std::string sound;     // "" = all sounds
  std::string position;  // "" = all positions
  std::string vocab;     // "", "child", "adult"
  std::string plan;      // "", "in", "out"
  std::string search;    // "" = no search
};

// Sound and position match any tag of the picture, independently of each other. The search
// (trimmed, any case) is found in the word or the display word.
bool passesFilter(const json& picture, const LibraryFilter& f);
// {count, limit, pictures: [tile, …]} — one tile per drawn picture: id, word, displayWord,
// tags (text), sounds, difficulty, needsReview, ipa, active, vocab, imageId, hasAudio. With
// `all` every match is drawn and `limit` is the count.
json libraryList(const json& library, const LibraryFilter& f, bool all = false);

}  // namespace mw
