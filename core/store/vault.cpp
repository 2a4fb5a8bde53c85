#include "store/vault.hpp"

#include <algorithm>

#include "crypto/sealed_value.hpp"
#include "util/log.hpp"

namespace mw {

namespace {
bool isProtected(std::string_view key) { return kProtectedKeys.count(key) != 0; }
// A copy set aside from an unreadable protected value ("<key>_unreadable_<time>") holds the same
// private text: it is sealed at rest too, and kept only for a person to look at by hand.
bool isAsideCopy(std::string_view key) {
  const size_t at = key.find("_unreadable_");
  return at != std::string_view::npos && isProtected(key.substr(0, at));
}
bool isMedia(const ObjectStoreName& os) { return os.database == kMediaStore.database && os.store == kMediaStore.store; }
}  // namespace

Vault::Vault(std::unique_ptr<Store> raw, std::function<void()> onStorageFull)
    : raw_(std::move(raw)), onStorageFull_(std::move(onStorageFull)), writer_([this] { writerLoop(); }) {}

Vault::~Vault() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
}

void Vault::setActive(bool active) {
  std::lock_guard lock(mutex_);
  active_ = active;
}

bool Vault::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

bool Vault::isOpen() const {
  std::lock_guard lock(mutex_);
  return key_.has_value();
}

std::optional<std::string> Vault::dataKey() const {
  std::lock_guard lock(mutex_);
  return key_;
}

std::optional<std::string> Vault::getItem(std::string_view key) {
  if (!isProtected(key)) return raw_->getItem(key);
  std::unique_lock lock(mutex_);
  if (!active_) {
    lock.unlock();
    return raw_->getItem(key);
  }
  if (key_) {
    auto it = cache_.find(key);
    return it == cache_.end() ? std::nullopt : it->second;
  }
  lock.unlock();
  if (key == kAuditLogStoreKey) return raw_->getItem(kAuditPendingStoreKey);
  return std::nullopt;
}

Status Vault::setItem(std::string_view key, std::string_view value) {
  if (isAsideCopy(key)) {
    std::unique_lock lock(mutex_);
    if (!active_) return raw_->setItem(key, value);
    if (!key_) return Status::failure("The client data is locked. Sign in with your password to unlock it.");
    const std::string sealed = isSealed(value) ? std::string(value) : sealValue(*key_, value);
    lock.unlock();
    return raw_->setItem(key, sealed);
  }
  if (!isProtected(key)) return raw_->setItem(key, value);
  std::unique_lock lock(mutex_);
  if (!active_) {
    lock.unlock();
    return raw_->setItem(key, value);
  }
  if (isSealed(value)) {
    // A restored copy: stored as it is; a queued older write of the key must not follow it.
    std::string k(key);
    pending_.erase(std::remove(pending_.begin(), pending_.end(), k), pending_.end());
    ++generation_[k];
    std::optional<std::string> plain;
    if (key_) plain = openValue(*key_, value);
    if (key_) cache_[k] = plain;
    lock.unlock();
    return raw_->setItem(key, value);
  }
  if (key_) {
    cache_[std::string(key)] = std::string(value);
    queue(std::string(key));
    return Status::success();
  }
  lock.unlock();
  if (key == kAuditLogStoreKey) return raw_->setItem(kAuditPendingStoreKey, value);
  logLine("vault", "refused to write " + std::string(key) + " while the client data is locked");
  return Status::failure("The client data is locked. Sign in with your password to unlock it.");
}

Status Vault::removeItem(std::string_view key) {
  if (!isProtected(key)) return raw_->removeItem(key);
  if (key == kAuditLogStoreKey) {
    logLine("vault", "the audit log is never deleted");
    return Status::success();
  }
  std::unique_lock lock(mutex_);
  if (active_ && key_) {
    cache_[std::string(key)] = std::nullopt;
    queue(std::string(key));
    return Status::success();
  }
  lock.unlock();
  return raw_->removeItem(key);
}

std::optional<std::string> Vault::getObject(const ObjectStoreName& os, std::string_view key) {
  auto value = raw_->getObject(os, key);
  if (!value || !isMedia(os) || !isSealed(*value)) return value;
  auto k = dataKey();
  if (!k) return value;
  // A value that does not open is passed on sealed rather than lost.
  auto plain = openValue(*k, *value);
  return plain ? plain : value;
}

Status Vault::putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) {
  if (isMedia(os) && !isSealed(value))
    if (auto k = dataKey()) return raw_->putObject(os, key, sealValue(*k, value));
  return raw_->putObject(os, key, value);
}

