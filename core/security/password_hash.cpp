/*
 * Makes and checks password hashes and derives the password key from the same master value.
 * Callers go through masterValue, which takes the PBKDF2 result from the cache held in the Context
 * or computes it, and then hash it under a prefix: "verify:" for the stored verifier, "datakey:"
 * for the key. Text that parseStrongHash rejects is treated as the older code hash when a password
 * is checked, and yields no key.
 */
#include "security/password_hash.hpp"

#include <charconv>
#include <cstdio>

#include "command/context.hpp"
#include "crypto/crypto.hpp"
#include "util/base64.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

constexpr int64_t kCacheLifeMs = 60'000;

std::string masterValue(Context& ctx, std::string_view password, const StrongHash& h) {
  return ctx.state<MasterValueCache>().masterValue(password, h.salt, h.iterations, ctx.clock().nowMs());
}

std::string verifierOf(std::string_view master) { return crypto::hex(crypto::sha256("verify:" + std::string(master))); }

bool isLowerHex(std::string_view s) { return s.find_first_not_of("0123456789abcdef") == std::string_view::npos; }

}  // namespace

std::string codeHash(std::string_view text) {
  uint32_t h1 = 0xdeadbeef, h2 = 0x41c6ce57;
  // Hashing UTF-16 units, not UTF-8 bytes, is part of the format; stored hashes of non-ASCII text
  // would stop matching otherwise. The products wrap modulo 2^32 on purpose.
  for (char16_t c : utf16Units(text)) {
    h1 = (h1 ^ c) * 2654435761u;
    h2 = (h2 ^ c) * 1597334677u;
  }
  h1 = ((h1 ^ (h1 >> 16)) * 2246822507u) ^ ((h2 ^ (h2 >> 13)) * 3266489909u);
  // This line uses the h1 just computed above, so the two statements can't be swapped.
  h2 = ((h2 ^ (h2 >> 16)) * 2246822507u) ^ ((h1 ^ (h1 >> 13)) * 3266489909u);
  char out[17];
  std::snprintf(out, sizeof out, "%08x%08x", h2, h1);
  return out;
}

std::optional<StrongHash> parseStrongHash(std::string_view stored) {
  std::string_view fields[4];
  for (int i = 0; i < 4; ++i) {
    size_t dollar = stored.find('$');
    // The first three rounds must find a "$" and the last must not: "a$b$c" fails at i = 2,
    // "a$b$c$d$e" at i = 3.
    if ((dollar == std::string_view::npos) != (i == 3)) return std::nullopt;  // exactly four fields
    fields[i] = stored.substr(0, dollar);
    stored = i == 3 ? std::string_view{} : stored.substr(dollar + 1);
  }
  if (fields[0] != "pbk2") return std::nullopt;
  StrongHash h;
  const auto& count = fields[1];
  // from_chars stops at the first non-digit, so "300000x" is caught by comparing end with the
  // field's end. An empty field or 4294967296 sets err.
  auto [end, err] = std::from_chars(count.data(), count.data() + count.size(), h.iterations);
  // OpenSSL counts iterations in an int.
  if (err != std::errc() || end != count.data() + count.size() || h.iterations == 0 || h.iterations > 0x7fffffff)
    return std::nullopt;
  auto salt = base64Decode(fields[2]);
  if (!salt || salt->empty()) return std::nullopt;
  h.salt = std::move(*salt);
  if (fields[3].size() != 64 || !isLowerHex(fields[3])) return std::nullopt;
  h.verifier = std::string(fields[3]);
  return h;
}

bool isStrongHash(std::string_view stored) { return parseStrongHash(stored).has_value(); }

std::string MasterValueCache::masterValue(std::string_view password, std::string_view salt, uint32_t iterations,
                                          int64_t nowMs) {
  // The digest has a fixed length and the count ends at "$", so different inputs can't run
  // together into one key, whatever bytes the salt holds.
  std::string key = crypto::sha256(password) + std::to_string(iterations) + "$" + std::string(salt);
  // A hit does not renew madeAtMs: a value made at 0 is reused up to 60000 ms and derived again at
  // 60001.
  if (auto it = entries_.find(key); it != entries_.end() && nowMs - it->second.madeAtMs <= kCacheLifeMs)
    return it->second.master;
  std::string master = crypto::pbkdf2Sha256(password, salt, iterations);
  ++derivations_;
  std::erase_if(entries_, [&](const auto& e) { return nowMs - e.second.madeAtMs > kCacheLifeMs; });
  entries_[key] = {master, nowMs};
  return master;
}

std::string makePasswordHash(Context& ctx, std::string_view password) {
  StrongHash h{ITER, crypto::randomBytes(16), {}};
  // Going through the cache means that deriving the password key from this new hash within the
  // minute needs no second PBKDF2 run.
  const std::string verifier = verifierOf(masterValue(ctx, password, h));
  return "pbk2$" + std::to_string(ITER) + "$" + base64Encode(h.salt) + "$" + verifier;
}

bool checkPasswordHash(Context& ctx, std::string_view stored, std::string_view password) {
  if (auto h = parseStrongHash(stored)) return crypto::equalSecrets(verifierOf(masterValue(ctx, password, *h)), h->verifier);
  // A damaged text starting with "pbk2$" also lands here and can't match, since a code hash
  // contains no "$".
  return crypto::equalSecrets(codeHash("pw::" + std::string(password)), stored);
}

void spendDecoyDerivation(Context& ctx, std::string_view password) {
  struct DecoySalt {
    std::string salt = crypto::randomBytes(16);
  };
  (void)masterValue(ctx, password, StrongHash{ITER, ctx.state<DecoySalt>().salt, {}});
}

std::optional<std::string> passwordKeyBytes(Context& ctx, std::string_view stored, std::string_view password) {
  auto h = parseStrongHash(stored);
  if (!h) return std::nullopt;
  // The password is not checked here: a wrong one gives a different key, not nothing. The separate
  // prefix keeps the stored verifier from being the key itself.
  return crypto::sha256("datakey:" + masterValue(ctx, password, *h));
}

}  // namespace mw
