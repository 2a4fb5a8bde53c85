// The biometric layer on Linux: the bridge says "unavailable" and refuses every other
// operation with one text, after checking its arguments, so the UI offers nothing biometric.
#include <gtest/gtest.h>

#include <future>

#include "biometrics.hpp"
#include "bridge.hpp"
#include "store/memory_store.hpp"

namespace mw::host {
namespace {

// Stands in for the desktop window the bridge requires. Its operations report failure at once, and
// saveDialog still calls done, so a waiting caller gets an answer.
class NoWindowShell final : public Shell {
 public:
  std::string mode() const override { return "browser"; }
  void saveDialog(const std::string&, const std::string&, const std::string&,
                  std::function<void(std::optional<std::string>, std::optional<std::string>)> done) override {
    done(std::nullopt, std::string("no dialog"));
  }
  Status openUrl(const std::string&) override { return Status::failure("no"); }
  Status holdClose(bool) override { return Status::failure("no"); }
  Status destroyWindow() override { return Status::failure("no"); }
  void emit(const std::string&, const json&) override {}
};

class BiometricsTest : public ::testing::Test {
 protected:
  // The order of these members matters: the bridge is built from core and shell, so they come
  // first and are destroyed after it.
  Core core{CoreConfig{std::make_unique<MemoryStore>()}};
  NoWindowShell shell;
  Bridge bridge{core, shell, HostSettings{}};

  // Turns the bridge's callback into a return value. Capturing done by reference relies on the
  // answer coming before this function returns; an operation that never answered would block the
  // test in get().
  Outcome invoke(const std::string& name, const json& args) {
    std::promise<Outcome> done;
    auto result = done.get_future();
    bridge.invoke(name, args, [&done](Outcome o) { done.set_value(std::move(o)); });
    return result.get();  // every biometric operation answers before invoke returns
  }
};

TEST_F(BiometricsTest, TheLinuxLayerIsUnavailable) {
  const BiometricAvailability a = platformBiometrics()->availability();
  EXPECT_FALSE(a.available);
  EXPECT_EQ(a.error, "unavailable");
  EXPECT_TRUE(a.method.empty());

  // Asking for the status succeeds even without biometrics: the outcome is ok and the
  // unavailability is data inside its value.
  Outcome status = invoke("biometric.status", json::object());
  ASSERT_TRUE(status.ok);
  // The whole object is compared, so an extra field would fail the test. The outer parentheses
  // keep the macro from splitting the braces at their commas.
  EXPECT_EQ(status.value, (json{{"isAvailable", false}, {"error", "unavailable"}}));
}

TEST_F(BiometricsTest, EveryOtherOperationIsRefusedAfterItsArgumentCheck) {
  // The arguments are complete and well formed, so the refusal below cannot come from the argument
  // check.
  const std::vector<std::pair<std::string, json>> calls = {
      {"biometric.authenticate", {{"reason", "Unlock Merrowind"}, {"cancelTitle", "Use PIN"}, {"allowDevicePassword", true}}},
      {"biometric.setData", {{"name", "pw_usr_1"}, {"value", "a password"}}},
      {"biometric.getData", {{"name", "pw_usr_1"}, {"reason", "Sign in to Merrowind"}, {"cancelTitle", "Use password"}}},
      {"biometric.removeData", {{"name", "pw_usr_1"}}},
  };
  ASSERT_FALSE(calls.empty());
  for (const auto& [name, args] : calls) {
    Outcome o = invoke(name, args);
    EXPECT_FALSE(o.ok) << name;
    EXPECT_EQ(o.error, kBiometricUnavailable) << name;
  }
  // The faulty arguments are reported instead of the unavailable text, which shows that the check
  // runs first. A name with a path in it, such as ../pw, is turned away at that point.
  EXPECT_EQ(invoke("biometric.authenticate", json::object()).error, "missing argument `reason`");
  EXPECT_EQ(invoke("biometric.setData", {{"name", "../pw"}, {"value", "x"}}).error,
            "argument `name` is not a secret's name");
}

TEST(SecretNames, LettersDigitsAndDashesOnly) {
  // Underscores pass as well as letters, digits and dashes. Empty names, dots, slashes and spaces
  // do not, and the length limit lies at 64: 64 letters pass and 65 fail.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"pw_usr_lx3k9a2b", true}, {"pw-1", true}, {"", false}, {"../pw", false}, {"pw usr", false},
      {std::string(64, 'a'), true}, {std::string(65, 'a'), false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(validSecretName(name), ok) << name;
}

}  // namespace
}  // namespace mw::host
