/*
 * Seals the data key once for every three of a person's answers, and opens it again to reset a
 * forgotten password. Setting answers goes from setSecurityAnswers through lockSecurityAnswers
 * into the key-lock queue, where makeAnswerLocks does the slow derivations. Recovery starts with
 * drawSecurityQuestions, whose combination comes back to recoverWithAnswers together with three
 * answers in the same order. Both sides build their keys with normalizeAnswer and answerSetText,
 * so changing their results leaves stored locks that no longer open. The functions that fetch
 * stored locks wait for the queue first, since answers just given may still be in it.
 */
#include "security/security_answers.hpp"

#include <algorithm>
#include <set>
#include <thread>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "command/context.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "crypto/crypto.hpp"
#include "security/key_lock_queue.hpp"
#include "security/key_store.hpp"
#include "security/password_hash.hpp"
#include "store/vault.hpp"
#include "security/vault_keys.hpp"
#include "util/base64.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

// The messages and the audit text in recoverWithAnswers spell out 5 tries and 15 minutes, so they
// have to change together with these two values.
constexpr int kMaxWrongAnswers = 5;
constexpr int64_t kWrongAnswersWaitMs = 15 * 60 * 1000;
constexpr size_t kSaltSize = 16;
// The derivations of one set of locks run on at most this many threads.
constexpr unsigned kMaxDeriveThreads = 8;

// Goes by the Unicode general category, so letters and numbers outside ASCII count too.
bool keptCharacter(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0 || isWhiteSpace(char32_t(c));
}

// Turns "0,2,5" into 0, 2, 5. A foreign character or a comma without a digit before it gives an
// empty list, not the part read so far.
std::vector<size_t> positionsOf(std::string_view combination) {
  std::vector<size_t> out;
  size_t value = 0;
  bool digit = false;
  for (char c : combination) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + size_t(c - '0');
      digit = true;
    } else if (c == ',' && digit) {
      out.push_back(value);
      value = 0;
      digit = false;
    } else {
      return {};
    }
  }
  if (digit) out.push_back(value);
  return out;
}

// The answer-set key's input text for normalised answers.
std::string answerSetText(std::string_view combination, const std::vector<std::string>& normalised) {
  // The positions stand in front, so the same three answers give a different key for another
  // combination. U+0001 can separate the answers because normalizeAnswer never lets it through:
  // "ab" with "c" and "a" with "bc" stay different texts.
  std::string text(combination);
  text += '|';
  for (size_t i = 0; i < normalised.size(); ++i) {
    if (i) text += '\x01';
    text += normalised[i];
  }
  return text;
}

void audit(Context& ctx, const AuditEntry& entry) {
  if (Status s = addAuditEntry(ctx, entry); !s) logLine("auth", "an audit entry could not be written: " + s.message);
}

json loadFailures(Context& ctx) {
  auto text = ctx.store().getItem(kSecurityFailKey);
  // Parsing without exceptions yields a discarded value for unreadable text, which is not an
  // object, so a damaged entry is treated like a missing one: no wrong tries yet.
  json map = text ? json::parse(*text, nullptr, false) : json::object();
  return map.is_object() ? map : json::object();
}

void saveFailures(Context& ctx, const json& map) {
  if (Status s = ctx.store().setItem(kSecurityFailKey, map.dump()); !s)
    logLine("auth", "the wrong-answer counts could not be stored: " + s.message);
}

// The pointer leads into `ks`, which must outlive it. An entry with an empty `w` counts as having
// no locks, so callers may rely on at least one combination being there.
const json* answerLocksOf(const json& ks, const std::string& userId) {
  const json& sq = ks["sq"];
  auto it = sq.find(userId);
  if (it == sq.end() || !it->is_object() || !it->contains("w") || !(*it)["w"].is_object() || (*it)["w"].empty())
    return nullptr;
  return &*it;
}

size_t characters(std::string_view text) { return codePoints(text).size(); }

}  // namespace

const std::vector<std::string>& securityQuestions() {
  static const std::vector<std::string> questions = {
      "What was the name of your first pet?",        "What city were you born in?",
      "What is your mother's maiden name?",          "What was the model of your first car?",
      "What elementary school did you attend?",      "What was your childhood nickname?",
      "What is the name of your favorite childhood friend?",
  };
  return questions;
}

