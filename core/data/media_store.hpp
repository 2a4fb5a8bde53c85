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
// The stored value of a media id, or nothing. Built-in files are the library's: its
// getImageBlob looks there first.
std::optional<std::string> storedImageBlob(Context& ctx, std::string_view id);
Status deleteImageBlob(Context& ctx, std::string_view id);

}  // namespace mw
