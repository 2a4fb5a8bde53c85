// The clinic hub between real test hosts: network namespaces made by each test, joined on one
// link. Hubs run in one, callers in others; discovery broadcasts never leave that link.
#include "clinic_net.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "clinic_core.hpp"
#include "netns.hpp"

namespace mw::clinic {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The requests a hub handed to its UI, and what the UI does with each.
class FakeUi {
 public:
  // Called on the hub's connection thread for every request.
  std::function<void(const Request&)> onRequest;

  // The returned function holds `this`, so the FakeUi has to outlive every hub that uses it. The
  // request is stored before onRequest runs, so next() can return it even while a handler is still
  // busy, and the lock is released by then, so a handler may call back into this object.
  RequestEmitter emitter() {
    return [this](const Request& r) {
      {
        std::lock_guard lock(mutex_);
        seen_.push_back(r);
      }
      arrived_.notify_all();
      if (onRequest) onRequest(r);
    };
  }
  // Hands out requests in order of arrival, each once, or nothing when none comes within `wait`.
  // Taken requests stay in seen_ and only the index moves on, so after two arrivals and one next()
  // count() still says 2.
  std::optional<Request> next(std::chrono::milliseconds wait = 5s) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a request that came before this call is returned
    // at once, and a spurious wake-up just waits on.
    if (!arrived_.wait_for(lock, wait, [&] { return taken_ < seen_.size(); })) return std::nullopt;
    return seen_[taken_++];
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return seen_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Request> seen_;
  size_t taken_ = 0;
};

// A hub host, a caller host and the hub's ClinicNet, made fresh for each test.
class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_TEST_HOSTS();
    lan.emplace(std::vector<std::string>{"10.9.0.1", "10.9.0.2", "10.9.0.3"});
  }
  // Has to come before start(), which uses `net` unchecked. onRequest may be set before or after
  // it, because the emitter looks it up at each request.
  void makeNet(NetSettings settings = {}) { net.emplace(ui.emitter(), std::move(settings)); }
  test::TestHost& hub() { return lan->host(0); }
  test::TestHost& caller() { return lan->host(1); }

  Result<std::vector<std::string>> start(uint16_t port, const std::string& tag) {
    std::optional<Result<std::vector<std::string>>> out;
    // hubStart runs inside the hub host so that the sockets it opens belong to that host's
    // network. The result comes out through an optional, filled before run() hands control back.
    hub().run([&] { out.emplace(net->hubStart(port, tag)); });
    return std::move(*out);
  }
  Result<Bytes> callFrom(test::TestHost& host, uint16_t port, const Bytes& request, uint64_t timeoutMs = 5000,
                         const std::string& address = "10.9.0.1") {
    std::optional<Result<Bytes>> out;
    // Blocks the test until the call has ended, so the reply must come from onRequest or from the
    // hub's own wait. Tests that answer by hand use spawn() instead.
    host.run([&] { out.emplace(call(address, port, request, timeoutMs)); });
    return std::move(*out);
  }
  // Whether `port` can be bound in the hub host (TCP, or UDP).
  bool canBind(uint16_t port, int type) {
    bool ok = false;
    hub().run([&] {
      // Binds to all addresses without SO_REUSEADDR, so a listener on the port makes it fail, and
      // so does a TCP connection lingering in TIME_WAIT. That is why the tests probe a port before
      // they send calls to it.
      int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(port);
      ok = bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
      close(fd);
    });
    return ok;
  }
  template <class F>
  static bool eventually(F done, std::chrono::milliseconds limit = 3s) {
    for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms))
      if (done()) return true;
    // One last look after the limit, so a condition that came true during the final 20 ms sleep
    // still counts.
    return done();
  }

  std::optional<test::TestNet> lan;
  FakeUi ui;
  // Declared last: stops its hub before the hosts go.
  std::optional<ClinicNet> net;
};

