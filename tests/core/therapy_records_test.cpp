// The therapy database one record at a time: clients, session records, the document that goes
// out and comes in, and the move of a database stored whole to records.
#include "data/therapy_records.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "failing_store.hpp"
#include "security/audit.hpp"
#include "store/memory_store.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// Builds a Core over whatever store a test hands in, with a clock fixed at 2026-02-11T10:00Z and a
// seeded random source, so a run gives the same result each time. Test bodies work on the database
// inside with(), and stored() then shows what reached the store.
struct Harness {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(*parseIsoTime("2026-02-11T10:00:00Z"));
  std::unique_ptr<Core> core;

  // The store is moved away here, so a test that wants to inspect or refill it later takes a raw
  // pointer first and uses it only while the harness lives.
  explicit Harness(std::unique_ptr<Store> store = std::make_unique<MemoryStore>()) {
    // TZ is set before the Core is built, and tzset makes the C library read it again. The setting
    // holds for the whole process, not just for this harness.
    setenv("TZ", "UTC", 1);
    tzset();
    CoreConfig config;
    config.store = std::move(store);
    config.clock = clock;
    config.random = std::make_shared<SeededRandom>(11);
    core = std::make_unique<Core>(std::move(config));
  }
  // An ASSERT inside the callback returns from the callback only, so the test body goes on after
  // with() even when one has failed.
  template <class F>
  void with(F&& fn) {
    core->withContext([&](Context& ctx) { fn(ctx); });
  }
  // The document as the store holds it, read afresh.
  json stored() {
    json db;
    with([&](Context& ctx) {
      // The open copy is dropped first. Without this, an edit that lived only in memory could pass
      // for a stored one.
      closeDB(ctx);
      db = exportDB(ctx);
    });
    return db;
  }
};

// A null id leaves the member out altogether, which is how the sample gets a record without an id.
// Trials are fixed at 10.
json session(const char* id, const char* date, int independent) {
  json s = {{"date", date}, {"level", "word-i"}, {"sound", "R"}, {"independent", independent}, {"trials", 10}};
  if (id) s["id"] = id;
  return s;
}

// A database with something of every shape the document holds.
json sampleDocument() {
  json db = emptyTherapyDb();
  db["organizations"] = json::array({{{"id", "org_a"}, {"name", "Clínica Norte"}, {"nextCaseNumber", 3}}});
  // The three clients differ on purpose: c1 has a list whose middle record has no id, c2 has an
  // empty list and a null orgId, and c3 has no list at all. An export must keep an empty list
  // apart from a missing one.
  db["children"] = json::array({
      {{"id", "c1"},
       {"orgId", "org_a"},
       {"name", "Zoë Ångström"},
       {"stepProg", {{"R", {{"word-i", 0.625}}}}},
       {"therapySessions",
        json::array({session("s1", "2026-01-05T09:00:00.000Z", 4), session(nullptr, "2026-01-12T09:00:00.000Z", 6),
                     session("s3", "2026-02-02T09:00:00.000Z", 9)})},
       {"earTrainingSessions", json::array({{{"id", "e1"}, {"date", "2026-01-06T09:00:00.000Z"}}})}},
      {{"id", "c2"}, {"orgId", nullptr}, {"name", "Tom"}, {"therapySessions", json::array()}},
      {{"id", "c3"}, {"orgId", "org_a"}, {"name", "Ida"}},
  });
  db["pictureLibrary"] = json::array({{{"id", "pic_1"}, {"word", "sun"}}, {{"id", "pic_2"}, {"word", "tub"}}});
  // Both appointments carry the id a1, so records keyed by id could hold only one of them.
  db["appointments"] = json::array({{{"id", "a1"}, {"clientIds", {"c1"}}}, {{"id", "a1"}, {"clientIds", {"c3"}}}});
  db["smsSettings"] = {{"template", "Hello {name}"}, {"hour", 9}};
  db["customDisplayNames"] = {{"tv", "Telly"}};
  db["libFixes"] = json::array({"tags_v4"});
  return db;
}

