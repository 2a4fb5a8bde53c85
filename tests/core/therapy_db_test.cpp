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

const int64_t kJan2026 = *parseIsoTime("2026-01-15T10:00:00Z");

struct Harness {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kJan2026);
  std::unique_ptr<Core> core;

  explicit Harness(std::unique_ptr<Store> store = std::make_unique<MemoryStore>(),
                   std::shared_ptr<const ContentSource> content = std::make_shared<MapContentSource>()) {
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
};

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
  EXPECT_FALSE(fresh.stored(kTherapyDbKey)) << "reading writes nothing";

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

TEST(TherapyDb, ChangesAreWrittenWholeAndSurviveARestart) {
  auto store = std::make_unique<MemoryStore>();
  MemoryStore* raw = store.get();
  {
    Harness h(std::move(store));
    h.with([&](Context& ctx) {
      ASSERT_TRUE(changeDB(ctx, [](json& db) { db["children"].push_back({{"id", "c1"}, {"name", "Zoë"}}); }));
      ASSERT_TRUE(changeDB(ctx, [](json& db) { db["children"].push_back({{"id", "c2"}}); }));
    });
    auto text = raw->getItem(kTherapyDbKey);
    ASSERT_TRUE(text);
    json stored = json::parse(*text);
    EXPECT_EQ(stored["children"].size(), 2u);
    EXPECT_EQ(stored["children"][0]["name"], "Zoë");
  }
}

TEST(TherapyDb, AFailedOrThrowingChangeLeavesTheStoredDocument) {
  auto store = std::make_unique<test::FailingStore>(1);
  store->setItem(kTherapyDbKey, R"({"children":[{"id":"c1"}]})");
  Harness h(std::move(store));
  h.with([&](Context& ctx) {
    Status s = changeDB(ctx, [](json& db) { db["children"].push_back({{"id", "lost"}}); });
    EXPECT_FALSE(s);
    EXPECT_NE(s.message.find("could not be saved"), std::string::npos) << s.message;
    EXPECT_EQ(loadDB(ctx)["children"].size(), 1u) << "the open copy does not keep an unsaved change";

    EXPECT_THROW(changeDB(ctx,
                          [](json& db) {
                            db["children"].clear();
                            throw std::runtime_error("bug");
                          }),
                 std::runtime_error);
    EXPECT_EQ(loadDB(ctx)["children"].size(), 1u);
  });
}

TEST(TherapyDb, UnreadableTextIsSetAsideNeverOverwritten) {
  for (const char* damaged : {"{\"children\":[{\"id\":\"c1\"", "[1,2,3]", "not json at all"}) {
    std::vector<std::string> logged;
    setLogSink([&](std::string_view line) { logged.emplace_back(line); });
    auto store = storeWith(kTherapyDbKey, damaged);
    MemoryStore* raw = static_cast<MemoryStore*>(store.get());
    Harness h(std::move(store));
    json db;
    h.with([&](Context& ctx) { db = loadDB(ctx); });
    setLogSink([](std::string_view line) { std::fprintf(stderr, "%.*s\n", int(line.size()), line.data()); });

    EXPECT_EQ(db, emptyTherapyDb()) << damaged;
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
    EXPECT_EQ(json::parse(*raw->getItem(kTherapyDbKey)), emptyTherapyDb());
  }
}

TEST(TherapyDb, UnreadableTextThatCannotBeSetAsideRefusesChanges) {
  auto store = std::make_unique<test::FailingStore>(1);
  store->setItem(kTherapyDbKey, "{broken");
  MemoryStore* raw = store.get();
  Harness h(std::move(store));
  h.with([&](Context& ctx) {
    EXPECT_EQ(loadDB(ctx), emptyTherapyDb());
    Status s = changeDB(ctx, [](json& db) { db["children"].push_back({{"id", "c1"}}); });
    EXPECT_FALSE(s);
    EXPECT_NE(s.message.find("could not be read"), std::string::npos) << s.message;
  });
  EXPECT_EQ(raw->getItem(kTherapyDbKey), std::optional<std::string>("{broken"));
}

