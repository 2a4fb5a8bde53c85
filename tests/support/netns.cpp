/*
 * Builds network namespaces by running the `ip` program, then holds each by an open descriptor
 * instead of a name. A Naming object creates the name, the set-up commands address the namespace
 * by it, open() takes the descriptor, and the name goes when the object does. TestNet joins one
 * namespace per address to a bridge in a further one. Code enters a host through setns on a new
 * thread, so the calling thread keeps its own network.
 */
#include "netns.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace mw::test {
namespace {

constexpr const char* kPrefix = "mwt-";
constexpr const char* kNamedDir = "/run/netns";

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs `ip` with these arguments; answers its exit status and what it printed.
CommandResult ip(const std::vector<std::string>& args) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {-1, "no pipe"};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>("ip")};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "ip", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The read loop below ends only when no write end is left open, this process's copy included.
  close(out[1]);
  CommandResult r;
  if (spawned != 0) {
    close(out[0]);
    return {127, ""};
  }
  char chunk[1024];
  ssize_t n;
  // Reads to the end before waitpid, so a child with much to print is not stuck on a full pipe. An
  // interrupted read is tried again.
  while ((n = read(out[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) r.output.append(chunk, size_t(n));
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void mustIp(const std::vector<std::string>& args) {
  auto r = ip(args);
  if (r.status == 0) return;
  std::string line = "ip";
  for (const auto& a : args) line += " " + a;
  throw std::runtime_error(line + ": " + (r.status == 127 ? "the ip program is missing" : r.output));
}

// The kernel finishes bringing a link up in the background; until it has, whatever is sent on
// the link is dropped (a lost discovery datagram, a SYN that is only resent a second later).
void waitUntilUp(const std::string& ns, const std::string& device) {
  // 500 tries with 10 ms between them give the link at least five seconds.
  for (int tries = 0; tries < 500; ++tries) {
    auto r = ip({"-n", ns, "-o", "link", "show", "dev", device});
    if (r.status == 0 && r.output.find("state UP") != std::string::npos &&
        r.output.find("qdisc noop") == std::string::npos)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error(device + " did not come up in " + ns);
}

// The bridge's end of host i's link. (Built by append: GCC 12 warns falsely on "h" + string.)
std::string bridgePort(size_t i) { return std::string("h").append(std::to_string(i)); }

// Names of this prefix whose process is gone were left by a test killed during set-up.
void removeStaleNames() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(kNamedDir, ec)) {
    std::string name = entry.path().filename().string();
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (name.rfind(kPrefix, 0) != 0) continue;
    // atol stops at the second dash: "mwt-812-3" gives 812. A name with no number there gives 0
    // and is removed.
    pid_t owner = pid_t(std::atol(name.c_str() + std::strlen(kPrefix)));
    // Signal 0 only asks whether the process exists. An error other than ESRCH, such as EPERM for
    // another user's process, still means that it does, so the name stays.
    if (owner > 0 && (kill(owner, 0) == 0 || errno != ESRCH)) continue;
    ip({"netns", "del", name});
  }
}

// Makes a named namespace, lets `configure` set it up by name, then holds it by a descriptor
// and drops the name.
class Naming {
 public:
  // The process id keeps parallel test processes apart, the counter keeps names apart within one.
  Naming() : name_(std::string(kPrefix) + std::to_string(getpid()) + "-" + std::to_string(next_++)) {
    mustIp({"netns", "add", name_});
  }
  // Uses ip rather than mustIp, because a failed deletion must not throw from a destructor. The
  // namespace itself lives on while a descriptor to it is open.
  ~Naming() { ip({"netns", "del", name_}); }
  Naming(const Naming&) = delete;
  Naming& operator=(const Naming&) = delete;
  const std::string& name() const { return name_; }
  // The caller owns the descriptor; here it goes to a TestHost, which closes it.
  int open() const {
    int fd = ::open((std::string(kNamedDir) + "/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open the namespace " + name_ + ": " + std::strerror(errno));
    return fd;
  }

 private:
  static inline std::atomic<int> next_{0};
  std::string name_;
};

}  // namespace

TestHost::~TestHost() {
  if (fd_ >= 0) close(fd_);
}

// The source is left with -1, which its destructor skips, so the descriptor is closed only once.
TestHost::TestHost(TestHost&& other) noexcept : fd_(other.fd_), address_(std::move(other.address_)) { other.fd_ = -1; }

TestHost TestHost::isolated() {
  Naming ns;
  mustIp({"-n", ns.name(), "link", "set", "lo", "up"});
  // The descriptor is opened before ns is destroyed, so the namespace is held at the moment its
  // name is dropped.
  return TestHost(ns.open(), "");
}

std::thread TestHost::spawn(std::function<void()> fn) const {
  // Captures the descriptor's number, not this object, so the TestHost may be moved meanwhile. It
  // must stay open until the thread has entered the namespace.
  return std::thread([fd = fd_, fn = std::move(fn)] {
    if (setns(fd, CLONE_NEWNET) != 0) {
      std::fprintf(stderr, "cannot enter the test host: %s\n", std::strerror(errno));
      std::abort();
    }
    fn();
  });
}

void TestHost::run(const std::function<void()>& fn) const {
  std::exception_ptr failure;
  std::thread t([&] {
    try {
      if (setns(fd_, CLONE_NEWNET) != 0) throw std::runtime_error(std::string("setns: ") + std::strerror(errno));
      fn();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // The join makes it sound to read failure here and to capture by reference above.
  t.join();
  if (failure) std::rethrow_exception(failure);
}

std::optional<std::string> TestNet::unavailable() {
  // A static, so the probe runs once per process and later calls get the same answer.
  static const std::optional<std::string> why = []() -> std::optional<std::string> {
    if (geteuid() != 0) return "making network namespaces needs root (CI runs the net tier as root)";
    removeStaleNames();
    try {
      TestHost probe = TestHost::isolated();
    } catch (const std::exception& e) {
      return std::string("network namespaces cannot be made here: ") + e.what();
    }
    return std::nullopt;
  }();
  return why;
}

TestNet::TestNet(const std::vector<std::string>& addresses) {
  // names[0] is the bridge's namespace and names[i + 1] belongs to host i. If a step throws,
  // unwinding removes the names made so far.
  std::vector<std::unique_ptr<Naming>> names;
  names.push_back(std::make_unique<Naming>());
  const std::string link = names.back()->name();
  mustIp({"-n", link, "link", "add", "br0", "type", "bridge"});
  mustIp({"-n", link, "link", "set", "br0", "up"});
  for (size_t i = 0; i < addresses.size(); ++i) {
    names.push_back(std::make_unique<Naming>());
    const std::string host = names.back()->name();
    const std::string port = bridgePort(i);
    // Makes both ends of the cable at once: eth0 in the host, the peer directly in the bridge's
    // namespace.
    mustIp({"-n", host, "link", "add", "eth0", "type", "veth", "peer", "name", port, "netns", link});
    mustIp({"-n", link, "link", "set", port, "master", "br0", "up"});
    mustIp({"-n", host, "addr", "add", addresses[i] + "/24", "dev", "eth0"});
    mustIp({"-n", host, "link", "set", "eth0", "up"});
    mustIp({"-n", host, "link", "set", "lo", "up"});
    // Without a gateway, every destination counts as being on the link. The kernel refuses this
    // route while eth0 is down, so it comes after the device is set up.
    mustIp({"-n", host, "route", "add", "default", "dev", "eth0"});
  }
  // The waits follow the loop because a bridge takes its carrier from its ports.
  waitUntilUp(link, "br0");
  for (size_t i = 0; i < addresses.size(); ++i) {
    waitUntilUp(names[i + 1]->name(), "eth0");
    waitUntilUp(link, bridgePort(i));
  }
  link_.emplace(TestHost(names[0]->open(), ""));
  for (size_t i = 0; i < addresses.size(); ++i) hosts_.push_back(TestHost(names[i + 1]->open(), addresses[i]));
}

}  // namespace mw::test
