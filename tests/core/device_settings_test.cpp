// The device's colour theme and quiet mode: stored keys, former ids, audit entries, and that
// they work before anyone signs in.
#include "presentation/device_settings.hpp"

#include <gtest/gtest.h>

#include "app/core.hpp"
#include "failing_store.hpp"
#include "security/audit.hpp"
#include "store/memory_store.hpp"
#include "util/time_text.hpp"

namespace mw {
namespace {

const char* kPassword = "Quiet-Harbor-Lamp-42!";

class DeviceSettingsTest : public ::testing::Test {
 protected:
  // Borrowed: the Core owns the store and this only looks into it. It has to stay declared above
  // `core`, whose initializer sets it through make(); declared after, its own nullptr would
  // overwrite the pointer.
  MemoryStore* store = nullptr;
  std::unique_ptr<Core> core = make(std::make_unique<MemoryStore>());

  // Takes the pointer before the store is moved into the config. Time and random seed are given,
  // so results do not hang on the machine's clock. A test can call this again to swap the whole
  // Core, and `store` then points into the new one.
  std::unique_ptr<Core> make(std::unique_ptr<MemoryStore> s) {
    store = s.get();
    CoreConfig config;
    config.store = std::move(s);
    config.clock = std::make_shared<ManualClock>(*parseIsoTime("2026-03-02T09:00:00Z"));
    config.random = std::make_shared<SeededRandom>(7);
    return std::make_unique<Core>(std::move(config));
  }

  // Two kinds of failure meet here. The outcome's ok says whether the command ran at all and is
  // checked here; a refusal such as an unknown theme comes back as a normal value with its own
  // "ok" of false, which the test must read itself.
  json call(const std::string& name, json args = json::object()) {
    Outcome o = core->call(name, std::move(args));
    EXPECT_TRUE(o.ok) << name << ": " << o.error;
    return o.value;
  }

  // Reads the store past the Core, so a test can tell what was written from what a command
  // answers.
  std::optional<std::string> stored(const char* key) { return store->getItem(key); }

  // The audit entries of one action, oldest first.
  std::vector<json> entries(const std::string& action) {
    std::vector<json> out;
    // Fills `out` by reference, which works only because withContext has run the function by the
    // time it returns.
    core->withContext([&](Context& ctx) {
      for (const json& e : loadAudit(ctx))
        if (e["action"] == action) out.push_back(e);
    });
    return out;
  }

