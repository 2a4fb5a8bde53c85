// Accounts and sign-in: creating accounts with every refusal, the lock-out, the account picker,
// old hashes, session time-out, the temporary-password duty, terms, recovery, the Owner
// Recovery Key and deleting one's own account. Driven through the commands the UI calls, with
// an injected clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "security/codes.hpp"
#include "security/key_store.hpp"
#include "security/password_hash.hpp"
#include "security/recovery.hpp"
#include "security/sign_in.hpp"
#include "security/terms.hpp"
#include "security/vault_keys.hpp"
#include "store/memory_store.hpp"
#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// Clock values and spans in these tests are milliseconds, so 15 * kMinute is 900,000, and a bare
// 30'000 further down is half a minute.
constexpr int64_t kMinute = 60'000;
// A fixed start lets the tests compare stored times as exact text, such as isoTime(kStart + 15 *
// kMinute) for the end of a lock-out, since time moves only when a test advances the clock.
const int64_t kStart = *parseIsoTime("2026-05-04T08:00:00Z");

// Own passwords that pass the rule.
const std::string kAnaPw = "Ana has 2 dogs and a cat.";
// Also used for accounts that are not Bo's and as the replacement password in the recovery tests,
// so it has to keep passing the strong-password rule and stay different from kAnaPw.
const std::string kBoPw = "Bo rides 3 bikes to work!";

// Gives each test its own Core over an empty in-memory store. Tests act through call(), as the UI
// does, or through with() and make(), which skip the command guards, and then check the outcome in
// the raw store, the account records or the audit log. The declaration order of the first three
// members matters, because the initializer of core uses the two before it.
class AccountsTest : public ::testing::Test {
 protected:
  // Shared with the Core through its config, so advancing it here moves the time that lock-outs
  // and session time-outs are measured by.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
  // A view of the store that core owns; valid as long as core lives. It must stay declared before
  // core: members are initialized in declaration order, so placed after it, this nullptr would
  // overwrite the pointer that core's initializer has just stored.
  MemoryStore* store = nullptr;
  std::unique_ptr<Core> core = [this] {
    auto s = std::make_unique<MemoryStore>();
    // Taken before the unique_ptr is moved into the config, as s is empty after that.
    store = s.get();
    CoreConfig config;
    config.store = std::move(s);
    config.clock = clock;
    // A fixed seed makes the random part of ids, codes and tokens repeat from run to run.
    config.random = std::make_shared<SeededRandom>(7);
    return std::make_unique<Core>(std::move(config));
  }();

  // The value of a command that must not fail at the bridge (a refusal is a value with ok false).
  json call(const std::string& name, json args = json::object()) {
    // Two kinds of failure are kept apart: o.ok false means that the bridge rejected the command,
    // while a refusal by the command itself is a normal value. A test that expects a bridge
    // rejection must use core->call directly, since this helper would fail it.
    Outcome o = core->call(name, std::move(args));
    EXPECT_TRUE(o.ok) << name << ": " << o.error;
    return o.value;
  }
  // Runs a function on the Core's own context and so reaches the internal functions without
  // signing in. An ASSERT inside such a function leaves only that function, not the test around
  // it.
  template <class F>
  void with(F&& fn) {
    core->withContext([&](Context& ctx) { fn(ctx); });
  }
  // An account made directly (no command guard), as set-up and the people screens do.
  json make(const std::string& email, const std::string& password, const std::string& role, const char* orgId,
            const std::string& name = "Someone", bool selfRegistered = false) {
    // Filled inside the context callback and read after it, because with() returns nothing.
    CreatedAccount made;
    with([&](Context& ctx) {
      NewAccount in;
      in.email = email;
      in.password = password;
      in.role = role;
      in.name = name;
      // A null orgId leaves the default of NewAccount in place; building a std::string from a null
      // pointer would be undefined behaviour.
      if (orgId) in.orgId = orgId;
      in.selfRegistered = selfRegistered;
      made = createUser(ctx, in);
    });
    // EXPECT rather than ASSERT, because ASSERT needs a void function. After a failure the test
    // goes on with whatever user createUser returned.
    EXPECT_TRUE(made.status.ok) << made.status.message;
    return made.user;
  }
  // Reads the stored text past the Core, so it shows what was really saved. Before the first save
  // the key is absent and an empty database stands in.
  json auth() { return json::parse(store->getItem(kAuthDbKey).value_or(R"({"users":[],"sessions":{}})")); }
  // Looks the id up in a freshly parsed database on each call, so a result held in a variable does
  // not follow later changes; call it again after each command.
  json account(const std::string& id) {
    const json db = auth();
    for (const json& u : db["users"])
      if (u["id"] == id) return u;
    // Becomes a JSON null, which the deletion tests check with is_null().
    return nullptr;
  }
  // Goes through the Core rather than the raw store. The log is locked with the client data at
  // sign-out, so a test that has signed out must sign in again before reading it, and that adds a
  // "login" entry at the end.
  json audit() {
    json out;
    with([&](Context& ctx) { out = loadAudit(ctx); });
    return out;
  }
  // With an empty log this gives an empty object, so a lookup such as ["action"] yields null and
  // the comparison fails cleanly instead of calling back() on an empty array.
  json lastAudit() {
    json log = audit();
    return log.empty() ? json::object() : log.back();
  }
  // The action and details of the audit entries after the first `from`.
  std::vector<std::pair<std::string, std::string>> auditSince(size_t from) {
    // Callers note audit().size() first and pass it as from. With 3 entries before the step, from
    // is 3 and the result starts at the fourth, so entries made during set-up do not matter.
    std::vector<std::pair<std::string, std::string>> out;
    json log = audit();
    for (size_t i = from; i < log.size(); ++i) out.emplace_back(log[i]["action"], log[i]["details"]);
    return out;
  }
  // Checks the PIN of the first account with this e-mail, and gives false when there is none.
  // Where several accounts share an e-mail, the others are not looked at.
  bool verifyPinFor(const std::string& email, const std::string& pin) {
    bool ok = false;
    with([&](Context& ctx) {
      json db = loadAuthDb(ctx);
      auto users = usersWithEmail(db, email);
      ok = !users.empty() && verifyPin(ctx, field(*users[0], "id"), pin);
    });
    return ok;
  }
  std::string signInMessage(const std::string& email, const std::string& password) {
    json a = call("signIn", {{"email", email}, {"password", password}});
    // The command's own message wins; without one, "(signed in)" stands for ok true and an empty
    // text for ok false. The session user and the choices are dropped, so tests of the picker read
    // the whole reply instead.
    return a.value("message", a["ok"] ? "(signed in)" : "");
  }
};

