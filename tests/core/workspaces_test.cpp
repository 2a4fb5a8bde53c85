/*
 * Drives a core built on an in-memory store, a hand-set clock and a seeded random source, and
 * checks who may see, change or cover clients in a workspace. The fixture seeds a clinic and a
 * private practice and signs in an administrator. Tests then adjust the session with signIn and
 * the data with edit. Rules are reached in two ways: directly as functions inside withContext, or
 * by command name through core->call. Database, session and audit log all live in the one core, so
 * each step sees what earlier steps of its test left behind.
 */
#include <gtest/gtest.h>

#include <set>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "records/workspaces.hpp"
#include "security/audit.hpp"
#include "store/memory_store.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// The LL makes the product 64-bit. One day is 86,400,000 ms and fits in 32 bits, but the 31 days
// used below are 2,678,400,000 ms, which do not.
constexpr int64_t kDay = 24LL * 60 * 60 * 1000;

class WorkspacesTest : public ::testing::Test {
 protected:
  // Declared before core because members are initialised in order and core's initialiser copies
  // this pointer. The fixture and the core then share one clock, so expected expiries can be
  // worked out from clock->nowMs().
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parseIsoTime("2026-06-15T12:00:00Z"));
  std::unique_ptr<Core> core = [this] {
    CoreConfig config;
    config.store = std::make_unique<MemoryStore>();
    config.clock = clock;
    // A fixed seed makes the random values the same on every run.
    config.random = std::make_shared<SeededRandom>(1);
    return std::make_unique<Core>(std::move(config));
  }();

  // Also called by hand inside a test to start over, so it assigns whole lists instead of
  // appending to them. Lists it does not name keep their content on such a second call.
  void SetUp() override {
    core->withContext([](Context& ctx) {
      ASSERT_TRUE(changeDB(ctx, [](json& db) {
        db["organizations"] = json::array({{{"id", "org_clinic_1"}, {"name", "Ana's Corporation"}},
                                           {{"id", "org_solo_1"}, {"name", "Ana's Private Practice"}}});
        // p_other is the clinic's only active professional, so making that one record inactive is
        // enough to leave the clinic without any. p_solo bears the signed-in user's e-mail but
        // belongs to the other workspace.
        db["professionals"] = json::array({
            {{"id", "p_other"}, {"orgId", "org_clinic_1"}, {"name", "Bo"}, {"role", "SLP"}, {"email", "bo@x.org"},
             {"status", "active"}},
            {{"id", "p_solo"}, {"orgId", "org_solo_1"}, {"name", "Ana"}, {"role", "SLP"}, {"email", "ana@x.org"},
             {"status", "active"}},
        });
        // c1 is the clinic's client and is assigned to somebody other than the administrator,
        // which is the view-only situation. c2 is the counterpart in the private practice.
        db["children"] = json::array({
            {{"id", "c1"}, {"orgId", "org_clinic_1"}, {"name", "Zoë Lind"}, {"caseNumber", "2026-0001"},
             {"assignedProfessionals", {"p_other"}}, {"status", "active"}},
            {{"id", "c2"}, {"orgId", "org_solo_1"}, {"name", "Max"}, {"assignedProfessionals", {"p_solo"}},
             {"status", "active"}},
        });
      }));
    });
    signIn("usr_admin", "admin", "org_clinic_1");
  }

  // Overwrites the identity fields of the current session without any password step. Leaving out
  // profId clears the professional id, so one from an earlier sign-in cannot carry over. The
  // e-mail has a capital A on purpose of comparison with records that spell it differently.
  void signIn(const std::string& id, const std::string& role, const std::string& org,
              std::optional<std::string> profId = std::nullopt) {
    core->withContext([&](Context& ctx) {
      Session& s = ctx.session();
      s.userId = id;
      s.role = role;
      s.name = "Ana";
      s.email = "Ana@x.org";
      s.orgId = org;
      s.professionalId = profId;
    });
  }

  void edit(const std::function<void(json&)>& change) {
    core->withContext([&](Context& ctx) { ASSERT_TRUE(changeDB(ctx, change)); });
  }

  // Asks the rule for the session signed in at that moment. The child must exist, because the
  // result of findById is dereferenced unchecked. The answer leaves the lambda through a captured
  // local.
  bool viewOnly(const std::string& childId) {
    bool answer = false;
    core->withContext([&](Context& ctx) { answer = clinicAdminViewOnly(ctx, *findById(listOf(loadDB(ctx), "children"), childId)); });
    return answer;
  }

  // Returns a copy, so a test can inspect the data after the context has closed. Changes made to
  // it do not reach the store; use edit for those.
  json db() {
    json copy;
    core->withContext([&](Context& ctx) { copy = loadDB(ctx); });
    return copy;
  }
};

