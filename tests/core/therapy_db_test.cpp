// The therapy database document, ids, case numbers, the media store and first-run seeding.
#include "data/therapy_db.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "app/core.hpp"
#include "failing_store.hpp"
#include "records/case_number.hpp"
#include "data/ids.hpp"
#include "data/media_store.hpp"
#include "data/seed.hpp"
#include "store/memory_store.hpp"
#include "util/log.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

// The starting time of every harness. The expected ids, the "2026-" of the case numbers and the
// time in the set-aside key all follow from it.
const int64_t kJan2026 = *parseIsoTime("2026-01-15T10:00:00Z");

// One Core over a store that the test chooses. The Core takes ownership of the store, so a test
// that wants to look inside keeps a raw pointer, valid only while the harness lives.
struct Harness {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kJan2026);
  std::unique_ptr<Core> core;

  // By default the store is empty and the content source has no files, so nothing is seeded unless
  // a test brings its own.
  explicit Harness(std::unique_ptr<Store> store = std::make_unique<MemoryStore>(),
                   std::shared_ptr<const ContentSource> content = std::make_shared<MapContentSource>()) {
    // Fixes the time zone so that no result depends on the computer's own; tzset makes the C
    // library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
    CoreConfig config;
    config.store = std::move(store);
    config.clock = clock;
    config.random = std::make_shared<SeededRandom>(7);
    config.content = std::move(content);
    core = std::make_unique<Core>(std::move(config));
  }
  template <class F>
  void with(F&& fn) {
    core->withContext([&](Context& ctx) { fn(ctx); });
  }
  std::optional<std::string> stored(std::string_view key) {
    std::optional<std::string> v;
    with([&](Context& ctx) { v = ctx.store().getItem(key); });
    return v;
  }
  // The document as the store holds it (read afresh, as at the next start).
  json storedDb() {
    json db;
    with([&](Context& ctx) {
      // Dropping the open copy first is the point: exportDB then has to build the document from
      // the store, so a change that lived only in memory would be missing here.
      closeDB(ctx);
      db = exportDB(ctx);
    });
    return db;
  }
  // Tells a database never stored from one stored empty. loadDB cannot, since it gives an empty
  // document for a store that holds nothing.
  bool anythingStored() {
    bool any = false;
    with([&](Context& ctx) { any = therapyDbStored(ctx); });
    return any;
  }
};

// Puts the text under a plain key before any Core exists, the way a database kept as one document
// looks to the Core that opens it.
std::unique_ptr<Store> storeWith(std::string_view key, std::string_view text) {
  auto s = std::make_unique<MemoryStore>();
  s->setItem(key, text);
  return s;
}

TEST(TherapyDb, MissingMembersReadAsEmpty) {
  Harness fresh;
  json never;
  fresh.with([&](Context& ctx) { never = loadDB(ctx); });
  EXPECT_EQ(never, emptyTherapyDb());
  EXPECT_FALSE(never.contains("temporaryAccess")) << "a database never stored starts with the first seven only";
  EXPECT_FALSE(fresh.anythingStored()) << "reading writes nothing";

  // Only two members are stored. Loading fills in the missing ones with the right kind of empty
  // value, a list or an object, including temporaryAccess, which a database never stored does not
  // have.
  Harness old(storeWith(kTherapyDbKey, R"({"children":[{"id":"c1"}],"appointments":[{"id":"a1"}]})"));
  json loaded;
  old.with([&](Context& ctx) { loaded = loadDB(ctx); });
  EXPECT_EQ(loaded["temporaryAccess"], json::array());
  EXPECT_EQ(loaded["pictureLibrary"], json::array());
  EXPECT_EQ(loaded["customDisplayNames"], json::object());
  EXPECT_EQ(loaded["children"][0]["id"], "c1");
  EXPECT_EQ(loaded["appointments"][0]["id"], "a1") << "members of other owners are kept";
  EXPECT_EQ(listOf(loaded, "blockedSlots"), json::array());
}