TEST(Email, ValidForms) {
  // The domain needs a dot with text on both sides of it, and there must be exactly one @ with
  // something before it. Accented letters are allowed, while white space is refused anywhere, the
  // no-break space U+00A0 included.
  const std::pair<const char*, bool> cases[] = {
      {"ana@clinic.org", true},   {"a.b+c@x.co.uk", true}, {"zoë@école.fr", true},  {"ana@clinic", false},
      {"ana@.org", false},        {"ana@clinic.", false},  {"@clinic.org", false},  {"ana clinic@x.org", false},
      {"ana@cl@inic.org", false}, {"", false},             {"ana@clinic. org", false}, {"ana\u00a0x@y.org", false},
  };
  for (auto [email, valid] : cases) EXPECT_EQ(isValidEmail(email), valid) << email;
}

// What clashes depends on the kind of account. Parent and guardian count as one kind within a
// workspace, and the staff roles as another, so Pat the parent cannot also be a guardian there,
// nor Bo the professional a teacher. Signing up oneself is stricter: Pat is refused in org_self_2
// because a family account exists in a different workspace.
TEST_F(AccountsTest, CreateUserRefusalsInOrder) {
  make("ana@clinic.org", kAnaPw, "admin", "org_clinic_1", "Ana Ruiz");
  make("bo@clinic.org", kBoPw, "professional", "org_clinic_1", "Bo");
  make("pat@home.org", kBoPw, "parent", "org_clinic_1", "Pat");
  struct Case {
    std::string email, role;
    const char* orgId;
    bool selfRegistered;
    std::string message;  // "" when it is made
  };
  // The rows run in order against one database, and accounts made by a row stay for the next ones.
  // The last row passes although Bo by then has a parent account in org_self_3: it is not a self
  // sign-up, and in org_clinic_1 he holds only a staff account.
  const Case cases[] = {
      {"  ", "admin", "org_x", false, "Email is required."},
      {"ana@clinic", "admin", "org_x", false, "Email format looks invalid."},
      {"PAT@home.org", "guardian", "org_clinic_1", false,
       "A parent/guardian account with this email already exists in this workspace."},
      {" Ana@Clinic.org", "professional", "org_clinic_1", false,
       "This email is already the ADMIN account of this workspace (Ana Ruiz). You do not need to add yourself again — "
       "you are already in the Professionals list, and your password stays the same."},
      {"bo@clinic.org", "teacher", "org_clinic_1", false, "An account with this email already exists in this workspace."},
      {"pat@home.org", "parent", "org_self_2", true, "An account with this email already exists. Please sign in instead."},
      // A professional may hold a family account elsewhere, and the admin's e-mail may sign in
      // to a second workspace.
      {"bo@clinic.org", "parent", "org_self_3", true, ""},
      {"ana@clinic.org", "admin", "org_private_1", false, ""},
      {"bo@clinic.org", "parent", "org_clinic_1", false, ""},
  };
  for (const auto& c : cases) {
    CreatedAccount made;
    with([&](Context& ctx) {
      // Filled by position, so this list has to follow the field order of NewAccount. The password
      // is a good one in each row, which leaves the e-mail, role and workspace as the only grounds
      // for refusal.
      NewAccount in{c.email, kBoPw, "", c.role, {}, {}, {}, c.selfRegistered, "", {}};
      if (c.orgId) in.orgId = c.orgId;
      made = createUser(ctx, in);
    });
    // An empty message in the table means that the account is made, so the same field gives the
    // expected status here and the expected text on the next line.
    EXPECT_EQ(made.status.ok, c.message.empty()) << c.email << " " << c.role;
    EXPECT_EQ(made.status.message, c.message) << c.email << " " << c.role;
  }
}

