#pragma once
// Password hashes and the code hash.
//
// Password hash (an account's passwordHash): four fields joined by "$":
//   pbk2 $ <iterations, decimal> $ <salt: 16 random bytes, standard Base64> $ <verifier>
//   master value M = PBKDF2-HMAC-SHA-256(UTF-8 password, salt, iterations), 32 bytes — never stored
//   verifier       = lower-case hex of SHA-256("verify:" ‖ M)
//   password key   = SHA-256("datakey:" ‖ M), 32 bytes — never stored; it locks the data key
// Every new hash uses ITER iterations; a stored hash keeps the count it was made with.
//
// The older form: 16 hex digits, the code hash of "pw::" + password. It still signs in and is
// replaced by a pbk2 hash at that sign-in.
//
// Code hash (recovery codes "rc::", the Owner Recovery Key "ok::", PINs "pin::", old passwords
// "pw::"): the 64-bit form of the public cyrb53 string hash with seed 0 over the text's UTF-16
// code units, as 16 lower-case hex digits (h2 then h1). It is fast and unsalted, so it is used
// only for values that are strong by themselves or whose guessing is limited elsewhere.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mw {

class Context;

inline constexpr uint32_t ITER = 300000;

std::string codeHash(std::string_view text);

struct StrongHash {
  uint32_t iterations = 0;
  std::string salt;      // raw bytes
  std::string verifier;  // 64 lower-case hex digits
};
// The parts of a pbk2 hash; nothing for any other text.
std::optional<StrongHash> parseStrongHash(std::string_view stored);
bool isStrongHash(std::string_view stored);

// Master values stay in memory for 60 seconds, so that the sign-in check and the opening of the
// data key that follows it run PBKDF2 once. Entries are keyed by a digest of the password, not
// the password itself.
class MasterValueCache {
 public:
  std::string masterValue(std::string_view password, std::string_view salt, uint32_t iterations, int64_t nowMs);
  // How many times PBKDF2 actually ran (for tests and benchmarks).
  uint64_t derivations() const { return derivations_; }

 private:
  struct Entry {
    std::string master;
    int64_t madeAtMs;
  };
  std::map<std::string, Entry> entries_;
  uint64_t derivations_ = 0;
};

// These use the Core's cache and clock.
std::string makePasswordHash(Context& ctx, std::string_view password);
bool checkPasswordHash(Context& ctx, std::string_view stored, std::string_view password);
// The work of checking a password, spent for an e-mail that has no account, so that an unknown
// e-mail answers no sooner than a wrong password. Its salt is this run's own, so the 60-second
// cache treats a repeated try as it treats one against a real account.
void spendDecoyDerivation(Context& ctx, std::string_view password);
// The 32-byte password key; nothing for an old-format (or unreadable) hash.
std::optional<std::string> passwordKeyBytes(Context& ctx, std::string_view stored, std::string_view password);

}  // namespace mw
