// The rights a command declares on the records it names, called straight at the core as the UI
// would call it: for each kind of record, the people who may not act on it are refused with
// their words and nothing is written.
#include <gtest/gtest.h>

#include "data/media_store.hpp"
#include "people_fixture.hpp"
#include "records/record_rights.hpp"
#include "records/workspaces.hpp"

namespace mw {
namespace {

constexpr int64_t kMinute = 60 * 1000;

class RecordRightsTest : public PeopleTest {
 protected:
  // A clinic: Ana (administrator), Bo and Cai (clinicians with sign-ins); Mila is Bo's client
  // with Eva as parent, Tom is Cai's with Fay as parent; Bo covers Tom until tomorrow. Another
  // clinic on the same computer has its own client, clinician, grant and administrator (Ola).
  void SetUp() override {
    setUp("clinic");
    ok("addProfessional", {{"name", "Bo Berg"}, {"email", "bo@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
    ok("addProfessional", {{"name", "Cai Lin"}, {"email", "cai@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
    const json profs = db()["professionals"];
    bo = profs[0]["id"];
    cai = profs[1]["id"];
    mila = addClient({{"name", "Mila"}, {"professionalId", bo}, {"parentEmail", "eva@x.org"}, {"parentCreateLogin", true},
                      {"parentPassword", kTempPassword}});
    tom = addClient({{"name", "Tom"}, {"professionalId", cai}, {"parentEmail", "fay@x.org"}, {"parentCreateLogin", true},
                     {"parentPassword", kTempPassword}});
    ok("grantTemporaryAccess", {{"childId", tom}, {"professionalId", bo}, {"expiry", "24h"}});
    grant = db()["temporaryAccess"][0]["id"];
    eva = user("eva@x.org")["id"];
    edit([&](json& d) {
      d["organizations"].push_back({{"id", "org_clinic_other"}, {"name", "Other Clinic"}});
      d["children"].push_back({{"id", "c_other"}, {"name", "Zed"}, {"orgId", "org_clinic_other"}, {"status", "active"}});
      d["professionals"].push_back({{"id", "p_other"}, {"name", "Pia"}, {"orgId", "org_clinic_other"}, {"status", "active"}});
      d["temporaryAccess"].push_back({{"id", "tacc_other"}, {"childId", "c_other"}, {"professionalId", "p_other"},
                                      {"expiresAt", isoTime(clock->nowMs() + 60 * kMinute)}});
      // Mila's session recording.
      for (auto& c : d["children"])
        if (c["id"] == mila) c["therapySessions"] = json::array({{{"recordingId", "rec_mila_1"}}});
    });
    core->withContext([](Context& ctx) {
      ASSERT_TRUE(saveImageBlob(ctx, "rec_mila_1", "data:audio/webm;base64,AAAA"));
      NewAccount ola;
      ola.email = "ola@other.org";
      ola.password = kTempPassword;
      ola.name = "Ola Other";
      ola.role = "admin";
      ola.orgId = "org_clinic_other";
      ASSERT_TRUE(createUser(ctx, ola).status);
    });
  }

  // The sign-in form's command: it also opens the client data a sign-out locked.
  void signInAs(const std::string& email, const std::string& password) {
    ok("signIn", {{"email", email}, {"password", password}});
  }

  enum class Who { OtherParent, UnassignedClinician, OtherAdmin, TimedOut, Nobody };
  void become(Who who) {
    switch (who) {
      case Who::OtherParent: return signInAs("fay@x.org", kTempPassword);
      case Who::UnassignedClinician: return signInAs("cai@x.org", kTempPassword);
      case Who::OtherAdmin: return signInAs("ola@other.org", kTempPassword);
      case Who::TimedOut:
        signInAs("ana@example.org", kOwnerPassword);
        clock->advance(16 * kMinute);
        return;
      case Who::Nobody: ok("logout"); return;
    }
  }
  static const char* name(Who who) {
    const char* names[] = {"a parent of another family", "an unassigned clinician", "an administrator of another workspace",
                           "a timed-out session", "nobody signed in"};
    return names[int(who)];
  }

  struct Case {
    Who who;
    std::string command;
    json args;
    std::string refusal;
  };
  // Each case refused with its words, and the records, accounts, audit log and media as before.
  void expectRefused(const std::vector<Case>& cases) {
    ASSERT_FALSE(cases.empty());
    for (const auto& c : cases) {
      become(c.who);
      const json before = everything();
      EXPECT_EQ(refusal(c.command, c.args), c.refusal) << name(c.who) << ": " << c.command << " " << c.args.dump();
      EXPECT_EQ(everything(), before) << name(c.who) << ": " << c.command << " wrote something";
    }
  }
  json everything() {
    json all = {{"db", db()}, {"users", users()}, {"audit", audit()}};
    core->withContext([&](Context& ctx) { all["media"] = storedImageBlob(ctx, "rec_mila_1").value_or(""); });
    return all;
  }

  std::string bo, cai, mila, tom, grant, eva;
};

constexpr const char* kEditNo = "You don't have access to edit this record.";
constexpr const char* kDeleteNo = "You don't have access to delete this record.";
constexpr const char* kSeeNo = "You don't have access to this client.";
constexpr const char* kNotAssigned = "You are not assigned to this client. Access denied.";
constexpr const char* kRole = "Your role does not allow this.";
constexpr const char* kTimedOut = "Your session has timed out. Please sign in again.";
constexpr const char* kSignIn = "Please sign in first.";

TEST_F(RecordRightsTest, AClientIsRefusedToWhoeverMayNotActOnIt) {
  expectRefused({
      {Who::OtherParent, "getClient", {{"id", mila}}, kEditNo},
      {Who::OtherParent, "updateChild", {{"id", mila}, {"name", "Taken"}}, kEditNo},
      {Who::OtherParent, "deleteChildPermanently", {{"id", mila}, {"confirm", "DELETE"}}, kDeleteNo},
      {Who::OtherParent, "saveCustomLibrary", {{"clientId", mila}, {"pictureIds", json::array()}}, kEditNo},
      {Who::OtherParent, "logAction", {{"action", "view_profile"}, {"targetId", mila}}, kSeeNo},
      {Who::UnassignedClinician, "removeFromToday", {{"id", mila}}, kNotAssigned},
      {Who::UnassignedClinician, "logAction", {{"action", "play_recording"}, {"targetId", mila}}, kNotAssigned},
      {Who::UnassignedClinician, "openReports", {{"childId", mila}}, kNotAssigned},
      {Who::OtherParent, "printReport", {{"childId", mila}, {"type", "full"}}, kSeeNo},
      {Who::UnassignedClinician, "deactivateChild", {{"id", mila}}, kRole},
      {Who::OtherAdmin, "getClient", {{"id", mila}}, kEditNo},
      {Who::OtherAdmin, "deleteChildCheck", {{"id", mila}}, kDeleteNo},
      {Who::OtherAdmin, "deactivateChild", {{"id", mila}}, "This client belongs to another workspace."},
      {Who::OtherAdmin, "saveAssignments", {{"id", mila}, {"professionalIds", json::array()}},
       "This client belongs to another workspace."},
      {Who::OtherAdmin, "scheduleForToday", {{"id", mila}}, kSeeNo},
      {Who::TimedOut, "getClient", {{"id", mila}}, kTimedOut},
      {Who::TimedOut, "deleteChildPermanently", {{"id", mila}, {"confirm", "DELETE"}}, kTimedOut},
      {Who::Nobody, "getClient", {{"id", mila}}, kSignIn},
      {Who::Nobody, "updateChild", {{"id", mila}, {"name", "Taken"}}, kSignIn},
  });
}

TEST_F(RecordRightsTest, AProfessionalIsRefusedToWhoeverMayNotActOnIt) {
  const char* gone = "This professional is no longer in the list.";
  expectRefused({
      {Who::OtherParent, "openEditProfModal", {{"id", bo}}, kRole},
      {Who::UnassignedClinician, "deactivateProfessional", {{"id", bo}}, kRole},
      {Who::OtherAdmin, "editProfessional", {{"id", bo}, {"name", "Taken"}}, gone},
      {Who::OtherAdmin, "resetProfessionalPassword", {{"id", bo}}, gone},
      {Who::OtherAdmin, "deleteProfessionalPermanently", {{"id", bo}, {"confirm", "DELETE"}}, gone},
      {Who::TimedOut, "deactivateProfessional", {{"id", bo}}, kTimedOut},
      {Who::Nobody, "openEditProfModal", {{"id", bo}}, kSignIn},
  });
}

TEST_F(RecordRightsTest, AFamilyAccountIsRefusedToWhoeverMayNotActOnIt) {
  const char* gone = "This family account no longer exists.";
  expectRefused({
      {Who::OtherParent, "resetFamilyPassword", {{"id", eva}}, kRole},
      {Who::UnassignedClinician, "deleteFamilyCheck", {{"id", eva}}, kRole},
      {Who::OtherAdmin, "resetFamilyPassword", {{"id", eva}}, gone},
      {Who::OtherAdmin, "linkFamily", {{"id", eva}, {"childId", "c_other"}}, gone},
      {Who::OtherAdmin, "deleteFamilyMemberPermanently", {{"id", eva}, {"confirm", "DELETE"}}, gone},
      {Who::TimedOut, "resetFamilyPassword", {{"id", eva}}, kTimedOut},
      {Who::Nobody, "deleteFamilyMemberPermanently", {{"id", eva}, {"confirm", "DELETE"}}, kSignIn},
  });
}

TEST_F(RecordRightsTest, ACoverageGrantIsRefusedToWhoeverMayNotActOnIt) {
  expectRefused({
      {Who::OtherParent, "revokeTemporaryAccess", {{"id", grant}}, kCoverageManagersOnly},
      {Who::UnassignedClinician, "revokeTemporaryAccess", {{"id", grant}}, kCoverageManagersOnly},
      {Who::UnassignedClinician, "grantTemporaryAccess", {{"childId", mila}, {"professionalId", cai}}, kCoverageManagersOnly},
      {Who::OtherAdmin, "revokeTemporaryAccess", {{"id", grant}}, "This coverage grant no longer exists."},
      {Who::OtherAdmin, "grantTemporaryAccess", {{"childId", mila}, {"professionalId", "p_other"}},
       "This client belongs to another workspace."},
      {Who::TimedOut, "revokeTemporaryAccess", {{"id", grant}}, kTimedOut},
      {Who::Nobody, "revokeTemporaryAccess", {{"id", grant}}, kSignIn},
  });
  // Ana's own workspace: the other clinic's grant is not hers either.
  signInAs("ana@example.org", kOwnerPassword);
  EXPECT_EQ(refusal("revokeTemporaryAccess", {{"id", "tacc_other"}}), "This coverage grant no longer exists.");
  EXPECT_EQ(refusal("grantTemporaryAccess", {{"childId", tom}, {"professionalId", "p_other"}}),
            "This professional is no longer in the list.");
}

// Reproduced: getImageBlob, saveImageBlob and deleteImageBlob read, replaced and removed
// another family's session recording for any signed-in role. A recording a client's record
// names now carries that client's rights.
TEST_F(RecordRightsTest, AClientsRecordingCarriesTheClientsRights) {
  const json write = {{"id", "rec_mila_1"}, {"dataUrl", "data:audio/webm;base64,BBBB"}};
  expectRefused({
      {Who::OtherParent, "getImageBlob", {{"id", "rec_mila_1"}}, kSeeNo},
      {Who::OtherParent, "saveImageBlob", write, kEditNo},
      {Who::OtherParent, "deleteImageBlob", {{"id", "rec_mila_1"}}, kEditNo},
      {Who::UnassignedClinician, "getImageBlob", {{"id", "rec_mila_1"}}, kNotAssigned},
      {Who::OtherAdmin, "getImageBlob", {{"id", "rec_mila_1"}}, kSeeNo},
      {Who::OtherAdmin, "deleteImageBlob", {{"id", "rec_mila_1"}}, kEditNo},
      {Who::TimedOut, "getImageBlob", {{"id", "rec_mila_1"}}, kTimedOut},
      {Who::Nobody, "getImageBlob", {{"id", "rec_mila_1"}}, kSignIn},
  });
  // Mila's own parent and clinician reach it; a recording nobody's record names is staff's.
  signInAs("eva@x.org", kTempPassword);
  EXPECT_EQ(call("getImageBlob", {{"id", "rec_mila_1"}}), "data:audio/webm;base64,AAAA");
  EXPECT_EQ(refusal("getImageBlob", {{"id", "rec_nobodys"}}), "You don't have access to this recording.");
  signInAs("bo@x.org", kTempPassword);
  EXPECT_EQ(call("saveImageBlob", write)["ok"], true);
  EXPECT_EQ(call("getImageBlob", {{"id", "rec_mila_1"}}), "data:audio/webm;base64,BBBB");
  EXPECT_TRUE(call("getImageBlob", {{"id", "rec_nobodys"}}).is_null());
}

// Reproduced: an administrator's createUser took any workspace id — another clinic's, or a
// family's own home — and made an account there.
TEST_F(RecordRightsTest, AnAdministratorAddsAccountsOnlyToAWorkspaceTheyAdminister) {
  const char* notYours = "You can only add accounts to a workspace you administer.";
  auto account = [](const char* orgId) {
    return json{{"email", "new@x.org"}, {"password", kTempPassword}, {"role", "professional"}, {"name", "New"},
                {"orgId", orgId}};
  };
  for (const char* orgId : {"org_clinic_other", "org_self_abc123"}) {
    const json before = everything();
    EXPECT_EQ(refusal("createUser", account(orgId)), notYours) << orgId;
    EXPECT_EQ(everything(), before) << orgId;
  }
  json childElsewhere = account("");
  childElsewhere.erase("orgId");
  childElsewhere["role"] = "parent";
  childElsewhere["childId"] = "c_other";
  EXPECT_EQ(refusal("createUser", childElsewhere), "This client belongs to another workspace.");
  EXPECT_TRUE(user("new@x.org").is_null());

  const std::string own = db()["organizations"][0]["id"];
  EXPECT_EQ(call("createUser", account(own.c_str()))["ok"], true);
  EXPECT_EQ(user("new@x.org")["orgId"], own);
}

// The backup delegator manages coverage of every client of the workspace: an administrator
// could name any account id, a parent's or another clinic's, and that account then managed
// coverage. Only the workspace's own staff offered in the list may be named.
TEST_F(RecordRightsTest, TheBackupDelegatorIsOneOfTheWorkspacesStaff) {
  const std::string ola = user("ola@other.org")["id"];
  for (const std::string& id : {eva, ola, std::string("usr_nobody")}) {
    const json before = everything();
    json r = call("saveOrganization", {{"name", "Lakeside Clinic"}, {"backupDelegatorId", id}});
    EXPECT_EQ(r, json({{"ok", false}, {"message", "Choose the Backup Admin for Coverage from the list of this workspace's staff."}}))
        << id;
    EXPECT_EQ(everything(), before) << id;
  }
  const std::string boAccount = user("bo@x.org")["id"];
  EXPECT_EQ(call("saveOrganization", {{"name", "Lakeside Clinic"}, {"backupDelegatorId", boAccount}})["ok"], true);
  EXPECT_EQ(db()["organizations"][0]["backupDelegatorId"], boAccount);
}

// A clinic administrator who is not the client's clinician only sees the client: clinical work
// on it is refused with the view-only words, and the refusal is written as access_denied.
TEST_F(RecordRightsTest, AClinicAdministratorOnlySeesAnotherClinicianClient) {
  ASSERT_EQ(auditDetails("access_denied").size(), 0u);
  core->withContext([&](Context& ctx) {
    EXPECT_TRUE(checkClient(ctx, mila, Right::See).record) << "she sees Mila";
    RecordCheck work = checkClient(ctx, mila, Right::WorkWith);
    EXPECT_FALSE(work.record);
    EXPECT_EQ(work.refusal, kViewOnlyMessage);
  });
  EXPECT_EQ(auditDetails("access_denied"), std::vector<std::string>{"clinic admin view only: clinical action blocked"});
  signIn("bo@x.org", kTempPassword);
  core->withContext([&](Context& ctx) { EXPECT_TRUE(checkClient(ctx, mila, Right::WorkWith).record) << "Bo treats Mila"; });
}

}  // namespace
}  // namespace mw
