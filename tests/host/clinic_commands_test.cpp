// The seven clinic commands as the UI reaches them through the bridge: argument checks, the
// refusals that come before any network work, and the answers that need no hub. Nothing here
// leaves this computer: the only address used is loopback, and no hub is started.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <map>

#include "bridge.hpp"
#include "clinic_core.hpp"
#include "signed_in.hpp"
#include "store/memory_store.hpp"

namespace mw::host {
namespace {

// Drives the bridge with commands by name and JSON arguments and checks the outcome each one hands
// back. The fixture owns a core on a memory store, a shell that refuses or drops whatever it is
// asked, and a bridge over both; its setup signs in an administrator, so access is not what stops
// the fixture's tests. The access tests build their own core and bridge instead, because they
// start with nobody signed in. Where a refusal must come before network work, the call is aimed at
// a local listener's port, and the listener is asked afterwards whether a connection is waiting.
class QuietShell final : public Shell {
 public:
  std::string mode() const override { return "browser"; }
  // Answers through the callback before returning, with no path and a text, so whoever waits for
  // the dialog is not left hanging.
  void saveDialog(const std::string&, const std::string&, const std::string&,
                  std::function<void(std::optional<std::string>, std::optional<std::string>)> done) override {
    done(std::nullopt, std::string("no dialog"));
  }
  Status openUrl(const std::string&) override { return Status::failure("no"); }
  Status holdClose(bool) override { return Status::failure("no"); }
  Status destroyWindow() override { return Status::failure("no"); }
  // Events are dropped: these tests judge a command by its outcome alone.
  void emit(const std::string&, const json&) override {}
};

// A loopback listener that never answers, to see whether a command opened a connection.
class Witness {
 public:
  // The checks here are the EXPECT kind because a fatal gtest assertion returns from its function,
  // which a constructor does not allow.
  Witness() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in sa is still zero, so the system picks a free one and test runs side by side do
    // not collide.
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_EQ(listen(fd_, 8), 0);
    socklen_t len = sizeof sa;
    // Reads back the address the system chose; without it the port would stay 0 and callers would
    // have nothing to aim at.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
  }
  ~Witness() { close(fd_); }
  // The system completes a connection to a listening socket by itself, so it shows here as
  // readable though nobody accepts it. Nothing takes it off the queue, so asking again gives the
  // same answer. With the default of 0 the call looks once and returns.
  bool connectionWaiting(int waitMs = 0) const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, waitMs) > 0;
  }
  uint16_t port = 0;

 private:
  int fd_ = -1;
};

class ClinicCommands : public ::testing::Test {
 protected:
  // The clinic network is a signed-in staff member's.
  void SetUp() override { test::signInFirstAdministrator(core); }

  Outcome invoke(const std::string& name, const json& args) {
    // The promise is shared with the callback because this function can give up after 15 seconds;
    // an answer that comes later must still find a live promise to set.
    auto done = std::make_shared<std::promise<Outcome>>();
    auto result = done->get_future();
    bridge.invoke(name, args, [done](Outcome o) { done->set_value(std::move(o)); });
    if (result.wait_for(std::chrono::seconds(15)) != std::future_status::ready)
      return Outcome::failure("no answer in time");
    return result.get();
  }

  // Declared before the bridge, which is built from the core and the shell: members are destroyed
  // in reverse order, so the bridge goes first.
  Core core{CoreConfig{std::make_unique<MemoryStore>()}};
  QuietShell shell;
  Bridge bridge{core, shell, HostSettings{}};
};

