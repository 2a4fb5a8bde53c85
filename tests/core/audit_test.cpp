// The audit log: entries, the action table, view de-duplication, the locked pending list, the
// screen's rows and the spreadsheet export (read back by a real CSV reader).
#include "security/audit.hpp"
#include "security/audit_commands.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "security/audit_actions.hpp"
#include "security/audit_view.hpp"
#include "store/memory_store.hpp"
#include "temp_dir.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// In milliseconds, the unit the manual clock is advanced by.
constexpr int64_t kMinute = 60 * 1000;
// A fixed start lets the tests write dates and times out in full: 61 seconds later is 09:01:01 on
// the same day.
const int64_t kStart = *parseIsoTime("2026-03-02T09:00:00Z");

// Runs a real Core on an in-memory store, a clock moved by hand and a seeded random source, so
// entries come out the same on each run. Tests write through act() or addAuditEntry and read back
// at three levels: log() is what loadAudit gives, storedLog() is the rows in the store, and view()
// is what the screen gets. Comparing the first two shows whether an entry reached the log itself
// or is only pending.
class AuditTest : public ::testing::Test {
 protected:
  // Shared with the Core, so advancing it here moves the time the Core sees. It must be declared
  // before core, whose initializer copies it into the config.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kStart);
  // Not an owner: the Core takes the store, and this pointer only lets tests look behind it. It
  // must stay declared above core, because members are initialized in order and a later nullptr
  // initializer would wipe the address that core's initializer sets.
  MemoryStore* store = nullptr;
  std::unique_ptr<Core> core = [this] {
    // Dates and times in the view and the export are checked as text, so the zone is pinned to UTC
    // and tzset makes the C library take it up. Otherwise 09:00:00 would depend on the machine.
    setenv("TZ", "UTC", 1);
    tzset();
    auto s = std::make_unique<MemoryStore>();
    // The address has to be taken before the move below, which leaves s empty.
    store = s.get();
    CoreConfig config;
    config.store = std::move(s);
    config.clock = clock;
    config.random = std::make_shared<SeededRandom>(3);
    return std::make_unique<Core>(std::move(config));
  }();

  void SetUp() override {
    // Two clients cover both ways a name is shown: Isabella Moreno has a different preferred name
    // and reads "Bella (Isabella Moreno)", while Tom Berg's two names are equal and are shown
    // once.
    with([](Context& ctx) {
      ASSERT_TRUE(changeDB(ctx, [](json& db) {
        db["organizations"] = json::array({{{"id", "org_a"}}, {{"id", "org_b"}}});
        db["children"] = json::array({
            {{"id", "c1"},
             {"orgId", "org_a"},
             {"name", "Isabella Moreno"},
             {"preferredName", "Bella"},
             {"caseNumber", "2026-0001"}},
            {{"id", "c2"},
             {"orgId", "org_a"},
             {"name", "Tom Berg"},
             {"preferredName", "Tom Berg"},
             {"caseNumber", "2026-0002"}},
        });
      }));
    });
    signIn("usr_ana", "admin", "Ana Ruiz", "ana@clinic.org", "org_a");
  }

