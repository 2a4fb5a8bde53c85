#include "therapy/therapy_store.hpp"

#include "command/context.hpp"
#include "data/therapy_db.hpp"
#include "data/lookup.hpp"
#include "util/log.hpp"

namespace mw {
namespace {

constexpr const char* kOpenSessionKey = "vorta_open_session";

}  // namespace

std::optional<json> readClient(Context& ctx, std::string_view clientId) {
  if (const json* c = findById(listOf(loadDB(ctx), "children"), clientId)) return *c;
  return std::nullopt;
}

Status changeClient(Context& ctx, std::string_view clientId, const std::function<void(json& client)>& change) {
  if (!readClient(ctx, clientId)) return Status::failure(kClientGoneMessage);
  return changeDB(ctx, [&](json& db) {
    if (json* c = findById(db["children"], clientId)) change(*c);
  });
}

Status appendSession(Context& ctx, std::string_view clientId, json record) {
  return changeClient(ctx, clientId, [&](json& c) {
    if (!c["therapySessions"].is_array()) c["therapySessions"] = json::array();
    c["therapySessions"].push_back(std::move(record));
  });
}

std::optional<json> readOpenSessionMarker(Context& ctx) {
  auto text = ctx.store().getItem(kOpenSessionKey);
  if (!text) return std::nullopt;
  json marker = json::parse(*text, nullptr, false);
  if (marker.is_discarded() || !marker.is_object()) return std::nullopt;
  return marker;
}

Status writeOpenSessionMarker(Context& ctx, const json& marker) { return ctx.store().setItem(kOpenSessionKey, marker.dump()); }

void removeOpenSessionMarker(Context& ctx) {
  if (Status st = ctx.store().removeItem(kOpenSessionKey); !st)
    logLine("therapy", "the open-session marker could not be removed: " + st.message);
}

}  // namespace mw
