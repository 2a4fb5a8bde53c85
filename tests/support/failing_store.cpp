#include "failing_store.hpp"

namespace mw::test {

bool FailingStore::spend() {
  if (left_ <= 0) return false;
  --left_;
  return true;
}

Status FailingStore::setItem(std::string_view key, std::string_view value) {
  if (!spend()) return Status::failure("The device storage is full — the last change could not be saved.");
  return MemoryStore::setItem(key, value);
}

Status FailingStore::putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) {
  if (!spend()) return Status::failure("The device storage is full — the last change could not be saved.");
  return MemoryStore::putObject(os, key, value);
}

}  // namespace mw::test