TEST_F(HubTest, CallRoundTripCarriesRequestAndReplyWithIdsCountingAcrossRestarts) {
  makeNet();
  ui.onRequest = [this](const Request& r) {
    // Bodies are base64 on the UI side only: r.body is decoded here and the reply encoded, while
    // the caller sends and receives the plain bytes.
    EXPECT_TRUE(net->hubReply(r.id, b64_encode("reply to " + *b64_decode(r.body))));
  };
  auto addresses = start(47400, "clinic");
  ASSERT_TRUE(addresses) << addresses.error();
  EXPECT_EQ(*addresses, std::vector<std::string>{"10.9.0.1"});

  auto reply = callFrom(caller(), 47400, "hello");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, "reply to hello");
  auto first = ui.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->id, 1u);
  EXPECT_EQ(first->from, "10.9.0.2");
  EXPECT_EQ(first->body, b64_encode("hello"));

  Bytes big(1 << 20, '\0');
  // The pattern repeats every 251 bytes, which divides no power of two. A lost or swapped
  // 4096-byte block would shift it by 4096 % 251 = 80 and show up in the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i % 251);
  reply = callFrom(lan->host(2), 47400, big);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, "reply to " + big);
  auto second = ui.next();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->id, 2u);
  EXPECT_EQ(second->from, "10.9.0.3");

  ui.onRequest = [this](const Request& r) { EXPECT_TRUE(net->hubReply(r.id, "")); };
  // A start on another port while the hub runs moves it there without a stop. The ClinicNet stays
  // the same, and with it the count of ids.
  ASSERT_TRUE(start(47500, "clinic"));
  reply = callFrom(caller(), 47500, "");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, "") << "an empty package travels both ways";
  auto third = ui.next();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->id, 3u) << "ids go on counting across a restart";
  EXPECT_EQ(third->body, "");
}

TEST_F(HubTest, DiscoveryFindsEachHubOnceFirstAnswererFirstAfterTheWholeTime) {
  // 10.9.0.2 answers late and twice; 10.9.0.5 is a real hub and answers at once; 10.9.0.3 is
  // a hub of another tag; 10.9.0.4 asks.
  test::TestNet net5({"10.9.0.5", "10.9.0.2", "10.9.0.3", "10.9.0.4"});
  // Declared after net5, so both hubs are destroyed before the hosts they run in.
  ClinicNet realHub(ui.emitter());
  ClinicNet otherHub(ui.emitter());
  std::optional<Result<std::vector<std::string>>> started, other;
  net5.host(0).run([&] { started.emplace(realHub.hubStart(47400, "clinic")); });
  net5.host(2).run([&] { other.emplace(otherHub.hubStart(47400, "other clinic")); });
  ASSERT_TRUE(*started) << started->error();
  ASSERT_TRUE(*other) << other->error();

  // Bound before anyone asks; a socket stays in the host it was made in, whichever thread uses it.
  int fake = -1;
  net5.host(1).run([&] {
    fake = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Discovery listens one port above the hub port: the hubs start on 47400, so the question goes
    // to 47401.
    sa.sin_port = htons(47401);
    ASSERT_EQ(bind(fake, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // Without this limit a question that never came would leave the thread in recvfrom and the
    // join below would hang. With it, recvfrom gives -1, the text becomes empty and the comparison
    // fails.
    timeval tv{3, 0};
    setsockopt(fake, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  });
  std::thread lateTwice([fake] {
    char buf[300];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(fake, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(n, 0))), "VORTA-HUB?clinic");
    std::this_thread::sleep_for(300ms);
    for (std::string answer :
         {"VORTA-HUB!clinic", "VORTA-HUB!clinic", "VORTA-HUB!other clinic", "VORTA-HUB?clinic", "VORTA-HUB!clinic "})
      sendto(fake, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    close(fake);
  });

  std::vector<std::string> found;
  auto began = Clock::now();
  net5.host(3).run([&] { found = discover(47401, "clinic", 1500ms); });
  auto took = Clock::now() - began;
  lateTwice.join();
  EXPECT_EQ(found, (std::vector<std::string>{"10.9.0.5", "10.9.0.2"}));
  EXPECT_GE(took, 1500ms) << "discovery listens for the whole time";
}

TEST_F(HubTest, ASecondStartOnTheSamePortKeepsTheFirstTag) {
  makeNet();
  ASSERT_TRUE(start(47400, "first"));
  // With a hub already on this port, start reports success and the same addresses but changes
  // nothing. A new tag needs a hubStop() first, as the test that stops and starts again does.
  auto again = start(47400, "second");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, std::vector<std::string>{"10.9.0.1"});
  std::vector<std::string> first, second;
  caller().run([&] {
    first = discover(47401, "first", 400ms);
    second = discover(47401, "second", 400ms);
  });
  EXPECT_EQ(first, std::vector<std::string>{"10.9.0.1"});
  EXPECT_TRUE(second.empty());
}

TEST_F(HubTest, RestartOnANewPortReleasesTheOldPorts) {
  makeNet();
  ui.onRequest = [this](const Request& r) { net->hubReply(r.id, b64_encode("new")); };
  ASSERT_TRUE(start(47400, "clinic"));
  ASSERT_TRUE(start(47600, "clinic"));
  // The old ports need not be free at the moment start returns, so these two checks are repeated
  // for up to 3 s. The new ports must be taken by then, so those are looked at once.
  EXPECT_TRUE(eventually([&] { return canBind(47400, SOCK_STREAM); })) << "old hub port";
  EXPECT_TRUE(eventually([&] { return canBind(47401, SOCK_DGRAM); })) << "old discovery port";
  EXPECT_FALSE(canBind(47600, SOCK_STREAM));
  EXPECT_FALSE(canBind(47601, SOCK_DGRAM));

  auto reply = callFrom(caller(), 47600, "x");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, "new");
  auto old = callFrom(caller(), 47400, "x");
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error(), "hub not found (Connection refused)");
}

