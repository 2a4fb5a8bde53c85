/*
 * Keeps the live therapy session in the context's state and replaces it with a fresh one when the
 * signed-in user id differs.
 */
#include "therapy/runner.hpp"

#include "command/context.hpp"

namespace mw {

TherapySession& therapySession(Context& ctx) {
  auto& s = ctx.state<TherapySession>();
  const std::string me = ctx.session().userId.value_or("");
  if (s.userId != me) {
    s = TherapySession{};
    s.userId = me;
  }
  return s;
}

void clearTherapySession(Context& ctx) {
  auto& s = ctx.state<TherapySession>();
  // Copied first because the reset on the next line wipes it.
  const std::string who = s.userId;
  s = TherapySession{};
  s.userId = who;
}

}  // namespace mw