TEST(TherapyRecords, SessionRecordsOfAClient) {
  Harness h;
  h.with([](Context& ctx) {
    ASSERT_TRUE(changeDB(ctx, [](json& db) {
      db["children"] = json::array({{{"id", "c1"}, {"name", "Zoë"}}, {{"id", "c2"}, {"name", "Tom"}}});
    }));
    EXPECT_EQ(sessionCount(ctx, "c1"), 0u);
    EXPECT_FALSE(lastSession(ctx, "c1"));
    ASSERT_TRUE(addSession(ctx, "c1", session("s1", "2026-01-05T09:00:00.000Z", 4)));
    ASSERT_TRUE(addSession(ctx, "c1", session("s2", "2026-01-31T23:59:00.000Z", 6)));
    ASSERT_TRUE(addSession(ctx, "c1", session("s3", "2026-02-02T09:00:00.000Z", 9)));
    // A record for the other client, so that a count or range that ignored the client would show
    // up in the checks on c1.
    ASSERT_TRUE(addSession(ctx, "c2", session("t1", "2026-01-20T09:00:00.000Z", 1)));
    EXPECT_EQ(sessionCount(ctx, "c1"), 3u);
    EXPECT_EQ(lastSession(ctx, "c1")->at("id"), "s3");

    struct Case {
      const char* from;
      const char* to;
      std::vector<std::string> ids;
    };
    // Both bounds are inclusive days and an empty one is open. s2, at 23:59 on 31 January, must
    // fall inside a range ending "2026-01-31"; comparing that text with the full timestamp would
    // drop it, since the longer string sorts after it.
    const Case cases[] = {
        {"", "", {"s1", "s2", "s3"}},
        {"2026-01-31", "", {"s2", "s3"}},
        {"", "2026-01-31", {"s1", "s2"}},
        {"2026-01-06", "2026-01-30", {}},
        {"2026-02-02", "2026-02-02", {"s3"}},
    };
    for (const auto& c : cases) {
      std::vector<std::string> ids;
      for (const json& s : sessionsOf(ctx, "c1", c.from, c.to)) ids.push_back(s["id"]);
      EXPECT_EQ(ids, c.ids) << c.from << " to " << c.to;
    }

    // A baseline record is updated in place on later saves.
    ASSERT_TRUE(changeSession(ctx, "c1", "s2", [](json& s) { s["independent"] = 7; }));
    // s2 is still at index 1, so the change neither moved the record nor added a second one.
    EXPECT_EQ(sessionsOf(ctx, "c1")[1]["independent"], 7);
    EXPECT_EQ(loadDB(ctx)["children"][0].count("therapySessions"), 0u) << "the open copy holds no session records";
    // Code that needs a client together with the list has to ask for it this way, because the
    // client in the open copy comes without it.
    EXPECT_EQ(clientWithSessions(ctx, "c1")->at("therapySessions").size(), 3u);

    // Refusals, with their words, and nothing written.
    EXPECT_EQ(addSession(ctx, "c9", session("x", "2026-01-01", 1)).message, "This client no longer exists.");
    EXPECT_EQ(changeSession(ctx, "c1", "s9", [](json&) {}).message, "This session record no longer exists.");
    EXPECT_EQ(changeClientRecord(ctx, "c9", [](json&) {}).message, "This client no longer exists.");
    // The last argument names the list to add to. An unknown name is refused, not created as a new
    // member of the client.
    EXPECT_EQ(addSession(ctx, "c1", session("x", "2026-01-01", 1), "notAList").message,
              "There is no session list notAList.");
    EXPECT_EQ(sessionCount(ctx, "c1"), 3u);
  });
  const json stored = h.stored();
  ASSERT_EQ(stored["children"][0]["therapySessions"].size(), 3u);
  EXPECT_EQ(stored["children"][0]["therapySessions"][1]["independent"], 7);
  EXPECT_EQ(stored["children"][1]["therapySessions"][0]["id"], "t1");
}