  // Runs fn inside a Core context and returns nothing, so results leave through captured
  // references. A failed ASSERT inside fn ends only that lambda, not the test around it.
  template <class F>
  void with(F&& fn) {
    core->withContext([&](Context& ctx) { fn(ctx); });
  }
  // Writes the session fields directly, without a password check and without an audit entry, so a
  // test's log starts empty. A null org stands for a person without a workspace. dataUnlocked is
  // left as it was.
  void signIn(const char* id, const char* role, const char* name, const char* email, const char* org) {
    with([&](Context& ctx) {
      Session& s = ctx.session();
      s.userId = id;
      s.role = role;
      s.name = name;
      s.email = email;
      s.orgId = org ? std::optional<std::string>(org) : std::nullopt;
    });
  }
  json log() {
    json out;
    with([&](Context& ctx) { out = loadAudit(ctx); });
    return out;
  }
  // A missing key gives a null json, so a test can tell it from a stored empty list.
  json stored(const char* key) {
    auto text = store->getItem(key);
    return text ? json::parse(*text) : json();
  }
  // The log's rows as the store holds them, in time order.
  json storedLog() {
    // Reads the rows past loadAudit, so pending entries do not show up here.
    json out = json::array();
    AuditQuery all;
    all.newestFirst = false;
    store->forEachAudit(all, [&](AuditRow&& r) {
      out.push_back(json::parse(r.value));
      // Returning true keeps the walk going to the next row.
      return true;
    });
    return out;
  }
  // Logs as the person in the session and fails the test if the write is refused. A view skipped
  // as a repeat still has to count as success, since the ten-minute test goes through here too.
  void act(std::string_view action, std::string_view target = {}, std::string_view id = {}, std::string_view name = {},
           std::string_view details = {}) {
    with([&](Context& ctx) { ASSERT_TRUE(logAction(ctx, action, target, id, name, details)); });
  }
  json view(const AuditFilter& f = {}, size_t limit = kAuditPageRows) {
    json out;
    with([&](Context& ctx) { out = auditLogView(ctx, f, limit); });
    return out;
  }
};

TEST_F(AuditTest, AnEntryCarriesThePersonTheActionAndTheClientAtTheTime) {
  act("view_profile", "child", "c1", "Isabella Moreno", "Opened profile for editing");
  // The client's names change later; the entry keeps what they were.
  with([](Context& ctx) { ASSERT_TRUE(changeDB(ctx, [](json& db) { db["children"][0]["preferredName"] = "Izzy"; })); });

  // Read from the store and not through the view, so the names checked are the ones saved with the
  // entry.
  json e = storedLog().at(0);
  EXPECT_TRUE(std::regex_match(e["id"].get<std::string>(), std::regex("aud_[0-9a-z]+")));
  EXPECT_EQ(e["id"].get<std::string>().size(), 4 + 8 + 4);  // the time is 8 base-36 digits today
  EXPECT_EQ(e["timestamp"], "2026-03-02T09:00:00.000Z");
  // These 15 fields plus id and timestamp make the 17 of the full form. The last five, from
  // category to targetCase, are added to what the caller gave and are missing from the plain form
  // written while locked.
  const json expected = {{"userId", "usr_ana"},
                         {"userEmail", "ana@clinic.org"},
                         {"userName", "Ana Ruiz"},
                         {"userRole", "admin"},
                         {"orgId", "org_a"},
                         {"action", "view_profile"},
                         {"target", "child"},
                         {"targetId", "c1"},
                         {"targetName", "Isabella Moreno"},
                         {"details", "Opened profile for editing"},
                         {"category", "view"},
                         {"infoType", "Profile & contact details"},
                         {"targetLegal", "Isabella Moreno"},
                         {"targetPreferred", "Bella"},
                         {"targetCase", "2026-0001"}};
  for (const auto& [k, v] : expected.items()) EXPECT_EQ(e[k], v) << k;
  // The size check catches a field that was added to entries without being listed above.
  EXPECT_EQ(e.size(), expected.size() + 2);
}

TEST_F(AuditTest, EntriesForNobodySignedInAndOwnInformationKinds) {
  // Ana is still in the session, yet the first entry names only an e-mail and must keep a null
  // userId: a failed sign-in is not put down to whoever is signed in.
  with([](Context& ctx) {
    AuditEntry tried;
    tried.userEmail = "who@x.org";
    tried.action = "login_failed";
    ASSERT_TRUE(addAuditEntry(ctx, tried));
    AuditEntry none;
    none.infoType = "Session data";
    ASSERT_TRUE(addAuditEntry(ctx, none));
  });
  json l = log();
  EXPECT_TRUE(l[0]["userId"].is_null());
  EXPECT_EQ(l[0]["userEmail"], "who@x.org");
  // Empty values are not all stored alike: an empty target becomes null, while empty details stay
  // an empty string.
  EXPECT_TRUE(l[0]["target"].is_null());
  EXPECT_EQ(l[0]["details"], "");
  // An entry without an action is still written, under the code "unknown".
  EXPECT_EQ(l[1]["action"], "unknown");
  EXPECT_EQ(l[1]["infoType"], "Session data") << "the caller's kind wins over the table's";
}