TEST_F(ClinicCommands, AMissingOrWrongArgumentIsNamedAndNothingRuns) {
  Witness witness;
  // Everything a good clinic_call needs except the timeout. The port is the listener's own, so a
  // call that slipped past its checks would be seen.
  const json to = {{"addr", "127.0.0.1"}, {"port", witness.port}, {"body", "aGk="}};
  // Keys in extra replace those in the copy, so a case spoils one argument and leaves the rest
  // good: a port of 70000 takes the place of the listener's port.
  auto with = [&](json extra) {
    json a = to;
    a.update(extra);
    return a;
  };
  json withoutTimeout = to;
  // Each case has one fault, so the expected text can only be about that argument. Port -1 and
  // port 70000 get different texts: the first is not zero or more, the second is but lies above
  // 65535. A null body counts as missing, not as a wrong type, and 1.5 is a number but not a whole
  // one.
  const std::tuple<const char*, json, const char*> cases[] = {
      {"clinic_call", withoutTimeout, "missing argument `timeoutMs`"},
      {"clinic_call", with({{"timeoutMs", "1000"}}), "argument `timeoutMs` must be a whole number of zero or more"},
      {"clinic_call", with({{"timeoutMs", 1000}, {"addr", 127}}), "argument `addr` must be a text"},
      {"clinic_call", with({{"timeoutMs", 1000}, {"port", 70000}}),
       "argument `port` must be a whole number from 0 to 65535"},
      {"clinic_call", with({{"timeoutMs", 1000}, {"port", -1}}),
       "argument `port` must be a whole number of zero or more"},
      {"clinic_call", with({{"timeoutMs", 1000}, {"body", nullptr}}), "missing argument `body`"},
      {"clinic_hub_start", {{"port", 47400}}, "missing argument `tag`"},
      {"clinic_hub_start", {{"port", "47400"}, {"tag", "t"}}, "argument `port` must be a whole number of zero or more"},
      {"clinic_hub_start", {{"port", 65536}, {"tag", "t"}}, "argument `port` must be a whole number from 0 to 65535"},
      {"clinic_hub_reply", {{"id", 1}}, "missing argument `body`"},
      {"clinic_hub_reply", {{"id", -3}, {"body", ""}}, "argument `id` must be a whole number of zero or more"},
      {"clinic_hub_reply", {{"id", 1.5}, {"body", ""}}, "argument `id` must be a whole number of zero or more"},
      {"clinic_discover", {{"tag", "t"}}, "missing argument `port`"},
      {"clinic_discover", {{"port", 47400}, {"tag", false}}, "argument `tag` must be a text"},
  };
  for (const auto& [name, args, error] : cases) {
    auto o = invoke(name, args);
    EXPECT_FALSE(o.ok) << name << " " << args.dump();
    EXPECT_EQ(o.error, error) << name << " " << args.dump();
  }
  EXPECT_FALSE(witness.connectionWaiting()) << "no refused call reached the network";
}

// Reproduced: with nobody signed in, clinic_hub_start opened a hub on the network, and any
// signed-in parent could too. Every clinic operation needs a signed-in staff member, checked
// after the arguments and before any network work.
TEST(ClinicCommandsAccess, NeedASignedInStaffMember) {
  // A plain test with its own core, since the fixture would already have signed someone in.
  Core core{CoreConfig{std::make_unique<MemoryStore>()}};
  QuietShell shell;
  Bridge bridge{core, shell, HostSettings{}};
  auto invoke = [&](const std::string& name, const json& args) {
    std::promise<Outcome> done;
    bridge.invoke(name, args, [&done](Outcome o) { done.set_value(std::move(o)); });
    return done.get_future().get();
  };
  Witness witness;
  // The arguments are all valid. A faulty one would be refused for itself first, and the access
  // rule would not be reached.
  const std::pair<const char*, json> calls[] = {
      {"clinic_hub_start", {{"port", 0}, {"tag", "t"}}},
      {"clinic_hub_stop", json::object()},
      {"clinic_hub_reply", {{"id", 1}, {"body", "aGk="}}},
      {"clinic_call", {{"addr", "127.0.0.1"}, {"port", witness.port}, {"body", "aGk="}, {"timeoutMs", 500}}},
      {"clinic_discover", {{"port", 47400}, {"tag", "t"}}},
      {"clinic_lan_addrs", json::object()},
      {"clinic_wifi_security", json::object()},
  };
  auto refusedAll = [&](const char* words) {
    for (const auto& [name, args] : calls) {
      Outcome o = invoke(name, args);
      EXPECT_FALSE(o.ok) << name;
      EXPECT_EQ(o.error, words) << name;
    }
  };
  refusedAll("Please sign in first.");

  // A parent is signed in: still not theirs.
  test::signInFirstAdministrator(core);
  // An administrator has to be signed in to create the parent, who then takes over the session.
  // signInAs is given only the e-mail, so the account gets the shared test password.
  Outcome parent = core.call("createUser", {{"name", "Eva"}, {"role", "parent"}, {"email", "eva@example.org"},
                                            {"password", test::kStaffPassword}});
  // The core's own verdict is the ok inside the value, so that is the one checked, with a missing
  // one read as false.
  ASSERT_TRUE(parent.value.value("ok", false)) << parent.error << parent.value.dump();
  ASSERT_TRUE(core.call("logout").ok);
  test::signInAs(core, "eva@example.org");
  refusedAll("Your role does not allow this.");
  // Waits 200 ms, so a connection opened late by work on another thread would still be noticed.
  EXPECT_FALSE(witness.connectionWaiting(200)) << "no refused call reached the network";
}

