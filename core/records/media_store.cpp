/*
 * Reads try the built-in files before the media store, so a stored value under a built-in id stays
 * hidden; saves and deletes go to the store alone.
 */
#include "records/media_store.hpp"

#include "app/core.hpp"
#include "library/media_lookup.hpp"

namespace mw {

Status saveImageBlob(Context& ctx, std::string_view id, std::string_view dataUrl) {
  return ctx.store().putObject(kMediaStore, id, dataUrl);
}

std::optional<std::string> getImageBlob(Context& ctx, std::string_view id) {
  if (auto path = builtInMediaPath(fileRegistry(ctx), id)) return path;
  return ctx.store().getObject(kMediaStore, id);
}

Status deleteImageBlob(Context& ctx, std::string_view id) { return ctx.store().deleteObject(kMediaStore, id); }

}  // namespace mw
