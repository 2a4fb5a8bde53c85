/*
 * Holds the in-memory and the SQLite store to the same expectations for keyed text and for named
 * object stores, with a new store and folder for each test. The tests after the shared suite cover
 * what only a file on disk has: contents that outlast the open store, permissions of the folder
 * and its files, and refusal of a file that is something else.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

#include "store/memory_store.hpp"
#include "store/sqlite_store.hpp"
#include "temp_dir.hpp"

namespace mw {
namespace {

// make takes the folder even though the memory store has no use for it, so both kinds can be built
// through one signature.
struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<Store>(const std::filesystem::path&)> make;
};

const StoreKind kKinds[] = {
    {"memory", [](const std::filesystem::path&) { return std::make_unique<MemoryStore>(); }},
    {"sqlite",
     [](const std::filesystem::path& dir) -> std::unique_ptr<Store> {
       std::string error;
       // A failed open gives a null pointer and puts the reason in error, which the check below
       // prints.
       auto s = SqliteStore::open(dir / "store.sqlite3", &error);
       EXPECT_TRUE(s) << error;
       return s;
     }},
};

class StoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Must stay above the store: members are destroyed in reverse order, so the store closes its
  // file before the folder object goes.
  test::TempDir dir;
  std::unique_ptr<Store> store = GetParam().make(dir.path());
};

TEST_P(StoreTest, KeyValueRoundTripReplaceAndRemove) {
  EXPECT_FALSE(store->getItem("vorta_therapy_db_v1").has_value());
  ASSERT_TRUE(store->setItem("vorta_therapy_db_v1", "{\"children\":[]}"));
  EXPECT_EQ(store->getItem("vorta_therapy_db_v1"), "{\"children\":[]}");

  ASSERT_TRUE(store->setItem("vorta_therapy_db_v1", "second"));
  EXPECT_EQ(store->getItem("vorta_therapy_db_v1"), "second");

  ASSERT_TRUE(store->setItem("vorta_theme", ""));
  EXPECT_EQ(store->getItem("vorta_theme"), "");  // empty text is not absence
  // Keys come back in text order, not in the order written: after the shared "vorta_the", the "m"
  // of theme sorts before the "r" of therapy.
  EXPECT_EQ(store->keys(), (std::vector<std::string>{"vorta_theme", "vorta_therapy_db_v1"}));

  ASSERT_TRUE(store->removeItem("vorta_therapy_db_v1"));
  EXPECT_FALSE(store->getItem("vorta_therapy_db_v1").has_value());
  // Removing a key that was never there counts as success, so callers need not look first.
  EXPECT_TRUE(store->removeItem("never_there"));
}

TEST_P(StoreTest, ValuesKeepEveryByteOfUnicodeAndNul) {
  std::string value = "Zoë /ɹ/ 🐟 ";
  // Appended as a single character because a string built from a literal ends at its first NUL. A
  // store that handled values as C strings would lose "after nul".
  value += '\0';
  value += "after nul";
  ASSERT_TRUE(store->setItem("k", value));
  EXPECT_EQ(store->getItem("k"), value);
}

// The same id goes into two object stores and the plain keys with three different values, so any
// mixing of them shows up as a wrong value.
TEST_P(StoreTest, ObjectStoresAreSeparateFromEachOtherAndFromKeys) {
  ASSERT_TRUE(store->putObject(kMediaStore, "img_1", "data:image/png;base64,AAAA"));
  ASSERT_TRUE(store->putObject(kSafetyStore, "img_1", "copy"));
  ASSERT_TRUE(store->setItem("img_1", "kv"));
  EXPECT_EQ(store->getObject(kMediaStore, "img_1"), "data:image/png;base64,AAAA");
  EXPECT_EQ(store->getObject(kSafetyStore, "img_1"), "copy");

  ASSERT_TRUE(store->putObject(kMediaStore, "img_1", "replaced"));
  EXPECT_EQ(store->getObject(kMediaStore, "img_1"), "replaced");
  EXPECT_FALSE(store->getObject(kMediaStore, "img_absent").has_value());

  ASSERT_TRUE(store->deleteObject(kMediaStore, "img_1"));
  EXPECT_FALSE(store->getObject(kMediaStore, "img_1").has_value());
  EXPECT_EQ(store->getObject(kSafetyStore, "img_1"), "copy");
  EXPECT_EQ(store->objectKeys(kSafetyStore), std::vector<std::string>{"img_1"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreTest, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SqliteStore, ReopenedFileHoldsWhatWasWritten) {
  test::TempDir dir;
  std::string error;
  {
    // The inner block closes this store before the file is opened again, so the values read below
    // come from disk and not from a store still open.
    auto s = SqliteStore::open(dir.path() / "s.sqlite3", &error);
    ASSERT_TRUE(s) << error;
    ASSERT_TRUE(s->setItem("vorta_auth_db_v1", "accounts"));
    ASSERT_TRUE(s->putObject(kMediaStore, "rec_1", "voice"));
  }
  auto s = SqliteStore::open(dir.path() / "s.sqlite3", &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->getItem("vorta_auth_db_v1"), "accounts");
  EXPECT_EQ(s->getObject(kMediaStore, "rec_1"), "voice");
}

// The data folder was made 0755 and its files 0644: anyone on the computer could copy them.
TEST(SqliteStore, TheFolderAndItsFilesAreTheUsersAlone) {
  test::TempDir dir;
  const auto folder = dir.path() / "data";
  std::string error;
  auto store = SqliteStore::open(folder / "s.sqlite3", &error);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(store->setItem("k", "v"));
  namespace fs = std::filesystem;
  // Masking with all leaves the nine read, write and execute bits, so special bits cannot upset
  // the comparison.
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  EXPECT_EQ(mode(folder), fs::perms::owner_all);
  // The -wal file is SQLite's write-ahead log. It holds recently written content, so it needs the
  // same protection as the main file, and the write above makes sure that it exists.
  const fs::path files[] = {folder / "s.sqlite3", folder / "s.sqlite3-wal"};
  for (const auto& f : files) {
    ASSERT_TRUE(fs::exists(f)) << f;
    EXPECT_EQ(mode(f), fs::perms::owner_read | fs::perms::owner_write) << f;
  }
  // A file left readable by an older version is corrected when it is opened.
  store.reset();
  fs::permissions(files[0], fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  store = SqliteStore::open(folder / "s.sqlite3", &error);
  ASSERT_TRUE(store) << error;
  EXPECT_EQ(mode(files[0]), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(SqliteStore, RefusesAFileThatIsNotAStoreAndLeavesItAlone) {
  test::TempDir dir;
  auto file = dir.path() / "s.sqlite3";
  {
    // The block closes the stream, so the whole text is on disk before the store tries to open it.
    std::ofstream out(file);
    out << "this is not a database, and it is somebody's file";
  }
  std::string error;
  EXPECT_FALSE(SqliteStore::open(file, &error));
  EXPECT_NE(error.find("s.sqlite3"), std::string::npos) << error;
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  // The text must be unchanged: a refused open may not write a database header or empty the file.
  EXPECT_EQ(content, "this is not a database, and it is somebody's file");
}

}  // namespace
}  // namespace mw
