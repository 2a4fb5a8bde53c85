// The clinic commands end to end, as the UI calls them through the bridge, between test hosts:
// a hub on one, a caller on another, events out through the shell, blocking work on the pool.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "bridge.hpp"
#include "clinic_core.hpp"
#include "netns.hpp"
#include "signed_in.hpp"
#include "store/memory_store.hpp"

namespace mw::host {
namespace {

using namespace std::chrono_literals;

// A shell that keeps the events it was given.
class RecordingShell final : public Shell {
 public:
  std::string mode() const override { return "browser"; }
  void saveDialog(const std::string&, const std::string&, const std::string&,
                  std::function<void(std::optional<std::string>, std::optional<std::string>)> done) override {
    done(std::nullopt, std::string("no dialog"));
  }
  Status openUrl(const std::string&) override { return Status::failure("no"); }
  Status holdClose(bool) override { return Status::failure("no"); }
  Status destroyWindow() override { return Status::failure("no"); }
  // Can be called from a thread other than the test's, so the list is changed under the lock. The
  // lock is released before the notice, so the woken waiter does not run straight into it.
  void emit(const std::string& name, const json& payload) override {
    {
      std::lock_guard lock(mutex_);
      events_.emplace_back(name, payload);
    }
    arrived_.notify_all();
  }
  // Takes the oldest event off the list, or gives nothing when none comes in time. The condition
  // is checked before waiting, so an event that arrived earlier is returned at once, and a wake-up
  // without an event goes back to waiting.
  std::optional<std::pair<std::string, json>> next(std::chrono::milliseconds wait = 5s) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, wait, [&] { return !events_.empty(); })) return std::nullopt;
    auto e = events_.front();
    events_.erase(events_.begin());
    return e;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, json>> events_;
};

// One computer of the clinic: its core, its bridge and its shell, with its administrator
// signed in (the clinic operations are staff work).
struct Computer {
  // The bridge is built from the core and the shell, so both stand before it and are destroyed
  // after it.
  Core core{CoreConfig{std::make_unique<MemoryStore>()}};
  RecordingShell shell;
  Bridge bridge{core, shell, HostSettings{}};
  Computer() { test::signInFirstAdministrator(core); }

  // Starts the call; the answer comes later, from whichever thread finishes the work.
  std::future<Outcome> start(const std::string& name, const json& args) {
    // Shared with the callback, because await can give up before the answer comes and the late
    // answer still needs a promise to set.
    auto done = std::make_shared<std::promise<Outcome>>();
    auto result = done->get_future();
    bridge.invoke(name, args, [done](Outcome o) { done->set_value(std::move(o)); });
    return result;
  }
  // Gives up after 15 seconds with a failure, so a lost answer fails a test instead of stopping
  // the run. A future that was answered is used up by this and cannot be awaited again.
  static Outcome await(std::future<Outcome>& f) {
    if (f.wait_for(15s) != std::future_status::ready) return Outcome::failure("no answer in time");
    return f.get();
  }
};

TEST(ClinicNetBridge, AHubAnswersACallerThroughTheCommandsAndTheEvent) {
  SKIP_WITHOUT_TEST_HOSTS();
  // Host 0 has the first address and plays the hub, host 1 has the second and plays the caller.
  // What run is given works inside that host's network, so the place where a command is started
  // decides which computer it acts for.
  test::TestNet lan({"10.9.0.1", "10.9.0.2"});
  Computer hub, caller;

  Outcome started;
  lan.host(0).run([&] {
    auto f = hub.start("clinic_hub_start", {{"port", 47400}, {"tag", "Clinic North"}});
    started = Computer::await(f);
  });
  ASSERT_TRUE(started.ok) << started.error;
  // The hub's answer is the list of addresses a caller can use to reach it.
  EXPECT_EQ(started.value, json::array({"10.9.0.1"}));

  Outcome found, answered;
  auto began = std::chrono::steady_clock::now();
  lan.host(1).run([&] {
    auto search = caller.start("clinic_discover", {{"port", 47400}, {"tag", "Clinic North"}});
    found = Computer::await(search);
  });
  EXPECT_GE(std::chrono::steady_clock::now() - began, 1500ms) << "the search listens for 1.5 s";
  ASSERT_TRUE(found.ok) << found.error;
  EXPECT_EQ(found.value, json::array({"10.9.0.1"})) << "queried on UDP 47401, one above the hub's port";

  std::future<Outcome> call;
  lan.host(1).run([&] {
    // Only started here. Awaiting it inside run would block the test's own thread, which still has
    // to take the event and send the reply the call is waiting for.
    call = caller.start(
        "clinic_call",
        {{"addr", "10.9.0.1"}, {"port", 47400}, {"body", clinic::b64_encode("ping")}, {"timeoutMs", 5000}});
  });
  auto event = hub.shell.next();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->first, "clinic-request");
  // The id is 1 for the first request of a new hub, and from is the caller's address as the hub
  // saw it. The body crosses the bridge as Base64, here cGluZw==.
  EXPECT_EQ(event->second, (json{{"id", 1}, {"from", "10.9.0.2"}, {"body", clinic::b64_encode("ping")}}));
  // Checked apart because JSON numbers compare by value: a signed 1 would have passed the line
  // above, while clinic_hub_reply takes only whole numbers of zero or more.
  ASSERT_TRUE(event->second["id"].is_number_unsigned());

  // The id is handed back as it came; it is what ties this reply to the call still open on the
  // other host.
  auto reply = hub.start("clinic_hub_reply", {{"id", event->second["id"]}, {"body", clinic::b64_encode("pong")}});
  auto replied = Computer::await(reply);
  EXPECT_TRUE(replied.ok) << replied.error;
  // The call can finish only now that the reply has gone out, so it is awaited after it.
  answered = Computer::await(call);
  ASSERT_TRUE(answered.ok) << answered.error;
  EXPECT_EQ(answered.value, clinic::b64_encode("pong"));

  auto stop = hub.start("clinic_hub_stop", json::object());
  EXPECT_TRUE(Computer::await(stop).ok);
}

TEST(ClinicNetBridge, RefusedAddressesAreAnsweredWithTheirTexts) {
  SKIP_WITHOUT_TEST_HOSTS();
  // A host with no network of its own, so even an address accepted by mistake would lead nowhere.
  auto alone = test::TestHost::isolated();
  Computer computer;
  const std::pair<const char*, const char*> cases[] = {
      {"8.8.8.8", "refused: not a private clinic address"},
      {"169.254.1.1", "refused: not a private clinic address"},
      {"::1", "refused: not a private clinic address"},
      {"hub.example", "not an address"},
  };
  alone.run([&] {
    for (auto [address, error] : cases) {
      // The empty body is valid Base64 for an empty package, so the address is the only thing left
      // to refuse.
      auto f = computer.start("clinic_call", {{"addr", address}, {"port", 47400}, {"body", ""}, {"timeoutMs", 100}});
      auto o = Computer::await(f);
      EXPECT_FALSE(o.ok) << address;
      EXPECT_EQ(o.error, error) << address;
    }
    auto f = computer.start("clinic_discover", {{"port", 47400}, {"tag", "t"}});
    auto o = Computer::await(f);
    ASSERT_TRUE(o.ok) << "a search without a network is never refused: " << o.error;
    // Finding no hub is an ordinary result, an empty list, which the UI can tell from a failed
    // search.
    EXPECT_EQ(o.value, json::array());
  });
}

}  // namespace
}  // namespace mw::host