TEST(AuditActions, TheTableHasEightyThreeCodesInTheNineCategories) {
  const auto codes = auditActionCodes();
  EXPECT_EQ(codes.size(), 83u);
  // A set drops repeats, so equal sizes mean that no code is listed twice.
  EXPECT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size());
  std::set<std::string> categories;
  for (const auto& c : auditCategories()) categories.insert(c.key);
  for (const auto& code : codes) {
    const auto meta = auditActionMeta(code);
    EXPECT_TRUE(categories.count(meta.category)) << code;
    EXPECT_FALSE(meta.infoType.empty()) << code;
    EXPECT_NE(meta.label.find(' '), std::string::npos) << code << ": a label is words, not the code";
  }
}

TEST(AuditActions, LabelsOfTheTableAndOfCodesOutsideIt) {
  struct Case {
    const char* code;
    const char* label;
    const char* category;
    const char* info;
  };
  // The first five codes have their own wording. view_audit_export shows that the table wins over
  // the prefix: it starts with view_ but is a report. The other six get a label made from the
  // code, with spaces for underscores and a capital first letter, so access_denied reads "Access
  // denied". Of these, the ones starting with view_, open_ or play_ count as views and the rest as
  // system.
  const Case cases[] = {
      {"login_locked", "Sign-in blocked (too many attempts)", "access", "—"},
      {"view_audit_export", "Exported the audit log", "report", "Audit log"},
      {"case_renumbered", "Fixed a duplicate case number", "record", "Case number"},
      {"change_theme", "Changed the app theme", "team", "Display setting"},
      {"export_full_backup", "Exported a full backup", "report", "ALL client records"},
      {"step_unlocked_family", "Step unlocked family", "system", "—"},
      {"access_denied", "Access denied", "system", "—"},
      {"view_something_new", "View something new", "view", "—"},
      {"open_story_panel", "Open story panel", "view", "—"},
      {"play_sound_friend", "Play sound friend", "view", "—"},
      {"unknown", "Unknown", "system", "—"},
  };
  for (const auto& c : cases) {
    const auto meta = auditActionMeta(c.code);
    EXPECT_EQ(meta.label, c.label) << c.code;
    EXPECT_EQ(meta.category, c.category) << c.code;
    EXPECT_EQ(meta.infoType, c.info) << c.code;
  }
  EXPECT_EQ(auditCategoryLabel("system"), "System");
  EXPECT_EQ(auditCategoryLabel("view"), "Viewed");
}

TEST_F(AuditTest, ARepeatedViewWithinTenMinutesWritesNothing) {
  act("view_profile", "child", "c1", "Isabella Moreno");
  // Nine minutes is inside the window, so the next view succeeds but adds no row.
  clock->advance(9 * kMinute);
  act("view_profile", "child", "c1", "Isabella Moreno");
  EXPECT_EQ(log().size(), 1u) << "same person, client and action within 10 minutes";

  // Four more rows bring the log from 1 to 5. The two equal edits are both kept, because only
  // views are thinned out.
  act("view_profile", "child", "c2", "Tom Berg");
  act("view_reports", "child", "c1", "Isabella Moreno");
  act("edit_child", "child", "c1", "Isabella Moreno");
  act("edit_child", "child", "c1", "Isabella Moreno");
  EXPECT_EQ(log().size(), 5u) << "another client, another view, and changes are always written";

  signIn("usr_bo", "professional", "Bo", "bo@clinic.org", "org_a");
  act("view_profile", "child", "c1", "Isabella Moreno");
  EXPECT_EQ(log().size(), 6u) << "another person";

  signIn("usr_ana", "admin", "Ana Ruiz", "ana@clinic.org", "org_a");
  // The skipped view was only 2 minutes ago, but the last written one was 11, and that is the one
  // that counts.
  clock->advance(2 * kMinute);  // 11 minutes after Ana's first view
  act("view_profile", "child", "c1", "Isabella Moreno");
  EXPECT_EQ(log().size(), 7u);

  act("view_directory", "children", "", "", "Opened the list of all clients with contact details");
  clock->advance(5 * kMinute);
  act("view_directory", "children", "", "", "Opened the list of all clients with contact details");
  // 5 + 6 minutes puts this 11 minutes after the written entry and 6 after the skipped one. It is
  // written, so a skipped view does not extend the window; otherwise someone who kept looking
  // would drop out of the log.
  clock->advance(6 * kMinute);
  act("view_directory", "children", "", "", "Opened the list of all clients with contact details");
  EXPECT_EQ(log().size(), 9u) << "the directory at most once every 10 minutes";
}

