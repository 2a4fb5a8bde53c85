/*
 * Answers the commands used around the first sign-in: which panel opens at a start, the checks of
 * the set-up form, the set-up itself and a parent's own sign-up. Both sign-ups check the input
 * first, then make accounts with createUser, then store the workspace records with changeDB, and
 * delete the accounts again when that store is refused. Set-up ends without a session, while a
 * parent's sign-up signs in at once. The commands are open to anyone, so the handlers themselves
 * refuse what the state of the installation does not allow.
 */
#include "records/startup.hpp"

#include <algorithm>
#include <set>

#include "command/context.hpp"
#include "data/ids.hpp"
#include "data/seed.hpp"
#include "data/therapy_db.hpp"
#include "records/workspace_admin.hpp"
#include "records/workspaces.hpp"
#include "security/accounts.hpp"
#include "security/app_lock.hpp"
#include "security/audit.hpp"
#include "security/password_rules.hpp"
#include "security/recovery.hpp"
#include "security/security_answers.hpp"
#include "security/sign_in.hpp"
#include "store/vault.hpp"
#include "security/vault_keys.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

// A refusal is an ordinary reply with ok false, not an exception; callers may add members to it,
// as refuseSetup does with the step.
json reply(bool ok, std::string message) { return json{{"ok", ok}, {"message", std::move(message)}}; }

