/*
 * Creates and signs in accounts through Core's commands, failing the running test when a command
 * does not succeed.
 */
#include "signed_in.hpp"

#include <gtest/gtest.h>

namespace mw::test {

void signInFirstAdministrator(Core& core) {
  Outcome made = core.call("createUser", {{"email", "staff@example.org"},
                                          {"password", kStaffPassword},
                                          {"role", "admin"},
                                          {"name", "Sam Staff"}});
  // Both the outcome and the "ok" field in its value must be true; a missing field counts as
  // false. ASSERT_TRUE leaves only this function, so the caller carries on.
  ASSERT_TRUE(made.ok && made.value.value("ok", false)) << made.error << made.value.dump();
  signInAs(core, "staff@example.org");
}

void signInAs(Core& core, const std::string& email) {
  Outcome in = core.call("signIn", {{"email", email}, {"password", kStaffPassword}});
  ASSERT_TRUE(in.ok && in.value.value("ok", false)) << email << ": " << in.error << in.value.dump();
}

}  // namespace mw::test