TEST_F(HubTest, StopThenStartOnTheSamePortAnswersAtOnce) {
  makeNet();
  ASSERT_TRUE(start(47400, "before"));
  ASSERT_TRUE(net->hubStop());
  // No pause after hubStop(): the start itself has to cope with whatever the old hub still holds.
  // Finding the new tag on 47401 shows that the UDP port was bound as well, not just the TCP one.
  auto restarted = start(47400, "after");
  ASSERT_TRUE(restarted) << restarted.error();
  std::vector<std::string> found;
  caller().run([&] { found = discover(47401, "after", 400ms); });
  EXPECT_EQ(found, std::vector<std::string>{"10.9.0.1"}) << "the new hub got its discovery port too";
}

TEST_F(HubTest, AStartOnATakenPortLeavesNoHubRunning) {
  makeNet();
  ASSERT_TRUE(start(47600, "clinic"));
  int taken = -1;
  hub().run([&] {
    // A plain listening socket in the hub host takes 47700, while the test's own hub runs on
    // 47600.
    taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(47700);
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(taken, 4), 0);
  });
  // The old hub is given up for the new port even though that port cannot be opened, so a failed
  // move ends with no hub, not with the old one.
  auto failed = start(47700, "clinic");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "cannot open the hub port 47700 (Address already in use)");
  EXPECT_TRUE(eventually([&] { return canBind(47600, SOCK_STREAM); })) << "the hub before it was stopped";
  EXPECT_FALSE(callFrom(caller(), 47600, "x"));
  close(taken);
}

