#pragma once
// The Library screen's list: the pictures that pass the four filters, at most 200 drawn.
#include "app/command.hpp"

namespace mw {

struct LibraryContent;

inline constexpr size_t kLibraryTileLimit = 200;

struct LibraryFilter {
  std::string sound;     // "" = all sounds
  std::string position;  // "" = all positions
  std::string vocab;     // "", "child", "adult"
  std::string plan;      // "", "in", "out"
};

// Sound and position match any tag of the picture, independently of each other.
bool passesFilter(const json& picture, const LibraryFilter& f);
// {count, limit, pictures: [tile, …]} — one tile per drawn picture: id, word, displayWord,
// tags (text), sounds, difficulty, needsReview, ipa, active, vocab, imageId, hasAudio.
json libraryList(const json& library, const LibraryFilter& f);

}  // namespace mw
