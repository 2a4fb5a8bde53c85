/*
 * Makes random codes and hashes typed ones. Each kind of hash puts its own prefix before the
 * cleaned text, so the same characters entered as a PIN and as a recovery code are hashed from
 * different input.
 */
#include "security/codes.hpp"

#include "crypto/crypto.hpp"
#include "security/password_hash.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

constexpr std::string_view kCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
constexpr std::string_view kTemporaryAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";

std::string groups(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i) out += '-';
    out += crypto::randomString(kCodeAlphabet, 4);
  }
  return out;
}

}  // namespace

std::string makeRecoveryCode() { return groups(4); }
std::string makeOwnerRecoveryKey() { return "VORTA-" + groups(5); }
// The offset rules out a leading zero: a draw of 0 gives 10000, and 89999 gives 99999.
std::string makePin() { return std::to_string(10000 + crypto::randomInt(90000)); }
std::string makeTemporaryPassword() { return crypto::randomString(kTemporaryAlphabet, 10); }

std::string recoveryCodeHash(std::string_view code) { return codeHash("rc::" + asciiUpper(trimmed(code))); }
std::string ownerKeyHash(std::string_view key) { return codeHash("ok::" + asciiUpper(trimmed(key))); }
std::string pinHash(std::string_view pin) { return codeHash("pin::" + trimmed(pin)); }

}  // namespace mw
