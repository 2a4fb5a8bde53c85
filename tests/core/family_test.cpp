/*
 * Drives the family-account commands and reads the results back from client records, accounts and
 * the audit trail. The link between account and client sits on the client, in a parent and a
 * guardian slot that each hold a user id, an e-mail and a name; for an account of the workspace,
 * id or e-mail is enough to give access. Every test starts with two clients and two unlinked
 * accounts. Checks of what a family sees sign in as that account, so the session in force decides
 * what the next command may do.
 */
#include "people_fixture.hpp"

namespace mw {
namespace {

class FamilyTest : public PeopleTest {
 protected:
  void SetUp() override {
    // The inherited setUp, a different method from gtest's SetUp hook; the clients and accounts
    // below are added on top of it.
    setUp("solo");
    ada = addClient({{"name", "Ada"}});
    ben = addClient({{"name", "Ben"}});
    eva = addMember("Eva", "parent", "eva@x.org");
    jan = addMember("Jan", "guardian", "jan@x.org");
  }
  std::string addMember(const std::string& name, const std::string& role, const std::string& email) {
    json r = ok("addFamilyMember", {{"name", name}, {"role", role}, {"email", email}, {"password", kTempPassword}});
    EXPECT_EQ(r["message"], "Family account created.");
    return user(email)["id"];
  }
  // Changes the session twice and ends signed in as the owner, so later commands run with the
  // owner's rights again. It works only for accounts that have kTempPassword, which those made by
  // selfMade() do not.
  std::vector<std::string> seenBy(const std::string& email) {
    signIn(email, kTempPassword);
    std::vector<std::string> names = homeNames();
    signIn("ana@example.org", kOwnerPassword);
    return names;
  }
  // An account made on the sign-up panel (there it is made before anybody else exists; here it
  // is put beside the workspace directly).
  std::string selfMade(const std::string& name, const std::string& email) {
    std::string id;
    core->withContext([&](Context& ctx) {
      NewAccount acc;
      acc.email = email, acc.password = kOwnerPassword, acc.name = name, acc.role = "parent";
      // Another organisation and the self-registered mark set this account apart from those made
      // by addMember().
      acc.orgId = "org_self_home";
      acc.selfRegistered = true;
      CreatedAccount made = createUser(ctx, acc);
      // On failure this leaves the lambda only, and selfMade() then returns an empty id.
      ASSERT_TRUE(made.status) << made.status.message;
      id = made.user["id"];
    });
    return id;
  }
  std::string ada, ben, eva, jan;
};

// Reproduction: a parent signed up with the e-mail another family's client had on file for its
// parent (no account yet used it) and then opened and edited that child, consent notes and all.
// A self-made account reaches a client only through a link someone who works with it made.
TEST_F(FamilyTest, ASelfMadeAccountReachesNoClientByItsEMail) {
  // Puts the newcomer's e-mail in the parent slot but no user id, so the address is the only thing
  // that could link them. The comma keeps both assignments under the `if`; as two statements, the
  // notes would be written to every client.
  edit([&](json& d) {
    for (auto& c : d["children"])
      if (c["id"] == ada) c["parentEmail"] = "other.family@x.org", c["consentNotes"] = "signed by the father";
  });
  selfMade("Intruder", "other.family@x.org");
  signIn("other.family@x.org", kOwnerPassword);
  EXPECT_TRUE(homeNames().empty());
  // An empty home list alone would not be enough: reading and changing the client by its id must
  // be refused too.
  EXPECT_EQ(refusal("getClient", {{"id", ada}}), "You don't have access to edit this record.");
  EXPECT_EQ(refusal("updateChild", {{"id", ada}, {"name", "Taken"}, {"consentNotes", ""}}),
            "You don't have access to edit this record.");
  EXPECT_EQ(call("shellState")["onboarding"], true) << "the account has no child of its own";
  signIn("ana@example.org", kOwnerPassword);
  EXPECT_EQ(client(ada)["name"], "Ada");
  EXPECT_EQ(client(ada)["consentNotes"], "signed by the father");
}

TEST_F(FamilyTest, AddingRefusesBadInputAndShowsTheSheet) {
  EXPECT_EQ(call("addFamilyMember", {{"name", "X"}, {"role", "parent"}, {"email", "x@"}, {"password", kTempPassword}})["message"],
            "Email looks invalid.");
  EXPECT_EQ(call("addFamilyMember", {{"name", "X"}, {"role", "parent"}, {"email", "x@x.org"}, {"password", "short"}})["message"],
            "Password must be 8+ characters.");
  // The second refusal used this address, so no account may remain from it.
  EXPECT_TRUE(user("x@x.org").is_null());
  json r = ok("addFamilyMember", {{"name", "Lu"}, {"role", "guardian"}, {"email", "lu@x.org"}, {"password", kTempPassword}});
  EXPECT_EQ(r["credentials"]["roleLabel"], "Legal Guardian");
  EXPECT_TRUE(user("lu@x.org")["childId"].is_null());
}

TEST_F(FamilyTest, LinkingFillsTheSlotOfTheRoleAndAsksBeforeReplacing) {
  // The account's role picks the slot, not the order of the calls: Jan is a guardian and goes
  // first, yet the parent slot stays free for Eva.
  ok("linkFamily", {{"id", jan}, {"childId", ada}});
  ok("linkFamily", {{"id", eva}, {"childId", ada}});
  json c = client(ada);
  EXPECT_EQ(c["guardianUserId"], jan);
  EXPECT_EQ(c["guardianEmail"], "jan@x.org");
  EXPECT_EQ(c["guardianName"], "Jan") << "an empty slot name takes the account's";
  EXPECT_EQ(c["parentUserId"], eva);
  EXPECT_EQ(auditDetails("link_family"), (std::vector<std::string>{"Linked guardian account jan@x.org", "Linked parent account eva@x.org"}));

  const std::string kim = addMember("Kim", "parent", "kim@x.org");
  json asked = call("linkFamily", {{"id", kim}, {"childId", ada}});
  EXPECT_EQ(asked["ok"], false);
  EXPECT_EQ(asked["askReplace"], true);
  EXPECT_EQ(client(ada)["parentUserId"], eva) << "nothing changes until the replacement is confirmed";
  // Confirming with `replace` has to swap the e-mail along with the id. Had Eva's address stayed,
  // she would still see Ada in the check below.
  ok("linkFamily", {{"id", kim}, {"childId", ada}, {"replace", true}});
  c = client(ada);
  EXPECT_EQ(c["parentUserId"], kim);
  EXPECT_EQ(c["parentName"], "Eva") << "a name typed for another account stays";
  EXPECT_EQ(seenBy("kim@x.org"), std::vector<std::string>{"Ada"});
  EXPECT_TRUE(seenBy("eva@x.org").empty());
}

TEST_F(FamilyTest, UnlinkingKeepsTheAccountAndEndsWhatItSees) {
  ok("linkFamily", {{"id", eva}, {"childId", ada}});
  ok("linkFamily", {{"id", eva}, {"childId", ben}});
  EXPECT_EQ(seenBy("eva@x.org"), (std::vector<std::string>{"Ada", "Ben"}));
  // One account may be linked to several clients; only the pair named here is cut, so Ben stays.
  ok("unlinkFamilyMember", {{"id", eva}, {"childId", ada}});
  EXPECT_FALSE(user("eva@x.org").is_null());
  EXPECT_TRUE(client(ada)["parentUserId"].is_null());
  EXPECT_EQ(client(ada)["parentEmail"], "") << "the e-mail link goes too, or the account would still see the client";
  EXPECT_EQ(seenBy("eva@x.org"), std::vector<std::string>{"Ben"});
  EXPECT_EQ(auditDetails("unlink_family"), std::vector<std::string>{"Unlinked family account eva@x.org"});
  EXPECT_EQ(call("unlinkFamilyMember", {{"id", eva}, {"childId", ada}})["ok"], false);
}

TEST_F(FamilyTest, ListShowsTheWorkspacesOwnAccountsWithTheirClients) {
  ok("linkFamily", {{"id", eva}, {"childId", ben}});
  // Links Eva to Ada by address alone, in the guardian slot though Eva is a parent, and in other
  // letter case. With Ben linked by id that makes two clients.
  edit([&](json& d) { (*std::find_if(d["children"].begin(), d["children"].end(), [&](const json& c) { return c["id"] == ada; }))["guardianEmail"] = "EVA@x.org"; });
  selfMade("Self Made", "self@x.org");

  json list = call("renderFamilyMembers");
  EXPECT_EQ(list["count"], "2 accounts") << "a parent who signed up alone is not the workspace's";
  ASSERT_EQ(list["accounts"].size(), 2u);
  EXPECT_EQ(list["accounts"][0]["name"], "Eva");
  EXPECT_EQ(list["accounts"][0]["roleLabel"], "Parent");
  EXPECT_EQ(list["accounts"][0]["clients"].size(), 2u) << "linked by id and by e-mail";
  // A client of another workspace with Eva's e-mail is not this screen's to show or unlink.
  edit([](json& d) { d["children"].push_back({{"id", "zed"}, {"name", "Zed"}, {"orgId", "other-org"}, {"status", "active"},
                                              {"guardianEmail", "eva@x.org"}}); });
  EXPECT_EQ(call("renderFamilyMembers")["accounts"][0]["clients"].size(), 2u);
  EXPECT_EQ(refusal("unlinkFamilyMember", {{"id", eva}, {"childId", "zed"}}), "This client belongs to another workspace.");
  EXPECT_EQ(client("zed")["guardianEmail"], "eva@x.org");
  EXPECT_EQ(list["accounts"][1]["roleLabel"], "Legal Guardian");
  // Finds Eva through her client: neither account has "ben" in its name or e-mail.
  EXPECT_EQ(call("renderFamilyMembers", {{"search", "ben"}})["count"], "1 account");

  EXPECT_FALSE(list["introHidden"].get<bool>());
  ok("setFamilyIntroHidden", {{"hidden", true}});
  EXPECT_TRUE(call("renderFamilyMembers")["introHidden"].get<bool>());
}

TEST_F(FamilyTest, ResetAndDeleteFollowTheProfessionalRules) {
  json reset = ok("resetFamilyPassword", {{"id", jan}});
  EXPECT_EQ(reset["credentials"]["roleLabel"], "Legal Guardian");
  EXPECT_EQ(reset["credentials"]["recoveryCode"], "(unchanged — recovery code still valid)");
  EXPECT_EQ(auditDetails("reset_password"), std::vector<std::string>{"Legal Guardian password reset"});

  ok("linkFamily", {{"id", eva}, {"childId", ada}});
  // The reasons tell why deleting needs the typed word. Jan's account, with no client, goes below
  // without it.
  EXPECT_EQ(ok("deleteFamilyCheck", {{"id", eva}})["reasons"], json::array({"1 linked client"}));
  EXPECT_EQ(call("deleteFamilyMemberPermanently", {{"id", eva}})["ok"], false) << "a linked account needs DELETE typed";
  ok("deleteFamilyMemberPermanently", {{"id", eva}, {"confirm", "DELETE"}});
  EXPECT_TRUE(user("eva@x.org").is_null());
  // Deleting also empties the slot, so the client does not keep the id of an account that is gone.
  EXPECT_TRUE(client(ada)["parentUserId"].is_null());
  ok("deleteFamilyMemberPermanently", {{"id", jan}});
  EXPECT_EQ(auditDetails("delete_family_permanent").size(), 2u);
}

TEST_F(FamilyTest, OnlyAdministratorsManageFamilyAccounts) {
  ok("linkFamily", {{"id", eva}, {"childId", ada}});
  signIn("eva@x.org", kTempPassword);
  // One set of arguments holds what all four commands ask for, so that a refusal is not about a
  // missing argument.
  for (const char* command : {"renderFamilyMembers", "linkFamily", "deleteFamilyMemberPermanently", "addFamilyMember"})
    EXPECT_FALSE(refusal(command, {{"id", jan}, {"childId", ben}, {"name", "x"}, {"role", "parent"}, {"email", "q@x.org"},
                                   {"password", kTempPassword}})
                     .empty())
        << command;
  EXPECT_EQ(homeNames(), std::vector<std::string>{"Ada"});
}

}  // namespace
}  // namespace mw
