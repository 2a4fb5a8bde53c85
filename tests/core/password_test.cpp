// Password hashes, the code hash, the master-value cache, the own-password rule and the codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "app/core.hpp"
#include "security/codes.hpp"
#include "crypto/crypto.hpp"
#include "security/password_hash.hpp"
#include "security/password_rules.hpp"
#include "store/memory_store.hpp"
#include "temp_dir.hpp"
#include "util/base64.hpp"

namespace mw {
namespace {

// Every test gets its own Core over an empty memory store. Time comes from a clock that moves only
// when a test advances it, so the expiry test needs no waiting.
class PasswordTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'790'000'000'000);
  // Members are initialised in the order they are declared, so clock has to stand before core: the
  // lambda copies the clock pointer into the config, and the test keeps its own pointer to advance
  // the same clock later.
  std::unique_ptr<Core> core = [this] {
    CoreConfig config;
    config.store = std::make_unique<MemoryStore>();
    config.clock = clock;
    return std::make_unique<Core>(std::move(config));
  }();

  // Runs fn inside withContext and carries its result out through out. The result type is read
  // from fn without calling it, and out is value-initialised first, so fn must return something
  // default-constructible and assignable. A void lambda does not fit, which is why lambdas that
  // only hold expectations end with return 0.
  template <class F>
  auto with(F&& fn) {
    decltype(fn(std::declval<Context&>())) out{};
    core->withContext([&](Context& ctx) { out = fn(ctx); });
    return out;
  }
};

// The hash a browser build of the product wrote: made here from the primitives, not from
// makePasswordHash, so a fault in either shows.
std::string handMadeHash(std::string_view password, std::string_view salt, uint32_t iterations) {
  // The stored form has four fields split by "$": tag, rounds, base64 salt and verifier. The
  // verifier is the hex SHA-256 of "verify:" and the master value, so the master value itself is
  // not written into the string.
  const std::string master = crypto::pbkdf2Sha256(password, salt, iterations);
  return "pbk2$" + std::to_string(iterations) + "$" + base64Encode(salt) + "$" +
         crypto::hex(crypto::sha256("verify:" + master));
}

