#pragma once
// --serve: the UI and the bridge over HTTP on 127.0.0.1 only.
//   GET  /<path>            the embedded assets (serving rules of AssetTable::resolve)
//   POST /__bridge/invoke   {"name", "args"} → {"ok", "value"} or {"ok": false, "error"}
//   GET  /__bridge/events   Server-Sent Events: "event: <name>\ndata: <json>\n\n"
// Bridge requests need the per-launch token in the X-Merrowind-Token header; the page is opened
// with it in the query (?token=…) and keeps it in its per-window storage. Every request must
// name this server in its Host header (no DNS-rebinding), and no CORS header is ever sent.
#include <cstdint>
#include <string>

namespace mw {
class Core;
}

namespace mw::host {

struct HostSettings;
class AssetTable;

struct ServeOptions {
  uint16_t port = 0;  // 0: any free port
  std::string token;  // empty: a fresh random one
};

// The content-security rule sent with every document.
extern const char* const kContentSecurityPolicy;

// Runs until SIGINT or SIGTERM. Prints the URL on stdout.
int runServe(Core& core, const AssetTable& assets, const HostSettings& settings, const ServeOptions& options);

}  // namespace mw::host
