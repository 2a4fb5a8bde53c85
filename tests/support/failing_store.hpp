#pragma once
// A store that fails every write after the first N, as a full disk does.
#include "store/memory_store.hpp"

namespace mw::test {

class FailingStore : public MemoryStore {
 public:
  explicit FailingStore(int writesBeforeFull) : left_(writesBeforeFull) {}
  Status setItem(std::string_view key, std::string_view value) override;
  Status putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) override;
  Status putRecord(const Record& record) override;
  Status appendAudit(AuditRow& row) override;
  // Writes left before the store is full.
  void refill(int writes) { left_ = writes; }

 private:
  bool spend();
  int left_;
};

}  // namespace mw::test
