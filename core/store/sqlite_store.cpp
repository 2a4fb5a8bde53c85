/*
 * Stores plain values, named objects, ordered records and the audit log in one SQLite connection
 * that is shared by all threads under one mutex. Reads and writes prepare a short-lived Statement,
 * bind their values and step it while holding the mutex. Transactions are nested savepoints: begin
 * takes the mutex and keeps it until the matching commit or rollback, so other threads wait for
 * the whole transaction while its own thread goes on calling the store. That requires a recursive
 * mutex, and begin and its ending must run on the same thread. Failed writes come back as a
 * Status, whereas failed reads look like missing data.
 */
#include "store/sqlite_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include <variant>

#include "util/log.hpp"

namespace mw {
namespace {

// Runs at every open, so each table and index is made only if absent. The indexes follow the
// reads: records by kind and owner in pos order, audit entries by target, user or time. In audit,
// seq is an INTEGER PRIMARY KEY and so the rowid itself, which lets appendAudit learn it without a
// query.
constexpr const char* kSchema = R"sql(
  CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
  CREATE TABLE IF NOT EXISTS objects (
    db TEXT NOT NULL, store TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
    PRIMARY KEY (db, store, key)) WITHOUT ROWID;
  CREATE TABLE IF NOT EXISTS records (
    kind TEXT NOT NULL, id TEXT NOT NULL, owner TEXT NOT NULL, pos INTEGER NOT NULL, value TEXT NOT NULL,
    PRIMARY KEY (kind, id)) WITHOUT ROWID;
  CREATE INDEX IF NOT EXISTS records_by_owner ON records (kind, owner, pos);
  CREATE INDEX IF NOT EXISTS records_by_pos ON records (kind, pos);
  CREATE TABLE IF NOT EXISTS audit (
    seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, ts TEXT NOT NULL, org TEXT NOT NULL,
    target TEXT NOT NULL, user TEXT NOT NULL, category TEXT NOT NULL, value TEXT NOT NULL);
  CREATE INDEX IF NOT EXISTS audit_by_target ON audit (target, seq);
  CREATE INDEX IF NOT EXISTS audit_by_user ON audit (user, seq);
  CREATE INDEX IF NOT EXISTS audit_by_ts ON audit (ts);
  PRAGMA user_version = 2;
)sql";

// sqlite3_errmsg describes the connection's latest failure, so call this before any other use of
// the connection and with the mutex held.
std::string storeError(sqlite3* db, int rc) {
  if (rc == SQLITE_FULL) return "The device storage is full — the last change could not be saved.";
  return std::string("The store could not be written: ") + sqlite3_errmsg(db);
}

using Param = std::variant<std::string_view, int64_t>;

}  // namespace