TEST_F(AccountsTest, NewAccountRecordKeepsOnlyHashesOfItsCodes) {
  std::vector<std::string> logged;
  // The sink is global and this one writes to a local vector, so it has to be replaced before the
  // test ends; otherwise a later log line would be written to a vector that is gone.
  setLogSink([&](std::string_view line) { logged.emplace_back(line); });
  json made = call("createUser", {{"email", "  Ana@Clinic.ORG "},
                                  {"password", kAnaPw},
                                  {"role", "admin"},
                                  {"orgId", "org_solo_1"},
                                  {"securityQuestions", {"What city were you born in?"}}});
  // Puts a sink on standard error in place. The length is passed to the format because a
  // string_view need not end in a null character.
  setLogSink([](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); });
  ASSERT_TRUE(made["ok"]) << made;
  const std::string code = made["recoveryCode"], pin = made["pin"];
  // Adds up how often each key occurs, so the sum is 0 only when all three hashes are absent.
  EXPECT_EQ(made["user"].count("passwordHash") + made["user"].count("recoveryHash") + made["user"].count("pinHash"), 0u)
      << "no hash goes to the UI";

  const json u = account(made["user"]["id"]);
  // The pattern asks for "usr_" and then at least five lower-case letters or digits: one or more,
  // followed by four.
  EXPECT_TRUE(std::regex_match(u["id"].get<std::string>(), std::regex("usr_[0-9a-z]+[0-9a-z]{4}")));
  // Trimmed and put in lower case before saving, which is why later sign-ins match whatever the
  // capitals or outer spaces.
  EXPECT_EQ(u["email"], "ana@clinic.org");
  // The default, as the command was given no name.
  EXPECT_EQ(u["name"], "User");
  EXPECT_TRUE(isStrongHash(u["passwordHash"].get<std::string>()));
  // Hashing the returned code again shows that the code the person is told to keep is the very one
  // the account will accept. The PIN is checked the same way on the next line.
  EXPECT_EQ(u["recoveryHash"], recoveryCodeHash(code));
  EXPECT_EQ(u["pinHash"], pinHash(pin));
  EXPECT_EQ(u["securityQuestions"], json({"What city were you born in?"}));
  EXPECT_EQ(u["failedAttempts"], 0);
  EXPECT_TRUE(u["lockedUntil"].is_null());
  EXPECT_EQ(u["createdAt"], isoTime(kStart));
  EXPECT_FALSE(u.contains("mustChangePw")) << "a person's own first password is not temporary";

  // Neither the store nor the log holds the password, the recovery code or the PIN in the clear.
  for (const std::string& key : store->keys()) {
    const std::string value = store->getItem(key).value_or("");
    for (const std::string& secret : {kAnaPw, code, pin}) EXPECT_EQ(value.find(secret), std::string::npos) << key;
  }
  for (const auto& line : logged)
    for (const std::string& secret : {kAnaPw, code, pin}) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(AccountsTest, CreateUserCommandGuardsWhoMayAddAccounts) {
  // Reduces the reply to its message, or to "(made)" when there is none and the account was
  // created.
  auto create = [&](json args) {
    json a = call("createUser", args);
    return a.value("message", a["ok"] ? "(made)" : "");
  };
  // The strong-password rule already holds for the very first account, when nobody can be signed
  // in yet: "qwerty123" has 9 characters and neither a space nor a sign.
  EXPECT_EQ(create({{"email", "ana@clinic.org"}, {"password", "qwerty123"}, {"role", "admin"}}),
            "Please choose a stronger password: 12+ characters, a space or a sign (# ! . ?), not a common password. "
            "Tip: use a short sentence of your own with a number in it, for example “Our 2 cats nap in the sun.”");
  EXPECT_EQ(create({{"email", "ana@clinic.org"}, {"password", kAnaPw}, {"role", "owner"}}),
            "Choose a role: admin, professional, teacher, parent or guardian.");
  EXPECT_EQ(create({{"email", "ana@clinic.org"}, {"password", kAnaPw}, {"role", "admin"}, {"pin", "1234"}}),
            "PIN must be exactly 5 digits.");
  // The PIN is trimmed before its digits are counted: " 24680 " is stored as 24680, as the check
  // below confirms, while "1234" was one digit short.
  EXPECT_EQ(create({{"email", "ana@clinic.org"}, {"password", kAnaPw}, {"role", "admin"}, {"orgId", "org_solo_1"},
                    {"pin", " 24680 "}}),
            "(made)");
  EXPECT_TRUE(verifyPinFor("ana@clinic.org", "24680"));

  // Once an account exists, nobody signed in may only sign up as a parent, and not while the
  // data the first account opened is still open.
  EXPECT_EQ(create({{"email", "bo@clinic.org"}, {"password", kBoPw}, {"role", "professional"}}),
            "Only an administrator can add accounts. Sign in as an administrator first.");
  EXPECT_EQ(create({{"email", "pat@home.org"}, {"password", kBoPw}, {"role", "parent"}, {"selfRegistered", true},
                    {"orgId", "org_self_1"}}),
            kChoicePendingSignUpMessage);
  // Made without the command, whose guard has just refused this sign-up; the test needs Pat's
  // account for its last step.
  make("pat@home.org", kBoPw, "parent", "org_self_1", "Pat", true);

  // A signed-in administrator adds a professional with a temporary password of 8 characters.
  ASSERT_EQ(signInMessage("ana@clinic.org", kAnaPw), "(signed in)");
  // Two length rules apply. A password set by an administrator for someone else needs 8
  // characters, so "short1" with 6 fails and "Temp1234" with exactly 8 passes, although it would
  // be too weak as a person's own choice.
  EXPECT_EQ(create({{"email", "bo@clinic.org"}, {"password", "short1"}, {"role", "professional"}}),
            "Password must be at least 8 characters.");
  json bo = call("createUser", {{"email", "bo@clinic.org"}, {"password", "Temp1234"}, {"role", "professional"},
                                {"orgId", "org_solo_1"}});
  ASSERT_TRUE(bo["ok"]) << bo;
  // The mark and its time are what later make Bo replace the password; the administrator's own
  // first account carries no such mark.
  EXPECT_EQ(bo["user"]["mustChangePw"], true);
  EXPECT_EQ(bo["user"]["tempPwSetAt"], isoTime(kStart));
  // A parent cannot add accounts.
  call("logout");
  ASSERT_EQ(signInMessage("pat@home.org", kBoPw), "(signed in)");
  EXPECT_EQ(create({{"email", "x@home.org"}, {"password", kBoPw}, {"role", "admin"}}),
            "Only an administrator can add accounts. Sign in as an administrator first.");
}