TEST_F(AuditTest, WhileLockedThePlainFormGoesToThePendingListAndIsMergedInTimeOrder) {
  // Written while the data is unlocked, so this one goes straight to the log and is there for the
  // merge to meet later.
  act("login");
  with([](Context& ctx) { ctx.session().dataUnlocked = false; });
  clock->advance(kMinute);
  act("login_failed", "user");
  json pending = stored(kAuditPendingKey);
  ASSERT_EQ(pending.size(), 1u);
  // 12 is the full 17 fields without category, infoType and the three names and numbers copied
  // from the client's record.
  EXPECT_EQ(pending[0].size(), 12u) << pending[0].dump();
  EXPECT_FALSE(pending[0].contains("category"));
  EXPECT_EQ(log(), pending) << "while locked the pending list is the log readers see";
  // Only the first login is in the log itself; the failed sign-in waits outside it.
  EXPECT_EQ(storedLog().size(), 1u);

  // An entry already in the log (a merge cut short) is not added twice, and an older
  // pending line lands before a newer logged one.
  json older = pending[0];
  older["id"] = "aud_early";
  older["timestamp"] = "2026-03-02T08:00:00.000Z";
  pending.push_back(storedLog()[0]);
  pending.push_back(older);
  // The pending list is now out of order: the failed sign-in at 09:01, a copy of the logged login
  // at 09:00 and the early entry at 08:00.
  store->setItem(kAuditPendingKey, pending.dump());

  with([](Context& ctx) {
    ctx.session().dataUnlocked = true;
    ASSERT_TRUE(mergePendingAudit(ctx));
  });
  // One logged row and three pending ones give 3, not 4, because the copied login has an id the
  // log already holds. The order follows the timestamps, not the order in either list.
  json merged = log();
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0]["id"], "aud_early");
  EXPECT_EQ(merged[1]["action"], "login");
  EXPECT_EQ(merged[2]["action"], "login_failed");
  // The pending key goes once its entries are in the log, so a later merge has nothing left to
  // repeat.
  EXPECT_FALSE(store->getItem(kAuditPendingKey));
  EXPECT_EQ(storedLog(), merged);
}

TEST_F(AuditTest, AnUnreadableLogIsKeptAsideNotOverwritten) {
  // A JSON list cut off in the middle, as a half-finished write would leave it.
  store->setItem(kAuditLogKey, "[{\"id\":\"aud_1\"");
  // Text that does not parse reads as an empty log instead of an error, so sign-in and logging
  // carry on.
  with([](Context& ctx) { EXPECT_EQ(loadAudit(ctx), json::array()); });
  act("login");
  // The old text is kept byte for byte under a key that ends in the current time. The clock has
  // not moved, so that is the start time.
  EXPECT_EQ(store->getItem(std::string(kAuditLogKey) + "_unreadable_2026-03-02T09:00:00.000Z"),
            std::optional<std::string>("[{\"id\":\"aud_1\""));
  // The new entry starts a fresh log, and nothing from the broken text is mixed in.
  EXPECT_EQ(storedLog().size(), 1u);
}

