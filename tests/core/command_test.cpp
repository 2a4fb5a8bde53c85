/*
 * Checks how commands reach the core: that arguments are tested against a parameter list, and that
 * a Core on an in-memory store answers, refuses unknown names and runs queued work one item at a
 * time. Argument checking is tested as a plain function; the rest goes through call(), which waits
 * for its outcome, and submit(), which hands it to a callback.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/core.hpp"
#include "store/memory_store.hpp"

namespace mw {
namespace {

TEST(CheckArguments, NamesTheArgumentThatIsMissingOrWrong) {
  // Only `tag` is optional. Optional means it may be left out, not that its type is free: a `tag`
  // of false is still refused. A null `timeoutMs` counts as missing.
  const std::vector<Param> params = {
      {"addr", ArgType::Text}, {"port", ArgType::Unsigned}, {"timeoutMs", ArgType::Unsigned}, {"tag", ArgType::Text, false}};
  struct Case {
    json args;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {{{"addr", "10.0.0.2"}, {"port", 47400}, {"timeoutMs", 500}}, std::nullopt},
      {{{"addr", "10.0.0.2"}, {"port", 47400}}, "missing argument `timeoutMs`"},
      {{{"addr", "10.0.0.2"}, {"port", 47400}, {"timeoutMs", nullptr}}, "missing argument `timeoutMs`"},
      {{{"addr", 7}, {"port", 47400}, {"timeoutMs", 1}}, "argument `addr` must be a text"},
      {{{"addr", "a"}, {"port", -1}, {"timeoutMs", 1}}, "argument `port` must be a whole number of zero or more"},
      {{{"addr", "a"}, {"port", "47400"}, {"timeoutMs", 1}}, "argument `port` must be a whole number of zero or more"},
      {{{"addr", "a"}, {"port", 1}, {"timeoutMs", 1}, {"tag", false}}, "argument `tag` must be a text"},
      {json::array({1, 2}), "the arguments must be a record"},
  };
  for (const auto& c : cases) EXPECT_EQ(checkArguments(params, c.args), c.error) << c.args.dump();
}

class CoreTest : public ::testing::Test {
 protected:
  // Runs anew for each test, since gtest builds a new fixture object every time, so no test sees
  // another's data.
  std::unique_ptr<Core> core = [] {
    CoreConfig config;
    config.store = std::make_unique<MemoryStore>();
    return std::make_unique<Core>(std::move(config));
  }();
};

TEST_F(CoreTest, AnswersItsIdentity) {
  Outcome o = core->call("appInfo");
  ASSERT_TRUE(o.ok) << o.error;
  EXPECT_EQ(o.value["name"], "Merrowind");
  EXPECT_EQ(o.value["version"], "1.0.0");
}

TEST_F(CoreTest, UnknownCommandIsRefusedByName) {
  Outcome o = core->call("writeWholeDatabase", json::object());
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.error, "unknown command `writeWholeDatabase`");
}

TEST_F(CoreTest, CommandsRunOneAtATimeInArrivalOrder) {
  std::vector<int> seen;
  std::atomic<int> finished{0};
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  // Calls queued from several threads at once: each `appInfo` runs alone on the command thread.
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      for (int j = 0; j < 50; ++j)
        core->submit("appInfo", json::object(), [&](Outcome) {
          if (running.fetch_add(1) != 0) overlapped = true;
          // Takes the count before this callback raises it, so without overlap the callbacks
          // record 0, 1, 2 up to 199. The vector has no lock and depends on the callbacks running
          // one at a time.
          seen.push_back(finished.load());
          running.fetch_sub(1);
          finished.fetch_add(1);
        });
    });
  // After the joins all 4 × 50 submissions are queued, which is what makes the call below the last
  // one.
  for (auto& t : callers) t.join();
  core->call("appInfo");  // queued last: everything before it has finished
  EXPECT_EQ(finished.load(), 200);
  EXPECT_FALSE(overlapped.load());
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], int(i));
}

}  // namespace
}  // namespace mw
