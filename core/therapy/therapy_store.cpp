#include "therapy/therapy_store.hpp"

#include "command/context.hpp"
#include "data/therapy_records.hpp"
#include "util/log.hpp"

namespace mw {
namespace {

constexpr const char* kOpenSessionKey = "vorta_open_session";

}  // namespace

std::optional<json> readClient(Context& ctx, std::string_view clientId) { return clientWithSessions(ctx, clientId); }

Status changeClient(Context& ctx, std::string_view clientId, const std::function<void(json& client)>& change) {
  // The rules read the session records (the last one tells the current step), so the change
  // sees the whole client; only its own record is written back.
  std::optional<json> full = readClient(ctx, clientId);
  if (!full) return Status::failure(kClientGoneMessage);
  return changeClientRecord(ctx, clientId, [&](json& c) {
    change(*full);
    for (const char* list : {"therapySessions", "earTrainingSessions"}) full->erase(list);
    c = std::move(*full);
  });
}

Status appendSession(Context& ctx, std::string_view clientId, json record) { return addSession(ctx, clientId, record); }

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