TEST_F(HubTest, APeerOutsideTheClinicRangesIsClosedUnread) {
  // A link-local peer: it cannot leave its link, and it is no clinic address.
  test::TestNet mixed({"10.9.0.1", "169.254.7.7", "10.9.0.3"});
  ClinicNet hubNet(ui.emitter());
  ui.onRequest = [&](const Request& r) { hubNet.hubReply(r.id, b64_encode("ok")); };
  std::optional<Result<std::vector<std::string>>> started;
  mixed.host(0).run([&] { started.emplace(hubNet.hubStart(47400, "clinic")); });
  ASSERT_TRUE(*started) << started->error();

  std::optional<Result<Bytes>> refused, served;
  // Uses call() directly because callFrom() defaults to hosts of the fixture's network, and this
  // test has its own. The refused call goes first, so the count at the end would include its
  // request.
  mixed.host(1).run([&] { refused.emplace(call("10.9.0.1", 47400, "let me in", 3000)); });
  mixed.host(2).run([&] { served.emplace(call("10.9.0.1", 47400, "hello", 3000)); });
  EXPECT_FALSE(*refused);
  ASSERT_TRUE(*served) << served->error();
  EXPECT_EQ(**served, "ok");
  auto only = ui.next();
  ASSERT_TRUE(only);
  EXPECT_EQ(only->from, "10.9.0.3");
  EXPECT_EQ(ui.count(), 1u) << "the refused peer's request never reached the UI";
}

TEST_F(HubTest, AReplySentTwiceIsTooLateTheSecondTime) {
  makeNet();
  ASSERT_TRUE(start(47400, "clinic"));
  std::optional<Result<Bytes>> reply;
  // Needs a thread of its own: call() waits for the reply that the test gives further down.
  std::thread waiting = caller().spawn([&] { reply.emplace(call("10.9.0.1", 47400, "question", 5000)); });
  auto request = ui.next();
  ASSERT_TRUE(request);
  // A body that does not decode must not use up the request, so the same id is still answerable on
  // the next line.
  auto badBody = net->hubReply(request->id, "not base64!");
  EXPECT_EQ(badBody.message, "bad base64");
  EXPECT_TRUE(net->hubReply(request->id, b64_encode("first")));
  auto twice = net->hubReply(request->id, b64_encode("second"));
  EXPECT_EQ(twice.message, "too late");
  // An id that was never given out gets the same message as one already answered.
  EXPECT_EQ(net->hubReply(request->id + 100, b64_encode("never asked")).message, "too late");
  waiting.join();
  ASSERT_TRUE(*reply) << reply->error();
  EXPECT_EQ(**reply, "first");
}

TEST_F(HubTest, ARequestNeverAnsweredGetsAnEmptyReplyAfterTheWait) {
  NetSettings quick;
  // Far below the caller's 5000 ms, so the hub's wait ends first and the caller gets an empty
  // reply, not a timeout. By the time the call returns the request has expired, which makes the
  // late hubReply below certain to be late.
  quick.replyWait = 300ms;
  makeNet(quick);
  ASSERT_TRUE(start(47400, "clinic"));
  auto reply = callFrom(caller(), 47400, "anyone?");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(*reply, "");
  auto request = ui.next();
  ASSERT_TRUE(request);
  EXPECT_EQ(net->hubReply(request->id, b64_encode("late")).message, "too late");
}

TEST_F(HubTest, StopKeepsRequestsAlreadyReadAnswerable) {
  makeNet();
  ASSERT_TRUE(start(47400, "clinic"));
  std::optional<Result<Bytes>> reply;
  std::thread waiting = caller().spawn([&] { reply.emplace(call("10.9.0.1", 47400, "before the stop", 5000)); });
  auto request = ui.next();
  ASSERT_TRUE(request);
  // The request is held by a connection that is still open, so stopping must end the taking of new
  // calls without dropping the replies still owed.
  ASSERT_TRUE(net->hubStop());
  EXPECT_TRUE(net->hubStop()) << "stopping with no hub also succeeds";
  EXPECT_TRUE(eventually([&] { return !callFrom(caller(), 47400, "after the stop", 1000); }));
  EXPECT_TRUE(net->hubReply(request->id, b64_encode("still answered")));
  waiting.join();
  ASSERT_TRUE(*reply) << reply->error();
  EXPECT_EQ(**reply, "still answered");
}