TEST(TherapyRecords, AClientAndItsStepProgressAreWrittenAsOneRecord) {
  // Notes kind and id of each record put, then passes it on to the memory store, so the Core sees
  // an ordinary store while the test sees the writes in order.
  struct CountingStore : MemoryStore {
    std::vector<std::string> written;
    Status putRecord(const Record& r) override {
      written.push_back(r.kind + "/" + r.id);
      return MemoryStore::putRecord(r);
    }
  };
  auto store = std::make_unique<CountingStore>();
  CountingStore* raw = store.get();
  Harness h(std::move(store));
  h.with([&](Context& ctx) {
    ASSERT_TRUE(saveDB(ctx, sampleDocument()));
    // Saving the sample wrote records of its own; clearing leaves just the writes of the three
    // calls below.
    raw->written.clear();
    ASSERT_TRUE(changeClientRecord(ctx, "c3", [](json& c) {
      c["nextSession"] = "2026-02-12";
      c["id"] = "an attempt to rename";
    }));
    // c3 starts with neither stepProg nor stepDone. The callback gets both maps, and the two edits
    // must go out in a single write of the client.
    ASSERT_TRUE(changeStepProgress(ctx, "c3", [](json& prog, json& done) {
      prog["S"]["word-i"] = 0.5;
      done["S"]["syl"] = true;
    }));
    ASSERT_TRUE(addSession(ctx, "c1", session("s4", "2026-02-11T10:00:00.000Z", 8)));
    EXPECT_EQ(findClient(ctx, "c3")->at("id"), "c3") << "a client's id stays";
  });
  // Three calls give three writes, and adding a session does not rewrite its client. The session's
  // key joins client id and session id with the character 1f. In the literal the escape ends at
  // "s" because that is no hex digit; an id starting with a digit or a to f would be swallowed by
  // it.
  EXPECT_EQ(raw->written, (std::vector<std::string>{"children/c3", "children/c3", "therapySessions/c1\x1fs4"}));
  const json c3 = h.stored()["children"][2];
  EXPECT_EQ(c3["nextSession"], "2026-02-12");
  EXPECT_EQ(c3["stepProg"]["S"]["word-i"], 0.5);
  EXPECT_EQ(c3["stepDone"]["S"]["syl"], true);
}

TEST(TherapyRecords, ASessionAndItsAuditLineAreStoredTogetherOrNotAtAll) {
  auto store = std::make_unique<test::FailingStore>(1000);
  test::FailingStore* raw = store.get();
  Harness h(std::move(store));
  h.with([&](Context& ctx) {
    ctx.session().userId = "usr_ana";
    ASSERT_TRUE(changeDB(ctx, [](json& db) { db["children"].push_back({{"id", "c1"}, {"name", "Zoë"}}); }));
    // Room for the session record and the client's record, none for the audit line.
    raw->refill(2);
    {
      Transaction tx(ctx.store());
      // Success here means only that the write was accepted within the transaction; it is still
      // undone when tx goes out of scope without a commit.
      ASSERT_TRUE(addSession(ctx, "c1", session("s1", "2026-02-11T10:00:00.000Z", 5)));
      EXPECT_FALSE(logAction(ctx, "therapy_session", "child", "c1", "Zoë", "Saved"));
      // Not committed: leaving the scope undoes the session record.
    }
    EXPECT_EQ(sessionCount(ctx, "c1"), 0u);
    raw->refill(1000);
    {
      Transaction tx(ctx.store());
      // A new id, s2, lets the last check tell this record from the undone s1.
      ASSERT_TRUE(addSession(ctx, "c1", session("s2", "2026-02-11T10:05:00.000Z", 6)));
      ASSERT_TRUE(logAction(ctx, "therapy_session", "child", "c1", "Zoë", "Saved"));
      ASSERT_TRUE(tx.commit());
    }
    EXPECT_EQ(sessionCount(ctx, "c1"), 1u);
    // Exactly one entry: the attempt that failed left no audit line behind.
    EXPECT_EQ(auditEntriesAbout(ctx, "c1"), 1u);
  });
  const json c1 = h.stored()["children"][0];
  ASSERT_EQ(c1["therapySessions"].size(), 1u);
  EXPECT_EQ(c1["therapySessions"][0]["id"], "s2");
}

TEST(TherapyRecords, ExportImportExportIsByteEqual) {
  Harness h;
  std::string first, second;
  h.with([&](Context& ctx) {
    ASSERT_TRUE(saveDB(ctx, sampleDocument()));
    ASSERT_TRUE(addSession(ctx, "c3", session("u1", "2026-02-11T10:00:00.000Z", 3)));
    // Adding a client and removing the first picture after the save makes the export come from a
    // database that has been edited, not just from one that was written in one go.
    ASSERT_TRUE(changeDB(ctx, [](json& db) {
      db["children"].push_back({{"id", "c4"}, {"name", "Noor"}, {"orgId", "org_a"}});
      db["pictureLibrary"].erase(db["pictureLibrary"].begin());
    }));
    // Text is compared, not JSON values, because JSON equality treats 1 and 1.0 as the same while
    // their dumps differ.
    first = exportDB(ctx).dump();
  });
  Harness other;
  other.with([&](Context& ctx) {
    ASSERT_TRUE(saveDB(ctx, json::parse(first)));
    second = exportDB(ctx).dump();
  });
  EXPECT_EQ(first, second);

  // What went in is what comes out: the session lists in their places, the one without an id,
  // an empty list kept, a list with a repeated id kept whole.
  Harness plain;
  plain.with([&](Context& ctx) {
    ASSERT_TRUE(saveDB(ctx, sampleDocument()));
    EXPECT_EQ(exportDB(ctx), sampleDocument());
    // The record without an id is counted too, so it is stored as a record of its own.
    EXPECT_EQ(ctx.store().countRecords("therapySessions", std::string("c1")), 3u);
    // No appointment records exist, yet the equality above shows both appointments coming back: a
    // list with a repeated id is stored in another form than one record per entry.
    EXPECT_EQ(ctx.store().countRecords("appointments", std::nullopt), 0u) << "two appointments share an id";
  });
}

