#pragma once
// Security answers: locks of the data key that three of a person's answers open, so a forgotten
// password can be reset without anybody else's. The answers themselves are never stored.
//
// Stored form — key store member sq, one entry per account (key_store.hpp):
//   s   Base64 of the account's answer salt (16 random bytes, shared by all its answer sets)
//   it  300000
//   n   the number of answers
//   at  time text
//   w   map combination key → {iv, ct}: the data key sealed with AES-256-GCM under that
//       combination's answer-set key. A combination key is three positions i < j < k, joined
//       by "," ("0,2,5"); there is one for every such combination, in lexicographic order:
//       35 for seven answers, 10 for five.
//
// Answer-set key (32 bytes): PBKDF2-HMAC-SHA-256 of the UTF-8 text
//   "i,j,k" ‖ "|" ‖ answer_i ‖ U+0001 ‖ answer_j ‖ U+0001 ‖ answer_k
// of the normalised answers, with the account's answer salt and `it` rounds.
//
// Normalised answer: lower-cased, Unicode NFKC, every run of characters that are neither
// letters, digits nor spaces made one space, runs of white space made one space, trimmed — so
// capital letters, dots and other signs do not matter.
//
// Wrong answers — key vorta_sq_fail, map account id → {n: wrong tries, until: milliseconds}:
// five wrong tries in a row make the account wait 15 minutes, and the count starts again.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"
#include "util/result.hpp"

namespace mw {

class Context;

inline constexpr const char* kSecurityFailKey = "vorta_sq_fail";

// The seven fixed questions, offered at set-up and in the security-question dialog.
const std::vector<std::string>& securityQuestions();

std::string normalizeAnswer(std::string_view answer);

// "0,2,5" for every combination of three positions among n, in lexicographic order.
std::vector<std::string> answerCombinations(size_t n);

// The answer locks of `answers` (as typed; they are normalised here) for `dataKey`, with a
// fresh salt, made at `at`. The derivations run side by side on a few threads.
json makeAnswerLocks(std::string_view dataKey, const std::vector<std::string>& answers, const std::string& at);
// The data key, or nothing when the answers (given for the combination's three positions, as
// typed) do not open that combination's lock.
std::optional<std::string> openAnswerLock(const json& locks, std::string_view combination,
                                          const std::vector<std::string>& answers);

// Locks the data key with the account's answers (through the key-lock queue, so this answers at
// once) and marks the account `securityLock`. The data must be open. Used at set-up, right after
// the account is made, and by setSecurityAnswers.
Status lockSecurityAnswers(Context& ctx, std::string_view userId, const std::vector<std::string>& answers);

// The signed-in person sets (or changes) the questions and answers.
Status setSecurityAnswers(Context& ctx, const std::vector<std::string>& questions,
                          const std::vector<std::string>& answers);
bool hasSecurityLock(Context& ctx, std::string_view userId);

// "Show my questions": one combination of the account's answer locks drawn at random, with the
// three question texts.
struct QuestionDraw {
  Status status;
  std::string combination;
  std::vector<std::string> questions;
};
QuestionDraw drawSecurityQuestions(Context& ctx, std::string_view email);

// Resets the password with three answers for `combination`; the data key they open is locked
// with the new password.
Status recoverWithAnswers(Context& ctx, std::string_view email, std::string_view combination,
                          const std::vector<std::string>& answers, std::string_view newPassword);

}  // namespace mw
