#pragma once
// Where a media id's file is. First rule that applies:
//   1. the id is in the file registry     → dev-pictures/<registered path>
//   2. iso_static_… / iso_gif_…           → dev-pictures/isolation/<id>.jpg / .gif
//   3. audio_ + one or two capitals        → dev-pictures/isolation/<id>.mp3 (audio_S, audio_SH);
//                                            uploaded sounds audio_<uid> do not match
//   4. the id contains -story-             → dev-pictures/story/<id>.jpg
//   5. otherwise the media store's value (a data URL), or nothing
// Every path segment is URI-encoded, so blanks and other characters in file names load; an id
// made into a file name is one segment, so it can never leave its folder.
#include <optional>
#include <string>
#include <string_view>

#include "library/file_registry.hpp"

namespace mw {

// Rules 1–4: the built-in file's path, or nothing when the id names no built-in file.
std::optional<std::string> builtInMediaPath(const FileRegistry& registry, std::string_view id);
// Where the picture or recording of a media id is: the path of a built-in file, else the media
// store's value, else nothing.
std::optional<std::string> getImageBlob(Context& ctx, std::string_view id);
// One path segment as encodeURIComponent writes it.
std::string uriSegment(std::string_view s);

}  // namespace mw
