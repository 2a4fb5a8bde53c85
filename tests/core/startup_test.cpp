/*
 * Drives a Core over an in-memory store through the life of an installation: the welcome and
 * set-up panels, sign-in, the shell each kind of user sees, workspace switching and deletion, and
 * who may sign up. Steps go through named calls that take and return JSON. State builds up inside
 * one test, so order matters: set-up or a sign-up makes accounts, signing in opens the data and a
 * session, and later calls answer for that session. Documents and accounts are then read directly
 * from the context to check what the calls left behind.
 */
#include <gtest/gtest.h>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "security/sign_in.hpp"
#include "security/vault_keys.hpp"
#include "store/memory_store.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// Shared by set-up, sign-in and the sign-ups. It has to pass the strength check, since a weak one
// such as "password" stops set-up before any account is made.
const char* kPassword = "Quiet-Harbor-Lamp-42!";

json setupArgs(const std::string& kind, bool alsoClinician = false) {
  json questions = json::array(), answers = json::array();
  // Seven different questions, each with its own answer. A repeated question or a blank answer is
  // refused, as the order-of-checks test shows.
  for (int i = 0; i < 7; ++i) {
    questions.push_back("Question " + std::to_string(i));
    answers.push_back("answer " + std::to_string(i));
  }
  return {{"kind", kind},      {"name", "Ana Ruiz"},   {"email", " Ana@Example.org "}, {"password", kPassword},
          {"confirm", kPassword}, {"pin", "24680"},   {"questions", questions},       {"answers", answers},
          {"alsoClinician", alsoClinician}};
}

// GoogleTest builds a new fixture object for each test, so accounts, clock and store never carry
// over from one test to the next.
class StartupTest : public ::testing::Test {
 protected:
  // Declared before the core because members are initialized in declaration order and the core's
  // initializer copies this pointer. Tests keep it to move time by hand.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parseIsoTime("2026-03-02T09:00:00Z"));
  // A lambda run on the spot as the member's initial value, because the config has to be filled in
  // before it is moved into the Core. The fixed seed keeps the random values the same from run to
  // run.
  std::unique_ptr<Core> core = [this] {
    CoreConfig config;
    config.store = std::make_unique<MemoryStore>();
    config.clock = clock;
    config.random = std::make_shared<SeededRandom>(3);
    return std::make_unique<Core>(std::move(config));
  }();

  // Checks only that the call itself went through. A refusal by the program's rules arrives inside
  // the returned value, as "ok": false or a message, so tests of refusals use this helper too.
  json call(const std::string& name, json args = json::object()) {
    Outcome o = core->call(name, std::move(args));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns json.
    EXPECT_TRUE(o.ok) << name << ": " << o.error;
    return o.value;
  }

  // Signs in directly on the context instead of through a named call. Pass userId where several
  // accounts share the e-mail and password, as after a clinic set-up with alsoClinician. A failed
  // ASSERT in here leaves only the lambda, and the calling test runs on.
  void signIn(const std::string& email, std::optional<std::string> userId = std::nullopt) {
    core->withContext([&](Context& ctx) {
      // Nobody signed in means locked data: the password opens it, as on the sign-in panel.
      if (vaultLocked(ctx)) {
        UnlockAnswer u = unlockAndSignIn(ctx, email, kPassword);
        ASSERT_TRUE(u.status) << u.status.message;
        // With no choice to make and no account asked for, the unlock has already signed the
        // person in. Otherwise the login below settles which account gets the session.
        if (u.choices.empty() && !userId) return;
      }
      // Reached when the data was already open, when several accounts match, or when the caller
      // named one. openSession works from this result, so its status is checked first.
      LoginResult r = login(ctx, email, kPassword, userId);
      ASSERT_TRUE(r.status) << r.status.message;
      openSession(ctx, r);
    });
  }