// Runs the same texts through codeHash and through a JavaScript reference, then compares them by
// index. The test needs a node program that the shell can find.
TEST(CodeHash, MatchesThePublicCyrb53RunUnderNode) {
  // JavaScript counts a string in UTF-16 units while these are UTF-8 bytes: "é" is two bytes but
  // one unit. The accented, Japanese and astral texts would show a hash that walks bytes or whole
  // code points instead.
  const std::vector<std::string> texts = {
      "",
      "a",
      "pw::correct horse battery staple",
      "rc::ABCD-EFGH-JKLM-NPQR",
      "pin::12345",
      "ok::VORTA-2345-6789-ABCD-EFGH-JKLM",
      "pw::Zoë Åström – naïve café",  // Latin-1, Latin Extended-A and a dash outside Latin
      "pw::日本語のパスワード",
      "pw::🦜 parrots say 𝄞",  // astral characters: two UTF-16 units each
      std::string(300, 'x'),
  };
  test::TempDir dir;
  const auto input = dir.path() / "texts.json";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // node opens the file.
  std::ofstream(input) << json(texts).dump();
  // Going up twice from tests/core/password_test.cpp gives tests, and from there
  // fixtures/cyrb53.mjs. The path comes from where the source was compiled, so the source tree
  // must still be there when the test runs.
  const auto script = std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures/cyrb53.mjs";
  const std::string cmd = "node '" + script.string() + "' '" + input.string() + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // The loop above has read the pipe to its end, so node is not left blocked on a full pipe while
  // pclose waits for it. A non-zero status stops the test before anything tries to parse
  // incomplete output.
  ASSERT_EQ(pclose(pipe), 0) << "node could not run the reference hash: " << out;

  const json expected = json::parse(out);
  // Stops on a length mismatch, because the loop below indexes expected by the positions of texts.
  ASSERT_EQ(expected.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(codeHash(texts[i]), expected[i]) << texts[i];
}

TEST_F(PasswordTest, NewHashesArePbk2WithFreshSaltAndVerify) {
  const std::string stored = with([](Context& ctx) { return makePasswordHash(ctx, "Our 2 cats nap in the sun."); });
  std::smatch m;
  // Sixteen salt bytes are 128 bits, which base64 writes as 22 characters and "==". The verifier
  // is 32 bytes, so 64 hex digits. This has to be an ASSERT, since m[1] is decoded next.
  ASSERT_TRUE(std::regex_match(stored, m, std::regex(R"(pbk2\$300000\$([A-Za-z0-9+/]{22}==)\$([0-9a-f]{64}))")))
      << stored;
  const std::string salt = *base64Decode(m[1].str());
  EXPECT_EQ(salt.size(), 16u);
  // Rebuilding the whole string with the drawn salt checks the verifier and also ties ITER to the
  // 300000 in the pattern: any other value would change the second field.
  EXPECT_EQ(stored, handMadeHash("Our 2 cats nap in the sun.", salt, ITER));
  EXPECT_TRUE(isStrongHash(stored));

  with([&](Context& ctx) {
    EXPECT_TRUE(checkPasswordHash(ctx, stored, "Our 2 cats nap in the sun."));
    // Only the final full stop is missing, so a check that ignored trailing punctuation would be
    // caught.
    EXPECT_FALSE(checkPasswordHash(ctx, stored, "Our 2 cats nap in the sun"));
    EXPECT_FALSE(checkPasswordHash(ctx, stored, ""));
    EXPECT_NE(makePasswordHash(ctx, "Our 2 cats nap in the sun."), stored) << "every hash draws its own salt";
    // The password key opens the data key: SHA-256 of "datakey:" and the master value.
    const std::string master = crypto::pbkdf2Sha256("Our 2 cats nap in the sun.", salt, ITER);
    EXPECT_EQ(passwordKeyBytes(ctx, stored, "Our 2 cats nap in the sun."), crypto::sha256("datakey:" + master));
    return 0;
  });
}

// Verification has to follow what the stored string says: its own round count for a pbk2 hash, and
// the plain code hash of "pw::" and the password for the older 16-character form.
TEST_F(PasswordTest, StoredIterationCountsAndTheOldFormatStillVerify) {
  const std::string salt = crypto::randomBytes(16);
  // 1000 rounds differ from ITER, so a check that derived with ITER instead of the stored count
  // would refuse the right password.
  const std::string fewer = handMadeHash("Tulip 44 garden!", salt, 1000);
  const std::string old = codeHash("pw::Tulip 44 garden!");
  ASSERT_EQ(old.size(), 16u);
  with([&](Context& ctx) {
    EXPECT_TRUE(checkPasswordHash(ctx, fewer, "Tulip 44 garden!"));
    EXPECT_FALSE(checkPasswordHash(ctx, fewer, "Tulip 44 garden?"));
    EXPECT_TRUE(checkPasswordHash(ctx, old, "Tulip 44 garden!"));
    EXPECT_FALSE(checkPasswordHash(ctx, old, "tulip 44 garden!"));
    EXPECT_FALSE(isStrongHash(old));
    EXPECT_EQ(passwordKeyBytes(ctx, old, "Tulip 44 garden!"), std::nullopt) << "an old hash has no password key";
    return 0;
  });
}

TEST_F(PasswordTest, MalformedHashesNeverVerify) {
  const std::string salt = base64Encode(std::string(16, 's'));
  // Five rounds keep the derivation quick. The cases below are mostly this string with one field
  // changed, so a failure points at the field that was wrongly accepted.
  const std::string good = handMadeHash("x", std::string(16, 's'), 5);
  const std::string verifier = good.substr(good.rfind('$') + 1);
  const std::string cases[] = {
      "",
      "pbk2",
      "pbk2$5$" + salt,                               // three fields
      "pbk2$5$" + salt + "$" + verifier + "$extra",   // five
      "pbk3$5$" + salt + "$" + verifier,              // another tag
      "pbk2$0$" + salt + "$" + verifier,              // no rounds
      "pbk2$-5$" + salt + "$" + verifier,
      "pbk2$5x$" + salt + "$" + verifier,
      "pbk2$99999999999$" + salt + "$" + verifier,    // past what a count can be
      "pbk2$5$not base64!$" + verifier,
      "pbk2$5$$" + verifier,                          // no salt
      "pbk2$5$" + salt + "$" + verifier.substr(1),    // short verifier
      "pbk2$5$" + salt + "$" + std::string(64, 'G'),  // not hex
  };
  // Shows that the unaltered string is accepted despite its low count, so the refusals below come
  // from the damage and not from the five rounds.
  ASSERT_TRUE(isStrongHash(good));
  with([&](Context& ctx) {
    EXPECT_TRUE(checkPasswordHash(ctx, good, "x"));
    for (const auto& c : cases) {
      // Both functions are asked because a false isStrongHash does not mean refusal: the old
      // format is not strong either and still verifies. A damaged pbk2 string must not get through
      // by that route.
      EXPECT_FALSE(isStrongHash(c)) << c;
      EXPECT_FALSE(checkPasswordHash(ctx, c, "x")) << c;
    }
    return 0;
  });
}

// The derivation counter stands in for elapsed work. It reads 1 after the hash is made, still 1
// after a check at 0 s and a key request at 59 s, 2 after another password, and 3 after a check at
// 61 s.
TEST_F(PasswordTest, MasterValuesAreReusedForSixtySeconds) {
  const std::string stored = with([](Context& ctx) { return makePasswordHash(ctx, "Seven 7 swans."); });
  auto derivations = [&] { return with([](Context& ctx) { return ctx.state<MasterValueCache>().derivations(); }); };
  const uint64_t afterHash = derivations();
  // Making the hash already leaves its master value in the cache, so the first check of the same
  // password adds no derivation.
  EXPECT_EQ(afterHash, 1u);

  // The sign-in check and the opening of the data key that follows use one derivation.
  with([&](Context& ctx) { return checkPasswordHash(ctx, stored, "Seven 7 swans."); });
  clock->advance(59'000);
  with([&](Context& ctx) { return passwordKeyBytes(ctx, stored, "Seven 7 swans.").has_value(); });
  EXPECT_EQ(derivations(), 1u);

  // A different password is its own entry; after a minute the value is made again.
  with([&](Context& ctx) { return checkPasswordHash(ctx, stored, "Seven 7 swans!"); });
  // The other password fails the check, but finding that out still costs a derivation.
  EXPECT_EQ(derivations(), 2u);
  // The clock is now 61,000 ms past the first derivation and only 2,000 ms past the last use. The
  // count of 3 below means that using an entry does not prolong its life.
  clock->advance(2'000);
  EXPECT_TRUE(with([&](Context& ctx) { return checkPasswordHash(ctx, stored, "Seven 7 swans."); }));
  EXPECT_EQ(derivations(), 3u);
}

TEST(PasswordRule, TableOfCases) {
  struct Case {
    std::string password, email;
    std::vector<bool> expected;  // 12+, letters, number, space or sign, not common, not the e-mail name
  };
  // For the common-password check only the letters count, in lower case: "!!Pass.Word!! 2024"
  // becomes "password" and is refused, while "Password 2024 please" becomes "passwordplease" and
  // passes. A text without letters, or of one repeated letter, fails too. The e-mail check looks
  // for the local part as typed, dots included, so "AnaRuiz" does not contain "ana.ruiz". With no
  // e-mail that check passes.
  const Case cases[] = {
      {"Our 2 cats nap in the sun.", "ana@clinic.org", {true, true, true, true, true, true}},
      {"", "", {false, false, false, false, false, true}},
      {"short 1!", "", {false, true, true, true, true, true}},
      {"NoNumbersHere!!", "", {true, true, false, true, true, true}},
      {"1234567890123", "", {true, false, true, false, false, true}},  // digits only
      {"############", "", {true, false, false, true, false, true}},   // one sign repeated
      {"aaaaaaaaaaaaaa", "", {true, true, false, false, false, true}},
      {"éèêëàâäôöûüç", "", {true, true, false, false, true, true}},     // accented letters are letters
      {"ŽŁŚĆŃ 12345 x", "", {true, true, true, true, true, true}},
      {"12345678901 ×", "", {true, false, true, true, true, true}},     // × is a sign, not a letter
      // Refused words behind capitals, digits and signs.
      {"!!Pass.Word!! 2024", "", {true, true, true, true, false, true}},
      {"P@ssw0rd!2024", "", {true, true, true, true, true, true}},  // its letters alone spell "psswrd"
      {"  Pass-Word 2024 ", "", {true, true, true, true, false, true}},
      {"QWERTY-123456!", "", {true, true, true, true, false, true}},
      {"Mer-row-ind 99!", "", {true, true, true, true, false, true}},
      {"Password 2024 please", "", {true, true, true, true, true, true}},  // more letters than the word
      // The e-mail's local part, dots included, in any capitals.
      {"I am Ana.Ruiz 42!", "ana.ruiz@clinic.org", {true, true, true, true, true, false}},
      {"I am ANA.RUIZ 42!", " Ana.Ruiz@Clinic.org ", {true, true, true, true, true, false}},
      {"I am AnaRuiz 42 !", "ana.ruiz@clinic.org", {true, true, true, true, true, true}},  // no dot: not contained
      {"I am bo and 42 !", "bo@clinic.org", {true, true, true, true, true, true}},       // 3 characters or fewer
      {"Tab\tonly 12 word", "", {true, true, true, true, true, true}},
  };
  // The order matches the columns of expected, so got can be compared as a whole and a renamed or
  // moved check shows up as a label mismatch.
  const std::vector<std::string> labels = {"12+ characters", "letters", "a number", "a space or a sign (# ! . ?)",
                                           "not a common password", "not your email name"};
  for (const auto& c : cases) {
    const PasswordVerdict v = vortaPwCheck(c.password, c.email);
    ASSERT_EQ(v.checks.size(), labels.size());
    std::vector<bool> got;
    for (size_t i = 0; i < labels.size(); ++i) {
      EXPECT_EQ(v.checks[i].label, labels[i]);
      got.push_back(v.checks[i].passed);
    }
    EXPECT_EQ(got, c.expected) << "password: " << c.password << " e-mail: " << c.email;
    // The overall verdict must be true exactly when all six checks pass.
    EXPECT_EQ(v.ok, std::all_of(got.begin(), got.end(), [](bool b) { return b; })) << c.password;
  }
}

TEST(PasswordRule, MessageNamesTheFailedChecks) {
  // "qwerty" has letters and no e-mail to clash with, but it is 6 characters long, has no number
  // or sign, and is common. The message therefore lists four labels, in the order of the checks.
  const PasswordVerdict v = vortaPwCheck("qwerty", "");
  EXPECT_EQ(strongerPasswordMessage(v, false),
            "Please choose a stronger password: 12+ characters, a number, a space or a sign (# ! . ?), not a common "
            "password.");
  // A password holding the e-mail's name is refused for that, not as a common password.
  EXPECT_EQ(strongerPasswordMessage(vortaPwCheck("I am Ana.Ruiz 42!", "ana.ruiz@clinic.org"), false),
            "Please choose a stronger password: not your email name.");
  const std::string withTip = strongerPasswordMessage(v, true);
  // rfind with position 0 can only match at the start, so this is a starts-with test. The wording
  // of the tip itself is left open.
  EXPECT_EQ(withTip.rfind(strongerPasswordMessage(v, false) + " Tip: ", 0), 0u) << withTip;
}

TEST(Codes, FormsAndHashes) {
  const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  const std::regex group("[" + alphabet + "]{4}");
  // The codes are random, so one draw proves little; fifty make a symbol from outside the alphabet
  // likely to show. The alphabet leaves out I, O, 0 and 1.
  for (int i = 0; i < 50; ++i) {
    const std::string rc = makeRecoveryCode();
    EXPECT_TRUE(std::regex_match(rc, std::regex("[" + alphabet + "]{4}(-[" + alphabet + "]{4}){3}"))) << rc;
    const std::string key = makeOwnerRecoveryKey();
    EXPECT_TRUE(std::regex_match(key, std::regex("VORTA(-[" + alphabet + "]{4}){5}"))) << key;
    // stoi drops leading zeros, so a PIN such as "01234" would become 1234 and fail the lower
    // bound.
    const int pin = std::stoi(makePin());
    EXPECT_GE(pin, 10000);
    EXPECT_LE(pin, 99999);
    const std::string temp = makeTemporaryPassword();
    EXPECT_TRUE(std::regex_match(temp, std::regex("[ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789]{10}")))
        << temp;
  }
  // Sixteen symbols from an alphabet of 32 give 2^80 codes, so two equal draws mean a broken
  // generator and not bad luck.
  EXPECT_NE(makeRecoveryCode(), makeRecoveryCode());
  // Typed codes match whatever their case and surrounding spaces.
  EXPECT_EQ(recoveryCodeHash("  abcd-efgh-jklm-npqr \n"), codeHash("rc::ABCD-EFGH-JKLM-NPQR"));
  // Each kind of code has its own prefix before hashing, so the same typed text gives different
  // hashes as a recovery code, an owner key or a PIN.
  EXPECT_EQ(ownerKeyHash(" vorta-2345-6789-abcd-efgh-jklm"), codeHash("ok::VORTA-2345-6789-ABCD-EFGH-JKLM"));
  EXPECT_EQ(pinHash(" 12345 "), codeHash("pin::12345"));
}

}  // namespace
}  // namespace mw