  void signUpParent() {
    json r = call("parentSignup",
                  {{"name", "Kim Lee"}, {"email", "kim@example.org"}, {"password", kPassword}, {"confirm", kPassword}});
    // An ASSERT in a helper leaves only the helper; the test goes on after it.
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
  }
};

// One row: what lies in the store, what getAppTheme answers, and what lies there afterwards, as
// reading may itself write.
struct StoredTheme {
  std::optional<std::string> stored;  // nothing: the key is absent
  std::string answered;
  std::optional<std::string> storedAfter;
};

class StoredThemeTest : public DeviceSettingsTest, public ::testing::WithParamInterface<StoredTheme> {};

TEST_P(StoredThemeTest, IsReadAsTheCurrentId) {
  const StoredTheme& c = GetParam();
  if (c.stored) {
    ASSERT_TRUE(store->setItem(kThemeKey, *c.stored));
  }
  EXPECT_EQ(call("getAppTheme"), c.answered);
  EXPECT_EQ(stored(kThemeKey), c.storedAfter);
}

// Each row gets its own fixture and store. Reading an absent key answers "clinic" without storing
// it, and ids match by exact case, so "Navy" is unknown although "navy" is not.
INSTANTIATE_TEST_SUITE_P(Cases, StoredThemeTest,
                         ::testing::Values(StoredTheme{std::nullopt, "clinic", std::nullopt},
                                           StoredTheme{"navy", "navy", "navy"},
                                           StoredTheme{"charcoal", "charcoal", "charcoal"},
                                           // The former ids are read in their new form and written back.
                                           StoredTheme{"sunset", "stone", "stone"},
                                           StoredTheme{"lavender", "clinic", "clinic"},
                                           // Unknown ids mean the standard look; what is stored is left as it is.
                                           StoredTheme{"neon", "clinic", "neon"}, StoredTheme{"", "clinic", ""},
                                           StoredTheme{"Navy", "clinic", "Navy"}));

TEST_F(DeviceSettingsTest, EveryThemeOfTheTableCanBeSetAndRead) {
  // Pins the table's size, so adding a theme means changing this number, and an empty table cannot
  // pass by skipping the loop.
  ASSERT_EQ(themeNames().size(), 10u);
  for (const ThemeName& t : themeNames()) {
    json r = call("setAppTheme", {{"id", t.id}});
    ASSERT_TRUE(r["ok"].get<bool>()) << t.id;
    EXPECT_EQ(r["theme"], t.id);
    EXPECT_EQ(call("getAppTheme"), t.id);
    EXPECT_EQ(stored(kThemeKey), t.id);
  }
}

TEST_F(DeviceSettingsTest, AnUnknownThemeIsRefusedAndChangesNothing) {
  call("setAppTheme", {{"id", "teal"}});
  // Former ids are translated when read from the store, but asking for one by name is refused. The
  // single audit entry counted below belongs to "teal".
  json r = call("setAppTheme", {{"id", "sunset"}});
  EXPECT_FALSE(r["ok"].get<bool>());
  EXPECT_EQ(r["message"], "There is no theme called \"sunset\".");
  EXPECT_EQ(stored(kThemeKey), "teal");
  EXPECT_EQ(entries("change_theme").size(), 1u);
}

TEST_F(DeviceSettingsTest, AChangeIsAuditedOnlyWhenTheThemeChanged) {
  json first = call("setAppTheme", {{"id", "stone"}});
  EXPECT_TRUE(first["changed"].get<bool>());
  json same = call("setAppTheme", {{"id", "stone"}});
  EXPECT_FALSE(same["changed"].get<bool>());
  call("setAppTheme", {{"id", "plum"}});

  // Default to stone, stone to stone, stone to plum: three calls, two changes. The entries carry
  // the display name, not the id.
  auto log = entries("change_theme");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["details"], "Theme: Sand & Slate");
  EXPECT_EQ(log[1]["details"], "Theme: Plum Night");
  EXPECT_EQ(log[0]["target"], "system");
}

TEST_F(DeviceSettingsTest, ChoosingTheDefaultOnAFreshDeviceIsNoChange) {
  // An absent key already stands for "clinic", so the comparison is with the theme in force and
  // not with the stored text.
  json r = call("setAppTheme", {{"id", "clinic"}});
  EXPECT_FALSE(r["changed"].get<bool>());
  EXPECT_TRUE(entries("change_theme").empty());
}

TEST_F(DeviceSettingsTest, AFormerIdStoredIsTheSameThemeAsItsNewForm) {
  ASSERT_TRUE(store->setItem(kThemeKey, "sunset"));
  // "sunset" is compared as "stone", its current form, so this is no change.
  EXPECT_FALSE(call("setAppTheme", {{"id", "stone"}})["changed"].get<bool>());
  EXPECT_TRUE(entries("change_theme").empty());
}

TEST_F(DeviceSettingsTest, BeforeSignInTheEntryNamesNobody) {
  call("setAppTheme", {{"id", "navy"}});
  auto log = entries("change_theme");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0]["userId"].is_null());
  EXPECT_TRUE(log[0]["userName"].is_null());
}

TEST_F(DeviceSettingsTest, SignedInTheEntryNamesThePerson) {
  signUpParent();
  call("setAppTheme", {{"id", "forest"}});
  call("toggleQuietMode");
  for (const char* action : {"change_theme", "quiet_mode"}) {
    auto log = entries(action);
    ASSERT_EQ(log.size(), 1u) << action;
    EXPECT_EQ(log[0]["userName"], "Kim Lee") << action;
    EXPECT_EQ(log[0]["userEmail"], "kim@example.org") << action;
    EXPECT_EQ(log[0]["userRole"], "parent") << action;
  }
}

