/*
 * Drives client records through the core's named calls, as the person signed in, and then reads
 * the stored data, the accounts and the audit entries to see what each call really did. The tests
 * follow a client from creation with caregiver logins, through today's list, editing and
 * assignment, to closing and deletion. Signing in as someone else in the middle of a test shows
 * the same data under other access rights. Where a state is awkward to reach through calls, the
 * test writes it straight into the database first. Client colours are checked apart from this, on
 * a hand-built document.
 */
#include <algorithm>

#include "people_fixture.hpp"

#include "records/clients.hpp"
#include "data/media_store.hpp"
#include "records/workspaces.hpp"
#include "util/base64.hpp"

namespace mw {
namespace {

// Adds nothing to PeopleTest. googletest names a suite after its fixture class, so the separate
// class gives these tests a suite of their own.
class ClientsTest : public PeopleTest {};

TEST_F(ClientsTest, SoloPractitionerWhoChoosesNobodyBecomesTheClinician) {
  setUp("solo");
  const json options = call("populateProfessionalDropdown");
  EXPECT_EQ(options["selected"], myProfessionalId()) << "own record preselected in a private practice";

  const std::string id = addClient({{"name", "Mila Novak"}});
  const json c = client(id);
  EXPECT_EQ(c["assignedProfessionals"], json::array({myProfessionalId()}));
  // The first client in a fresh database gets number 0001. The count goes up with each client: the
  // third one added in the test of today's list is found as 2026-0003.
  EXPECT_EQ(c["caseNumber"], "2026-0001");
  EXPECT_EQ(c["status"], "active");
  EXPECT_EQ(auditDetails("create_child"), std::vector<std::string>{"Created (2026-0001)"});
  EXPECT_EQ(homeNames(), std::vector<std::string>{"Mila Novak"});
}

TEST_F(ClientsTest, ClinicAdministratorMeAdminMakesOneProfessionalRecord) {
  setUp("clinic");
  // The clinic has no professional yet and the client is not marked as parent-led, so there is
  // nobody to be responsible for it and the call must refuse.
  const json refused = call("createChild", {{"name", "Ola"}});
  EXPECT_EQ(refused["message"], "Add a Professional first, or tick Parent-led therapy — or choose \"Me (admin)\".");
  EXPECT_TRUE(db()["children"].empty()) << "a refusal stores nothing";

  json options = call("populateProfessionalDropdown")["options"];
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[1]["label"], "Me (admin) — Ana Ruiz");

  // "me" is not the id of a stored record. The first use creates the administrator's professional
  // record and the second must find that same record again, which the single record and the single
  // audit entry below confirm.
  const std::string first = addClient({{"name", "Ola"}, {"professionalId", "me"}});
  const std::string second = addClient({{"name", "Ivo"}, {"professionalId", "me"}});
  const json profs = db()["professionals"];
  ASSERT_EQ(profs.size(), 1u);
  EXPECT_EQ(profs[0]["role"], "SLP (admin)");
  EXPECT_EQ(profs[0]["userId"], user("ana@example.org")["id"]);
  EXPECT_EQ(myProfessionalId(), profs[0]["id"]);
  EXPECT_EQ(client(first)["assignedProfessionals"], json::array({profs[0]["id"]}));
  EXPECT_EQ(client(second)["assignedProfessionals"], json::array({profs[0]["id"]}));
  EXPECT_EQ(auditDetails("admin_self_professional").size(), 1u);

  options = call("populateProfessionalDropdown")["options"];
  ASSERT_EQ(options.size(), 2u) << "no second Me (admin) once the record exists";
  EXPECT_EQ(options[1]["label"], "Ana Ruiz (SLP (admin)) — me");

