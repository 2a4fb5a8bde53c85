#pragma once
// The one Core object: owns the store, the command registry and the command thread. The host
// creates one; tests create as many as they like. Nothing in the core is global but this.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "command/command.hpp"
#include "command/command_thread.hpp"
#include "command/context.hpp"
#include "store/content_source.hpp"
#include "store/store.hpp"
#include "util/clock.hpp"
#include "util/random.hpp"

namespace mw {

// The answer to a call whose handler failed unforeseen: "Something went wrong. Please try
// again." and the command's name; the exception's own text goes only to the log.
std::string somethingWentWrong(const std::string& command);

struct CoreConfig {
  std::unique_ptr<Store> store;
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  std::shared_ptr<Random> random = std::make_shared<SystemRandom>();
  std::shared_ptr<const ContentSource> content = std::make_shared<MapContentSource>();
  std::string mode = "desktop";  // "desktop" or "browser": how the UI is shown
};

class Core {
 public:
  explicit Core(CoreConfig config);
  // Opens the SQLite store in `dataDir`; nullptr and `error` set when that fails.
  static std::unique_ptr<Core> openInFolder(const std::filesystem::path& dataDir, std::string mode,
                                            std::shared_ptr<const ContentSource> content, std::string* error);
  ~Core();

  // Queues a call; `done` runs on the command thread with the outcome.
  void submit(std::string name, json args, std::function<void(Outcome)> done);
  // Queues a call and waits for it. Must not be called from the command thread.
  Outcome call(const std::string& name, json args = json::object());

  // Runs `fn` on the command thread between commands and waits for it: for tests and for host
  // parts that must look at the core's state in order with the commands.
  void withContext(const std::function<void(Context&)>& fn);

  // Applies `access` to whoever is signed in now, on the command thread in order with the
  // commands, and waits: the refusal, or nothing. The host's own operations ask it. Must not be
  // called from the command thread.
  std::optional<std::string> admit(const Access& access);

  void setEventSink(EventSink sink);
  const CommandRegistry& registry() const { return registry_; }

 private:
  // Runs one call; the arguments are the call's own (null members are dropped in place).
  Outcome run(const std::string& name, json& args);
  // Runs `fn` as one transaction: what it wrote is stored when this returns ok, or nothing is.
  Status durably(const std::function<void()>& fn);

  CommandRegistry registry_;
  Context ctx_;
  std::mutex sinkMutex_;
  // Declared last: destroyed first, so queued commands finish while everything they use exists.
  std::unique_ptr<CommandThread> thread_;
  // Posts the minute steps to the command thread once a minute.
  std::mutex tickMutex_;
  std::condition_variable tickWake_;
  bool tickStop_ = false;
  std::thread ticker_;
};

}  // namespace mw
