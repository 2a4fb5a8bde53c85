#pragma once
// The project's own test hosts: each one a network namespace made by the test. Hosts of one
// TestNet share a link (a bridge in a namespace of its own); each has its address on that link
// and a default route over it, so broadcasts and address probes work there and nowhere else.
// Nothing in them reaches the machine's own network.
//
// The namespaces carry a name (mwt-<pid>-<n>) only while they are being set up; after that they
// live as long as this process holds them, so they vanish however the test ends. Names left by
// a test killed during set-up are removed by the next one.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mw::test {

class TestHost {
 public:
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;
  TestHost(TestHost&& other) noexcept;
  TestHost& operator=(TestHost&&) = delete;

  // A host with loopback only: no link, no address, no route.
  static TestHost isolated();

  // Runs `fn` on a thread inside this host and waits for it. Threads that `fn` starts, and the
  // sockets they open, stay inside too. An exception from `fn` comes back here.
  void run(const std::function<void()>& fn) const;
  // Starts `fn` on a thread inside this host.
  std::thread spawn(std::function<void()> fn) const;
  const std::string& address() const { return address_; }

 private:
  friend class TestNet;
  TestHost(int fd, std::string address) : fd_(fd), address_(std::move(address)) {}
  int fd_;
  std::string address_;
};

class TestNet {
 public:
  // Why test hosts cannot be made here (not root, no `ip`, no namespaces), or nothing.
  static std::optional<std::string> unavailable();

  // One host per address (dotted IPv4, a /24 on the shared link). Throws std::runtime_error
  // with the failing command's words when a step of the set-up fails.
  explicit TestNet(const std::vector<std::string>& addresses);
  TestHost& host(size_t i) { return hosts_.at(i); }

 private:
  std::optional<TestHost> link_;  // the bridge's namespace
  std::vector<TestHost> hosts_;
};

}  // namespace mw::test

// Skips the test with the reason when it cannot make its test hosts.
#define SKIP_WITHOUT_TEST_HOSTS()                                                                 \
  do {                                                                                            \
    if (auto why = ::mw::test::TestNet::unavailable()) GTEST_SKIP() << "no test hosts: " << *why; \
  } while (0)