TEST(TherapyDb, ChangesAreStoredAndSurviveARestart) {
  auto store = std::make_unique<MemoryStore>();
  // Taken before the move. Moving a unique_ptr hands over ownership but leaves the object where it
  // is, so the pointer still works inside the block.
  MemoryStore* raw = store.get();
  {
    Harness h(std::move(store));
    h.with([&](Context& ctx) {
      // Two additions and an edit in separate changes, so the later ones must build on what the
      // earlier ones stored.
      ASSERT_TRUE(changeDB(ctx, [](json& db) { db["children"].push_back({{"id", "c1"}, {"name", "Zoë"}}); }));
      ASSERT_TRUE(changeDB(ctx, [](json& db) { db["children"].push_back({{"id", "c2"}}); }));
      ASSERT_TRUE(changeDB(ctx, [](json& db) { db["children"][0]["name"] = "Zoë Ann"; }));
    });
    EXPECT_FALSE(raw->getItem(kTherapyDbKey)) << "not one document any more";
    EXPECT_EQ(raw->countRecords("children", std::nullopt), 2u) << "one record per client";
    const json stored = h.storedDb();
    ASSERT_EQ(stored["children"].size(), 2u);
    EXPECT_EQ(stored["children"][0]["name"], "Zoë Ann");
    EXPECT_EQ(stored["children"][1]["id"], "c2") << "in the order of the list";
  }
}

TEST(TherapyDb, AChangeWritesOnlyTheRecordsItTouched) {
  // A store that counts the records written.
  struct CountingStore : MemoryStore {
    // Each write is noted as "kind/id". Deletions do not pass through putRecord, which is why the
    // removal case below expects an empty list.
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
    ASSERT_TRUE(changeDB(ctx, [](json& db) {
      for (int i = 0; i < 50; ++i) db["children"].push_back({{"id", "c" + std::to_string(i)}, {"name", "Client"}});
      db["organizations"].push_back({{"id", "org_a"}, {"nextCaseNumber", 1}});
    }));
  });
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    std::vector<std::string> written;
  };
  // The cases run one after another on the same database, so the checks at the end see their sum:
  // 50 clients, plus c50, less c3, make 50 again. The removal at index 3 writes no record although
  // every later client moves up one place, so places in the list are not rewritten.
  const Case cases[] = {
      {"one client", [](json& db) { db["children"][7]["notes"] = json::array({"a note"}); }, {"children/c7"}},
      {"a workspace's counter", [](json& db) { db["organizations"][0]["nextCaseNumber"] = 2; }, {"organizations/org_a"}},
      {"a new client at the end", [](json& db) { db["children"].push_back({{"id", "c50"}}); }, {"children/c50"}},
      {"a member stored whole", [](json& db) { db["customCapitalized"].push_back("Monday"); }, {"db/customCapitalized"}},
      {"a client removed", [](json& db) { db["children"].erase(db["children"].begin() + 3); }, {}},
      {"nothing", [](json&) {}, {}},
  };
  for (const auto& c : cases) {
    // Forgets the writes of the preparation and of the case before, so each list shows one change
    // only.
    raw->written.clear();
    h.with([&](Context& ctx) { ASSERT_TRUE(changeDB(ctx, c.change)); });
    EXPECT_EQ(raw->written, c.written) << c.what;
  }
  EXPECT_EQ(raw->countRecords("children", std::nullopt), 50u) << "the removed client's record is gone";
  const json stored = h.storedDb();
  ASSERT_EQ(stored["children"].size(), 50u);
  // With c3 gone, c4 stands at index 3, c7 and its note at index 6, and c50 at index 49.
  EXPECT_EQ(stored["children"][3]["id"], "c4");
  EXPECT_EQ(stored["children"][49]["id"], "c50");
  EXPECT_EQ(stored["children"][6]["notes"], json::array({"a note"}));
  EXPECT_EQ(stored["customCapitalized"], json::array({"Monday"}));
}