// The result is key material: the same answer must give the same bytes at set-up and at recovery.
// "  St. Mary's " becomes "st mary s", as the dot, the apostrophe and the spaces all end up as
// single gaps.
std::string normalizeAnswer(std::string_view answer) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(answer.data(), int32_t(answer.size())));
  text.toLower(icu::Locale::getRoot());
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(err);
  if (U_SUCCESS(err)) {
    // Composing comes before the character filter: an accent typed as a separate mark joins its
    // letter here, whereas on its own it is neither letter nor digit and would split the word.
    icu::UnicodeString composed = nfkc->normalize(text, err);
    if (U_SUCCESS(err)) text = composed;
  }
  // Signs and white space both become single spaces; the ends are trimmed.
  std::u32string out;
  bool gap = false;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (!keptCharacter(c) || isWhiteSpace(char32_t(c))) {
      gap = true;
      continue;
    }
    // A gap is written only when another kept character follows and something stands before it,
    // which is what trims both ends.
    if (gap && !out.empty()) out += U' ';
    gap = false;
    out += char32_t(c);
  }
  std::string utf8;
  icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(out.data()), int32_t(out.size())).toUTF8String(utf8);
  return utf8;
}

// Fewer than three answers give no combination at all. Four give "0,1,2", "0,1,3", "0,2,3" and
// "1,2,3".
std::vector<std::string> answerCombinations(size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      for (size_t k = j + 1; k < n; ++k)
        out.push_back(std::to_string(i) + "," + std::to_string(j) + "," + std::to_string(k));
  return out;
}

json makeAnswerLocks(std::string_view dataKey, const std::vector<std::string>& answers, const std::string& at) {
  std::vector<std::string> normal;
  for (const auto& a : answers) normal.push_back(normalizeAnswer(a));
  const std::string salt = crypto::randomBytes(kSaltSize);
  const std::vector<std::string> combos = answerCombinations(normal.size());

  // Each combination is one PBKDF2 of 300000 rounds: they run side by side.
  std::vector<std::string> keys(combos.size());
  // hardware_concurrency may return 0 when the number is unknown, and the outer max then still
  // leaves one thread.
  const unsigned threads =
      std::max(1u, std::min({kMaxDeriveThreads, std::thread::hardware_concurrency(), unsigned(combos.size())}));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      // Each thread takes every `threads`-th combination and writes only those elements of `keys`,
      // so no mutex is needed. With 35 combinations on 8 threads, the first takes 0, 8, 16, 24 and
      // 32, the fourth 3, 11, 19 and 27.
      for (size_t c = t; c < combos.size(); c += threads) {
        std::vector<std::string> three;
        for (size_t p : positionsOf(combos[c])) three.push_back(normal[p]);
        keys[c] = crypto::pbkdf2Sha256(answerSetText(combos[c], three), salt, ITER);
      }
    });
  for (auto& t : pool) t.join();

  json w = json::object();
  for (size_t c = 0; c < combos.size(); ++c) {
    const std::string iv = crypto::randomBytes(crypto::kGcmIvSize);
    w[combos[c]] = {{"iv", base64Encode(iv)}, {"ct", base64Encode(crypto::aesGcmSeal(keys[c], iv, dataKey))}};
  }
  // The rounds are stored with the locks, so openAnswerLock can still derive the right key for old
  // locks after ITER has changed.
  return json{{"s", base64Encode(salt)},
              {"it", ITER},
              {"n", normal.size()},
              {"at", at},
              {"w", w}};
}

// The three answers must come in the order of the combination's positions, because the key text
// joins them in that order. Malformed locks, an unknown combination and wrong answers all give
// nothing, so a caller cannot tell them apart.
std::optional<std::string> openAnswerLock(const json& locks, std::string_view combination,
                                          const std::vector<std::string>& answers) {
  if (!locks.is_object() || !locks.contains("w") || !locks["w"].is_object() || !locks.contains("s") ||
      !locks["s"].is_string())
    return std::nullopt;
  auto lock = locks["w"].find(std::string(combination));
  if (lock == locks["w"].end() || answers.size() != 3) return std::nullopt;
  auto salt = base64Decode(locks["s"].get<std::string>());
  const uint32_t it = locks.value("it", ITER);
  if (!salt || it == 0) return std::nullopt;
  std::vector<std::string> normal;
  for (const auto& a : answers) normal.push_back(normalizeAnswer(a));
  return openLock(*lock, crypto::pbkdf2Sha256(answerSetText(combination, normal), *salt, it));
}

