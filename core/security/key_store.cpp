/*
 * Builds and reads the key store and makes the locks kept in it. A lock is the data key sealed
 * with AES-GCM under a key derived from a password or code, stored with the salt and iteration
 * count needed to derive that key again. passwordLockKey and codeLockKey do the deriving; makeLock
 * and openLock work with the finished lock key.
 */
#include "security/key_store.hpp"

#include "command/context.hpp"
#include "crypto/crypto.hpp"
#include "security/key_lock_queue.hpp"
#include "security/password_hash.hpp"
#include "store/vault.hpp"
#include "util/base64.hpp"
#include "util/log.hpp"

namespace mw {

json newKeyStore(Context& ctx, const std::optional<std::string>& firstSignInKey) {
  return json{{"v", 1},
              {"created", isoTime(ctx.clock().nowMs())},
              {"users", json::object()},
              {"rc", json::object()},
              {"owner", nullptr},
              {"sq", json::object()},
              {"open", firstSignInKey ? json(base64Encode(*firstSignInKey)) : json(nullptr)}};
}

// An absent and an unreadable key store both answer nothing; only the unreadable one is logged.
std::optional<json> readKeyStore(Context& ctx) {
  auto text = ctx.store().getItem(kKeyStoreKey);
  if (!text) return std::nullopt;
  json ks = json::parse(*text, nullptr, false);
  if (ks.is_discarded() || !ks.is_object()) {
    logLine("vault", "keystore unreadable");
    return std::nullopt;
  }
  // Fills in missing or mistyped maps so that later code can index them. This repair alone writes
  // nothing: the store is saved here only when finished answer locks were taken in.
  for (const char* map : {"users", "rc", "sq"})
    if (!ks.contains(map) || !ks[map].is_object()) ks[map] = json::object();
  if (!ks.contains("owner")) ks["owner"] = nullptr;
  if (!ks.contains("open")) ks["open"] = nullptr;
  // Answer locks made since the last read go in before anything else changes the key store.
  if (takeInFinishedKeyLocks(ctx.state<KeyLockQueue>(), ks))
    if (Status s = ctx.vault().raw().setItem(kKeyStoreKey, ks.dump()); !s)
      logLine("vault", "the answer locks could not be stored: " + s.message);
  return ks;
}

json makeLock(Context& ctx, std::string_view dataKey, std::string_view lockKey, std::string_view salt,
              uint32_t iterations) {
  // A fresh vector for each lock, since GCM must never repeat one under the same key.
  const std::string iv = crypto::randomBytes(crypto::kGcmIvSize);
  return json{{"iv", base64Encode(iv)},
              {"ct", base64Encode(crypto::aesGcmSeal(lockKey, iv, dataKey))},
              {"at", isoTime(ctx.clock().nowMs())},
              {"s", base64Encode(salt)},
              {"it", iterations}};
}

std::optional<std::string> openLock(const json& lock, std::string_view lockKey) {
  if (!lock.is_object() || !lock.contains("iv") || !lock.contains("ct") || !lock["iv"].is_string() ||
      !lock["ct"].is_string())
    return std::nullopt;
  auto iv = base64Decode(lock["iv"].get<std::string>());
  auto ct = base64Decode(lock["ct"].get<std::string>());
  if (!iv || !ct || iv->size() != crypto::kGcmIvSize) return std::nullopt;
  auto key = crypto::aesGcmOpen(lockKey, *iv, *ct);
  // A wrong lock key fails at the tag. The length test also turns away content that opens properly
  // but cannot be an AES key.
  if (!key || key->size() != crypto::kAesKeySize) return std::nullopt;
  return key;
}

std::string passwordLockKey(Context& ctx, std::string_view password, std::string_view salt, uint32_t iterations) {
  // The master value comes through a cache kept in the context. The prefix makes the lock key
  // differ from a plain hash of that value.
  const std::string master = ctx.state<MasterValueCache>().masterValue(password, salt, iterations, ctx.clock().nowMs());
  return crypto::sha256("datakey:" + master);
}

std::string codeLockKey(std::string_view code, std::string_view salt, uint32_t iterations) {
  std::string normal;
  // Drops whitespace anywhere and ignores case, but keeps dashes: "ab cd-ef" becomes "ABCD-EF".
  // The unsigned type matters because isspace and toupper are undefined for negative values.
  for (unsigned char c : code)
    if (!std::isspace(c)) normal += char(std::toupper(c));
  return crypto::sha256(crypto::pbkdf2Sha256(normal, salt, iterations));
}

json makeCodeLock(Context& ctx, std::string_view dataKey, std::string_view code) {
  // Each lock gets its own salt, so the same code locked twice gives unrelated lock keys.
  const std::string salt = crypto::randomBytes(16);
  return makeLock(ctx, dataKey, codeLockKey(code, salt, ITER), salt, ITER);
}

std::optional<std::string> openCodeLock(const json& lock, std::string_view code) {
  if (!lock.is_object() || !lock.contains("s") || !lock["s"].is_string()) return std::nullopt;
  auto salt = base64Decode(lock["s"].get<std::string>());
  // The lock's own count is used, so locks made with another count still open; one that lacks it
  // is read with ITER.
  const uint32_t it = lock.value("it", ITER);
  if (!salt || it == 0) return std::nullopt;
  return openLock(lock, codeLockKey(code, *salt, it));
}

}  // namespace mw
