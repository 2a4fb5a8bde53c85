#include <gtest/gtest.h>
#include <signal.h>

#include "child_process.hpp"
#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"

namespace mw {
namespace {

// Every write the store acknowledged is there after the writing process is killed with -9.
TEST(StoreDurability, AcknowledgedWritesSurviveKill9) {
  for (int round = 0; round < 3; ++round) {
    test::TempDir dir;
    auto file = dir.path() / "store.sqlite3";
    int lastAck = -1;
    {
      test::ChildProcess child({STORE_CRASH_CHILD, file.string()});
      // Let it get some way in, then kill it in the middle of its work.
      for (int i = 0; i < 20 + round * 15; ++i) {
        auto line = child.readLine(std::chrono::seconds(20));
        ASSERT_TRUE(line) << "the writer stopped answering";
        lastAck = std::stoi(line->substr(4));
      }
      child.kill(SIGKILL);
      // Lines already written by the child were acknowledged before the kill.
      while (auto line = child.readLine(std::chrono::milliseconds(200))) lastAck = std::stoi(line->substr(4));
      child.wait();
    }
    ASSERT_GE(lastAck, 19);
    std::string error;
    auto store = SqliteStore::open(file, &error);
    ASSERT_TRUE(store) << error;
    for (int i = 0; i <= lastAck; ++i) {
      std::string key = "key_" + std::to_string(i);
      auto v = store->getItem(key);
      ASSERT_TRUE(v) << key << " was acknowledged but is gone";
      EXPECT_EQ(v->substr(64 * 1024), std::to_string(i));
      EXPECT_EQ(store->getObject(kMediaStore, key), std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace mw