TEST(WorkspaceKind, ByIdPrefixAndName) {
  // Rows named org_abc carry no telling id prefix, so their name decides, in any letter case. The
  // org_self_ row shows the id winning: its name begins with "Private", yet it is a family home
  // and not a private practice.
  const std::pair<json, WorkspaceKind> cases[] = {
      {{{"id", "org_clinic_x"}, {"name", "Anything"}}, WorkspaceKind::Clinic},
      {{{"id", "org_abc"}, {"name", "Lakeside CORPORATION"}}, WorkspaceKind::Clinic},
      {{{"id", "org_solo_x"}, {"name", "A"}}, WorkspaceKind::PrivatePractice},
      {{{"id", "org_private_x"}, {"name", "A"}}, WorkspaceKind::PrivatePractice},
      {{{"id", "org_abc"}, {"name", "Speech Practice"}}, WorkspaceKind::PrivatePractice},
      {{{"id", "org_teacher_x"}, {"name", "A"}}, WorkspaceKind::Classroom},
      {{{"id", "org_abc"}, {"name", "Room 4 Classroom"}}, WorkspaceKind::Classroom},
      {{{"id", "org_self_x"}, {"name", "Private — Kim"}}, WorkspaceKind::FamilyHome},
      {{{"id", "org_abc"}, {"name", "Team"}}, WorkspaceKind::Other},
  };
  for (const auto& [org, kind] : cases) EXPECT_EQ(workspaceKind(org), kind) << org.dump();
}

TEST_F(WorkspacesTest, ClinicAdministratorSeesOtherCliniciansClientsViewOnly) {
  EXPECT_TRUE(viewOnly("c1"));
  EXPECT_FALSE(viewOnly("c2")) << "private practices are not affected";

  signIn("usr_prof", "professional", "org_clinic_1", "p_other");
  EXPECT_FALSE(viewOnly("c1")) << "only administrators are ever view-only";
}

// Each case changes one circumstance that lifts the view-only rule for c1. Without the change the
// answer would be true, as the test above shows for the same administrator.
TEST_F(WorkspacesTest, AdministratorWhoIsTheClinicianMayWork) {
  struct Case {
    const char* why;
    std::function<void(json&)> change;
    std::optional<std::string> ownProf;
  };
  const Case cases[] = {
      {"own professional id among the clinicians",
       [](json& d) {
         d["professionals"].push_back({{"id", "p_me"}, {"orgId", "org_clinic_1"}, {"status", "active"}});
         d["children"][0]["assignedProfessionals"].push_back("p_me");
       },
       "p_me"},
      {"a clinician record with the same e-mail",
       [](json& d) {
         d["professionals"].push_back({{"id", "p_mail"}, {"orgId", "org_clinic_1"}, {"email", "ana@X.org"}, {"status", "active"}});
         d["children"][0]["assignedProfessionals"].push_back("p_mail");
       },
       std::nullopt},
      {"a clinician record linked to the account",
       [](json& d) {
         d["professionals"].push_back({{"id", "p_link"}, {"orgId", "org_clinic_1"}, {"userId", "usr_admin"}, {"status", "active"}});
         // Replaces the list instead of adding to it, so the linked record is the only clinician
         // on c1. p_other stays active in the clinic, which keeps the "no other active
         // professional" exception out of play.
         d["children"][0]["assignedProfessionals"] = json::array({"p_link"});
       },
       std::nullopt},
      {"no other active professional in the clinic",
       [](json& d) { d["professionals"][0]["status"] = "inactive"; }, std::nullopt},
      {"an active coverage grant",
       [](json& d) {
         // The grant ends twelve hours after the fixture's noon and is not revoked, so it is in
         // force. No professional record p_me exists in this case; the match rests on the
         // session's professional id alone.
         d["temporaryAccess"].push_back({{"id", "tacc_1"}, {"childId", "c1"}, {"professionalId", "p_me"},
                                         {"expiresAt", "2026-06-16T00:00:00.000Z"}, {"revokedAt", nullptr}});
       },
       "p_me"},
  };
  for (const auto& c : cases) {
    // Restores the organizations, professionals and children. temporaryAccess is not among them,
    // so the case that writes it stands last, where no later case can be exempted by its grant.
    SetUp();  // a fresh database for each case
    signIn("usr_admin", "admin", "org_clinic_1", c.ownProf);
    edit(c.change);
    EXPECT_FALSE(viewOnly("c1")) << c.why;
  }
}

