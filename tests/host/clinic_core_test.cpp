// The clinic transport's rules that need no network: frames over a local socket pair, Base64,
// the address rule, the time limits, the Wi-Fi report texts, and the parts the hub is built of.
#include "clinic_core.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "clinic_guarded.hpp"
#include "clinic_workers.hpp"
#include "temp_dir.hpp"

namespace mw::clinic {
namespace {

// Checks the transport's building blocks one by one, mostly as tables of inputs with the exact
// result or error text expected. Frames travel over a connected pair of local sockets: one end
// writes, the other is read by read_frame or drained raw to see which bytes are left. Wi-Fi
// reports come from fixture files, and on Linux also from a small script found through PATH. The
// budget, the guarded value and the worker pool are used directly, without a hub around them.
class SocketPair {
 public:
  SocketPair() {
    int fds[2];
    // A stream pair keeps no message boundaries, as with TCP, so the reader has to find the end of
    // a frame from its length.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    a = fds[0];
    b = fds[1];
  }
  ~SocketPair() {
    closeA();
    if (b >= 0) close(b);
  }
  // Gives b an end of stream once it has read what was sent. The reset to -1 keeps the destructor
  // from closing the same number twice.
  void closeA() {
    if (a >= 0) close(a);
    a = -1;
  }
  // Puts bytes on the wire without a frame header, for frames write_frame would not produce. Meant
  // for short texts: nobody reads b meanwhile, and a send larger than the socket's buffer would
  // block.
  void sendRaw(const std::string& bytes) const {
    ASSERT_EQ(send(a, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  }
  // What is waiting to be read on b, without waiting for more.
  std::string pendingOnB() const {
    // The loop ends on 0, the end of the stream, and on -1, nothing waiting. What it returns is
    // also taken off the socket.
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = recv(b, buf, sizeof buf, MSG_DONTWAIT)) > 0) out.append(buf, size_t(n));
    return out;
  }
  int a = -1;
  int b = -1;
};

// The length as four bytes, highest first: 10 becomes 00 00 00 0A and 0x4000001 becomes 04 00 00
// 01. The braces build the string from a list of characters, so zero bytes are kept.
std::string header(uint32_t length) {
  return {char(length >> 24), char((length >> 16) & 0xFF), char((length >> 8) & 0xFF), char(length & 0xFF)};
}

TEST(Frames, EmptyPackageIsFourZeroBytesBothWays) {
  SocketPair s;
  ASSERT_TRUE(write_frame(s.a, ""));
  EXPECT_EQ(s.pendingOnB(), std::string(4, '\0'));
  // The check above emptied b, so these four bytes are the first thing read_frame meets.
  s.sendRaw(std::string(4, '\0'));
  auto read = read_frame(s.b);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, "");
}

TEST(Frames, PackagesOfSeveralSizesArriveWhole) {
  for (size_t size : {size_t(1), size_t(1000), size_t(3) << 20}) {
    SocketPair s;
    std::string package(size, '\0');
    // The pattern runs through all 256 byte values before it repeats, so bytes shifted or swapped
    // within a block would show.
    for (size_t i = 0; i < size; ++i) package[i] = char(i * 7 + 3);
    // Written from a second thread because 3 MiB need not fit in the socket's buffers: the write
    // would then block until someone reads.
    std::thread writer([&] { EXPECT_TRUE(write_frame(s.a, package)); });
    auto read = read_frame(s.b);
    // Joined before the first ASSERT, which returns on failure; destroying a thread still joinable
    // ends the whole program.
    writer.join();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, package) << size;
  }
}

TEST(Frames, ExactlyTheLimitIsAccepted) {
  SocketPair s;
  std::string package(kMaxPackage, 'x');
  package.back() = 'z';
  std::thread writer([&] { EXPECT_TRUE(write_frame(s.a, package)); });
  auto read = read_frame(s.b);
  writer.join();
  ASSERT_TRUE(read) << read.error();
  // The limit is written out, 64 MiB, rather than taken from kMaxPackage, so a change to the
  // constant fails here. Both ends of a connection have to agree on it.
  EXPECT_EQ(read->size(), size_t(0x4000000));
  EXPECT_EQ(read->back(), 'z');
}

TEST(Frames, OneByteOverTheLimitIsRefusedBeforeAnyPayloadByteIsRead) {
  SocketPair s;
  // Only the length claims too much; seven bytes follow it. The refusal must therefore rest on the
  // header alone.
  s.sendRaw(header(0x4000001) + "payload");
  auto read = read_frame(s.b);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "package too big");
  EXPECT_EQ(s.pendingOnB(), "payload") << "the reader stopped after the length";
}

