#include "security/auth_commands.hpp"

#include "command/context.hpp"
#include "data/ids.hpp"
#include "data/therapy_db.hpp"
#include "security/accounts.hpp"
#include "security/app_lock.hpp"
#include "security/own_account.hpp"
#include "security/password_rules.hpp"
#include "security/sign_in.hpp"
#include "security/terms.hpp"
#include "store/vault.hpp"
#include "security/vault_keys.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

std::string text(const json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::optional<std::string> optionalText(const json& args, const char* name) {
  auto it = args.find(name);
  return it != args.end() && it->is_string() && !it->get<std::string>().empty() ? std::optional(it->get<std::string>())
                                                                               : std::nullopt;
}

json answer(const Status& s) {
  json out = {{"ok", s.ok}};
  if (!s.message.empty()) out["message"] = s.message;
  return out;
}

// The signed-in account as the UI sees it.
json accountView(const json& user) {
  json view = publicAccount(user);
  view["roleLabel"] = roleWord(field(user, "role"));
  view["needsTerms"] = needsTerms(user);
  return view;
}

// A workspace id some account or workspace record already has.
bool orgInUse(Context& ctx, const std::string& id) {
  const json auth = loadAuthDb(ctx);
  for (const auto& u : auth["users"])
    if (u.value("orgId", json()) == id) return true;
  for (const auto& o : listOf(loadDB(ctx), "organizations"))
    if (o.value("id", json()) == id) return true;
  return false;
}

json createUserCommand(const json& args, Context& ctx) {
  NewAccount in;
  in.email = text(args, "email");
  in.password = text(args, "password");
  in.name = text(args, "name");
  in.role = text(args, "role");
  in.orgId = optionalText(args, "orgId");
  in.professionalId = optionalText(args, "professionalId");
  in.childId = optionalText(args, "childId");
  in.selfRegistered = args.value("selfRegistered", false);
  in.pin = text(args, "pin");
  for (const json& q : args.value("securityQuestions", json::array()))
    if (q.is_string()) in.securityQuestions.push_back(q.get<std::string>());

  const Session& who = ctx.session();
  // A timed-out administrator is nobody: the same rule as every command that needs a session.
  if (who.userId)
    if (auto refusal = sessionRefusal(ctx)) return answer(Status::failure(*refusal));
  const bool firstAccount = !hasAnyUsers(ctx);
  const bool selfSignUp = in.selfRegistered && isFamilyRole(in.role) && !who.userId;
  if (!firstAccount && !selfSignUp && who.role != "admin")
    return answer(Status::failure("Only an administrator can add accounts. Sign in as an administrator first."));
  if (selfSignUp) {
    // A sign-up must not be handed a lock of client data somebody else opened, and it gets a home
    // of its own: it may not choose a workspace, client or professional record.
    if (auto refusal = selfSignUpRefusal(ctx)) return answer(Status::failure(*refusal));
    if (!in.orgId || in.orgId->rfind("org_self_", 0) != 0 || orgInUse(ctx, *in.orgId)) in.orgId = uid(ctx, "org_self_");
    in.childId.reset();
    in.professionalId.reset();
  }
  if (!isKnownRole(in.role))
    return answer(Status::failure("Choose a role: admin, professional, teacher, parent or guardian."));
  const std::string pin = trimmed(in.pin);
  if (!pin.empty() && (pin.size() != 5 || pin.find_first_not_of("0123456789") != std::string::npos))
    return answer(Status::failure("PIN must be exactly 5 digits."));
  if (in.password.size() < 8) return answer(Status::failure("Password must be at least 8 characters."));
  // With nobody signed in the person chooses their own password; an administrator's password for
  // someone else is temporary and needs only the 8 characters.
  if (!who.userId)
    if (const PasswordVerdict v = vortaPwCheck(in.password, in.email); !v.ok)
      return answer(Status::failure(strongerPasswordMessage(v, true)));

  CreatedAccount made = createUser(ctx, in);
  if (!made.status) return answer(made.status);
  return {{"ok", true},
          {"user", publicAccount(made.user)},
          {"roleLabel", roleWord(in.role)},
          {"recoveryCode", made.recoveryCode},
          {"pin", made.pin}};
}

json signInCommand(const json& args, Context& ctx) {
  // While the client data is locked the password must also open the data key.
  if (vaultLocked(ctx)) {
    UnlockAnswer u = unlockAndSignIn(ctx, text(args, "email"), text(args, "password"));
    if (!u.status) return answer(u.status);
    if (!u.choices.empty()) {
      json choices = json::array();
      for (const auto& c : u.choices) choices.push_back({{"id", c.userId}, {"label", c.label}});
      return {{"ok", true}, {"choices", choices}};
    }
    return {{"ok", true}, {"user", accountView(u.user)}};
  }
  SignInAnswer a = signInWithForm(ctx, text(args, "email"), text(args, "password"));
  if (!a.status) return answer(a.status);
  if (a.choices.empty()) vaultAfterLogin(ctx, a.user, text(args, "password"));
  if (!a.choices.empty()) {
    json choices = json::array();
    for (const auto& c : a.choices) choices.push_back({{"id", c.userId}, {"label", c.label}});
    return {{"ok", true}, {"choices", choices}};
  }
  return {{"ok", true}, {"user", accountView(a.user)}};
}

json loginCommand(const json& args, Context& ctx) {
  // The account picker after an unlock: the data must already be open with this password.
  if (vaultLocked(ctx)) return answer(Status::failure("Sign in with your password first."));
  LoginResult r = login(ctx, text(args, "email"), text(args, "password"), optionalText(args, "targetUserId"));
  if (!r.status) return answer(r.status);
  openSession(ctx, r);
  vaultAfterLogin(ctx, r.user, text(args, "password"));
  return {{"ok", true}, {"user", accountView(r.user)}};
}

}  // namespace