TEST_F(HubTest, CallTimeLimitsAreRaisedTo500msAndEndAWaitingCall) {
  NetSettings settings;
  settings.replyWait = 5s;
  makeNet(settings);
  ui.onRequest = [this](const Request& r) {
    if (*b64_decode(r.body) != "slow") return;
    // Replies from another thread after 250 ms, between the 100 ms asked for and the 500 ms
    // minimum, so the call succeeds only if its limit was raised. The id is copied because the
    // thread may outlive the reference `r`.
    std::thread([this, id = r.id] {
      std::this_thread::sleep_for(250ms);
      net->hubReply(id, b64_encode("worth the wait"));
    }).detach();
  };
  ASSERT_TRUE(start(47400, "clinic"));
  auto slow = callFrom(caller(), 47400, "slow", 100);
  ASSERT_TRUE(slow) << "a 100 ms limit waits 500 ms: " << slow.error();
  EXPECT_EQ(*slow, "worth the wait");

  // The caller's 600 ms run out long before the hub's 5 s, so this ends as a read error on the
  // caller's side and not as the hub's empty reply.
  auto unanswered = callFrom(caller(), 47400, "silence", 600);
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error(), "Resource temporarily unavailable") << "the read timed out";

  auto nobody = callFrom(caller(), 47999, "x");
  ASSERT_FALSE(nobody);
  EXPECT_EQ(nobody.error(), "hub not found (Connection refused)");
}

TEST(ClinicAddresses, RefusedAddressesAreNeverContacted) {
  SKIP_WITHOUT_TEST_HOSTS();
  // Only loopback and no route: whatever got past the rule would fail to be sent.
  auto alone = test::TestHost::isolated();
  // The error text tells where a call stopped: a refused address names the rule, while one that
  // passed it fails with "Network is unreachable". The last case passes, which also shows that
  // spaces around an address are dropped.
  const std::pair<const char*, const char*> cases[] = {
      {"8.8.8.8", "refused: not a private clinic address"},
      {"169.254.1.1", "refused: not a private clinic address"},
      {"::1", "refused: not a private clinic address"},
      {"hub.example", "not an address"},
      {" 192.168.1.20 ", "hub not found (Network is unreachable)"},
  };
  alone.run([&] {
    for (auto [address, error] : cases) {
      auto r = call(address, 47400, "x", 1000);
      // ASSERT_FALSE returns from the lambda only, so a failure here skips the remaining addresses
      // and the lan_addrs() check.
      ASSERT_FALSE(r) << address;
      EXPECT_EQ(r.error(), error) << address;
    }
    EXPECT_TRUE(lan_addrs().empty()) << "only loopback: no clinic address to offer";
  });
}

TEST(ClinicAddresses, LanAddrsNamesThePrivateAddressOnce) {
  SKIP_WITHOUT_TEST_HOSTS();
  test::TestNet one({"192.168.1.20"});
  std::vector<std::string> found;
  one.host(0).run([&] { found = lan_addrs(); });
  EXPECT_EQ(found, std::vector<std::string>{"192.168.1.20"}) << "all four probes route through it";
}

size_t threadsNow() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The line reads like "Threads:", a tab, "12". The label is 8 characters long and stoul skips
  // the tab. The figure covers the whole process: hub, callers and test alike.
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
  return 0;
}

// What became of one connection of a flood.
enum class Fate { Connecting, Sending, Waiting, Answered, Closed };