  // Returns a copy that later calls do not change. The deletion test depends on that: it reads
  // workspace ids from a copy taken before one of the workspaces is removed.
  json db() {
    json copy;
    core->withContext([&](Context& ctx) { copy = loadDB(ctx); });
    return copy;
  }
  // Reads the accounts without needing a session. The sign-up test counts them this way while the
  // client data is locked.
  json users() {
    json copy;
    core->withContext([&](Context& ctx) { copy = loadAuthDb(ctx)["users"]; });
    return copy;
  }
};

// The same question gets a new answer as the installation moves on: the welcome until it is marked
// seen, then the set-up picker while there is no account, and the sign-in panel once there is one.
TEST_F(StartupTest, FirstStartGoesWelcomeThenSetupPicker) {
  EXPECT_EQ(call("startState")["panel"], "welcome-screen");
  call("markWelcomeSeen");
  EXPECT_EQ(call("startState")["panel"], "setup-picker");
}

// Builds its own Core because the fixture's has no content source and so nothing to seed from. The
// first startState does the seeding itself and reports it; the second leaves the member out
// altogether.
TEST(StartupSeed, TheFirstStartStoresThePictureLibraryOnce) {
  json seed = {{"version", 14},
               {"therapy", {{"organizations", json::array()}, {"pictureLibrary", json::array({{{"word", "tub"}}})}}},
               {"fileRegistry", {{"img_tub", "words/stops-b/tub.jpg"}}},
               {"media", json::object()}};
  CoreConfig config;
  config.store = std::make_unique<MemoryStore>();
  // The content source serves text by path, so the seed goes in as dumped JSON and is parsed by
  // the seeding code, as a real file would be.
  config.content = std::make_shared<MapContentSource>(std::map<std::string, std::string, std::less<>>{{"data/default-data.json", seed.dump()}});
  Core core(std::move(config));
  Outcome first = core.call("startState");
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value["seeded"], true);
  EXPECT_FALSE(core.call("startState").value.contains("seeded")) << "only the first start seeds";
  // Still one picture after two starts, so the second start added nothing to the first.
  core.withContext([](Context& ctx) { EXPECT_EQ(listOf(loadDB(ctx), "pictureLibrary").size(), 1u); });
}

// One person gets two accounts with the same e-mail and password, one for the corporation and one
// for her private practice. Other tests rely on the order checked here: index 0 is the
// corporation, index 1 the practice.
TEST_F(StartupTest, ClinicWithClinicianMakesTwoWorkspacesAndTwoAdministrators) {
  json made = call("setupInstallation", setupArgs("clinic", true));
  ASSERT_TRUE(made["ok"].get<bool>()) << made.dump();
  EXPECT_EQ(made["credentials"]["roleLabel"], "Corporation Admin & Private Practice SLP");
  EXPECT_EQ(made["credentials"]["email"], "ana@example.org");
  EXPECT_EQ(made["credentials"]["pin"], "24680");
  // rfind with position 0 can match only at the very start, so comparing the result with 0 is a
  // "starts with" test. The id checks below use the same form.
  EXPECT_TRUE(made["ownerKey"].get<std::string>().rfind("VORTA-", 0) == 0);
  EXPECT_NE(made["notice"].get<std::string>().find("TWO separate logins"), std::string::npos);

  const json orgs = db()["organizations"];
  ASSERT_EQ(orgs.size(), 2u);
  EXPECT_EQ(orgs[0]["name"], "Ana Ruiz's Corporation");
  EXPECT_TRUE(orgs[0]["id"].get<std::string>().rfind("org_clinic_", 0) == 0);
  EXPECT_EQ(orgs[1]["name"], "Ana Ruiz's Private Practice");
  EXPECT_TRUE(orgs[1]["id"].get<std::string>().rfind("org_private_", 0) == 0);
  for (const auto& o : orgs) {
    EXPECT_EQ(o["nextCaseNumber"], 1);
    // The set-up arguments hold no phone. The record must still have the member, as empty text.
    EXPECT_EQ(o["phone"], "");
    EXPECT_EQ(o["email"], "ana@example.org");
  }
  const json profs = db()["professionals"];
  // Only the practice gets a professional record. The corporation's account administers and sees
  // no clients of its own, so one person yields one record and not two.
  ASSERT_EQ(profs.size(), 1u);
  EXPECT_EQ(profs[0]["orgId"], orgs[1]["id"]);
  EXPECT_EQ(profs[0]["role"], "SLP");

  const json accounts = users();
  ASSERT_EQ(accounts.size(), 2u);
  for (const auto& u : accounts) EXPECT_EQ(u["role"], "admin");
  EXPECT_EQ(accounts[0]["orgId"], orgs[0]["id"]);
  EXPECT_EQ(accounts[1]["orgId"], orgs[1]["id"]);
  // The account and the professional record name each other. Both directions are checked, since
  // either one alone could be left unset.
  EXPECT_EQ(accounts[1]["professionalId"], profs[0]["id"]);
  EXPECT_EQ(profs[0]["userId"], accounts[1]["id"]);

  // Set-up is closed once anybody has an account.
  json again = call("setupInstallation", setupArgs("solo"));
  // The call itself succeeds and the refusal is in the value. The unchanged count shows that the
  // refused set-up made no account before it gave up.
  EXPECT_FALSE(again["ok"].get<bool>());
  EXPECT_EQ(users().size(), 2u);
}

