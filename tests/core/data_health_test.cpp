// The health check that guards the automatic copies and answers "Check Data & Recover".
#include <gtest/gtest.h>

#include "security/data_health.hpp"

namespace mw {
namespace {

const std::string kAuth = R"({"users":[{"email":"a@b.co","role":"admin"},{"email":"c@d.co","role":"parent"}]})";
// A bare object member without braces, so that a case can splice it in after its client list.
const std::string kLibrary = R"("pictureLibrary":[{"id":"p1"},{"id":"p2"},{"id":"p3"}])";

TEST(DataHealth, AHealthyInstallationIsCounted) {
  // Tom has no session list at all, which counts as zero sessions and is no problem; Mila's two
  // empty objects make the 2.
  const std::string therapy = R"({"children":[{"id":"c1","name":"Mila","therapySessions":[{},{}]},{"id":"c2","name":"Tom"}],)" + kLibrary + "}";
  const DataHealth h = checkStoredData(therapy, kAuth, std::string(R"({"installedAt":"x"})"));
  // The streamed text is evaluated only when the check fails, so front() is not called on the
  // empty list of a healthy result.
  EXPECT_TRUE(h.ok()) << h.problems.front();
  EXPECT_EQ(countsLine(h.counts), "2 clients · 2 sessions · 2 accounts");
  EXPECT_EQ(h.counts.pictures, 3);
  EXPECT_TRUE(checkStoredData(therapy, kAuth, std::nullopt).ok()) << "no settings yet is fine";
}

TEST(DataHealth, EachProblemInThePersonsWords) {
  struct Case {
    std::optional<std::string> therapy, auth, system;
    // Compared whole and in order, so a case also shows that nothing else is reported.
    std::vector<std::string> problems;
  };
  const std::string lib = kLibrary;
  // An absent text and an unreadable one get different messages, and an empty client list is fine
  // where a missing one is not. A duplicate ID is reported with the second client's name, or with
  // the ID if there is no name: Tom, then c1. Clients are counted from 1, and two damaged accounts
  // give one message.
  const Case cases[] = {
      {std::nullopt, kAuth, std::nullopt, {"There is no client data."}},
      {"{\"children\":[", kAuth, std::nullopt, {"The client data cannot be read (damaged)."}},
      {"{" + lib + "}", kAuth, std::nullopt, {"The client list is missing."}},
      {R"({"children":[]})", kAuth, std::nullopt, {"The picture library is missing or empty."}},
      {R"({"children":[],"pictureLibrary":[]})", kAuth, std::nullopt, {"The picture library is missing or empty."}},
      {R"({"children":[{"name":"Mila"}],)" + lib + "}", kAuth, std::nullopt, {"Client #1 has no ID."}},
      {R"({"children":[{"id":"c1","name":"Mila"},{"id":"c1","name":"Tom"}],)" + lib + "}", kAuth, std::nullopt,
       {"Two clients have the same ID (Tom)."}},
      {R"({"children":[{"id":"c1","name":"Mila"},{"id":"c1"}],)" + lib + "}", kAuth, std::nullopt,
       {"Two clients have the same ID (c1).", "A client has no name."}},
      {R"({"children":[{"id":"c1","name":"Mila","therapySessions":{}}],)" + lib + "}", kAuth, std::nullopt,
       {"The sessions of Mila are damaged."}},
      {R"({"children":[{"id":"c1","therapySessions":7}],)" + lib + "}", kAuth, std::nullopt,
       {"A client has no name.", "The sessions of a client are damaged."}},
      {R"({"children":[],)" + lib + "}", std::string("{oops"), std::nullopt, {"The accounts cannot be read (damaged)."}},
      {R"({"children":[],)" + lib + "}", std::string("{}"), std::nullopt, {"The account list is missing."}},
      {R"({"children":[],)" + lib + "}", std::string(R"({"users":[{"email":"a@b.co"},{"role":"admin"}]})"), std::nullopt,
       {"An account is damaged (no email or role)."}},
      {R"({"children":[],)" + lib + "}", kAuth, std::string("not json"), {"The settings cannot be read (damaged)."}},
  };
  for (const auto& c : cases) {
    const DataHealth h = checkStoredData(c.therapy, c.auth, c.system);
    EXPECT_EQ(h.problems, c.problems) << c.therapy.value_or("(none)");
  }
}

}  // namespace
}  // namespace mw
