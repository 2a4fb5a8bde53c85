/*
 * Carries packages between clinic machines over TCP and lets them find each other by UDP
 * broadcast, using IPv4 addresses that isClinicAddress accepts. A caller uses `call`, which
 * connects, writes one frame and reads one back; `serve` accepts connections on one thread and
 * gives each admitted one its own, where the request is read, passed to the handler and answered.
 * Those threads share one ServeBudget, which limits connections and buffered bytes overall and per
 * peer. `discover` broadcasts a query that answerDiscovery replies to when the tags match. The
 * rest decodes Base64 and reports this machine's network addresses and Wi-Fi protection.
 */
#include "clinic_core.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "util/base64.hpp"

// POSIX leaves this declaration to the program; programOutput copies the list to build a child's
// environment.
extern char** environ;

namespace mw::clinic {
namespace {

using Clock = std::chrono::steady_clock;

// The tag follows directly after these ten bytes. Query and answer differ in the last character,
// so a responder does not take another's answer for a query.
constexpr std::string_view kQuery = "VORTA-HUB?";
constexpr std::string_view kAnswer = "VORTA-HUB!";
// With a ten-byte prefix this leaves 246 bytes for the tag; a longer tag would never match.
constexpr size_t kDatagramMax = 256;

// Base64 digits are 0..63; the other values mark what is not a digit.
constexpr uint8_t kPad = 64, kSpace = 65, kForeign = 66;

std::string systemError(int err) { return std::error_code(err, std::generic_category()).message(); }
// Call this straight after the failing call, since a later one may overwrite errno.
std::string lastError() { return systemError(errno); }

// Closes a socket on every way out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // The source is left at -1, so just one of the two objects closes the descriptor.
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  int get() const { return fd_; }
  // Hands the descriptor to the caller, who must close it from then on.
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// 1500 ms becomes 1 s and 500000 µs. Zero gives an all-zero timeval, which the socket options read
// as no time-out at all.
timeval toTimeval(uint64_t ms) {
  timeval tv{};
  tv.tv_sec = time_t(ms / 1000);
  tv.tv_usec = suseconds_t((ms % 1000) * 1000);
  return tv;
}

// These time-outs apply to each single send or receive, not to a whole frame.
bool setTimeouts(int fd, uint64_t ms) {
  timeval tv = toTimeval(ms);
  return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 &&
         setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool setBlocking(int fd, bool blocking) {
  // The current flags are read first so that changing this one leaves the others as they were.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

// Reads exactly `n` bytes; a short read is an error, never a partial package.
Status readExactly(int fd, char* out, size_t n) {
  // One recv may return just part of what was asked for, so the loop continues from `done`. An
  // interrupted call is repeated; an expired receive time-out counts as an error and ends the
  // read.
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::recv(fd, out + done, n - done, 0);
    if (got > 0) {
      done += size_t(got);
    } else if (got == 0) {
      return Status::failure("the connection closed before the whole package arrived");
    } else if (errno != EINTR) {
      return Status::failure(lastError());
    }
  }
  return Status::success();
}

bool sameBytes(const char* data, size_t n, std::string_view prefix, std::string_view tag) {
  // The length is compared first, so the two memcmp calls stay inside the received bytes. With the
  // tag "A", exactly eleven bytes can match.
  return n == prefix.size() + tag.size() && std::memcmp(data, prefix.data(), prefix.size()) == 0 &&
         std::memcmp(data + prefix.size(), tag.data(), tag.size()) == 0;
}

// `address` is already in network byte order, while `port` is given in host order and converted
// here.
sockaddr_in ipv4(in_addr address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr = address;
  sa.sin_port = htons(port);
  return sa;
}

sockaddr_in anyIpv4(uint16_t port) { return ipv4(in_addr{htonl(INADDR_ANY)}, port); }

bool isLanAddress(const in_addr& address) {
  uint32_t a = ntohl(address.s_addr);
  // Loopback counts as a clinic address but is useless to another machine, so it is left out here.
  return isClinicAddress(address) && (a >> 24) != 127;
}

// Waits until `fd` is readable or `deadline` passes: false on the deadline or an error.
bool readableBy(int fd, Clock::time_point deadline) {
  for (;;) {
    // Rounding up keeps a remainder of 0.4 ms from becoming 0 and ending the wait early. The time
    // left is worked out afresh on each turn, so interruptions do not lengthen the total wait.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, int(std::min<int64_t>(left, 1000)));
    // A closed or failed connection also wakes poll; the recv that follows reports it.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// Reads one request frame under the limits: the prefix within the header time, then the
// package at the minimum rate, its bytes taken from the budget as they arrive.
std::optional<Bytes> readRequest(int fd, const std::string& peer, ServeBudget& budget, uint64_t& held) {
  // `held` counts what has been reserved so far, and the exits below leave it standing:
  // serveConnection gives it back. `minBytesPerSecond` must not be zero, since the deadlines
  // divide by it.
  const ServeLimits& limits = budget.limits();
  char header[4];
  size_t got = 0;
  // One deadline covers all four bytes, so sending them one at a time gains no extra time.
  const auto headerDeadline = Clock::now() + limits.headerTimeout;
  while (got < 4) {
    if (!readableBy(fd, headerDeadline)) return std::nullopt;
    ssize_t n = ::recv(fd, header + got, 4 - got, 0);
    if (n <= 0 && !(n < 0 && errno == EINTR)) return std::nullopt;
    if (n > 0) got += size_t(n);
  }
  uint32_t length;
  std::memcpy(&length, header, 4);
  length = ntohl(length);
  // Refused before any memory is reserved. A length of zero is valid and skips the loop, giving an
  // empty package.
  if (length > kMaxPackage) return std::nullopt;

  constexpr size_t kChunk = 1 << 20;
  Bytes package;
  const auto bodyStart = Clock::now();
  while (package.size() < length) {
    // By now at least minBytesPerSecond × (time since the prefix − grace) must have come.
    const auto due = bodyStart + limits.bodyGrace +
                     std::chrono::milliseconds((package.size() + 1) * 1000 / limits.minBytesPerSecond);
    // Space is reserved a chunk at a time, so the prefix alone cannot claim the full size. A
    // prefix announcing 3 MB reserves 1 MB, and the next only after the first has arrived.
    const size_t want = std::min<size_t>(kChunk, length - package.size());
    if (!budget.reserveBytes(peer, want)) return std::nullopt;
    // Counted straight after the reservation, before the buffer grows, so the total to give back
    // is right on any exit.
    held += want;
    const size_t at = package.size();
    package.resize(at + want);
    size_t filled = 0;
    while (filled < want) {
      // `due` accounts for the bytes before this chunk and `filled` for those within it, so the
      // deadline moves only as data arrives. At a minimum of 1000 bytes per second, 500 more bytes
      // earn 500 ms more.
      if (!readableBy(fd, due + std::chrono::milliseconds(filled * 1000 / limits.minBytesPerSecond)))
        return std::nullopt;
      ssize_t n = ::recv(fd, package.data() + at + filled, want - filled, 0);
      if (n == 0 || (n < 0 && errno != EINTR)) return std::nullopt;
      if (n > 0) filled += size_t(n);
    }
  }
  return package;
}

void serveConnection(int raw, const std::string& peer, const RequestHandler& handler, ServeBudget& budget) {
  // Takes over the socket of a connection that admitConnection has already counted.
  Fd conn(raw);
  uint64_t held = 0;
  struct Admitted {
    ServeBudget& budget;
    const std::string& peer;
    uint64_t& held;
    // Runs on every way out of the function. `held` is a reference, so the destructor sees the
    // final count and returns exactly what readRequest reserved.
    ~Admitted() {
      budget.releaseBytes(peer, held);
      budget.endConnection(peer);
    }
  } admitted{budget, peer, held};

  // Accepted sockets do not take over the listener's non-blocking mode; only the reply's time-out.
  if (!setTimeouts(conn.get(), uint64_t(budget.limits().ioTimeout.count()))) return;
  // A request that is late, cut short, too big or over the budget gets no answer; the connection
  // just closes.
  auto request = readRequest(conn.get(), peer, budget, held);
  if (!request) return;
  Bytes reply;
  try {
    reply = handler(peer, std::move(*request));
  } catch (const std::exception&) {
    return;  // no reply: the caller sees the connection close
  }
  (void)write_frame(conn.get(), reply);
}

// Runs a program and collects its standard output; nothing when it cannot start, fails, or
// takes longer than `limit`.
std::optional<std::string> programOutput(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  int out[2];
  // Close-on-exec keeps other programs started meanwhile from inheriting the pipe. The dup2 below
  // gives the child a standard output without that flag.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  Fd readEnd(out[0]);
  Fd writeEnd(out[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  // The reports are read in their untranslated form.
  std::vector<std::string> envText;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "LC_ALL=", 7) != 0 && std::strncmp(*e, "LANG=", 5) != 0) envText.emplace_back(*e);
  // LC_ALL overrides the other locale variables, so those may stay in the list. The classifiers
  // below search for English words and depend on this.
  envText.emplace_back("LC_ALL=C");
  std::vector<char*> envp;
  // These pointers lead into the strings of `envText`, so that list must be complete before this
  // loop and unchanged until the spawn.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  // posix_spawnp wants writable strings, hence the copy. `argv` must hold at least the program
  // name, which is then searched for in PATH.
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to close its own write end, or the read below would never see the end of the
  // output, even after the child exits.
  writeEnd.reset();
  if (spawned != 0) return std::nullopt;

  std::string text;
  // Becomes true only at the end of the stream. Hitting the deadline, a read error or the size cap
  // leaves it false, and the text is then thrown away.
  bool complete = false;
  auto deadline = Clock::now() + limit;
  constexpr size_t kOutputMax = 1 << 20;
  while (text.size() < kOutputMax) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{readEnd.get(), POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
    char chunk[4096];
    ssize_t n = ::read(readEnd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    text.append(chunk, size_t(n));
  }
  // The kill comes before the wait, which could otherwise block on a program that is still
  // running.
  if (!complete) ::kill(pid, SIGKILL);
  int status = 0;
  // Waiting also after a kill collects the child, so it does not linger as a zombie.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 may be.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

}  // namespace

// --- Frames --------------------------------------------------------------------------------

Status write_frame(int fd, std::string_view package) {
  if (package.size() > kMaxPackage) return Status::failure("package too big");
  // The prefix is the package length in network byte order: a 5-byte package goes out as 00 00 00
  // 05 and then its bytes, 9 in total.
  uint32_t n = htonl(uint32_t(package.size()));
  char header[4];
  std::memcpy(header, &n, 4);
  // The prefix and the package go out in one system call where they fit, so a small frame is
  // one segment on the wire; partial writes are resumed where they stopped.
  size_t sent = 0;
  const size_t total = 4 + package.size();
  while (sent < total) {
    iovec parts[2];
    int count = 0;
    if (sent < 4) parts[count++] = {header + sent, 4 - sent};
    // `sent` counts over prefix and package together. After 2 bytes, the last 2 of the prefix and
    // the whole package remain; after 10, the package continues from its byte 6.
    size_t bodyDone = sent > 4 ? sent - 4 : 0;
    // An empty package adds no second part, so just the prefix is sent.
    if (bodyDone < package.size())
      parts[count++] = {const_cast<char*>(package.data()) + bodyDone, package.size() - bodyDone};
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = size_t(count);
    // Without MSG_NOSIGNAL, writing to a connection the other side has closed would raise SIGPIPE,
    // which by default ends the process. This way it comes back as an error.
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::failure(lastError());
    }
    sent += size_t(n);
  }
  return Status::success();
}

Result<uint32_t> read_frame_length(int fd) {
  char header[4];
  if (auto s = readExactly(fd, header, 4); !s) return Failure{s.message};
  uint32_t n;
  std::memcpy(&n, header, 4);
  n = ntohl(n);
  // Tested here so that read_frame_body does not allocate for an oversized length.
  if (n > kMaxPackage) return Failure{"package too big"};
  return n;
}

Result<Bytes> read_frame_body(int fd, uint32_t length) {
  // Allocates the full length at once, so pass a length that read_frame_length has accepted.
  Bytes package(length, '\0');
  if (auto s = readExactly(fd, package.data(), length); !s) return Failure{s.message};
  return package;
}

Result<Bytes> read_frame(int fd) {
  auto length = read_frame_length(fd);
  if (!length) return Failure{length.error()};
  return read_frame_body(fd, *length);
}

// --- Base64 ---------------------------------------------------------------------------------

std::string b64_encode(std::string_view bytes) { return base64Encode(bytes); }

// White space may stand anywhere and is ignored. The remaining characters, pads included, must
// come in groups of four.
Result<Bytes> b64_decode(std::string_view text) {
  // Built on the first call and then reused; the language makes this initialization safe across
  // threads.
  static const std::array<uint8_t, 256> value = [] {
    std::array<uint8_t, 256> v{};
    v.fill(kForeign);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (uint8_t i = 0; i < 64; ++i) v[uint8_t(alphabet[i])] = i;
    v['='] = kPad;
    for (char c : {' ', '\t', '\n', '\f', '\r'}) v[uint8_t(c)] = kSpace;
    return v;
  }();
  size_t digits = 0;
  for (char c : text) digits += value[uint8_t(c)] != kSpace;
  if (digits % 4 != 0) return Failure{"bad base64"};

  // Sized for text without pads and cut to the bytes really written at the end.
  Bytes out(digits / 4 * 3, '\0');
  size_t written = 0;
  uint32_t group = 0;
  int inGroup = 0, pads = 0;
  for (char c : text) {
    uint8_t v = value[uint8_t(c)];
    if (v == kSpace) continue;
    if (v == kForeign) return Failure{"bad base64"};
    if (v == kPad) ++pads;
    // Each digit adds six bits and a pad adds zeros. "TWE=" gives 19, 22, 4 and a pad, so the
    // group is 0x4D6100; with one pad the first two bytes, "Ma", are kept.
    group = (group << 6) | (v == kPad ? 0u : v);
    if (++inGroup < 4) continue;
    // A group with one pad holds two bytes, with two or more one byte.
    out[written++] = char(group >> 16);
    if (pads < 2) out[written++] = char((group >> 8) & 0xFF);
    if (pads < 1) out[written++] = char(group & 0xFF);
    // Starting afresh after each group means text may go on after a padded one: "TQ==TQ==" decodes
    // to "MM".
    group = 0;
    inGroup = pads = 0;
  }
  out.resize(written);
  return out;
}

// --- Addresses and time limits --------------------------------------------------------------

bool isClinicAddress(const in_addr& address) {
  uint32_t a = ntohl(address.s_addr);
  uint32_t first = a >> 24;
  uint32_t second = (a >> 16) & 0xFF;
  return first == 10 || first == 127 || (first == 172 && second >= 16 && second <= 31) ||
         (first == 192 && second == 168);
}

Result<in_addr> parseClinicAddress(std::string_view text) {
  auto begin = text.find_first_not_of(" \t\r\n\f\v");
  auto end = text.find_last_not_of(" \t\r\n\f\v");
  // Text of nothing but white space becomes empty and ends as "not an address".
  std::string trimmed = begin == std::string_view::npos ? "" : std::string(text.substr(begin, end - begin + 1));
  in_addr v4{};
  in6_addr v6{};
  // inet_pton takes numeric addresses alone, so a host name is refused without any lookup.
  if (inet_pton(AF_INET, trimmed.c_str(), &v4) == 1) {
    if (!isClinicAddress(v4)) return Failure{"refused: not a private clinic address"};
    return v4;
  }
  // Any valid IPv6 address is refused, even loopback; parsing it just lets the error differ from
  // the one for nonsense.
  if (inet_pton(AF_INET6, trimmed.c_str(), &v6) == 1) return Failure{"refused: not a private clinic address"};
  return Failure{"not an address"};
}

std::string addressText(const in_addr& address) {
  // INET_ADDRSTRLEN has room for the longest IPv4 text and its terminator. The result also serves
  // as the peer's key in ServeBudget.
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

CallTimeouts callTimeouts(uint64_t limitMs) {
  // A limit of 100 is raised to 500 and gives 500 and 500; a limit of 10000 gives 4000 and 10000.
  uint64_t effective = std::max<uint64_t>(limitMs, 500);
  return {std::min<uint64_t>(effective, 4000), effective};
}

// --- Calling a hub --------------------------------------------------------------------------

Result<Bytes> call(std::string_view address, uint16_t port, std::string_view request, uint64_t timeoutMs) {
  auto target = parseClinicAddress(address);
  if (!target) return Failure{target.error()};
  // Caught before connecting, so a package that could never be sent opens no connection.
  if (request.size() > kMaxPackage) return Failure{"package too big"};
  const CallTimeouts limits = callTimeouts(timeoutMs);
  // Wraps failures up to the finished connection. Later ones, such as a time-out while reading,
  // are returned in their own words, so the two can be told apart.
  auto notFound = [](const std::string& why) { return Failure{"hub not found (" + why + ")"}; };

  // Non-blocking, so that connect returns at once and the poll below can apply its own time limit.
  Fd conn(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!conn) return notFound(lastError());
  sockaddr_in sa = ipv4(*target, port);
  if (::connect(conn.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (errno != EINPROGRESS) return notFound(lastError());
    pollfd p{conn.get(), POLLOUT, 0};
    int ready;
    while ((ready = ::poll(&p, 1, int(limits.connectMs))) < 0 && errno == EINTR) {
    }
    if (ready == 0) return notFound(systemError(ETIMEDOUT));
    if (ready < 0) return notFound(lastError());
    // poll reports the socket writable after a failed connect too; SO_ERROR tells which it was.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(conn.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) return notFound(systemError(err));
  }
  // write_frame and readExactly take EAGAIN for a failure, so the socket must block again before
  // they use it; the time-outs then bound each single wait.
  if (!setBlocking(conn.get(), true) || !setTimeouts(conn.get(), limits.ioMs)) return Failure{lastError()};
  if (auto s = write_frame(conn.get(), request); !s) return Failure{s.message};
  return read_frame(conn.get());
}

// --- Serving --------------------------------------------------------------------------------

void startDetached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

bool ServeBudget::admitConnection(const std::string& peer) {
  std::lock_guard lock(mutex_);
  // Looking the peer up creates an entry if there is none, so a refusal removes an empty one
  // again; otherwise the table would grow with each refused address.
  PerPeer& p = peers_[peer];
  if (connections_ >= limits_.maxConnections || p.connections >= limits_.maxPerPeer) {
    if (p.connections == 0 && p.bytes == 0) peers_.erase(peer);
    return false;
  }
  // Each true result must be matched by exactly one endConnection.
  ++connections_;
  ++p.connections;
  return true;
}

void ServeBudget::endConnection(const std::string& peer) {
  std::lock_guard lock(mutex_);
  --connections_;
  PerPeer& p = peers_[peer];
  --p.connections;
  // The entry goes once the peer has neither connections nor bytes, whichever of this and
  // releaseBytes comes last.
  if (p.connections == 0 && p.bytes == 0) peers_.erase(peer);
}

bool ServeBudget::reserveBytes(const std::string& peer, uint64_t n) {
  std::lock_guard lock(mutex_);
  PerPeer& p = peers_[peer];
  // Subtracting from the limit avoids the overflow that adding `n` could cause. With a limit of
  // 100 and 80 in use, 20 more fit and 30 are refused, with nothing changed. The peer's entry
  // stays on refusal because its connection still needs it.
  if (n > limits_.maxBufferedBytes - bytes_ || n > limits_.maxBufferedPerPeer - p.bytes) return false;
  bytes_ += n;
  p.bytes += n;
  return true;
}

void ServeBudget::releaseBytes(const std::string& peer, uint64_t n) {
  std::lock_guard lock(mutex_);
  // `n` must not exceed what this peer has reserved; zero is fine.
  bytes_ -= n;
  PerPeer& p = peers_[peer];
  p.bytes -= n;
  if (p.connections == 0 && p.bytes == 0) peers_.erase(peer);
}

size_t ServeBudget::connections() const {
  // The count may be out of date as soon as the lock is released.
  std::lock_guard lock(mutex_);
  return connections_;
}

uint64_t ServeBudget::bufferedBytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

// Returns once the port is listening, so a port that cannot be opened is reported here, while
// accepting goes on in the background until `stop` is set.
Status serve(uint16_t port, StopFlag stop, RequestHandler handler, const ServeOptions& options) {
  auto cannotOpen = [port](const std::string& why) {
    return Status::failure("cannot open the hub port " + std::to_string(port) + " (" + why + ")");
  };
  Fd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return cannotOpen(lastError());
  int one = 1;
  // Lets the port be opened again soon after a stop, while old connections are still in TIME_WAIT.
  setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa = anyIpv4(port);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0)
    return cannotOpen(lastError());
  // Non-blocking, so that a caller who gives up between the wait and the accept blocks nothing.
  if (!setBlocking(listener.get(), false)) return Status::failure(lastError());

  // A budget passed in the options can be watched by its owner; otherwise this server gets one
  // with the default limits.
  auto budget = options.budget ? options.budget : std::make_shared<ServeBudget>(ServeLimits{});
  StartThread start = options.startThread ? options.startThread : StartThread(startDetached);
  auto onClosed = options.onClosed;
  // The thread gets the plain number because an Fd cannot be copied, which std::function requires
  // of what it stores. If `start` throws, `listener` still owns the socket and closes it.
  int fd = listener.get();
  start([fd, stop = std::move(stop), handler = std::move(handler), budget, start, onClosed] {
    Fd owned(fd);
    while (!stop->load()) {
      // Waiting at most 100 ms for a caller lets the loop see a stop without being woken, and
      // still takes a caller the moment it connects.
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      int conn = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
      if (conn < 0) {
        // Gone again before we took it, or out of descriptors: the latter must not spin.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED && errno != EINTR)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      // Checked before a thread is started or a byte read; callers from other networks are closed
      // without an answer.
      if (peer.sin_family != AF_INET || !isClinicAddress(peer.sin_addr)) {
        ::close(conn);
        continue;
      }
      std::string peerText = addressText(peer.sin_addr);
      // Admission is settled here, on the accept thread, so a refused caller costs no thread.
      if (!budget->admitConnection(peerText)) {
        ::close(conn);
        continue;
      }
      try {
        // Everything is captured by value since the connection may outlast this turn of the loop,
        // and even the server: setting `stop` ends accepting, not the requests already running.
        start([conn, peerText, handler, budget] { serveConnection(conn, peerText, handler, *budget); });
      } catch (const std::exception&) {
        // No thread for it: refuse this one and keep serving the others.
        budget->endConnection(peerText);
        ::close(conn);
      }
    }
    // The port is closed before the callback runs, so the callback may open it again.
    owned.reset();
    if (onClosed) onClosed();
  });
  listener.release();  // the accept thread owns it now
  return Status::success();
}

// --- Discovery ------------------------------------------------------------------------------

int openDiscoveryPort(uint16_t port) {
  // Gives -1 on failure; otherwise the caller owns the socket, and answerDiscovery takes it over.
  Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock) return -1;
  sockaddr_in sa = anyIpv4(port);
  if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return -1;
  // The receive time-out lets answerDiscovery look at `stop` about twice a second even when no
  // datagram comes.
  setTimeouts(sock.get(), 500);
  return sock.release();
}

void answerDiscovery(int fd, const std::string& tag, const StopFlag& stop) {
  Fd sock(fd);
  std::string answer = std::string(kAnswer) + tag;
  while (!stop->load()) {
    char buf[kDatagramMax];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // MSG_TRUNC answers the datagram's real length, so a longer one never matches.
    ssize_t n = ::recvfrom(sock.get(), buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
    // Expired time-outs land here too and lead back to the `stop` test. The size test keeps
    // sameBytes within `buf`.
    if (n < 0 || size_t(n) > kDatagramMax) continue;
    if (from.sin_family != AF_INET || !isClinicAddress(from.sin_addr)) continue;
    // A query with a different tag gets silence, so groups with different tags can share one
    // network.
    if (!sameBytes(buf, size_t(n), kQuery, tag)) continue;
    (void)::sendto(sock.get(), answer.data(), answer.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from),
                   sizeof from);
  }
}

void discovery_responder(uint16_t port, const std::string& tag, const StopFlag& stop) {
  int fd = openDiscoveryPort(port);
  // If the port cannot be opened this returns at once without a report; call the two steps
  // separately to notice it.
  if (fd >= 0) answerDiscovery(fd, tag, stop);
}

std::vector<std::string> discover(uint16_t port, std::string_view tag, std::chrono::milliseconds listening) {
  std::vector<std::string> found;
  Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock) return found;
  // Port 0 lets the system pick a free one; responders answer to the port the query came from.
  sockaddr_in local = anyIpv4(0);
  if (::bind(sock.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return found;
  int one = 1;
  // The system refuses to send to the broadcast address without this option.
  setsockopt(sock.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);

  std::string query = std::string(kQuery) + std::string(tag);
  sockaddr_in everyone = ipv4(in_addr{htonl(INADDR_BROADCAST)}, port);
  (void)::sendto(sock.get(), query.data(), query.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&everyone),
                 sizeof everyone);
  // Listening lasts the full time even after a first answer, because several hubs may reply.
  const auto deadline = Clock::now() + listening;
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{sock.get(), POLLIN, 0};
    if (::poll(&p, 1, int(std::min<int64_t>(left, 200))) <= 0) continue;
    char buf[kDatagramMax];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    // A datagram can be dropped between the poll and this call; MSG_DONTWAIT then returns at once
    // instead of blocking past the deadline.
    ssize_t n =
        ::recvfrom(sock.get(), buf, sizeof buf, MSG_TRUNC | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0 || size_t(n) > kDatagramMax) continue;
    if (from.sin_family != AF_INET || !isClinicAddress(from.sin_addr)) continue;
    if (!sameBytes(buf, size_t(n), kAnswer, tag)) continue;
    std::string address = addressText(from.sin_addr);
    // Addresses are kept in order of arrival, each listed once.
    if (std::find(found.begin(), found.end(), address) == found.end()) found.push_back(address);
  }
  return found;
}

// --- Network facts --------------------------------------------------------------------------

std::vector<std::string> lan_addrs() {
  std::vector<std::string> out;
  // These are only targets for a route lookup and need not exist; what is collected is this
  // machine's own address towards them.
  for (const char* probe : {"192.168.0.1", "192.168.1.1", "10.0.0.1", "172.16.0.1"}) {
    Fd sock(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock) continue;
    in_addr target{};
    inet_pton(AF_INET, probe, &target);
    sockaddr_in sa = ipv4(target, 9);
    // Connecting a datagram socket sends nothing; it only picks the local address for the route.
    if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) continue;
    sockaddr_in mine{};
    socklen_t len = sizeof mine;
    if (getsockname(sock.get(), reinterpret_cast<sockaddr*>(&mine), &len) != 0 || mine.sin_family != AF_INET) continue;
    // The route may start from an address outside the clinic ranges or from loopback; neither is
    // of use to the other machines.
    if (!isLanAddress(mine.sin_addr)) continue;
    std::string text = addressText(mine.sin_addr);
    // A machine with one network usually gets the same address for all four probes.
    if (std::find(out.begin(), out.end(), text) == out.end()) out.push_back(text);
  }
  return out;
}

std::string classifyAirportReport(std::string_view report) {
  std::string text = lowerAscii(report);
  auto current = text.find("current network information");
  if (current == std::string::npos) return "wired";
  // Searching from the current network's heading skips any "security:" earlier in the report;
  // cutting at the line's end keeps later networks out of the answer.
  auto security = text.find("security:", current);
  if (security == std::string::npos) return "unknown";
  auto end = text.find('\n', security);
  std::string_view line = std::string_view(text).substr(security, end == std::string::npos ? end : end - security);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // "Security: WPA2 Personal" gives "secure" and "Security: None" gives "open". WPA is tested
  // first, so a line naming both WPA and WEP counts as secure.
  if (contains(line, "wpa")) return "secure";
  if (contains(line, "none") || contains(line, "wep") || contains(line, "open")) return "open";
  return "unknown";
}

std::string classifyNmcliWifi(std::string_view terse) {
  // One line per access point seen, "ACTIVE:SECURITY"; only the one in use counts.
  size_t pos = 0;
  while (pos < terse.size()) {
    auto end = terse.find('\n', pos);
    std::string_view line = terse.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Moved on before the line is examined, so the `continue` below cannot loop on the same line.
    pos = end == std::string_view::npos ? terse.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // In "no:WPA2" followed by "yes:WPA2 WPA3" the first line is skipped and the second gives
    // "secure". The first active line decides.
    if (line.rfind("yes:", 0) != 0) continue;
    std::string security = lowerAscii(line.substr(4));
    if (contains(security, "wpa")) return "secure";
    // No flags at all is a network without a password; OWE ("enhanced open") has none either.
    if (security.empty() || security == "--" || contains(security, "wep") || contains(security, "owe")) return "open";
    return "unknown";
  }
  // Reached when no line is active, and also for an empty report.
  return "wired";
}

std::string wifi_security() {
  // The caller is blocked while the program runs, up to about ten seconds. A program that is
  // missing, fails or takes too long gives "unknown", which stays distinct from "wired".
  constexpr std::chrono::seconds kReportLimit{10};
#ifdef __APPLE__
  auto report = programOutput({"system_profiler", "SPAirPortDataType"}, kReportLimit);
  return report ? classifyAirportReport(*report) : "unknown";
#else
  // Without NetworkManager's command-line tool there is nothing to read the Wi-Fi from.
  auto report =
      programOutput({"nmcli", "-t", "-f", "ACTIVE,SECURITY", "device", "wifi", "list", "--rescan", "no"}, kReportLimit);
  return report ? classifyNmcliWifi(*report) : "unknown";
#endif
}

}  // namespace mw::clinic
