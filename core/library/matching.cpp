/*
 * Selects pictures by testing sound and position on the same tag, unlike the Library screen's
 * filter, where two different tags may satisfy them. A missing active counts as in the plan.
 */
#include "library/matching.hpp"

#include <set>

#include "library/sound_tags.hpp"

namespace mw {

bool pictureMatches(const json& picture, std::string_view sound, std::string_view position) {
  if (picture.value("active", json(true)) == false) return false;
  for (const auto& t : pictureTags(picture))
    if (t.sound == sound && (position.empty() || t.position == position)) return true;
  return false;
}

json matchingPictures(const json& library, const json& client, std::string_view sound, std::string_view position) {
  std::set<std::string, std::less<>> only;
  if (client.is_object())
    if (auto ids = client.find("customPictureIds"); ids != client.end() && ids->is_array())
      for (const auto& id : *ids)
        if (id.is_string()) only.insert(id.get<std::string>());
  json out = json::array();
  if (!library.is_array()) return out;
  for (const auto& p : library) {
    if (!p.is_object()) continue;
    // An empty set means no restriction, which also holds for a null client or a list without any
    // text ids.
    if (!only.empty() && !only.count(p.value("id", ""))) continue;
    if (pictureMatches(p, sound, position)) out.push_back(p);
  }
  return out;
}

}  // namespace mw