// A missing argument and one that is not text both read as empty text, so optional arguments need
// no test of their own and the emptiness checks catch both.
std::string arg(const json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Leading zeros count, so "01234" passes while "1234" and "12 45" fail. Callers trim first. The
// lambda takes unsigned char because isdigit is undefined for negative char values.
bool isFiveDigits(const std::string& pin) {
  return pin.size() == 5 && std::all_of(pin.begin(), pin.end(), [](unsigned char c) { return std::isdigit(c); });
}

// An entry that is not text becomes an empty string instead of being skipped. That keeps each
// answer at the position of its question, and lets refuseSetup see the gap as an unfilled field.
std::vector<std::string> texts(const json& args, const char* name) {
  std::vector<std::string> out;
  if (auto it = args.find(name); it != args.end() && it->is_array())
    for (const auto& v : *it) out.push_back(v.is_string() ? trimmed(v.get<std::string>()) : std::string());
  return out;
}

// The caller passes the id in, because the account that points to this workspace is created before
// the record is stored.
json workspaceRecord(Context& ctx, std::string id, std::string name, const std::string& email) {
  return json{{"id", std::move(id)},   {"name", std::move(name)}, {"email", email},
              {"phone", ""},           {"nextCaseNumber", 1},     {"backupDelegatorId", nullptr},
              {"createdAt", isoTime(ctx.clock().nowMs())}};
}

// userId starts as null since no account exists yet; setupInstallation fills it in once createUser
// has given the account its id.
json professionalRecord(Context& ctx, std::string id, const std::string& orgId, const std::string& name,
                        const std::string& role, const std::string& email) {
  return json{{"id", std::move(id)}, {"orgId", orgId},   {"name", name},          {"role", role},
              {"email", email},      {"supervisor", ""}, {"userId", nullptr},     {"status", "active"},
              {"createdAt", isoTime(ctx.clock().nowMs())}, {"deactivatedAt", nullptr}};
}

// Next on steps 1 and 2 of the set-up form.
json checkSetupStep(const json& a) {
  // A missing step counts as 1, and a number other than 1 gets the password and PIN checks.
  // Nothing is stored here; refuseSetup tests the password, e-mail and PIN again at the end.
  const int step = a.value("step", 1);
  if (step == 1) {
    if (trimmed(arg(a, "name")).empty()) return reply(false, "Please type your name.");
    if (!isValidEmail(normalizeEmail(arg(a, "email")))) return reply(false, "Please type a valid email (it is your sign-in name).");
    return reply(true, "");
  }
  // The password is judged together with the e-mail, normalized as in refuseSetup, so the same
  // input gets the same verdict on the step and at the final check.
  PasswordVerdict verdict = vortaPwCheck(arg(a, "password"), normalizeEmail(arg(a, "email")));
  if (!verdict.ok) return reply(false, strongerPasswordMessage(verdict, false));
  if (arg(a, "password") != arg(a, "confirm")) return reply(false, "The two passwords are not the same.");
  if (!isFiveDigits(trimmed(arg(a, "pin")))) return reply(false, "The PIN must be exactly 5 numbers.");
  return reply(true, "");
}

// The checks of "Create Account", in the order the form reports them; nothing when all pass.
std::optional<json> refuseSetup(const json& a) {
  const std::string email = normalizeEmail(arg(a, "email"));
  const std::string password = arg(a, "password");
  PasswordVerdict verdict = vortaPwCheck(password, email);
  if (!verdict.ok) {
    json r = reply(false, strongerPasswordMessage(verdict, true));
    // Names the form step that holds the password fields, matching step 2 of checkSetupStep. The
    // refusals below carry no step.
    r["step"] = 2;
    return r;
  }
  if (password.size() < 8) return reply(false, "Password must be at least 8 characters.");
  if (password != arg(a, "confirm")) return reply(false, "Passwords do not match.");
  if (!isValidEmail(email)) return reply(false, "Email format looks invalid.");
  if (!isFiveDigits(trimmed(arg(a, "pin")))) return reply(false, "PIN must be exactly 5 digits.");
  const auto questions = texts(a, "questions");
  const auto answers = texts(a, "answers");
  // Exactly seven entries are needed: six or eight are refused, and so is an entry of blanks
  // alone, because texts has already trimmed it to nothing.
  auto filled = [](const std::vector<std::string>& v) {
    return v.size() == 7 && std::none_of(v.begin(), v.end(), [](const std::string& s) { return s.empty(); });
  };
  if (!filled(questions) || !filled(answers)) return reply(false, "Please fill out all 7 security questions and answers.");
  // The set drops repeats, so seven questions with one chosen twice leave six and are refused. The
  // comparison is exact, capitals included.
  if (std::set<std::string>(questions.begin(), questions.end()).size() != 7)
    return reply(false, "Please select 7 DIFFERENT security questions.");
  return std::nullopt;
}

struct Made {
  std::vector<std::string> userIds;
  json first;
};

// Everything is first built in memory, then stored in order: accounts, workspace and professional
// records, last e-mail, answer locks, owner key. A refusal up to the records undoes the accounts
// already made; the later steps no longer turn the set-up back.
json setupInstallation(const json& a, Context& ctx) {
  // Set-up makes an administrator: once anybody has an account it is closed, whatever a
  // caller sends.
  if (vaultLocked(ctx)) return reply(false, kLockedSignUpMessage);
  if (hasAnyUsers(ctx)) return reply(false, "This installation is already set up. Please sign in.");
  const std::string kind = arg(a, "kind");
  // Must stay ahead of the branches below, where the last one takes whatever is neither solo nor
  // teacher as a clinic.
  if (kind != "clinic" && kind != "solo" && kind != "teacher")
    return reply(false, "Please choose who is setting up this installation.");
  if (auto refusal = refuseSetup(a)) return *refusal;

  const std::string name = trimmed(arg(a, "name"));
  const std::string email = normalizeEmail(arg(a, "email"));
  // Counts for a clinic only; a solo or teacher set-up that sends true is treated as if it had
  // not.
  const bool alsoClinician = kind == "clinic" && a.value("alsoClinician", false);
  // Holds what all accounts of this set-up share. Each branch copies it and adds role, workspace
  // and, where there is one, the professional record.
  NewAccount base;
  base.email = email;
  base.password = arg(a, "password");
  base.name = name;
  base.pin = trimmed(arg(a, "pin"));
  // Only the questions travel with the account; the answers are used further down, once the
  // accounts have ids to lock them under.
  base.securityQuestions = texts(a, "questions");

  json workspaces = json::array(), professionals = json::array();
  std::vector<NewAccount> accounts;
  std::string roleLabel;
  if (kind == "solo") {
    // Both ids are drawn up front so that the workspace, the professional and the account can name
    // each other before any of them is stored.
    std::string org = uid(ctx, "org_solo_"), prof = uid(ctx);
    workspaces.push_back(workspaceRecord(ctx, org, name + "'s Private Practice", email));
    professionals.push_back(professionalRecord(ctx, prof, org, name, "SLP", email));
    NewAccount acc = base;
    acc.role = "admin", acc.orgId = org, acc.professionalId = prof;
    accounts.push_back(acc);
    roleLabel = "Administrator (solo therapist)";
  } else if (kind == "teacher") {
    std::string org = uid(ctx, "org_teacher_"), prof = uid(ctx);
    workspaces.push_back(workspaceRecord(ctx, org, name + "'s " + "Classroom", email));
    professionals.push_back(professionalRecord(ctx, prof, org, name, "Teacher", email));
    NewAccount acc = base;
    acc.role = "teacher", acc.orgId = org, acc.professionalId = prof;
    accounts.push_back(acc);
    roleLabel = "Teacher";
  } else {
    std::string org = uid(ctx, "org_clinic_");
    workspaces.push_back(workspaceRecord(ctx, org, name + "'s Corporation", email));
    NewAccount acc = base;
    acc.role = "admin", acc.orgId = org;
    accounts.push_back(acc);
    roleLabel = "Administrator";
    if (alsoClinician) {
      // The private practice gets an account of its own because an account holds one orgId at a
      // time. It is added second, and the reply relies on that order: made[0] is the corporation's
      // login, made[1] the practice's.
      std::string privateOrg = uid(ctx, "org_private_"), prof = uid(ctx);
      workspaces.push_back(workspaceRecord(ctx, privateOrg, name + "'s Private Practice", email));
      professionals.push_back(professionalRecord(ctx, prof, privateOrg, name, "SLP", email));
      NewAccount second = base;
      second.role = "admin", second.orgId = privateOrg, second.professionalId = prof;
      accounts.push_back(second);
      roleLabel = "Corporation Admin & Private Practice SLP";
    }
  }

  // Accounts first: when one cannot be made, nothing else is left behind.
  std::vector<CreatedAccount> made;
  for (const auto& acc : accounts) {
    CreatedAccount c = createUser(ctx, acc);
    if (!c.status) {
      // If the second account is refused, the first is removed again. Left in place, it would make
      // the next attempt end at "already set up".
      for (const auto& done : made) deleteUser(ctx, done.user["id"].get<std::string>());
      return reply(false, c.status.message);
    }
    made.push_back(std::move(c));
  }
  // Ties each professional to its account through professionalId, now that the user ids are known.
  // This has to come before changeDB, which copies the professionals into the database.
  for (size_t i = 0; i < made.size(); ++i) {
    const json& user = made[i].user;
    for (auto& p : professionals)
      if (user["professionalId"] == p["id"]) p["userId"] = user["id"];
  }
  // Workspaces and professionals go in through one change, so a single status decides about both
  // lists.
  Status saved = changeDB(ctx, [&](json& db) {
    for (auto& w : workspaces) db["organizations"].push_back(w);
    for (auto& p : professionals) db["professionals"].push_back(p);
  });
  if (!saved) {
    for (const auto& done : made) deleteUser(ctx, done.user["id"].get<std::string>());
    return reply(false, saved.message);
  }

  // The first sign-in comes right after: its form opens with the e-mail just typed.
  ctx.store().setItem(kLastEmailKey, email);

  // The seven answers become locks of the data key, the one way back in besides the codes.
  const auto answers = texts(a, "answers");
  // A failure is only logged, since accounts and records are stored by now and the password still
  // opens them. With two accounts, the same seven answers are locked once for each.
  for (const auto& done : made)
    if (Status s = lockSecurityAnswers(ctx, done.user["id"].get<std::string>(), answers); !s)
      logLine("auth", "the security answers could not lock the data key: " + s.message);

  // The installation's Owner Recovery Key, shown after the credentials sheet.
  std::optional<std::string> ownerKey = createOwnerKey(ctx);
  // ownerKey is null when no key could be made, and the set-up still counts as done. made[0]
  // exists here, because each branch above adds at least one account.
  json out = {{"ok", true},
              {"credentials",
               {{"email", email}, {"roleLabel", roleLabel}, {"recoveryCode", made[0].recoveryCode}, {"pin", made[0].pin}}},
              {"ownerKey", ownerKey ? json(*ownerKey) : json(nullptr)}};
  if (made.size() > 1) {
    out["credentials"]["secondRecoveryCode"] = made[1].recoveryCode;
    out["notice"] =
        "Note: You now have TWO separate logins with the same email: one for your Corporation, and one for your "
        "Private Practice.";
  }
  return out;
}

// Runs in the order account, workspace, sign-in, session, audit entry. Unlike set-up it asks for
// no PIN or security questions and makes no professional record.
json parentSignup(const json& a, Context& ctx) {
  if (auto refusal = selfSignUpRefusal(ctx)) return reply(false, *refusal);
  const std::string name = trimmed(arg(a, "name"));
  const std::string email = normalizeEmail(arg(a, "email"));
  const std::string password = arg(a, "password");
  if (password.size() < 8) return reply(false, "Password must be at least 8 characters.");
  if (password != arg(a, "confirm")) return reply(false, "Passwords do not match.");
  if (!isValidEmail(email)) return reply(false, "Email format looks invalid.");
  if (PasswordVerdict v = vortaPwCheck(password, email); !v.ok) return reply(false, strongerPasswordMessage(v, true));

  // Drawn before the account exists, because the account is stored first and must already name its
  // workspace.
  const std::string orgId = uid(ctx, "org_self_");
  NewAccount acc;
  acc.email = email;
  acc.password = password;
  acc.name = name;
  acc.role = "parent";
  acc.orgId = orgId;
  // shellState reads this mark from the account to decide whether a parent without a linked child
  // is shown the onboarding.
  acc.selfRegistered = true;
  // The account first: a refused sign-up leaves no workspace behind.
  CreatedAccount made = createUser(ctx, acc);
  if (!made.status) return reply(false, made.status.message);
  json org = workspaceRecord(ctx, orgId, "Private — " + name, email);
  org["selfRegistered"] = true;
  if (Status s = changeDB(ctx, [&](json& db) { db["organizations"].push_back(org); }); !s) {
    deleteUser(ctx, made.user["id"].get<std::string>());
    return reply(false, s.message);
  }
  // The user id goes along with the e-mail because one e-mail can belong to several accounts; it
  // picks the one just made.
  LoginResult signedIn = login(ctx, email, password, made.user["id"].get<std::string>());
  if (!signedIn.status) return reply(false, signedIn.status.message);
  openSession(ctx, signedIn);
  logAction(ctx, "parent_self_signup", "user", made.user["id"].get<std::string>(), name, "Parent created own account");
  return json{{"ok", true},
              {"credentials",
               {{"email", email}, {"roleLabel", "Parent / guardian"}, {"recoveryCode", made.recoveryCode}, {"pin", made.pin}}}};
}

// Each test relies on those above it having failed: library just seeded, welcome not yet seen, no
// accounts, a session to resume, and last the sign-in panel. Reordering them would, for example,
// show the set-up picker before the welcome panel.
json startState(Context& ctx) {
  // The first start stores the built-in picture library; the UI says so and starts again.
  if (seedOnFirstRun(ctx)) return json{{"panel", "welcome-screen"}, {"pinLocked", false}, {"seeded", true}};
  // Only the presence of the key matters, not the value markWelcomeSeen stored under it.
  if (!ctx.store().getItem(kWelcomeSeenKey)) return json{{"panel", "welcome-screen"}, {"pinLocked", false}};
  if (!hasAnyUsers(ctx)) {
    // The last account has just deleted itself: what it locked is set aside, so a new set-up can
    // begin without a restart.
    vaultSetAsideWithoutAccounts(ctx);
    return json{{"panel", "setup-picker"}, {"pinLocked", false}};
  }
  purgeExpiredTemporaryAccess(ctx);
  // A timed-out session of an account with a PIN opens behind the PIN screen.
  lockTimedOutSession(ctx);
  // resumeOpenSession gives false both for a session that ran out and for none at all; this flag
  // tells them apart for the sign-out below.
  bool expired = false;
  if (resumeOpenSession(ctx, &expired))
    return json{{"panel", "main-app"}, {"pinLocked", appLocked(ctx)}, {"shell", shellState(ctx)}};
  // Nobody is signed in — the session timed out, an account choice was left open, the last
  // workspace went: the timed-out session ends and the client data is locked again, so the
  // sign-in panel never stands over open data.
  if (expired || (ctx.vault().active() && !vaultLocked(ctx))) signOut(ctx);
  // The lock is read after the sign-out above, so the panel learns the state it will really stand
  // over.
  return json{{"panel", "login-screen"}, {"pinLocked", false}, {"locked", vaultLocked(ctx)}};
}

}  // namespace