TEST(TherapyRecords, ADatabaseStoredWholeIsMovedToRecordsOnce) {
  auto store = std::make_unique<MemoryStore>();
  MemoryStore* raw = store.get();
  // The whole document is put in before the Core exists, so the Core finds it at its start.
  raw->setItem(kTherapyDbKey, sampleDocument().dump());
  Harness h(std::move(store));
  h.with([&](Context& ctx) {
    EXPECT_EQ(loadDB(ctx)["children"].size(), 3u);
    EXPECT_EQ(sessionCount(ctx, "c1"), 3u);
  });
  EXPECT_FALSE(raw->getItem(kTherapyDbKey)) << "the old value goes once the records are verified";
  const json stored = h.stored(), old = sampleDocument();
  // (The start's library fixes have run on the pictures since.)
  for (const char* member : {"children", "organizations", "appointments", "smsSettings", "customDisplayNames"})
    EXPECT_EQ(stored[member], old[member]) << member;
}

TEST(TherapyRecords, AnInterruptedMoveKeepsTheOldValueAndIsTriedAgain) {
  auto store = std::make_unique<test::FailingStore>(1);
  test::FailingStore* raw = store.get();
  const std::string old = sampleDocument().dump();
  raw->setItem(kTherapyDbKey, old);  // the one write allowed
  raw->refill(6);                    // the move stops part-way through its records
  // The Core still starts although the move fails. From here reads are served from the old value
  // and changes are refused.
  Harness h(std::move(store));
  h.with([&](Context& ctx) {
    EXPECT_EQ(loadDB(ctx)["children"].size(), 3u) << "the old value is still read";
    // Were this accepted, it would empty the client list; the checks below show that neither the
    // old value nor the records were touched.
    Status s = changeDB(ctx, [](json& db) { db["children"].clear(); });
    ASSERT_FALSE(s);
    EXPECT_NE(s.message.find("could not be moved to their new form"), std::string::npos) << s.message;
  });
  EXPECT_EQ(raw->getItem(kTherapyDbKey), old) << "kept exactly as it was";
  // The records written before the store ran out are undone as well, so the retry starts from
  // nothing.
  EXPECT_EQ(raw->recordKinds(), std::vector<std::string>{}) << "no half-written records";

  raw->refill(1000);  // the next start has room
  // Closing the open copy makes the next read load again, and that load retries the move. The same
  // Core is used throughout.
  h.with([](Context& ctx) { closeDB(ctx); });
  EXPECT_EQ(h.stored()["children"], sampleDocument()["children"]);
  EXPECT_FALSE(raw->getItem(kTherapyDbKey));
}

TEST(TherapyRecords, AnAuditLogStoredWholeIsMovedToRows) {
  auto store = std::make_unique<MemoryStore>();
  MemoryStore* raw = store.get();
  // Odd entries are about c1 and even ones about c2, so of the five, numbers 1 and 3 are the two
  // expected for c1.
  json log = json::array();
  for (int i = 0; i < 5; ++i)
    log.push_back({{"id", "aud_old" + std::to_string(i)},
                   {"timestamp", "2026-01-0" + std::to_string(i + 1) + "T09:00:00.000Z"},
                   {"action", "view_profile"},
                   {"target", "child"},
                   {"targetId", i % 2 ? "c1" : "c2"}});
  raw->setItem(kAuditLogKey, log.dump());
  Harness h(std::move(store));
  h.with([](Context& ctx) {
    EXPECT_EQ(auditEntriesAbout(ctx, "c1"), 2u);
    // A new line written after the move must join the old rows at the end, giving six in all.
    ASSERT_TRUE(logAction(ctx, "login"));
  });
  EXPECT_FALSE(raw->getItem(kAuditLogKey));
  json after;
  h.with([&](Context& ctx) { after = loadAudit(ctx); });
  ASSERT_EQ(after.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], log[i]) << "each old entry kept as it was";
  EXPECT_EQ(after[5]["action"], "login");
}

}  // namespace
}  // namespace mw