TEST(Frames, WritingOverTheLimitSendsNothing) {
  SocketPair s;
  auto written = write_frame(s.a, std::string(size_t(kMaxPackage) + 1, 'x'));
  EXPECT_FALSE(written);
  EXPECT_EQ(written.message, "package too big");
  // Empty means that not even the header went out, which would have left the other side waiting
  // for a package.
  EXPECT_EQ(s.pendingOnB(), "");
}

TEST(Frames, EndOfStreamMidFrameIsAnErrorNotAPartialPackage) {
  // First two of the four length bytes, then a header that promises ten bytes with five behind it.
  // The first text needs its explicit size, since a plain literal would stop at its first zero
  // byte.
  for (std::string sent : {std::string("\0\0", 2), header(10) + "12345"}) {
    SocketPair s;
    s.sendRaw(sent);
    s.closeA();
    auto read = read_frame(s.b);
    EXPECT_FALSE(read) << sent.size();
  }
}

TEST(Base64, EncodesAndDecodesByTheTolerantRules) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;  // nothing: "bad base64"
  };
  // In Z=g= the values are 25, 0, 32 and 0, which make the bytes 64 08 00 in hex; the two pads
  // drop the last two bytes and leave 64, the letter d. White space is taken out before the length
  // is judged: Zm9v Y has five characters left and is refused.
  const Case cases[] = {
      {"", std::string()},
      {" \t\r\n\f", std::string()},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"Zm9v\nYmFy\r\n", "foobar"},  // lines broken anywhere read as one
      {"Zm 9v Ym\tFy", "foobar"},
      {"Zg==Zm8=", "ffo"},    // padding placement is not checked
      {"Z=g=", "d"},          // a pad counts six zero bits where it stands
      {"Zh==", "f"},          // left-over bits are not checked either
      {"Zm9", std::nullopt},  // length not a multiple of four
      {"Zm9v Y", std::nullopt},
      {"Zm9!", std::nullopt},        // a character outside the alphabet
      {"Zm-_", std::nullopt},        // the URL-safe alphabet is not this one
      {"Zm9v\vYmFy", std::nullopt},  // vertical tab is not white space here
  };
  for (const auto& c : cases) {
    auto decoded = b64_decode(c.text);
    if (c.bytes) {
      ASSERT_TRUE(decoded) << c.text;
      EXPECT_EQ(*decoded, *c.bytes) << c.text;
    } else {
      ASSERT_FALSE(decoded) << c.text;
      EXPECT_EQ(decoded.error(), "bad base64");
    }
  }
  // The last case yields both / and +, the two characters in which this alphabet differs from the
  // URL-safe one.
  const std::pair<std::string, std::string> encoded[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
  for (const auto& [bytes, text] : encoded) {
    EXPECT_EQ(b64_encode(bytes), text);
    // Each started group of three bytes gives four characters: one byte gives 4, three give 4,
    // none give 0.
    EXPECT_EQ(b64_encode(bytes).size(), (bytes.size() + 2) / 3 * 4);
  }
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  EXPECT_EQ(*b64_decode(b64_encode(all)), all);
}

TEST(ClinicAddress, OnlyPrivateAndLoopbackIPv4AreClinicAddresses) {
  // The accepted and refused neighbours mark the edges: 172.16 to 172.31 is in, 172.15 and 172.32
  // are out. Text that is an IP address of the wrong kind is refused; text that is no IP address,
  // such as a name or an address with a port, gets the other error. A private IPv4 address in its
  // IPv6 form is refused as well.
  const std::pair<const char*, const char*> cases[] = {
      // text, error (empty: accepted)
      {"192.168.1.20", ""},
      {" 192.168.1.20 ", ""},
      {"\t10.0.0.1\n", ""},
      {"127.0.0.1", ""},
      {"172.16.0.1", ""},
      {"172.31.255.255", ""},
      {"192.168.255.1", ""},
      {"8.8.8.8", "refused: not a private clinic address"},
      {"169.254.1.1", "refused: not a private clinic address"},
      {"172.15.255.255", "refused: not a private clinic address"},
      {"172.32.0.1", "refused: not a private clinic address"},
      {"192.169.0.1", "refused: not a private clinic address"},
      {"11.0.0.1", "refused: not a private clinic address"},
      {"::1", "refused: not a private clinic address"},
      {"::ffff:192.168.1.20", "refused: not a private clinic address"},
      {"fe80::1", "refused: not a private clinic address"},
      {"hub.local", "not an address"},
      {"localhost", "not an address"},
      {"192.168.1.20:47400", "not an address"},
      {"192.168.1", "not an address"},
      {"", "not an address"},
  };
  for (auto [text, error] : cases) {
    auto parsed = parseClinicAddress(text);
    if (*error == '\0') {
      EXPECT_TRUE(parsed) << text << ": " << parsed.error();
    } else {
      ASSERT_FALSE(parsed) << text;
      EXPECT_EQ(parsed.error(), error) << text;
    }
  }
}

