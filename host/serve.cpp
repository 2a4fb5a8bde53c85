#include "serve.hpp"

#include <httplib.h>
#include <openssl/rand.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <iostream>
#include <list>
#include <mutex>
#include <thread>

#include "app/core.hpp"
#include "assets.hpp"
#include "bridge.hpp"
#include "start_document.hpp"
#include "util/log.hpp"

namespace mw::host {

const char* const kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; media-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' data: blob: merrowind:; worker-src 'self' blob:; frame-src 'self' blob: data:; "
    "object-src 'none'; base-uri 'self'; form-action 'self'";

namespace {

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

// One queue of events per open event stream.
class EventHub {
 public:
  struct Subscriber {
    std::deque<std::string> pending;
  };

  std::shared_ptr<Subscriber> subscribe() {
    std::lock_guard lock(mutex_);
    auto s = std::make_shared<Subscriber>();
    subs_.push_back(s);
    return s;
  }
  void unsubscribe(const std::shared_ptr<Subscriber>& s) {
    std::lock_guard lock(mutex_);
    subs_.remove(s);
  }
  void publish(const std::string& name, const json& payload) {
    std::string frame = "event: " + name + "\ndata: " + payload.dump() + "\n\n";
    {
      std::lock_guard lock(mutex_);
      for (auto& s : subs_) s->pending.push_back(frame);
    }
    wake_.notify_all();
  }
  // The next frame for `s`, or a keep-alive comment after a quiet second; nothing once stopped.
  std::optional<std::string> next(const std::shared_ptr<Subscriber>& s) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopped_ || !s->pending.empty(); });
    if (stopped_) return std::nullopt;
    if (s->pending.empty()) return std::string(": keep-alive\n\n");
    std::string f = std::move(s->pending.front());
    s->pending.pop_front();
    return f;
  }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<std::shared_ptr<Subscriber>> subs_;
  bool stopped_ = false;
};

class BrowserShell final : public Shell {
 public:
  explicit BrowserShell(EventHub& hub) : hub_(hub) {}
  std::string mode() const override { return "browser"; }
  void saveDialog(const std::string&, const std::string&, const std::string&,
                  std::function<void(std::optional<std::string>, std::optional<std::string>)> done) override {
    done(std::nullopt, std::string("There is no save dialog in the browser."));
  }
  // The browser opens links itself; the host has no window to open them from.
  Status openUrl(const std::string&) override { return Status::failure("Links open in the browser itself."); }
  Status holdClose(bool) override { return Status::failure("The browser closes its tabs itself."); }
  Status destroyWindow() override { return Status::failure("The browser closes its tabs itself."); }
  void emit(const std::string& name, const json& payload) override { hub_.publish(name, payload); }

 private:
  EventHub& hub_;
};

bool hostHeaderOk(const httplib::Request& req, int port) {
  std::string host = req.get_header_value("Host");
  std::string p = std::to_string(port);
  return host == "127.0.0.1:" + p || host == "localhost:" + p;
}

}  // namespace

namespace {
// SIGINT and SIGTERM may land on any thread (libraries start threads of their own before main),
// so the handler only writes a byte that the stopper thread waits for.
int stopPipe[2] = {-1, -1};
extern "C" void onStopSignal(int) {
  char b = 1;
  [[maybe_unused]] auto n = ::write(stopPipe[1], &b, 1);
}
}  // namespace

int runServe(Core& core, const AssetTable& assets, const HostSettings& settings, const ServeOptions& options) {
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) {
    std::cerr << "Merrowind could not start its stop signal handling.\n";
    return 1;
  }
  struct sigaction sa{};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  EventHub hub;
  BrowserShell shell(hub);
  Bridge bridge(core, shell, settings);
  const std::string token = options.token.empty() ? randomToken() : options.token;

  httplib::Server server;
  server.set_payload_max_length(64u << 20);
  server.set_tcp_nodelay(true);
  int port = options.port;

  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    if (!hostHeaderOk(req, port)) {
      res.status = 403;
      res.set_content("This server answers only at its own address.", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.path.rfind("/__bridge/", 0) == 0 && req.get_header_value("X-Merrowind-Token") != token) {
      res.status = 403;
      res.set_content("missing or wrong token", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Post("/__bridge/invoke", [&](const httplib::Request& req, httplib::Response& res) {
    std::promise<Outcome> done;
    auto result = done.get_future();
    if (!bridge.invokeText(req.body, [&done](Outcome o) { done.set_value(std::move(o)); })) res.status = 400;
    Outcome o = result.get();
    json answer = o.ok ? json{{"ok", true}, {"value", o.value}} : json{{"ok", false}, {"error", o.error}};
    res.set_header("Cache-Control", "no-store");
    res.set_content(answer.dump(), "application/json");
  });

  server.Get("/__bridge/events", [&](const httplib::Request&, httplib::Response& res) {
    auto sub = hub.subscribe();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&hub, sub](size_t, httplib::DataSink& sink) {
          auto frame = hub.next(sub);
          if (!frame) return false;
          return sink.write(frame->data(), frame->size());
        },
        [&hub, sub](bool) { hub.unsubscribe(sub); });
  });

  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    Asset a = assets.resolve(req.path);
    prepareStartDocument(core, a);
    res.set_header("Content-Security-Policy", kContentSecurityPolicy);
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(std::move(a.body), a.contentType);
  });

  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "Merrowind could not listen on 127.0.0.1:" << options.port
              << ". Is another copy running? Choose another port with --port N.\n";
    return 1;
  }

  std::thread stopper([&] {
    char b;
    while (::read(stopPipe[0], &b, 1) < 0 && errno == EINTR) {
    }
    hub.stop();
    server.stop();
  });

  std::cout << "Merrowind is running at http://127.0.0.1:" << port << "/?token=" << token << std::endl;
  bridge.setReadyCallback([] { std::cout << "Merrowind UI ready" << std::endl; });
  server.listen_after_bind();

  // listen ended without a signal (a failure): wake the stopper so it can be joined.
  hub.stop();
  onStopSignal(0);  // wakes the stopper if listening ended for another reason
  stopper.join();
  return 0;
}

}  // namespace mw::host