TEST_F(AccountsTest, FiveWrongPasswordsLockForFifteenMinutesThenTheCountStartsAgain) {
  const json ana = make("ana@clinic.org", kAnaPw, "admin", "org_solo_1");
  const size_t before = audit().size();
  // Tries 1 to 4 give the same text as an unknown e-mail does, so the message does not tell that
  // the account exists.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(signInMessage("ana@clinic.org", "wrong password " + std::to_string(i)),
                                         "Email or password is incorrect.");
  EXPECT_EQ(signInMessage("ana@clinic.org", "wrong password 5"), "Too many failed attempts. Account locked for 15 minutes.");
  // Counted from the fifth wrong try: 08:00 plus 15 minutes gives 08:15.
  EXPECT_EQ(account(ana["id"])["lockedUntil"], isoTime(kStart + 15 * kMinute));
  // The count goes back to 0 at the moment the lock is set, not when it ends. That is why the
  // first wrong try after the lock is logged as attempt 1 rather than 6.
  EXPECT_EQ(account(ana["id"])["failedAttempts"], 0);

  // The right password is refused while locked, naming the minutes left (rounded up).
  EXPECT_EQ(signInMessage(" ANA@clinic.org", kAnaPw), "Account is locked. Try again in 15 minute(s).");
  // 14:30 of the 15 minutes have passed; the 30 seconds left are rounded up to 1 minute, so the
  // message does not speak of 0 minutes.
  clock->advance(14 * kMinute + 30'000);
  EXPECT_EQ(signInMessage("ana@clinic.org", kAnaPw), "Account is locked. Try again in 1 minute(s).");
  EXPECT_EQ(call("getSessionUser")["user"], nullptr);

  // Now 15:01 after the lock was set, one second past its end.
  clock->advance(31'000);
  EXPECT_EQ(signInMessage("ana@clinic.org", "wrong again"), "Email or password is incorrect.");
  EXPECT_EQ(account(ana["id"])["failedAttempts"], 1) << "the count restarted after the lock";
  EXPECT_EQ(signInMessage("ana@clinic.org", kAnaPw), "(signed in)");
  // A successful sign-in clears both the count and the old lock time.
  EXPECT_EQ(account(ana["id"])["failedAttempts"], 0);
  EXPECT_TRUE(account(ana["id"])["lockedUntil"].is_null());

  using A = std::vector<std::pair<std::string, std::string>>;
  // Tries made while locked get an entry of their own, "login_locked", and do not add to the count
  // of wrong passwords, even though the password was right.
  EXPECT_EQ(auditSince(before), (A{
                                    {"login_failed", "Wrong password (attempt 1)"},
                                    {"login_failed", "Wrong password (attempt 2)"},
                                    {"login_failed", "Wrong password (attempt 3)"},
                                    {"login_failed", "Wrong password (attempt 4)"},
                                    {"account_locked", "Locked after 5 failed attempts"},
                                    {"login_locked", "Attempt while locked (15 min remaining)"},
                                    {"login_locked", "Attempt while locked (1 min remaining)"},
                                    {"login_failed", "Wrong password (attempt 1)"},
                                    {"login", "Signed in"},
                                }));
  EXPECT_EQ(lastAudit()["userEmail"], "ana@clinic.org");
}

TEST_F(AccountsTest, InstallationSettingsChangeTheLockOutAndUnknownEmailsAreAudited) {
  // The time-out is deliberately not a number: one unusable setting must not keep the other two
  // from taking effect. With a limit of 2, the second wrong try locks the account for 5 minutes.
  store->setItem(kSystemKey, R"({"maxFailedAttempts":2,"lockoutMinutes":5,"sessionTimeoutMinutes":"nonsense"})");
  make("ana@clinic.org", kAnaPw, "admin", "org_solo_1");
  EXPECT_EQ(signInMessage("ana@clinic.org", "nope"), "Email or password is incorrect.");
  EXPECT_EQ(signInMessage("ana@clinic.org", "nope"), "Too many failed attempts. Account locked for 5 minutes.");

  const size_t before = audit().size();
  EXPECT_EQ(signInMessage("nobody@clinic.org", kAnaPw), "Email or password is incorrect.");
  ASSERT_EQ(auditSince(before), (std::vector<std::pair<std::string, std::string>>{{"login_failed", "No such email"}}));
  EXPECT_EQ(lastAudit()["userEmail"], "nobody@clinic.org");
  // No account matches, so the entry has only the typed e-mail to go by and its user id is null.
  EXPECT_TRUE(lastAudit()["userId"].is_null());
}

// Reproduction: an unknown e-mail was refused in 11 ms and a wrong password in 141 ms, so 49 of
// 50 tries told which e-mails have an account. Both now spend one password derivation (the
// figures are in bench_password).
TEST_F(AccountsTest, AnUnknownEmailCostsWhatAWrongPasswordCosts) {
  make("ana@clinic.org", kAnaPw, "admin", "org_solo_1");
  // Compares a counter of password derivations instead of measuring time, so the result does not
  // depend on the speed of the machine.
  auto derivationsOf = [&](const std::string& email, const std::string& password) {
    uint64_t before = 0, after = 0;
    with([&](Context& ctx) { before = ctx.state<MasterValueCache>().derivations(); });
    EXPECT_EQ(signInMessage(email, password), "Email or password is incorrect.") << email;
    with([&](Context& ctx) { after = ctx.state<MasterValueCache>().derivations(); });
    return after - before;
  };
  // Each first try uses a different password, so the second one cannot be answered from what the
  // first left in the cache. The clock stands still throughout, which keeps both entries fresh for
  // the repeats below.
  EXPECT_EQ(derivationsOf("ana@clinic.org", "Not her password 1."), 1u);
  EXPECT_EQ(derivationsOf("nobody@clinic.org", "Not her password 2."), 1u);
  // A repeated try is answered from the minute's cache in both cases alike.
  EXPECT_EQ(derivationsOf("ana@clinic.org", "Not her password 1."), 0u);
  EXPECT_EQ(derivationsOf("nobody@clinic.org", "Not her password 2."), 0u);
}

// Sessions of a program closed without signing out stayed in the account database for ever.
// Every sign-in removes the sessions that have timed out.
TEST_F(AccountsTest, TimedOutSessionsAreRemovedAtTheNextSignIn) {
  make("ana@clinic.org", kAnaPw, "admin", "org_solo_1");
  make("bo@clinic.org", kBoPw, "admin", "org_solo_2");
  // Only the open session in memory is given up; its record stays in the account database, which
  // is the state these checks are about.
  auto leave = [&] { with([](Context& ctx) { closeOpenSession(ctx); }); };  // closed without signing out
  ASSERT_EQ(signInMessage("ana@clinic.org", kAnaPw), "(signed in)");
  // Copied now because the next sign-in puts its own token under this key.
  const std::string old = store->getItem(kSessionTokenKey).value_or("");
  leave();
  clock->advance(20 * kMinute);
  // Passing the time limit does not remove a session by itself. The record is still there after 20
  // minutes, and only the next sign-in clears it, whoever signs in.
  ASSERT_TRUE(auth()["sessions"].contains(old));
  ASSERT_EQ(signInMessage("bo@clinic.org", kBoPw), "(signed in)");
  const std::string recent = store->getItem(kSessionTokenKey).value_or("");
  leave();
  EXPECT_FALSE(auth()["sessions"].contains(old)) << "idle 20 minutes, past the 15-minute time-out";
  clock->advance(5 * kMinute);
  ASSERT_EQ(signInMessage("ana@clinic.org", kAnaPw), "(signed in)");
  const json sessions = auth()["sessions"];
  EXPECT_TRUE(sessions.contains(recent)) << "five minutes old: still within the time-out";
  // Bo's recent session and the one Ana has just opened.
  EXPECT_EQ(sessions.size(), 2u);
}

TEST_F(AccountsTest, OneEmailOnePasswordOpensThePickerDifferentPasswordsDoNot) {
  with([](Context& ctx) {
    ASSERT_TRUE(changeDB(ctx, [](json& db) {
      // Only the clinic has an organization entry, so only its account is labelled with a name in
      // the picker. The other three fall back to labels for the kind of workspace and the role.
      db["organizations"] = json::array({{{"id", "org_clinic_1"}, {"name", "Harbour Speech Clinic"}}});
    }));
  });
  const json clinic = make("ana@clinic.org", kAnaPw, "admin", "org_clinic_1");
  const json practice = make("ana@clinic.org", kAnaPw, "admin", "org_private_1");
  const json classroom = make("ana@clinic.org", kAnaPw, "teacher", "org_teacher_1");
  const json home = make("ana@clinic.org", kAnaPw, "parent", "org_self_1");
  const json bo1 = make("bo@clinic.org", kBoPw, "professional", "org_clinic_1");
  const json bo2 = make("bo@clinic.org", "Another 4 words here.", "parent", "org_self_9");

  json a = call("signIn", {{"email", "ana@clinic.org"}, {"password", kAnaPw}});
  ASSERT_TRUE(a["ok"]) << a;
  // The choices come in the order in which the accounts were made, and the array comparison
  // depends on that order.
  EXPECT_EQ(a["choices"], json::array({
                              {{"id", clinic["id"]}, {"label", "Harbour Speech Clinic"}},
                              {{"id", practice["id"]}, {"label", "Private practice — Administrator"}},
                              {{"id", classroom["id"]}, {"label", "Classroom — Teacher"}},
                              {{"id", home["id"]}, {"label", "Parent"}},
                          }));
  EXPECT_EQ(call("getSessionUser")["user"], nullptr) << "nobody is signed in until one is chosen";

  // The picker reply opened no session, so the password is sent again together with the chosen id.
  json chosen = call("login", {{"email", "ana@clinic.org"}, {"password", kAnaPw}, {"targetUserId", practice["id"]}});
  ASSERT_TRUE(chosen["ok"]) << chosen;
  EXPECT_EQ(call("getSessionUser")["user"]["orgId"], "org_private_1");
  call("logout");

  // With different passwords only the account whose password matches signs in, without a picker.
  json b = call("signIn", {{"email", "bo@clinic.org"}, {"password", "Another 4 words here."}});
  ASSERT_TRUE(b["ok"]) << b;
  EXPECT_FALSE(b.contains("choices"));
  EXPECT_EQ(b["user"]["id"], bo2["id"]);
  EXPECT_EQ(call("getSessionUser")["user"]["id"], bo2["id"]);
}

TEST_F(AccountsTest, AnOldHashSignsInAndLeavesAStrongOne) {
  // Written straight to the store, because createUser would save a strong hash. The record also
  // has no lockedUntil field, so signing in has to cope without it.
  json db = {{"users", json::array({{{"id", "usr_old1"},
                                      {"email", "old@clinic.org"},
                                      {"name", "Olga"},
                                      {"role", "admin"},
                                      {"orgId", "org_solo_1"},
                                      {"passwordHash", codeHash("pw::" + kAnaPw)},
                                      {"failedAttempts", 0}}})},
             {"sessions", json::object()}};
  store->setItem(kAuthDbKey, db.dump());
  EXPECT_EQ(signInMessage("old@clinic.org", "not it"), "Email or password is incorrect.");
  EXPECT_EQ(account("usr_old1")["passwordHash"], codeHash("pw::" + kAnaPw)) << "a failure changes only the count";
  EXPECT_EQ(signInMessage("old@clinic.org", kAnaPw), "(signed in)");
  // Kept as the reference for the second sign-in: the hash is upgraded once, when the right
  // password is at hand, and not made anew each time.
  const std::string now = account("usr_old1")["passwordHash"];
  EXPECT_TRUE(isStrongHash(now)) << now;
  call("logout");
  EXPECT_EQ(signInMessage("old@clinic.org", kAnaPw), "(signed in)");
  EXPECT_EQ(account("usr_old1")["passwordHash"], now) << "a strong hash is kept";
}

TEST_F(AccountsTest, AQuietSessionTimesOutAndTheCoreRefusesItsCommands) {
  make("ana@clinic.org", kAnaPw, "admin", "org_solo_1");
  ASSERT_EQ(signInMessage("ana@clinic.org", kAnaPw), "(signed in)");
  const std::string token = store->getItem(kSessionTokenKey).value_or("");
  // "sess_", then lower-case letters or digits, ending in at least 24 characters that are all
  // hexadecimal digits.
  EXPECT_TRUE(std::regex_match(token, std::regex("sess_[0-9a-z]+[0-9a-f]{24}"))) << token;
  EXPECT_TRUE(auth()["sessions"].contains(token));

  // Uses core->call because the time-out is a failure at the bridge, which the call() helper would
  // report as a test failure.
  auto acceptTerms = [&] { return core->call("acceptTerms"); };
  clock->advance(14 * kMinute);
  EXPECT_TRUE(call("touchSession")["ok"]);
  // 28 minutes after signing in but only 14 after touchSession, so the session is still open.
  clock->advance(14 * kMinute);
  EXPECT_TRUE(acceptTerms().ok) << "activity 14 minutes ago keeps the session";
  // The last touch is now 15 minutes and 1 millisecond ago. The acceptTerms call a minute earlier
  // did not count as activity; otherwise the session would still be open. Only touchSession
  // renewed it here.
  clock->advance(kMinute + 1);
  Outcome refused = acceptTerms();
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Your session has timed out. Please sign in again.");
  EXPECT_EQ(call("touchSession"), json({{"ok", false}, {"expired", true}})) << "activity does not revive it";
  // The expired flag lets the caller tell a timed-out session from nobody having signed in; in the
  // restart test below it is false.
  EXPECT_EQ(call("getSessionUser"), json({{"user", nullptr}, {"expired", true}}));

  call("logout");
  EXPECT_FALSE(auth()["sessions"].contains(token));
  EXPECT_EQ(store->getItem(kSessionTokenKey), std::nullopt);
  // With the token gone the refusal changes from a time-out to a request to sign in.
  EXPECT_EQ(core->call("acceptTerms").error, "Please sign in first.");
  // Signing out locked the client data, the audit log with it: it is read after the next sign-in.
  ASSERT_EQ(signInMessage("ana@clinic.org", kAnaPw), "(signed in)");
  const json log = audit();
  ASSERT_GE(log.size(), 2u);
  // The entry before the last, since the sign-in needed to read the log has added its own.
  EXPECT_EQ(log[log.size() - 2]["action"], "logout");
  EXPECT_EQ(log[log.size() - 2]["details"], "Signed out");
}

// Works on a database file instead of the fixture's memory store, because the data has to outlive
// the first Core.
TEST(SessionResume, ClosingTheProgramEndsTheSessionOnceTheDataIsLocked) {
  // Declared first, so the directory is still there when each Core lets go of its database.
  test::TempDir dir;
  auto clock = std::make_shared<ManualClock>(kStart);
  // Each call builds a new Core over the same file and the same clock, which amounts to starting
  // the program again.
  auto open = [&] {
    std::string error;
    CoreConfig config;
    config.store = SqliteStore::open(dir.path() / "s.sqlite3", &error);
    config.clock = clock;
    return std::make_unique<Core>(std::move(config));
  };
  {
    auto core = open();
    ASSERT_TRUE(core->call("createUser", {{"email", "ana@clinic.org"}, {"password", kAnaPw}, {"role", "admin"}})
                    .value["ok"]);
    ASSERT_TRUE(core->call("signIn", {{"email", "ana@clinic.org"}, {"password", kAnaPw}}).value["ok"]);
    EXPECT_EQ(core->call("getSessionUser").value["user"]["email"], "ana@clinic.org");
  }
  // One minute is well within the 15-minute time-out, so the missing session below is due to the
  // restart and not to its age; expired is false for the same reason.
  clock->advance(1 * kMinute);
  auto core = open();
  EXPECT_EQ(core->call("getSessionUser").value, json({{"user", nullptr}, {"expired", false}}));
  EXPECT_EQ(core->call("changeOwnPassword", {{"current", "x"}, {"password", "y"}, {"confirm", "y"}}).error,
            "Please sign in first.");
  EXPECT_EQ(core->call("vaultState").value["locked"], true);
}

TEST_F(AccountsTest, ATemporaryPasswordMustBeReplacedByAnOwnOne) {
  const json ana = make("ana@clinic.org", kAnaPw, "admin", "org_solo_1", "Ana");
  ASSERT_EQ(signInMessage("ana@clinic.org", kAnaPw), "(signed in)");
  // Created by the signed-in administrator, so the password counts as temporary. The reply is kept
  // because its recovery code is used at the end of the test.
  json bo = call("createUser", {{"email", "bo@clinic.org"}, {"password", "Temp-1234"}, {"role", "professional"},
                                {"orgId", "org_solo_1"}, {"name", "Bo"}});
  ASSERT_TRUE(bo["ok"]);
  call("logout");

  json in = call("signIn", {{"email", "bo@clinic.org"}, {"password", "Temp-1234"}});
  ASSERT_TRUE(in["ok"]);
  EXPECT_EQ(in["user"]["mustChangePw"], true);
  auto change = [&](const std::string& current, const std::string& next, const std::string& confirm) {
    return call("changeOwnPassword", {{"current", current}, {"password", next}, {"confirm", confirm}})["message"];
  };
  EXPECT_EQ(change("Temp-1235", kBoPw, kBoPw), "Current password is incorrect.");
  EXPECT_EQ(change("Temp-1234", "Temp-1234", "Temp-1234"), "Please choose a NEW password — not the temporary one.");
  // This password has 16 characters with spaces and a sign, so only the complaint about a common
  // password is left in the message. Finding the text at position 0 means that the message begins
  // with it.
  EXPECT_EQ(change("Temp-1234", "Pass word 1234 !", "Pass word 1234 !").get<std::string>().rfind(
                "Please choose a stronger password: not a common password. Tip:", 0),
            0u);
  EXPECT_EQ(change("Temp-1234", kBoPw, kBoPw + "x"), "Passwords do not match.");
  // Taken after the refusals, so that the entries compared below come from the successful change
  // alone.
  const size_t before = audit().size();
  EXPECT_EQ(change("Temp-1234", kBoPw, kBoPw), "Password changed.");
  const json stored = account(bo["user"]["id"]);
  EXPECT_FALSE(stored.contains("mustChangePw"));
  EXPECT_FALSE(stored.contains("tempPwSetAt"));
  using A = std::vector<std::pair<std::string, std::string>>;
  // Replacing a temporary password leaves two entries, one for the duty fulfilled and one for the
  // change itself, in this order.
  EXPECT_EQ(auditSince(before),
            (A{{"own_password_chosen", "Temporary password replaced by the person's own strong password"},
               {"change_own_password", "Password changed by user"}}));
  call("logout");
  EXPECT_EQ(signInMessage("bo@clinic.org", kBoPw), "(signed in)");
  call("logout");

  // An administrator's reset marks it again; the person's own recovery removes the mark.
  ASSERT_EQ(signInMessage("ana@clinic.org", kAnaPw), "(signed in)");
  with([&](Context& ctx) { ASSERT_TRUE(updateUserPassword(ctx, bo["user"]["id"].get<std::string>(), "Reset-999")); });
  EXPECT_EQ(account(bo["user"]["id"])["mustChangePw"], true);
  call("logout");
  // The code handed out at creation still works, although the password has since been changed by
  // Bo and reset by the administrator.
  EXPECT_EQ(call("recoverWithCode", {{"email", "bo@clinic.org"}, {"code", bo["recoveryCode"]}, {"password", kBoPw},
                                     {"confirm", kBoPw}})["message"],
            "Password reset. You can now sign in.");
  EXPECT_FALSE(account(bo["user"]["id"]).contains("mustChangePw"));
}

TEST_F(AccountsTest, TermsAreAskedOfAdministratorsAndProfessionalsOnly) {
  make("ana@clinic.org", kAnaPw, "admin", "org_solo_1");
  make("tea@school.org", kBoPw, "teacher", "org_teacher_1");
  json in = call("signIn", {{"email", "ana@clinic.org"}, {"password", kAnaPw}});
  EXPECT_EQ(in["user"]["needsTerms"], true);
  EXPECT_TRUE(call("acceptTerms")["ok"]);
  EXPECT_EQ(call("getSessionUser")["user"]["termsAccepted"],
            json({{"version", kTermsVersion}, {"at", isoTime(kStart)}}));
  EXPECT_EQ(call("getSessionUser")["user"]["needsTerms"], false);
  EXPECT_EQ(lastAudit()["action"], "terms_accepted");
  call("logout");

  // A new version label asks again.
  with([](Context& ctx) {
    json db = loadAuthDb(ctx);
    // Ana is users[0] because her account was made first. Only the stored version differs from the
    // current one, which is enough to ask her again.
    db["users"][0]["termsAccepted"]["version"] = "an earlier edition";
    ASSERT_TRUE(saveAuthDb(ctx, db));
  });
  EXPECT_EQ(call("signIn", {{"email", "ana@clinic.org"}, {"password", kAnaPw}})["user"]["needsTerms"], true);
  EXPECT_EQ(call("declineTerms"), json({{"ok", true}, {"reload", true}})) << "signed out, client data locked again";
  EXPECT_EQ(call("getSessionUser")["user"], nullptr);

  // This sign-in also reopens the audit log that declining had locked. Its own entry is the last,
  // so "terms_declined" and "logout" are third and second from the end.
  EXPECT_EQ(call("signIn", {{"email", "tea@school.org"}, {"password", kBoPw}})["user"]["needsTerms"], false);
  json log = audit();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3]["action"], "terms_declined");
  EXPECT_EQ(log[log.size() - 2]["action"], "logout");
  EXPECT_FALSE(call("getTerms")["text"].get<std::string>().empty());
}

