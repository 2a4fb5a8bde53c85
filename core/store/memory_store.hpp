#pragma once
// A store kept in memory only (an SQLite database that is never written to a file): for tests
// and benchmarks, with every behaviour of the file store but durability.
#include "store/sqlite_store.hpp"

namespace mw {

class MemoryStore : public SqliteStore {
 public:
  MemoryStore();
};

}  // namespace mw