// Opens `count` connections at once from this thread, each sending `frame`, and follows each
// until it is answered (a whole reply frame) or closed without one.
std::map<Fate, int> flood(const std::string& address, uint16_t port, int count, const std::string& frame,
                          std::chrono::milliseconds limit) {
  // One connection as a small state machine: Connecting, Sending, Waiting, then Answered or
  // Closed. `sent` counts the frame bytes already handed to the kernel, `got` collects the reply.
  struct Conn {
    int fd;
    Fate fate = Fate::Connecting;
    size_t sent = 0;
    std::string got;
  };
  std::vector<Conn> conns;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
  for (int i = 0; i < count; ++i) {
    // Non-blocking, so connect() returns while the handshake is under way and one thread can have
    // all of them open together. The outcome is read later from SO_ERROR.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    conns.push_back({fd, Fate::Connecting, 0, {}});
  }
  auto settled = [](const Conn& c) { return c.fate == Fate::Answered || c.fate == Fate::Closed; };
  auto end = Clock::now() + limit;
  for (;;) {
    std::vector<pollfd> polls;
    // Runs in step with `polls`: open[i] belongs to polls[i]. The pointers stay valid because
    // `conns` no longer grows after the loop above.
    std::vector<Conn*> open;
    for (auto& c : conns) {
      if (settled(c)) continue;
      // POLLOUT is asked for only until the frame is out. A connected socket is writable nearly
      // all the time, so asking for it while waiting would turn the loop into a busy one.
      polls.push_back({c.fd, short(c.fate == Fate::Waiting ? POLLIN : POLLIN | POLLOUT), 0});
      open.push_back(&c);
    }
    if (open.empty() || Clock::now() >= end) break;
    if (poll(polls.data(), polls.size(), 100) <= 0) continue;
    for (size_t i = 0; i < polls.size(); ++i) {
      Conn& c = *open[i];
      if (!polls[i].revents) continue;
      if (c.fate == Fate::Connecting) {
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(c.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        c.fate = err == 0 ? Fate::Sending : Fate::Closed;
      }
      if (c.fate == Fate::Sending && (polls[i].revents & POLLOUT)) {
        // Large frames go out in pieces, so each send continues at `sent`. MSG_NOSIGNAL matters
        // because the hub may close in the middle of a frame, and SIGPIPE would end the test
        // program.
        ssize_t n = send(c.fd, frame.data() + c.sent, frame.size() - c.sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN) c.fate = Fate::Closed;
        if (n > 0 && (c.sent += size_t(n)) == frame.size()) c.fate = Fate::Waiting;
      }
      if (settled(c) || !(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[64];
      ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        c.got.append(buf, size_t(n));
        // Four bytes are the length prefix. The tests using flood() leave requests unanswered, so
        // the hub's reply is empty and the prefix is the whole frame.
        if (c.got.size() >= 4) c.fate = Fate::Answered;
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        c.fate = Fate::Closed;
      }
    }
  }
  std::map<Fate, int> fates;
  for (auto& c : conns) {
    // A connection still open at the limit is counted under the state it had reached, which is why
    // callers compare Answered plus Closed with the total.
    ++fates[c.fate];
    close(c.fd);
  }
  return fates;
}

// Length in network byte order, then the body: 1024 gives the bytes 00 00 04 00. The length is
// separate from the body so that a frame can announce more than it brings.
std::string frameOf(uint32_t length, const std::string& body) {
  uint32_t n = htonl(length);
  return std::string(reinterpret_cast<const char*>(&n), 4) + body;
}

TEST_F(HubTest, TheConnectionCapHoldsUnder500ConcurrentConnections) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // Both ends of each connection are descriptors of this one process, so 500 connections can need
  // about 1000. The soft limit is raised to the hard one to make room.
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  NetSettings settings;
  settings.replyWait = 2s;
  settings.limits.maxConnections = 32;
  makeNet(settings);
  // Taken before the hub starts, so the hub's own threads count towards the allowance of 8 below.
  const size_t before = threadsNow();
  std::atomic<size_t> mostThreads{0};
  ui.onRequest = [&](const Request&) {
    size_t now = threadsNow();
    size_t seen = mostThreads.load();
    // Keeps the maximum without a lock. When another thread stored first, the exchange fails and
    // reloads `seen`, and the loop ends once the stored value is at least `now`.
    while (now > seen && !mostThreads.compare_exchange_weak(seen, now)) {
    }
  };
  ASSERT_TRUE(start(47400, "clinic"));

  std::map<Fate, int> fates;
  caller().run([&] { fates = flood("10.9.0.1", 47400, 500, frameOf(1024, std::string(1024, 'r')), 15s); });
  EXPECT_EQ(fates[Fate::Answered] + fates[Fate::Closed], 500) << "every connection was settled";
  EXPECT_GE(fates[Fate::Answered], 1);
  EXPECT_LE(fates[Fate::Answered], 32) << "no more than the cap were served";
  EXPECT_EQ(ui.count(), size_t(fates[Fate::Answered]));
  // One per served connection, and a few of the hub's and the test's own: far from one for
  // each of the 500.
  EXPECT_LE(mostThreads.load(), before + 32 + 8) << "one thread per served connection, no more";

  // onRequest has no lock, so it is replaced only now that the flood is settled and no connection
  // thread is about to read it.
  ui.onRequest = [this](const Request& r) { net->hubReply(r.id, b64_encode("still here")); };
  auto after = callFrom(caller(), 47400, "hello");
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, "still here");
}

