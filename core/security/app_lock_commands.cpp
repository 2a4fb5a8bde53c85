/*
 * Offers the PIN screen's operations as commands and turns their results into JSON. Each handler
 * calls one app-lock function; answer and lockAnswer shape the results of the actions, while the
 * session watcher builds its own object. No state is kept here.
 */
#include "security/app_lock_commands.hpp"

#include "command/context.hpp"
#include "security/accounts.hpp"
#include "security/app_lock.hpp"

namespace mw {
namespace {

// The message is left out when empty, so callers must not count on it: a plain success gives just
// {"ok": true}.
json answer(const Status& s) {
  json out = {{"ok", s.ok}};
  if (!s.message.empty()) out["message"] = s.message;
  return out;
}

json lockAnswer(const LockAnswer& a) {
  json out = answer(a.status);
  if (!a.title.empty()) out["title"] = a.title;
  // Both flags are present even when false, unlike title and message.
  out["signedOut"] = a.signedOut;
  out["reload"] = a.reload;
  return out;
}

}  // namespace

void registerAppLockCommands(CommandRegistry& reg) {
  const ArgType T = ArgType::Text;
  // Every lock-screen command checks the signed-in person itself: the registry's session check
  // refuses everything else while the screen is up.
  reg.add({"lockApp", {}, Access::anyone(), [](const json&, Context& ctx) { return answer(lockApp(ctx)); }});
  reg.add({"unlockApp", {{"pin", T}}, Access::anyone(),
           [](const json& args, Context& ctx) { return lockAnswer(unlockApp(ctx, field(args, "pin"))); }});
  reg.add({"verifyPasswordForPinReset", {{"password", T}}, Access::anyone(), [](const json& args, Context& ctx) {
             return answer(verifyPasswordForPinReset(ctx, field(args, "password")));
           }});
  reg.add({"saveNewPin", {{"password", T}, {"pin", T}, {"confirm", T}}, Access::anyone(),
           [](const json& args, Context& ctx) {
             return answer(saveNewPin(ctx, field(args, "password"), field(args, "pin"), field(args, "confirm")));
           }});
  // Answers with a state instead of ok, because being locked or signed out is a result here, not a
  // failure.
  reg.add({"watchSession", {}, Access::anyone(), [](const json&, Context& ctx) {
             const WatchAnswer w = watchSession(ctx);
             json out = {{"state", w.state}, {"reload", w.reload}};
             if (!w.title.empty()) out["title"] = w.title;
             if (!w.message.empty()) out["message"] = w.message;
             return out;
           }});
}

}  // namespace mw
