/*
 * Filters the library and builds the tiles for the pictures that pass. libraryList walks the
 * pictures in stored order, asks passesFilter about each object and goes on counting after the
 * drawing limit is reached. Both functions read a missing vocab as "child" and a missing active as
 * true; these defaults must agree, or a tile would contradict the filter that let it through.
 */
#include "library/library_view.hpp"

#include "library/sound_tags.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

std::string text(const json& p, const char* key) {
  auto it = p.find(key);
  return it != p.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

bool passesFilter(const json& p, const LibraryFilter& f) {
  const std::string vocab = text(p, "vocab").empty() ? "child" : text(p, "vocab");
  if (!f.vocab.empty() && vocab != f.vocab) return false;
  const bool active = p.value("active", json(true)) != false;
  if (f.plan == "in" && !active) return false;
  if (f.plan == "out" && active) return false;
  // A search of only spaces trims to nothing and excludes no picture. "  SUN " finds "sunflower".
  if (const std::string search = asciiLower(trimmed(f.search)); !search.empty() &&
      asciiLower(text(p, "word")).find(search) == std::string::npos &&
      asciiLower(text(p, "displayWord")).find(search) == std::string::npos)
    return false;
  // Leaves early so that a picture without tags passes when neither tag filter is set.
  if (f.sound.empty() && f.position.empty()) return true;
  // An unset filter starts as met. The two may be met by different tags: a picture tagged A at X
  // and B at Y passes for sound A with position Y.
  bool sound = f.sound.empty(), position = f.position.empty();
  for (const auto& t : pictureTags(p)) {
    sound = sound || t.sound == f.sound;
    position = position || t.position == f.position;
  }
  return sound && position;
}

json libraryList(const json& library, const LibraryFilter& f, bool all) {
  json tiles = json::array();
  size_t count = 0;
  if (library.is_array())
    for (const auto& p : library) {
      if (!p.is_object() || !passesFilter(p, f)) continue;
      // Counts before it skips: 250 matches give count 250, limit 200 and 200 tiles, so the caller
      // can see that some are not drawn.
      if (++count > kLibraryTileLimit && !all) continue;
      const auto tags = pictureTags(p);
      const std::string shown = text(p, "displayWord");
      tiles.push_back({{"id", text(p, "id")},
                       {"word", text(p, "word")},
                       {"displayWord", shown.empty() ? text(p, "word") : shown},
                       {"tags", tagText(tags)},
                       {"sounds", tagsToJson(tags)},
                       {"difficulty", text(p, "difficulty")},
                       {"needsReview", p.value("needsReview", json(false)) == true},
                       {"ipa", text(p, "ipa")},
                       {"active", p.value("active", json(true)) != false},
                       {"vocab", text(p, "vocab").empty() ? "child" : text(p, "vocab")},
                       {"imageId", text(p, "imageId")},
                       {"hasAudio", !text(p, "audioId").empty()}});
    }
  return {{"count", count}, {"limit", all ? count : kLibraryTileLimit}, {"pictures", std::move(tiles)}};
}

}  // namespace mw