TEST_F(AuditTest, TheScreenShowsThisWorkspaceNewestFirstWithClientsAsTheyWere) {
  act("create_child", "child", "c1", "Isabella Moreno");
  clock->advance(kMinute);
  act("edit_child", "child", "c2", "Tom Berg", "Changed the phone number");
  clock->advance(kMinute);
  act("create_professional", "professional", "p_1", "Bo Lind");
  clock->advance(kMinute);
  act("login");
  signIn("usr_eve", "admin", "Eve", "eve@other.org", "org_b");
  act("create_child", "child", "c9", "Other Client");  // another workspace: not shown to Ana
  signIn("usr_ana", "admin", "Ana Ruiz", "ana@clinic.org", "org_a");
  // Clearing orgId for one entry makes it belong to no workspace; it is set back at once so that
  // the view below is Ana's again.
  with([](Context& ctx) {
    ctx.session().orgId.reset();
    AuditEntry system;  // no workspace: shown to every workspace
    system.action = "app_full_lock";
    ASSERT_TRUE(addAuditEntry(ctx, system));
    ctx.session().orgId = "org_a";
    // Isabella is deleted; her entries still name her.
    ASSERT_TRUE(changeDB(ctx, [](json& db) { db["children"].erase(0); }));
  });

  // Six entries exist. Ana sees her own four and the one without a workspace, but not the one from
  // org_b.
  json v = view();
  EXPECT_EQ(v["summary"], "5 entries");
  EXPECT_EQ(v["empty"], "");
  // The full lock and the login share the time 09:03, so for equal times the entry written later
  // has to come first.
  std::vector<std::string> actions;
  for (const auto& r : v["rows"]) actions.push_back(r["action"]);
  EXPECT_EQ(actions,
            (std::vector<std::string>{"app_full_lock", "login", "create_professional", "edit_child", "create_child"}));
  // The oldest row. Its client is gone from the database, so name and case number can come only
  // from the copies in the entry, and the row is marked as deleted.
  const json& bella = v["rows"][4];
  EXPECT_EQ(bella["record"], "Bella (Isabella Moreno)");
  EXPECT_EQ(bella["recordKind"], "Case 2026-0001 · deleted");
  EXPECT_EQ(bella["deleted"], true);
  EXPECT_EQ(bella["categoryLabel"], "Client record");
  EXPECT_EQ(bella["label"], "Added client");
  EXPECT_EQ(bella["date"], "2026-03-02");
  EXPECT_EQ(bella["time"], "09:00:00");
  EXPECT_EQ(v["rows"][3]["record"], "Tom Berg") << "one name when both are the same";
  EXPECT_EQ(v["rows"][3]["recordKind"], "Case 2026-0002");
  EXPECT_EQ(v["rows"][2]["record"], "Bo Lind");
  EXPECT_EQ(v["rows"][2]["recordKind"], "Professional");
  EXPECT_EQ(v["rows"][1]["record"], "—");
  EXPECT_EQ(v["rows"][1]["recordKind"], "System");
  EXPECT_EQ(v["rows"][0]["label"], "App full lock");
  EXPECT_EQ(v["rows"][0]["categoryLabel"], "System");

  // The client filter is built from the visible entries, so deleted Isabella can still be picked,
  // while the professional and the client of org_b are left out.
  EXPECT_EQ(v["clients"],
            json::parse(R"J([{"id":"c1","label":"Bella (Isabella Moreno)"},{"id":"c2","label":"Tom Berg"}])J"));
  // The system entry has no person and adds no choice here.
  EXPECT_EQ(v["people"], json::parse(R"([{"id":"usr_ana","label":"Ana Ruiz"}])"));
  EXPECT_EQ(v["categories"].size(), 9u);

  // Without a workspace the filter by workspace falls away, and the org_b entry joins the other
  // five.
  with([](Context& ctx) { ctx.session().orgId.reset(); });
  EXPECT_EQ(view()["total"], 6) << "a person without a workspace sees every entry";
}

