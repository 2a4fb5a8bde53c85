/*
 * Lets writes through to MemoryStore while a shared budget lasts, then answers each with a failure
 * and stores nothing.
 */
#include "failing_store.hpp"

namespace mw::test {
namespace {
Status full() { return Status::failure("The device storage is full — the last change could not be saved."); }
}  // namespace

bool FailingStore::spend() {
  // With left_ at 2, two writes of whatever kind pass and the third fails. A write is charged
  // before MemoryStore sees it.
  if (left_ <= 0) return false;
  --left_;
  return true;
}

Status FailingStore::setItem(std::string_view key, std::string_view value) {
  return spend() ? MemoryStore::setItem(key, value) : full();
}

Status FailingStore::putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) {
  return spend() ? MemoryStore::putObject(os, key, value) : full();
}

Status FailingStore::putRecord(const Record& record) { return spend() ? MemoryStore::putRecord(record) : full(); }

Status FailingStore::appendAudit(AuditRow& row) { return spend() ? MemoryStore::appendAudit(row) : full(); }

}  // namespace mw::test
