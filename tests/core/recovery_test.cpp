// The three ways back into an account — recovery code, three security answers, the Owner
// Recovery Key — each with a right and a wrong secret; the answer locks made at set-up and by a
// signed-in person; the limits on wrong answers.
#include "installation_fixture.hpp"

namespace mw {
namespace {

// In milliseconds, the unit in which the tests move the clock.
constexpr int64_t kMinute = 60'000;
const std::string kNewPassword = "Seven green frogs sang 4 songs.";

// A lock opens only if the answer typed later normalises to the same text as the one given at
// set-up. Signs turn into spaces, runs of spaces shrink to one and the ends are trimmed, so "St.
// Mary's" becomes "st mary s" and not "st marys". An answer made of signs alone ends up empty.
TEST(AnswerNormalisation, CapitalsSignsAndSpacingDoNotMatter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Rex", "rex"},
      {"  REX  ", "rex"},
      {"St. Mary's", "st mary s"},
      {"st mary-s", "st mary s"},
      {"Mr.   Whiskers!!", "mr whiskers"},
      {"Tab\tand\nnew line", "tab and new line"},
      {"Route 66", "route 66"},
      {"ÉCOLE Ste-Anne", "école ste anne"},
      {"Zoe\u0308", "zoë"},              // a decomposed ë is composed
      {"\uFF34\uFF4F\uFF4B\uFF59\uFF4F", "tokyo"},  // full-width letters
      {"\uFB01sh", "fish"},              // the fi ligature
      {"Flat \u2460", "flat 1"},          // a circled digit
      {"...", ""},
      {"", ""},
  };
  for (const auto& [typed, normal] : cases) EXPECT_EQ(normalizeAnswer(typed), normal) << typed;
}

// Three out of n, without regard to order: 7 * 6 * 5 / 6 = 35 for seven answers and 5 * 4 * 3 / 6
// = 10 for five. The sorted order matters to the key store test below, which compares this list
// with the store's keys.
TEST(AnswerCombinations, EveryThreeOfTheAnswersInOrder) {
  const auto seven = answerCombinations(7);
  ASSERT_EQ(seven.size(), 35u);
  EXPECT_EQ(seven.front(), "0,1,2");
  EXPECT_EQ(seven[1], "0,1,3");
  EXPECT_EQ(seven.back(), "4,5,6");
  EXPECT_TRUE(std::is_sorted(seven.begin(), seven.end()));
  EXPECT_EQ(answerCombinations(5).size(), 10u);
}

// Each test tries a way back for Ana and then checks the result by opening the data with a
// password, not just by the message. Bo's account is the control: recovering Ana must leave it
// working.
class RecoveryTest : public InstallationTest {
 protected:
  // The answers for a drawn combination, as Ana gave them at set-up.
  json answersFor(const std::string& combination) {
    // Indexes are single digits with a comma between, so the digits stand at even positions:
    // "0,2,5" is read at 0, 2 and 4 and gives answers 0, 2 and 5, in that order.
    json out = json::array();
    for (size_t i = 0; i < combination.size(); i += 2) out.push_back(answers[size_t(combination[i] - '0')]);
    return out;
  }
  // The new password and its confirmation always agree here, so the outcome depends on the
  // combination, the answers and the wait.
  json recoverWithAnswers(const std::string& combination, const json& typed) {
    return call("recoverWithAnswers", {{"email", "ana@example.org"},
                                       {"combination", combination},
                                       {"answers", typed},
                                       {"password", kNewPassword},
                                       {"confirm", kNewPassword}});
  }
  // Checking the old password too shows that its lock was replaced and not merely joined by a
  // second one.
  void expectRecovered() {
    EXPECT_FALSE(opensTheData("ana@example.org", kAnaPassword)) << "the old password no longer opens the data";
    EXPECT_TRUE(opensTheData("ana@example.org", kNewPassword)) << "the new one does";
    EXPECT_TRUE(opensTheData("bo@example.org", kBoPassword)) << "every other account still does";
  }
  // The mirror of expectRecovered: a refused try must neither let the new password in nor shut the
  // old one out.
  void expectNotRecovered() {
    EXPECT_FALSE(opensTheData("ana@example.org", kNewPassword));
    EXPECT_TRUE(opensTheData("ana@example.org", kAnaPassword));
  }
};

TEST_F(RecoveryTest, SetUpLocksTheDataKeyWithEveryThreeOfTheSevenAnswers) {
  const json sq = keyStore()["sq"][anaId];
  ASSERT_TRUE(sq.is_object());
  // One entry for each choice of three out of seven answers.
  EXPECT_EQ(sq["w"].size(), 35u);
  EXPECT_EQ(sq["n"], 7);
  EXPECT_EQ(sq["it"], 300000);
  std::vector<std::string> keys;
  // The json object hands out its keys in sorted order, so they can be compared directly with
  // answerCombinations, which is sorted as well.
  for (const auto& [k, v] : sq["w"].items()) keys.push_back(k);
  EXPECT_EQ(keys, answerCombinations(7));
  core->withContext([&](Context& ctx) {
    json auth = loadAuthDb(ctx);
    EXPECT_EQ((*findUser(auth, anaId))["securityLock"], true);
    // The accounts are searched for the answer as it was typed, and the key store below for its
    // normalised form, lower case, which is the form a lock would be made from.
    EXPECT_EQ(auth.dump().find("Lisbon"), std::string::npos) << "no answer is stored in the accounts";
  });
  EXPECT_EQ(keyStore().dump().find("lisbon"), std::string::npos);
}

// The wrong code has the shape of a real one, so it is refused for its value. The right one is
// then typed carelessly on purpose and must still work.
TEST_F(RecoveryTest, RecoveryCodeRightAndWrong) {
  json wrong = call("recoverWithCode", {{"email", "ana@example.org"}, {"code", "AAAA-BBBB-CCCC-DDDD"},
                                        {"password", kNewPassword}, {"confirm", kNewPassword}});
  EXPECT_EQ(wrong["ok"], false);
  EXPECT_EQ(wrong["message"], "Recovery code is incorrect.");
  expectNotRecovered();

  start();
  // Typed in lower case with spaces around it.
  std::string typed = "  " + recoveryCode + " ";
  // The cast is needed because std::tolower is undefined for negative values, which a plain char
  // can have.
  for (char& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
  json right = call("recoverWithCode", {{"email", "ana@example.org"}, {"code", typed},
                                        {"password", kNewPassword}, {"confirm", kNewPassword}});
  EXPECT_EQ(right["ok"], true);
  EXPECT_EQ(right["message"], "Password reset. You can now sign in.");
  // Recovery sets the password but does not sign the person in: the vault is locked afterwards,
  // and the new password has to open it.
  EXPECT_EQ(call("vaultState")["locked"], true) << "the data key is forgotten again";
  expectRecovered();
  start();
  signIn("ana@example.org", kNewPassword);
  const auto lines = auditLines();
  // Both tries must be in the audit log, the refused one as well as the one that worked.
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::pair<std::string, std::string>{"recover_failed", "Wrong recovery code"}),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::pair<std::string, std::string>{"recover_success", "Password reset via recovery code"}),
            lines.end());
}

