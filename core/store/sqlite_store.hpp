#pragma once
// The device's stores in one SQLite file.
//
// File layout (schema version 2, PRAGMA user_version = 2; version 1 had the first two tables
// only and is brought up to 2 by adding the others):
//   kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)                       -- the key-value store
//   objects(db TEXT, store TEXT, key TEXT, value TEXT NOT NULL,
//           PRIMARY KEY (db, store, key))                               -- every object store
//   records(kind TEXT, id TEXT, owner TEXT NOT NULL, pos INTEGER NOT NULL, value TEXT NOT NULL,
//           PRIMARY KEY (kind, id)), index (kind, owner, pos)           -- record collections
//   audit(seq INTEGER PRIMARY KEY, id TEXT UNIQUE, ts TEXT, org TEXT, target TEXT, user TEXT,
//         category TEXT, value TEXT NOT NULL), indexes on target, user and ts -- the audit log
// Journal mode WAL with synchronous=FULL: a write that returned ok (a transaction that
// committed) survives a crash or power loss. secure_delete overwrites replaced values in the
// file. One connection, serialised by a mutex that a transaction holds from begin to commit,
// shared by the command and writer threads. Transactions nest as SQLite savepoints.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "store/store.hpp"

struct sqlite3;

namespace mw {

class SqliteStore : public Store {
 public:
  // Opens (creating if needed) the store file. Fails with a message the person can act on.
  static std::unique_ptr<SqliteStore> open(const std::filesystem::path& file, std::string* error);
  ~SqliteStore() override;

  std::optional<std::string> getItem(std::string_view key) override;
  Status setItem(std::string_view key, std::string_view value) override;
  Status removeItem(std::string_view key) override;
  std::vector<std::string> keys() override;

  std::optional<std::string> getObject(const ObjectStoreName& os, std::string_view key) override;
  Status putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) override;
  Status deleteObject(const ObjectStoreName& os, std::string_view key) override;
  std::vector<std::string> objectKeys(const ObjectStoreName& os) override;

  std::optional<Record> getRecord(std::string_view kind, std::string_view id) override;
  Status putRecord(const Record& record) override;
  Status setRecordPos(std::string_view kind, std::string_view id, int64_t pos) override;
  Status deleteRecord(std::string_view kind, std::string_view id) override;
  void forEachRecord(std::string_view kind, const std::optional<std::string>& owner,
                     const std::function<bool(Record&&)>& visit) override;
  size_t countRecords(std::string_view kind, const std::optional<std::string>& owner) override;
  std::optional<int64_t> lastPos(std::string_view kind, const std::optional<std::string>& owner) override;
  Status clearRecords() override;
  std::vector<std::string> recordKinds() override;

  Status appendAudit(AuditRow& row) override;
  void forEachAudit(const AuditQuery& query, const std::function<bool(AuditRow&&)>& visit) override;
  size_t countAudit(const AuditQuery& query) override;
  std::vector<std::pair<std::string, int64_t>> auditValues(const AuditQuery& query, std::string_view column) override;
  bool hasAuditId(std::string_view id) override;
  Status replaceAuditValue(int64_t seq, std::string_view value) override;
  Status clearAudit() override;

  Status begin() override;
  Status commit() override;
  void rollback() override;
  uint64_t rollbacks() const override { return rollbacks_; }

 protected:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  // Opens `file` (":memory:" for a store kept in memory only); nullptr and `error` on failure.
  static sqlite3* openDatabase(const std::string& file, std::string* error);

 private:
  class Statement;
  Status exec(const char* sql, std::initializer_list<std::string_view> params);
  Status execSql(const std::string& sql);
  std::optional<std::string> queryOne(const char* sql, std::initializer_list<std::string_view> params);
  std::vector<std::string> queryColumn(const char* sql, std::initializer_list<std::string_view> params);

  std::recursive_mutex mutex_;
  int depth_ = 0;  // open transactions, guarded by mutex_ (held throughout while > 0)
  std::atomic<uint64_t> rollbacks_ = 0;
  sqlite3* db_;
};

}  // namespace mw