TEST(Ids, TimeInBase36ThenRandomCharacters) {
  Harness h;
  h.with([&](Context& ctx) {
    const std::string time = toBase36(uint64_t(kJan2026));
    struct Case {
      std::string id;
      std::string prefix;
      size_t randomChars;
    };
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
  EXPECT_EQ(toBase36(36), "10");
}

TEST(CaseNumber, FollowsTheWorkspaceAndTheYear) {
  struct Case {
    const char* what;
    json orgs;
    json children;
    std::optional<std::string> signedInOrg;
    std::string expected;
    json counterAfter;  // the workspace's nextCaseNumber afterwards (null: no workspace)
    size_t counterAt = 0;
  };
  const json one = json::array({{{"id", "org_a"}}});
  const json two = json::array({{{"id", "org_a"}, {"nextCaseNumber", 40}}, {{"id", "org_b"}}});
  auto client = [](const char* caseNo, json org) { return json{{"caseNumber", caseNo}, {"orgId", org}}; };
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
      ctx.session().orgId = c.signedInOrg;
      if (!c.orgs.empty())
        ASSERT_TRUE(changeDB(ctx, [&](json& db) {
          db["organizations"] = c.orgs;
          db["children"] = c.children;
        }));
      EXPECT_EQ(nextCaseNumber(ctx), c.expected) << c.what;
      if (c.counterAfter.is_null()) {
        EXPECT_FALSE(ctx.store().getItem(kTherapyDbKey)) << c.what << ": nothing is changed";
      } else {
        json stored = json::parse(*ctx.store().getItem(kTherapyDbKey));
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
    EXPECT_EQ(nextCaseNumber(ctx), "2026-0002");
  });
  h.clock->set(*parseIsoTime("2027-01-01T00:00:01Z"));
  h.with([&](Context& ctx) { EXPECT_EQ(nextCaseNumber(ctx), "2027-0003") << "the counter carries over the year"; });
}

TEST(MediaStore, StoreReplaceReadAndDelete) {
  Harness h;
  auto signedIn = [&] {
    h.with([](Context& ctx) {
      ctx.session().userId = "usr_1";
      ctx.session().role = "professional";
    });
  };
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
  EXPECT_TRUE(h.core->call("getImageBlob", {{"id", "rec_1"}}).value.is_null());
  EXPECT_EQ(h.core->call("saveImageBlob", {{"id", ""}, {"dataUrl", "x"}}).value["ok"], false);
}

const char* kSeed = R"({
  "exportedAt": "2025-11-02T09:00:00.000Z", "version": 14,
  "therapy": {"organizations": [], "professionals": [], "children": [],
              "pictureLibrary": [{"id": "pic_1", "word": "tub", "imageId": "img_tub"}],
              "customCapitalized": [], "customDisplayNames": {}, "customSoundTags": {}},
  "fileRegistry": {"img_tub": "words/stops-b/tub.jpg"},
  "media": {"img_extra": "data:image/png;base64,iVBORw0KGgo="}
})";

std::shared_ptr<ContentSource> seedTree(const std::string& text) {
  return std::make_shared<MapContentSource>(std::map<std::string, std::string, std::less<>>{{kSeedDataPath, text}});
}

TEST(Seed, FirstRunStoresTheSeedDatabaseAndItsMedia) {
  Harness h(std::make_unique<MemoryStore>(), seedTree(kSeed));
  EXPECT_EQ(h.core->call("seedTherapyDatabase").value, json({{"seeded", true}}));
  json stored = json::parse(*h.stored(kTherapyDbKey));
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
    auto stored = h.stored(kTherapyDbKey);
    if (c.dbStored)
      EXPECT_EQ(json::parse(*stored)["children"][0]["id"], "mine") << c.what;
    else
      EXPECT_FALSE(stored) << c.what;
  }
}

TEST(Seed, AFailingMediaWriteLeavesTheNextStartToSeed) {
  Harness h(std::make_unique<test::FailingStore>(0), seedTree(kSeed));
  EXPECT_EQ(h.core->call("seedTherapyDatabase").value, json({{"seeded", false}}));
  EXPECT_FALSE(h.stored(kTherapyDbKey));
}

}  // namespace
}  // namespace mw
