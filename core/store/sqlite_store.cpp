#include "store/sqlite_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

#include "util/log.hpp"

namespace mw {
namespace {

constexpr const char* kSchema = R"sql(
  CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
  CREATE TABLE IF NOT EXISTS objects (
    db TEXT NOT NULL, store TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
    PRIMARY KEY (db, store, key)) WITHOUT ROWID;
  PRAGMA user_version = 1;
)sql";

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK; }
  void bind(std::initializer_list<std::string_view> params) {
    int i = 1;
    for (auto p : params) sqlite3_bind_text(stmt_, i++, p.data(), static_cast<int>(p.size()), SQLITE_STATIC);
  }
  int step() { return sqlite3_step(stmt_); }
  std::string column(int i) {
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return std::string(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_;
};

std::string storeError(sqlite3* db, int rc) {
  if (rc == SQLITE_FULL) return "The device storage is full — the last change could not be saved.";
  return std::string("The store could not be written: ") + sqlite3_errmsg(db);
}

}  // namespace

std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& file, std::string* error) {
  // The records are the people's own: the folder and the files are for this user alone. The
  // file is made (or corrected) 0600 before SQLite opens it; its journal files take its mode.
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = file.parent_path();
  if (!folder.empty() && !fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  if (int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0) ::close(fd);
  for (const char* suffix : {"", "-wal", "-shm"})
    if (fs::path f = file.string() + suffix; fs::exists(f, ec))
      fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  auto fail = [&](std::string what) -> std::unique_ptr<SqliteStore> {
    if (error) *error = what + " (" + file.string() + "): " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  };
  if (rc != SQLITE_OK) return fail("Cannot open the data file");
  sqlite3_busy_timeout(db, 5000);
  char* msg = nullptr;
  // secure_delete: a replaced or removed value is overwritten in the file, so text stored before
  // the vault sealed it does not linger in free pages.
  rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA secure_delete=ON;", nullptr,
                    nullptr, &msg);
  sqlite3_free(msg);
  if (rc != SQLITE_OK) return fail("Cannot set up the data file");
  rc = sqlite3_exec(db, kSchema, nullptr, nullptr, &msg);
  sqlite3_free(msg);
  if (rc != SQLITE_OK) return fail("The data file is not readable");
  return std::unique_ptr<SqliteStore>(new SqliteStore(db));
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

Status SqliteStore::exec(const char* sql, std::initializer_list<std::string_view> params) {
  std::lock_guard lock(mutex_);
  Statement st(db_, sql);
  if (!st.ok()) return Status::failure(storeError(db_, sqlite3_errcode(db_)));
  st.bind(params);
  int rc = st.step();
  if (rc != SQLITE_DONE) {
    logLine("store", sqlite3_errmsg(db_));
    return Status::failure(storeError(db_, rc));
  }
  return Status::success();
}

std::optional<std::string> SqliteStore::queryOne(const char* sql, std::initializer_list<std::string_view> params) {
  std::lock_guard lock(mutex_);
  Statement st(db_, sql);
  if (!st.ok()) return std::nullopt;
  st.bind(params);
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return st.column(0);
}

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

}  // namespace mw