TEST_F(AccountsTest, RecoveryCodeResetsThePasswordAndEndsTheLockOut) {
  json made = call("createUser", {{"email", "ana@clinic.org"}, {"password", kAnaPw}, {"role", "admin"}});
  const std::string code = made["recoveryCode"];
  // Five wrong tries lock the account with the default settings, so the recovery below starts from
  // a locked account.
  for (int i = 0; i < 5; ++i) signInMessage("ana@clinic.org", "wrong");
  auto recover = [&](const std::string& email, const std::string& typed, const std::string& pw) {
    return call("recoverWithCode", {{"email", email}, {"code", typed}, {"password", pw}, {"confirm", pw}})["message"];
  };
  EXPECT_EQ(recover("nobody@clinic.org", code, kBoPw), "No account found with that email.");
  EXPECT_EQ(recover("ana@clinic.org", "AAAA-BBBB-CCCC-DDDD", kBoPw), "Recovery code is incorrect.");
  EXPECT_EQ(lastAudit()["action"], "recover_failed");
  // The code is right and only the new password is refused. That must not use the code up, because
  // the same one succeeds a few lines further on.
  EXPECT_EQ(recover("ana@clinic.org", code, "short").get<std::string>().rfind("Please choose a stronger password:", 0),
            0u);
  std::string typed = "  " + code + " ";
  // The cast matters, since std::tolower is undefined for a negative char. The result checks that
  // outer spaces and lower case do not spoil a correctly copied code.
  for (char& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(recover("ana@clinic.org", typed, kBoPw), "Password reset. You can now sign in.");
  EXPECT_EQ(lastAudit()["action"], "recover_success");
  // The clock has not moved since the lock was set, so without the recovery this sign-in would
  // still be refused.
  EXPECT_EQ(signInMessage("ana@clinic.org", kBoPw), "(signed in)") << "the lock-out ended with the recovery";
}

TEST_F(AccountsTest, OwnerRecoveryKeyResetsAnAdministratorAndASecondKeyReplacesTheFirst) {
  make("ana@clinic.org", kAnaPw, "admin", "org_clinic_1");
  make("bo@clinic.org", kBoPw, "professional", "org_clinic_1");
  std::optional<std::string> first, second;
  with([&](Context& ctx) { first = createOwnerKey(ctx); });
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::regex_match(*first, std::regex("VORTA(-[A-HJ-NP-Z2-9]{4}){5}")));
  const json sys = json::parse(*store->getItem(kSystemKey));
  EXPECT_EQ(sys["ownerRecoveryKeyHash"], ownerKeyHash(*first));
  // Creating the first key also writes the installation settings with their defaults, as the store
  // held none before.
  EXPECT_EQ(sys["installedAt"], isoTime(kStart));
  EXPECT_EQ(sys["sessionTimeoutMinutes"], 15);
  EXPECT_EQ(sys["maxFailedAttempts"], 5);
  EXPECT_EQ(sys["lockoutMinutes"], 15);
  EXPECT_EQ(store->getItem(kSystemKey)->find(*first), std::string::npos);

  // Time has to move here; otherwise an installedAt wrongly written again by the second key would
  // look the same.
  clock->advance(kMinute);
  with([&](Context& ctx) { second = createOwnerKey(ctx); });
  EXPECT_EQ(json::parse(*store->getItem(kSystemKey))["installedAt"], isoTime(kStart)) << "set once";
  auto reset = [&](const std::string& key, const std::string& email) {
    return call("resetAdminWithOwnerKey", {{"key", key}, {"email", email}, {"password", kBoPw}, {"confirm", kBoPw}})
        ["message"];
  };
  EXPECT_EQ(reset(*first, "ana@clinic.org"), "Owner Recovery Key is incorrect.") << "the first key was replaced";
  EXPECT_EQ(lastAudit()["action"], "owner_recover_failed");
  // The key is right this time, but Bo is a professional, and the key resets administrators only.
  EXPECT_EQ(reset(*second, "bo@clinic.org"), "No administrator account with that email.");
  EXPECT_EQ(reset(" " + *second, "ANA@clinic.org"), "Administrator password reset. You can now sign in.");
  EXPECT_EQ(lastAudit()["action"], "owner_recover_success");
  EXPECT_EQ(signInMessage("ana@clinic.org", kBoPw), "(signed in)");
}