// A prepared statement that finalises itself.
class SqliteStore::Statement {
 public:
  // A failed prepare leaves stmt_ null, which sqlite3_finalize accepts. Callers must check ok()
  // before binding or stepping.
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalise the same statement twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  // SQLite numbers parameters from 1. SQLITE_STATIC means the text is not copied, so the caller's
  // strings must live until the last step. A view without a data pointer is bound as NULL, unlike
  // an empty string.
  void bind(std::initializer_list<std::string_view> params) {
    int i = 1;
    for (auto p : params) sqlite3_bind_text(stmt_, i++, p.data(), static_cast<int>(p.size()), SQLITE_STATIC);
  }
  void bind(const std::vector<Param>& params) {
    int i = 1;
    for (const auto& p : params) {
      if (const auto* t = std::get_if<std::string_view>(&p))
        sqlite3_bind_text(stmt_, i++, t->data(), static_cast<int>(t->size()), SQLITE_STATIC);
      else
        sqlite3_bind_int64(stmt_, i++, std::get<int64_t>(p));
    }
  }
  int step() { return sqlite3_step(stmt_); }
  std::string column(int i) {
    // The text is fetched before its length, so the length counts the bytes of that same text.
    // Using it keeps embedded zero bytes, and NULL becomes an empty string.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
  }
  int64_t integer(int i) { return sqlite3_column_int64(stmt_, i); }
  // Ask this before reading the column as text or number, because SQLite leaves the type undefined
  // after a conversion.
  bool isNull(int i) { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

// Opens the database and prepares it for use, or returns null with the reason in error. The caller
// owns the returned connection.
sqlite3* SqliteStore::openDatabase(const std::string& file, std::string* error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  // SQLite usually hands out a connection even when opening fails, and it must be closed too. The
  // message is built first, because it is read from that connection; a null one can be closed
  // without harm.
  auto fail = [&](std::string what) -> sqlite3* {
    if (error) *error = what + " (" + file + "): " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  };
  if (rc != SQLITE_OK) return fail("Cannot open the data file");
  // Waits up to 5 seconds for a lock held by another connection before giving up as busy.
  sqlite3_busy_timeout(db, 5000);
  char* msg = nullptr;
  // secure_delete: a replaced or removed value is overwritten in the file, so text stored before
  // the vault sealed it does not linger in free pages.
  rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA secure_delete=ON;", nullptr,
                    nullptr, &msg);
  // The message text is allocated by SQLite and is null on success, which sqlite3_free accepts.
  // The error reported comes from the connection instead.
  sqlite3_free(msg);
  if (rc != SQLITE_OK) return fail("Cannot set up the data file");
  rc = sqlite3_exec(db, kSchema, nullptr, nullptr, &msg);
  sqlite3_free(msg);
  if (rc != SQLITE_OK) return fail("The data file is not readable");
  return db;
}

std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& file, std::string* error) {
  // The records are the people's own: the folder and the files are for this user alone. The
  // file is made (or corrected) 0600 before SQLite opens it; its journal files take its mode.
  namespace fs = std::filesystem;
  // With an error code the filesystem calls do not throw. Its value is not looked at; if the file
  // cannot be used, openDatabase reports it.
  std::error_code ec;
  const fs::path folder = file.parent_path();
  // Only a folder made here gets its permissions set; one that already exists keeps its own.
  if (!folder.empty() && !fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  // There is no O_TRUNC, so existing content stays. The descriptor is closed before SQLite opens
  // the file, since closing any descriptor of a file drops the process's POSIX locks on it.
  if (int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  // The mode given to open counts only for a new file, so files from earlier runs, the journal
  // files included, are corrected here.
  for (const char* suffix : {"", "-wal", "-shm"})
    if (fs::path f = file.string() + suffix; fs::exists(f, ec))
      fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  sqlite3* db = openDatabase(file.string(), error);
  if (!db) return nullptr;
  return std::unique_ptr<SqliteStore>(new SqliteStore(db));
}

// sqlite3_close refuses while statements are still open. Every Statement lives within one method,
// so none is left by now.
SqliteStore::~SqliteStore() { sqlite3_close(db_); }

// Runs one statement with text parameters that returns no rows. The mutex is held until the error
// text is read, or another thread's call could replace it.
Status SqliteStore::exec(const char* sql, std::initializer_list<std::string_view> params) {
  std::lock_guard lock(mutex_);
  Statement st(db_, sql);
  if (!st.ok()) return Status::failure(storeError(db_, sqlite3_errcode(db_)));
  st.bind(params);
  int rc = st.step();
  // Anything but SQLITE_DONE is a failure here, even a row, so queries belong in queryOne or
  // queryColumn.
  if (rc != SQLITE_DONE) {
    logLine("store", sqlite3_errmsg(db_));
    return Status::failure(storeError(db_, rc));
  }
  return Status::success();
}

// Takes finished SQL without parameters; the transaction methods use it because a savepoint's name
// cannot be bound.
Status SqliteStore::execSql(const std::string& sql) {
  std::lock_guard lock(mutex_);
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
  sqlite3_free(msg);
  if (rc != SQLITE_OK) {
    logLine("store", sqlite3_errmsg(db_));
    return Status::failure(storeError(db_, rc));
  }
  return Status::success();
}

// Returns the first column of the first row. A failed query gives the same empty answer as no row,
// so callers cannot tell the two apart.
std::optional<std::string> SqliteStore::queryOne(const char* sql, std::initializer_list<std::string_view> params) {
  std::lock_guard lock(mutex_);
  Statement st(db_, sql);
  if (!st.ok()) return std::nullopt;
  st.bind(params);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return st.column(0);
}

// The loop ends at the last row or at an error, so an error midway returns the rows read up to
// then.
std::vector<std::string> SqliteStore::queryColumn(const char* sql, std::initializer_list<std::string_view> params) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  Statement st(db_, sql);
  if (!st.ok()) return out;
  st.bind(params);
  while (st.step() == SQLITE_ROW) out.push_back(st.column(0));
  return out;
}

std::optional<std::string> SqliteStore::getItem(std::string_view key) {
  return queryOne("SELECT value FROM kv WHERE key = ?1", {key});
}

// Inserts or overwrites in one statement, so a key never has two rows and is not missing in
// between.
Status SqliteStore::setItem(std::string_view key, std::string_view value) {
  return exec("INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
              {key, value});
}

Status SqliteStore::removeItem(std::string_view key) { return exec("DELETE FROM kv WHERE key = ?1", {key}); }

std::vector<std::string> SqliteStore::keys() { return queryColumn("SELECT key FROM kv ORDER BY key", {}); }

std::optional<std::string> SqliteStore::getObject(const ObjectStoreName& os, std::string_view key) {
  return queryOne("SELECT value FROM objects WHERE db = ?1 AND store = ?2 AND key = ?3", {os.database, os.store, key});
}

Status SqliteStore::putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) {
  return exec(
      "INSERT INTO objects(db, store, key, value) VALUES(?1, ?2, ?3, ?4) "
      "ON CONFLICT(db, store, key) DO UPDATE SET value = excluded.value",
      {os.database, os.store, key, value});
}

