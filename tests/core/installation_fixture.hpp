#pragma once
// A solo installation made through the real set-up on an SQLite file, so the program can be
// closed and started again on the same data, with a clock the test moves. The owner Ana has a
// colleague Bo, so a test can see that one person's recovery leaves everyone else's key alone.
#include <gtest/gtest.h>

#include "app/core.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "security/key_lock_queue.hpp"
#include "security/key_store.hpp"
#include "security/security_answers.hpp"
#include "store/vault.hpp"
#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"
#include "util/time_text.hpp"

namespace mw {

inline const std::string kAnaPassword = "Quiet-Harbor-Lamp-42!";
inline const std::string kBoPassword = "Bo rides 3 bikes to work!";
inline const std::string kAnaPin = "24680";

class InstallationTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parseIsoTime("2026-05-04T08:00:00Z"));
  std::unique_ptr<Core> core;
  std::string recoveryCode, ownerKey, anaId, boId;
  // The seven questions in the set-up's order, and Ana's answers to them.
  std::vector<std::string> answers = {"Rex",        "Lisbon",    "Da Silva", "Fiat Uno",
                                      "St. Mary's", "Little Bo", "Joana"};

  // The program closed and started again: the data starts locked.
  void start() {
    core.reset();
    std::string error;
    auto store = SqliteStore::open(dir.path() / "store.sqlite3", &error);
    ASSERT_TRUE(store) << error;
    CoreConfig config;
    config.store = std::move(store);
    config.clock = clock;
    core = std::make_unique<Core>(std::move(config));
  }

  void SetUp() override {
    start();
    json made = call("setupInstallation", {{"kind", "solo"},
                                           {"name", "Ana Ruiz"},
                                           {"email", "ana@example.org"},
                                           {"password", kAnaPassword},
                                           {"confirm", kAnaPassword},
                                           {"pin", kAnaPin},
                                           {"questions", securityQuestions()},
                                           {"answers", answers}});
    ASSERT_EQ(made["ok"], true) << made.dump();
    recoveryCode = made["credentials"]["recoveryCode"];
    ownerKey = made["ownerKey"];
    ASSERT_EQ(signIn("ana@example.org", kAnaPassword)["ok"], true);
    core->withContext([&](Context& ctx) {
      anaId = *ctx.session().userId;
      NewAccount bo;
      bo.email = "bo@example.org";
      bo.password = kBoPassword;
      bo.role = "professional";
      bo.orgId = ctx.session().orgId;
      CreatedAccount c = createUser(ctx, bo);
      ASSERT_TRUE(c.status) << c.status.message;
      boId = c.user["id"];
    });
    call("logout");
    start();
  }

  json call(const std::string& name, json args = json::object()) {
    Outcome o = core->call(name, std::move(args));
    EXPECT_TRUE(o.ok) << name << ": " << o.error;
    return o.value;
  }
  json signIn(const std::string& email, const std::string& password) {
    return call("signIn", {{"email", email}, {"password", password}});
  }
  // Signs in from a fresh start and answers whether that opened the client data; signs out again.
  bool opensTheData(const std::string& email, const std::string& password) {
    start();
    const json a = signIn(email, password);
    const bool opened = a["ok"] == true && call("vaultState")["locked"] == false;
    if (a["ok"] == true) call("logout");
    return opened;
  }
  // The key store once the answer locks asked for are made.
  json keyStore() {
    json ks;
    core->withContext([&](Context& ctx) {
      ctx.state<KeyLockQueue>().wait();
      ks = *readKeyStore(ctx);
    });
    return ks;
  }
  // The actions and details of the audit log (opened by the next sign-in when locked).
  std::vector<std::pair<std::string, std::string>> auditLines() {
    std::vector<std::pair<std::string, std::string>> out;
    core->withContext([&](Context& ctx) {
      for (const json& e : loadAudit(ctx)) out.emplace_back(e["action"], e["details"]);
    });
    return out;
  }
};

}  // namespace mw