TEST_F(HubTest, TheBufferedBytesCapRefusesRequestsBeyondIt) {
  NetSettings settings;
  settings.replyWait = 2s;
  settings.limits.maxBufferedBytes = 3u << 20;
  makeNet(settings);
  ASSERT_TRUE(start(47400, "clinic"));

  std::map<Fate, int> fates, tooBig;
  caller().run([&] {
    fates = flood("10.9.0.1", 47400, 6, frameOf(1u << 20, std::string(1u << 20, 'm')), 10s);
    // The prefix alone is over the limit, and just one byte follows. The hub must close on the
    // announced length without waiting for the rest.
    tooBig = flood("10.9.0.1", 47400, 1, frameOf(kMaxPackage + 1, "x"), 5s);
  });
  EXPECT_EQ(fates[Fate::Answered], 3) << "three packages of 1 MiB fill 3 MiB";
  EXPECT_EQ(fates[Fate::Closed], 3);
  EXPECT_EQ(tooBig[Fate::Closed], 1);
  EXPECT_EQ(ui.count(), 3u);
}

// A blocking connection to the hub opened from `host`, or -1.
int connectFrom(test::TestHost& host, const std::string& address, uint16_t port) {
  int fd = -1;
  host.run([&] {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    // On failure the descriptor is closed and -1 returned; otherwise the caller owns it and has to
    // close it.
    if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) close(fd), fd = -1;
  });
  return fd;
}

