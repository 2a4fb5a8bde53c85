#pragma once
// The one Core object: owns the store, the command registry and the command thread. The host
// creates one; tests create as many as they like. Nothing in the core is global but this.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/command.hpp"
#include "app/command_thread.hpp"
#include "store/store.hpp"
#include "util/clock.hpp"
#include "util/random.hpp"

namespace mw {

// Who is signed in, as far as access checks are concerned.
struct Session {
  std::optional<std::string> userId;
  std::string role;          // admin, professional, teacher, parent, guardian
  bool dataUnlocked = true;  // false while a key store exists and no password opened it
};

// Events go from the core to the UI on one channel: name + payload.
using EventSink = std::function<void(const std::string& name, const json& payload)>;

struct CoreConfig {
  std::unique_ptr<Store> store;
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  std::shared_ptr<Random> random = std::make_shared<SystemRandom>();
  std::string mode = "desktop";  // "desktop" or "browser": how the UI is shown
};

// What a handler can reach. Lives as long as the Core; used on the command thread only.
class Context {
 public:
  Store& store() { return *store_; }
  // The per-window store: kept across reloads of the page, gone when the program ends.
  std::map<std::string, std::string>& windowStore() { return windowStore_; }
  const Clock& clock() const { return *clock_; }
  Random& random() { return *random_; }
  Session& session() { return session_; }
  const std::string& mode() const { return mode_; }
  void emit(const std::string& name, const json& payload) const;

 private:
  friend class Core;
  std::unique_ptr<Store> store_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Random> random_;
  std::string mode_;
  std::map<std::string, std::string> windowStore_;
  Session session_;
  EventSink sink_;
  std::mutex* sinkMutex_ = nullptr;
};

class Core {
 public:
  explicit Core(CoreConfig config);
  // Opens the SQLite store in `dataDir`; nullptr and `error` set when that fails.
  static std::unique_ptr<Core> openInFolder(const std::filesystem::path& dataDir, std::string mode,
                                            std::string* error);
  ~Core();

  // Queues a call; `done` runs on the command thread with the outcome.
  void submit(std::string name, json args, std::function<void(Outcome)> done);
  // Queues a call and waits for it. Must not be called from the command thread.
  Outcome call(const std::string& name, json args = json::object());

  void setEventSink(EventSink sink);
  const CommandRegistry& registry() const { return registry_; }

 private:
  Outcome run(const std::string& name, const json& args);

  CommandRegistry registry_;
  Context ctx_;
  std::mutex sinkMutex_;
  // Declared last: destroyed first, so queued commands finish while everything they use exists.
  std::unique_ptr<CommandThread> thread_;
};

}  // namespace mw