TEST(TherapyDb, AFailedOrThrowingChangeLeavesTheStoredDocument) {
  // The number is how many writes the store still accepts, and refill sets it anew. A hundred is
  // plenty until the test chooses the moment to fail.
  auto store = std::make_unique<test::FailingStore>(100);
  test::FailingStore* raw = store.get();
  store->setItem(kTherapyDbKey, R"({"children":[{"id":"c1"}]})");
  Harness h(std::move(store));
  h.with([&](Context& ctx) {
    ASSERT_EQ(loadDB(ctx)["children"].size(), 1u);
    // No writes left, so the next change has to fail when it is saved, after the function has
    // already altered its document.
    raw->refill(0);
    Status s = changeDB(ctx, [](json& db) { db["children"].push_back({{"id", "lost"}}); });
    EXPECT_FALSE(s);
    EXPECT_NE(s.message.find("could not be saved"), std::string::npos) << s.message;
    EXPECT_EQ(loadDB(ctx)["children"].size(), 1u) << "the open copy does not keep an unsaved change";

    // The list is emptied before the throw. The exception must reach the caller, and the open copy
    // must still have its client, so the function cannot have worked on that copy itself.
    EXPECT_THROW(changeDB(ctx,
                          [](json& db) {
                            db["children"].clear();
                            throw std::runtime_error("bug");
                          }),
                 std::runtime_error);
    EXPECT_EQ(loadDB(ctx)["children"].size(), 1u);

    // A change that fails half-way leaves none of its records: two clients, room for one.
    raw->refill(1);
    s = changeDB(ctx, [](json& db) {
      db["children"][0]["name"] = "changed";
      db["children"].push_back({{"id", "c2"}});
    });
    EXPECT_FALSE(s);
  });
  const json stored = h.storedDb();
  ASSERT_EQ(stored["children"].size(), 1u);
  EXPECT_FALSE(stored["children"][0].contains("name")) << "the first record written was undone with the second";
}

TEST(TherapyDb, UnreadableTextIsSetAsideNeverOverwritten) {
  // Three kinds of damage: JSON cut short, valid JSON that is a list where an object is needed,
  // and text that is no JSON at all.
  for (const char* damaged : {"{\"children\":[{\"id\":\"c1\"", "[1,2,3]", "not json at all"}) {
    std::vector<std::string> logged;
    // The sink holds a reference to this round's list, so it has to be replaced before the list
    // goes out of scope at the end of the round.
    setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    auto store = storeWith(kTherapyDbKey, damaged);
    MemoryStore* raw = static_cast<MemoryStore*>(store.get());
    Harness h(std::move(store));
    json db;
    h.with([&](Context& ctx) { db = loadDB(ctx); });
    setLogSink([](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); });

    EXPECT_EQ(db, emptyTherapyDb()) << damaged;
    // The key ends in the clock's time, so the text kept from one moment has a name the test can
    // work out: the harness starts at 10:00 on 15 January 2026.
    const std::string aside = std::string(kUnreadableDbPrefix) + "2026-01-15T10:00:00.000Z";
    EXPECT_EQ(raw->getItem(aside), std::optional<std::string>(damaged));
    const auto said = std::count_if(logged.begin(), logged.end(), [&](const std::string& l) {
      return l.rfind("[records]", 0) == 0 && l.find(aside) != std::string::npos;
    });
    EXPECT_EQ(said, 1) << "the log names where the text was kept";

    // The next start reads the empty database, not the damaged text again.
    h.clock->advance(1000);
    h.with([](Context& ctx) {
      closeDB(ctx);
      loadDB(ctx);
    });
    size_t asideKeys = 0;
    for (const auto& k : raw->keys()) asideKeys += k.rfind(kUnreadableDbPrefix, 0) == 0;
    EXPECT_EQ(asideKeys, 1u);
    EXPECT_FALSE(raw->getItem(kTherapyDbKey)) << "the unreadable text is only in the kept copy";
    EXPECT_EQ(h.storedDb(), emptyTherapyDb());
  }
}