void registerAuthCommands(CommandRegistry& reg) {
  // A timed-out session can no longer act, nor one behind the PIN screen.
  reg.setSessionCheck([](Context& ctx) {
    if (auto refusal = sessionRefusal(ctx)) return refusal;
    return appLockRefusal(ctx);
  });
  const ArgType T = ArgType::Text;

  reg.add({"createUser",
           {{"email", T},
            {"password", T},
            {"role", T},
            {"name", T, false},
            {"orgId", T, false},
            {"professionalId", T, false},
            {"childId", T, false},
            {"selfRegistered", ArgType::Boolean, false},
            {"pin", T, false},
            {"securityQuestions", ArgType::List, false}},
           // The first account and a sign-up come with nobody signed in; an administrator adds
           // accounts only to a workspace they administer, for its own clients and professionals.
           Access::anyone()
               .onceSignedIn("orgId", RecordKind::Workspace, Right::Administer)
               .onceSignedIn("childId", RecordKind::Client, Right::Administer)
               .onceSignedIn("professionalId", RecordKind::Professional, Right::Administer),
           createUserCommand});

  reg.add({"hasAnyUsers", {}, Access::anyone(), [](const json&, Context& ctx) -> json { return hasAnyUsers(ctx); }});

  reg.add({"signIn", {{"email", T}, {"password", T}}, Access::anyone(), signInCommand});
  // The account picker's choice.
  reg.add({"login", {{"email", T}, {"password", T}, {"targetUserId", T, false}}, Access::anyone(), loginCommand});

  // With a key store, signing out locks the client data again; the UI then reloads into the
  // locked sign-in panel.
  reg.add({"logout", {}, Access::anyone(), [](const json&, Context& ctx) -> json {
             return {{"ok", true}, {"reload", signOut(ctx)}};
           }});

  // The signed-in account, resuming the stored session after a reload; `expired` when it timed out.
  reg.add({"getSessionUser", {}, Access::anyone(), [](const json&, Context& ctx) -> json {
             bool expired = false;
             auto user = resumeOpenSession(ctx, &expired);
             return {{"user", user ? accountView(*user) : json(nullptr)}, {"expired", expired}};
           }});

  // Activity in the window. A session that already timed out is not revived by it, nor is one
  // touched behind the PIN screen (the PIN does that).
  reg.add({"touchSession", {}, Access::anyone(), [](const json&, Context& ctx) -> json {
             if (appLocked(ctx)) return {{"ok", true}, {"locked", true}};
             auto token = openToken(ctx);
             if (!token || isSessionExpired(ctx, *token)) return {{"ok", false}, {"expired", token.has_value()}};
             touchSession(ctx, *token);
             return {{"ok", true}};
           }});

  reg.add({"changeOwnPassword", {{"current", T}, {"password", T}, {"confirm", T}}, Access::signedIn(),
           [](const json& args, Context& ctx) {
             return answer(changeOwnPassword(ctx, text(args, "current"), text(args, "password"), text(args, "confirm")));
           }});

  reg.add({"getTerms", {}, Access::anyone(), [](const json&, Context&) {
             return json{{"version", kTermsVersion}, {"text", kTermsText}};
           }});
  reg.add({"acceptTerms", {}, Access::signedIn(), [](const json&, Context& ctx) { return answer(acceptTerms(ctx)); }});
  reg.add({"declineTerms", {}, Access::signedIn(), [](const json&, Context& ctx) {
             declineTerms(ctx);
             return json{{"ok", true}, {"reload", ctx.vault().active()}};
           }});

  // Without `confirmAgain` only the first two answers are checked, so the dialog can ask again.
  reg.add({"deleteMyAccount", {{"confirm", T}, {"password", T}, {"confirmAgain", T, false}}, Access::signedIn(),
           [](const json& args, Context& ctx) {
             if (!args.contains("confirmAgain"))
               return answer(checkDeleteMyAccount(ctx, text(args, "confirm"), text(args, "password")));
             json out = answer(deleteMyAccount(ctx, text(args, "confirm"), text(args, "password"),
                                               text(args, "confirmAgain")));
             out["deleted"] = out["ok"];
             return out;
           }});
}

}  // namespace mw