TEST_F(WorkspacesTest, RefusalIsAuditedWithItsText) {
  json refusal;
  // The call both returns the text to show and writes the audit entry, so the two are checked
  // separately below.
  core->withContext([&](Context& ctx) { refusal = refuseViewOnly(ctx, *findById(listOf(loadDB(ctx), "children"), "c1")); });
  EXPECT_EQ(refusal["title"], "👁 View only");
  EXPECT_EQ(refusal["message"], kViewOnlyMessage);
  json log;
  core->withContext([&](Context& ctx) { log = loadAudit(ctx); });
  // Exactly one entry also shows that seeding and signing in through the fixture leave no audit
  // trace.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["action"], "access_denied");
  EXPECT_EQ(log[0]["targetId"], "c1");
  EXPECT_EQ(log[0]["details"], "clinic admin view only: clinical action blocked");
}

TEST_F(WorkspacesTest, GrantingTwiceKeepsOneGrantWithTheLaterExpiry) {
  Outcome first = core->call("grantTemporaryAccess", {{"childId", "c1"}, {"professionalId", "p_other"}, {"expiry", "24h"}});
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value["message"], "Temporary access granted successfully.");
  // The same child and clinician again: the existing grant is updated, not joined by a second. The
  // clock has not moved, so "week" must give now plus seven days in place of the earlier 24 hours,
  // and the new reason is stored.
  Outcome second = core->call("grantTemporaryAccess",
                              {{"childId", "c1"}, {"professionalId", "p_other"}, {"expiry", "week"}, {"reason", "Bo away"}});
  ASSERT_TRUE(second.value["ok"].get<bool>());
  const json grants = db()["temporaryAccess"];
  ASSERT_EQ(grants.size(), 1u);
  EXPECT_EQ(*parseIsoTime(grants[0]["expiresAt"].get<std::string>()), clock->nowMs() + 7 * kDay);
  EXPECT_EQ(grants[0]["reason"], "Bo away");

  // An incomplete form comes back as a message inside the value, unlike a refused role, which the
  // next test reads from error.
  Outcome missing = core->call("grantTemporaryAccess", {{"childId", "c1"}});
  EXPECT_EQ(missing.value["message"], "Please select both a client and a clinician.");
}

TEST_F(WorkspacesTest, OnlyAdministratorsAndTheDelegatorManageCoverage) {
  signIn("usr_prof", "professional", "org_clinic_1", "p_other");
  const char* onlyManagers = "Only administrators or the designated backup delegator can manage coverage.";
  EXPECT_EQ(core->call("listTemporaryAccess", json::object()).error, onlyManagers);
  EXPECT_EQ(core->call("grantTemporaryAccess", {{"childId", "c1"}, {"professionalId", "p_other"}}).error, onlyManagers);
  EXPECT_TRUE(db()["temporaryAccess"].empty());

  // The delegator is named by the account's user id, not by the professional id p_other. The role
  // stays "professional", so this field alone opens coverage to the user.
  edit([](json& d) { d["organizations"][0]["backupDelegatorId"] = "usr_prof"; });
  EXPECT_EQ(core->call("listTemporaryAccess", json::object()).value["ok"], true);
}

TEST_F(WorkspacesTest, RevokedAndExpiredGrantsAreNotListedAndOldOnesArePurged) {
  // Four grants, one for each fate: expired 31 days ago, expired yesterday, still running, and
  // running in a different workspace.
  edit([&](json& d) {
    d["temporaryAccess"] = json::array({
        {{"id", "tacc_old"}, {"childId", "c1"}, {"professionalId", "p_other"}, {"expiresAt", isoTime(clock->nowMs() - 31 * kDay)}},
        {{"id", "tacc_yday"}, {"childId", "c1"}, {"professionalId", "p_other"}, {"expiresAt", isoTime(clock->nowMs() - kDay)}},
        {{"id", "tacc_live"}, {"childId", "c1"}, {"professionalId", "p_other"}, {"expiresAt", isoTime(clock->nowMs() + kDay)}},
        {{"id", "tacc_theirs"}, {"childId", "c_theirs"}, {"professionalId", "p_theirs"}, {"expiresAt", isoTime(clock->nowMs() + kDay)}},
    });
    d["children"].push_back({{"id", "c_theirs"}, {"name", "Theirs"}, {"orgId", "org_clinic_other"}});
  });
  // Another workspace's grant is not this administrator's to revoke.
  EXPECT_EQ(core->call("revokeTemporaryAccess", {{"id", "tacc_theirs"}}).error, "This coverage grant no longer exists.");
  // Index 3 is tacc_theirs. The check holds whether revokedAt is absent or null, since indexing a
  // missing key yields null.
  EXPECT_TRUE(db()["temporaryAccess"][3]["revokedAt"].is_null());
  Outcome revoked = core->call("revokeTemporaryAccess", {{"id", "tacc_live"}});
  ASSERT_TRUE(revoked.value["ok"].get<bool>());
  // Nothing is left to list: two grants have expired, one was just revoked, and the last belongs
  // to another workspace.
  EXPECT_TRUE(core->call("listTemporaryAccess", json::object()).value["grants"].empty());

  core->withContext([](Context& ctx) { purgeExpiredTemporaryAccess(ctx); });
  // Kept in a named value, since looping straight over db()["temporaryAccess"] could leave a
  // reference into a temporary that is already gone.
  const json stored = db();
  json ids = json::array();
  for (const auto& g : stored["temporaryAccess"]) ids.push_back(g["id"]);
  // Only the grant 31 days past its expiry is removed. Yesterday's stays, and so does the revoked
  // one, because revoking marks a record and does not delete it.
  EXPECT_EQ(ids, json::array({"tacc_yday", "tacc_live", "tacc_theirs"}));
}