// The key resets administrators alone. Bo is tried with the right key, so his refusal is about the
// account and not about the secret.
TEST_F(RecoveryTest, OwnerRecoveryKeyRightAndWrong) {
  json wrong = call("resetAdminWithOwnerKey", {{"key", "VORTA-AAAA-BBBB-CCCC-DDDD-EEEE"}, {"email", "ana@example.org"},
                                               {"password", kNewPassword}, {"confirm", kNewPassword}});
  EXPECT_EQ(wrong["message"], "Owner Recovery Key is incorrect.");
  json notAdmin = call("resetAdminWithOwnerKey", {{"key", ownerKey}, {"email", "bo@example.org"},
                                                  {"password", kNewPassword}, {"confirm", kNewPassword}});
  EXPECT_EQ(notAdmin["message"], "No administrator account with that email.");
  expectNotRecovered();

  start();
  json right = call("resetAdminWithOwnerKey", {{"key", ownerKey}, {"email", "ana@example.org"},
                                               {"password", kNewPassword}, {"confirm", kNewPassword}});
  EXPECT_EQ(right["ok"], true);
  EXPECT_EQ(right["message"], "Administrator password reset. You can now sign in.");
  expectRecovered();
}

// The program draws the combination, so the test reads it from the reply and cannot assume which
// questions come up.
TEST_F(RecoveryTest, ThreeSecurityAnswersRightAndWrong) {
  json none = call("showSecurityQuestions", {{"email", "nobody@example.org"}});
  EXPECT_EQ(none["message"], "No account found with that email.");
  json shown = call("showSecurityQuestions", {{"email", "ana@example.org"}});
  ASSERT_EQ(shown["ok"], true) << shown.dump();
  const std::string combination = shown["combination"];
  ASSERT_EQ(shown["questions"].size(), 3u);
  // Question i belongs to the digit at position 2 * i of the combination: for "1,3,6" these are
  // questions 1, 3 and 6. Answers must go back in the same order.
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(shown["questions"][i], securityQuestions()[size_t(combination[2 * i] - '0')]);

  // Three wrong answers sent together count as one try, so 4 of the 5 are left. The message does
  // not tell which answer was wrong.
  json wrong = recoverWithAnswers(combination, {"nope", "nope", "nope"});
  EXPECT_EQ(wrong["message"], "One or more answers are not right. Try again (4 tries left).");
  expectNotRecovered();

  start();
  // Other capitals and signs than at set-up.
  json typed = answersFor(combination);
  // "Lisbon" becomes " LISBON!", which normalises to "lisbon" again and so still opens the lock.
  for (auto& a : typed) {
    std::string t = a.get<std::string>();
    for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    a = " " + t + "!";
  }
  json right = recoverWithAnswers(combination, typed);
  EXPECT_EQ(right["ok"], true) << right.dump();
  EXPECT_EQ(right["message"], "Password reset. You can now sign in.");
  expectRecovered();
}