Status SqliteStore::deleteObject(const ObjectStoreName& os, std::string_view key) {
  return exec("DELETE FROM objects WHERE db = ?1 AND store = ?2 AND key = ?3", {os.database, os.store, key});
}

std::vector<std::string> SqliteStore::objectKeys(const ObjectStoreName& os) {
  return queryColumn("SELECT key FROM objects WHERE db = ?1 AND store = ?2 ORDER BY key", {os.database, os.store});
}

// --- record collections ---

std::optional<Record> SqliteStore::getRecord(std::string_view kind, std::string_view id) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "SELECT owner, pos, value FROM records WHERE kind = ?1 AND id = ?2");
  if (!st.ok()) return std::nullopt;
  st.bind({kind, id});
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return Record{std::string(kind), std::string(id), st.column(0), st.integer(1), st.column(2)};
}

// Writing an existing kind and id replaces owner, pos and value together, so this also moves a
// record to another owner. It does not use exec, which binds text only, while pos is an integer.
Status SqliteStore::putRecord(const Record& r) {
  std::lock_guard lock(mutex_);
  Statement st(db_,
               "INSERT INTO records(kind, id, owner, pos, value) VALUES(?1, ?2, ?3, ?4, ?5) "
               "ON CONFLICT(kind, id) DO UPDATE SET owner = excluded.owner, pos = excluded.pos, value = excluded.value");
  if (!st.ok()) return Status::failure(storeError(db_, sqlite3_errcode(db_)));
  st.bind(std::vector<Param>{r.kind, r.id, r.owner, r.pos, r.value});
  if (int rc = st.step(); rc != SQLITE_DONE) {
    logLine("store", sqlite3_errmsg(db_));
    return Status::failure(storeError(db_, rc));
  }
  return Status::success();
}

// Changes the order without rewriting the value. An unknown id changes no row and still counts as
// success.
Status SqliteStore::setRecordPos(std::string_view kind, std::string_view id, int64_t pos) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "UPDATE records SET pos = ?3 WHERE kind = ?1 AND id = ?2");
  if (!st.ok()) return Status::failure(storeError(db_, sqlite3_errcode(db_)));
  st.bind(std::vector<Param>{kind, id, pos});
  if (int rc = st.step(); rc != SQLITE_DONE) return Status::failure(storeError(db_, rc));
  return Status::success();
}

Status SqliteStore::deleteRecord(std::string_view kind, std::string_view id) {
  return exec("DELETE FROM records WHERE kind = ?1 AND id = ?2", {kind, id});
}

// Visits in pos order until the visitor returns false; records with equal pos come in no promised
// order. The mutex is held throughout, so a slow visitor holds up other threads. Rows changed
// during the walk may or may not be seen with their new content.
void SqliteStore::forEachRecord(std::string_view kind, const std::optional<std::string>& owner,
                                const std::function<bool(Record&&)>& visit) {
  std::lock_guard lock(mutex_);
  Statement st(db_, owner ? "SELECT id, owner, pos, value FROM records WHERE kind = ?1 AND owner = ?2 ORDER BY pos"
                          : "SELECT id, owner, pos, value FROM records WHERE kind = ?1 ORDER BY pos");
  if (!st.ok()) return;
  // The parameters must match the SQL chosen above, which has a second one only when an owner is
  // given.
  if (owner) st.bind({kind, std::string_view(*owner)});
  else st.bind({kind});
  while (st.step() == SQLITE_ROW)
    if (!visit(Record{std::string(kind), st.column(0), st.column(1), st.integer(2), st.column(3)})) return;
}

