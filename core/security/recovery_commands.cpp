/*
 * Registers the commands behind the recovery forms and the security-question dialog. Handlers read
 * their arguments from json, call the recovery or security-answer functions and turn the resulting
 * Status into json through answer. The three that set a new password run newPasswordProblem first,
 * so a rejected password never reaches the check of the code, key or answers. Recovery by
 * questions takes two calls: showSecurityQuestions hands out a combination, and recoverWithAnswers
 * takes it back with the answers.
 */
#include "security/recovery_commands.hpp"

#include "command/context.hpp"
#include "security/accounts.hpp"
#include "security/password_rules.hpp"
#include "security/recovery.hpp"
#include "security/security_answers.hpp"
#include "store/vault.hpp"

namespace mw {
namespace {

// The message key is left out when there is no text, so a caller must not count on it being
// present.
json answer(const Status& s) {
  json out = {{"ok", s.ok}};
  if (!s.message.empty()) out["message"] = s.message;
  return out;
}

// An entry that is not a string becomes an empty one instead of being dropped, which keeps
// positions intact: ["a", 5, "b"] gives "a", "", "b", so an answer stays at the index of its
// question. A missing list gives an empty result.
std::vector<std::string> texts(const json& args, const char* name) {
  std::vector<std::string> out;
  for (const json& v : args.value(name, json::array()))
    out.push_back(v.is_string() ? v.get<std::string>() : std::string());
  return out;
}

// A new password on the three recovery forms: the own-password rule, 8 characters, the
// confirmation.
std::optional<std::string> newPasswordProblem(const json& args, std::string_view email) {
  // Returns the first problem found, or nothing when the password may be used. The e-mail matters
  // because the rule refuses a password that contains its name part.
  const std::string password = field(args, "password");
  if (const PasswordVerdict v = vortaPwCheck(password, normalizeEmail(email)); !v.ok)
    return strongerPasswordMessage(v, true);
  if (password.size() < 8) return "New password must be at least 8 characters.";
  if (password != field(args, "confirm")) return "Passwords do not match.";
  return std::nullopt;
}

}  // namespace

void registerRecoveryCommands(CommandRegistry& reg) {
  const ArgType T = ArgType::Text;

  // Open to anyone, since a person who has forgotten the password can't sign in first; the code
  // itself is the proof.
  reg.add({"recoverWithCode", {{"email", T}, {"code", T}, {"password", T}, {"confirm", T}}, Access::anyone(),
           [](const json& args, Context& ctx) {
             if (auto problem = newPasswordProblem(args, field(args, "email"))) return answer(Status::failure(*problem));
             return answer(recoverWithCode(ctx, field(args, "email"), field(args, "code"), field(args, "password")));
           }});

  reg.add({"resetAdminWithOwnerKey", {{"key", T}, {"email", T}, {"password", T}, {"confirm", T}}, Access::anyone(),
           [](const json& args, Context& ctx) {
             if (auto problem = newPasswordProblem(args, field(args, "email"))) return answer(Status::failure(*problem));
             return answer(
                 resetAdminWithOwnerKey(ctx, field(args, "key"), field(args, "email"), field(args, "password")));
           }});

  // "Show my questions": three of the account's questions, drawn at random.
  reg.add({"showSecurityQuestions", {{"email", T}}, Access::anyone(), [](const json& args, Context& ctx) {
             // On success the combination goes out with the questions and has to come back
             // unchanged in recoverWithAnswers, as it says which draw the answers belong to.
             QuestionDraw d = drawSecurityQuestions(ctx, field(args, "email"));
             if (!d.status) return answer(d.status);
             return json{{"ok", true}, {"combination", d.combination}, {"questions", d.questions}};
           }});

  reg.add({"recoverWithAnswers",
           {{"email", T}, {"combination", T}, {"answers", ArgType::List}, {"password", T}, {"confirm", T}},
           Access::anyone(), [](const json& args, Context& ctx) {
             if (auto problem = newPasswordProblem(args, field(args, "email"))) return answer(Status::failure(*problem));
             return answer(recoverWithAnswers(ctx, field(args, "email"), field(args, "combination"),
                                              texts(args, "answers"), field(args, "password")));
           }});

  // Asks for Access::unlocked, while the lookup below is content with Access::signedIn.
  reg.add({"vortaSetSecurityAnswers", {{"questions", ArgType::List}, {"answers", ArgType::List}},
           Access::unlocked(), [](const json& args, Context& ctx) {
             return answer(setSecurityAnswers(ctx, texts(args, "questions"), texts(args, "answers")));
           }});

  // The signed-in person's questions, for the dialog, and whether the answers lock the data key.
  reg.add({"vortaHasSecurityLock", {}, Access::signedIn(), [](const json&, Context& ctx) {
             json auth = loadAuthDb(ctx);
             // Dereferencing userId relies on Access::signedIn; with a looser access rule it could
             // be empty. If the account is not found, the questions come back as an empty list.
             const json* user = findUser(auth, *ctx.session().userId);
             return json{{"hasLock", hasSecurityLock(ctx, *ctx.session().userId)},
                         {"questions", user ? user->value("securityQuestions", json::array()) : json::array()},
                         {"choices", securityQuestions()}};
           }});
}

}  // namespace mw