TEST(CallTimeouts, RaisedTo500msAndConnectingCappedAt4s) {
  struct Case {
    uint64_t given, connect, io;
  };
  // Both times are raised to at least 500, and only connecting is capped: 20000 gives 4000 to
  // connect and 20000 to read and write. The largest value must come through unchanged, so no
  // arithmetic on it may wrap around.
  const Case cases[] = {
      {0, 500, 500},
      {100, 500, 500},
      {500, 500, 500},
      {3000, 3000, 3000},
      {4000, 4000, 4000},
      {20000, 4000, 20000},
      {UINT64_MAX, 4000, UINT64_MAX},
  };
  for (const auto& c : cases) {
    auto t = callTimeouts(c.given);
    EXPECT_EQ(t.connectMs, c.connect) << c.given;
    EXPECT_EQ(t.ioMs, c.io) << c.given;
  }
}

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(FIXTURES_DIR) + "/" + name, std::ios::binary);
  // Without this check a missing file would read as an empty report, which classifies as wired,
  // and the cases that expect wired would pass unnoticed.
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WifiSecurity, MacReportIsReadFromTheCurrentNetworkOnly) {
  // WEP counts as open. Security that is absent or not recognised gives unknown rather than a
  // guess, and no current network gives wired.
  const std::pair<const char*, const char*> cases[] = {
      {"wifi_airport_wpa2_personal.txt", "secure"},
      {"wifi_airport_wpa3_enterprise_crlf.txt", "secure"},
      {"wifi_airport_none.txt", "open"},
      {"wifi_airport_wep.txt", "open"},
      {"wifi_airport_unrecognised_security.txt", "unknown"},
      {"wifi_airport_current_without_security.txt", "unknown"},
      {"wifi_airport_not_connected.txt", "wired"},
      {"wifi_airport_nearby_listed_first.txt", "secure"},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(classifyAirportReport(fixture(name)), expected) << name;
  EXPECT_EQ(classifyAirportReport(""), "wired");
}

TEST(WifiSecurity, NetworkManagerListIsReadFromTheActiveNetworkOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"wifi_nmcli_active_wpa2.txt", "secure"},   {"wifi_nmcli_active_wpa3.txt", "secure"},
      {"wifi_nmcli_active_open.txt", "open"},     {"wifi_nmcli_active_wep.txt", "open"},
      {"wifi_nmcli_active_owe.txt", "open"},      {"wifi_nmcli_active_unrecognised.txt", "unknown"},
      {"wifi_nmcli_nothing_active.txt", "wired"}, {"wifi_nmcli_no_wifi_device.txt", "wired"},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(classifyNmcliWifi(fixture(name)), expected) << name;
}

#ifdef __linux__
// wifi_security runs NetworkManager's tool from PATH; these tests put a stand-in there, alone.
class WifiProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // Copied before the change, because setenv can invalidate the pointer getenv returned.
    savedPath = path ? path : "";
    // The temporary directory becomes the whole of PATH, so an nmcli installed on the computer
    // cannot be found. The scripts therefore name /bin/cat in full.
    setenv("PATH", dir.path().c_str(), 1);
  }
  void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }
  void standIn(const std::string& script) {
    auto file = dir.path() / "nmcli";
    // The temporary stream closes the file at the end of this statement; Linux refuses to run a
    // file that is still open for writing.
    std::ofstream(file) << "#!/bin/sh\n" << script << "\n";
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  test::TempDir dir;
  std::string savedPath;
};

TEST_F(WifiProgram, ReadsTheActiveNetworkFromNetworkManager) {
  // The script insists on the exact arguments and the C locale and exits with 2 or 3 otherwise, so
  // the answer secure also proves how the tool was called.
  standIn(
      "[ \"$*\" = \"-t -f ACTIVE,SECURITY device wifi list --rescan no\" ] || exit 2\n"
      "[ \"$LC_ALL\" = C ] || exit 3\n"
      "exec /bin/cat '" FIXTURES_DIR "/wifi_nmcli_active_wpa2.txt'");
  EXPECT_EQ(wifi_security(), "secure");
}

TEST_F(WifiProgram, UnknownWithoutNetworkManagerOrWhenItFails) {
  // Must come before standIn, while the directory is still empty.
  EXPECT_EQ(wifi_security(), "unknown") << "no nmcli on PATH";
  standIn("echo 'Error: NetworkManager is not running.' >&2; exit 8");
  EXPECT_EQ(wifi_security(), "unknown");
}
#endif

