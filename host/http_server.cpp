/*
 * Carries each connection through reading a request, waiting for the handler's answer and sending
 * it, all on the thread that calls run. Input from readFrom goes to advance, which parses it and
 * calls the handler; the answer comes back through a locked list and a wake-up, and takeAnswers
 * turns it into output for writeTo. Other threads do not touch the connections, so these need no
 * lock. listenLoopback has to come before run, and run must have returned before the server is
 * destroyed.
 */
#include "http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <mutex>

namespace mw::host {
namespace {

using Clock = std::chrono::steady_clock;

const char* reasonOf(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// Head leads to Body even when the body is empty, then to Answering, and from there back to Head,
// on to Stream or to the close. A refused request goes straight to Answering.
enum class Phase { Head, Body, Answering, Stream };

struct Conn {
  int fd = -1;
  uint32_t peer = 0;
  Phase phase = Phase::Head;
  std::string in;
  std::string out;
  size_t outPos = 0;
  Clock::time_point phaseStart;    // when this phase began (for a request: its first byte)
  Clock::time_point lastProgress;  // the last byte written
  Clock::time_point bodyDeadline;
  HttpRequest request;
  size_t bodyLength = 0;
  // Nonzero only while a body is still arriving; continueBody or close gives it back, so that
  // bodiesInFlight stays the sum over all connections.
  uint64_t reserved = 0;  // body bytes counted against maxBodiesInFlight
  bool keepAlive = true;
  bool closeWhenSent = false;
};

}  // namespace

struct HttpServer::Impl {
  HttpHandler handler;
  HttpLimits limits;
  int listener = -1;
  int wake = -1;
  std::atomic<bool> stopping{false};

  // Filled from any thread, taken by the loop.
  std::mutex mutex;
  std::vector<std::pair<uint64_t, HttpResponse>> answers;
  std::vector<std::string> frames;
  Counts counted{0, 0};

  // The loop's own.
  std::map<uint64_t, Conn> conns;
  // Ids are not reused, unlike descriptors, so an answer that comes after its connection closed
  // finds nothing in conns instead of reaching a newer client.
  uint64_t nextId = 1;
  uint64_t bodiesInFlight = 0;
  Clock::time_point lastKeepAlive = Clock::now();

  // Several pokes before the loop reads merge into one wake-up, which is enough because
  // takeAnswers empties both lists.
  void poke() {
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
  }

  void close(uint64_t id) {
    auto it = conns.find(id);
    if (it == conns.end()) return;
    bodiesInFlight -= it->second.reserved;
    ::close(it->second.fd);
    conns.erase(it);
  }

  // The connection that has waited longest for a whole request (of `peer` only, when given):
  // the one to let go when room is needed. Connections being answered or streaming stay.
  std::optional<uint64_t> oldestWaiting(std::optional<uint32_t> peer) {
    std::optional<uint64_t> best;
    Clock::time_point bestStart{};
    for (auto& [id, c] : conns) {
      if (c.phase != Phase::Head && c.phase != Phase::Body) continue;
      if (peer && c.peer != *peer) continue;
      if (!best || c.phaseStart < bestStart) best = id, bestStart = c.phaseStart;
    }
    return best;
  }

  void accept() {
    for (;;) {
      sockaddr_in sa{};
      socklen_t len = sizeof sa;
      int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // Out of descriptors: let the longest-waiting connection go, or the listener stays
        // readable and the loop would spin.
        if (errno == EMFILE || errno == ENFILE)
          if (auto victim = oldestWaiting(std::nullopt)) {
            close(*victim);
            continue;
          }
        return;
      }
      const uint32_t peer = sa.sin_addr.s_addr;
      size_t fromPeer = 0;
      for (auto& [id, c] : conns) fromPeer += c.peer == peer;
      bool room = true;
      if (fromPeer >= limits.maxPerPeer) {
        if (auto victim = oldestWaiting(peer)) close(*victim);
        else room = false;
      }
      if (room && conns.size() >= limits.maxConnections) {
        if (auto victim = oldestWaiting(std::nullopt)) close(*victim);
        else room = false;
      }
      if (!room) {
        ::close(fd);
        continue;
      }
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Conn c;
      c.fd = fd;
      c.peer = peer;
      c.phaseStart = c.lastProgress = Clock::now();
      // A prompt client's request is already here: read it now, so that it is no longer a
      // waiting connection when room is made for the next one.
      const uint64_t id = nextId++;
      readFrom(id, conns.emplace(id, std::move(c)).first->second);
    }
  }

