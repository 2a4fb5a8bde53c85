#pragma once
// A small HTTP/1.1 server for serve mode, on one thread that never blocks: every connection is
// a buffer in one poll loop, so slow or idle connections cost a descriptor and no worker, and a
// page's call is read the moment its bytes arrive.
//
// What it accepts (anything else is answered 400, 405, 411, 413, 431 or 503 and closed):
//   request line   METHOD SP target SP HTTP/1.0|HTTP/1.1 CRLF
//   headers        at most 16 KB in all, ending in an empty line, within 10 s of the
//                  connection's first byte (or of its previous answer)
//   body           only with Content-Length (no chunked bodies), at most maxBody bytes, arriving
//                  at 64 KB/s or faster after the headers (with 10 s of grace)
// Keep-alive as in HTTP/1.1; an idle connection is closed after 60 s.
//
// Per peer address at most maxPerPeer connections are held; beyond that, or beyond
// maxConnections in all, the connection that has waited longest without a whole request is
// closed to make room, so a crowd of slow connections can never keep a prompt one out.
//
// A handler answers once, from any thread. An answer may instead open an event stream: the
// connection then stays open and receives every frame broadcast() sends, outside any worker.
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mw::host {

struct HttpRequest {
  std::string method;
  std::string target;                         // path and query as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool eventStream = false;  // send the headers, then keep the connection for broadcast()
};

using Respond = std::function<void(HttpResponse)>;
using HttpHandler = std::function<void(HttpRequest&& request, Respond respond)>;

struct HttpLimits {
  size_t maxConnections = 512;
  size_t maxPerPeer = 64;
  size_t maxHeaderBytes = 16 * 1024;
  size_t maxBody = size_t(64) << 20;
  uint64_t maxBodiesInFlight = uint64_t(256) << 20;  // announced body bytes held at once, in total
  std::chrono::milliseconds headerTimeout{10'000};
  std::chrono::milliseconds idleTimeout{60'000};
  std::chrono::milliseconds bodyGrace{10'000};
  uint64_t minBodyBytesPerSecond = 64 * 1024;
  size_t maxStreamBacklog = size_t(8) << 20;  // unsent event bytes before a stream is dropped
};

class HttpServer {
 public:
  HttpServer(HttpHandler handler, HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1:<port> (0: any free port); the port, or 0 when it cannot listen.
  uint16_t listenLoopback(uint16_t port);
  // Serves until stop(); returns then.
  void run();
  // From any thread.
  void stop();
  // Sends the bytes to every open event stream, from any thread.
  void broadcast(std::string frame);

  struct Counts {
    size_t connections, streams;
  };
  Counts counts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mw::host
