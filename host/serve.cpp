/*
 * Serves the UI and the command bridge to a browser over loopback HTTP until a stop signal comes.
 * runServe wires the parts in a fixed order: signal pipe, token, server, shell, bridge and then
 * the listening socket, whose port the handler compares with the Host header. A request must pass
 * that host check first; a path under /__bridge/ then needs the token, and other paths lead to an
 * asset. Events go the other way, from the shell's emit to the server's broadcast. A separate
 * thread turns the stop signal into server.stop().
 */
#include "serve.hpp"

#include <brotli/decode.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

#include "app/core.hpp"
#include "assets.hpp"
#include "bridge.hpp"
#include "bridge_request.hpp"
#include "http_server.hpp"
#include "start_document.hpp"
#include "util/log.hpp"

namespace mw::host {

// The merrowind: source under connect-src is the scheme of the desktop window, which sends this
// same policy with its own responses. The extern declaration in serve.hpp is what lets other files
// link to this const pointer.
const char* const kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' data: blob: merrowind:; worker-src 'self' blob:; frame-src 'self' blob: data:; "
    "object-src 'none'; base-uri 'self'; form-action 'self'";

namespace {

// 24 random bytes become 48 hex digits, high half first, so 0x3f adds "3f". A failing random
// source throws, so no guessable token is ever handed out.
std::string randomToken() {
  unsigned char raw[24];
  if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("no secure random source");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

class BrowserShell final : public Shell {
 public:
  explicit BrowserShell(HttpServer& server) : server_(server) {}
  std::string mode() const override { return "browser"; }
  // Calls done before returning, with no path and an error text.
  void saveDialog(const std::string&, const std::string&, const std::string&,
                  std::function<void(std::optional<std::string>, std::optional<std::string>)> done) override {
    done(std::nullopt, std::string("There is no save dialog in the browser."));
  }
  // The browser opens links itself; the host has no window to open them from.
  Status openUrl(const std::string&) override { return Status::failure("Links open in the browser itself."); }
  Status holdClose(bool) override { return Status::failure("The browser closes its tabs itself."); }
  Status destroyWindow() override { return Status::failure("The browser closes its tabs itself."); }
  // The blank line ends the event. dump() writes one line and escapes line breaks inside strings,
  // so a payload cannot split the data field; name goes in as it is and must hold no line break.
  void emit(const std::string& name, const json& payload) override {
    server_.broadcast("event: " + name + "\ndata: " + payload.dump() + "\n\n");
  }

 private:
  HttpServer& server_;
};

// The whole "name:port" text must match: with port 8080, "localhost:8080" passes, while
// "localhost" alone does not.
bool hostHeaderOk(const std::string& host, int port) {
  std::string p = std::to_string(port);
  return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

HttpResponse plain(int status, std::string text) {
  return {status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(text), false};
}

// Whether an Accept-Encoding header takes Brotli ("br", with no q=0).
bool acceptsBrotli(const std::string& header) {
  size_t pos = 0;
  // After the last item pos is size() + 1, which ends the loop; an empty header gives one empty
  // item and then false.
  while (pos <= header.size()) {
    size_t end = header.find(',', pos);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(pos, end - pos);
    pos = end + 1;
    size_t semi = item.find(';');
    std::string token = item.substr(0, semi);
    token.erase(0, token.find_first_not_of(" \t"));
    token.erase(token.find_last_not_of(" \t") + 1);
    if (token != "br") continue;
    if (semi == std::string::npos) return true;
    std::string params = item.substr(semi + 1);
    size_t q = params.find("q=");
    // The first br item decides: "br;q=0.5" gives true, "br;q=0" gives false, and parameters
    // without a q= count as acceptance.
    return q == std::string::npos || std::strtod(params.c_str() + q + 2, nullptr) > 0;
  }
  return false;
}

// "bytes=a-b" or "bytes=a-" within a body of `size` bytes: the first and last byte, or nothing.
std::optional<std::pair<size_t, size_t>> byteRange(const std::string& header, size_t size) {
  // A list of ranges gives nothing. For a body of 1000 bytes, "bytes=200-" gives 200 and 999,
  // "bytes=900-5000" is cut to 900 and 999, and "bytes=1000-" gives nothing.
  if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return std::nullopt;
  std::string bounds = header.substr(6);
  size_t dash = bounds.find('-');
  // An empty body has no byte to give, and size - 1 below would wrap around. A dash in front, as
  // in "bytes=-500", gives nothing either.
  if (dash == std::string::npos || dash == 0 || size == 0) return std::nullopt;
  size_t first = 0, last = size - 1;
  auto [p, ec] = std::from_chars(bounds.data(), bounds.data() + dash, first);
  // The number must fill the text up to the dash, so "12x-" is refused, and so is a number too
  // large for size_t.
  if (ec != std::errc() || p != bounds.data() + dash) return std::nullopt;
  if (dash + 1 < bounds.size()) {
    auto [q, ec2] = std::from_chars(bounds.data() + dash + 1, bounds.data() + bounds.size(), last);
    if (ec2 != std::errc() || q != bounds.data() + bounds.size()) return std::nullopt;
  }
  if (first >= size || last < first) return std::nullopt;
  return std::pair{first, std::min(last, size - 1)};
}

// An asset as the browser asked for it: the stored Brotli bytes as they are when the browser
// takes them (and wants no part), else the plain bytes, a part of them for a Range request.
HttpResponse assetResponse(const AssetTable& assets, const HttpRequest& req, Asset asset) {
  HttpResponse r;
  r.headers = {{"Content-Type", asset.contentType},
               {"Content-Security-Policy", kContentSecurityPolicy},
               {"X-Content-Type-Options", "nosniff"},
               {"Vary", "Accept-Encoding"}};
  const std::string range = req.header("range");
  // The stored bytes of the start document lack the theme that is written in as it is served, so
  // it goes out plain. Ranges count plain bytes and take that path too.
  if (range.empty() && asset.path != kStartDocument && acceptsBrotli(req.header("accept-encoding"))) {
    if (auto stored = assets.storedBytes(asset.path)) {
      r.headers.emplace_back("Content-Encoding", "br");
      r.body = std::string(*stored);
      return r;
    }
  }
  // An empty body means the caller gave only the path, and the table supplies the bytes.
  std::string body = asset.body.empty() ? assets.get(asset.path).value_or(Asset{}).body : std::move(asset.body);
  r.headers.emplace_back("Accept-Ranges", "bytes");
  if (!range.empty()) {
    auto part = byteRange(range, body.size());
    if (!part) {
      // The 416 answer still names the full size, so the client can ask for a range that fits.
      r.status = 416;
      r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(body.size()));
      return r;
    }
    r.status = 206;
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(part->first) + "-" + std::to_string(part->second) +
                                                "/" + std::to_string(body.size()));
    // Both ends are inclusive, hence the + 1: "bytes=200-299" becomes substr(200, 100).
    r.body = body.substr(part->first, part->second - part->first + 1);
    return r;
  }
  r.body = std::move(body);
  return r;
}

// SIGINT and SIGTERM may land on any thread (libraries start threads of their own before main),
// so the handler only writes a byte that the stopper thread waits for.
int stopPipe[2] = {-1, -1};
// write() is allowed inside a signal handler, where taking locks or allocating memory is not.
extern "C" void onStopSignal(int) {
  char b = 1;
  [[maybe_unused]] auto n = ::write(stopPipe[1], &b, 1);
}

// Every connection the limits allow needs a descriptor.
void raiseDescriptorLimit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  // A process may raise its soft limit up to the hard one without privileges. If that fails,
  // serving goes on with the old limit.
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

}  // namespace

int runServe(Core& core, const AssetTable& assets, const HostSettings& settings, const ServeOptions& options) {
  // The pipe must exist before the handlers are installed, or an early signal would write to
  // descriptor -1 and be lost.
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
    std::cerr << "Merrowind could not start its stop signal handling.\n";
    return 1;
  }
  struct sigaction sa{};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  raiseDescriptorLimit();

