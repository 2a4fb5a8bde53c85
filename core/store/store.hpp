#pragma once
// The persistent stores the product keeps on the device:
//   - the key-value store: text values under text keys (vorta_auth_db_v1, vorta_breach_logs, …)
//   - object stores: named (database, store) pairs holding text values under caller-chosen keys,
//     e.g. the media store vorta_pictures_v1/images and the automatic-copy database vorta_safety.
//   - record collections: the therapy database's records, each stored by (kind, id) with the
//     record it belongs to (`owner`) and its place in its list (`pos`), so one change writes
//     one record.
//   - the audit log: one row per entry, appended, never changed or removed.
// Every write is durable when it returns ok, or — inside a transaction — when the outermost
// transaction commits. Transactions nest: an inner one that rolls back undoes only its own writes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace mw {

struct ObjectStoreName {
  std::string database;
  std::string store;
};

// The media store: pictures and recordings that are not built in, keyed by media id.
inline const ObjectStoreName kMediaStore{"vorta_pictures_v1", "images"};
// The automatic-copy database.
inline const ObjectStoreName kSafetyStore{"vorta_safety", "copies"};

// One record of a collection. `owner` and `pos` are what reads select and order by; they hold
// ids and numbers only — what a person wrote is in `value`.
struct Record {
  std::string kind;   // the collection: "children", "therapySessions", "db", …
  std::string id;
  std::string owner;  // the record it belongs to (a session's client, a client's workspace), or ""
  int64_t pos = 0;    // its place in its list
  std::string value;  // JSON text (sealed at rest while the vault is active)
};

// One audit entry as stored. Besides the entry's JSON text, the columns the Audit Log screen
// selects on: ids, the time and the action's category.
struct AuditRow {
  int64_t seq = 0;  // the order written, given by the store
  std::string id, timestamp, orgId, targetId, userId, category;
  std::string value;
};

struct AuditQuery {
  std::optional<std::string> orgId;  // entries without a workspace or of this one
  std::string targetId, userId, category;  // "" for any
  std::string fromTime, toTime;            // timestamp text range [from, to); "" for open
  size_t limit = 0;                        // 0 for all
  bool newestFirst = true;                 // by timestamp, then in the order written
};

class Store {
 public:
  virtual ~Store() = default;

  virtual std::optional<std::string> getItem(std::string_view key) = 0;
  virtual Status setItem(std::string_view key, std::string_view value) = 0;
  virtual Status removeItem(std::string_view key) = 0;
  virtual std::vector<std::string> keys() = 0;

  virtual std::optional<std::string> getObject(const ObjectStoreName& os, std::string_view key) = 0;
  virtual Status putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) = 0;
  virtual Status deleteObject(const ObjectStoreName& os, std::string_view key) = 0;
  virtual std::vector<std::string> objectKeys(const ObjectStoreName& os) = 0;

  virtual std::optional<Record> getRecord(std::string_view kind, std::string_view id) = 0;
  // Inserts or replaces the record (kind, id).
  virtual Status putRecord(const Record& record) = 0;
  virtual Status setRecordPos(std::string_view kind, std::string_view id, int64_t pos) = 0;
  virtual Status deleteRecord(std::string_view kind, std::string_view id) = 0;
  // Every record of `kind` (of `owner` when given), in `pos` order; `visit` answers false to stop.
  virtual void forEachRecord(std::string_view kind, const std::optional<std::string>& owner,
                             const std::function<bool(Record&&)>& visit) = 0;
  virtual size_t countRecords(std::string_view kind, const std::optional<std::string>& owner) = 0;
  // The largest `pos` of the kind (of the owner when given); nothing when there is none.
  virtual std::optional<int64_t> lastPos(std::string_view kind, const std::optional<std::string>& owner) = 0;
  // Removes every record of every kind (replacing the whole therapy database).
  virtual Status clearRecords() = 0;
  virtual std::vector<std::string> recordKinds() = 0;

  // Appends an entry (its seq is set); an id already in the log is refused.
  virtual Status appendAudit(AuditRow& row) = 0;
  virtual void forEachAudit(const AuditQuery& query, const std::function<bool(AuditRow&&)>& visit) = 0;
  virtual size_t countAudit(const AuditQuery& query) = 0;
  // The distinct non-empty values of one selecting column ("targetId" or "userId") in the
  // entries the query selects, each with the seq of its newest entry.
  virtual std::vector<std::pair<std::string, int64_t>> auditValues(const AuditQuery& query,
                                                                   std::string_view column) = 0;
  virtual bool hasAuditId(std::string_view id) = 0;
  // Stores an entry's value in another form (sealing it in place); the entry stays the same.
  virtual Status replaceAuditValue(int64_t seq, std::string_view value) = 0;
  // Empties the log: only when it is set aside, sealed, with a key store nobody can open.
  virtual Status clearAudit() = 0;

  virtual Status begin() = 0;
  virtual Status commit() = 0;
  virtual void rollback() = 0;
  // How many transactions were undone (rolled back, or a commit that failed): a copy of stored
  // data kept in memory from before the last one may hold changes the store does not.
  virtual uint64_t rollbacks() const = 0;
};

// A transaction for one scope: commits when asked, rolls back when left without.
class Transaction {
 public:
  explicit Transaction(Store& store) : store_(store), begun_(store.begin()) {}
  ~Transaction() {
    if (begun_ && !done_) store_.rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  const Status& begun() const { return begun_; }
  Status commit() {
    if (!begun_) return begun_;
    done_ = true;
    return store_.commit();
  }

 private:
  Store& store_;
  Status begun_;
  bool done_ = false;
};

}  // namespace mw
