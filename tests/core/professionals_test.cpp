/*
 * Drives the commands behind the Professionals list through the command registry and checks their
 * answers, the stored records, the sign-in accounts and the audit log against each other. A test
 * first makes a workspace with setUp, which leaves the owner signed in, and then adds people whose
 * ids it passes to later commands. A professional record and a login are separate things linked by
 * ids in both directions, so much of the checking is about keeping the two in step. Business
 * refusals arrive as a message inside a normal answer, read with call, while access refusals come
 * from the registry and are read with refusal.
 */
#include "people_fixture.hpp"

namespace mw {
namespace {

class ProfessionalsTest : public PeopleTest {
 protected:
  // The id is found by reading the database back and comparing names, so the first record with
  // that name wins. Names have to differ within a test, or a later add would return the earlier
  // person's id.
  std::string add(json fields) {
    ok("addProfessional", fields);
    const json all = db();
    for (const auto& p : all["professionals"])
      if (p["name"] == fields["name"]) return p["id"];
    // An empty id means that the command reported success but no record carries the name.
    return {};
  }
};

TEST_F(ProfessionalsTest, SameEmailInTheWorkspaceIsRefusedWithTheOtherPersonsName) {
  setUp("clinic");
  add({{"name", "Bo Berg"}, {"email", "bo@x.org"}});
  // The spaces and capitals around the same address show that e-mails are compared trimmed and
  // without regard to case. call is used instead of ok because the refusal is part of the answer.
  json r = call("addProfessional", {{"name", "Bo again"}, {"email", " BO@x.org "}});
  EXPECT_EQ(r["message"], "Bo Berg already uses this email in the Professionals list. Use ✏️ Edit on that line instead of adding the person again.");
  EXPECT_EQ(r["title"], "Already in the list");

  // A clinic starts with no professional records, so the owner can be added once under their own
  // e-mail. The second attempt gets its own message, because the address belongs to the person
  // signed in.
  ok("addProfessional", {{"name", "Ana Ruiz"}, {"email", "ana@example.org"}});
  EXPECT_EQ(call("addProfessional", {{"name", "Me"}, {"email", "ana@example.org"}})["message"],
            "This is YOU (Ana Ruiz). You are already in the Professionals list with your own sign-in. You do not need to "
            "add yourself again — your password stays the same.");
  // Bo and Ana are the two records; neither refused attempt left one behind.
  EXPECT_EQ(db()["professionals"].size(), 2u);

  // Another workspace of the same installation takes the same e-mail.
  ok("createWorkspace", {{"name", "Second Corporation"}});
  // The new workspace is now the current one, so the address that was refused above is accepted
  // here.
  ok("addProfessional", {{"name", "Bo Berg"}, {"email", "bo@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
  // The count covers the whole installation: Bo and Ana from the first workspace and Bo again from
  // the second.
  EXPECT_EQ(db()["professionals"].size(), 3u);
}

TEST_F(ProfessionalsTest, LoginIsMadeWithTheRecordAndRefusalsStoreNothing) {
  setUp("clinic");
  // The password "1234567" is one character short of the minimum of 8. The last case asks for no
  // login, which shows that an e-mail is checked for form whenever one is given.
  const struct {
    json fields;
    const char* message;
  } cases[] = {
      {{{"name", "Bo"}, {"createLogin", true}}, "A login requires an email."},
      {{{"name", "Bo"}, {"createLogin", true}, {"email", "bo@x"}}, "Email format looks invalid."},
      {{{"name", "Bo"}, {"createLogin", true}, {"email", "bo@x.org"}, {"password", "1234567"}}, "Password must be 8+ characters."},
      {{{"name", "Bo"}, {"email", "bo at x.org"}}, "Email format looks invalid."},
  };
  for (const auto& [fields, message] : cases) EXPECT_EQ(call("addProfessional", fields)["message"], message) << fields.dump();
  // Checked once after all four refusals: a record stored before its login was validated would be
  // left over here.
  EXPECT_TRUE(db()["professionals"].empty());

  json r = ok("addProfessional", {{"name", "Bo Berg"}, {"role", "CDA"}, {"email", "bo@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
  EXPECT_EQ(r["credentials"]["roleLabel"], "Professional");
  EXPECT_EQ(r["credentials"]["temporaryPassword"], kTempPassword);
  // The record and the account must point at each other. The job role "CDA" stays on the record
  // and in the audit text, while the account gets the access role "professional".
  const json p = db()["professionals"][0];
  const json account = user("bo@x.org");
  EXPECT_EQ(account["role"], "professional");
  EXPECT_EQ(account["professionalId"], p["id"]);
  EXPECT_EQ(p["userId"], account["id"]);
  EXPECT_EQ(auditDetails("create_professional"), std::vector<std::string>{"Added CDA with login"});

  // An administrator's own e-mail cannot become a second staff login of the workspace.
  EXPECT_NE(call("addProfessional", {{"name", "Ana"}, {"email", "ANA@example.org"}, {"createLogin", true}, {"password", kTempPassword}})["message"]
                .get<std::string>()
                .find("This email is already the ADMIN account of this workspace (Ana Ruiz)."),
            std::string::npos);
}

TEST_F(ProfessionalsTest, ListCountsSearchesAndKeepsDeactivatedOnesWithTheirClients) {
  setUp("clinic");
  // Bo has no e-mail and so no login, and Cai has both. The sign-in labels below depend on this
  // difference.
  const std::string bo = add({{"name", "Bo Berg"}, {"supervisor", "Dr. Quinn"}});
  const std::string cai = add({{"name", "Cai Lin"}, {"email", "cai@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
  const std::string client = addClient({{"name", "Ada"}, {"professionalId", bo}});

  ok("deactivateProfessional", {{"id", bo}});
  EXPECT_EQ(db()["professionals"][0]["status"], "inactive");
  // Deactivating only changes the status, so reactivating Bo later needs no new assignments.
  EXPECT_EQ(this->client(client)["assignedProfessionals"], json::array({bo})) << "assignments stay";

  json list = call("renderProfessionals");
  EXPECT_EQ(list["count"], "1 active · 1 inactive");
  ASSERT_EQ(list["professionals"].size(), 1u);
  EXPECT_EQ(list["professionals"][0]["signIn"], "● Can sign in");
  list = call("renderProfessionals", {{"showInactive", true}});
  ASSERT_EQ(list["professionals"].size(), 2u);
  // Bo was stored first, so finding Cai at the top shows that active people are sorted ahead of
  // inactive ones.
  EXPECT_EQ(list["professionals"][0]["name"], "Cai Lin") << "active ones first";
  EXPECT_EQ(list["professionals"][1]["signIn"], "● Inactive");
  EXPECT_EQ(list["professionals"][1]["activeClients"], 1);
  // "quinn" matches Bo through the supervisor "Dr. Quinn", whatever the capitals. showInactive is
  // needed because Bo is still inactive at this point.
  EXPECT_EQ(call("renderProfessionals", {{"search", "quinn"}, {"showInactive", true}})["professionals"].size(), 1u);

  ok("reactivateProfessional", {{"id", bo}});
  EXPECT_EQ(call("renderProfessionals")["professionals"][0]["signIn"], "○ No login");
  EXPECT_EQ(auditDetails("deactivate_professional"), std::vector<std::string>{"Deactivated Bo Berg"});
  (void)cai;
}

TEST_F(ProfessionalsTest, DeletingTakesTheProfessionalOffEveryClientAndRemovesTheLogin) {
  setUp("clinic");
  const std::string bo = add({{"name", "Bo"}, {"email", "bo@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
  const std::string cai = add({{"name", "Cai"}});
  const std::string a = addClient({{"name", "Ada"}, {"professionalId", bo}});
  const std::string b = addClient({{"name", "Ben"}, {"professionalId", bo}});
  // The inner braces become an array of two strings; the JSON library makes an object only when
  // every element is itself a pair that starts with a string. Ben now has two professionals and
  // Ada only Bo, which separates the two outcomes below.
  ok("saveAssignments", {{"id", b}, {"professionalIds", {bo, cai}}});

  const json check = ok("deleteProfessionalCheck", {{"id", bo}});
  EXPECT_EQ(check["reasons"][0], "2 clients assigned");
  // The refused call must leave everything in place, since the confirmed call that follows still
  // needs the record.
  EXPECT_EQ(call("deleteProfessionalPermanently", {{"id", bo}})["ok"], false) << "history needs DELETE typed";

  ok("deleteProfessionalPermanently", {{"id", bo}, {"confirm", "DELETE"}});
  // Ada's list becomes an empty array, not null or absent, while Ben keeps Cai.
  EXPECT_EQ(client(a)["assignedProfessionals"], json::array());
  EXPECT_EQ(client(b)["assignedProfessionals"], json::array({cai}));
  EXPECT_EQ(db()["professionals"].size(), 1u);
  // user returns null when no account has the address, so this shows that the login went with the
  // record.
  EXPECT_TRUE(user("bo@x.org").is_null());
  EXPECT_EQ(auditDetails("delete_professional_permanent"), std::vector<std::string>{"Permanently deleted (history existed)"});
}

TEST_F(ProfessionalsTest, DeletingTheAdministratorsOwnRecordKeepsTheirSignIn) {
  setUp("solo");
  // The solo set-up gives the owner a professional record of their own, and its id is read through
  // the signed-in account.
  const std::string own = myProfessionalId();
  ok("deleteProfessionalPermanently", {{"id", own}, {"confirm", "DELETE"}});
  const json me = user("ana@example.org");
  ASSERT_FALSE(me.is_null());
  // Unlike a staff login, the administrator's account survives. Only its link is cleared, so it
  // does not point at a record that is gone.
  EXPECT_TRUE(me["professionalId"].is_null());
  EXPECT_TRUE(call("renderChildren")["ok"].get<bool>()) << "still signed in";
}

TEST_F(ProfessionalsTest, EditingUpdatesTheLoginAndResetGivesATemporaryPassword) {
  setUp("clinic");
  const std::string bo = add({{"name", "Bo"}, {"email", "bo@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
  EXPECT_EQ(call("editProfessional", {{"id", bo}, {"name", "Bo"}, {"email", "bo@"}})["message"], "Email format looks invalid.");
  ok("editProfessional", {{"id", bo}, {"name", "Bo Berg"}, {"role", "SLPA"}, {"email", "bo.berg@x.org"}});
  // Finding the account under the new address shows that the edit changed the login as well as the
  // record.
  const json account = user("bo.berg@x.org");
  EXPECT_EQ(account["name"], "Bo Berg");
  // The entry lists old and new values of the changed fields. Bo was added without a role, so
  // "SLP" here is the default that was stored.
  EXPECT_EQ(auditDetails("edit_professional"),
            std::vector<std::string>{"Name: Bo → Bo Berg; Role: SLP → SLPA; Email: bo@x.org → bo.berg@x.org"});

  const std::string cai = add({{"name", "Cai"}, {"email", "cai@x.org"}});
  // Cai has a record but no login yet. Editing can create one, under the same password rule as
  // adding.
  EXPECT_EQ(call("editProfessional", {{"id", cai}, {"name", "Cai"}, {"email", "cai@x.org"}, {"createLogin", true}, {"password", "short"}})["message"],
            "Password must be 8+ characters.");
  EXPECT_EQ(ok("editProfessional", {{"id", cai}, {"name", "Cai"}, {"email", "cai@x.org"}, {"createLogin", true}, {"password", kTempPassword}})
                ["credentials"]["email"],
            "cai@x.org");

  json reset = ok("resetProfessionalPassword", {{"id", bo}});
  EXPECT_EQ(reset["credentials"]["recoveryCode"], "(unchanged — recovery code still valid)");
  const std::string temporary = reset["credentials"]["temporaryPassword"];
  EXPECT_EQ(temporary.size(), 10u);
  // The temporary password does sign in, as the next step shows, but the account is marked so that
  // it has to be changed.
  EXPECT_TRUE(user("bo.berg@x.org")["mustChangePw"].get<bool>());
  signIn("bo.berg@x.org", temporary);
  // signIn closed the owner's session, so this call runs as Bo. The registry refuses it before the
  // command gives an answer, while reading the list below still works with mayManage false.
  EXPECT_FALSE(refusal("addProfessional", {{"name", "X"}}).empty()) << "only administrators change the list";
  EXPECT_EQ(call("renderProfessionals")["mayManage"], false);
}

}  // namespace
}  // namespace mw
