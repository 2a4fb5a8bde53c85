#include "store/memory_store.hpp"

#include <stdexcept>

namespace mw {

MemoryStore::MemoryStore()
    : SqliteStore([] {
        std::string error;
        // Opening a database in memory fails only when memory runs out: a broken invariant.
        if (auto* db = openDatabase(":memory:", &error)) return db;
        throw std::runtime_error(error);
      }()) {}

}  // namespace mw