TEST_F(DeviceSettingsTest, QuietModeIsOnOnlyForTheStoredOne) {
  struct Case {
    std::optional<std::string> stored;
    bool on;
  };
  // The cases share one store, so the absent one has to remove the key. It comes first, on an
  // empty store, so removing a key that is not there must succeed as well.
  for (const Case& c : {Case{std::nullopt, false}, Case{"1", true}, Case{"0", false}, Case{"true", false},
                        Case{"", false}, Case{" 1", false}}) {
    if (c.stored) {
      ASSERT_TRUE(store->setItem(kQuietKey, *c.stored));
    } else {
      ASSERT_TRUE(store->removeItem(kQuietKey));
    }
    EXPECT_EQ(call("vortaQuiet").get<bool>(), c.on) << c.stored.value_or("(absent)");
  }
}

TEST_F(DeviceSettingsTest, TheQuietSwitchFlipsAndSaysSo) {
  // Takes no argument and flips whatever is stored, so the answers below depend on starting from a
  // store without the key, which means off.
  json on = call("toggleQuietMode");
  EXPECT_TRUE(on["ok"].get<bool>());
  EXPECT_TRUE(on["quiet"].get<bool>());
  EXPECT_EQ(on["label"], "Quiet mode: ON");
  EXPECT_EQ(on["message"],
            "Quiet mode is <strong>ON</strong>: no game sound effects and no confetti. Words, syllables and all speech "
            "still play.");
  EXPECT_EQ(stored(kQuietKey), "1");
  EXPECT_TRUE(call("vortaQuiet").get<bool>());

  json off = call("toggleQuietMode");
  EXPECT_FALSE(off["quiet"].get<bool>());
  EXPECT_EQ(off["label"], "Quiet mode: off");
  EXPECT_EQ(off["message"], "Quiet mode is <strong>off</strong>: game sounds and confetti are back.");
  EXPECT_FALSE(call("vortaQuiet").get<bool>());

  auto log = entries("quiet_mode");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["details"], "Quiet mode: ON");
  EXPECT_EQ(log[1]["details"], "Quiet mode: off");
  EXPECT_TRUE(log[0]["userId"].is_null());
}

TEST_F(DeviceSettingsTest, AWriteThatFailsChangesNothingAndWritesNoEntry) {
  core = make(std::make_unique<test::FailingStore>(0));
  json theme = call("setAppTheme", {{"id", "navy"}});
  EXPECT_FALSE(theme["ok"].get<bool>());
  EXPECT_EQ(call("getAppTheme"), "clinic");

  json quiet = call("toggleQuietMode");
  EXPECT_FALSE(quiet["ok"].get<bool>());
  // Reports the mode still in force, off, and not the one asked for.
  EXPECT_FALSE(quiet["quiet"].get<bool>());
  EXPECT_FALSE(call("vortaQuiet").get<bool>());
  EXPECT_TRUE(entries("change_theme").empty());
  EXPECT_TRUE(entries("quiet_mode").empty());
}

TEST_F(DeviceSettingsTest, TheCommandsNeedNoSession) {
  for (const char* name : {"getAppTheme", "setAppTheme", "vortaQuiet", "toggleQuietMode"}) {
    const Command* c = core->registry().find(name);
    // find() is expected to give null for an unknown name, so this must stop the test before the
    // access level is read.
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->access.level, Access::Level::Anyone) << name;
  }
}

TEST_F(DeviceSettingsTest, AMissingOrWronglyTypedIdIsRefusedByName) {
  // Goes to the Core directly, because the fixture's call() would count the refusal as a test
  // failure.
  Outcome missing = core->call("setAppTheme", json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("id"), std::string::npos) << missing.error;
  Outcome number = core->call("setAppTheme", {{"id", 3}});
  EXPECT_FALSE(number.ok);
  EXPECT_EQ(stored(kThemeKey), std::nullopt);
}

}  // namespace
}  // namespace mw