// Every host operation, with who may call it: the window's own operations work before sign-in
// (the start panels need them); writing files and the clinic network need a signed-in staff
// member. A new operation is added here with its level on purpose.
TEST(HostOperations, EachStatesWhoMayCallIt) {
  Core core{CoreConfig{std::make_unique<MemoryStore>()}};
  QuietShell shell;
  Bridge bridge{core, shell, HostSettings{}};
  // Compared as a list, so the order of the roles counts as well as their names.
  const std::vector<std::string> staff = {"admin", "professional", "teacher"};
  std::map<std::string, std::pair<Access::Level, std::vector<std::string>>> expected;
  for (const char* op : {"app.version", "app.ready", "paths.documentDir", "dialog.save", "opener.openUrl",
                         "window.holdClose", "window.destroy", "biometric.status", "biometric.authenticate",
                         "biometric.setData", "biometric.getData", "biometric.removeData"})
    expected[op] = {Access::Level::Anyone, {}};
  for (const char* op : {"fs.writeFile", "clinic_hub_start", "clinic_hub_stop", "clinic_hub_reply", "clinic_lan_addrs",
                         "clinic_call", "clinic_discover", "clinic_wifi_security"})
    expected[op] = {Access::Level::SignedIn, staff};
  std::map<std::string, std::pair<Access::Level, std::vector<std::string>>> actual;
  // Copied into a sorted map so the order in which the bridge keeps its operations does not
  // matter. The comparison works both ways: an operation added, removed or given another level or
  // role list fails the test.
  for (const auto& [name, op] : bridge.operations()) actual[name] = {op.access.level, op.access.roles};
  ASSERT_FALSE(actual.empty());
  EXPECT_EQ(actual, expected);
}

TEST_F(ClinicCommands, ABodyThatIsNotBase64IsRefusedBeforeAnyConnection) {
  Witness witness;
  // The body has four characters, a length Base64 allows, so it is the exclamation mark that gets
  // it refused.
  auto o = invoke("clinic_call", {{"addr", "127.0.0.1"}, {"port", witness.port}, {"body", "a!=="}, {"timeoutMs", 500}});
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "bad base64");
  EXPECT_FALSE(witness.connectionWaiting());

  // The same call with a good body does reach it, so the witness would have seen one.
  o = invoke("clinic_call", {{"addr", "127.0.0.1"}, {"port", witness.port}, {"body", "aGk="}, {"timeoutMs", 500}});
  EXPECT_FALSE(o.ok) << "nobody answers";
  // The caller has given up by now, but its connection still waits in the listener's queue.
  EXPECT_TRUE(witness.connectionWaiting());
}

TEST_F(ClinicCommands, RepliesAndStopsWithoutAHub) {
  auto unknown = invoke("clinic_hub_reply", {{"id", 5}, {"body", "AAAA"}});
  EXPECT_EQ(unknown.error, "too late");
  // Id 5 is as unknown as before, yet the answer is about the body: it is decoded before the id is
  // looked up.
  auto bad = invoke("clinic_hub_reply", {{"id", 5}, {"body", "@@@@"}});
  EXPECT_EQ(bad.error, "bad base64");
  auto stopped = invoke("clinic_hub_stop", json::object());
  EXPECT_TRUE(stopped.ok) << "stopping when no hub runs also succeeds";
  EXPECT_TRUE(stopped.value.is_null());
}

TEST_F(ClinicCommands, OnlyTheExactNamesAreClinicCommands) {
  // One letter too many, one too few, a capital, and hyphens for underscores: a match by prefix or
  // without regard to case would let one of them through.
  for (const char* name : {"clinic_hub_starts", "clinic_hub_sto", "Clinic_hub_stop", "clinic-hub-stop"}) {
    auto o = invoke(name, json::object());
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "unknown command `" + std::string(name) + "`") << "left to the core, which has none";
  }
}

TEST_F(ClinicCommands, NetworkFactsAnswerInTheirForms) {
  auto wifi = invoke("clinic_wifi_security", json::object());
  ASSERT_TRUE(wifi.ok) << wifi.error;
  // The answer depends on the computer running the test, so only membership of the four words can
  // be checked.
  EXPECT_TRUE(wifi.value == "secure" || wifi.value == "open" || wifi.value == "wired" || wifi.value == "unknown")
      << wifi.value;

  auto addresses = invoke("clinic_lan_addrs", json::object());
  ASSERT_TRUE(addresses.ok) << addresses.error;
  ASSERT_TRUE(addresses.value.is_array());
  // An empty list passes too, as on a computer with no network.
  EXPECT_LE(addresses.value.size(), 4u);
  for (const auto& a : addresses.value) {
    auto parsed = clinic::parseClinicAddress(a.get<std::string>());
    EXPECT_TRUE(parsed) << a;
    // Needs its own check because parseClinicAddress accepts loopback. Searching backwards from
    // position 0 finds the text only at the very start.
    EXPECT_NE(a.get<std::string>().rfind("127.", 0), 0u) << "loopback is never offered";
  }
}

}  // namespace
}  // namespace mw::host
