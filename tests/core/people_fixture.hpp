#pragma once
// A workspace made through the real set-up, people signed in through the real sign-in, and the
// client, professional and family commands called as the UI calls them.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "security/sign_in.hpp"
#include "store/memory_store.hpp"
#include "util/time_text.hpp"

namespace mw {

inline const char* kOwnerPassword = "Quiet-Harbor-Lamp-42!";
inline const char* kTempPassword = "temporary-pw";

class PeopleTest : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parseIsoTime("2026-06-15T12:00:00Z"));
  std::unique_ptr<Core> core = [this] {
    CoreConfig config;
    config.store = std::make_unique<MemoryStore>();
    config.clock = clock;
    config.random = std::make_shared<SeededRandom>(7);
    return std::make_unique<Core>(std::move(config));
  }();

  // "solo", "teacher" or "clinic": the owner "Ana Ruiz" <ana@example.org> signed in.
  void setUp(const std::string& kind) {
    json questions = json::array(), answers = json::array();
    for (int i = 0; i < 7; ++i) {
      questions.push_back("Question " + std::to_string(i));
      answers.push_back("answer " + std::to_string(i));
    }
    json made = call("setupInstallation", {{"kind", kind},         {"name", "Ana Ruiz"},    {"email", "ana@example.org"},
                                           {"password", kOwnerPassword}, {"confirm", kOwnerPassword}, {"pin", "24680"},
                                           {"questions", questions}, {"answers", answers}});
    ASSERT_TRUE(made["ok"].get<bool>()) << made.dump();
    signIn("ana@example.org", kOwnerPassword);
  }

  void signIn(const std::string& email, const std::string& password) {
    core->withContext([&](Context& ctx) {
      closeOpenSession(ctx);
      SignInAnswer a = signInWithForm(ctx, email, password);
      ASSERT_TRUE(a.status) << email << ": " << a.status.message;
      ASSERT_TRUE(a.choices.empty()) << email << " has several accounts";
    });
  }

  // The command's answer; a refused call (argument or access check) fails the test.
  json call(const std::string& name, json args = json::object()) {
    Outcome o = core->call(name, std::move(args));
    EXPECT_TRUE(o.ok) << name << ": " << o.error;
    return o.value;
  }
  // The error text of a call the registry refuses (arguments or access), "" when it ran.
  std::string refusal(const std::string& name, json args = json::object()) { return core->call(name, std::move(args)).error; }
  // A call that must succeed with ok true.
  json ok(const std::string& name, json args = json::object()) {
    json r = call(name, std::move(args));
    EXPECT_EQ(r.value("ok", true), true) << name << ": " << r.dump();
    return r;
  }

  json db() {
    json copy;
    core->withContext([&](Context& ctx) { copy = loadDB(ctx); });
    return copy;
  }
  json users() {
    json copy;
    core->withContext([&](Context& ctx) { copy = loadAuthDb(ctx)["users"]; });
    return copy;
  }
  json audit() {
    json copy;
    core->withContext([&](Context& ctx) { copy = loadAudit(ctx); });
    return copy;
  }
  // The details of every audit entry with this action, oldest first.
  std::vector<std::string> auditDetails(const std::string& action) {
    std::vector<std::string> out;
    const json log = audit();
    for (const auto& e : log)
      if (e["action"] == action) out.push_back(e.value("details", ""));
    return out;
  }
  void edit(const std::function<void(json&)>& change) {
    core->withContext([&](Context& ctx) { ASSERT_TRUE(changeDB(ctx, change)); });
  }

  json client(const std::string& id) {
    const json all = db();
    for (const auto& c : all["children"])
      if (c["id"] == id) return c;
    return nullptr;
  }
  json user(const std::string& email, const std::string& role = "") {
    const json all = users();
    for (const auto& u : all)
      if (u["email"] == email && (role.empty() || u["role"] == role)) return u;
    return nullptr;
  }
  std::string myProfessionalId() {
    std::string id;
    core->withContext([&](Context& ctx) {
      json auth = loadAuthDb(ctx);
      if (const json* me = findUser(auth, *ctx.session().userId)) id = field(*me, "professionalId");
    });
    return id;
  }

  // A client added on the client form with today as its next session, so it shows on Home.
  std::string addClient(json fields) {
    if (!fields.contains("nextSession")) fields["nextSession"] = localDate(clock->nowMs());
    json r = ok("createChild", fields);
    return r.value("clientId", "");
  }

  std::vector<std::string> homeNames(json args = json::object()) {
    std::vector<std::string> names;
    const json home = call("renderChildren", args);
    for (const auto& c : home["cards"]) names.push_back(c["name"]);
    return names;
  }
};

}  // namespace mw