  void queue(Conn& c, const HttpResponse& r) {
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reasonOf(r.status) + "\r\n";
    for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
    if (r.eventStream) {
      head += "Connection: close\r\n\r\n";
    } else {
      head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
      if (!c.keepAlive) head += "Connection: close\r\n";
      head += "\r\n";
    }
    c.out += head;
    c.out += r.body;
    c.lastProgress = Clock::now();
  }

  // An answer the server gives by itself; the connection closes after it.
  void refuse(Conn& c, int status, const std::string& text) {
    // Set before queue, which writes the Connection header from keepAlive. After a refused request
    // the start of the next one is not known, and Answering stops the loop from asking for more
    // input.
    c.keepAlive = false;
    c.closeWhenSent = true;
    c.phase = Phase::Answering;
    queue(c, HttpResponse{status, {{"Content-Type", "text/plain; charset=utf-8"}}, text, false});
  }

  void startHead(Conn& c) {
    c.phase = Phase::Head;
    c.bodyLength = 0;
    c.request = HttpRequest{};
    c.phaseStart = Clock::now();
  }

  // Headers complete in c.in: parse them and move on to the body or the handler.
  bool parseHead(uint64_t id, Conn& c, size_t headEnd) {
    std::string_view head(c.in.data(), headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    // "GET /a HTTP/1.1" has its first blank at 3 and its last at 6, so the target is the 2
    // characters from 4 on. A single blank makes both positions equal and is refused.
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 == sp1) return refuse(c, 400, "malformed request line"), false;
    c.request.method = std::string(line.substr(0, sp1));
    c.request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    std::string_view version = line.substr(sp2 + 1);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return refuse(c, 400, "only HTTP/1.0 and HTTP/1.1"), false;
    size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      if (end == std::string_view::npos) end = head.size();
      std::string_view h = head.substr(pos, end - pos);
      size_t colon = h.find(':');
      if (colon == std::string_view::npos || colon == 0) return refuse(c, 400, "malformed header"), false;
      c.request.headers[lower(std::string(h.substr(0, colon)))] = trim(h.substr(colon + 1));
      pos = end + 2;
    }
    c.in.erase(0, headEnd + 4);
    const std::string connection = lower(c.request.header("connection"));
    c.keepAlive = version == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
    if (c.request.headers.count("transfer-encoding")) return refuse(c, 411, "send the body with a Content-Length"), false;
    size_t length = 0;
    if (auto cl = c.request.header("content-length"); !cl.empty()) {
      // Only digits from start to end pass: "12x" stops short of the end, "+5" and "-5" do not
      // parse, and a number too large for size_t sets ec.
      auto [p, ec] = std::from_chars(cl.data(), cl.data() + cl.size(), length);
      if (ec != std::errc() || p != cl.data() + cl.size()) return refuse(c, 400, "malformed Content-Length"), false;
    }
    if (length > limits.maxBody) return refuse(c, 413, "the body is larger than any call may be"), false;
    // The subtraction cannot wrap, because a body is admitted only if it fits in what is left.
    // With the defaults four announced bodies of 64 MB fill the 256 MB; a further one of 1 byte
    // gets 503, while a request without a body still passes.
    if (length > limits.maxBodiesInFlight - bodiesInFlight)
      return refuse(c, 503, "busy: too many large calls at once, try again in a moment"), false;
    c.reserved = length;
    bodiesInFlight += length;
    c.bodyLength = length;
    c.phase = Phase::Body;
    // At the default rate a body of 1,048,576 bytes gets 1,048,576 * 1000 / 65,536 = 16,000 ms, so
    // 26 s with the grace. The rate must not be zero.
    const auto perByte = std::chrono::milliseconds(length * 1000 / limits.minBodyBytesPerSecond);
    c.bodyDeadline = Clock::now() + limits.bodyGrace + perByte;
    return continueBody(id, c);
  }