// Family accounts do not count as staff: with Pat the parent in org_solo_1, Ana is still its only
// staff member, so the workspace goes with her.
TEST_F(AccountsTest, DeletingTheOnlyAccountOfASoloPracticeRemovesItsWorkspaceAndClients) {
  const json ana = make("ana@solo.org", kAnaPw, "admin", "org_solo_1", "Ana");
  const json parent = make("pat@home.org", kBoPw, "parent", "org_solo_1", "Pat");
  const json other = make("kim@clinic.org", kBoPw, "admin", "org_clinic_2", "Kim");
  with([&](Context& ctx) {
    ASSERT_TRUE(changeDB(ctx, [&](json& db) {
      db["organizations"] = json::array({{{"id", "org_solo_1"}}, {{"id", "org_clinic_2"}}});
      // Ana has a second profile, p_ana2, in Kim's workspace, which stays. It shows that the
      // clean-up follows her user id beyond her own workspace, down to the list of professionals
      // assigned to c3.
      db["professionals"] = json::array({{{"id", "p_ana"}, {"orgId", "org_solo_1"}, {"userId", ana["id"]}},
                                         {{"id", "p_ana2"}, {"orgId", "org_clinic_2"}, {"userId", ana["id"]}},
                                         {{"id", "p_kim"}, {"orgId", "org_clinic_2"}, {"userId", other["id"]}}});
      db["children"] = json::array({{{"id", "c1"}, {"orgId", "org_solo_1"}},
                                    {{"id", "c2"}, {"orgId", "org_solo_1"}},
                                    {{"id", "c3"}, {"orgId", "org_clinic_2"},
                                     {"assignedProfessionals", {"p_ana2", "p_kim"}}}});
    }));
  });
  ASSERT_EQ(signInMessage("ana@solo.org", kAnaPw), "(signed in)");
  auto del = [&](json args) { return call("deleteMyAccount", args); };
  EXPECT_EQ(del({{"confirm", "DELET"}, {"password", kAnaPw}})["message"], "Type DELETE exactly.");
  EXPECT_EQ(del({{"confirm", "DELETE"}, {"password", kBoPw}})["message"], "Password is incorrect.");
  // Without confirmAgain the command only checks the first confirmation and the password. The
  // deletion itself needs a further call with all three values.
  EXPECT_EQ(del({{"confirm", "DELETE"}, {"password", kAnaPw}}), json({{"ok", true}})) << "ready for the second prompt";
  EXPECT_EQ(del({{"confirm", "DELETE"}, {"password", kAnaPw}, {"confirmAgain", "no"}})["message"],
            "Type DELETE exactly.");
  EXPECT_TRUE(account(ana["id"]).is_object()) << "nothing removed yet";

  // The word is accepted with outer spaces and in lower case; "DELET" and "no" were refused above.
  json done = del({{"confirm", "DELETE"}, {"password", kAnaPw}, {"confirmAgain", " delete "}});
  EXPECT_EQ(done["message"], "Your account and all associated data have been permanently deleted.");
  EXPECT_EQ(done["deleted"], true);

  EXPECT_TRUE(account(ana["id"]).is_null());
  EXPECT_TRUE(account(parent["id"]).is_null()) << "the workspace's family accounts go with it";
  EXPECT_TRUE(account(other["id"]).is_object());
  EXPECT_EQ(call("getSessionUser")["user"], nullptr);
  EXPECT_EQ(store->getItem(kSessionTokenKey), std::nullopt);
  const json keys = json::parse(store->getItem(kKeyStoreKey).value_or("{}"));
  // The key store has entries by account id in two maps. Both must lose the deleted accounts,
  // Pat's included, while Kim's entry has to remain or she could not open the client data below.
  for (const json& gone : {ana["id"], parent["id"]})
    for (const char* map : {"users", "rc"}) EXPECT_FALSE(keys[map].contains(gone)) << map << " lock of a deleted account";
  EXPECT_TRUE(keys["users"].contains(other["id"]));

  // Signing out locked the client data; the remaining administrator opens it.
  ASSERT_EQ(signInMessage("kim@clinic.org", kBoPw), "(signed in)");
  json db;
  with([&](Context& ctx) { db = loadDB(ctx); });
  EXPECT_EQ(db["organizations"], json::array({{{"id", "org_clinic_2"}}}));
  // p_ana2 is gone although its workspace remains, and Kim's profile is unchanged.
  EXPECT_EQ(db["professionals"], json::array({{{"id", "p_kim"}, {"orgId", "org_clinic_2"}, {"userId", other["id"]}}}));
  ASSERT_EQ(db["children"].size(), 1u);
  EXPECT_EQ(db["children"][0]["assignedProfessionals"], json::array({"p_kim"}));
  json log = audit();
  ASSERT_GE(log.size(), 2u);
  // Second from the end, because Kim's sign-in follows it. The log still names Ana's id after her
  // account is gone.
  EXPECT_EQ(log[log.size() - 2]["action"], "delete_account");
  EXPECT_EQ(log[log.size() - 2]["userId"], ana["id"]);
}