TEST(TherapyDb, UnreadableTextThatCannotBeSetAsideRefusesChanges) {
  // One write allowed, and the next line uses it up. The store therefore holds the broken text but
  // has no room to keep a copy of it.
  auto store = std::make_unique<test::FailingStore>(1);
  store->setItem(kTherapyDbKey, "{broken");
  MemoryStore* raw = store.get();
  Harness h(std::move(store));
  h.with([&](Context& ctx) {
    EXPECT_EQ(loadDB(ctx), emptyTherapyDb());
    // Reading still gives an empty document, but a change must be refused: saving it would replace
    // the only copy of the text that could not be read.
    Status s = changeDB(ctx, [](json& db) { db["children"].push_back({{"id", "c1"}}); });
    EXPECT_FALSE(s);
    EXPECT_NE(s.message.find("could not be read"), std::string::npos) << s.message;
  });
  EXPECT_EQ(raw->getItem(kTherapyDbKey), std::optional<std::string>("{broken"));
}

TEST(Ids, TimeInBase36ThenRandomCharacters) {
  Harness h;
  h.with([&](Context& ctx) {
    // The clock stands still, so every id made here shares this time part and two ids can differ
    // only in their random characters.
    const std::string time = toBase36(uint64_t(kJan2026));
    struct Case {
      std::string id;
      std::string prefix;
      size_t randomChars;
    };
    // Six random characters unless the third argument says otherwise, as the four after "aud_"
    // show.
    const Case cases[] = {{uid(ctx), "", 6}, {uid(ctx, "org_"), "org_", 6}, {uid(ctx, "aud_", 4), "aud_", 4}};
    for (const auto& c : cases) {
      EXPECT_EQ(c.id.substr(0, c.prefix.size()), c.prefix);
      EXPECT_EQ(c.id.substr(c.prefix.size(), time.size()), time);
      const std::string rest = c.id.substr(c.prefix.size() + time.size());
      EXPECT_EQ(rest.size(), c.randomChars) << c.id;
      EXPECT_TRUE(std::regex_match(rest, std::regex("[0-9a-z]*"))) << c.id;
    }
    EXPECT_NE(uid(ctx), uid(ctx));
  });
  EXPECT_EQ(toBase36(0), "0");
  EXPECT_EQ(toBase36(35), "z");
  // 35 is the last single digit, "z"; 36 is one times 36 and nothing over, so it needs two digits.
  EXPECT_EQ(toBase36(36), "10");
}

// The number is the larger of the workspace's counter and one more than the highest number its
// clients have this year; the counter is then left one past it. Counter 12 with clients up to 7
// gives 0012 and leaves 13; counter 3 with a client at 7 gives 0008 and leaves 9.
TEST(CaseNumber, FollowsTheWorkspaceAndTheYear) {
  struct Case {
    const char* what;
    json orgs;
    json children;
    std::optional<std::string> signedInOrg;
    std::string expected;
    json counterAfter;  // the workspace's nextCaseNumber afterwards (null: no workspace)
    // Which workspace's counter to look at afterwards. Only the case signed in to org_b needs the
    // second one.
    size_t counterAt = 0;
  };
  const json one = json::array({{{"id", "org_a"}}});
  const json two = json::array({{{"id", "org_a"}, {"nextCaseNumber", 40}}, {{"id", "org_b"}}});
  auto client = [](const char* caseNo, json org) { return json{{"caseNumber", caseNo}, {"orgId", org}}; };
  // In the fifth case only 0004, the client without a workspace, counts, so the next is 0005.
  // Number 0030 belongs to another workspace, 0099 to 2025, and the TEMP number to no year.
  const Case cases[] = {
      {"no workspace", json::array(), json::array(), std::nullopt, "TEMP-0001", nullptr},
      {"first of 2026", one, json::array(), "org_a", "2026-0001", 2},
      {"counter ahead of the clients", json::array({{{"id", "org_a"}, {"nextCaseNumber", 12}}}),
       json::array({client("2026-0001", "org_a"), client("2026-0007", "org_a")}), "org_a", "2026-0012", 13},
      {"clients ahead of the counter", json::array({{{"id", "org_a"}, {"nextCaseNumber", 3}}}),
       json::array({client("2026-0007", "org_a")}), "org_a", "2026-0008", 9},
      {"clients without a workspace count, other workspaces and years do not", one,
       json::array({client("2026-0004", nullptr), client("2026-0030", "org_z"), client("2025-0099", "org_a"),
                    client("TEMP-0001", "org_a")}),
       "org_a", "2026-0005", 6},
      {"the signed-in person's workspace", two, json::array(), "org_b", "2026-0001", 2, 1},
      {"an unknown workspace falls back to the first", two, json::array(), "org_gone", "2026-0040", 41},
      {"nobody signed in uses the first", two, json::array(), std::nullopt, "2026-0040", 41},
  };
  for (const auto& c : cases) {
    Harness h;
    h.with([&](Context& ctx) {
      // Sets the session's workspace directly. No account is needed, because the number depends on
      // this field and not on who is signed in.
      ctx.session().orgId = c.signedInOrg;
      // The case without a workspace stores nothing at all, so the check below can tell that
      // asking for a number did not create a database.
      if (!c.orgs.empty())
        ASSERT_TRUE(changeDB(ctx, [&](json& db) {
          db["organizations"] = c.orgs;
          db["children"] = c.children;
        }));
      EXPECT_EQ(nextCaseNumber(ctx), c.expected) << c.what;
      if (c.counterAfter.is_null()) {
        EXPECT_FALSE(therapyDbStored(ctx)) << c.what << ": nothing is changed";
      } else {
        // Without closing, the export could come from the open copy, and a counter that was never
        // saved would pass.
        closeDB(ctx);
        json stored = exportDB(ctx);
        EXPECT_EQ(stored["organizations"][c.counterAt]["nextCaseNumber"], c.counterAfter) << c.what;
      }
    });
  }
}

