#pragma once
// Every read and write the therapy kernel makes of client records goes through here, so the way
// records are stored can change in one place.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

inline constexpr const char* kClientGoneMessage = "This client no longer exists.";

// The client record with its session records, or nothing.
std::optional<json> readClient(Context& ctx, std::string_view clientId);
// Applies `change` to the stored client (with its session records, which it must not change:
// they are added with appendSession) and stores the client's record; kClientGoneMessage when it
// is gone.
Status changeClient(Context& ctx, std::string_view clientId, const std::function<void(json& client)>& change);
// Appends one session record to the client's therapySessions.
Status appendSession(Context& ctx, std::string_view clientId, json record);

// The open-session marker: one JSON object under a protected key, or nothing.
std::optional<json> readOpenSessionMarker(Context& ctx);
Status writeOpenSessionMarker(Context& ctx, const json& marker);
void removeOpenSessionMarker(Context& ctx);

}  // namespace mw