// Called straight at the core, as a page that bypassed its own buttons would: each role may do
// what its place allows and is refused the rest.
TEST_F(WorkspacesTest, EachRoleIsRefusedWhatItMayNotDo) {
  // Only these texts count as a refusal. A call that gets past the role check and then fails on
  // its arguments, such as an empty workspace name, still counts as allowed.
  const std::set<std::string> refusals = {
      "Please sign in first.", "Your role does not allow this.",
      "Only administrators or the designated backup delegator can manage coverage.",
      "Family accounts cannot make workspaces.", "Only administrators can view the audit log."};
  struct Call {
    const char* name;
    json args;
  };
  const Call calls[] = {
      {"getOrganization", json::object()},
      {"saveOrganization", {{"name", "Renamed"}}},
      {"createSecondAdmin", {{"name", "B"}, {"email", "b@x.org"}, {"password", "short"}, {"confirm", "short"}}},
      {"deleteWorkspace", {{"erase", "no"}, {"password", "x"}, {"confirm", "x"}}},
      {"listTemporaryAccess", json::object()},
      {"createWorkspace", {{"name", ""}}},
      {"auditLogView", json::object()},
      {"shellState", json::object()},
  };
  // Per role, which of the calls above it may make (1) or is refused (0), in that order.
  const std::pair<const char*, std::vector<int>> table[] = {
      {"admin", {1, 1, 1, 1, 1, 1, 1, 1}},
      {"professional", {0, 0, 0, 0, 0, 1, 0, 1}},
      {"teacher", {0, 0, 0, 0, 0, 1, 0, 1}},
      {"parent", {0, 0, 0, 0, 0, 0, 0, 1}},
      {"guardian", {0, 0, 0, 0, 0, 0, 0, 1}},
      {"", {0, 0, 0, 0, 0, 0, 0, 0}},  // nobody signed in
  };
  for (const auto& [role, allowed] : table) {
    if (*role) {
      signIn(std::string("usr_") + role, role, "org_clinic_1");
    } else {
      // signIn would fill in a user id, so the signed-out state is made by replacing the whole
      // session with an empty one.
      core->withContext([](Context& ctx) { ctx.session() = Session{}; });
    }
    for (size_t i = 0; i < std::size(calls); ++i) {
      Outcome o = core->call(calls[i].name, calls[i].args);
      // A refusal can arrive as an error or as a message inside a successful value, so whichever
      // applies is compared. For the professional, only positions 5 and 7, createWorkspace and
      // shellState, must say something outside the set.
      const std::string said = o.ok ? o.value.value("message", "") : o.error;
      const bool refused = refusals.count(said) != 0;
      EXPECT_EQ(!refused, allowed[i] == 1) << (*role ? role : "nobody") << " → " << calls[i].name << ": " << said;
    }
  }
}

TEST_F(WorkspacesTest, FamilyHardUnlockTakesUnlockInAnyCaseAndIsAudited) {
  signIn("usr_kim", "parent", "org_solo_1");
  // Surrounding spaces and letter case are ignored, but the word must be complete: three of these
  // five open the step.
  const std::pair<const char*, bool> cases[] = {{"unlock ", true}, {" UNLOCK", true}, {"Unlock", true}, {"unlok", false}, {"", false}};
  for (auto [typed, opens] : cases)
    EXPECT_EQ(core->call("familyHardUnlock", {{"typed", typed}, {"stepName", "<b>Words</b> — beginning"}}).value["ok"], opens)
        << typed;
  json log;
  core->withContext([&](Context& ctx) { log = loadAudit(ctx); });
  // The three accepted words are logged; the two rejected ones leave no entry.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0]["action"], "step_unlocked_family");
  // The step name was sent with bold tags, and the log holds it without them.
  EXPECT_EQ(log[0]["details"], "Parent/guardian hard unlock: Words — beginning");
}

}  // namespace
}  // namespace mw