TEST(CaseNumber, ConsecutiveCallsNeverRepeat) {
  Harness h;
  h.with([&](Context& ctx) {
    ASSERT_TRUE(changeDB(ctx, [](json& db) { db["organizations"] = json::array({{{"id", "org_a"}}}); }));
    EXPECT_EQ(nextCaseNumber(ctx), "2026-0001");
    // No client has taken 0001, so only a counter saved by the first call can make this one 0002.
    EXPECT_EQ(nextCaseNumber(ctx), "2026-0002");
  });
  // The year in front changes but the count does not start over: the counter stood at 3, so the
  // first number of 2027 is 0003.
  h.clock->set(*parseIsoTime("2027-01-01T00:00:01Z"));
  h.with([&](Context& ctx) { EXPECT_EQ(nextCaseNumber(ctx), "2027-0003") << "the counter carries over the year"; });
}

TEST(MediaStore, StoreReplaceReadAndDelete) {
  Harness h;
  // Fills in the session fields by hand, which is enough for the media calls. It must run after
  // the first check, which needs nobody signed in.
  auto signedIn = [&] {
    h.with([](Context& ctx) {
      ctx.session().userId = "usr_1";
      ctx.session().role = "professional";
    });
  };
  // Without a session the call itself fails. An empty id, checked at the end, is different: the
  // call succeeds and the refusal is inside its value.
  EXPECT_FALSE(h.core->call("getImageBlob", {{"id", "rec_1"}}).ok) << "the media store is behind sign-in";
  signedIn();
  EXPECT_EQ(h.core->call("saveImageBlob", {{"id", "rec_1"}, {"dataUrl", "data:audio/webm;base64,AAAA"}}).value,
            json({{"ok", true}}));
  EXPECT_TRUE(h.core->call("saveImageBlob", {{"id", "rec_1"}, {"dataUrl", "data:audio/webm;base64,BBBB"}}).ok);
  EXPECT_EQ(h.core->call("getImageBlob", {{"id", "rec_1"}}).value, "data:audio/webm;base64,BBBB");

  Outcome unknown = h.core->call("getImageBlob", {{"id", "img_never_stored"}});
  EXPECT_TRUE(unknown.ok) << "an unknown id is nothing, not an error";
  EXPECT_TRUE(unknown.value.is_null());

  EXPECT_TRUE(h.core->call("deleteImageBlob", {{"id", "rec_1"}}).ok);
  // A deleted id reads like one never stored: the call succeeds with null.
  EXPECT_TRUE(h.core->call("getImageBlob", {{"id", "rec_1"}}).value.is_null());
  EXPECT_EQ(h.core->call("saveImageBlob", {{"id", ""}, {"dataUrl", "x"}}).value["ok"], false);
}

