/*
 * Keeps media texts as objects under kMediaStore, handing each call straight to the store and its
 * answer back to the caller unchanged.
 */
#include "data/media_store.hpp"

#include "command/context.hpp"

namespace mw {

Status saveImageBlob(Context& ctx, std::string_view id, std::string_view dataUrl) {
  return ctx.store().putObject(kMediaStore, id, dataUrl);
}

std::optional<std::string> storedImageBlob(Context& ctx, std::string_view id) {
  return ctx.store().getObject(kMediaStore, id);
}

Status deleteImageBlob(Context& ctx, std::string_view id) { return ctx.store().deleteObject(kMediaStore, id); }

}  // namespace mw
