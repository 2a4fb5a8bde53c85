/*
 * Packs a small directory tree with the build's own asset tool, loads the result into an
 * AssetTable and checks how requests are turned into files. SetUp writes the tree, runs the packer
 * as a child process and reads its output back, so writer and reader of the format are tested
 * together. Log lines are caught in a vector for the test that checks them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "assets.hpp"
#include "child_process.hpp"
#include "temp_dir.hpp"
#include "util/log.hpp"

namespace mw::host {
namespace {

// A JPEG-like body with a NUL byte inside.
const std::string kJpegBytes("\xff\xd8\xff jpeg\0bytes", sizeof("\xff\xd8\xff jpeg\0bytes") - 1);

// Parent directories are created first because opening an ofstream does not make them. The
// temporary stream closes at the end of its statement, so the file is complete on return.
void writeFile(const std::filesystem::path& p, const std::string& content) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// A small tree packed by the real build tool.
class AssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto root = dir.path() / "root";
    writeFile(root / "index.html", "<start>");
    writeFile(root / "about.html", "<about>");
    writeFile(root / "guide/index.html", "<guide>");
    writeFile(root / "dev-pictures/words/stops-b/tub.jpg", kJpegBytes);
    writeFile(root / "dev-pictures/words/stops-b/ice cream.jpg", "spaced");
    writeFile(root / "sounds/b.mp3", "ID3");
    auto blobPath = dir.path() / "assets.bin";
    test::ChildProcess pack({ASSET_PACK, blobPath.string(), root.string()});
    // The packer must have ended before its output is read; a failure here stops the set-up.
    ASSERT_EQ(pack.wait(), 0);
    std::ifstream in(blobPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    blob = ss.str();
    table = std::make_unique<AssetTable>(blob);
    // Installed after the table is built, so logs holds only what the tests cause. The sink
    // captures this and must be replaced before the fixture is gone, which TearDown does.
    setLogSink([this](std::string_view line) { logs.emplace_back(line); });
  }
  void TearDown() override { setLogSink([](std::string_view line) { fprintf(stderr, "%.*s\n", int(line.size()), line.data()); }); }

  test::TempDir dir;
  std::string blob;
  std::unique_ptr<AssetTable> table;
  std::vector<std::string> logs;
};

TEST_F(AssetsTest, ServingRules) {
  struct Case {
    const char* request;
    const char* served;
    const char* body;
  };
  const Case cases[] = {
      {"/", "index.html", "<start>"},
      {"/about.html", "about.html", "<about>"},
      {"/about", "about.html", "<about>"},                 // + the start document's suffix
      {"/guide", "guide/index.html", "<guide>"},           // + "/" + the start document
      {"/guide/", "guide/index.html", "<guide>"},
      {"/sounds/b.mp3?v=249", "sounds/b.mp3", "ID3"},      // the query is ignored
      {"/dev-pictures/words/stops-b/ice%20cream.jpg", "dev-pictures/words/stops-b/ice cream.jpg", "spaced"},
      {"/dev-pictures/words/stops-b/none.jpg", "index.html", "<start>"},  // missing → start document
  };
  for (const auto& c : cases) {
    // a.path names the file served, not the one asked for, so a fallback is visible: a missing
    // picture yields index.html.
    Asset a = table->resolve(c.request);
    EXPECT_EQ(a.path, c.served) << c.request;
    EXPECT_EQ(a.body, c.body) << c.request;
  }
}

TEST_F(AssetsTest, BinaryBodiesAndContentTypes) {
  // get takes the packed path without a leading slash and can come back empty, while resolve takes
  // a request path and falls back to the start document.
  auto jpg = table->get("dev-pictures/words/stops-b/tub.jpg");
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->body, kJpegBytes);
  EXPECT_EQ(jpg->contentType, "image/jpeg");
  EXPECT_EQ(table->resolve("/sounds/b.mp3").contentType, "audio/mpeg");
  EXPECT_EQ(table->resolve("/").contentType, "text/html; charset=utf-8");
  EXPECT_EQ(contentTypeFor("x.unknown"), "application/octet-stream");
  // One entry for each of the six files SetUp writes.
  EXPECT_EQ(table->size(), 6u);
}

TEST_F(AssetsTest, MissingPathIsNamedInTheLog) {
  table->resolve("/dev-pictures/words/stops-b/none.jpg");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find("dev-pictures/words/stops-b/none.jpg"), std::string::npos);
  EXPECT_NE(logs[0].find("start document"), std::string::npos);
}

TEST(AssetTable, RejectsDamagedTables) {
  EXPECT_THROW(AssetTable("nope"), std::runtime_error);
  // The length 4 is needed because the literal contains NUL bytes and would otherwise end after
  // its first byte.
  std::string truncated = std::string("MWASSET1") + std::string("\x05\x00\x00\x00", 4);
  // Braces matter here: with parentheses the statement would declare a variable named truncated
  // instead of building a table from the string.
  EXPECT_THROW(AssetTable{truncated}, std::runtime_error);
}

}  // namespace
}  // namespace mw::host