TEST_F(AuditTest, FiltersAndTheSummaryWording) {
  act("create_child", "child", "c1", "Isabella Moreno", "Case opened; consent given");
  // One entry per day, on 2, 3 and 4 March, so each date filter below splits them differently.
  clock->advance(24 * 60 * kMinute);
  act("edit_child", "child", "c2", "Tom Berg");
  clock->advance(24 * 60 * kMinute);
  act("login");
  struct Case {
    const char* what;
    AuditFilter filter;
    std::string summary;
    std::vector<std::string> actions;
  };
  // Fields left out of a filter do not restrict anything. The search looks in names, details, the
  // e-mail, the action's label and the information kind, without regard to case. When every entry
  // matches, as with the e-mail search, the summary keeps the plain "3 entries" wording. A day
  // limit includes its own day: from 3 March keeps the 3rd and the 4th.
  const Case cases[] = {
      {"nothing", {}, "3 entries", {"login", "edit_child", "create_child"}},
      {"search a preferred name, any case", {.search = "BELLA"}, "1 of 3 entries match the filters", {"create_child"}},
      {"search details", {.search = "consent"}, "1 of 3 entries match the filters", {"create_child"}},
      {"search a label", {.search = "signed in"}, "1 of 3 entries match the filters", {"login"}},
      {"search an e-mail", {.search = "ana@clinic"}, "3 entries", {"login", "edit_child", "create_child"}},
      {"search an information kind",
       {.search = "profile & contact"},
       "2 of 3 entries match the filters",
       {"edit_child", "create_child"}},
      {"a client", {.clientId = "c2"}, "1 of 3 entries match the filters", {"edit_child"}},
      {"a kind", {.category = "access"}, "1 of 3 entries match the filters", {"login"}},
      {"a person nobody is", {.userId = "usr_nobody"}, "0 of 3 entries match the filters", {}},
      {"from a day, inclusive", {.from = "2026-03-03"}, "2 of 3 entries match the filters", {"login", "edit_child"}},
      {"to a day, inclusive", {.to = "2026-03-03"}, "2 of 3 entries match the filters", {"edit_child", "create_child"}},
      {"one day", {.from = "2026-03-03", .to = "2026-03-03"}, "1 of 3 entries match the filters", {"edit_child"}},
  };
  for (const auto& c : cases) {
    json v = view(c.filter);
    EXPECT_EQ(v["summary"], c.summary) << c.what;
    std::vector<std::string> actions;
    for (const auto& r : v["rows"]) actions.push_back(r["action"]);
    EXPECT_EQ(actions, c.actions) << c.what;
    // The empty text appears only when no row is left, and it differs from the one for a log that
    // has no entries at all.
    EXPECT_EQ(v["empty"], c.actions.empty() ? "No entries match these filters." : "") << c.what;
  }
}

TEST_F(AuditTest, SummaryForOneEntryAndForNone) {
  EXPECT_EQ(view()["summary"], "0 entries");
  EXPECT_EQ(view()["empty"], "No audit entries yet.");
  act("login");
  EXPECT_EQ(view()["summary"], "1 entry");
  // Noun and verb follow the total, not the number of matches: "0 of 1 entry matches", but "1 of 3
  // entries match".
  EXPECT_EQ(view({.search = "zzz"})["summary"], "0 of 1 entry matches the filters");
}

TEST_F(AuditTest, PagesOf150Rows) {
  with([](Context& ctx) {
    // 320 is more than two pages of 150 and less than three, so the last page is a partial one.
    // Sign-ins are not thinned out as repeated views are, so all 320 are written although the
    // clock stands still.
    for (int i = 0; i < 320; ++i) {
      AuditEntry e;
      e.action = "login";
      ASSERT_TRUE(addAuditEntry(ctx, e));
    }
  });
  json first = view();
  EXPECT_EQ(first["rows"].size(), 150u);
  // shown counts the entries that match, not the rows sent, so it can be larger than the rows in
  // the reply.
  EXPECT_EQ(first["shown"], 320);
  EXPECT_EQ(view({}, 300)["rows"].size(), 300u);
  // The limit is a ceiling on rows from the newest entry on: 450 gives the 320 there are, without
  // an error or padding.
  EXPECT_EQ(view({}, 450)["rows"].size(), 320u);
}

