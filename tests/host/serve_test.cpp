#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "child_process.hpp"
#include "temp_dir.hpp"

namespace mw {
namespace {
using json = nlohmann::json;

// The real program in serve mode, on a free loopback port.
class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{MERROWIND_BINARY, "--serve", "--data-dir", (dir.path() / "data").string()});
    auto line = server->waitFor("http://127.0.0.1:", std::chrono::seconds(30));
    ASSERT_TRUE(line) << "the server printed no address";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))")));
    port = std::stoi(m[1]);
    token = m[2];
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
  }

  httplib::Result invoke(const json& body, bool withToken = true) {
    httplib::Headers h;
    if (withToken) h.emplace("X-Merrowind-Token", token);
    return client->Post("/__bridge/invoke", h, body.dump(), "application/json");
  }

  test::TempDir dir;
  std::unique_ptr<test::ChildProcess> server;
  int port = 0;
  std::string token;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(ServeTest, ServesTheStartDocumentWithItsRules) {
  auto r = client->Get("/");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body.find("<div id=\"app\">"), std::string::npos);
  EXPECT_NE(r->get_header_value("Content-Security-Policy").find("default-src 'self'"), std::string::npos);
  EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin"));

  auto missing = client->Get("/dev-pictures/words/none/nothing.jpg");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 200);
  EXPECT_EQ(missing->body, r->body) << "a missing path answers the start document";
}

TEST_F(ServeTest, AnswersOnlyItsOwnHostName) {
  for (const char* host : {"evil.example", "evil.example:80", "127.0.0.1:1"}) {
    auto r = client->Get("/", {{"Host", host}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << host;
  }
  auto local = client->Get("/", {{"Host", "localhost:" + std::to_string(port)}});
  ASSERT_TRUE(local);
  EXPECT_EQ(local->status, 200);
}

TEST_F(ServeTest, BridgeNeedsTheTokenAndChecksArguments) {
  auto refused = invoke({{"name", "appInfo"}}, false);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);

  auto info = invoke({{"name", "appInfo"}});
  ASSERT_TRUE(info);
  json v = json::parse(info->body);
  EXPECT_EQ(v["ok"], true);
  EXPECT_EQ(v["value"]["mode"], "browser");

  struct Case {
    json request;
    std::string error;
  };
  const Case cases[] = {
      {{{"name", "fs.writeFile"}, {"args", {{"path", 3}, {"data", ""}}}}, "argument `path` must be a text"},
      {{{"name", "fs.writeFile"}, {"args", {{"path", "/tmp/x"}}}}, "missing argument `data`"},
      {{{"name", "opener.openUrl"}, {"args", {{"url", "https://evil.example/"}}}},
       "This address may not be opened: https://evil.example/"},
      {{{"name", "noSuchCommand"}}, "unknown command `noSuchCommand`"},
  };
  for (const auto& c : cases) {
    auto r = invoke(c.request);
    ASSERT_TRUE(r);
    json answer = json::parse(r->body);
    EXPECT_EQ(answer["ok"], false) << c.request.dump();
    EXPECT_EQ(answer["error"], c.error) << c.request.dump();
  }

  httplib::Headers h{{"X-Merrowind-Token", token}};
  auto bad = client->Post("/__bridge/invoke", h, "{not json", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(json::parse(bad->body)["ok"], false);
}

// Reproduction: args nested 12,000 lists deep (or 8,400 records, about 50 KB) ended the process
// with SIGSEGV; a 60 MB password held the command thread for 18 s. Each is refused before any
// command runs, with its reason, and the server answers on.
TEST_F(ServeTest, DeepOrOversizedCallsAreRefusedAndTheServerLivesOn) {
  auto nested = [](size_t levels, const std::string& open, const std::string& close) {
    std::string text;
    for (size_t i = 0; i < levels; ++i) text += open;
    for (size_t i = 0; i < levels; ++i) text += close;
    return text;
  };
  struct Case {
    std::string body;
    int status;
    std::string error;
  };
  const std::string big(5u << 20, 'p');
  const Case cases[] = {
      {R"({"name":"appInfo","args":{"x":)" + nested(12000, "[", "]") + "}}", 400,
       "the request nests records or lists more than 64 levels deep"},
      {R"({"name":"appInfo","args":)" + nested(8400, R"({"a":)", "}") + "}", 400,
       "the request nests records or lists more than 64 levels deep"},
      {R"({"name":"signIn","args":{"email":"a@b.org","password":")" + big + R"("}})", 400,
       "the request is too large for `signIn` (at most 4 MB)"},
      {R"({"name":"signIn","args":{"email":"a@b.org","password":")" + std::string(70000, 'p') + R"("}})", 200,
       "argument `password` is too long (at most 64 KB)"},
      {R"({"name":"opener.openUrl","args":{"url":")" + std::string(70000, 'u') + R"("}})", 200,
       "argument `url` is too long (at most 64 KB)"},
  };
  httplib::Headers h{{"X-Merrowind-Token", token}};
  for (const auto& c : cases) {
    auto r = client->Post("/__bridge/invoke", h, c.body, "application/json");
    ASSERT_TRUE(r) << c.error;
    EXPECT_EQ(r->status, c.status) << c.error;
    json answer = json::parse(r->body);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], c.error);
  }
  auto info = invoke({{"name", "appInfo"}});
  ASSERT_TRUE(info) << "the server is still there";
  EXPECT_EQ(json::parse(info->body)["value"]["mode"], "browser");
}

// Reproduced: fs.writeFile wrote files with nobody signed in. Writing files is a signed-in
// staff member's; and even then only in Documents or where the save dialog pointed.
TEST_F(ServeTest, FileWritesNeedStaffAndStayInDocuments) {
  auto target = dir.path() / "not-documents.txt";
  auto write = [&] {
    auto r = invoke({{"name", "fs.writeFile"}, {"args", {{"path", target.string()}, {"data", "aGk="}}}});
    EXPECT_TRUE(r);
    return r ? json::parse(r->body) : json();
  };
  EXPECT_EQ(write(), json({{"ok", false}, {"error", "Please sign in first."}}));

  const std::string password = "Quiet-Harbor-Lamp-42!";
  auto made = invoke({{"name", "createUser"},
                      {"args", {{"email", "sam@example.org"}, {"password", password}, {"role", "admin"}, {"name", "Sam"}}}});
  ASSERT_TRUE(made && json::parse(made->body)["value"]["ok"] == true) << (made ? made->body : "");
  auto in = invoke({{"name", "signIn"}, {"args", {{"email", "sam@example.org"}, {"password", password}}}});
  ASSERT_TRUE(in && json::parse(in->body)["value"]["ok"] == true) << (in ? in->body : "");
  EXPECT_EQ(write(), json({{"ok", false},
                           {"error", "Files can only be saved in your Documents folder or where you chose in the save dialog."}}));
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(ServeTest, StopsCleanlyOnSigterm) {
  server->kill(SIGTERM);
  int status = server->wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace mw