// The counterpart of the solo case: Kim is still staff in the workspace, so Bo's deletion takes
// his account and leaves the organization and the child record.
TEST_F(AccountsTest, AStaffAccountInAWorkspaceWithOtherStaffOwnsNothing) {
  const json kim = make("kim@clinic.org", kAnaPw, "admin", "org_clinic_2", "Kim");
  const json bo = make("bo@clinic.org", kBoPw, "professional", "org_clinic_2", "Bo");
  with([&](Context& ctx) {
    ASSERT_TRUE(changeDB(ctx, [&](json& db) {
      db["organizations"] = json::array({{{"id", "org_clinic_2"}}});
      db["children"] = json::array({{{"id", "c3"}, {"orgId", "org_clinic_2"}}});
    }));
  });
  ASSERT_EQ(signInMessage("bo@clinic.org", kBoPw), "(signed in)");
  // Both confirmations may come in one call; the separate first step only lets the UI check them
  // before it asks again.
  ASSERT_TRUE(call("deleteMyAccount", {{"confirm", "DELETE"}, {"password", kBoPw}, {"confirmAgain", "DELETE"}})["ok"]);
  // Bo's deletion ended his session, so Kim has to sign in before the client data can be read.
  ASSERT_EQ(signInMessage("kim@clinic.org", kAnaPw), "(signed in)");
  json db;
  with([&](Context& ctx) { db = loadDB(ctx); });
  EXPECT_EQ(db["organizations"].size(), 1u);
  EXPECT_EQ(db["children"].size(), 1u);
  EXPECT_TRUE(account(kim["id"]).is_object());
  EXPECT_TRUE(account(bo["id"]).is_null());
}

TEST_F(AccountsTest, AnUnreadableAccountDatabaseIsKeptAside) {
  store->setItem(kAuthDbKey, "{not json");
  // A damaged database reads as one without users instead of making the command fail.
  EXPECT_FALSE(call("hasAnyUsers").get<bool>());
  bool keptAside = false;
  for (const std::string& key : store->keys())
    if (key.rfind(std::string(kAuthDbKey) + "_unreadable_", 0) == 0) keptAside = *store->getItem(key) == "{not json";
  EXPECT_TRUE(keptAside);
  // The usual key works again after the damage: a new account can be saved there and is found.
  make("ana@clinic.org", kAnaPw, "admin", "org_solo_1");
  EXPECT_TRUE(call("hasAnyUsers").get<bool>());
}

}  // namespace
}  // namespace mw
