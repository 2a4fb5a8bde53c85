#pragma once
// What a handler can reach: the stores, the clock, the random source, who is signed in, the
// event sink and each subsystem's in-memory state. The Core owns the one Context and fills it;
// every floor above this one sees only this header, never the Core.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "command/command.hpp"
#include "store/content_source.hpp"
#include "store/store.hpp"
#include "util/clock.hpp"
#include "util/random.hpp"

namespace mw {

class Vault;

// Who is signed in: what access checks and audit entries need.
struct Session {
  std::optional<std::string> userId;
  std::string role;          // admin, professional, teacher, parent, guardian
  std::string name;          // shown in the audit log
  std::string email;
  std::optional<std::string> orgId;  // the active workspace
  std::optional<std::string> professionalId;  // the professional record this account is
  bool selfRegistered = false;  // made on the sign-up panel: linked to clients by id only, never by e-mail
  bool dataUnlocked = true;  // false while a key store exists and no password opened it
};

// Events go from the core to the UI on one channel: name + payload.
using EventSink = std::function<void(const std::string& name, const json& payload)>;

// Lives as long as the Core; used on the command thread only.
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

  // The record the running command's access checked under argument `param`; nullptr when the
  // call did not give that argument. Asking for a parameter the command's access does not name
  // is a programming error and throws: a handler never reaches a record nobody checked.
  const json* record(std::string_view param) const;

  template <class T>
  T& state() {
    auto& slot = states_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }

 private:
  friend class Core;
  friend class CommandRegistry;
  std::unique_ptr<Store> store_;
  Vault* vault_ = nullptr;  // the same object as store_
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<Random> random_;
  std::shared_ptr<const ContentSource> content_;
  std::string mode_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  std::map<std::string, std::string> windowStore_;
  Session session_;
  std::map<std::string, json, std::less<>> checked_;  // the running command's checked records
  EventSink sink_;
  std::mutex* sinkMutex_ = nullptr;
};

}  // namespace mw