  const std::string token = options.token.empty() ? randomToken() : options.token;
  // The handler captures port and bridge by reference because both get their values only after the
  // server exists; both must be set before server.run().
  int port = 0;
  std::unique_ptr<Bridge> bridge;

  // The handler runs on the server's one thread and never waits: bridge calls and the start
  // document's theme are answered from the core's command thread when they are done.
  HttpServer server([&](HttpRequest&& req, Respond respond) {
    if (!hostHeaderOk(req.header("host"), port)) return respond(plain(403, "This server answers only at its own address."));
    const std::string path = req.target.substr(0, req.target.find_first_of("?#"));
    if (path.rfind("/__bridge/", 0) == 0) {
      if (req.header("x-merrowind-token") != token) return respond(plain(403, "missing or wrong token"));
      if (path == "/__bridge/events" && req.method == "GET")
        return respond({200, {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-store"}}, "", true});
      if (path != "/__bridge/invoke" || req.method != "POST") return respond(plain(404, "no such bridge path"));
      // Holds its own copy of respond, since the bridge may call it after the handler has
      // returned.
      auto answer = [respond](int status, const Outcome& o) {
        json body = o.ok ? json{{"ok", true}, {"value", o.value}} : json{{"ok", false}, {"error", o.error}};
        respond({status, {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}}, body.dump(), false});
      };
      auto call = readBridgeCall(req.body);
      // Only a call that cannot be read gets status 400; a command that fails gets 200 with "ok":
      // false in the body.
      if (auto* refused = std::get_if<std::string>(&call)) return answer(400, Outcome::failure(*refused));
      auto& [name, args] = std::get<BridgeCall>(call);
      return bridge->invoke(name, std::move(args), [answer](Outcome o) { answer(200, o); });
    }
    if (req.method != "GET") return respond(plain(405, "only GET is answered here"));
    const std::string found = assets.resolvePath(req.target);
    if (!found.empty() && found != kStartDocument)
      return respond(assetResponse(assets, req, Asset{found, contentTypeFor(found), {}}));
    // The theme's answer may come after this handler has returned, so the request moves into
    // shared ownership that the callback keeps alive.
    auto shared = std::make_shared<HttpRequest>(std::move(req));
    core.submit("getAppTheme", json::object(), [&assets, shared, respond](Outcome theme) {
      Asset doc = assets.resolve(shared->target);
      applyTheme(doc, theme);
      respond(assetResponse(assets, *shared, std::move(doc)));
    });
  });

  // The shell needs the server and the bridge needs the shell, which fixes this order.
  BrowserShell shell(server);
  bridge = std::make_unique<Bridge>(core, shell, settings);

  port = server.listenLoopback(options.port);
  if (port <= 0) {
    std::cerr << "Merrowind could not listen on 127.0.0.1:" << options.port
              << ". Is another copy running? Choose another port with --port N.\n";
    return 1;
  }

  // Blocks until a byte arrives; a read interrupted by a signal is tried again.
  std::thread stopper([&] {
    char b;
    while (::read(stopPipe[0], &b, 1) < 0 && errno == EINTR) {
    }
    server.stop();
  });

  std::cout << "Merrowind is running at http://127.0.0.1:" << port << "/?token=" << token << std::endl;
  bridge->setReadyCallback([] { std::cout << "Merrowind UI ready" << std::endl; });
  server.run();

  onStopSignal(0);  // wakes the stopper if the server ended for another reason
  // The stopper uses server by reference, and destroying an unjoined std::thread ends the process,
  // so it must finish before both go out of scope.
  stopper.join();
  return 0;
}

}  // namespace mw::host