// Walks the limit through its whole course: five wrong tries, a refusal during the wait, a fresh
// count after it, and a right answer at the end.
TEST_F(RecoveryTest, FiveWrongAnswersMakeAFifteenMinuteWait) {
  const std::string combination = call("showSecurityQuestions", {{"email", "ana@example.org"}})["combination"];
  const std::vector<std::string> expected = {
      "One or more answers are not right. Try again (4 tries left).",
      "One or more answers are not right. Try again (3 tries left).",
      "One or more answers are not right. Try again (2 tries left).",
      "One or more answers are not right. Try again (1 tries left).",
      "Wrong answers 5 times. Please wait 15 minutes, or use your Recovery Code.",
  };
  for (const auto& message : expected) EXPECT_EQ(recoverWithAnswers(combination, {"x", "y", "z"})["message"], message);
  // A sixth try within the wait is refused without looking at the answers, even right ones.
  clock->advance(5 * kMinute + 1);
  // 5 minutes and 1 millisecond have gone by, so just under 10 minutes remain. The message rounds
  // up to whole minutes and says 10.
  EXPECT_EQ(recoverWithAnswers(combination, answersFor(combination))["message"],
            "Too many wrong answers. Please wait 10 minutes, or use your Recovery Code.");
  expectNotRecovered();
  start();
  // Together with the earlier step this makes 15 minutes and 1 millisecond since the fifth wrong
  // try, just past the wait.
  clock->advance(10 * kMinute);
  EXPECT_EQ(recoverWithAnswers(combination, {"x", "y", "z"})["message"],
            "One or more answers are not right. Try again (4 tries left).")
      << "after the wait the count starts from 0";
  // The one wrong try after the wait does not stand in the way of right answers.
  EXPECT_EQ(recoverWithAnswers(combination, answersFor(combination))["ok"], true);
  start();
  signIn("ana@example.org", kNewPassword);
  const auto lines = auditLines();
  // The fifth wrong try is logged with the count and the wait it set off.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::pair<std::string, std::string>{"recover_failed",
                                                          "Security questions: wrong answers (5 tries: 15-minute wait)"}),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::pair<std::string, std::string>{"recover_success", "Password reset via security questions"}),
            lines.end());
}

// The password rules hold whichever secret is used, so each of the three commands gets a pair that
// differs and then a weak pair that agrees.
TEST_F(RecoveryTest, ANewPasswordMustPassTheRulesOnEveryForm) {
  const std::vector<std::pair<json, std::string>> cases = {
      {{{"password", "Seven green frogs sang 4 songs."}, {"confirm", "Seven green frogs sang 5 songs."}},
       "Passwords do not match."},
  };
  // With an empty table the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(cases.empty());
  for (const char* command : {"recoverWithCode", "resetAdminWithOwnerKey", "recoverWithAnswers"})
    for (const auto& [passwords, message] : cases) {
      // Carries the fields of all three commands, so one object serves each of them.
      json args = {{"email", "ana@example.org"}, {"code", recoveryCode}, {"key", ownerKey},
                   {"combination", "0,1,2"}, {"answers", json::array({"Rex", "Lisbon", "Da Silva"})}};
      args.update(passwords);
      EXPECT_EQ(call(command, args)["message"], message) << command;
      json weak = args;
      // Both fields get the same weak password, so a mismatch cannot be the reason for the
      // refusal.
      weak["password"] = weak["confirm"] = "password";
      EXPECT_EQ(call(command, weak)["ok"], false) << command << " takes a weak password";
    }
  // After six refusals, two for each command, Ana's old password must still open the data.
  expectNotRecovered();
}

