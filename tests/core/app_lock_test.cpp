// The PIN screen: four wrong PINs block the PIN, the count survives a reload and goes at a
// password sign-in, the core refuses work behind the screen, the forgotten PIN, the full lock
// after 30 minutes, and a timed-out session that opens behind the PIN screen.
#include "installation_fixture.hpp"
#include "security/app_lock.hpp"
#include "security/sign_in.hpp"
#include "security/vault_keys.hpp"

namespace mw {
namespace {

// The manual clock counts in milliseconds, so 29 * kMinute moves it by 1,740,000.
constexpr int64_t kMinute = 60'000;
// Compared with the error in full, so a reworded refusal in the core has to be changed here too.
const char* kLockedRefusal = "The app is locked. Enter your PIN to unlock it.";

// Each test starts with Ana signed in on an account that has a PIN. Tests use call() when they
// check the reply's JSON, and core->call() when they need the Outcome itself, because a refusal
// behind the lock is a failed Outcome with an error text.
class AppLockTest : public InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a session
    // that never opened.
    ASSERT_EQ(signIn("ana@example.org", kAnaPassword)["ok"], true);
  }
  json unlock(const std::string& pin) { return call("unlockApp", {{"pin", pin}}); }
  // Gives the action codes from index from onwards, in log order. Take auditLines().size() before
  // the steps under test and pass it here; nothing added since then gives an empty list.
  std::vector<std::string> actionsSince(size_t from) {
    std::vector<std::string> out;
    const auto lines = auditLines();
    for (size_t i = from; i < lines.size(); ++i) out.push_back(lines[i].first);
    return out;
  }
};

TEST_F(AppLockTest, TheCoreRefusesWorkBehindThePinScreenUntilTheRightPin) {
  ASSERT_TRUE(core->call("shellState").ok);
  EXPECT_EQ(call("lockApp")["ok"], true);
  EXPECT_EQ(call("startState")["pinLocked"], true) << "a reload opens behind the PIN screen";
  Outcome refused = core->call("shellState");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, kLockedRefusal);
  EXPECT_EQ(unlock("123")["message"], "Please enter all 5 digits.");
  json opened = unlock(kAnaPin);
  EXPECT_EQ(opened["ok"], true) << opened.dump();
  EXPECT_TRUE(core->call("shellState").ok);
  EXPECT_EQ(call("startState")["pinLocked"], false);
  // The last two lines must be the lock and the unlock, which also shows that the three-digit PIN
  // in between left no line of its own.
  const auto lines = auditLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], (std::pair<std::string, std::string>{"app_locked", "App screen locked manually or by inactivity."}));
  EXPECT_EQ(lines.back(), (std::pair<std::string, std::string>{"app_unlocked", "App unlocked with PIN."}));
}

TEST_F(AppLockTest, FourWrongPinsBlockThePinEvenAcrossAReload) {
  // Taken before lockApp, so index before is app_locked, before + 1 to before + 4 are the wrong
  // PINs and before + 5 is the block.
  const size_t before = auditLines().size();
  call("lockApp");
  EXPECT_EQ(unlock("11111")["message"], "Incorrect PIN. 3 tries left before the PIN is blocked.");
  EXPECT_EQ(unlock("11112")["message"], "Incorrect PIN. 2 tries left before the PIN is blocked.");
  EXPECT_EQ(unlock("11113")["message"], "Incorrect PIN. 1 try left before the PIN is blocked.");
  // The reload sits between the third and the fourth wrong PIN. If it dropped the count, the next
  // try would answer with 3 tries left instead of the block.
  EXPECT_EQ(call("startState")["pinLocked"], true);  // the page reloaded
  json blocked = unlock("11114");
  EXPECT_EQ(blocked["ok"], false);
  EXPECT_EQ(blocked["title"], "🔒 PIN blocked");
  EXPECT_EQ(blocked["message"],
            "The PIN was wrong 4 times, so it is <b>blocked</b> for safety.\nPlease sign in again with your password.");
  EXPECT_EQ(blocked["signedOut"], true);
  EXPECT_EQ(blocked["reload"], true);
  EXPECT_EQ(call("vaultState")["locked"], true) << "signed out: the client data is locked again";
  EXPECT_EQ(unlock(kAnaPin)["ok"], false) << "the right PIN no longer helps";

  ASSERT_EQ(signIn("ana@example.org", kAnaPassword)["ok"], true);
  EXPECT_EQ(actionsSince(before), (std::vector<std::string>{"app_locked", "pin_wrong", "pin_wrong", "pin_wrong",
                                                             "pin_wrong", "pin_blocked", "logout", "login"}));
  EXPECT_EQ(auditLines()[before + 4].second, "Wrong PIN on the lock screen (4 of 4)");
  EXPECT_EQ(auditLines()[before + 5].second, "4 wrong PINs — PIN blocked, full sign-in required");
  // One wrong PIN after the new sign-in must cost the first of four tries again, not carry on from
  // the old four.
  call("lockApp");
  EXPECT_EQ(unlock("11111")["message"], "Incorrect PIN. 3 tries left before the PIN is blocked.")
      << "the block cleared the count";
}

