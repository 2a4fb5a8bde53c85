/*
 * Each test runs the program as a child process and talks to it over loopback HTTP, so statuses,
 * headers and bodies are checked as a browser would receive them. The port and the token are
 * learned from the address the server prints, and the requests that follow depend on both. Bridge
 * calls are JSON posts carrying the token in a header, while tests about stalled or long-lived
 * connections write to plain sockets, where a request can be left half sent. GoogleTest builds a
 * new fixture for each test, so users and sign-ins made in one do not reach the next.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <brotli/decode.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>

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
  // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use the port, token
  // and client unchecked.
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

  // The result is empty when no HTTP answer came at all, so callers assert it before reading
  // status or body. Without the token the header is left out entirely, not sent empty.
  httplib::Result invoke(const json& body, bool withToken = true) {
    httplib::Headers h;
    if (withToken) h.emplace("X-Merrowind-Token", token);
    return client->Post("/__bridge/invoke", h, body.dump(), "application/json");
  }

  // Members are destroyed in reverse order, so the client goes first, then the server, and the
  // directory the server works in last. Keep this order.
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

  // An unknown path gets status 200, not 404, so only comparing the bodies shows that it was the
  // start document.
  auto missing = client->Get("/dev-pictures/words/none/nothing.jpg");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 200);
  EXPECT_EQ(missing->body, r->body) << "a missing path answers the start document";
}

TEST_F(ServeTest, AnswersOnlyItsOwnHostName) {
  // The last entry has the right address but the wrong port, so the port is part of the check. A
  // Host header given here replaces the one httplib would add.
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

  // A failing command is told by `ok` and `error` in the body. The loop below leaves the HTTP
  // status unchecked.
  struct Case {
    json request;
    std::string error;
  };
  // The JSON library turns a braced list into an object when each element is a pair starting with
  // a string, so {{"name", "x"}} is {"name":"x"}. Dropping a brace level can silently make an
  // array.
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
  // Posted directly because `invoke` serializes a JSON value and so cannot send malformed text.
  // Even this refusal carries a JSON body.
  auto bad = client->Post("/__bridge/invoke", h, "{not json", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(json::parse(bad->body)["ok"], false);
}

// Reproduction: args nested 12,000 lists deep (or 8,400 records, about 50 KB) ended the process
// with SIGSEGV; a 60 MB password held the command thread for 18 s. Each is refused before any
// command runs, with its reason, and the server answers on.
TEST_F(ServeTest, DeepOrOversizedCallsAreRefusedAndTheServerLivesOn) {
  // Two levels of "[" and "]" give [[]]. With the record opener the innermost value is missing, so
  // the text is not valid JSON, yet the nesting error is expected: the limit of 64 is passed long
  // before the middle is reached.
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
  // 5 × 1,048,576 = 5,242,880 bytes, over the 4 MB limit for the request.
  const std::string big(5u << 20, 'p');
  // A request refused as a whole expects 400, an argument that is too long expects 200 with `ok`
  // false. The 70,000 byte values are over 64 KB but far below 4 MB, so they pass the request
  // limit and reach the argument check.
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
  // ASSERT cannot be used in a lambda that returns a value. With no answer it returns a null JSON
  // value, which fails the caller's comparison instead of reading an empty result.
  auto write = [&] {
    auto r = invoke({{"name", "fs.writeFile"}, {"args", {{"path", target.string()}, {"data", "aGk="}}}});
    EXPECT_TRUE(r);
    return r ? json::parse(r->body) : json();
  };
  EXPECT_EQ(write(), json({{"ok", false}, {"error", "Please sign in first."}}));

  const std::string password = "Quiet-Harbor-Lamp-42!";
  auto made = invoke({{"name", "createUser"},
                      {"args", {{"email", "sam@example.org"}, {"password", password}, {"role", "admin"}, {"name", "Sam"}}}});
  // The outer `ok` tells that the call was carried out, `value.ok` is the command's own outcome.
  // The && keeps an empty result from being parsed.
  ASSERT_TRUE(made && json::parse(made->body)["value"]["ok"] == true) << (made ? made->body : "");
  auto in = invoke({{"name", "signIn"}, {"args", {{"email", "sam@example.org"}, {"password", password}}}});
  ASSERT_TRUE(in && json::parse(in->body)["value"]["ok"] == true) << (in ? in->body : "");
  // The same request now meets the folder rule instead of the sign-in rule. It carries nothing
  // new, so the server itself remembers who signed in.
  EXPECT_EQ(write(), json({{"ok", false},
                           {"error", "Files can only be saved in your Documents folder or where you chose in the save dialog."}}));
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A raw connection to the server, for what no well-behaved client does.
int rawConnection(int port) {
  // The caller owns the returned descriptor and must close it. On -1 there is nothing left to
  // close.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Data that arrives is read and dropped, so an answer sent before the close does not hide it. The
// descriptor stays open for the caller. The clock is checked only between waits of up to 100 ms,
// so a limit of 10 ms can still take about 100.
bool closedByServer(int fd, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    // Zero bytes is an orderly close, and an error such as a reset counts as closed too. EAGAIN
    // and EINTR say nothing about the connection, so the loop goes on.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return false;
}

// Reproduction: 14 connections trickling their headers, or 14 open event streams, took every
// worker of the server, and each of the page's bridge calls timed out. Now no connection holds
// a worker: the page is answered beside 300 slow connections and 14 streams, and a request
// whose headers have not all come within 10 s is closed.
TEST_F(ServeTest, SlowConnectionsAndEventStreamsLeaveThePageServed) {
  std::vector<int> streams, slow;
  const std::string streamRequest = "GET /__bridge/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nX-Merrowind-Token: " + token + "\r\n\r\n";
  for (int i = 0; i < 14; ++i) {
    int fd = rawConnection(port);
    ASSERT_GE(fd, 0);
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test program.
    ASSERT_EQ(send(fd, streamRequest.data(), streamRequest.size(), MSG_NOSIGNAL), ssize_t(streamRequest.size()));
    streams.push_back(fd);
  }
  for (int i = 0; i < 300; ++i) {
    int fd = rawConnection(port);
    ASSERT_GE(fd, 0) << i;
    // The request line with its line break is 16 bytes and "Ho" makes 18, so the headers stop
    // inside a name and never finish.
    ASSERT_EQ(send(fd, "GET / HTTP/1.1\r\nHo", 18, MSG_NOSIGNAL), 18);
    slow.push_back(fd);
  }
  const auto asked = std::chrono::steady_clock::now();
  httplib::Client page("127.0.0.1", port);
  // Five seconds is below the 10 s header limit, so an answer that had to wait for the slow
  // connections to be dropped would come too late.
  page.set_read_timeout(5, 0);
  auto info = page.Post("/__bridge/invoke", {{"X-Merrowind-Token", token}}, json{{"name", "appInfo"}}.dump(),
                        "application/json");
  ASSERT_TRUE(info) << "the page's call was answered";
  EXPECT_EQ(json::parse(info->body)["value"]["mode"], "browser");
  std::cout << "[figure] a bridge call beside 300 slow connections and 14 event streams took "
            << std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - asked).count()
            << " µs\n";

  // The streams are open: each has its answer's headers.
  for (int fd : streams) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char buf[512];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, size_t(n)).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  }
  size_t closed = 0;
  // One deadline is shared by all the slow connections: the 10 s limit plus a margin.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (int fd : slow) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Once the deadline has passed the remaining time is zero or negative. The floor of 100 ms
    // still gives each later socket a look, and one already closed reports at once.
    closed += closedByServer(fd, std::max(left, std::chrono::milliseconds(100)));
  }
  EXPECT_EQ(closed, slow.size()) << "headers that do not come within 10 s end the connection";
  for (int fd : streams) EXPECT_FALSE(closedByServer(fd, std::chrono::milliseconds(10))) << "a stream stays open";
  for (int fd : slow) close(fd);
  for (int fd : streams) close(fd);
}

// The asset table holds every entry Brotli-compressed: those bytes go out as they are when the
// browser takes Brotli, and plain (or a part, for a Range request) when it does not.
TEST_F(ServeTest, SendsTheStoredBrotliBytesWhenTheBrowserTakesThem) {
  // Otherwise httplib would unpack the body itself and the stored bytes could not be compared.
  client->set_decompress(false);
  auto start = client->Get("/");
  ASSERT_TRUE(start);
  std::smatch m;
  // The optional dot lies outside the group, so both "./app.js" and "/app.js" give /app.js, usable
  // as a request path.
  ASSERT_TRUE(std::regex_search(start->body, m, std::regex(R"(src="\.?(/[^"]+\.js)\")"))) << "the start document names its script";
  const std::string script = m[1];

  auto plainAnswer = client->Get(script, {{"Accept-Encoding", "identity"}});
  ASSERT_TRUE(plainAnswer);
  EXPECT_FALSE(plainAnswer->has_header("Content-Encoding"));
  ASSERT_FALSE(plainAnswer->body.empty());

  auto br = client->Get(script, {{"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(br);
  EXPECT_EQ(br->get_header_value("Content-Encoding"), "br");
  EXPECT_LT(br->body.size(), plainAnswer->body.size());
  std::string decoded(plainAnswer->body.size(), '\0');
  // Holds the buffer's capacity going in and the decoded length coming out. A result longer than
  // the plain file would not fit and decoding would fail.
  size_t decodedLen = decoded.size();
  ASSERT_EQ(BrotliDecoderDecompress(br->body.size(), reinterpret_cast<const uint8_t*>(br->body.data()), &decodedLen,
                                    reinterpret_cast<uint8_t*>(decoded.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(decoded.substr(0, decodedLen), plainAnswer->body);

  // A quality of 0 means the encoding is refused, so finding "br" in the header is not enough. The
  // gzip offer is not taken up either.
  auto refusedBr = client->Get(script, {{"Accept-Encoding", "br;q=0, gzip"}});
  ASSERT_TRUE(refusedBr);
  EXPECT_FALSE(refusedBr->has_header("Content-Encoding"));

  // Both ends of a byte range count, so 0-9 is ten bytes.
  auto part = client->Get(script, {{"Accept-Encoding", "gzip, br"}, {"Range", "bytes=0-9"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_FALSE(part->has_header("Content-Encoding")) << "a part is of the plain bytes";
  EXPECT_EQ(part->body, plainAnswer->body.substr(0, 10));
  // Starts one past the last byte: a 100 byte file ends at 99, and "bytes=100-" cannot be
  // satisfied.
  auto beyond = client->Get(script, {{"Range", "bytes=" + std::to_string(plainAnswer->body.size()) + "-"}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->status, 416);
}

// Reproduced: dialog.save with a null argument answered HTTP 500 with the JSON library's
// exception text in a header. A null member is a member not given, and a host operation that
// fails unforeseen answers like a command: its words, never a library's.
TEST_F(ServeTest, ANullArgumentOfAHostOperationIsOneNotGiven) {
  auto r = invoke({{"name", "dialog.save"}, {"args", {{"defaultPath", "report.pdf"}, {"filterName", nullptr}, {"extension", nullptr}}}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  for (const auto& [key, value] : r->headers) EXPECT_EQ(value.find("json.exception"), std::string::npos) << key;
  EXPECT_EQ(json::parse(r->body), json({{"ok", false}, {"error", "There is no save dialog in the browser."}}));
  // For a required argument null gives the same "missing argument" error as leaving it out.
  auto missing = invoke({{"name", "dialog.save"}, {"args", {{"defaultPath", nullptr}}}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(json::parse(missing->body), json({{"ok", false}, {"error", "missing argument `defaultPath`"}}));
}

TEST_F(ServeTest, StopsCleanlyOnSigterm) {
  server->kill(SIGTERM);
  int status = server->wait();
  // False if the signal itself ended the process, so this shows that the program handled SIGTERM
  // and exited on its own. The exit code has a meaning only after this check.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace mw