TEST_F(RecoveryTest, WaysThatCannotOpenTheDataResetThePasswordAndSaySo) {
  // Takes away Ana's lock for each of the three ways, while her accounts entry and Bo's locks
  // stay. The secrets remain right but have no data key behind them.
  core->withContext([&](Context& ctx) {  // locks made before the data lock existed
    json ks = *readKeyStore(ctx);
    ks["owner"] = nullptr;
    ks["rc"].erase(anaId);
    ks["sq"].erase(anaId);
    ctx.vault().raw().setItem(kKeyStoreKey, ks.dump());
  });
  // The key is still accepted and the password is reset. The message has to add that the data
  // stays shut and name another way in.
  json owner = call("resetAdminWithOwnerKey", {{"key", ownerKey}, {"email", "ana@example.org"},
                                               {"password", kNewPassword}, {"confirm", kNewPassword}});
  EXPECT_EQ(owner["message"],
            "Password reset, but this Owner Key was made before the data lock: sign in with another administrator, or "
            "use your Recovery Code.");
  json code = call("recoverWithCode", {{"email", "ana@example.org"}, {"code", recoveryCode},
                                       {"password", kNewPassword}, {"confirm", kNewPassword}});
  EXPECT_EQ(code["message"],
            "Password reset. To open the locked client data, your administrator must use “Reset password” for your "
            "account once.");
  // Without answer locks the form is refused at this first step, before a question is shown.
  EXPECT_EQ(call("showSecurityQuestions", {{"email", "ana@example.org"}})["message"],
            "This account has no security questions for the locked data yet. Use your Recovery Code, or ask your "
            "administrator to use “Reset password”.");
  // A new password alone does not open the data: that takes a lock holding the data key, and Ana
  // has none left to get it from.
  EXPECT_FALSE(opensTheData("ana@example.org", kNewPassword)) << "the data stays locked to this account";
  EXPECT_TRUE(opensTheData("bo@example.org", kBoPassword));
}

// Bo begins without answer locks, so the test can follow them from none, through two refusals, to
// ten that bring him back into his account.
TEST_F(RecoveryTest, ASignedInPersonSetsFiveQuestionsAndTheyReplaceTheOldLocks) {
  const std::vector<std::string> five(securityQuestions().begin(), securityQuestions().begin() + 5);
  const json fiveAnswers = {"Nemo", "Porto", "Costa", "Mini", "Santa Ana"};
  // Goes through core->call directly because the refusal is expected in the outcome's error, not
  // in a reply with a message.
  Outcome nobody = core->call("vortaSetSecurityAnswers", {{"questions", five}, {"answers", fiveAnswers}});
  EXPECT_EQ(nobody.error, "Please sign in first.");

  ASSERT_EQ(signIn("bo@example.org", kBoPassword)["ok"], true);
  EXPECT_EQ(call("vortaHasSecurityLock")["hasLock"], false);
  // The first case has a one-letter answer, "P", which counts as not answered. The second names
  // the same question twice, with good answers, so the questions are what is refused.
  const std::vector<std::pair<json, std::string>> refusals = {
      {{{"questions", five}, {"answers", {"Nemo", "P", "Costa", "Mini", "Santa Ana"}}}, "Please answer every question."},
      {{{"questions", {five[0], five[0], five[2], five[3], five[4]}}, {"answers", fiveAnswers}},
       "Please choose different questions."},
  };
  for (const auto& [args, message] : refusals) EXPECT_EQ(call("vortaSetSecurityAnswers", args)["message"], message);
  EXPECT_EQ(call("vortaHasSecurityLock")["hasLock"], false) << "a refusal changes nothing";

  json saved = call("vortaSetSecurityAnswers", {{"questions", five}, {"answers", fiveAnswers}});
  EXPECT_EQ(saved["message"], "Your security questions are saved.");
  // Five answers give 10 choices of three, against 35 for the seven given at set-up.
  EXPECT_EQ(keyStore()["sq"][boId]["w"].size(), 10u);
  EXPECT_EQ(call("vortaHasSecurityLock")["hasLock"], true);
  EXPECT_EQ(call("vortaHasSecurityLock")["questions"], json(five));
  call("logout");

  start();
  json shown = call("showSecurityQuestions", {{"email", "bo@example.org"}});
  const std::string combination = shown["combination"];
  json typed = json::array();
  // The digits count within Bo's own five questions: "0,2,4" asks for Nemo, Costa and Santa Ana.
  for (size_t i = 0; i < 3; ++i) typed.push_back(fiveAnswers[size_t(combination[2 * i] - '0')]);
  json right = call("recoverWithAnswers", {{"email", "bo@example.org"}, {"combination", combination}, {"answers", typed},
                                           {"password", kNewPassword}, {"confirm", kNewPassword}});
  EXPECT_EQ(right["ok"], true) << right.dump();
  EXPECT_TRUE(opensTheData("bo@example.org", kNewPassword));
  // Bo's new answers and his recovery must leave Ana's way into the same data as it was.
  EXPECT_TRUE(opensTheData("ana@example.org", kAnaPassword));
}

}  // namespace
}  // namespace mw
