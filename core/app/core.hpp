#pragma once
// The one Core object: owns the store, the command registry and the command thread. The host
// creates one; tests create as many as they like. Nothing in the core is global but this.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <typeindex>

#include "app/command.hpp"
#include "app/command_thread.hpp"
#include "store/content_source.hpp"
#include "store/store.hpp"

namespace mw {
class Vault;
}
#include "util/clock.hpp"
#include "util/random.hpp"

namespace mw {

// Who is signed in: what access checks and audit entries need.
struct Session {
  std::optional<std::string> userId;
  std::string role;          // admin, professional, teacher, parent, guardian
  std::string name;          // shown in the audit log
  std::string email;
  std::optional<std::string> orgId;  // the active workspace
  std::optional<std::string> professionalId;  // the professional record this account is
  bool dataUnlocked = true;  // false while a key store exists and no password opened it
};

// Events go from the core to the UI on one channel: name + payload.
using EventSink = std::function<void(const std::string& name, const json& payload)>;

struct CoreConfig {
  std::unique_ptr<Store> store;
  std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  std::shared_ptr<Random> random = std::make_shared<SystemRandom>();
  std::shared_ptr<const ContentSource> content = std::make_shared<MapContentSource>();
  std::string mode = "desktop";  // "desktop" or "browser": how the UI is shown
};

// What a handler can reach. Lives as long as the Core; used on the command thread only.
class Context {
 public:
  // The device's stores, under the vault: protected keys read and write as plain text here.
  Store& store() { return *store_; }
  Vault& vault() { return *vault_; }
  // The per-window store: kept across reloads of the page, gone when the program ends.
  std::map<std::string, std::string>& windowStore() { return windowStore_; }
  const Clock& clock() const { return *clock_; }
  Random& random() { return *random_; }
  Session& session() { return session_; }
  const ContentSource& content() const { return *content_; }
  const std::string& mode() const { return mode_; }
  void emit(const std::string& name, const json& payload) const;

  // A subsystem's own state (the open therapy database, the audit log, …): made on first use,
  // kept as long as the Core, touched on the command thread only.
  // Forgets every subsystem's state, as a fresh start would: after the data is locked nothing
  // opened from it stays in memory.
  void resetStates() { states_.clear(); }

  template <class T>
  T& state() {
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }

 private:
  friend class Core;
  std::unique_ptr<Store> store_;
  Vault* vault_ = nullptr;  // the same object as store_
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Random> random_;
  std::shared_ptr<const ContentSource> content_;
  std::string mode_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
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
                                            std::shared_ptr<const ContentSource> content, std::string* error);
  ~Core();

  // Queues a call; `done` runs on the command thread with the outcome.
  void submit(std::string name, json args, std::function<void(Outcome)> done);
  // Queues a call and waits for it. Must not be called from the command thread.
  Outcome call(const std::string& name, json args = json::object());

  // Runs `fn` on the command thread between commands and waits for it: for tests and for host
  // parts that must look at the core's state in order with the commands.
  void withContext(const std::function<void(Context&)>& fn);

  void setEventSink(EventSink sink);
  const CommandRegistry& registry() const { return registry_; }

 private:
  Outcome run(const std::string& name, const json& args);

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