TEST_F(AuditTest, OnlyAdministratorsSeeTheLog) {
  act("login");
  EXPECT_EQ(core->call("auditLogView").value["ok"], true);
  signIn("usr_bo", "professional", "Bo", "bo@clinic.org", "org_a");
  // Both commands must give this same reply. If the export skipped the check, a professional could
  // still get the whole log as a file.
  const json refused = {{"ok", false}, {"message", "Only administrators can view the audit log."}};
  EXPECT_EQ(core->call("auditLogView").value, refused);
  EXPECT_EQ(core->call("exportAuditLog").value, refused);
}

TEST_F(AuditTest, TheUiLogsForTheSignedInPersonOnly) {
  Outcome o = core->call("logAction", {{"action", "print_report"},
                                       {"target", "child"},
                                       {"targetId", "c2"},
                                       {"targetName", "Tom Berg"},
                                       {"userId", "usr_forged"}});
  EXPECT_EQ(o.value, json({{"ok", true}}));
  // The userId sent by the screen is ignored and the session's is written, so a caller cannot log
  // in someone else's name. The case number comes from the client's record, since the call did not
  // send one.
  json e = log().back();
  EXPECT_EQ(e["userId"], "usr_ana");
  EXPECT_EQ(e["targetCase"], "2026-0002");
  // With nobody signed in, the call fails as an Outcome and does not come back as a reply with ok
  // false.
  with([](Context& ctx) { ctx.session().userId.reset(); });
  EXPECT_FALSE(core->call("logAction", {{"action", "print_report"}}).ok);
}

// Reproduced: a parent's logAction wrote "Permanently deleted client" naming another family's
// client into the administrator's log, and 200 calls of large details grew the log, which is
// never deleted, to 10 MB. A screen may note only what it saw happen, about a client the person
// may see, and long details are cut.
TEST_F(AuditTest, AScreenNotesOnlyWhatWasViewedAboutItsOwnClients) {
  // The parent's e-mail on the record is what ties Eva to c1; c2 stays another family's client.
  with([](Context& ctx) {
    ASSERT_TRUE(changeDB(ctx, [](json& db) { db["children"][0]["parentEmail"] = "eva@home.org"; }));
  });
  signIn("usr_eva", "parent", "Eva", "eva@home.org", "org_a");
  const size_t before = log().size();
  // The first three fail on the action, even for her own child in the first row. The fourth is an
  // action a screen may note, but about a client she may not see, and the fifth is kept for
  // administrators.
  const std::tuple<json, std::string> refused[] = {
      {{{"action", "delete_child_permanent"}, {"target", "child"}, {"targetId", "c1"}}, kScreenActionRefused},
      {{{"action", "login"}}, kScreenActionRefused},
      {{{"action", "made_up_action"}}, kScreenActionRefused},
      {{{"action", "view_profile"}, {"targetId", "c2"}, {"targetName", "Tom Berg"}}, "You don't have access to this client."},
      {{{"action", "view_audit_export"}}, "Only administrators can view the audit log."},
  };
  for (const auto& [args, words] : refused) {
    Outcome o = core->call("logAction", args);
    // A refusal can come as a failed Outcome with an error or as a reply with a message, so the
    // words are taken from whichever one applies.
    EXPECT_EQ(o.ok ? o.value.value("message", "") : o.error, words) << args.dump();
  }
  EXPECT_EQ(log().size(), before) << "nothing written";

  // Her own child: the name comes from the record, the details are bounded.
  Outcome o = core->call("logAction", {{"action", "play_recording"}, {"targetId", "c1"}, {"targetName", "Someone Else"},
                                       {"details", std::string(60000, 'x')}});  // under the 64 KB of any text argument
  EXPECT_EQ(o.value, json({{"ok", true}}));
  const json e = log().back();
  // The name in the log is the one on the client's record, whatever the screen sent.
  EXPECT_EQ(e["targetName"], "Isabella Moreno");
  // Of 60,000 characters the first 500 are kept, and the ellipsis marks the cut. The call still
  // succeeds, so long details shorten the entry but do not lose it.
  EXPECT_EQ(e["details"], std::string(500, 'x') + "…");
}

