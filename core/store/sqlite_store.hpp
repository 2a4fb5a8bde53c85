#pragma once
// The device's stores in one SQLite file.
//
// File layout (schema version 1, PRAGMA user_version = 1):
//   kv(key TEXT PRIMARY KEY, value TEXT NOT NULL)                       -- the key-value store
//   objects(db TEXT, store TEXT, key TEXT, value TEXT NOT NULL,
//           PRIMARY KEY (db, store, key))                               -- every object store
// Journal mode WAL with synchronous=FULL: a write that returned ok survives a crash or
// power loss. secure_delete overwrites replaced values in the file. One connection, serialised by a mutex, shared by the command and writer threads.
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

 private:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  Status exec(const char* sql, std::initializer_list<std::string_view> params);
  std::optional<std::string> queryOne(const char* sql, std::initializer_list<std::string_view> params);
  std::vector<std::string> queryColumn(const char* sql, std::initializer_list<std::string_view> params);

  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace mw