TEST_F(AppLockTest, ASignInWithThePasswordClearsTheWrongPins) {
  call("lockApp");
  // Three wrong PINs are one short of the block, so a count that outlived the password sign-in
  // would make the next wrong PIN the fourth.
  for (const char* pin : {"11111", "11112", "11113"}) unlock(pin);
  call("logout");
  start();
  ASSERT_EQ(signIn("ana@example.org", kAnaPassword)["ok"], true);
  call("lockApp");
  EXPECT_EQ(unlock("11111")["message"], "Incorrect PIN. 3 tries left before the PIN is blocked.");
}

TEST_F(AppLockTest, AForgottenPinIsResetWithThePassword) {
  call("lockApp");
  const std::vector<std::pair<std::string, std::string>> wrongPasswords = {
      {"", "Please enter your login password."}, {"Not-Her-Password-1", "Incorrect password. Please try again."}};
  // Both commands get the same bad passwords, because saveNewPin has to check the password itself
  // and not rely on verifyPasswordForPinReset having been called first.
  for (const auto& [password, message] : wrongPasswords) {
    EXPECT_EQ(call("verifyPasswordForPinReset", {{"password", password}})["message"], message);
    EXPECT_EQ(call("saveNewPin", {{"password", password}, {"pin", "13579"}, {"confirm", "13579"}})["message"], message)
        << "the PIN cannot be changed without the password";
  }
  EXPECT_EQ(call("verifyPasswordForPinReset", {{"password", kAnaPassword}})["ok"], true);
  // 1357a has five characters, so a length check alone would let it through. The last pair is well
  // formed on both sides and fails only on the comparison.
  const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> badPins = {
      {{"1357", "1357"}, "PIN must be exactly 5 digits."},
      {{"1357a", "1357a"}, "PIN must be exactly 5 digits."},
      {{"13579", "13578"}, "The two PINs do not match. Please try again."},
  };
  for (const auto& [pins, message] : badPins)
    EXPECT_EQ(call("saveNewPin", {{"password", kAnaPassword}, {"pin", pins.first}, {"confirm", pins.second}})["message"],
              message);
  EXPECT_FALSE(core->call("shellState").ok) << "still locked";
  json saved = call("saveNewPin", {{"password", kAnaPassword}, {"pin", "13579"}, {"confirm", "13579"}});
  EXPECT_EQ(saved["message"], "PIN Updated Successfully");
  EXPECT_TRUE(core->call("shellState").ok) << "the screen is open again";
  EXPECT_EQ(auditLines().back(), (std::pair<std::string, std::string>{"pin_reset", "PIN reset via password verification on lock screen"}));
  call("lockApp");
  // The old PIN is tried first: it must fail, and that one wrong try must not keep the new PIN
  // from opening the screen.
  EXPECT_EQ(unlock(kAnaPin)["ok"], false);
  EXPECT_EQ(unlock("13579")["ok"], true);
}