bool Vault::open(const std::string& dataKey) {
  std::map<std::string, std::optional<std::string>, std::less<>> cache;
  std::vector<std::string> plainLeftovers;
  for (const auto& key : kProtectedKeys) {
    auto stored = raw_->getItem(key);
    if (!stored) {
      cache[key] = std::nullopt;
      continue;
    }
    if (!isSealed(*stored)) {
      cache[key] = *stored;
      plainLeftovers.push_back(key);
      continue;
    }
    auto plain = openValue(dataKey, *stored);
    if (!plain) return false;
    cache[key] = std::move(*plain);
  }
  std::lock_guard lock(mutex_);
  active_ = true;
  key_ = dataKey;
  cache_ = std::move(cache);
  for (auto& k : plainLeftovers) queue(k);
  return true;
}

void Vault::begin(const std::string& dataKey) {
  std::map<std::string, std::optional<std::string>, std::less<>> cache;
  for (const auto& key : kProtectedKeys) cache[key] = raw_->getItem(key);
  std::lock_guard lock(mutex_);
  active_ = true;
  key_ = dataKey;
  cache_ = std::move(cache);
  for (const auto& [k, v] : cache_)
    if (v) queue(k);
  mediaJob_ = true;
  wake_.notify_all();
}

void Vault::lock() {
  flush();
  std::lock_guard lock(mutex_);
  key_.reset();
  cache_.clear();
  // Locking reloads the page: the next one hears of a full disk again.
  fullReported_ = false;
}

void Vault::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return pending_.empty() && !mediaJob_ && !busy_; });
}

void Vault::sealMediaSoon() {
  std::lock_guard lock(mutex_);
  mediaJob_ = true;
  wake_.notify_all();
}

std::map<std::string, std::optional<std::string>> Vault::sealRaw(const std::map<std::string, std::string>& values) const {
  auto k = dataKey();
  std::map<std::string, std::optional<std::string>> out;
  for (const auto& [key, value] : values) {
    if (!isProtected(key) || !k) {
      out[key] = value;
    } else {
      out[key] = isSealed(value) ? std::optional<std::string>(value) : sealValue(*k, value);
    }
  }
  return out;
}

std::map<std::string, std::optional<std::string>> Vault::openRaw(const std::map<std::string, std::string>& values) const {
  auto k = dataKey();
  std::map<std::string, std::optional<std::string>> out;
  for (const auto& [key, value] : values) {
    if (!isSealed(value)) out[key] = value;
    else out[key] = k ? openValue(*k, value) : std::nullopt;
  }
  return out;
}

// Caller holds mutex_.
void Vault::queue(const std::string& key) {
  if (std::find(pending_.begin(), pending_.end(), key) == pending_.end()) pending_.push_back(key);
  wake_.notify_all();
}

void Vault::writerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty() || mediaJob_; });
    if (pending_.empty() && !mediaJob_) return;  // stopping, nothing left
    busy_ = true;
    if (!pending_.empty()) {
      std::string key = pending_.front();
      pending_.pop_front();
      const uint64_t gen = generation_[key];
      std::optional<std::string> plain = cache_.count(key) ? cache_[key] : std::nullopt;
      const std::optional<std::string> k = key_;
      lock.unlock();
      Status stored = Status::success();
      if (!k) {
        // Locked meanwhile (lock() flushes first, so this is only a key dropped by a failed open).
      } else if (plain) {
        std::string sealed = sealValue(*k, *plain);
        lock.lock();
        const bool superseded = generation_[key] != gen;
        lock.unlock();
        if (!superseded) stored = raw_->setItem(key, sealed);
      } else {
        stored = raw_->removeItem(key);
      }
      lock.lock();
      if (!stored) {
        logLine("vault", "could not store " + key + ": " + stored.message);
        if (!fullReported_) {
          fullReported_ = true;
          lock.unlock();
          if (onStorageFull_) onStorageFull_();
          lock.lock();
        }
      }
    } else {
      mediaJob_ = false;
      lock.unlock();
      sealMedia();
      lock.lock();
    }
    busy_ = false;
    if (pending_.empty() && !mediaJob_) idle_.notify_all();
  }
}

void Vault::sealMedia() {
  auto k = dataKey();
  if (!k) return;
  int sealed = 0;
  for (const auto& id : raw_->objectKeys(kMediaStore)) {
    auto value = raw_->getObject(kMediaStore, id);
    if (!value || isSealed(*value)) continue;
    if (raw_->putObject(kMediaStore, id, sealValue(*k, *value))) ++sealed;
  }
  if (sealed > 0) logLine("vault", "locked " + std::to_string(sealed) + " media values");
}

}  // namespace mw