// Whether the other side closed `fd` before `limit` passed (it sends nothing).
bool closedWithin(int fd, std::chrono::milliseconds limit) {
  for (auto end = Clock::now() + limit; Clock::now() < end;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char c;
    ssize_t n = recv(fd, &c, 1, MSG_DONTWAIT);
    // End of stream and errors such as a reset both count as closed. EAGAIN and EINTR only mean
    // that there is nothing to read yet.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return false;
}

// Reproduction: one device on the network, without any key, opened 32 connections and sent
// nothing, and nobody else got in for 60 s (renewable); two connections that announced 64 MiB
// frames and then sent one byte every 20 s held the whole buffer budget, and nobody got in for
// as long as they stayed. Now one address holds four connections, the length prefix must come
// within the header time and the package at the minimum rate, and bytes are held only as they
// arrive. (The test shortens the two times; the defaults are 5 s each.)
TEST_F(HubTest, OneDeviceCannotLockTheOthersOut) {
  NetSettings settings;
  settings.replyWait = 2s;
  settings.limits.headerTimeout = 1500ms;
  settings.limits.bodyGrace = 800ms;
  makeNet(settings);
  ui.onRequest = [this](const Request& r) { net->hubReply(r.id, b64_encode("served")); };
  ASSERT_TRUE(start(47400, "clinic"));
  test::TestHost& attacker = caller();
  test::TestHost& other = lan->host(2);

  // The idle crowd.
  std::vector<int> idle;
  // All 32 connects succeed, even those the hub drops, because the kernel completes the handshake
  // before the hub accepts and decides.
  for (int i = 0; i < 32; ++i) idle.push_back(connectFrom(attacker, "10.9.0.1", 47400));
  ASSERT_EQ(std::count(idle.begin(), idle.end(), -1), 0);
  auto served = callFrom(other, 47400, "let me in");
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(*served, "served");
  const auto idleStart = Clock::now();
  std::vector<int> held;
  // Closed connections are noticed at once, and each held one costs the full 100 ms. Four of them
  // take about 400 ms, well inside the 1500 ms header time; a slower look would find them already
  // timed out.
  for (int fd : idle)
    if (!closedWithin(fd, 100ms)) held.push_back(fd);
  EXPECT_EQ(held.size(), 4u) << "beyond four connections of one address, each is closed at once";
  for (int fd : held) EXPECT_TRUE(closedWithin(fd, 5s)) << "the four held ones go when the header time is over";
  std::cout << "[figure] 32 idle connections of one device: " << 32 - held.size() << " closed at once, the last after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - idleStart).count()
            << " ms (header time 1500 ms); another device was served meanwhile\n";
  for (int fd : idle) close(fd);

  // The trickle of two 64 MiB frames.
  std::vector<int> trickle;
  for (int i = 0; i < 2; ++i) {
    int fd = connectFrom(attacker, "10.9.0.1", 47400);
    ASSERT_GE(fd, 0);
    // The prefix is complete, so the header time is met and it is the body's rate that has to end
    // this connection.
    const std::string start = frameOf(kMaxPackage, "x");
    ASSERT_EQ(send(fd, start.data(), start.size(), MSG_NOSIGNAL), ssize_t(start.size()));
    trickle.push_back(fd);
  }
  const auto trickleStart = Clock::now();
  const std::string big(1u << 20, 'b');
  for (int i = 0; i < 3; ++i) {
    auto r = callFrom(other, 47400, big);
    ASSERT_TRUE(r) << i << ": " << r.error();
    EXPECT_EQ(*r, "served");
  }
  for (int fd : trickle) {
    EXPECT_TRUE(closedWithin(fd, 5s)) << "a frame that does not come at the minimum rate is dropped";
    close(fd);
  }
  std::cout << "[figure] two trickling 64 MiB frames dropped after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - trickleStart).count()
            << " ms (grace 800 ms); three 1 MiB requests of another device served meanwhile\n";
}

TEST_F(HubTest, AFailureWhileTheHubSlotIsHeldLeavesItBusy) {
  NetSettings settings;
  // Shared, because a std::function may be copied and every copy must count on the same number.
  auto started = std::make_shared<std::atomic<int>>(0);
  // The accept thread starts; the discovery thread finds no thread to run on.
  settings.startThread = [started](std::function<void()> work) {
    // Only the second thread start fails and a third would work, so the "busy" below comes from
    // the hub slot and not from this hook.
    if (++*started == 2) throw std::system_error(EAGAIN, std::generic_category(), "no thread");
    startDetached(std::move(work));
  };
  makeNet(settings);
  auto failed = start(47400, "clinic");
  ASSERT_FALSE(failed);
  // Compares the beginning only, since the rest of the system_error text depends on the platform.
  EXPECT_EQ(failed.error().rfind("the hub could not start (no thread", 0), 0u) << failed.error();
  EXPECT_TRUE(eventually([&] { return canBind(47400, SOCK_STREAM); })) << "the half-started hub let its port go";

  auto again = start(47400, "clinic");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "busy");
  EXPECT_EQ(net->hubStop().message, "busy");
  EXPECT_EQ(net->hubReply(7, "").message, "too late") << "the pending replies have a lock of their own";
}

}  // namespace
}  // namespace mw::clinic
