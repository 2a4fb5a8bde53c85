/*
 * Wraps another Store, sealing values on the way down and opening them on the way up. access()
 * reduces active_ and key_ to Plain, Open or Locked, which decides whether a protected write is
 * passed on, sealed or refused. Sealed writes go through seal() and then stored(), which reports
 * failures; reads go through opened(). Record ids, owners and positions and the audit columns stay
 * readable, so the store underneath can still select and order by them. open() and begin() put the
 * key in place, lock() drops it, and the media job works through plain media in turns.
 */
#include "store/vault.hpp"

#include "crypto/sealed_value.hpp"
#include "util/log.hpp"

namespace mw {

namespace {
constexpr const char* kLockedText = "The client data is locked. Sign in with your password to unlock it.";
bool isProtected(std::string_view key) { return kProtectedKeys.count(key) != 0; }
// A copy set aside from an unreadable protected value ("<key>_unreadable_<time>") holds the same
// private text: it is sealed at rest too, and kept only for a person to look at by hand.
bool isAsideCopy(std::string_view key) {
  // For "vorta_breach_logs_unreadable_5" the marker is found at 17, and the 17 characters before
  // it are a protected key, so it counts. The same marker after an unprotected name does not.
  const size_t at = key.find("_unreadable_");
  return at != std::string_view::npos && isProtected(key.substr(0, at));
}
bool isMedia(const ObjectStoreName& os) { return os.database == kMediaStore.database && os.store == kMediaStore.store; }
}  // namespace

Vault::Vault(std::unique_ptr<Store> raw, std::function<void()> onStorageFull)
    : raw_(std::move(raw)), onStorageFull_(std::move(onStorageFull)) {}

// Leaves key_ alone: switching on without a key gives Locked, and switching off gives Plain even
// if a key is held.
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

// Reads both fields under one lock, so a change from another thread cannot produce a mix of old
// and new state.
Vault::Access Vault::access() const {
  std::lock_guard lock(mutex_);
  if (!active_) return Access::Plain;
  return key_ ? Access::Open : Access::Locked;
}

Status Vault::refused(std::string_view what) {
  logLine("vault", "refused to write " + std::string(what) + " while the client data is locked");
  return Status::failure(kLockedText);
}

// Passes the status through unchanged, so a write can be wrapped in it and returned directly.
Status Vault::stored(Status s) {
  if (s) return s;
  logLine("vault", "could not store a protected value: " + s.message);
  bool tell = false;
  {
    std::lock_guard lock(mutex_);
    tell = !fullReported_;
    fullReported_ = true;
  }
  // Called after the mutex is released: std::mutex is not recursive, so a callback that asked
  // isOpen() or access() under the lock would deadlock.
  if (tell && onStorageFull_) onStorageFull_();
  return s;
}

// A value that is already sealed comes back unchanged, so nothing is sealed twice. Without a key
// the text comes back plain, which is why callers settle the access state first.
std::string Vault::seal(std::string_view plain) const {
  auto k = dataKey();
  return isSealed(plain) || !k ? std::string(plain) : sealValue(*k, plain);
}

// A sealed value opened with the key; a plain one (from before the vault) as it is.
std::optional<std::string> Vault::opened(std::string value) const {
  // Nothing is returned both when no key is held and when the key does not open the value; callers
  // that must tell these apart check access() before.
  if (!isSealed(value)) return value;
  auto k = dataKey();
  if (!k) return std::nullopt;
  return openValue(*k, value);
}

std::optional<std::string> Vault::getItem(std::string_view key) {
  if (!isProtected(key)) return raw_->getItem(key);
  switch (access()) {
    case Access::Plain:
      return raw_->getItem(key);
    case Access::Locked:
      if (key == kAuditLogStoreKey) return raw_->getItem(kAuditPendingStoreKey);
      return std::nullopt;
    case Access::Open:
      break;
  }
  auto stored = raw_->getItem(key);
  if (!stored) return std::nullopt;
  return opened(std::move(*stored));
}

// The order of the tests matters: sealed text is accepted before the lock is considered, so a
// restore works while locked, and only plain text reaches the audit diversion or the refusal.
Status Vault::setItem(std::string_view key, std::string_view value) {
  if (!isProtected(key) && !isAsideCopy(key)) return raw_->setItem(key, value);
  const Access a = access();
  if (a == Access::Plain) return raw_->setItem(key, value);
  // A restored copy is stored as it is.
  if (isSealed(value)) return stored(raw_->setItem(key, value));
  if (a == Access::Open) return stored(raw_->setItem(key, seal(value)));
  if (key == kAuditLogStoreKey) return raw_->setItem(kAuditPendingStoreKey, value);
  return refused(key);
}

Status Vault::removeItem(std::string_view key) {
  // Answers success although nothing was removed, so a caller that clears several keys carries on.
  if (key == kAuditLogStoreKey) {
    logLine("vault", "the audit log is never deleted");
    return Status::success();
  }
  return raw_->removeItem(key);
}

std::optional<std::string> Vault::getObject(const ObjectStoreName& os, std::string_view key) {
  auto value = raw_->getObject(os, key);
  if (!value || !isMedia(os) || !isSealed(*value)) return value;
  // A value that does not open is passed on sealed rather than lost.
  auto plain = opened(*value);
  return plain ? plain : value;
}

Status Vault::putObject(const ObjectStoreName& os, std::string_view key, std::string_view value) {
  if (isMedia(os) && !isSealed(value) && access() == Access::Open)
    return stored(raw_->putObject(os, key, seal(value)));
  return raw_->putObject(os, key, value);
}

// Locked, absent and unopenable all look the same to the caller: no record.
std::optional<Record> Vault::getRecord(std::string_view kind, std::string_view id) {
  if (access() == Access::Locked) return std::nullopt;
  auto r = raw_->getRecord(kind, id);
  if (!r) return r;
  auto plain = opened(std::move(r->value));
  if (!plain) return std::nullopt;
  r->value = std::move(*plain);
  return r;
}

Status Vault::putRecord(const Record& record) {
  switch (access()) {
    case Access::Plain:
      return raw_->putRecord(record);
    case Access::Locked:
      return refused(record.kind);
    case Access::Open:
      break;
  }
  // Works on a copy because the caller's record is const and must keep its plain value.
  Record sealed = record;
  sealed.value = seal(record.value);
  return stored(raw_->putRecord(sealed));
}

// A position is not sealed and needs no key, but the change is still refused while locked, like
// other record writes.
Status Vault::setRecordPos(std::string_view kind, std::string_view id, int64_t pos) {
  if (access() == Access::Locked) return refused(kind);
  return raw_->setRecordPos(kind, id, pos);
}

Status Vault::deleteRecord(std::string_view kind, std::string_view id) {
  if (access() == Access::Locked) return refused(kind);
  return raw_->deleteRecord(kind, id);
}

void Vault::forEachRecord(std::string_view kind, const std::optional<std::string>& owner,
                          const std::function<bool(Record&&)>& visit) {
  if (access() == Access::Locked) return;
  raw_->forEachRecord(kind, owner, [&](Record&& r) {
    auto plain = opened(std::move(r.value));
    if (!plain) {
      logLine("vault", "a " + r.kind + " record does not open with the data key; it is left out");
      // Answering true goes on to the next record, so one unreadable value does not hide those
      // after it. countRecords() passes straight through and still counts it.
      return true;
    }
    r.value = std::move(*plain);
    return visit(std::move(r));
  });
}

Status Vault::clearRecords() {
  if (access() == Access::Locked) return refused("the records");
  return raw_->clearRecords();
}

Status Vault::appendAudit(AuditRow& row) {
  switch (access()) {
    case Access::Plain:
      return raw_->appendAudit(row);
    case Access::Locked:
      return refused("the audit log");
    case Access::Open:
      break;
  }
  // The copy carries the sealed value down while the caller's row stays plain; the seq the store
  // gave is then copied back.
  AuditRow sealed = row;
  sealed.value = seal(row.value);
  Status s = stored(raw_->appendAudit(sealed));
  row.seq = sealed.seq;
  return s;
}

void Vault::forEachAudit(const AuditQuery& query, const std::function<bool(AuditRow&&)>& visit) {
  if (access() == Access::Locked) return;
  raw_->forEachAudit(query, [&](AuditRow&& r) {
    auto plain = opened(std::move(r.value));
    if (!plain) return true;
    r.value = std::move(*plain);
    return visit(std::move(r));
  });
}

Status Vault::replaceAuditValue(int64_t seq, std::string_view value) {
  if (access() == Access::Locked) return refused("the audit log");
  return raw_->replaceAuditValue(seq, access() == Access::Open ? seal(value) : std::string(value));
}

// A write inside a transaction may fail only when it is committed, so the commit is reported like
// a single write.
Status Vault::commit() { return stored(raw_->commit()); }

// Checks first and changes afterwards: each false return comes before active_ and key_ are set and
// before anything is written, so a wrong key leaves the vault as it was.
bool Vault::open(const std::string& dataKey) {
  // Every sealed protected value must open with this key; plain leftovers are sealed below.
  std::vector<std::pair<std::string, std::string>> plainLeftovers;
  for (const auto& key : kProtectedKeys) {
    auto stored = raw_->getItem(key);
    if (!stored) continue;
    if (!isSealed(*stored)) {
      plainLeftovers.emplace_back(key, std::move(*stored));
      continue;
    }
    if (!openValue(dataKey, *stored)) return false;
  }
  // The records and the log were sealed with one key: their first values show whether it is this one.
  bool opens = true;
  // Per kind, plain records are passed over and the first sealed one is tested. With values plain,
  // plain, sealed, the third decides and the visit stops there.
  for (const auto& kind : raw_->recordKinds()) {
    raw_->forEachRecord(kind, std::nullopt, [&](Record&& r) {
      if (!isSealed(r.value)) return true;
      opens = openValue(dataKey, r.value).has_value();
      return false;
    });
    // Tested after each kind, because the next kind's visit would overwrite a false result.
    if (!opens) return false;
  }
  // newestFirst is true by default, so a limit of 1 yields the newest entry. If it is plain, or
  // the log is empty, opens stays true.
  AuditQuery newest;
  newest.limit = 1;
  raw_->forEachAudit(newest, [&](AuditRow&& r) {
    if (isSealed(r.value)) opens = openValue(dataKey, r.value).has_value();
    return false;
  });
  if (!opens) return false;
  {
    std::lock_guard lock(mutex_);
    active_ = true;
    key_ = dataKey;
  }
  // A failed write here does not change the answer: the value stays plain and is picked up as a
  // leftover at the next open().
  for (const auto& [key, plain] : plainLeftovers) stored(raw_->setItem(key, sealValue(dataKey, plain)));
  return true;
}

// An overload beside the transaction's begin(), not a replacement for it. The key is set first
// because seal() takes it from key_ and would otherwise hand the text back plain.
void Vault::begin(const std::string& dataKey) {
  {
    std::lock_guard lock(mutex_);
    active_ = true;
    key_ = dataKey;
  }
  for (const auto& key : kProtectedKeys)
    if (auto value = raw_->getItem(key); value && !isSealed(*value)) stored(raw_->setItem(key, seal(*value)));
  sealPlainRecordsAndAudit();
  sealMediaSoon();
}

void Vault::sealPlainRecordsAndAudit() {
  for (const auto& kind : raw_->recordKinds()) {
    // Plain records are collected first and written after the visit ends, so the collection is not
    // changed while it is being read. The audit entries below are handled the same way.
    std::vector<Record> plain;
    raw_->forEachRecord(kind, std::nullopt, [&](Record&& r) {
      if (!isSealed(r.value)) plain.push_back(std::move(r));
      return true;
    });
    for (auto& r : plain) {
      r.value = seal(r.value);
      stored(raw_->putRecord(r));
    }
  }
  std::vector<AuditRow> plain;
  raw_->forEachAudit(AuditQuery{}, [&](AuditRow&& r) {
    if (!isSealed(r.value)) plain.push_back(std::move(r));
    return true;
  });
  for (const auto& r : plain) stored(raw_->replaceAuditValue(r.seq, seal(r.value)));
}

// The media job stops by itself at its next value once the key is gone.
void Vault::lock() {
  std::lock_guard lock(mutex_);
  // active_ stays true, so access() answers Locked from here on rather than Plain.
  key_.reset();
  // Locking reloads the page: the next one hears of a full disk again.
  fullReported_ = false;
}

// Ends because a step asks for another turn only after sealing a full 16 values. Turns already
// scheduled find mediaJob_ false and return.
void Vault::flush() {
  while (mediaJob_) sealMediaStep();
}

void Vault::sealMediaSoon() {
  // A job already under way covers this request, so a second chain of turns is not started. The
  // flag is set before flush(), whose loop depends on it.
  const bool running = mediaJob_;
  mediaJob_ = true;
  if (running) return;
  if (schedule_) schedule_([this] { sealMediaStep(); });
  else flush();
}

// Takes the key once, so one map is not split between two states if the vault is locked meanwhile.
// Without a key, values pass through as given.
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

// Goes by the value, not the key name, so sealed text under any name is opened. An unopenable
// value keeps its entry, with nothing in it.
std::map<std::string, std::optional<std::string>> Vault::openRaw(const std::map<std::string, std::string>& values) const {
  auto k = dataKey();
  std::map<std::string, std::optional<std::string>> out;
  for (const auto& [key, value] : values) {
    if (!isSealed(value)) out[key] = value;
    else out[key] = k ? openValue(*k, value) : std::nullopt;
  }
  return out;
}

// A few values per turn, each turn its own task between commands, so a large media store
// never holds a command up for long.
void Vault::sealMediaStep() {
  if (!mediaJob_) return;
  constexpr size_t kPerTurn = 16;
  size_t sealed = 0;
  bool more = false;
  for (const auto& id : raw_->objectKeys(kMediaStore)) {
    auto k = dataKey();
    // Leaves more false, so a lock ends the job instead of scheduling another turn.
    if (!k) break;
    auto value = raw_->getObject(kMediaStore, id);
    if (!value || isSealed(*value)) continue;
    // Tested on finding a further plain value, not after the 16th: 40 plain values take turns of
    // 16, 16 and 8, while exactly 16 take one turn.
    if (sealed == kPerTurn) {
      more = true;
      break;
    }
    // A failed write is not counted and stays plain; the loop moves on, so values that keep
    // failing cannot keep the job alive by themselves.
    if (raw_->putObject(kMediaStore, id, sealValue(*k, *value))) ++sealed;
  }
  if (sealed > 0) logLine("vault", "locked " + std::to_string(sealed) + " media values");
  mediaJob_ = more;
  if (more && schedule_) schedule_([this] { sealMediaStep(); });
}

}  // namespace mw
