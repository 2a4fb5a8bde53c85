#include <gtest/gtest.h>
#include <signal.h>

#include "app/core.hpp"
#include "child_process.hpp"
#include "data/therapy_db.hpp"
#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"

namespace mw {
namespace {

// Killed with -9 while the vault's writer seals and stores, the data still opens at the next
// start and each key holds a whole value, old or new.
TEST(VaultCrash, KilledWhileWritingTheDataOpensWithWholeValues) {
  test::TempDir dir;
  const auto file = dir.path() / "store.sqlite3";
  for (int round = 0; round < 3; ++round) {
    {
      test::ChildProcess child({VAULT_CRASH_CHILD, file.string()});
      for (int i = 0; i < 5 + 7 * round; ++i) ASSERT_TRUE(child.readLine(std::chrono::seconds(60))) << "the writer stopped";
      child.kill(SIGKILL);
      child.wait();
    }
    std::string error;
    auto store = SqliteStore::open(file, &error);
    ASSERT_TRUE(store) << error;
    CoreConfig config;
    config.store = std::move(store);
    Core core(std::move(config));
    Outcome in = core.call("signIn", {{"email", "ana@example.org"}, {"password", "Quiet-Harbor-Lamp-42!"}});
    ASSERT_TRUE(in.ok && in.value["ok"].get<bool>()) << in.value.dump() << in.error;
    core.withContext([](Context& ctx) {
      const json& db = loadDB(ctx);
      ASSERT_TRUE(db.contains("organizations"));
      ASSERT_EQ(db["organizations"].size(), 1u) << "the set-up's workspace is there";
      if (db.contains("counter")) {
        const int n = db["counter"];
        EXPECT_EQ(db["filler"].get<std::string>().substr(512 * 1024), std::to_string(n)) << "a whole value";
      }
    });
  }
}

}  // namespace
}  // namespace mw