  // A parent-led client needs no professional, so the call that was refused at the start of this
  // test goes through when this flag is set.
  EXPECT_TRUE(ok("createChild", {{"name", "Pia"}, {"parentLed", true}})["ok"].get<bool>());
}

TEST_F(ClientsTest, BothCaregiverLoginsMakeTwoAccountsAndTwoSheets) {
  setUp("solo");
  json r = ok("createChild", {{"name", "Mila Novak"},
                              {"parentName", "Eva Novak"},
                              {"parentEmail", " Eva@Example.org "},
                              {"parentCreateLogin", true},
                              {"parentPassword", kTempPassword},
                              {"guardianName", "Jan Novak"},
                              {"guardianEmail", "jan@example.org"},
                              {"guardianCreateLogin", true},
                              {"guardianPassword", kTempPassword}});
  EXPECT_EQ(r["title"], "Client Saved Successfully");
  // The sheets come in a fixed order, parent before guardian, and the checks by index below rely
  // on it.
  ASSERT_EQ(r["credentials"].size(), 2u);
  EXPECT_EQ(r["credentials"][0]["roleLabel"], "Parent");
  EXPECT_EQ(r["credentials"][0]["email"], "eva@example.org");
  EXPECT_EQ(r["credentials"][1]["roleLabel"], "Legal Guardian");
  EXPECT_FALSE(r["credentials"][1]["recoveryCode"].get<std::string>().empty());

  const json c = client(r["clientId"]);
  const json eva = user("eva@example.org"), jan = user("jan@example.org");
  EXPECT_EQ(eva["role"], "parent");
  EXPECT_EQ(jan["role"], "guardian");
  EXPECT_EQ(c["parentUserId"], eva["id"]);
  EXPECT_EQ(c["guardianUserId"], jan["id"]);
  EXPECT_EQ(eva["childId"], c["id"]);
  EXPECT_EQ(eva["orgId"], c["orgId"]);
  EXPECT_EQ(auditDetails("create_child"), std::vector<std::string>{"Created (2026-0001) with 2 family login(s)"});

  // A second child with the same parent e-mail links the existing account and makes none.
  json sibling = ok("createChild", {{"name", "Tom Novak"}, {"parentEmail", "eva@example.org"}, {"parentCreateLogin", true}});
  // No password was sent for the sibling. Linking an account that exists needs none and gives no
  // new credentials, since the parent already has theirs.
  EXPECT_TRUE(sibling["credentials"].empty());
  EXPECT_EQ(client(sibling["clientId"])["parentUserId"], eva["id"]);
  // The practice owner and the two caregivers make three, so the sibling added no account.
  EXPECT_EQ(users().size(), 3u);
}

TEST_F(ClientsTest, CaregiverLoginRefusalsStoreNothing) {
  setUp("solo");
  // Counted before the refused calls, so the comparison after the loop does not depend on how many
  // accounts the setup makes.
  const size_t accounts = users().size();
  struct Case {
    json fields;
    const char* message;
  };
  // In the fourth case the parent's details are all valid and only the guardian's are wrong. Both
  // caregivers must therefore be checked before either account is made, or a parent account would
  // be left behind. The photo is 500 × 1024 + 1 = 512,001 bytes, one over the limit.
  const Case cases[] = {
      {{{"parentCreateLogin", true}}, "Parent login needs an email."},
      {{{"parentCreateLogin", true}, {"parentEmail", "eva@"}}, "Parent email looks invalid."},
      {{{"parentCreateLogin", true}, {"parentEmail", "eva@x.org"}, {"parentPassword", "short"}},
       "Parent password must be 8+ characters."},
      {{{"parentCreateLogin", true}, {"parentEmail", "eva@x.org"}, {"parentPassword", kTempPassword},
        {"guardianCreateLogin", true}},
       "Guardian login needs an email."},
      {{{"guardianCreateLogin", true}, {"guardianEmail", "jan at x.org"}}, "Guardian email looks invalid."},
      {{{"guardianCreateLogin", true}, {"guardianEmail", "jan@x.org"}, {"guardianPassword", "1234567"}},
       "Guardian password must be 8+ characters."},
      {{{"photo", "data:image/png;base64," + base64Encode(std::string(500 * 1024 + 1, 'x'))}},
       "Please choose an image under 500 KB."},
  };
  for (const auto& [fields, message] : cases) {
    json args = fields;
    args["name"] = "Mila";
    // The failure text is cut to 200 characters because the photo case would otherwise print
    // several hundred thousand characters of Base64.
    EXPECT_EQ(call("createChild", args)["message"], message) << args.dump().substr(0, 200);
  }
  // All the cases ran against the same database, so anything that one of them left behind would
  // show here.
  EXPECT_TRUE(db()["children"].empty());
  EXPECT_EQ(users().size(), accounts);
  // The same address for both caregivers: one account, linked in both slots, one sheet.
  json both = ok("createChild", {{"name", "Mila"}, {"parentEmail", "eva@x.org"}, {"parentCreateLogin", true},
                                 {"parentPassword", kTempPassword}, {"guardianEmail", "eva@x.org"},
                                 {"guardianCreateLogin", true}});
  // The guardian part sent no password. It needs none, because the account created for the parent
  // with the same address serves both slots.
  EXPECT_EQ(both["credentials"].size(), 1u);
  const json c = client(both["clientId"]);
  EXPECT_EQ(c["parentUserId"], c["guardianUserId"]);
}

TEST_F(ClientsTest, NewParentSeesExactlyTheirChildrenByIdOrEmail) {
  setUp("solo");
  const std::string mila = addClient({{"name", "Mila"}, {"parentName", "Eva"}, {"parentEmail", "eva@x.org"},
                                      {"parentCreateLogin", true}, {"parentPassword", kTempPassword}});
  // Has no caregiver at all, so it must be missing from the parent's list below.
  addClient({{"name", "Other child"}});
  // Linked by e-mail only (no account id), in the guardian slot.
  const std::string byMail = addClient({{"name", "Ben"}, {"guardianEmail", "EVA@x.org"}, {"nextSession", ""}});

  // Replaces the owner's session. The calls that follow are judged by the parent's rights until
  // the next sign-in.
  signIn("eva@x.org", kTempPassword);
  const json home = call("renderChildren");
  EXPECT_EQ(home["heading"], "My family");
  EXPECT_EQ(home["welcome"], "Welcome, Eva. Tap a button below to start.");
  EXPECT_EQ(homeNames(), (std::vector<std::string>{"Ben", "Mila"})) << "family members see every linked child, not only today's";
  EXPECT_EQ(call("getClient", {{"id", byMail}})["ok"], true);
  for (const char* name : {"removeFromToday", "scheduleForToday"})
    EXPECT_NE(refusal(name, {{"id", mila}}), "") << name << ": today's list is the staff's agenda";

  // A family member may not delete a clinic's client, so the owner has to come back for this step.
  signIn("ana@example.org", kOwnerPassword);
  ok("deleteChildPermanently", {{"id", byMail}, {"confirm", "DELETE"}});
  signIn("eva@x.org", kTempPassword);
  // With one linked child left, the heading names that child. With two it was "My family".
  EXPECT_EQ(call("renderChildren")["heading"], "Mila's speech");
}

TEST_F(ClientsTest, TodaysListFollowsNextSessionAppointmentsAndRemoval) {
  setUp("solo");
  // Taken from the test's own clock, so the expected day and the day the core works with come from
  // the same source.
  const std::string today = localDate(clock->nowMs());
  // The three clients differ in why they would be listed. Ada is created without a nextSession,
  // which puts her on today's list. Bo has a later date and gets an appointment today. Cy has an
  // empty date and no appointment, so Cy stays off.
  const std::string byDate = addClient({{"name", "Ada"}});
  const std::string byAppt = addClient({{"name", "Bo"}, {"nextSession", "2026-07-01"}});
  addClient({{"name", "Cy"}, {"nextSession", ""}});
  edit([&](json& d) { d["appointments"] = json::array({{{"id", "appt_1"}, {"date", today}, {"time", "09:00"}, {"clientIds", {byAppt}}}}); });
  EXPECT_EQ(homeNames(), (std::vector<std::string>{"Ada", "Bo"}));

  ok("removeFromToday", {{"id", byAppt}});
  ok("removeFromToday", {{"id", byDate}});
  EXPECT_TRUE(homeNames().empty()) << "removed from today hides a client with an appointment today too";
  EXPECT_EQ(call("renderChildren")["empty"], "No sessions scheduled for today.");
  // Removal does two things: it clears the next session date and stores today's date in
  // hiddenFromToday. Clearing the date alone would not hide Bo, whose appointment today would put
  // him back on the list.
  EXPECT_EQ(client(byDate)["nextSession"], "");
  EXPECT_EQ(client(byDate)["hiddenFromToday"], today);

  // Scheduling must also take away the hidden mark, or the client would stay off the list for the
  // rest of the day.
  ok("scheduleForToday", {{"id", byAppt}});
  EXPECT_EQ(homeNames(), std::vector<std::string>{"Bo"});
  EXPECT_TRUE(client(byAppt)["hiddenFromToday"].is_null());
  EXPECT_EQ(auditDetails("schedule_today"), std::vector<std::string>{"Added to today's agenda"});

  // One day in milliseconds, 86,400,000. Bo's scheduled date and appointment now both lie on the
  // day before, so the list is empty without any removal.
  clock->advance(24LL * 60 * 60 * 1000);
  signIn("ana@example.org", kOwnerPassword);
  EXPECT_EQ(homeNames(), std::vector<std::string>{}) << "today's list is a day's list";
  json dir = call("openClientDirectory")["clients"];
  ASSERT_EQ(dir.size(), 3u);
  EXPECT_EQ(dir[0]["name"], "Ada");
  // The directory search also matches case numbers. Cy was the third client added, hence 0003.
  EXPECT_EQ(call("renderDirectoryList", {{"search", "2026-0003"}})["clients"][0]["name"], "Cy");
  // Opening the directory writes the audit entry. Drawing the list again for a search adds none,
  // so two calls leave one entry.
  EXPECT_EQ(auditDetails("view_directory").size(), 1u);
}

TEST_F(ClientsTest, ProfessionalSeesAssignedAndCoveredClientsOnly) {
  setUp("clinic");
  ok("addProfessional", {{"name", "Bo Berg"}, {"email", "bo@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
  ok("addProfessional", {{"name", "Cai Lin"}, {"email", "cai@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
  // The records are read in the order they were added, so index 0 is Bo and index 1 is Cai.
  const json profs = db()["professionals"];
  const std::string bo = profs[0]["id"], cai = profs[1]["id"];
  const std::string own = addClient({{"name", "Own"}, {"professionalId", bo}});
  const std::string covered = addClient({{"name", "Covered"}, {"professionalId", cai}});
  addClient({{"name", "Not mine"}, {"professionalId", cai}});
  // Bo is not assigned to this client. The 24-hour grant alone must bring it into his list, while
  // Cai's other client stays out.
  ok("grantTemporaryAccess", {{"childId", covered}, {"professionalId", bo}, {"expiry", "24h"}});
  // An account of role professional that no professional record names.
  core->withContext([](Context& ctx) {
    // Made with createUser directly, because addProfessional would also create the professional
    // record that this account must lack. Below, it must see no clients at all, not the whole
    // clinic's.
    NewAccount acc;
    acc.email = "loose@x.org";
    acc.password = kTempPassword;
    acc.name = "Loose";
    acc.role = "professional";
    acc.orgId = ctx.session().orgId;
    ASSERT_TRUE(createUser(ctx, acc).status);
  });
  const json viewOnlyCard = call("renderChildren")["cards"][0];
  EXPECT_TRUE(viewOnlyCard["viewOnly"].get<bool>()) << "the admin is not these clients' SLP";
  const json& viewOnlyActions = viewOnlyCard["actions"];
  EXPECT_EQ(std::find(viewOnlyActions.begin(), viewOnlyActions.end(), "startSession"), viewOnlyActions.end())
      << "a view-only card offers no therapy";

  signIn("bo@x.org", kTempPassword);
  const json cards = call("renderChildren")["cards"];
  // Two of the three clients, ordered by name: the covered one comes first and Bo's own second,
  // which is why only index 0 is marked as temporary coverage.
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0]["name"], "Covered");
  EXPECT_TRUE(cards[0]["tempCoverage"].get<bool>());
  EXPECT_FALSE(cards[1]["tempCoverage"].get<bool>());
  EXPECT_EQ(cards[1]["actions"], json::array({"reports", "startSession"})) << "a clinic professional's cards carry no Edit or Delete";
  (void)own;

  signIn("loose@x.org", kTempPassword);
  EXPECT_TRUE(call("renderChildren")["cards"].empty());
  EXPECT_TRUE(call("renderDirectoryList")["clients"].empty());
  EXPECT_EQ(refusal("removeFromToday", {{"id", own}}), "You are not assigned to this client. Access denied.");
}

TEST_F(ClientsTest, ClosingAFileKeepsAParentAccountThatServesASibling) {
  setUp("solo");
  const std::string mila = addClient({{"name", "Mila"}, {"parentEmail", "eva@x.org"}, {"parentCreateLogin", true},
                                      {"parentPassword", kTempPassword}, {"guardianEmail", "jan@x.org"},
                                      {"guardianCreateLogin", true}, {"guardianPassword", kTempPassword}});
  // Links the parent account made with the first client. From here on that account serves two
  // children, while the guardian's serves only Mila.
  const std::string tom = addClient({{"name", "Tom"}, {"parentEmail", "eva@x.org"}, {"parentCreateLogin", true}});
  const std::string eva = user("eva@x.org")["id"];
  // Gives the client something in every place that closing must clean up. The recording ids sit at
  // different depths and carry different prefixes: one directly in a session, one nested inside
  // it, and one outside the sessions. A cleanup that looked only at a session's own fields would
  // miss the last two.
  edit([&](json& d) {
    d["appointments"] = json::array({{{"id", "a1"}, {"date", "2026-07-01"}, {"time", "09:00"}, {"clientIds", {mila}}}});
    d["temporaryAccess"].push_back({{"id", "tacc_1"}, {"childId", mila}, {"professionalId", "p"}, {"expiresAt", "2030-01-01T00:00:00Z"}});
    d["smsPhoneOutbox"] = json::array({{{"id", "c-1"}, {"childId", mila}}, {{"id", "c-2"}, {"childId", tom}}});
    (*findById(d["children"], mila))["therapySessions"] = json::array({{{"recording", "rec_a"}, {"nested", {{"x", "guided_rec_b"}}}}});
    (*findById(d["children"], mila))["story"] = "story-rec_c";
  });
  core->withContext([](Context& ctx) {
    // No client refers to rec_other, so it must survive. It shows that the cleanup removes only
    // the recordings found in the closed file.
    for (const char* id : {"rec_a", "guided_rec_b", "story-rec_c", "rec_other"}) ASSERT_TRUE(saveImageBlob(ctx, id, "data:audio/webm;base64,AAAA"));
  });

  ok("deactivateChild", {{"id", mila}});
  const json closed = client(mila);
  EXPECT_EQ(closed["status"], "inactive");
  EXPECT_FALSE(closed["deactivatedAt"].is_null());
  EXPECT_TRUE(closed["parentUserId"].is_null());
  EXPECT_TRUE(closed["guardianUserId"].is_null());
  EXPECT_EQ(client(tom)["parentUserId"], eva) << "the sibling keeps its link";
  EXPECT_FALSE(user("eva@x.org").is_null()) << "the shared parent account stays";
  EXPECT_TRUE(user("jan@x.org").is_null()) << "an account only this client used goes";
  // One of each was removed, and the entry lists them by kind. Tom's waiting SMS is not counted
  // and must still be in the outbox.
  EXPECT_EQ(auditDetails("deactivate_child"),
            std::vector<std::string>{"File closed (deactivated) · removed: 1 appointment, 1 waiting SMS, 1 coverage grant"});
  EXPECT_EQ(db()["smsPhoneOutbox"].size(), 1u);
  core->withContext([](Context& ctx) {
    for (const char* id : {"rec_a", "guided_rec_b", "story-rec_c"}) EXPECT_FALSE(storedImageBlob(ctx, id)) << id;
    EXPECT_TRUE(storedImageBlob(ctx, "rec_other"));
  });

  EXPECT_EQ(homeNames(), std::vector<std::string>{"Tom"});
  EXPECT_EQ(homeNames({{"showInactive", true}}), (std::vector<std::string>{"Mila", "Tom"}));
  // The kept parent account still carries Mila's e-mail, but a closed file has no family access.
  signIn("eva@x.org", kTempPassword);
  // Access through a matching e-mail must also look at the client's status. Without that, the
  // stored address would keep the closed file open to the parent even though parentUserId has been
  // cleared.
  EXPECT_EQ(homeNames(), std::vector<std::string>{"Tom"});
  EXPECT_EQ(refusal("getClient", {{"id", mila}}), "You don't have access to edit this record.");
  EXPECT_EQ(refusal("updateChild", {{"id", mila}, {"name", "Mila"}}), "You don't have access to edit this record.");
  // The parent's refused update must not have reopened the file as a side effect.
  EXPECT_EQ(client(mila)["status"], "inactive");
  signIn("ana@example.org", kOwnerPassword);
  ok("reactivateChild", {{"id", mila}});
  EXPECT_EQ(client(mila)["status"], "active");
  EXPECT_EQ(auditDetails("reactivate_child"), std::vector<std::string>{"Reactivated"});
}

TEST_F(ClientsTest, DeletingAClientKeepsAGroupAppointmentForTheOthers) {
  setUp("solo");
  const std::string mila = addClient({{"name", "Mila"}});
  const std::string tom = addClient({{"name", "Tom"}});
  // The group appointment keeps its SMS texts in an object keyed by client id, so taking a client
  // out means changing both clientIds and sms. The second appointment has no other client and must
  // go completely.
  edit([&](json& d) {
    d["appointments"] = json::array({
        {{"id", "group"}, {"date", "2026-07-01"}, {"time", "09:00"}, {"clientIds", {mila, tom}},
         {"sms", {{mila, {{"confirm", "x"}}}, {tom, {{"confirm", "y"}}}}}},
        {{"id", "alone"}, {"date", "2026-07-02"}, {"time", "09:00"}, {"clientIds", {mila}}},
    });
  });
  // The client was only just created and has no sessions, yet the entry written at creation
  // already counts. A plain delete is therefore refused below, and the record must still be there
  // afterwards.
  const json check = ok("deleteChildCheck", {{"id", mila}});
  EXPECT_TRUE(check["hasHistory"].get<bool>()) << "its audit entries are history";
  EXPECT_EQ(call("deleteChildPermanently", {{"id", mila}})["ok"], false) << "history needs DELETE typed";
  EXPECT_FALSE(client(mila).is_null());

  // The typed word is trimmed and compared without regard to case, so " delete " is accepted as
  // DELETE.
  ok("deleteChildPermanently", {{"id", mila}, {"confirm", " delete "}});
  EXPECT_TRUE(client(mila).is_null());
  const json appts = db()["appointments"];
  ASSERT_EQ(appts.size(), 1u);
  EXPECT_EQ(appts[0]["id"], "group");
  EXPECT_EQ(appts[0]["clientIds"], json::array({tom}));
  EXPECT_FALSE(appts[0]["sms"].contains(mila));
  // The count of two covers both the appointment that was deleted and the group appointment that
  // only lost this client.
  EXPECT_EQ(auditDetails("delete_child_permanent"),
            std::vector<std::string>{"Permanently deleted (history existed) · also removed: 2 appointments"});
}

TEST_F(ClientsTest, DrawingHomeRemovesLinksOfClientsThatNoLongerExist) {
  setUp("solo");
  const std::string tom = addClient({{"name", "Tom"}});
  // No client has the id "gone", so these rows look like leftovers of a deleted client. One
  // appointment also holds a real client and must be kept for him.
  edit([&](json& d) {
    d["appointments"] = json::array({{{"id", "a"}, {"date", "2026-07-01"}, {"time", "09:00"}, {"clientIds", {"gone", tom}}}});
    d["temporaryAccess"].push_back({{"id", "t"}, {"childId", "gone"}});
  });
  // Called for its side effect: drawing the home list removes the dead links. The names it returns
  // do not matter here.
  homeNames();
  EXPECT_EQ(db()["appointments"][0]["clientIds"], json::array({tom}));
  EXPECT_TRUE(db()["temporaryAccess"].empty());
  // The appointment counts as removed although it stays in the database, because a link was taken
  // out of it.
  EXPECT_EQ(auditDetails("cleanup_deleted_clients"), std::vector<std::string>{"Removed: 1 appointment, 1 coverage grant"});
  homeNames();
  EXPECT_EQ(auditDetails("cleanup_deleted_clients").size(), 1u) << "nothing left to clean, nothing written";
}

TEST_F(ClientsTest, FamilyMemberCannotDeleteAClinicsClient) {
  setUp("solo");
  const std::string mila = addClient({{"name", "Mila"}, {"parentEmail", "eva@x.org"}, {"parentCreateLogin", true},
                                      {"parentPassword", kTempPassword}});
  const std::string other = addClient({{"name", "Other"}});
  signIn("eva@x.org", kTempPassword);
  const json card = call("renderChildren")["cards"][0];
  EXPECT_EQ(card["actions"], json::array({"reports", "startSession", "edit"})) << "no Delete, no Remove from today for a clinic's client";

  // The two refusals tell the cases apart. The parent is linked to the first client, so the answer
  // is that the clinic owns the record. They have no link to the second, so the answer is about
  // missing access.
  EXPECT_EQ(refusal("deleteChildPermanently", {{"id", mila}, {"confirm", "DELETE"}}),
            "This record belongs to the clinic. Only the clinic can delete it.");
  EXPECT_EQ(refusal("deleteChildCheck", {{"id", mila}}), "This record belongs to the clinic. Only the clinic can delete it.");
  EXPECT_EQ(refusal("deleteChildPermanently", {{"id", other}, {"confirm", "DELETE"}}),
            "You don't have access to delete this record.");
  EXPECT_EQ(refusal("getClient", {{"id", other}}), "You don't have access to edit this record.");
  EXPECT_FALSE(client(mila).is_null());
  EXPECT_FALSE(client(other).is_null());
}

TEST_F(ClientsTest, SelfRegisteredParentAddsAndDeletesTheirOwnChild) {
  // There is no setUp call here: signing up as a parent creates the account, and the calls after
  // it run as that parent.
  ok("parentSignup", {{"name", "Kim Lee"}, {"email", "kim@x.org"}, {"password", kOwnerPassword}, {"confirm", kOwnerPassword}});
  // A name of spaces only counts as empty.
  EXPECT_EQ(call("createFirstChild", {{"name", " "}})["message"], "Child's name is required.");
  json r = ok("createFirstChild", {{"name", "Noa"}});
  EXPECT_EQ(r["title"], "Profile Created Successfully");
  const json c = client(r["clientId"]);
  EXPECT_EQ(c["parentUserId"], user("kim@x.org")["id"]);
  EXPECT_TRUE(c["parentLed"].get<bool>());
  EXPECT_TRUE(c["assignedProfessionals"].empty());
  EXPECT_FALSE(c["consentGiven"].get<bool>());
  // The number is read back from the stored record, so this check covers the wording of the entry
  // without fixing the number itself.
  EXPECT_EQ(auditDetails("create_child_self"), std::vector<std::string>{"Parent-created child (" + c["caseNumber"].get<std::string>() + ")"});

  const json card = call("renderChildren")["cards"][0];
  // Delete is offered here, unlike on the card of a clinic's client, because this parent created
  // the record.
  EXPECT_EQ(card["actions"], json::array({"reports", "startSession", "edit", "delete"}));
  ok("updateChild", {{"id", c["id"]}, {"name", "Noa Lee"}, {"parentName", "Kim Lee"}, {"parentEmail", "kim@x.org"}});
  EXPECT_EQ(client(c["id"])["name"], "Noa Lee");
  ok("deleteChildPermanently", {{"id", c["id"]}, {"confirm", "DELETE"}});
  EXPECT_TRUE(client(c["id"]).is_null());
  // Compare the guardian in the test of closing a file, whose account goes with the only client it
  // served. This account came from the parent's own registration and stays, although it has no
  // child left.
  EXPECT_FALSE(user("kim@x.org").is_null()) << "a person's own account never goes with their child";
}

TEST_F(ClientsTest, EditingFollowsTheAccessRulesAndKeepsWhatWasNotChanged) {
  setUp("teacher");
  const std::string photo = "data:image/png;base64," + base64Encode("png bytes");
  const std::string id = addClient({{"name", "Ada"}, {"photo", photo}, {"parentReportPassword", "family-secret"}});
  // The form that getClient returns is changed and sent back as the update, the way an edit dialog
  // would do it. It therefore has to carry everything that updateChild needs.
  json form = ok("getClient", {{"id", id}})["client"];
  EXPECT_TRUE(form["hasReportPassword"].get<bool>());
  EXPECT_FALSE(form.contains("parentReportPassword")) << "the report password stays in the core";
  EXPECT_EQ(auditDetails("view_profile"), std::vector<std::string>{"Opened profile for editing"});

  form["name"] = "Ada Lind";
  ok("updateChild", form);
  EXPECT_EQ(client(id)["photo"], photo) << "no new photo chosen: the photo stays";
  EXPECT_EQ(client(id)["parentReportPassword"], "family-secret");
  // A missing password or photo means "keep", so removal needs flags of its own. The cleared
  // values differ: the password becomes an empty string and the photo becomes null.
  form["removeReportPassword"] = true;
  form["removePhoto"] = true;
  ok("updateChild", form);
  EXPECT_EQ(client(id)["parentReportPassword"], "");
  EXPECT_TRUE(client(id)["photo"].is_null());
  EXPECT_EQ(client(id)["name"], "Ada Lind");

  form["parentCreateLogin"] = true;
  form["parentEmail"] = "eva@x.org";
  EXPECT_EQ(call("updateChild", form)["message"], "Password must be 8+.");
  // The form still has no password, yet the message is now about the address. The e-mail is
  // checked before the password.
  form["parentEmail"] = "eva@";
  EXPECT_EQ(call("updateChild", form)["message"], "Parent email invalid.");
  form["parentEmail"] = "eva@x.org";
  form["parentName"] = "Eva";
  form["parentPassword"] = kTempPassword;
  EXPECT_EQ(ok("updateChild", form)["credentials"].size(), 1u);
  // A caregiver who has an account gets its name from the form.
  form["parentName"] = "Eva Lind";
  // Without the flag no login is asked for, so the new name can only reach the account through the
  // existing link.
  form.erase("parentCreateLogin");
  ok("updateChild", form);
  EXPECT_EQ(user("eva@x.org")["name"], "Eva Lind");
  // The test makes several successful edits, and back() takes the entry of the latest one.
  EXPECT_EQ(auditDetails("edit_child").back(), "Updated (including consent & security details)");
}

TEST_F(ClientsTest, ACaregiverEmailChangeCannotTakeOverAnotherFamilysAccountOrHalfApply) {
  setUp("solo");
  const std::string mila = addClient({{"name", "Mila"}, {"parentName", "Eva"}, {"parentEmail", "eva@x.org"},
                                      {"parentCreateLogin", true}, {"parentPassword", kTempPassword},
                                      {"guardianName", "Jan"}, {"guardianEmail", "jan@x.org"}, {"guardianCreateLogin", true},
                                      {"guardianPassword", kTempPassword}});
  addClient({{"name", "Ivo"}, {"parentName", "Ula"}, {"parentEmail", "ula@x.org"}, {"parentCreateLogin", true},
             {"parentPassword", kTempPassword}});
  // A family account of another workspace, whose client is linked by that e-mail.
  edit([](json& d) { d["children"].push_back({{"id", "noa"}, {"name", "Noa"}, {"orgId", "other-org"}, {"status", "active"},
                                              {"parentEmail", "kim@x.org"}}); });
  // The account is made directly because its workspace is not the one signed in to. It stands for
  // a family that this practice must not be able to touch.
  core->withContext([](Context& ctx) {
    NewAccount kim;
    kim.email = "kim@x.org";
    kim.password = kTempPassword;
    kim.name = "Kim";
    kim.role = "parent";
    kim.orgId = "other-org";
    ASSERT_TRUE(createUser(ctx, kim).status);
  });
  json form = ok("getClient", {{"id", mila}})["client"];
  const std::string evaId = user("eva@x.org")["id"];

  struct Case {
    const char* parentEmail;
    const char* guardianEmail;
    const char* message;
  };
  // The first case moves the parent to another workspace's account. The second leaves the parent's
  // address alone and gives the guardian one already used in this workspace. There the parent's
  // new name is valid by itself, so saving the parent before checking the guardian would leave the
  // edit half applied.
  for (const Case c : {Case{"kim@x.org", "jan@x.org", "Another family account already uses this email. Type a different email."},
                       Case{"eva@x.org", "ula@x.org", "A parent/guardian account with this email already exists in this workspace."}}) {
    // Starts from the untouched form each time, so the second case does not inherit the first
    // one's address.
    json edited = form;
    edited["parentName"] = "Eva Changed";
    edited["parentEmail"] = c.parentEmail;
    edited["guardianEmail"] = c.guardianEmail;
    const json r = call("updateChild", edited);
    EXPECT_EQ(r["message"], c.message) << c.parentEmail << " " << c.guardianEmail;
    EXPECT_EQ(user("eva@x.org")["id"], evaId) << "Eva's account keeps its e-mail";
    EXPECT_EQ(user("eva@x.org")["name"], "Eva") << "a refused edit changes no account";
    EXPECT_EQ(user("jan@x.org")["name"], "Jan");
    EXPECT_EQ(client(mila)["parentEmail"], "eva@x.org");
  }
}

// Works on a plain JSON document and needs no core or session, hence TEST and not TEST_F.
TEST(ClientColours, CycleThroughTheirPalettePerWorkspaceInCreationOrder) {
  json db = {{"children", json::array()}};
  // c0 is dated the 28th and c11 the 17th, so creation order is the reverse of list order. Child
  // number i has rank 11 - i: c2 gets 9, and c1 gets 10, which wraps to colour 0. The two-digit
  // day keeps the dates in order when compared as text.
  for (int i = 0; i < 12; ++i) {
    char created[32];
    std::snprintf(created, sizeof created, "2026-01-%02dT00:00:00Z", 28 - i);  // newest first in the list
    db["children"].push_back({{"id", "c" + std::to_string(i)}, {"orgId", "org_a"}, {"createdAt", created}});
  }
  // The adults are older than every child here. If both shared one count, c11 would not get colour
  // 0. All seven have the same time, so the id decides: adult6 has rank 6, which wraps to 0 in a
  // palette of 6.
  for (int i = 0; i < 7; ++i)
    db["children"].push_back({{"id", "adult" + std::to_string(i)}, {"orgId", "org_a"}, {"profileType", "adult"}, {"createdAt", "2026-01-01T00:00:00Z"}});
  db["children"].push_back({{"id", "elsewhere"}, {"orgId", "org_b"}, {"createdAt", "2026-09-01T00:00:00Z"}});
  const auto colours = clientColours(db);
  EXPECT_EQ(colours.at("c11"), 0) << "the oldest child first";
  EXPECT_EQ(colours.at("c2"), 9);
  EXPECT_EQ(colours.at("c1"), 0) << "the eleventh child starts the palette of 10 again";
  EXPECT_EQ(colours.at("adult0"), 0);
  EXPECT_EQ(colours.at("adult6"), 0) << "adults cycle through 6, ordered by id at equal times";
  EXPECT_EQ(colours.at("elsewhere"), 0) << "each workspace counts on its own";
}

TEST_F(ClientsTest, CliniciansDialogWritesOneEntryPerChange) {
  setUp("clinic");
  ok("addProfessional", {{"name", "Bo"}});
  ok("addProfessional", {{"name", "Cai"}});
  const json profs = db()["professionals"];
  const std::string id = addClient({{"name", "Ada"}, {"professionalId", profs[0]["id"]}});
  // The list sent replaces the stored one. Going from Bo to Cai is thus two changes, one
  // assignment and one removal, and each gets its own audit entry.
  ok("saveAssignments", {{"id", id}, {"professionalIds", {profs[1]["id"]}}});
  EXPECT_EQ(client(id)["assignedProfessionals"], json::array({profs[1]["id"]}));
  EXPECT_EQ(auditDetails("assign_professional"), std::vector<std::string>{"Assigned Cai"});
  EXPECT_EQ(auditDetails("unassign_professional"), std::vector<std::string>{"Unassigned Bo"});
  // An id that belongs to no professional is refused and not stored as a dead link.
  EXPECT_EQ(call("saveAssignments", {{"id", id}, {"professionalIds", {"not-here"}}})["ok"], false);
}

}  // namespace
}  // namespace mw
