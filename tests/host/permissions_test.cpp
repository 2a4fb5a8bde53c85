/*
 * Checks which URLs the host agrees to open and which files it agrees to write. A table of
 * addresses goes through urlAllowed with two configured hosts. The write tests call writeWholeFile
 * with a WriteScope over a temporary Documents folder that has a sibling folder outside it, and
 * several also look on disk to see that a refused write left nothing behind.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "permissions.hpp"
#include "temp_dir.hpp"

namespace mw::host {
namespace {
namespace fs = std::filesystem;

TEST(UrlAllowList, OnlyTheListedSchemesAndHostsOpen) {
  HostSettings s;
  s.charityHost = "www.charity.example";
  s.makerHost = "maker.example";
  const std::pair<const char*, bool> cases[] = {
      {"sms:+15551234567?body=Reminder", true},
      {"SMS:+1555", true},
      {"tel:+15551234567", true},
      {"mailto:office@maker.example", true},
      {"https://www.charity.example/donate", true},
      {"https://maker.example", true},
      {"https://maker.example/feedback?x=1", true},
      {"https://www.maker.example/download", true},
      {"https://charity.example/", false},              // only its www host
      {"http://maker.example/", false},                 // https only
      {"https://evil.example/", false},
      {"https://maker.example.evil.example/", false},
      {"https://maker.example@evil.example/", false},   // user-info trick
      {"https://maker.example:8443/", false},           // other port
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (auto [url, allowed] : cases) EXPECT_EQ(urlAllowed(s, url), allowed) << url;
}

class WriteScopeTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path docs = dir.path() / "Documents";
  fs::path outside = dir.path() / "elsewhere";
  // Members are built in this order, `dir` first, and all before SetUp(), so the scope is made
  // while its folder does not exist yet.
  WriteScope scope{docs};
  void SetUp() override {
    fs::create_directories(docs);
    fs::create_directories(outside);
  }
};

TEST_F(WriteScopeTest, DocumentsYesElsewhereNo) {
  // The Merrowind folder is not there beforehand, so the write has to create it.
  ASSERT_TRUE(writeWholeFile(scope, docs / "Merrowind" / "report.pdf", "%PDF"));
  std::ifstream in(docs / "Merrowind" / "report.pdf");
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, "%PDF");

  EXPECT_FALSE(writeWholeFile(scope, outside / "report.pdf", "x"));
  EXPECT_FALSE(fs::exists(outside / "report.pdf"));
  EXPECT_FALSE(writeWholeFile(scope, docs, "x")) << "the folder itself is not a file";
  EXPECT_FALSE(writeWholeFile(scope, "relative.txt", "x"));
}

TEST_F(WriteScopeTest, DotDotAndSymlinksCannotEscape) {
  EXPECT_FALSE(writeWholeFile(scope, docs / ".." / "elsewhere" / "a.txt", "x"));
  // The path would end inside Documents, yet any ".." is enough to refuse it.
  EXPECT_FALSE(writeWholeFile(scope, docs / "sub" / ".." / "a.txt", "x")) << "\"..\" is refused outright";

  fs::create_directory_symlink(outside, docs / "link-out");
  EXPECT_FALSE(writeWholeFile(scope, docs / "link-out" / "a.txt", "x"));
  EXPECT_FALSE(fs::exists(outside / "a.txt"));

  // The link's target does not exist, so writing through the link would create it outside, which
  // the check below would notice.
  fs::create_symlink(outside / "target.txt", docs / "file-link.txt");
  EXPECT_FALSE(writeWholeFile(scope, docs / "file-link.txt", "x"));
  EXPECT_FALSE(fs::exists(outside / "target.txt"));
}

TEST_F(WriteScopeTest, APickedPathIsWritableOnlyItself) {
  // The permission covers this one path, not its folder: a sibling file stays refused.
  scope.allowPicked(outside / "chosen.csv");
  EXPECT_TRUE(writeWholeFile(scope, outside / "chosen.csv", "a,b"));
  EXPECT_FALSE(writeWholeFile(scope, outside / "other.csv", "a,b"));
}

}  // namespace
}  // namespace mw::host
