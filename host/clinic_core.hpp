#pragma once
// The clinic network's transport: opaque byte packages between the computers of one clinic on
// its own local network, hub discovery, and the facts about that network. It never talks to the
// internet: every connection, datagram and accepted peer is a private IPv4 address.
//
// Frame (one TCP connection carries exactly one exchange: the caller writes one request frame,
// the hub writes one reply frame, both sides close; no version, checksum or keep-alive):
//
//   offset 0  4 bytes   package length, unsigned big-endian, at most 0x4000000 (64 MiB)
//   offset 4  length    the package bytes (an empty package is the four bytes 00 00 00 00)
//
// Discovery datagrams (UDP, payload only, no terminator; receivers read at most 256 bytes, so
// anything longer never matches):
//
//   query   "VORTA-HUB?" followed by the hub tag in UTF-8, sent to 255.255.255.255:<port>
//   answer  "VORTA-HUB!" followed by the same tag, sent back to the asker's address and port
//
// A clinic address is IPv4 in 10.0.0.0/8, 127.0.0.0/8, 172.16.0.0/12 or 192.168.0.0/16;
// every IPv6 address is refused. The addresses this computer offers to others leave out 127.
//
// Everything here blocks: it runs on threads of its own or on a worker pool, never on the
// window's thread or the core's command thread.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "util/result.hpp"

namespace mw::clinic {

using Bytes = std::string;

inline constexpr uint32_t kMaxPackage = 0x4000000;

struct Failure {
  std::string message;
};

// A value or the error text that explains why there is none.
template <class T>
class Result {
 public:
  // Implicit, so that a function returns either its value or a Failure as it is.
  Result(T value) : v_(std::move(value)) {}
  Result(Failure f) : v_(std::move(f)) {}
  explicit operator bool() const { return v_.index() == 0; }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_).message; }

 private:
  std::variant<T, Failure> v_;
};

// --- Frames --------------------------------------------------------------------------------
// "package too big" when over the limit (nothing written), else the system's error text.
Status write_frame(int fd, std::string_view package);
// The length prefix is checked against the limit before anything is allocated or read further.
Result<Bytes> read_frame(int fd);
// The two halves of read_frame, for a reader that decides between them whether to go on.
Result<uint32_t> read_frame_length(int fd);
Result<Bytes> read_frame_body(int fd, uint32_t length);

// --- Base64 across the boundary to the UI ---------------------------------------------------
std::string b64_encode(std::string_view bytes);
// Tolerant: white space anywhere is dropped and "=" counts as a pad wherever it stands in its
// group of four. A wrong length or a foreign character is "bad base64".
Result<Bytes> b64_decode(std::string_view text);

// --- Addresses and time limits --------------------------------------------------------------
bool isClinicAddress(const in_addr& address);
// Trims the text and parses it: "not an address", or "refused: not a private clinic address".
Result<in_addr> parseClinicAddress(std::string_view text);
std::string addressText(const in_addr& address);

struct CallTimeouts {
  uint64_t connectMs;  // the effective limit, but never more than 4 s
  uint64_t ioMs;       // the effective limit: the given one, raised to 500 ms
};
CallTimeouts callTimeouts(uint64_t limitMs);

// --- Calling a hub --------------------------------------------------------------------------
Result<Bytes> call(std::string_view address, uint16_t port, std::string_view request, uint64_t timeoutMs);

// --- Serving --------------------------------------------------------------------------------
// Written once, to true, by the hub's owner; read by the hub's threads before each wait.
using StopFlag = std::shared_ptr<std::atomic<bool>>;
// Called with the peer's dotted address and the request; answers the reply package. It runs on
// the connection's own thread and may run on several at once.
using RequestHandler = std::function<Bytes(const std::string& peer, Bytes request)>;
// Starts `work` on a thread of its own; throws std::system_error when the system has no thread
// to give (tests pass one that does so on purpose).
using StartThread = std::function<void(std::function<void()> work)>;
void startDetached(std::function<void()> work);