TEST_F(AppLockTest, ThirtyMinutesOnThePinScreenLockTheVault) {
  call("lockApp");
  // One minute short of the limit: the watcher still reports the PIN lock, and the minute check
  // leaves the vault open.
  clock->advance(29 * kMinute);
  EXPECT_EQ(call("watchSession")["state"], "locked");
  // Starts as true so that the EXPECT_FALSE can pass only if the check really returned false.
  bool signedOut = true;
  core->withContext([&](Context& ctx) { signedOut = vaultMinuteCheck(ctx); });
  EXPECT_FALSE(signedOut);
  EXPECT_EQ(call("vaultState")["locked"], false);

  // 29 + 1 makes exactly 30 minutes, so the limit is inclusive. The watchSession call at minute 29
  // must not have restarted the count.
  clock->advance(kMinute);
  core->withContext([&](Context& ctx) { signedOut = vaultMinuteCheck(ctx); });
  EXPECT_TRUE(signedOut);
  EXPECT_EQ(call("vaultState")["locked"], true) << "the full lock locks the client data";
  EXPECT_EQ(call("vaultState")["fullLockNote"], kFullLockNote);
  EXPECT_EQ(call("startState")["panel"], "login-screen");
  EXPECT_EQ(unlock(kAnaPin)["ok"], false);

  ASSERT_EQ(signIn("ana@example.org", kAnaPassword)["ok"], true);
  EXPECT_FALSE(call("vaultState").contains("fullLockNote")) << "the note goes at the next sign-in";
  // The log is searched instead of reading its last line, because the sign-in above has written
  // its own line since the full lock.
  const auto lines = auditLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::pair<std::string, std::string>{"app_full_lock",
                                                          "PIN lock for 30 minutes — full lock, sign-in needed"}),
            lines.end());
}

TEST_F(AppLockTest, TheSessionWatcherMakesTheSameFullLock) {
  call("lockApp");
  // Only watchSession runs here, without vaultMinuteCheck, so the watcher has to reach the full
  // lock by itself.
  clock->advance(30 * kMinute);
  json w = call("watchSession");
  EXPECT_EQ(w["state"], "full-lock");
  EXPECT_EQ(w["reload"], true);
  EXPECT_EQ(call("vaultState")["locked"], true);
}

TEST_F(AppLockTest, ATimedOutSessionLocksWithAPinAndSignsOutWithout) {
  // No lockApp here: the idle time alone has to bring up the PIN screen.
  clock->advance(16 * kMinute);
  EXPECT_EQ(call("watchSession")["state"], "locked") << "an account with a PIN is locked";
  EXPECT_EQ(call("startState")["pinLocked"], true);
  EXPECT_EQ(unlock(kAnaPin)["ok"], true);
  EXPECT_TRUE(core->call("shellState").ok) << "the PIN brought the session back";

  // A reload after the time-out opens behind the PIN screen, not on the sign-in panel.
  clock->advance(16 * kMinute);
  // startState is the first call after this time-out, so it has to notice the expiry itself,
  // without a watchSession before it.
  json s = call("startState");
  EXPECT_EQ(s["panel"], "main-app");
  EXPECT_EQ(s["pinLocked"], true);
  EXPECT_EQ(unlock(kAnaPin)["ok"], true);

  // The hash is erased in the loaded copy and then saved, so the next time-out finds an account
  // that no PIN could reopen and has to sign out instead of locking.
  core->withContext([&](Context& ctx) {  // an account without a PIN
    json auth = loadAuthDb(ctx);
    findUser(auth, anaId)->erase("pinHash");
    saveAuthDb(ctx, auth);
  });
  clock->advance(16 * kMinute);
  json out = call("watchSession");
  EXPECT_EQ(out["state"], "signed-out");
  EXPECT_EQ(out["title"], "Signed out");
  EXPECT_EQ(out["message"], "Your session has expired due to inactivity. Please sign in again.");
  EXPECT_EQ(call("vaultState")["locked"], true);
}

}  // namespace
}  // namespace mw
