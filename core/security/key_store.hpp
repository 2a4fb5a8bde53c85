#pragma once
// The key store: the one random data key that seals the client data, kept only locked.
//
// Stored form — key vorta_keystore_v1, one JSON object (never sealed; it is needed to unlock):
//   v        1
//   created  time text
//   users    map account id → password lock
//   rc       map account id → recovery-code lock
//   owner    the Owner Recovery Key lock, or null
//   sq       map account id → answer locks (security questions)
//   open     the first-sign-in key: Base64 of the raw data key, or null
// A lock: iv (Base64 of 12 random bytes), ct (Base64 of AES-256-GCM of the 32 data-key bytes
// under the lock key, 48 bytes with the tag), at (time text), s (Base64 salt), it (count).
//
// Lock keys (32 bytes):
//   password       SHA-256("datakey:" ‖ PBKDF2-HMAC-SHA-256(password, s, it)), with the salt and
//                  count of the account's password hash when the lock was made
//   recovery code, SHA-256(PBKDF2-HMAC-SHA-256(code upper-cased, white space removed, s, it)),
//   Owner key      with a fresh 16-byte salt per lock and 300000 rounds
#include <optional>
#include <string>
#include <string_view>

#include "command/command.hpp"

namespace mw {

class Context;

inline constexpr const char* kKeyStoreKey = "vorta_keystore_v1";

json newKeyStore(Context& ctx, const std::optional<std::string>& firstSignInKey);
// The stored key store, with the answer locks the key-lock queue finished since the last read
// (stored first); nothing when absent or unreadable (logged).
std::optional<json> readKeyStore(Context& ctx);

json makeLock(Context& ctx, std::string_view dataKey, std::string_view lockKey, std::string_view salt,
              uint32_t iterations);
// The data key, or nothing when the lock key does not fit.
std::optional<std::string> openLock(const json& lock, std::string_view lockKey);

std::string passwordLockKey(Context& ctx, std::string_view password, std::string_view salt, uint32_t iterations);
std::string codeLockKey(std::string_view code, std::string_view salt, uint32_t iterations);

// A fresh code lock (recovery code or Owner Recovery Key).
json makeCodeLock(Context& ctx, std::string_view dataKey, std::string_view code);
std::optional<std::string> openCodeLock(const json& lock, std::string_view code);

}  // namespace mw
