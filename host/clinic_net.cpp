#include "clinic_net.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "bridge.hpp"
#include "clinic_guarded.hpp"
#include "clinic_workers.hpp"

namespace mw::clinic {
namespace {

// Carries the UI's one reply to the connection that waits for it.
class ReplyChannel {
 public:
  // False when the waiting side has already given up.
  bool send(Bytes package) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    value_ = std::move(package);
    closed_ = true;
    ready_.notify_one();
    return true;
  }
  // The reply, or nothing when none came in time; nothing is accepted afterwards.
  std::optional<Bytes> receive(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, wait, [&] { return closed_; });
    closed_ = true;
    return std::move(value_);
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<Bytes> value_;
  bool closed_ = false;
};

// Counts a hub's accept and discovery threads until both have let go of their ports.
class HubThreads {
 public:
  explicit HubThreads(int running) : running_(running) {}
  void finished() {
    std::lock_guard lock(mutex_);
    --running_;
    done_.notify_all();
  }
  bool waitReleased(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, limit, [&] { return running_ <= 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  int running_;
};

struct Hub {
  StopFlag stop;
  uint16_t port;
  std::shared_ptr<HubThreads> threads;
};

struct HubSlot {
  std::optional<Hub> running;
  std::vector<Hub> stopping;  // stopped, their threads perhaps still holding the ports

  void stopRunning() {
    if (!running) return;
    running->stop->store(true);
    stopping.push_back(std::move(*running));
    running.reset();
  }
};

}  // namespace

struct ClinicNet::State {
  explicit State(RequestEmitter e, NetSettings s)
      : settings(std::move(s)), budget(std::make_shared<ServeBudget>(settings.limits)), emit(std::move(e)) {
    if (!settings.startThread) settings.startThread = startDetached;
  }

  NetSettings settings;
  std::shared_ptr<ServeBudget> budget;
  Guarded<HubSlot> hub;
  Guarded<std::map<uint64_t, std::shared_ptr<ReplyChannel>>> pending;
  std::atomic<uint64_t> nextId{1};
  std::shared_mutex emitMutex;  // shared while emitting, exclusive to stop emitting
  RequestEmitter emit;

