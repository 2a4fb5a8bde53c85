#pragma once
// The codes the program makes for people, each character drawn uniformly from the cryptographic
// generator. A code is shown once and never stored in the clear: only its code hash is kept.
//   recovery code        XXXX-XXXX-XXXX-XXXX from ABCDEFGHJKLMNPQRSTUVWXYZ23456789 (no I, O, 0, 1)
//   Owner Recovery Key   VORTA-XXXX-XXXX-XXXX-XXXX-XXXX from the same 32 characters
//   PIN                  5 digits, 10000 to 99999
//   temporary password   10 characters from ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789
#include <string>
#include <string_view>

namespace mw {

std::string makeRecoveryCode();
std::string makeOwnerRecoveryKey();
std::string makePin();
std::string makeTemporaryPassword();

// The stored code hashes. Typed codes are trimmed, and upper-cased where the code has letters,
// before hashing, so "  abcd-efgh-… " matches.
std::string recoveryCodeHash(std::string_view code);
std::string ownerKeyHash(std::string_view key);
std::string pinHash(std::string_view pin);

}  // namespace mw