Status lockSecurityAnswers(Context& ctx, std::string_view userId, const std::vector<std::string>& answers) {
  auto dataKey = ctx.vault().dataKey();
  if (!readKeyStore(ctx) || !dataKey) return Status::failure("Please sign in first.");
  if (Status s = updateUser(ctx, userId, {{"securityLock", true}}); !s) return Status::failure("Could not save.");
  const std::string at = isoTime(ctx.clock().nowMs());
  // The job may run after this function has returned, so it holds its own copies of the data key,
  // the answers and the time. The time is therefore when the answers were given, not when the
  // locks were finished.
  ctx.state<KeyLockQueue>().add(ctx.vault().raw(), std::string(userId), [key = *dataKey, answers, at] {
    return makeAnswerLocks(key, answers, at);
  });
  return Status::success();
}

// Questions and answers run in parallel: a position in a combination key indexes both lists, so
// the stored questions must keep the order in which the answers are locked.
Status setSecurityAnswers(Context& ctx, const std::vector<std::string>& questions,
                          const std::vector<std::string>& answers) {
  const Session& who = ctx.session();
  if (!who.userId || !ctx.vault().isOpen()) return Status::failure("Please sign in first.");
  // Three answers open a lock, and the seven fixed questions are all there are to choose.
  if (questions.size() < 3 || questions.size() > securityQuestions().size() || answers.size() != questions.size())
    return Status::failure("Please answer every question.");
  // Length is counted in characters rather than bytes, so one accented letter does not pass as
  // two.
  for (const auto& a : answers)
    if (characters(trimmed(a)) < 2) return Status::failure("Please answer every question.");
  for (const auto& q : questions)
    if (std::find(securityQuestions().begin(), securityQuestions().end(), q) == securityQuestions().end())
      return Status::failure("Please choose different questions.");
  // A set drops repeats, so a smaller size means that a question was chosen twice.
  if (std::set<std::string>(questions.begin(), questions.end()).size() != questions.size())
    return Status::failure("Please choose different questions.");
  if (Status s = updateUser(ctx, *who.userId, {{"securityQuestions", questions}}); !s)
    return Status::failure(s.message == "Account not found." ? s.message : "Could not save.");
  if (Status s = lockSecurityAnswers(ctx, *who.userId, answers); !s) return s;
  logAction(ctx, "security_questions_set", "user", *who.userId, who.name,
            std::to_string(questions.size()) + " security questions set");
  return Status{true, "Your security questions are saved."};
}

bool hasSecurityLock(Context& ctx, std::string_view userId) {
  // Without the wait, answers saved a moment ago would be reported as missing.
  ctx.state<KeyLockQueue>().wait();
  auto ks = readKeyStore(ctx);
  return ks && answerLocksOf(*ks, std::string(userId));
}

// When several accounts share the e-mail, the first one is used, just as in recoverWithAnswers, so
// both look at the same locks.
QuestionDraw drawSecurityQuestions(Context& ctx, std::string_view email) {
  json auth = loadAuthDb(ctx);
  const auto accounts = usersWithEmail(auth, normalizeEmail(email));
  if (accounts.empty()) return {Status::failure("No account found with that email."), {}, {}};
  const json& user = *accounts.front();
  ctx.state<KeyLockQueue>().wait();  // answers given moments ago are locked first
  auto ks = readKeyStore(ctx);
  const json* locks = ks ? answerLocksOf(*ks, field(user, "id")) : nullptr;
  if (!locks)
    return {Status::failure("This account has no security questions for the locked data yet. Use your Recovery Code, "
                            "or ask your administrator to use “Reset password”."),
            {},
            {}};
  std::vector<std::string> combos;
  for (const auto& [combo, lock] : (*locks)["w"].items()) combos.push_back(combo);
  // answerLocksOf has already ruled out an empty `w`, so there is something to draw from.
  QuestionDraw draw{Status::success(), combos[crypto::randomInt(uint32_t(combos.size()))], {}};
  const json texts = user.value("securityQuestions", json::array());
  for (size_t p : positionsOf(draw.combination)) {
    // The account's question list is separate from the locks and may be missing or shorter.
    // Position 2 then shows as "Question 3", and the lock can still be opened.
    const bool known = texts.is_array() && p < texts.size() && texts[p].is_string() && !texts[p].get<std::string>().empty();
    draw.questions.push_back(known ? texts[p].get<std::string>() : "Question " + std::to_string(p + 1));
  }
  return draw;
}