  // Waits until the whole body is there. Bytes after it stay in c.in as the start of the next
  // request, which takeAnswers picks up once this one is answered.
  bool continueBody(uint64_t id, Conn& c) {
    if (c.in.size() < c.bodyLength) return true;
    c.request.body = c.in.substr(0, c.bodyLength);
    c.in.erase(0, c.bodyLength);
    bodiesInFlight -= c.reserved;
    c.reserved = 0;
    c.phase = Phase::Answering;
    HttpRequest request = std::move(c.request);
    c.request = HttpRequest{};
    // The handler runs on the loop's thread, so while it works no other connection moves; long
    // work belongs on another thread, which may call respond later. The callback carries the id
    // because the Conn may be gone by then, and it points into the server, so it must not be
    // called after the server is destroyed.
    handler(std::move(request), [this, id](HttpResponse r) {
      {
        std::lock_guard lock(mutex);
        answers.emplace_back(id, std::move(r));
      }
      poke();
    });
    return true;
  }

  // After a read: move the connection on as far as its bytes allow.
  void advance(uint64_t id, Conn& c) {
    if (c.phase == Phase::Head) {
      size_t end = c.in.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (c.in.size() > limits.maxHeaderBytes) refuse(c, 431, "the request headers are too large");
        return;
      }
      // A whole head can arrive in one read, end included, so the limit has to be checked here as
      // well as while the end is still missing.
      if (end > limits.maxHeaderBytes) return refuse(c, 431, "the request headers are too large");
      parseHead(id, c, end);
    } else if (c.phase == Phase::Body) {
      continueBody(id, c);
    }
  }

  void readFrom(uint64_t id, Conn& c) {
    char buf[64 * 1024];
    for (;;) {
      ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        if (c.phase == Phase::Stream) continue;  // a stream's reader has nothing to say
        if (c.phase == Phase::Head && c.in.empty()) c.phaseStart = Clock::now();  // the request's first byte
        c.in.append(buf, size_t(n));
        if (c.in.size() > limits.maxHeaderBytes + c.bodyLength + sizeof buf) break;  // enough for now
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return close(id);
      break;
    }
    advance(id, c);
  }

  void writeTo(uint64_t id, Conn& c) {
    while (c.outPos < c.out.size()) {
      // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE, which by
      // default ends the process, instead of just returning an error.
      ssize_t n = ::send(c.fd, c.out.data() + c.outPos, c.out.size() - c.outPos, MSG_NOSIGNAL);
      if (n > 0) {
        c.outPos += size_t(n);
        c.lastProgress = Clock::now();
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
      return close(id);
    }
    c.out.clear();
    c.outPos = 0;
    if (c.closeWhenSent) return close(id);
  }

  void takeAnswers() {
    std::vector<std::pair<uint64_t, HttpResponse>> ready;
    std::vector<std::string> sent;
    {
      // Both lists are swapped out so that the lock is free below: advance may call a handler that
      // answers at once, and respond takes the same mutex.
      std::lock_guard lock(mutex);
      ready.swap(answers);
      sent.swap(frames);
    }
    for (auto& [id, r] : ready) {
      auto it = conns.find(id);
      if (it == conns.end()) continue;  // gone while it was being answered
      Conn& c = it->second;
      queue(c, r);
      if (r.eventStream) {
        c.phase = Phase::Stream;
        continue;
      }
      if (!c.keepAlive) {
        c.closeWhenSent = true;
        continue;
      }
      // One request per connection is with the handler at a time, so answers leave in the order
      // the requests came. startHead has to come before advance, which looks for headers only in
      // phase Head.
      startHead(c);
      if (!c.in.empty()) advance(id, c);  // a request sent right behind the last one
    }
    const bool keepAlive = Clock::now() - lastKeepAlive > std::chrono::seconds(15);
    // A line starting with a colon is a comment in the event stream format, so readers skip it.
    // Written about every 15 s, it also keeps lastProgress of a quiet stream inside the idle limit
    // of expire.
    if (keepAlive) lastKeepAlive = Clock::now(), sent.push_back(": keep-alive\n\n");
    if (sent.empty()) return;
    std::vector<uint64_t> tooSlow;
    for (auto& [id, c] : conns) {
      if (c.phase != Phase::Stream) continue;
      for (const auto& f : sent) c.out += f;
      if (c.out.size() - c.outPos > limits.maxStreamBacklog) tooSlow.push_back(id);
    }
    for (auto id : tooSlow) close(id);
  }

  // By default a connection may wait 60 s with nothing received, but only 10 s once part of a head
  // is there. One that waits for its handler with nothing to send has no limit, so slow work is
  // not cut off. Ids are collected first because close erases from conns.
  void expire() {
    const auto now = Clock::now();
    std::vector<uint64_t> late;
    for (auto& [id, c] : conns) {
      bool over = false;
      if (c.phase == Phase::Head)
        over = now - c.phaseStart > (c.in.empty() ? limits.idleTimeout : limits.headerTimeout);
      else if (c.phase == Phase::Body)
        over = now > c.bodyDeadline;
      // A reader that takes nothing of an answer for a minute is gone.
      if (c.outPos < c.out.size() && now - c.lastProgress > limits.idleTimeout) over = true;
      if (over) late.push_back(id);
    }
    for (auto id : late) close(id);
  }

  void loop() {
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    while (!stopping.load()) {
      fds.clear();
      ids.clear();
      fds.push_back({listener, POLLIN, 0});
      fds.push_back({wake, POLLIN, 0});
      for (auto& [id, c] : conns) {
        short events = 0;
        // While the handler works, further input is left in the socket. A stream is still polled
        // for input, because that is how the loop notices that its reader has closed.
        if (c.phase != Phase::Answering) events |= POLLIN;
        if (c.outPos < c.out.size()) events |= POLLOUT;
        fds.push_back({c.fd, events, 0});
        ids.push_back(id);
      }
      ::poll(fds.data(), fds.size(), 500);
      // The counter is reset before takeAnswers swaps the lists. An answer added in between costs
      // at worst one needless round; in the other order its wake-up could be lost.
      if (fds[1].revents & POLLIN) {
        uint64_t n;
        [[maybe_unused]] auto r = ::read(wake, &n, sizeof n);
      }
      for (size_t i = 0; i < ids.size(); ++i) {
        const short ev = fds[i + 2].revents;
        if (!ev) continue;
        auto it = conns.find(ids[i]);
        if (it == conns.end()) continue;
        if (ev & (POLLERR | POLLNVAL)) {
          close(ids[i]);
          continue;
        }
        if (ev & POLLOUT) writeTo(ids[i], it->second);
        // writeTo may have closed and erased the connection, so it has to be looked up again.
        it = conns.find(ids[i]);
        if (it != conns.end() && (ev & (POLLIN | POLLHUP))) readFrom(ids[i], it->second);
      }
      takeAnswers();
      // Answers queued above go out at once where the socket takes them.
      std::vector<uint64_t> pending;
      for (auto& [id, c] : conns)
        if (c.outPos < c.out.size()) pending.push_back(id);
      for (auto id : pending)
        if (auto it = conns.find(id); it != conns.end()) writeTo(id, it->second);
      expire();
      if (fds[0].revents & POLLIN) accept();
      {
        std::lock_guard lock(mutex);
        counted = {conns.size(), size_t(std::count_if(conns.begin(), conns.end(),
                                                      [](auto& e) { return e.second.phase == Phase::Stream; }))};
      }
    }
    for (auto& [id, c] : conns) ::close(c.fd);
    conns.clear();
  }
};

