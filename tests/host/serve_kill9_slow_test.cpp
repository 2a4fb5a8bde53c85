// The real program in serve mode, killed with -9 a hundred times at random moments of a burst
// of changes: every change it acknowledged is there after the restart, and nothing it was
// never asked for.
//
// Reproduction of the loss this guards against: clients made with createChild, each answered
// ok, were missing after a restart (4 of 874 over 100 kill -9 cycles) because the answer left
// before the sealed value was stored.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "child_process.hpp"
#include "temp_dir.hpp"

namespace mw {
namespace {
using json = nlohmann::json;

constexpr const char* kEmail = "ana@example.org";
constexpr const char* kPassword = "Quiet-Harbor-Lamp-42!";

struct Server {
  std::unique_ptr<test::ChildProcess> process;
  std::unique_ptr<httplib::Client> client;
  std::string token;

  explicit Server(const std::filesystem::path& dataDir) {
    process = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{MERROWIND_BINARY, "--serve", "--data-dir", dataDir.string()});
    auto line = process->waitFor("http://127.0.0.1:", std::chrono::seconds(60));
    if (!line) return;
    std::smatch m;
    if (!std::regex_search(*line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))"))) return;
    token = m[2];
    client = std::make_unique<httplib::Client>("127.0.0.1", std::stoi(m[1]));
    client->set_read_timeout(std::chrono::seconds(30));
  }
  bool started() const { return client != nullptr; }

  // The command's value, or nothing when the call failed or got no answer.
  std::optional<json> call(const std::string& name, const json& args = json::object()) {
    auto r = client->Post("/__bridge/invoke", {{"X-Merrowind-Token", token}}, json{{"name", name}, {"args", args}}.dump(),
                          "application/json");
    if (!r || r->status != 200) return std::nullopt;
    json v = json::parse(r->body, nullptr, false);
    if (v.is_discarded() || v["ok"] != true) return std::nullopt;
    return v["value"];
  }
  bool okCall(const std::string& name, const json& args = json::object()) {
    auto v = call(name, args);
    return v && (!v->is_object() || !v->contains("ok") || (*v)["ok"] == true);
  }
};

// The names of every client the directory lists.
std::set<std::string> clientNames(Server& s) {
  std::set<std::string> names;
  auto v = s.call("renderDirectoryList");
  if (!v) return names;
  std::function<void(const json&)> walk = [&](const json& j) {
    if (j.is_object()) {
      if (j.contains("legalName") && j["legalName"].is_string()) names.insert(j["legalName"]);
      for (const auto& [k, x] : j.items()) walk(x);
    } else if (j.is_array()) {
      for (const auto& x : j) walk(x);
    }
  };
  walk(*v);
  return names;
}

TEST(ServeKill9, EveryAcknowledgedChangeSurvivesAHundredKills) {
  test::TempDir dir;
  const auto data = dir.path() / "data";
  std::mt19937 random(20261221);
  std::set<std::string> acknowledged, sent, mediaAcknowledged;
  int cycles = 0;
  for (int cycle = 0; cycle < 100; ++cycle) {
    Server s(data);
    ASSERT_TRUE(s.started()) << "cycle " << cycle << ": the server printed no address";
    if (cycle == 0) {
      json q = json::array(), a = json::array();
      for (int i = 0; i < 7; ++i) {
        q.push_back("Question " + std::to_string(i));
        a.push_back("answer " + std::to_string(i));
      }
      ASSERT_TRUE(s.okCall("markWelcomeSeen"));
      ASSERT_TRUE(s.okCall("setupInstallation", {{"kind", "solo"}, {"name", "Ana"}, {"email", kEmail},
                                                 {"password", kPassword}, {"confirm", kPassword}, {"pin", "24680"},
                                                 {"questions", q}, {"answers", a}}));
    }
    ASSERT_TRUE(s.okCall("signIn", {{"email", kEmail}, {"password", kPassword}})) << "cycle " << cycle;

    // What the last run acknowledged is all there, and nothing that was never asked for.
    const std::set<std::string> names = clientNames(s);
    for (const auto& n : acknowledged) ASSERT_TRUE(names.count(n)) << "cycle " << cycle << ": " << n << " was acknowledged but is gone";
    for (const auto& n : names) ASSERT_TRUE(sent.count(n)) << "cycle " << cycle << ": " << n << " was never made";
    for (const auto& id : mediaAcknowledged) {
      auto v = s.call("getImageBlob", {{"id", id}});
      ASSERT_TRUE(v && *v == "data:image/png;base64," + id) << "cycle " << cycle << ": the picture " << id << " is gone";
    }
    // A client that arrived unacknowledged (the kill came between storing and answering) counts from now on.
    acknowledged = names;

    // A burst of changes from another thread, killed at a random moment of it.
    std::mutex m;
    std::atomic<bool> stop = false;
    std::atomic<int> answered = 0;
    std::thread burst([&] {
      for (int i = 0; !stop && i < 10000; ++i) {
        const std::string name = "Client " + std::to_string(cycle) + "-" + std::to_string(i);
        {
          std::lock_guard lock(m);
          sent.insert(name);
        }
        if (s.okCall("createChild", {{"name", name}})) {
          std::lock_guard lock(m);
          acknowledged.insert(name);
          ++answered;
        } else {
          return;  // killed
        }
        if (i % 4 == 0) {
          const std::string id = "rew_k" + std::to_string(cycle) + "_" + std::to_string(i);
          if (!s.okCall("saveImageBlob", {{"id", id}, {"dataUrl", "data:image/png;base64," + id}})) return;
          std::lock_guard lock(m);
          mediaAcknowledged.insert(id);
        }
      }
    });
    // Wait for the burst to get going (a condition, bounded), then kill it a random while later.
    for (int i = 0; i < 3000 && answered == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(answered.load(), 0) << "cycle " << cycle << ": no change was answered";
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 120)(random)));
    s.process->kill(SIGKILL);
    s.process->wait();
    stop = true;
    burst.join();
    ++cycles;
  }
  EXPECT_EQ(cycles, 100);
  std::printf("[kill -9] 100 cycles, %zu clients and %zu pictures acknowledged, none lost\n", acknowledged.size(),
              mediaAcknowledged.size());
}

}  // namespace
}  // namespace mw