Status recoverWithAnswers(Context& ctx, std::string_view email, std::string_view combination,
                          const std::vector<std::string>& answers, std::string_view newPassword) {
  json auth = loadAuthDb(ctx);
  const auto accounts = usersWithEmail(auth, normalizeEmail(email));
  if (accounts.empty()) return Status::failure("No account found with that email.");
  // A copy, because the audit entries below need the account as it was when the attempt began.
  const json user = *accounts.front();
  const std::string id = field(user, "id");
  ctx.state<KeyLockQueue>().wait();
  auto ks = readKeyStore(ctx);
  const json* locks = ks ? answerLocksOf(*ks, id) : nullptr;
  if (!locks)
    return Status::failure("This account has no security questions for the locked data yet. Use your Recovery Code, "
                           "or ask your administrator to use “Reset password”.");

  json failures = loadFailures(ctx);
  // A reference into `failures`: assigning to `mine` changes the map that saveFailures writes. An
  // account without an entry gets one here.
  json& mine = failures[id];
  if (!mine.is_object()) mine = json{{"n", 0}, {"until", 0}};
  const int64_t now = ctx.clock().nowMs();
  const int64_t until = mine.value("until", int64_t(0));
  if (until > now) {
    // Rounds up, so the message never says 0 minutes: 61000 ms left give 120999 / 60000 = 2.
    const int64_t minutes = (until - now + 60000 - 1) / 60000;
    return Status::failure("Too many wrong answers. Please wait " + std::to_string(minutes) +
                           " minutes, or use your Recovery Code.");
  }

  auto dataKey = openAnswerLock(*locks, combination, answers);
  if (!dataKey) {
    // With 4 stored, this try is the fifth and starts the wait. With 1 stored it becomes 2, and
    // the message offers 3 more.
    const int wrong = mine.value("n", 0) + 1;
    if (wrong >= kMaxWrongAnswers) {
      // The count goes back to 0 along with the wait, so five new tries are available once it is
      // over.
      mine = json{{"n", 0}, {"until", now + kWrongAnswersWaitMs}};
      saveFailures(ctx, failures);
      audit(ctx, auditAs(user, "recover_failed", "Security questions: wrong answers (5 tries: 15-minute wait)"));
      return Status::failure("Wrong answers 5 times. Please wait 15 minutes, or use your Recovery Code.");
    }
    mine = json{{"n", wrong}, {"until", 0}};
    saveFailures(ctx, failures);
    audit(ctx, auditAs(user, "recover_failed", "Security questions: wrong answers"));
    const int left = kMaxWrongAnswers - wrong;
    return Status::failure("One or more answers are not right. Try again (" + std::to_string(left) +
                           " tries left).");
  }

  // The answers were right, so the count is cleared even if the new password is refused below.
  // `mine` refers to the erased entry and must not be used from here on.
  failures.erase(id);
  saveFailures(ctx, failures);
  if (Status s = updateUserPassword(ctx, id, newPassword); !s) return s;
  // The password now opens the account, but the data key still needs a lock of its own under it.
  // That is why the opened key is kept until this point.
  if (!vaultLockWithNewPassword(ctx, id, *dataKey, newPassword))
    logLine("vault", "the data key opened by the security answers could not be locked with the new password");
  audit(ctx, auditAs(user, "recover_success", "Password reset via security questions"));
  return Status{true, "Password reset. You can now sign in."};
}

}  // namespace mw
