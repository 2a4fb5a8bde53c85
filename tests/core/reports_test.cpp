// The reports commands as the UI calls them: who may see a client's reports, the protected PDF
// judged by qpdf and pdftotext, the printed report's variants, and the certificates.
#include <fstream>

#include "documents/certificates.hpp"
#include "people_fixture.hpp"
#include "pdf_readers.hpp"
#include "temp_dir.hpp"
#include "util/base64.hpp"

namespace mw {
namespace {

// The mixed case matters: the PDF test uses the lower-case form as a near miss. The exact text is
// also searched for in the PDF's text and in the audit, where it must not appear.
const std::string kReportPassword = "Blue-Kite-Morning-7";

// Takes a full timestamp, so two sessions can share a day and still have an order. Percentages are
// cut to whole tens of trials: 72 becomes 7 of 10. A target given in extra replaces the default
// one completely.
json session(const std::string& date, const std::string& level, int pct, json extra = json::object()) {
  json s = {{"id", "sess_" + date + level}, {"date", date}, {"level", level}, {"sound", "S"},
            {"target", {{"sound", "S"}, {"position", ""}}}, {"independentPct", pct}, {"independent", pct / 10},
            {"trials", 10}, {"clinician", "Bo Berg"}};
  s.update(extra);
  return s;
}

class ReportsTest : public PeopleTest {
 protected:
  // Creates the people whose access differs: Bo, assigned to both clients, Cai, assigned to
  // neither, and Eva, the parent linked to Zoë only. The tests sign in as one of them before
  // calling a command.
  void SetUp() override {
    setUp("clinic");
    ok("addProfessional", {{"name", "Bo Berg"}, {"email", "bo@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
    ok("addProfessional", {{"name", "Cai Lin"}, {"email", "cai@x.org"}, {"createLogin", true}, {"password", kTempPassword}});
    // The ids are read by position, so Bo must be added before Cai.
    const json profs = db()["professionals"];
    bo = profs[0]["id"];
    cai = profs[1]["id"];
    zoe = addClient({{"name", "Zoë Ñúñez"}, {"professionalId", bo}, {"caseNumber", "C-0042"}, {"parentName", "Eva"},
                     {"parentEmail", "eva@x.org"}, {"parentCreateLogin", true}, {"parentPassword", kTempPassword}});
    // Has the same professional as Zoë but no linked parent, which makes it the client Eva must be
    // refused.
    other = addClient({{"name", "Other Child"}, {"professionalId", bo}});
    // Writes the sessions straight into the stored record. Five sessions fall on four days,
    // because two isolation sessions share 10 June: 60% in the morning and 85% in the afternoon.
    edit([&](json& d) {
      for (json& c : d["children"]) {
        if (c["id"] != zoe) continue;
        c["therapySessions"] = {
            session("2026-06-10T09:00:00.000Z", "isolation", 60),
            session("2026-06-10T15:00:00.000Z", "isolation", 85, {{"slpObservations", "Good tongue placement."}}),
            session("2026-06-12T10:00:00.000Z", "word", 72,
                    {{"target", {{"sound", "S"}, {"position", "initial"}}}, {"nextSessionNotes", "Try final /s/."}}),
            session("2026-06-15T10:00:00.000Z", "phrase", 90)};
        // The round 2 score of 8 is the one that later appears as 8 of 10 trials.
        c["earTrainingSessions"] = {{{"date", "2026-06-09T09:00:00.000Z"}, {"sound", "S"}, {"round1Score", 9},
                                     {"round2Score", 8}, {"roundReached", 4}, {"clinician", "Bo Berg"}}};
        c["caseNumber"] = "C-0042";
        c["soundInventory"] = {{"TH", {{"initial", "missing"}, {"medial", "present"}, {"final", "not_assessed"}}},
                               {"S", {{"initial", "present"}, {"medial", "present"}, {"final", "missing"}}}};
      }
    });
  }
  // Kept out of SetUp, so a test that doesn't call it runs with a client who has no report
  // password.
  void setReportPassword(const std::string& pw) {
    edit([&](json& d) {
      for (json& c : d["children"])
        if (c["id"] == zoe) c["parentReportPassword"] = pw;
    });
  }
  std::string bo, cai, zoe, other;
};

// The four report commands must agree about who is let in, and a refusal must give the same words
// from each of them.
TEST_F(ReportsTest, WhoMaySeeAClientsReports) {
  struct Case {
    const char* who;
    const char* email;
    const char* password;
    std::string* client;
    const char* refusal;  // "" when allowed
  } cases[] = {
      {"administrator of the workspace", "ana@example.org", kOwnerPassword, &zoe, ""},
      {"assigned professional", "bo@x.org", kTempPassword, &zoe, ""},
      {"professional not assigned", "cai@x.org", kTempPassword, &zoe, "You are not assigned to this client. Access denied."},
      {"the linked parent", "eva@x.org", kTempPassword, &zoe, ""},
      {"a parent of another child", "eva@x.org", kTempPassword, &other, "You don't have access to this client."},
  };
  // Each case signs in afresh, because the answer depends on the session's person and not on the
  // arguments.
  for (const Case& c : cases) {
    signIn(c.email, c.password);
    for (const char* command : {"openReports", "printReport", "executeSecurePDF", "secureReportSaved"}) {
      // No report password is set here, so executeSecurePDF makes no PDF, yet the outcome is still
      // ok: this flag tells only that the caller was let through. The type argument matters to
      // printReport.
      Outcome o = core->call(command, {{"childId", *c.client}, {"type", "full"}});
      if (*c.refusal) {
        EXPECT_FALSE(o.ok) << c.who << " " << command;
        EXPECT_EQ(o.error, c.refusal) << c.who << " " << command;
      } else {
        EXPECT_TRUE(o.ok) << c.who << " " << command << ": " << o.error;
      }
    }
  }
  // Temporary coverage opens the reports; an administrator's client must be in the workspace.
  signIn("ana@example.org", kOwnerPassword);
  // Cai was refused in the table above; the grant alone changes that, as the client stays assigned
  // to Bo.
  ok("grantTemporaryAccess", {{"childId", zoe}, {"professionalId", cai}, {"expiry", "24h"}});
  signIn("cai@x.org", kTempPassword);
  // The message falls back to empty text when the answer has none, so this fails on any message.
  EXPECT_EQ(call("openReports", {{"childId", zoe}}).value("message", ""), "");
  signIn("ana@example.org", kOwnerPassword);
  // Moves the client to another workspace while the administrator is signed in. The next call must
  // judge the record as it now stands.
  edit([&](json& d) {
    for (json& c : d["children"])
      if (c["id"] == zoe) c["orgId"] = "org_elsewhere";
  });
  EXPECT_EQ(refusal("openReports", {{"childId", zoe}}), "You don't have access to this client.");
  // An unknown id gets its own message, distinct from a refusal.
  EXPECT_EQ(refusal("openReports", {{"childId", "child_gone"}}), "This client no longer exists.");
}

// Staff and family open the same view through the same command, with the sessions in both but the
// stages and certificates for staff only.
TEST_F(ReportsTest, TheTrackerViewForStaffAndFamily) {
  signIn("bo@x.org", kTempPassword);
  json view = ok("openReports", {{"childId", zoe}});
  EXPECT_EQ(view["title"], "Clinical Tracker — Zoë Ñúñez");
  EXPECT_EQ(view["client"]["caseNumber"], "C-0042");
  // The view tells whether a report password is set, but does not carry the password itself.
  EXPECT_EQ(view["hasReportPassword"], false);
  EXPECT_FALSE(view.contains("parentReportPassword"));
  // Four columns but five log entries, since the tracker joins the two sessions of 10 June and the
  // log keeps them apart.
  ASSERT_EQ(view["tracker"]["days"].size(), 4u);
  ASSERT_EQ(view["logs"].size(), 5u);
  // On screen the newest session comes first, so 15 June is at index 0 and the ear training of 9
  // June at index 4.
  EXPECT_EQ(view["logs"][0]["title"], "PHRASE — /S/");
  // The position joins the sound in the title only when the target has one.
  EXPECT_EQ(view["logs"][1]["title"], "WORD — /S-initial/");
  EXPECT_EQ(view["logs"][1]["counts"], "Indep: 7 / 10 trials");
  EXPECT_EQ(view["logs"][1]["nextPlan"], "Try final /s/.");
  EXPECT_EQ(view["logs"][4]["title"], "EAR TRAINING — /S/");
  EXPECT_EQ(view["logs"][4]["counts"], "Indep: 8 / 10 trials");
  // The word session is missing from the stages because its 72% is under the pass mark; isolation
  // counts through the 85% of the later session.
  EXPECT_EQ(view["completedStages"],
            (json{"EAR TRAINING PHASE — /S/", "SOUND PRODUCTION — /S/", "PHRASES — /S/"}));
  EXPECT_EQ(view["mayIssueCertificates"], true);

  signIn("eva@x.org", kTempPassword);
  json family = ok("openReports", {{"childId", zoe}});
  EXPECT_EQ(family["logs"].size(), 5u);
  EXPECT_TRUE(family["completedStages"].empty());
  EXPECT_EQ(family["mayIssueCertificates"], false);
  // The password is Eva's own and correct, so the refusal comes from her role.
  EXPECT_EQ(refusal("confirmManualCertUnlock", {{"childId", zoe}, {"stage", "PHRASES — /S/"}, {"password", kTempPassword}}),
            "Your role does not allow this.");
}

// A missing report password is an ordinary answer with a title and message for the user, not a
// failed command. It carries no file data and leaves no audit entry.
TEST_F(ReportsTest, WithoutAReportPasswordNothingIsWritten) {
  signIn("bo@x.org", kTempPassword);
  json r = call("executeSecurePDF", {{"childId", zoe}});
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["noPassword"], true);
  EXPECT_EQ(r["title"], "No Report Password Set");
  EXPECT_NE(r["message"].get<std::string>().find("Report Password in the client profile"), std::string::npos);
  EXPECT_FALSE(r.contains("data"));
  EXPECT_TRUE(auditDetails("export_secure_pdf").empty());
}

// Follows the file as a parent gets it: made by the command, written to disk, then opened by
// outside tools with the right password, a wrong one and none.
TEST_F(ReportsTest, TheProtectedPdfOpensOnlyWithTheReportPassword) {
  setReportPassword(kReportPassword);
  signIn("eva@x.org", kTempPassword);
  json r = ok("executeSecurePDF", {{"childId", zoe}});
  // Each character other than a plain letter becomes one underscore, counted by character and not
  // by byte: ë, the space, Ñ, ú and ñ give five.
  EXPECT_EQ(r["fileName"], "Report_Zo_____ez_Locked.pdf");
  auto bytes = base64Decode(r["data"].get<std::string>());
  ASSERT_TRUE(bytes);
  test::TempDir dir;
  auto file = dir.path() / r["fileName"].get<std::string>();
  // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
  // before the tools read them. Binary mode keeps them unchanged.
  std::ofstream(file, std::ios::binary) << *bytes;

  auto shown = test::pdfEncryption(file, kReportPassword);
  // Revision 6 with AESv3 is the 256-bit AES form of PDF encryption.
  EXPECT_NE(shown.output.find("R = 6"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("file encryption method: AESv3"), std::string::npos) << shown.output;
  EXPECT_NE(shown.output.find("print high resolution: allowed"), std::string::npos);
  EXPECT_NE(shown.output.find("modify anything: not allowed"), std::string::npos);
  // The password must open the file as its user, not its owner, because the ban on changes binds
  // only someone who opened it as user.
  EXPECT_NE(shown.output.find("Supplied password is user password"), std::string::npos);
  EXPECT_EQ(test::pdfCheck(file, kReportPassword).exitCode, 0);
  // Differs from the right password in letter case alone, so it also proves that case counts.
  auto wrong = test::pdfCheck(file, "blue-kite-morning-7");
  EXPECT_NE(wrong.exitCode, 0);
  EXPECT_NE(wrong.errors.find("invalid password"), std::string::npos) << wrong.errors;

  auto text = test::pdfText(file, kReportPassword);
  ASSERT_EQ(text.exitCode, 0) << text.errors;
  // Text with accents, theta and tick marks must come out of the PDF intact, which shows that the
  // fonts map back to the right characters. D30 is the heading of the last padded column.
  for (const char* expected : {"Articulation Therapy Progress Report", "Child: Zoë Ñúñez", "Case #: C-0042",
                               "Assessment Summary (Target Inventory)", "/θ/ (TH)", "✓ Present", "✗ Missing",
                               "Therapy Progress Grid", "Stage / Skill Area", "D30", "85%", "72%", "90%",
                               "1. FOUNDATIONS", "5. SENTENCES & NARRATIVE"})
    EXPECT_NE(text.output.find(expected), std::string::npos) << expected << "\n" << text.output;
  EXPECT_EQ(text.output.find("D31"), std::string::npos) << "four days give thirty columns";
  EXPECT_EQ(text.output.find("60%"), std::string::npos) << "the day's later session decides";
  EXPECT_EQ(text.output.find(kReportPassword), std::string::npos);

  // Without a password the reader must fail and not leak even the start of the child's name.
  auto locked = test::pdfText(file, "");
  EXPECT_NE(locked.exitCode, 0);
  EXPECT_EQ(locked.output.find("Zo"), std::string::npos);
  // Renders the pages into the artifacts folder, outside the temporary directory, so they can be
  // looked at after the run.
  auto pages = test::pdfPages(file, kReportPassword, std::filesystem::path(ARTIFACTS_DIR) / "documents", "report");
  EXPECT_EQ(pages.exitCode, 0) << pages.errors;

  // Saved: the audit says so, without the password.
  EXPECT_TRUE(auditDetails("export_secure_pdf").empty());
  // Making the PDF logs nothing; the entry comes only with this second call. Whoever calls
  // executeSecurePDF must follow it with secureReportSaved, or the export goes unrecorded.
  ok("secureReportSaved", {{"childId", zoe}});
  EXPECT_EQ(auditDetails("export_secure_pdf"), (std::vector<std::string>{"Exported encrypted PDF report"}));
  EXPECT_EQ(audit().dump().find(kReportPassword), std::string::npos);
}

// The type chooses what is printed: full gives grid, logs and inventory, grid leaves the logs out,
// and today narrows both logs and grid to the current day.
TEST_F(ReportsTest, PrintedReportVariants) {
  signIn("bo@x.org", kTempPassword);
  json full = ok("printReport", {{"childId", zoe}, {"type", "full"}});
  EXPECT_EQ(full["title"], "Clinical Report - Zoë Ñúñez");
  EXPECT_EQ(full["grid"]["columns"], 30);
  EXPECT_EQ(full["logs"].size(), 5u);
  EXPECT_EQ(full["logs"][0]["title"], "EAR TRAINING — /S/") << "oldest first on paper";
  // The full list of sounds is returned although this client has only two in the record.
  EXPECT_EQ(full["inventory"].size(), 24u);

  json grid = ok("printReport", {{"childId", zoe}, {"type", "grid"}});
  EXPECT_TRUE(grid["logs"].empty());

  // The clock stands on 2026-06-15: the phrase session is today's only one.
  json today = ok("printReport", {{"childId", zoe}, {"type", "today"}});
  ASSERT_EQ(today["logs"].size(), 1u);
  EXPECT_EQ(today["logs"][0]["title"], "PHRASE — /S/");
  // The braces build an array with one element, matching the list of days.
  EXPECT_EQ(today["grid"]["days"], (json{"2026-06-15"}));

  // Three days are 259,200,000 milliseconds and bring the clock to 18 June, a day without
  // sessions.
  clock->advance(3 * 24 * 3600 * 1000LL);
  signIn("bo@x.org", kTempPassword);
  json none = call("printReport", {{"childId", zoe}, {"type", "today"}});
  EXPECT_EQ(none["message"], "No sessions recorded today for this child.");
  // An unknown type is answered with a message instead of falling back to one of the known
  // reports.
  EXPECT_EQ(call("printReport", {{"childId", zoe}, {"type", "weekly"}})["message"], "Choose which report to print.");
  // Three entries for five calls: the two that printed nothing are not logged.
  EXPECT_EQ(auditDetails("print_report"),
            (std::vector<std::string>{"Printed Grid Report (full)", "Printed Grid Report (grid)", "Printed Grid Report (today)"}));
}

// Each refused case fails one check: no stage chosen, a stage not completed, then a completed
// stage with the wrong password. The first two use the right password, so their messages come from
// the stage alone.
TEST_F(ReportsTest, ManualCertificateNeedsACompletedStageAndThePassword) {
  signIn("bo@x.org", kTempPassword);
  struct Case {
    const char* stage;
    const char* password;
    const char* message;
  } refused[] = {
      {"", kTempPassword, "Please select a completed stage from the list first."},
      {"STORY MASTERY — /S/", kTempPassword, "This stage is not among the client's completed stages."},
      {"PHRASES — /S/", "wrong-password", "Incorrect password. Authorization denied."},
  };
  for (const Case& c : refused) {
    json r = call("confirmManualCertUnlock", {{"childId", zoe}, {"stage", c.stage}, {"password", c.password}});
    EXPECT_EQ(r["ok"], false) << c.stage;
    EXPECT_EQ(r["message"], c.message) << c.stage;
  }
  // Refused attempts leave no audit entry under this action.
  EXPECT_TRUE(auditDetails("manual_certificate").empty());
  // The chooser offers ear training too, and choosing it shows the certificate.
  json r = ok("confirmManualCertUnlock", {{"childId", zoe}, {"stage", "EAR TRAINING PHASE — /S/"}, {"password", kTempPassword}});
  // The certificate bears the full name and the name of the professional who is signed in.
  EXPECT_EQ(r["certificate"], (json{{"childName", "Zoë Ñúñez"}, {"stageName", "EAR TRAINING PHASE — /S/"},
                                    {"clinicianName", "Bo Berg"}}));
  EXPECT_EQ(auditDetails("manual_certificate"),
            (std::vector<std::string>{"Issued a certificate by hand: EAR TRAINING PHASE — /S/"}));
}

// Certificates raised by the program itself follow other rules than those issued by hand: ear
// training needs a permit, and other stages do not.
TEST_F(ReportsTest, AutomaticRequestsAndTheEarTrainingGate) {
  signIn("bo@x.org", kTempPassword);
  core->withContext([&](Context& ctx) {
    // This client has no sessions, so the certificates below do not depend on the list of
    // completed stages, and the clinician's name can come only from the signed-in person.
    json client = {{"name", "Samuel"}, {"preferredName", "Sam"}};
    EXPECT_FALSE(automaticCertificate(ctx, client, "EAR TRAINING PHASE — /S/")) << "no permit: ignored";
    EarCertificatePermit permit;
    // The first certificate uses the permit up, so the same request repeated with it yields
    // nothing.
    auto first = automaticCertificate(ctx, client, "EAR TRAINING PHASE — /S/", &permit);
    ASSERT_TRUE(first);
    // The preferred name wins over the name when both are present.
    EXPECT_EQ((*first)["childName"], "Sam");
    EXPECT_FALSE(automaticCertificate(ctx, client, "EAR TRAINING PHASE — /S/", &permit)) << "one per request";
    auto word = automaticCertificate(ctx, client, "WORD MASTERY — /S/ (initial)");
    ASSERT_TRUE(word);
    EXPECT_EQ((*word)["clinicianName"], "Bo Berg");
  });
  // Empty values are replaced by general wording, so a certificate has no blank line.
  EXPECT_EQ(certificateValues("", "", ""),
            (json{{"childName", "Valued Client"}, {"stageName", "THERAPY STAGE"}, {"clinicianName", "Clinician"}}));
}

}  // namespace
}  // namespace mw