TEST(Guarded, AFailureInsideAHolderLeavesTheValueUnusable) {
  Guarded<int> value;
  {
    auto held = value.lock();
    ASSERT_TRUE(held);
    *held = 1;
  }
  EXPECT_TRUE(value.lock()) << "an ordinary holder leaves it usable";
  // The holder is destroyed while the exception unwinds, and that marks the value. The 2 was
  // already written, so the value may be half changed, which is why ordinary holders are turned
  // away from then on.
  EXPECT_THROW(
      {
        auto held = value.lock();
        *held = 2;
        throw std::runtime_error("failed halfway");
      },
      std::runtime_error);
  EXPECT_FALSE(value.lock());
  EXPECT_FALSE(value.lock()) << "and it stays so";
  // Clean-up still gets in and sees the value as the failed holder left it.
  auto cleanUp = value.lockForCleanUp();
  EXPECT_EQ(*cleanUp, 2);
}

TEST(ServeBudget, ConnectionsAndBytesStopAtTheirCaps) {
  ServeLimits limits{2, 100, std::chrono::milliseconds(1000)};
  // The shares of one address are set equal to the totals, so the totals are what refuses below.
  limits.maxPerPeer = 2;
  limits.maxBufferedPerPeer = 100;
  ServeBudget budget(limits);
  const std::string a = "10.0.0.2", b = "10.0.0.3";
  EXPECT_TRUE(budget.admitConnection(a));
  EXPECT_TRUE(budget.admitConnection(b));
  EXPECT_FALSE(budget.admitConnection(b));
  budget.endConnection(b);
  EXPECT_TRUE(budget.admitConnection(a));

  // With 60 held by a, 41 more would make 101 and is refused, while 40 makes exactly 100. The
  // refused request must leave no trace, or the 40 would not fit.
  EXPECT_TRUE(budget.reserveBytes(a, 60));
  EXPECT_FALSE(budget.reserveBytes(b, 41));
  EXPECT_TRUE(budget.reserveBytes(b, 40));
  EXPECT_FALSE(budget.reserveBytes(a, 1));
  budget.releaseBytes(a, 60);
  EXPECT_TRUE(budget.reserveBytes(a, 60));
  EXPECT_EQ(budget.bufferedBytes(), 100u);
}

// One address holds at most its own share, whatever room the others leave.
TEST(ServeBudget, OnePeerHoldsNoMoreThanItsShare) {
  ServeLimits limits;
  limits.maxConnections = 32;
  limits.maxPerPeer = 4;
  limits.maxBufferedBytes = 1000;
  limits.maxBufferedPerPeer = 300;
  ServeBudget budget(limits);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(budget.admitConnection("10.0.0.2")) << i;
  EXPECT_FALSE(budget.admitConnection("10.0.0.2"));
  EXPECT_TRUE(budget.admitConnection("10.0.0.3")) << "another device still gets in";
  EXPECT_TRUE(budget.reserveBytes("10.0.0.2", 300));
  EXPECT_FALSE(budget.reserveBytes("10.0.0.2", 1));
  EXPECT_TRUE(budget.reserveBytes("10.0.0.3", 300));
  // Four from the first address and one from the second; the refused fifth attempt is not counted.
  EXPECT_EQ(budget.connections(), 5u);
}

TEST(WorkerPool, RunsEveryJobOnAtMostItsWorkers) {
  // Declared outside the block so that they outlive the pool whose jobs refer to them.
  std::atomic<int> running{0}, most{0}, done{0};
  {
    WorkerPool pool(2);
    for (int i = 0; i < 10; ++i)
      pool.submit({[&] {
                     int now = ++running;
                     int seen = most.load();
                     // Raises most to now unless another job has set it as high. A failed exchange
                     // reloads seen, so the loop compares with the newest value.
                     while (now > seen && !most.compare_exchange_weak(seen, now)) {
                     }
                     // Keeps the jobs overlapping, so a third worker would show up in the count.
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     --running;
                     ++done;
                   },
                   [] { ADD_FAILURE() << "abandoned"; }});
    // Waits at most two seconds for work that takes about 100 ms on two workers, so that the pool
    // is not torn down with jobs still queued.
    for (int i = 0; i < 200 && done < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(done, 10);
  EXPECT_LE(most, 2);
  // Two at once is not demanded, since that depends on how the system schedules the threads.
  EXPECT_GE(most, 1);
}

TEST(WorkerPool, JobsAreAnsweredWhenNoWorkerCanBeStarted) {
  // Replaces the function that starts a thread with one that fails as the system does when it has
  // no more threads to give.
  WorkerPool pool(4, [](std::function<void()>) { throw std::system_error(EAGAIN, std::generic_category()); });
  int abandoned = 0;
  pool.submit({[] { ADD_FAILURE() << "ran without a worker"; }, [&] { ++abandoned; }});
  // Checked directly after submit, without waiting: the job's second function has to be called
  // before submit returns.
  EXPECT_EQ(abandoned, 1);
}

}  // namespace
}  // namespace mw::clinic
