#pragma once
// The vault: the client data sealed at rest with one random data key, under the key-value and
// object stores, so nothing above it sees encryption.
//
// Protected: the keys in kProtectedKeys and every value of the media store. With no key store
// every key passes through untouched. With one, while the data is open, protected keys are read
// from a plain-text cache and written by one writer thread that seals and stores them (a key
// changed again while waiting is written once, with its newest value); while locked, protected
// reads answer nothing (the audit log answers the entries written while locked), protected writes
// are refused — but for the audit log, which goes to vorta_audit_pending — and values that are
// already sealed (a restored copy) are stored as they are. The audit log is never removed.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "store/store.hpp"

namespace mw {

inline const std::set<std::string, std::less<>> kProtectedKeys = {
    "vorta_therapy_db_v1", "vorta_audit_log_v1", "vorta_breach_logs", "vorta_guided_progress", "vorta_open_session"};
inline constexpr const char* kAuditLogStoreKey = "vorta_audit_log_v1";
inline constexpr const char* kAuditPendingStoreKey = "vorta_audit_pending";

class Vault final : public Store {
 public:
  // `onStorageFull` is told once per start when a sealed write could not be stored.
  Vault(std::unique_ptr<Store> raw, std::function<void()> onStorageFull);
  ~Vault() override;  // stores every queued write first

  std::optional<std::string> getItem(std::string_view key) override;
  Status setItem(std::string_view key, std::string_view value) override;
  Status removeItem(std::string_view key) override;
  std::vector<std::string> keys() override { return raw_->keys(); }

  std::optional<std::string> getObject(const ObjectStoreName& os, std::string_view key) override;
  Status putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) override;
  Status deleteObject(const ObjectStoreName& os, std::string_view key) override { return raw_->deleteObject(os, key); }
  std::vector<std::string> objectKeys(const ObjectStoreName& os) override { return raw_->objectKeys(os); }

  // The store underneath, for the key store itself and the orphan leftovers.
  Store& raw() { return *raw_; }

  // Whether sealing is on (a key store exists), and whether the data key is held.
  void setActive(bool active);
  bool active() const;
  bool isOpen() const;
  bool isLocked() const { return active() && !isOpen(); }
  std::optional<std::string> dataKey() const;

  // Takes the data key: opens every protected key into the cache (a plain value left from
  // before the vault is cached and queued for sealing). Fails, holding nothing, when a
  // protected value does not open with this key.
  bool open(const std::string& dataKey);
  // The first key store: takes `dataKey`, caches the current plain values and seals them all.
  void begin(const std::string& dataKey);
  // Stores every queued write, then forgets the key and the cache.
  void lock();
  // Returns once every queued write is stored.
  void flush();
  // Seals every plain value of the media store (in the writer, after the queued writes).
  void sealMediaSoon();
  // Protected values of a key → value map: seals the plain ones / opens the sealed ones (an
  // unopenable value becomes nothing). For automatic copies and backups.
  std::map<std::string, std::optional<std::string>> sealRaw(const std::map<std::string, std::string>& values) const;
  std::map<std::string, std::optional<std::string>> openRaw(const std::map<std::string, std::string>& values) const;

 private:
  void queue(const std::string& key);
  void writerLoop();
  void sealMedia();

  std::unique_ptr<Store> raw_;
  std::function<void()> onStorageFull_;
  bool fullReported_ = false;

  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  bool active_ = false;
  std::optional<std::string> key_;
  std::map<std::string, std::optional<std::string>, std::less<>> cache_;
  std::deque<std::string> pending_;   // keys waiting, each at most once
  std::map<std::string, uint64_t, std::less<>> generation_;  // bumped by a direct sealed write
  bool mediaJob_ = false;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace mw