// The file a spreadsheet opens: every field read back by Python's csv module.
TEST_F(AuditTest, TheExportReadsBackFieldForField) {
  // Holds what can break a CSV row: quotes, a comma, a semicolon, a bare line feed and a carriage
  // return with line feed.
  const std::string tricky = "Said \"no\", then; left\nearly\r\nnext day";
  act("login");
  // 61 seconds and then a minute give three different times, 09:00:00, 09:01:01 and 09:02:01, so
  // the order of the rows is certain.
  clock->advance(61 * 1000);
  act("edit_child", "child", "c1", "Isabella Moreno", tricky);
  clock->advance(kMinute);
  act("create_professional", "professional", "p_1", "Lind, Bo");

  json file;
  with([&](Context& ctx) { file = auditLogCsv(ctx, {}); });
  EXPECT_EQ(file["fileName"], "Audit_Log_2026-03-02.csv");
  EXPECT_EQ(file["count"], 3);
  const std::string csv = file["csv"];
  // rfind with position 0 can match only at the start, so this is a "starts with" test. The three
  // bytes are the UTF-8 byte order mark, which tells spreadsheet programs how to read accented
  // letters.
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBF"
                      "Date,Time,Person,Role,Email,Kind,Action,Client / record,Case / type,"
                      "Information,Details,Action code\r\n",
                      0),
            0u);

  test::TempDir dir;
  const auto path = dir.path() / "audit.csv";
  // Binary mode keeps the line ends exactly as exported. The unnamed stream closes at the end of
  // this statement, so the file is complete before Python opens it.
  std::ofstream(path, std::ios::binary) << csv;
  // Two steps up from this source file lead to the tests folder, so the script is found without
  // relying on the working directory.
  const auto reader = std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures/audit_csv_read.py";
  // The single quotes keep a path with spaces together as one argument for the shell.
  const std::string cmd = "python3 '" + reader.string() + "' '" + path.string() + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  // The output is read to its end before pclose, so the script cannot be stuck on a full pipe
  // while the test waits for it.
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // A script that fails ends the test here with its output, before the JSON parser meets text that
  // is not JSON.
  ASSERT_EQ(pclose(pipe), 0) << out;

  const json rows = json::parse(out);
  // Newest first, as on the screen. "Lind, Bo" has to come back as one field and the tricky
  // details with both kinds of line end intact. The sign-in has no client, so it shows a dash and
  // "System".
  const json expected = json::array({
      {"Date", "Time", "Person", "Role", "Email", "Kind", "Action", "Client / record", "Case / type", "Information",
       "Details", "Action code"},
      {"2026-03-02", "09:02:01", "Ana Ruiz", "admin", "ana@clinic.org", "Team & accounts", "Added a professional",
       "Lind, Bo", "Professional", "Staff details", "", "create_professional"},
      {"2026-03-02", "09:01:01", "Ana Ruiz", "admin", "ana@clinic.org", "Client record", "Edited client profile",
       "Bella (Isabella Moreno)", "Case 2026-0001", "Profile & contact details", tricky, "edit_child"},
      {"2026-03-02", "09:00:00", "Ana Ruiz", "admin", "ana@clinic.org", "Sign-in & security", "Signed in", "—",
       "System", "—", "", "login"},
  });
  EXPECT_EQ(rows, expected);
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  // The semicolon is quoted too, because some spreadsheet settings split fields on it. A quote
  // inside a field is doubled, and a lone carriage return is enough to need quoting. An empty
  // field stays empty and gets no pair of quotes.
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a;b", "\"a;b\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(csvField(in), out) << in;
}

}  // namespace
}  // namespace mw
