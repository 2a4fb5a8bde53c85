#pragma once
// The vault: the client data sealed at rest with one random data key, under the key-value,
// object, record and audit stores, so nothing above it sees encryption.
//
// Protected: the keys in kProtectedKeys, every value of the media store, every record and every
// audit entry. With no key store everything passes through untouched. With one, while the data
// is open, a protected value is sealed as it is written — in the caller's transaction, so it is
// stored when the command answers — and opened as it is read. While locked, protected reads
// answer nothing (the audit log answers the entries written while locked), protected writes are
// refused — but for the audit log, which goes to vorta_audit_pending — and values that are
// already sealed (a restored copy) are stored as they are. The audit log is never removed.
// Only sealing media left plain from before the vault is left for later: a few values at a
// time, each turn a task of its own between commands, because it may touch many large values.
// Everything runs on the command thread.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "store/store.hpp"

namespace mw {

inline const std::set<std::string, std::less<>> kProtectedKeys = {
    "vorta_therapy_db_v1", "vorta_audit_log_v1", "vorta_breach_logs", "vorta_guided_progress", "vorta_open_session"};
inline constexpr const char* kAuditLogStoreKey = "vorta_audit_log_v1";
inline constexpr const char* kAuditPendingStoreKey = "vorta_audit_pending";

class Vault final : public Store {
 public:
  // `onStorageFull` is told once per start (and again after a lock) when a protected write
  // could not be stored.
  Vault(std::unique_ptr<Store> raw, std::function<void()> onStorageFull);
  // How a task is run later, between commands (the command thread's queue); without one the
  // media is sealed at once.
  void setScheduler(std::function<void(std::function<void()>)> schedule) { schedule_ = std::move(schedule); }

  std::optional<std::string> getItem(std::string_view key) override;
  Status setItem(std::string_view key, std::string_view value) override;
  Status removeItem(std::string_view key) override;
  std::vector<std::string> keys() override { return raw_->keys(); }

  std::optional<std::string> getObject(const ObjectStoreName& os, std::string_view key) override;
  Status putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) override;
  Status deleteObject(const ObjectStoreName& os, std::string_view key) override { return raw_->deleteObject(os, key); }
  std::vector<std::string> objectKeys(const ObjectStoreName& os) override { return raw_->objectKeys(os); }

  std::optional<Record> getRecord(std::string_view kind, std::string_view id) override;
  Status putRecord(const Record& record) override;
  Status setRecordPos(std::string_view kind, std::string_view id, int64_t pos) override;
  Status deleteRecord(std::string_view kind, std::string_view id) override;
  void forEachRecord(std::string_view kind, const std::optional<std::string>& owner,
                     const std::function<bool(Record&&)>& visit) override;
  size_t countRecords(std::string_view kind, const std::optional<std::string>& owner) override {
    return raw_->countRecords(kind, owner);
  }
  std::optional<int64_t> lastPos(std::string_view kind, const std::optional<std::string>& owner) override {
    return raw_->lastPos(kind, owner);
  }
  Status clearRecords() override;
  std::vector<std::string> recordKinds() override { return raw_->recordKinds(); }

  Status appendAudit(AuditRow& row) override;
  void forEachAudit(const AuditQuery& query, const std::function<bool(AuditRow&&)>& visit) override;
  size_t countAudit(const AuditQuery& query) override { return raw_->countAudit(query); }
  std::vector<std::pair<std::string, int64_t>> auditValues(const AuditQuery& query, std::string_view column) override {
    return raw_->auditValues(query, column);
  }
  bool hasAuditId(std::string_view id) override { return raw_->hasAuditId(id); }
  Status replaceAuditValue(int64_t seq, std::string_view value) override;
  Status clearAudit() override { return raw_->clearAudit(); }

  Status begin() override { return raw_->begin(); }
  Status commit() override;
  void rollback() override { raw_->rollback(); }
  uint64_t rollbacks() const override { return raw_->rollbacks(); }

  // The store underneath, for the key store itself and the orphan leftovers.
  Store& raw() { return *raw_; }

  // Whether sealing is on (a key store exists), and whether the data key is held.
  void setActive(bool active);
  bool active() const;
  bool isOpen() const;
  bool isLocked() const { return active() && !isOpen(); }
  std::optional<std::string> dataKey() const;

  // Takes the data key when every protected value opens with it (a plain value left from
  // before the vault is sealed now). Fails, holding nothing, when one does not.
  bool open(const std::string& dataKey);
  // The first key store: takes `dataKey` and seals every plain protected value, record and
  // audit entry, and soon the media.
  void begin(const std::string& dataKey);
  // Forgets the key (the media job stops at its next value).
  void lock();
  // Finishes the media job now.
  void flush();
  // Seals every plain value of the media store, a few at a time between commands.
  void sealMediaSoon();
  // Protected values of a key → value map: seals the plain ones / opens the sealed ones (an
  // unopenable value becomes nothing). For automatic copies and backups.
  std::map<std::string, std::optional<std::string>> sealRaw(const std::map<std::string, std::string>& values) const;
  std::map<std::string, std::optional<std::string>> openRaw(const std::map<std::string, std::string>& values) const;

 private:
  enum class Access { Plain, Open, Locked };
  Access access() const;
  Status refused(std::string_view what);
  Status stored(Status s);
  std::string seal(std::string_view plain) const;
  std::optional<std::string> opened(std::string value) const;
  void sealPlainRecordsAndAudit();
  void sealMediaStep();

  std::unique_ptr<Store> raw_;
  std::function<void()> onStorageFull_;

  std::function<void(std::function<void()>)> schedule_;

  // The key and the flags may be asked for from other threads (the host's checks).
  mutable std::mutex mutex_;
  bool active_ = false;
  bool fullReported_ = false;
  std::optional<std::string> key_;
  bool mediaJob_ = false;  // command thread only
};

}  // namespace mw