// An argument marked false may be left out, which is why handlers read such arguments through arg
// instead of straight from the object.
void registerStartupCommands(CommandRegistry& reg) {
  reg.add({"startState", {}, Access::anyone(), [](const json&, Context& ctx) { return startState(ctx); }});
  reg.add({"markWelcomeSeen", {}, Access::anyone(), [](const json&, Context& ctx) -> json {
             ctx.store().setItem(kWelcomeSeenKey, "true");
             return nullptr;
           }});
  reg.add({"securityQuestionList", {}, Access::anyone(), [](const json&, Context&) {
             return json{{"questions", securityQuestions()}, {"defaults", securityQuestions()}};
           }});
  reg.add({"passwordChecklist", {{"password", ArgType::Text}, {"email", ArgType::Text, false}}, Access::anyone(),
           [](const json& a, Context&) {
             // The password is a required argument and is read directly. Without an e-mail, arg
             // gives empty text and the check runs on the password alone.
             PasswordVerdict v = vortaPwCheck(a["password"].get<std::string>(), normalizeEmail(arg(a, "email")));
             json checks = json::array();
             for (const auto& c : v.checks) checks.push_back({{"label", c.label}, {"ok", c.passed}});
             return json{{"ok", v.ok}, {"checks", checks}};
           }});
  // All but the step are optional, since step 1 sends no password and step 2 need not repeat the
  // name.
  reg.add({"checkSetupStep",
           {{"step", ArgType::Integer}, {"name", ArgType::Text, false}, {"email", ArgType::Text, false},
            {"password", ArgType::Text, false}, {"confirm", ArgType::Text, false}, {"pin", ArgType::Text, false}},
           Access::anyone(), [](const json& a, Context&) { return checkSetupStep(a); }});
  reg.add({"setupInstallation",
           {{"kind", ArgType::Text}, {"name", ArgType::Text}, {"email", ArgType::Text}, {"password", ArgType::Text},
            {"confirm", ArgType::Text}, {"pin", ArgType::Text}, {"questions", ArgType::List},
            {"answers", ArgType::List}, {"alsoClinician", ArgType::Boolean, false}},
           Access::anyone(), setupInstallation});
  reg.add({"parentSignup",
           {{"name", ArgType::Text}, {"email", ArgType::Text}, {"password", ArgType::Text}, {"confirm", ArgType::Text}},
           Access::anyone(), parentSignup});
}

}  // namespace mw