// Each case breaks one field of otherwise good arguments. All of them share one Core, which works
// only because a refused set-up stores nothing: a single account left behind would close set-up
// for the cases after it.
TEST_F(StartupTest, CreateAccountChecksInTheirOrder) {
  struct Case {
    std::function<void(json&)> change;
    std::string message;
  };
  // The blank answer is two spaces, so text that is empty once trimmed counts as not filled in.
  // Question 6 is given the text of question 0, which makes seven entries but only six different
  // ones.
  const Case cases[] = {
      {[](json& a) { a["confirm"] = "Quiet-Harbor-Lamp-43!"; }, "Passwords do not match."},
      {[](json& a) { a["email"] = "ana@@example"; }, "Email format looks invalid."},
      {[](json& a) { a["pin"] = "1234"; }, "PIN must be exactly 5 digits."},
      {[](json& a) { a["answers"][3] = "  "; }, "Please fill out all 7 security questions and answers."},
      {[](json& a) { a["questions"][6] = "Question 0"; }, "Please select 7 DIFFERENT security questions."},
  };
  for (const auto& c : cases) {
    json args = setupArgs("solo");
    c.change(args);
    json r = call("setupInstallation", args);
    EXPECT_EQ(r["message"], c.message);
  }
  json weak = setupArgs("solo");
  // Both fields change together. With only one changed, the mismatch check could answer before the
  // strength check is reached.
  weak["password"] = weak["confirm"] = "password";
  json r = call("setupInstallation", weak);
  // The number sends the form back to the step that holds the faulty field: step 2 carries the
  // password, its confirmation and the PIN.
  EXPECT_EQ(r["step"], 2);
  // Only the fixed opening is compared, because the reason that follows depends on the password.
  EXPECT_TRUE(r["message"].get<std::string>().rfind("Please choose a stronger password: ", 0) == 0) << r.dump();
  EXPECT_TRUE(users().empty());
  EXPECT_TRUE(db()["organizations"].empty());
}