size_t SqliteStore::countRecords(std::string_view kind, const std::optional<std::string>& owner) {
  auto n = owner ? queryOne("SELECT count(*) FROM records WHERE kind = ?1 AND owner = ?2", {kind, *owner})
                 : queryOne("SELECT count(*) FROM records WHERE kind = ?1", {kind});
  // The count arrives as text through queryOne. A failed query counts as 0.
  return n ? size_t(std::stoull(*n)) : 0;
}

std::optional<int64_t> SqliteStore::lastPos(std::string_view kind, const std::optional<std::string>& owner) {
  std::lock_guard lock(mutex_);
  Statement st(db_, owner ? "SELECT max(pos) FROM records WHERE kind = ?1 AND owner = ?2"
                          : "SELECT max(pos) FROM records WHERE kind = ?1");
  if (!st.ok()) return std::nullopt;
  if (owner) st.bind({kind, std::string_view(*owner)});
  else st.bind({kind});
  // max() over no rows still returns one row, holding NULL. Testing for it keeps an empty
  // collection apart from one whose last position is 0: positions 0, 1, 2 give 2, none give
  // nothing.
  if (st.step() != SQLITE_ROW || st.isNull(0)) return std::nullopt;
  return st.integer(0);
}

Status SqliteStore::clearRecords() { return exec("DELETE FROM records", {}); }

std::vector<std::string> SqliteStore::recordKinds() {
  return queryColumn("SELECT DISTINCT kind FROM records ORDER BY kind", {});
}

// --- the audit log ---

namespace {

// The WHERE clause and its parameters for a query (the texts stay owned by `q`).
std::string auditWhere(const AuditQuery& q, std::vector<Param>& params) {
  // WHERE 1 is always true, so each condition can simply start with AND. Each value is added to
  // params before its placeholder is written, which makes the list's size its number: an
  // organization and a user give "WHERE 1 AND (org = '' OR org = ?1) AND user = ?2".
  std::string where = " WHERE 1";
  // Entries that carry no organization match whichever one is asked for.
  if (q.orgId) {
    params.emplace_back(std::string_view(*q.orgId));
    where += " AND (org = '' OR org = ?" + std::to_string(params.size()) + ")";
  }
  // An empty text means no filter. The column names are fixed in the calls below; the values are
  // bound and never become part of the SQL.
  auto equal = [&](const char* column, const std::string& v) {
    if (v.empty()) return;
    params.emplace_back(std::string_view(v));
    where += std::string(" AND ") + column + " = ?" + std::to_string(params.size());
  };
  equal("target", q.targetId);
  equal("user", q.userId);
  equal("category", q.category);
  // The range includes its start and excludes its end: from 09 to 10 takes 09:59 but not 10:00, so
  // adjoining ranges share no entry. Times are compared as text, which is right only if all are
  // written in the same sortable form.
  if (!q.fromTime.empty()) {
    params.emplace_back(std::string_view(q.fromTime));
    where += " AND ts >= ?" + std::to_string(params.size());
  }
  if (!q.toTime.empty()) {
    params.emplace_back(std::string_view(q.toTime));
    where += " AND ts < ?" + std::to_string(params.size());
  }
  return where;
}

}  // namespace

