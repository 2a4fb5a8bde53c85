#include "store/memory_store.hpp"

namespace mw {

std::optional<std::string> MemoryStore::getItem(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(key);
  if (it == items_.end()) return std::nullopt;
  return it->second;
}

Status MemoryStore::setItem(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  items_.insert_or_assign(std::string(key), std::string(value));
  return Status::success();
}

Status MemoryStore::removeItem(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto it = items_.find(key); it != items_.end()) items_.erase(it);
  return Status::success();
}

std::vector<std::string> MemoryStore::keys() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [k, v] : items_) out.push_back(k);
  return out;
}

std::optional<std::string> MemoryStore::getObject(const ObjectStoreName& os, std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = objects_.find({os.database, os.store, std::string(key)});
  if (it == objects_.end()) return std::nullopt;
  return it->second;
}

Status MemoryStore::putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  objects_.insert_or_assign({os.database, os.store, std::string(key)}, std::string(value));
  return Status::success();
}

Status MemoryStore::deleteObject(const ObjectStoreName& os, std::string_view key) {
  std::lock_guard lock(mutex_);
  objects_.erase({os.database, os.store, std::string(key)});
  return Status::success();
}

std::vector<std::string> MemoryStore::objectKeys(const ObjectStoreName& os) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [k, v] : objects_)
    if (std::get<0>(k) == os.database && std::get<1>(k) == os.store) out.push_back(std::get<2>(k));
  return out;
}

}  // namespace mw
