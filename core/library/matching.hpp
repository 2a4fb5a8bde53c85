#pragma once
// Which pictures fit a target, for every caller that picks pictures: a picture matches sound S
// (and position P, when given) when it is in the plan (`active` not false) and one of its tags
// has that sound and position. A client with a non-empty `customPictureIds` sees only those.
// Vocabulary fit is the caller's own rule.
#include <string_view>

#include "command/command.hpp"

namespace mw {

bool pictureMatches(const json& picture, std::string_view sound, std::string_view position = {});
// The matching pictures of the library, in library order. `client` may be null.
json matchingPictures(const json& library, const json& client, std::string_view sound, std::string_view position = {});

}  // namespace mw