HttpServer::HttpServer(HttpHandler handler, HttpLimits limits) : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->limits = limits;
  impl_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HttpServer::~HttpServer() {
  if (impl_->listener >= 0) ::close(impl_->listener);
  if (impl_->wake >= 0) ::close(impl_->wake);
}

// With port 0 the system picks one, and getsockname writes it into sa, so the real port is
// returned either way. The socket must not block, because accept keeps taking connections until
// none is left.
uint16_t HttpServer::listenLoopback(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    ::close(fd);
    return 0;
  }
  impl_->listener = fd;
  return ntohs(sa.sin_port);
}

void HttpServer::run() { impl_->loop(); }

// The flag is set before the poke, so that the woken loop sees it; the poke saves waiting out the
// 500 ms of poll. The flag is not cleared again, so a stopped server cannot be run a second time.
void HttpServer::stop() {
  impl_->stopping = true;
  impl_->poke();
}

// The bytes go out as given, so the caller supplies the event framing. A frame reaches the streams
// open when the loop takes it and is not kept for later ones.
void HttpServer::broadcast(std::string frame) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->frames.push_back(std::move(frame));
  }
  impl_->poke();
}

// Gives the copy that the loop renews once per round, since conns itself may be read only on the
// loop's thread.
HttpServer::Counts HttpServer::counts() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->counted;
}

}  // namespace mw::host