// The form's step checks have their own wording. Unequal passwords read "The two passwords are not
// the same." here and "Passwords do not match." from set-up itself, so changing one text does not
// change the other.
TEST_F(StartupTest, SetupFormStepChecks) {
  // "12a45" has the right length but holds a letter, so this case fails on the digits and not on
  // the count.
  const std::pair<json, std::string> cases[] = {
      {{{"step", 1}, {"name", " "}, {"email", "a@b.co"}}, "Please type your name."},
      {{{"step", 1}, {"name", "Ana"}, {"email", "not-an-email"}}, "Please type a valid email (it is your sign-in name)."},
      {{{"step", 2}, {"email", "a@b.co"}, {"password", kPassword}, {"confirm", "other"}, {"pin", "12345"}},
       "The two passwords are not the same."},
      {{{"step", 2}, {"email", "a@b.co"}, {"password", kPassword}, {"confirm", kPassword}, {"pin", "12a45"}},
       "The PIN must be exactly 5 numbers."},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(call("checkSetupStep", args)["message"], message) << args.dump();
  EXPECT_EQ(call("checkSetupStep", {{"step", 1}, {"name", "Ana"}, {"email", "a@b.co"}})["ok"], true);
}

TEST_F(StartupTest, SoloAdministratorSeesTheAdministratorShell) {
  call("markWelcomeSeen");
  ASSERT_TRUE(call("setupInstallation", setupArgs("solo"))["ok"].get<bool>());
  // Set-up makes the account but does not sign anybody in, so the next panel is the sign-in and
  // not the application.
  EXPECT_EQ(call("startState")["panel"], "login-screen");
  signIn("ana@example.org");
  json state = call("startState");
  ASSERT_EQ(state["panel"], "main-app");
  const json& shell = state["shell"];
  EXPECT_EQ(shell["user"]["roleLabel"], "Administrator");
  EXPECT_EQ(shell["nav"]["organization"], true);
  EXPECT_EQ(shell["nav"]["addClient"]["label"], "Add Client");
  EXPECT_EQ(shell["singleAdminBanner"], true);
  // The shell is a const reference, and reading a missing member of a const json is not allowed.
  // The checklist must therefore be present with the value null, not left out.
  EXPECT_EQ(shell["checklist"], nullptr) << "the checklist belongs to clinics";
  ASSERT_EQ(shell["workspaces"].size(), 1u);
  EXPECT_EQ(shell["workspaces"][0]["name"], "Ana Ruiz's Private Practice");
}

TEST_F(StartupTest, TeacherWorksAloneAndSeesNoCoverage) {
  ASSERT_TRUE(call("setupInstallation", setupArgs("teacher"))["ok"].get<bool>());
  signIn("ana@example.org");
  // shellState returns the shell itself, while startState wraps it in a "shell" member beside the
  // panel name.
  json shell = call("shellState");
  EXPECT_EQ(shell["nav"]["addClient"]["label"], "Add Student");
  EXPECT_EQ(shell["nav"]["coverage"], false);
  EXPECT_EQ(shell["nav"]["organization"], false);
  EXPECT_EQ(shell["backup"], true) << "a teacher alone in the installation makes backups";
  EXPECT_EQ(db()["organizations"][0]["name"], "Ana Ruiz's Classroom");
}

// Follows the clinic's checklist across its first step. Before the organization is saved, step 0
// is next and professionals are locked; afterwards step 0 is done and professionals are open,
// while adding a client stays locked.
TEST_F(StartupTest, ClinicChecklistAndOrganizationForm) {
  ASSERT_TRUE(call("setupInstallation", setupArgs("clinic"))["ok"].get<bool>());
  signIn("ana@example.org");
  json shell = call("shellState");
  ASSERT_TRUE(shell["checklist"].is_object());
  EXPECT_EQ(shell["checklist"]["steps"][0]["next"], true);
  EXPECT_EQ(shell["checklist"]["steps"][1]["enabled"], false);
  EXPECT_TRUE(shell["checklist"]["locks"].contains("professionals"));

  json saved = call("saveOrganization", {{"name", "Lakeside Speech Corporation"}, {"email", "desk@lakeside.org"}, {"phone", "555-0100"}});
  EXPECT_EQ(saved["message"], "✅ Organization saved. Next: add your professionals…");
  EXPECT_EQ(saved["next"], "professionals");
  shell = call("shellState");
  EXPECT_EQ(shell["checklist"]["steps"][0]["done"], true);
  EXPECT_FALSE(shell["checklist"]["locks"].contains("professionals"));
  EXPECT_TRUE(shell["checklist"]["locks"].contains("addClient"));
  const json org = db()["organizations"][0];
  EXPECT_EQ(org["name"], "Lakeside Speech Corporation");
  // The form does not send the counter, yet the replaced record still has it. A save has to carry
  // it over, because case numbers are drawn from it.
  EXPECT_EQ(org["nextCaseNumber"], 1);
  EXPECT_FALSE(org.contains("createdAt")) << "saving replaces the record";
}

// The administrator's own private practice (set up "also clinician"): she is its only
// professional, so she is never offered as her own backup, and saving the organization does
// not send her on to add professionals.
TEST_F(StartupTest, APrivatePracticeOffersNoSelfBackupAndNoNextStep) {
  ASSERT_TRUE(call("setupInstallation", setupArgs("clinic", true))["ok"].get<bool>());
  // Index 1 is the account tied to the private practice; index 0 would sign her in to the
  // corporation, where other answers are expected.
  const std::string practiceAdmin = users()[1]["id"].get<std::string>();
  signIn("ana@example.org", practiceAdmin);
  // Makes sure the session stands in the practice, since the calls below name no workspace and
  // work on the active one.
  ASSERT_EQ(call("shellState")["activeWorkspaceId"], db()["organizations"][1]["id"]);

  const json view = call("getOrganization");
  ASSERT_TRUE(view["ok"].get<bool>()) << view.dump();
  // Nobody else works here: the list is empty rather than offering her own professional record.
  EXPECT_EQ(view["delegatorOptions"], json::array()) << view.dump();

  json saved = call("saveOrganization", {{"name", "Ana Ruiz's Private Practice"}, {"email", "ana@example.org"}});
  EXPECT_EQ(saved["message"], "Organization saved.");
  EXPECT_FALSE(saved.contains("next")) << saved.dump();
}

// No signIn here: the sign-up opens the session itself, so the very next startState already shows
// the application.
TEST_F(StartupTest, ParentSignUpSignsInAndASecondOneMakesNothing) {
  call("markWelcomeSeen");
  json made = call("parentSignup", {{"name", "Kim Lee"}, {"email", "kim@example.org"}, {"password", kPassword}, {"confirm", kPassword}});
  ASSERT_TRUE(made["ok"].get<bool>()) << made.dump();
  EXPECT_EQ(made["credentials"]["roleLabel"], "Parent / guardian");
  json state = call("startState");
  EXPECT_EQ(state["panel"], "main-app");
  EXPECT_EQ(state["shell"]["onboarding"], true);
  EXPECT_EQ(state["shell"]["nav"]["addClient"]["label"], "Add Child");
  EXPECT_EQ(state["shell"]["newWorkspace"], false);
  const json orgs = db()["organizations"];
  ASSERT_EQ(orgs.size(), 1u);
  EXPECT_EQ(orgs[0]["name"], "Private — Kim Lee");
  EXPECT_TRUE(orgs[0]["id"].get<std::string>().rfind("org_self_", 0) == 0);

  // The second attempt comes while the first parent is still signed in, with the same address in
  // capitals. What counts is that it is refused and that no second workspace appears.
  json again = call("parentSignup", {{"name", "Kim"}, {"email", "KIM@example.org"}, {"password", kPassword}, {"confirm", kPassword}});
  EXPECT_FALSE(again["ok"].get<bool>());
  EXPECT_EQ(db()["organizations"].size(), 1u);
}

TEST_F(StartupTest, SwitchingAndDeletingWorkspaces) {
  ASSERT_TRUE(call("setupInstallation", setupArgs("clinic", true))["ok"].get<bool>());
  // Taken before anything is deleted, so both ids stay at hand for the checks after the deletion.
  const json orgs = db()["organizations"];
  signIn("ana@example.org", users()[0]["id"].get<std::string>());
  // She signed in to the corporation's account but is offered both workspaces, since her other
  // account belongs to the practice.
  EXPECT_EQ(call("shellState")["workspaces"].size(), 2u);

  EXPECT_FALSE(call("switchWorkspace", {{"id", "org_someone_else"}})["ok"].get<bool>());
  json switched = call("switchWorkspace", {{"id", orgs[1]["id"]}});
  ASSERT_TRUE(switched["ok"].get<bool>()) << switched.dump();
  EXPECT_EQ(call("shellState")["activeWorkspaceId"], orgs[1]["id"]);
  // Back to the corporation on purpose: deleteWorkspace takes no id and removes the active
  // workspace.
  ASSERT_TRUE(call("switchWorkspace", {{"id", orgs[0]["id"]}})["ok"].get<bool>());

  // The typed word must match in case as well. Each refusal below has one wrong field and the rest
  // right, so the message names the check that stopped it.
  EXPECT_EQ(call("deleteWorkspace", {{"erase", "erase"}, {"password", kPassword}, {"confirm", "DELETE"}})["message"],
            "Type ERASE exactly.");
  EXPECT_EQ(call("deleteWorkspace", {{"erase", "ERASE"}, {"password", "wrong"}, {"confirm", "DELETE"}})["message"],
            "Administrator password is incorrect.");
  // The sheet's check before DELETE is asked: it answers, and removes nothing.
  EXPECT_EQ(call("deleteWorkspace", {{"erase", "ERASE"}, {"password", kPassword}, {"confirm", ""}, {"checkOnly", true}})["ok"], true);
  EXPECT_EQ(db()["organizations"].size(), 2u);
  json deleted = call("deleteWorkspace", {{"erase", "ERASE"}, {"password", kPassword}, {"confirm", "DELETE"}});
  EXPECT_EQ(deleted["message"], "Workspace deleted. You are now entering: Ana Ruiz's Private Practice");
  EXPECT_EQ(deleted["reload"], true);
  ASSERT_EQ(db()["organizations"].size(), 1u);
  // The session moves to the workspace that is left, so she is not signed out by deleting the one
  // she stood in.
  EXPECT_EQ(call("shellState")["activeWorkspaceId"], orgs[1]["id"]);

  json log;
  // Read after the deletion: the record of the act has to outlive the workspace it was done to.
  core->withContext([&](Context& ctx) { log = loadAudit(ctx); });
  std::vector<std::string> actions;
  for (const auto& e : log) actions.push_back(e["action"]);
  EXPECT_NE(std::find(actions.begin(), actions.end(), "switch_workspace"), actions.end());
  EXPECT_NE(std::find(actions.begin(), actions.end(), "delete_workspace"), actions.end());
}

// The sign-in panel never stands over open client data, and nobody signed out can be handed a
// lock of it: not after set-up, not after a time-out, not through an account sign-up.
TEST_F(StartupTest, NobodySignedInMeansLockedDataAndNoWayToALockOfIt) {
  call("markWelcomeSeen");
  ASSERT_TRUE(call("setupInstallation", setupArgs("solo"))["ok"].get<bool>());
  // Must be asked before startState. With nobody signed in, startState is what locks the data, so
  // swapping the two would hide the open state that set-up leaves.
  EXPECT_EQ(call("vaultState")["locked"], false) << "set-up leaves the data open";
  json state = call("startState");
  EXPECT_EQ(state["panel"], "login-screen");
  EXPECT_EQ(state["locked"], true);
  const json signUp = {{"email", "pat@home.org"}, {"password", kPassword}, {"role", "parent"}, {"selfRegistered", true}};
  EXPECT_EQ(call("createUser", signUp)["ok"], false) << "a sign-up while locked gets no lock of the data key";
  EXPECT_EQ(call("parentSignup", {{"name", "Pat"}, {"email", "pat@home.org"}, {"password", kPassword}, {"confirm", kPassword}})["ok"], false);

  signIn("ana@example.org");
  ASSERT_EQ(call("startState")["panel"], "main-app");
  // An account with a PIN would open behind the PIN screen (the app lock's tests); without one
  // the timed-out session ends.
  core->withContext([](Context& ctx) {
    json auth = loadAuthDb(ctx);
    for (auto& u : auth["users"]) u.erase("pinHash");
    ASSERT_TRUE(saveAuthDb(ctx, auth));
  });
  // 16 * 60 * 1000 = 960000 ms, sixteen minutes on the manual clock without any waiting.
  clock->advance(16 * 60 * 1000);  // idle past the session time-out
  // An administrator's ordinary request, to show that the time-out is noticed on the next call and
  // comes before the work asked for.
  EXPECT_EQ(call("createUser", {{"email", "bo@x.org"}, {"password", "Temp-1234"}, {"role", "admin"}})["message"],
            "Your session has timed out. Please sign in again.");
  state = call("startState");
  EXPECT_EQ(state["panel"], "login-screen");
  EXPECT_EQ(state["locked"], true) << "a timed-out session locks the data again";
  EXPECT_EQ(call("getSessionUser")["user"], nullptr) << "and the timed-out session is ended";
}

// The request asks for a clinic's workspace and a child's record. Neither may be granted: the
// account gets a new "org_self_" workspace, and the child id is dropped.
TEST_F(StartupTest, ASelfSignUpGetsAHomeOfItsOwn) {
  call("markWelcomeSeen");
  // No key store yet: the sign-up is the installation's first account.
  const json made = call("createUser", {{"email", "pat@home.org"}, {"password", kPassword}, {"role", "parent"},
                                        {"selfRegistered", true}, {"orgId", "org_clinic_1"}, {"childId", "c1"}});
  ASSERT_EQ(made["ok"], true) << made.dump();
  const std::string orgId = made["user"]["orgId"];
  EXPECT_EQ(orgId.rfind("org_self_", 0), 0u) << orgId << ": a sign-up may not join a clinic's workspace";
  // Passes when the member is missing and also when it is there but null; only a real id fails.
  EXPECT_FALSE(made["user"].contains("childId") && made["user"]["childId"].is_string());
}

// Reproduction: a clinic was set up and its administrator signed in; a sign-up sent through the
// bridge in that state (or with nobody signed in while the account picker stood open after a
// password had opened the data) made a parent account holding a lock of the open data key. A
// sign-up is made only from the start panels, with nobody signed in and nothing opened.
TEST_F(StartupTest, SelfSignUpOnlyFromTheStartPanels) {
  call("markWelcomeSeen");
  ASSERT_TRUE(call("setupInstallation", setupArgs("clinic", true))["ok"].get<bool>());
  // This call also locks the data, which the first case below needs as its starting state.
  ASSERT_EQ(call("startState")["panel"], "login-screen");
  const size_t accounts = users().size();
  const json signUp = {{"name", "Pat"}, {"email", "pat@home.org"}, {"password", kPassword}, {"confirm", kPassword}};
  const json createSignUp = {{"email", "pat@home.org"}, {"password", kPassword}, {"role", "parent"}, {"selfRegistered", true}};

  // enter brings the Core into the state under test, and the two texts are the refusals expected
  // from the two sign-up routes. An empty createUser means that the call is expected to succeed.
  struct Case {
    const char* state;
    std::function<void()> enter;
    std::string parentSignup;
    std::string createUser;
  };
  // The order matters because the cases share one Core and each starts where the one before ended.
  // The administrator comes last: her call adds an account, which would upset the unchanged count
  // the other cases expect.
  const Case cases[] = {
      {"locked start panel", [] {}, kLockedSignUpMessage, kLockedSignUpMessage},
      {"account choice open",
       [&] {
         // Two accounts share the e-mail and password: the panel asks which one.
         json r = call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
         ASSERT_EQ(r["choices"].size(), 2u) << r.dump();
       },
       kChoicePendingSignUpMessage, kChoicePendingSignUpMessage},
      {"administrator signed in", [&] { signIn("ana@example.org", users()[0]["id"].get<std::string>()); },
       kSignedInSignUpMessage, ""},
  };
  for (const auto& c : cases) {
    c.enter();
    // parentSignup is refused in all three states, even to an administrator, because it would open
    // a session for somebody else.
    EXPECT_EQ(call("parentSignup", signUp)["message"], c.parentSignup) << c.state;
    const json made = call("createUser", createSignUp);
    if (c.createUser.empty()) {
      // An administrator adds family accounts: that is an act of someone signed in, not a sign-up.
      EXPECT_EQ(made["ok"], true) << c.state;
      EXPECT_EQ(users().size(), accounts + 1) << c.state;
    } else {
      EXPECT_EQ(made["message"], c.createUser) << c.state;
      EXPECT_EQ(users().size(), accounts) << c.state;
    }
  }
}

}  // namespace
}  // namespace mw
