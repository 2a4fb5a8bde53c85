#pragma once
// Pictures and recordings that are not built in: data-URL texts in the media store under media
// ids chosen by their owners (rew_…, rec_…, img_…, audio_…, …).
#include <optional>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace mw {

class Context;

// Stores one value, replacing any value under the same id.
Status saveImageBlob(Context& ctx, std::string_view id, std::string_view dataUrl);
// Where the picture or recording of a media id is: the path of a built-in file (the library's
// media lookup), else the stored value, else nothing.
std::optional<std::string> getImageBlob(Context& ctx, std::string_view id);
Status deleteImageBlob(Context& ctx, std::string_view id);

}  // namespace mw