// What one hostile computer on the network may make the hub hold. Beyond a connection cap a new
// connection is closed at once; the frames on the wire stay the same.
struct ServeLimits {
  size_t maxConnections = 32;                             // connections being served at once
  uint64_t maxBufferedBytes = uint64_t(2) * kMaxPackage;  // request bytes held at once, in total
  std::chrono::milliseconds ioTimeout{60000};             // per write of a reply
  size_t maxPerPeer = 4;                                  // connections of one address at once
  uint64_t maxBufferedPerPeer = kMaxPackage;              // request bytes one address holds at once
  std::chrono::milliseconds headerTimeout{5000};          // from the accept to the whole length prefix
  // After the prefix the package must arrive at this rate or faster (after a grace period), so a
  // frame that announces 64 MiB and trickles holds its connection seconds, not hours.
  uint64_t minBytesPerSecond = 64 * 1024;
  std::chrono::milliseconds bodyGrace{5000};
};

// The counts behind ServeLimits, shared by every hub of one owner so that the caps hold across
// restarts. Bytes are taken as they arrive, never for a whole announced length at once.
class ServeBudget {
 public:
  explicit ServeBudget(ServeLimits limits) : limits_(limits) {}
  const ServeLimits& limits() const { return limits_; }
  bool admitConnection(const std::string& peer);
  void endConnection(const std::string& peer);
  bool reserveBytes(const std::string& peer, uint64_t n);
  void releaseBytes(const std::string& peer, uint64_t n);
  size_t connections() const;
  uint64_t bufferedBytes() const;

 private:
  struct PerPeer {
    size_t connections = 0;
    uint64_t bytes = 0;
  };
  ServeLimits limits_;
  mutable std::mutex mutex_;
  size_t connections_ = 0;
  uint64_t bytes_ = 0;
  std::map<std::string, PerPeer> peers_;
};

struct ServeOptions {
  std::shared_ptr<ServeBudget> budget;  // none: a budget of the default limits for this hub alone
  StartThread startThread;              // none: startDetached
  std::function<void()> onClosed;       // runs once the listener is closed after a stop
};

// Listens on 0.0.0.0:<port> and returns at once; an accept thread then serves until `stop` is
// set (seen within about 100 ms). Connections already accepted are still answered after a stop.
Status serve(uint16_t port, StopFlag stop, RequestHandler handler, const ServeOptions& options = {});

// --- Discovery ------------------------------------------------------------------------------
// Answers queries for `tag` on UDP <port> until `stop` is set (seen within about 500 ms). Ends
// silently when the port cannot be bound.
void discovery_responder(uint16_t port, const std::string& tag, const StopFlag& stop);
// The responder's two halves, for an owner that binds the port before it starts the thread:
// the bound socket (-1 when the port cannot be bound), and the answering loop, which closes it.
int openDiscoveryPort(uint16_t port);
void answerDiscovery(int fd, const std::string& tag, const StopFlag& stop);
// Broadcasts one query and listens for the whole `listening` time: the hubs in the order of
// their first answer, each once.
std::vector<std::string> discover(uint16_t port, std::string_view tag, std::chrono::milliseconds listening);

// --- Network facts --------------------------------------------------------------------------
// This computer's private addresses, found by asking the system which local address it would
// use towards 192.168.0.1, 192.168.1.1, 10.0.0.1 and 172.16.0.1 (no datagram is sent).
std::vector<std::string> lan_addrs();
// "secure", "open", "wired" or "unknown" for the Wi-Fi this computer uses.
std::string wifi_security();
// The rules for the two report texts wifi_security reads: macOS's `system_profiler
// SPAirPortDataType`, and NetworkManager's `nmcli -t -f ACTIVE,SECURITY device wifi list`.
std::string classifyAirportReport(std::string_view report);
std::string classifyNmcliWifi(std::string_view terse);

}  // namespace mw::clinic