  Result<std::vector<std::string>> start(const std::shared_ptr<State>& self, uint16_t port, const std::string& tag);
  Bytes handle(const std::string& from, Bytes request);
  void shutdown();
};

Result<std::vector<std::string>> ClinicNet::State::start(const std::shared_ptr<State>& self, uint16_t port,
                                                         const std::string& tag) {
  auto slot = hub.lock();
  if (!slot) return Failure{"busy"};
  if (slot->running && slot->running->port == port) return lan_addrs();
  slot->stopRunning();

  // A hub just stopped on this port lets go of it within about half a second; a new start
  // waits for that rather than failing to bind.
  for (auto& old : slot->stopping)
    if (old.port == port) old.threads->waitReleased(std::chrono::seconds(2));
  std::erase_if(slot->stopping, [](Hub& h) { return h.threads->waitReleased(std::chrono::milliseconds(0)); });

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto threads = std::make_shared<HubThreads>(2);
  // From here on a failure must not leave the new hub's threads running without an owner.
  struct StopUnlessKept {
    StopFlag stop;
    bool kept = false;
    ~StopUnlessKept() {
      if (!kept) stop->store(true);
    }
  } guard{stop};

  ServeOptions options{budget, settings.startThread, [threads] { threads->finished(); }};
  auto served = serve(
      port, stop, [self](const std::string& from, Bytes request) { return self->handle(from, std::move(request)); },
      options);
  if (!served) return Failure{served.message};
  // Bound here, so that the hub answers discovery as soon as the start returns. A port that
  // cannot be bound leaves the hub without discovery; callers that know its address still reach it.
  struct Socket {
    int fd;
    ~Socket() {
      if (fd >= 0) ::close(fd);
    }
  } discovery{openDiscoveryPort(uint16_t(port + 1))};
  settings.startThread([fd = discovery.fd, tag, stop, threads] {
    if (fd >= 0) answerDiscovery(fd, tag, stop);
    threads->finished();
  });
  discovery.fd = -1;  // the thread owns it now
  auto addresses = lan_addrs();
  slot->running = Hub{stop, port, threads};
  guard.kept = true;
  return addresses;
}

Bytes ClinicNet::State::handle(const std::string& from, Bytes request) {
  const uint64_t id = nextId.fetch_add(1);
  auto channel = std::make_shared<ReplyChannel>();
  {
    auto map = pending.lock();
    if (map) (*map)[id] = channel;  // when unusable, the request simply waits out its time
  }
  Request event{id, from, b64_encode(request)};
  request = Bytes();
  {
    std::shared_lock lock(emitMutex);
    try {
      if (emit) emit(event);
    } catch (const std::exception&) {
      // The UI did not get it; the request waits out its time like an unanswered one.
    }
  }
  event = Request{};
  auto reply = channel->receive(settings.replyWait);
  {
    auto map = pending.lock();
    if (map) map->erase(id);
  }
  return reply.value_or(Bytes());
}

void ClinicNet::State::shutdown() {
  {
    auto slot = hub.lockForCleanUp();
    slot->stopRunning();
  }
  {
    std::unique_lock lock(emitMutex);
    emit = nullptr;
  }
  auto map = pending.lockForCleanUp();
  for (auto& [id, channel] : *map) channel->close();
  map->clear();
}

ClinicNet::ClinicNet(RequestEmitter emit, NetSettings settings)
    : state_(std::make_shared<State>(std::move(emit), std::move(settings))) {}

ClinicNet::~ClinicNet() { state_->shutdown(); }

Result<std::vector<std::string>> ClinicNet::hubStart(uint16_t port, const std::string& tag) {
  try {
    return state_->start(state_, port, tag);
  } catch (const std::exception& e) {
    return Failure{std::string("the hub could not start (") + e.what() + ")"};
  }
}

Status ClinicNet::hubStop() {
  auto slot = state_->hub.lock();
  if (!slot) return Status::failure("busy");
  slot->stopRunning();
  return Status::success();
}

Status ClinicNet::hubReply(uint64_t id, std::string_view body) {
  auto package = b64_decode(body);
  if (!package) return Status::failure(package.error());
  std::shared_ptr<ReplyChannel> channel;
  {
    auto map = state_->pending.lock();
    if (!map) return Status::failure("busy");
    auto it = map->find(id);
    if (it == map->end()) return Status::failure("too late");
    channel = std::move(it->second);
    map->erase(it);
  }
  if (!channel->send(std::move(*package))) return Status::failure("too late");
  return Status::success();
}

// --- The seven commands ---------------------------------------------------------------------

namespace {

using host::Reply;

constexpr std::chrono::milliseconds kDiscoverTime{1500};
constexpr size_t kWorkers = 8;

Outcome fromStatus(const Status& s) { return s ? Outcome::success(nullptr) : Outcome::failure(s.message); }

// A port argument that the argument check let through as a whole number of zero or more.
std::optional<uint16_t> portArgument(const json& args, const Reply& reply) {
  uint64_t port = args.at("port").get<uint64_t>();
  if (port > 0xFFFF) {
    reply(Outcome::failure("argument `port` must be a whole number from 0 to 65535"));
    return std::nullopt;
  }
  return uint16_t(port);
}

// Runs `work` on the pool and answers with its outcome; `failed` answers when the worker
// itself fails or cannot be had.
void onWorker(WorkerPool& pool, Reply reply, std::function<Outcome()> work,
              const std::function<Outcome(const std::string&)>& failed) {
  auto answer = std::make_shared<Reply>(std::move(reply));
  pool.submit({[answer, work = std::move(work), failed] {
                 Outcome outcome;
                 try {
                   outcome = work();
                 } catch (const std::exception& e) {
                   outcome = failed(e.what());
                 }
                 (*answer)(std::move(outcome));
               },
               [answer, failed] { (*answer)(failed("no worker could be started for the network")); }});
}

}  // namespace

void registerClinicCommands(host::Bridge& bridge, host::Shell& shell) {
  auto net = std::make_shared<ClinicNet>([&shell](const Request& r) {
    shell.emit("clinic-request", json{{"id", r.id}, {"from", r.from}, {"body", r.body}});
  });
  auto pool = std::make_shared<WorkerPool>(kWorkers);
  auto asError = [](const std::string& why) { return Outcome::failure(why); };

  bridge.addOperation("clinic_hub_start",
                      {{{"port", ArgType::Unsigned}, {"tag", ArgType::Text}}, host::staffOnly(), [net](const json& a, Reply r) {
                         auto port = portArgument(a, r);
                         if (!port) return;
                         auto started = net->hubStart(*port, a.at("tag").get<std::string>());
                         r(started ? Outcome::success(json(*started)) : Outcome::failure(started.error()));
                       }});
  bridge.addOperation("clinic_hub_stop", {{}, host::staffOnly(), [net](const json&, Reply r) { r(fromStatus(net->hubStop())); }});
  bridge.addOperation("clinic_hub_reply",
                      {{{"id", ArgType::Unsigned}, {"body", ArgType::Text, true, kMediaTextMax * 2}}, host::staffOnly(), [net](const json& a, Reply r) {
                         r(fromStatus(net->hubReply(a.at("id").get<uint64_t>(), a.at("body").get<std::string>())));
                       }});
  bridge.addOperation("clinic_lan_addrs", {{}, host::staffOnly(), [](const json&, Reply r) { r(Outcome::success(json(lan_addrs()))); }});

  bridge.addOperation("clinic_call",
                      {{{"addr", ArgType::Text},
                        {"port", ArgType::Unsigned},
                        {"body", ArgType::Text, true, kMediaTextMax * 2},
                        {"timeoutMs", ArgType::Unsigned}},
                       host::staffOnly(),
                       [pool, asError](const json& a, Reply r) {
                         auto port = portArgument(a, r);
                         if (!port) return;
                         // A body that is not Base64 is refused before anything is sent.
                         auto decoded = b64_decode(a.at("body").get<std::string>());
                         if (!decoded) return r(Outcome::failure(decoded.error()));
                         onWorker(
                             *pool, std::move(r),
                             [addr = a.at("addr").get<std::string>(), port = *port, request = std::move(*decoded),
                              timeoutMs = a.at("timeoutMs").get<uint64_t>()] {
                               auto reply = call(addr, port, request, timeoutMs);
                               return reply ? Outcome::success(b64_encode(*reply)) : Outcome::failure(reply.error());
                             },
                             asError);
                       }});

  bridge.addOperation("clinic_discover",
                      {{{"port", ArgType::Unsigned}, {"tag", ArgType::Text}}, host::staffOnly(), [pool, asError](const json& a, Reply r) {
                         auto port = portArgument(a, r);
                         if (!port) return;
                         onWorker(
                             *pool, std::move(r),
                             [port = uint16_t(*port + 1), tag = a.at("tag").get<std::string>()] {
                               return Outcome::success(json(discover(port, tag, kDiscoverTime)));
                             },
                             asError);
                       }});

  bridge.addOperation("clinic_wifi_security", {{}, host::staffOnly(), [pool](const json&, Reply r) {
                                                 onWorker(
                                                     *pool, std::move(r),
                                                     [] { return Outcome::success(wifi_security()); },
                                                     [](const std::string&) { return Outcome::success("unknown"); });
                                               }});
}

}  // namespace mw::clinic