// Names media in both ways a seed can: img_tub is only a path in fileRegistry, while img_extra
// brings its bytes as a data URL under media, and the first-run test looks for that one in the
// media store.
const char* kSeed = R"({
  "exportedAt": "2025-11-02T09:00:00.000Z", "version": 14,
  "therapy": {"organizations": [], "professionals": [], "children": [],
              "pictureLibrary": [{"id": "pic_1", "word": "tub", "imageId": "img_tub"}],
              "customCapitalized": [], "customDisplayNames": {}, "customSoundTags": {}},
  "fileRegistry": {"img_tub": "words/stops-b/tub.jpg"},
  "media": {"img_extra": "data:image/png;base64,iVBORw0KGgo="}
})";

// A content source with a single file, placed where the seeding code looks for it. The text need
// not be valid, so damaged seeds go through here too.
std::shared_ptr<ContentSource> seedTree(const std::string& text) {
  return std::make_shared<MapContentSource>(std::map<std::string, std::string, std::less<>>{{kSeedDataPath, text}});
}

// The first call stores both the database and the media, and the second finds a database and does
// nothing.
TEST(Seed, FirstRunStoresTheSeedDatabaseAndItsMedia) {
  Harness h(std::make_unique<MemoryStore>(), seedTree(kSeed));
  EXPECT_EQ(h.core->call("seedTherapyDatabase").value, json({{"seeded", true}}));
  json stored = h.storedDb();
  EXPECT_EQ(stored["pictureLibrary"][0]["word"], "tub");
  h.with([](Context& ctx) { EXPECT_EQ(storedImageBlob(ctx, "img_extra"), "data:image/png;base64,iVBORw0KGgo="); });
  EXPECT_EQ(h.core->call("seedTherapyDatabase").value, json({{"seeded", false}})) << "only the first run";
}

TEST(Seed, NoFirstRunWithoutSeedOrWithAStoredDatabase) {
  struct Case {
    const char* what;
    std::shared_ptr<const ContentSource> content;
    bool dbStored;
  };
  // The first three cases have no usable seed and must leave the store empty, so that a later
  // start can still seed. The second is valid JSON whose therapy is text instead of an object, so
  // parsing alone does not catch it.
  const Case cases[] = {
      {"no seed in this build", std::make_shared<MapContentSource>(), false},
      {"a damaged seed", seedTree(R"({"version": 14, "therapy": "nope"})"), false},
      {"a seed that is not JSON", seedTree("{"), false},
      {"a database already stored", seedTree(kSeed), true},
  };
  for (const auto& c : cases) {
    auto store =
        c.dbStored ? storeWith(kTherapyDbKey, R"({"children":[{"id":"mine"}]})") : std::make_unique<MemoryStore>();
    Harness h(std::move(store), c.content);
    EXPECT_EQ(h.core->call("seedTherapyDatabase").value, json({{"seeded", false}})) << c.what;
    // A stored database must keep its own client; seeding over it would lose the user's records.
    if (c.dbStored)
      EXPECT_EQ(h.storedDb()["children"][0]["id"], "mine") << c.what;
    else
      EXPECT_FALSE(h.anythingStored()) << c.what;
  }
}

TEST(Seed, AFailingMediaWriteLeavesTheNextStartToSeed) {
  // A store that accepts no writes at all, so the seed's picture cannot be stored.
  Harness h(std::make_unique<test::FailingStore>(0), seedTree(kSeed));
  EXPECT_EQ(h.core->call("seedTherapyDatabase").value, json({{"seeded", false}}));
  // Nothing may count as stored after the failure. A database left without its pictures would look
  // like a finished first run, and later starts would not seed again.
  EXPECT_FALSE(h.anythingStored());
}

}  // namespace
}  // namespace mw