// A plain insert: an id that is already there fails on the UNIQUE column and leaves the old entry
// as it was. row.seq is set only on success.
Status SqliteStore::appendAudit(AuditRow& row) {
  std::lock_guard lock(mutex_);
  Statement st(db_,
               "INSERT INTO audit(id, ts, org, target, user, category, value) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (!st.ok()) return Status::failure(storeError(db_, sqlite3_errcode(db_)));
  st.bind({row.id, row.timestamp, row.orgId, row.targetId, row.userId, row.category, row.value});
  if (int rc = st.step(); rc != SQLITE_DONE) {
    logLine("store", sqlite3_errmsg(db_));
    return Status::failure(storeError(db_, rc));
  }
  // The last row id belongs to the connection, so it is read before the mutex is released and
  // another thread can insert.
  row.seq = sqlite3_last_insert_rowid(db_);
  return Status::success();
}

// The bound views point into q, which must stay unchanged until the walk ends. Entries with the
// same time are ordered by seq, and a limit of 0 means no limit. The visitor runs with the mutex
// held and stops the walk by returning false.
void SqliteStore::forEachAudit(const AuditQuery& q, const std::function<bool(AuditRow&&)>& visit) {
  std::vector<Param> params;
  std::string sql = "SELECT seq, id, ts, org, target, user, category, value FROM audit" + auditWhere(q, params) +
                    (q.newestFirst ? " ORDER BY ts DESC, seq DESC" : " ORDER BY ts, seq");
  if (q.limit) sql += " LIMIT " + std::to_string(q.limit);
  std::lock_guard lock(mutex_);
  Statement st(db_, sql.c_str());
  if (!st.ok()) return;
  st.bind(params);
  while (st.step() == SQLITE_ROW) {
    AuditRow r{st.integer(0), st.column(1), st.column(2), st.column(3), st.column(4), st.column(5), st.column(6),
               st.column(7)};
    if (!visit(std::move(r))) return;
  }
}

// Counts all matching entries; the query's limit and order play no part.
size_t SqliteStore::countAudit(const AuditQuery& q) {
  std::vector<Param> params;
  const std::string sql = "SELECT count(*) FROM audit" + auditWhere(q, params);
  std::lock_guard lock(mutex_);
  Statement st(db_, sql.c_str());
  if (!st.ok()) return 0;
  st.bind(params);
  return st.step() == SQLITE_ROW ? size_t(st.integer(0)) : 0;
}

// Lists each distinct non-empty target or user with the seq of its latest entry: "a" at 3 and 8
// and "b" at 5 give a 8 and b 5.
std::vector<std::pair<std::string, int64_t>> SqliteStore::auditValues(const AuditQuery& q, std::string_view column) {
  std::vector<std::pair<std::string, int64_t>> out;
  // A column name cannot be bound and goes into the SQL itself, so only these two names are
  // accepted and others give an empty list.
  if (column != "targetId" && column != "userId") return out;
  const std::string col = column == "targetId" ? "target" : "user";
  std::vector<Param> params;
  const std::string sql =
      "SELECT " + col + ", max(seq) FROM audit" + auditWhere(q, params) + " AND " + col + " != '' GROUP BY " + col;
  std::lock_guard lock(mutex_);
  Statement st(db_, sql.c_str());
  if (!st.ok()) return out;
  st.bind(params);
  while (st.step() == SQLITE_ROW) out.emplace_back(st.column(0), st.integer(1));
  return out;
}

bool SqliteStore::hasAuditId(std::string_view id) {
  return queryOne("SELECT 1 FROM audit WHERE id = ?1", {id}).has_value();
}

// Replaces the stored value alone; id, time and the columns used for filtering stay as they are.
// An unknown seq changes nothing and still succeeds.
Status SqliteStore::replaceAuditValue(int64_t seq, std::string_view value) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "UPDATE audit SET value = ?2 WHERE seq = ?1");
  if (!st.ok()) return Status::failure(storeError(db_, sqlite3_errcode(db_)));
  st.bind(std::vector<Param>{seq, value});
  if (int rc = st.step(); rc != SQLITE_DONE) return Status::failure(storeError(db_, rc));
  return Status::success();
}

Status SqliteStore::clearAudit() { return exec("DELETE FROM audit", {}); }

// --- transactions ---

Status SqliteStore::begin() {
  // Locked before depth_ is read, and not released on success: the matching commit or rollback
  // does that. The outermost savepoint starts the transaction, and nested calls get s2, s3 and so
  // on.
  mutex_.lock();
  Status s = execSql("SAVEPOINT s" + std::to_string(depth_ + 1));
  // After a failed begin the mutex is free again and depth_ unchanged, so the caller must not call
  // commit or rollback for it.
  if (!s) {
    mutex_.unlock();
    return s;
  }
  ++depth_;
  return s;
}

// Ends the innermost transaction. At depth 2, releasing s2 only merges its changes into s1;
// releasing s1 is what writes them for good. It is over even when this fails, so no rollback may
// follow.
Status SqliteStore::commit() {
  const std::string name = "s" + std::to_string(depth_);
  Status s = execSql("RELEASE " + name);
  if (!s) {
    // A commit that failed (a full disk) leaves nothing of the transaction behind.
    execSql("ROLLBACK TO " + name);
    execSql("RELEASE " + name);
    ++rollbacks_;
  }
  --depth_;
  mutex_.unlock();
  return s;
}

// Undoes the innermost transaction only; changes made earlier in an outer one remain and can still
// be committed.
void SqliteStore::rollback() {
  const std::string name = "s" + std::to_string(depth_);
  // ROLLBACK TO undoes the changes but keeps the savepoint open, so it needs the RELEASE as well;
  // without it the transaction would never end.
  execSql("ROLLBACK TO " + name);
  execSql("RELEASE " + name);
  ++rollbacks_;
  --depth_;
  mutex_.unlock();
}

}  // namespace mw
