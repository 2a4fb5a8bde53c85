/*
 * Checks sealed values on their own, then a whole Core over an SQLite file, to show that protected
 * data stays sealed on disk and locked until a sign-in yields the key. The fixture drives commands
 * through Core::call and looks beneath the vault with ctx.vault().raw(), which shows values as
 * they are stored. Calling start() again on the same directory stands for a program restart, so
 * only what reached the file survives it. Each vault test begins with setUpSolo and a signIn,
 * because set-up makes the account and the sign-in opens the data the test then works on.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/core.hpp"
#include "data/therapy_db.hpp"
#include "security/accounts.hpp"
#include "security/audit.hpp"
#include "crypto/crypto.hpp"
#include "security/key_store.hpp"
#include "crypto/sealed_value.hpp"
#include "store/vault.hpp"
#include "security/vault_keys.hpp"
#include "store/sqlite_store.hpp"
#include "data/therapy_records.hpp"
#include "temp_dir.hpp"
#include "util/base64.hpp"

namespace mw {
namespace {

const char* kPassword = "Quiet-Harbor-Lamp-42!";

TEST(SealedValue, RoundTripBothModesAndRefusals) {
  const std::string key = crypto::randomBytes(32);
  // The long run of one letter lets compression outweigh the growth from base64, so the size check
  // below can hold; the accented and phonetic letters test multi-byte text.
  const std::string text = "{\"children\":[{\"name\":\"Zoë /ɹ/\"}]}" + std::string(5000, 'x');
  const std::string a = sealValue(key, text), b = sealValue(key, text);
  EXPECT_TRUE(a.rfind("VORTAENC1:z", 0) == 0);
  EXPECT_NE(a, b) << "a fresh vector for every seal";
  EXPECT_LT(a.size(), text.size()) << "mode z compresses";
  EXPECT_EQ(openValue(key, a), text);

  // Mode "n" (no compression) is read as well.
  const std::string iv = crypto::randomBytes(12);
  // The layout after the marker is one mode letter, then base64 of the 12-byte vector followed
  // directly by the AES-GCM output.
  const std::string plainMode = "VORTAENC1:n" + base64Encode(iv + crypto::aesGcmSeal(key, iv, "plain"));
  EXPECT_EQ(openValue(key, plainMode), "plain");

  std::string tampered = a;
  // Swaps one base64 letter for another valid one, so the refusal must come from authentication
  // and not from a bad character. The fifth place from the end also lies before any padding, which
  // takes two characters at most.
  tampered[tampered.size() - 5] = tampered[tampered.size() - 5] == 'A' ? 'B' : 'A';
  // The marker and mode letter take 11 characters, so substr(11) keeps the real payload and
  // changes only the mode to an unknown one. The other cases are altered data, text without the
  // marker, and a marker with no payload.
  for (const std::string& bad : {tampered, std::string("VORTAENC1:x") + a.substr(11), std::string("plain text"),
                                 std::string("VORTAENC1:z")})
    EXPECT_FALSE(openValue(key, bad).has_value()) << bad.substr(0, 20);
  EXPECT_FALSE(openValue(crypto::randomBytes(32), a).has_value()) << "another key";
}

// Node's crypto and zlib read what the core seals, and the core reads what Node seals.
TEST(SealedValue, AnOutsideReaderAgreesInBothDirections) {
  const std::string key = crypto::randomBytes(32);
  // The last text is longer than the 65536-byte read buffer below, so the answer has to be put
  // together from several reads.
  const std::vector<std::string> texts = {"", "{\"name\":\"Zoë Åström\"}", "🦜 /ɹ/ " + std::string(70000, 'a')};
  json input = {{"key", base64Encode(key)}, {"open", json::array()}, {"seal", json::array()}};
  for (const auto& t : texts) {
    input["open"].push_back(sealValue(key, t));
    // Each text adds two entries, z then n, so text i comes back at 2 * i and 2 * i + 1; text 2,
    // for example, is at 4 and 5.
    for (const char* mode : {"z", "n"}) input["seal"].push_back({{"mode", mode}, {"plain", t}});
  }
  test::TempDir dir;
  const auto file = dir.path() / "input.json";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Node opens it.
  std::ofstream(file) << input.dump();
  // Two parent_path steps lead from this source file to the tests directory, so the script is
  // found whatever the working directory, as long as __FILE__ resolves.
  const auto script = std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures/sealed_value.mjs";
  FILE* pipe = popen(("node '" + script.string() + "' '" + file.string() + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[65536];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  // popen succeeds once a shell starts, even if node cannot be run, so such a failure shows only
  // in this exit status. The pipe is read to its end first, since a child blocked on a full pipe
  // would not finish.
  ASSERT_EQ(pclose(pipe), 0) << out;
  const json answer = json::parse(out);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(answer["opened"][i], texts[i]) << "Node opened what the core sealed";
    EXPECT_EQ(openValue(key, answer["sealed"][2 * i].get<std::string>()), texts[i]) << "mode z from Node";
    EXPECT_EQ(openValue(key, answer["sealed"][2 * i + 1].get<std::string>()), texts[i]) << "mode n from Node";
  }
}

// A Core over an SQLite file, so that it can be started again on the same data.
class VaultTest : public ::testing::Test {
 protected:
  // Declared before core, so it is destroyed after it: the store that core owns is closed while
  // the directory object still exists.
  test::TempDir dir;
  std::unique_ptr<Core> core;

  // Replaces the Core with a new one on the same file. The old one is reset first, so that its
  // store is closed before the file is opened again and no key held in memory carries over.
  void start() {
    core.reset();
    std::string error;
    auto store = SqliteStore::open(dir.path() / "store.sqlite3", &error);
    ASSERT_TRUE(store) << error;
    CoreConfig config;
    config.store = std::move(store);
    core = std::make_unique<Core>(std::move(config));
  }
  void SetUp() override { start(); }

  // Reads beneath the vault, so a sealed value comes back sealed and the read works while the data
  // is locked. An absent key gives nullopt.
  std::optional<std::string> rawItem(const std::string& key) {
    std::optional<std::string> v;
    core->withContext([&](Context& ctx) { v = ctx.vault().raw().getItem(key); });
    return v;
  }
  void flush() {
    core->withContext([](Context& ctx) { ctx.vault().flush(); });
  }
  // How many records and audit entries the store holds, and how many of them are not sealed.
  struct AtRest {
    size_t records = 0, entries = 0, plain = 0;
  };
  // Counts through the raw store, so it gives true numbers while locked, when the vault itself
  // shows no rows. Items and media objects are not counted; tests check those by key.
  AtRest atRest() {
    AtRest r;
    core->withContext([&](Context& ctx) {
      Store& raw = ctx.vault().raw();
      for (const auto& kind : raw.recordKinds())
        raw.forEachRecord(kind, std::nullopt, [&](Record&& rec) {
          ++r.records;
          // The bool adds 0 or 1, so plain counts the unsealed rows of both loops together.
          r.plain += !isSealed(rec.value);
          return true;
        });
      raw.forEachAudit(AuditQuery{}, [&](AuditRow&& row) {
        ++r.entries;
        r.plain += !isSealed(row.value);
        return true;
      });
    });
    return r;
  }
  // Expects that the command ran, which is not the same as success: a sign-in with a wrong
  // password passes here and reports ok false inside the returned value. A command that is refused
  // outright, such as shellState while locked, must go through core->call instead. EXPECT is used
  // because ASSERT works only in functions returning void.
  json call(const std::string& name, json args = json::object()) {
    Outcome o = core->call(name, std::move(args));
    EXPECT_TRUE(o.ok) << name << ": " << o.error;
    return o.value;
  }
  // Creates the account the tests sign in with, but does not rely on a sign-in following. It can
  // run again in the same test once the earlier account is gone.
  void setUpSolo() {
    json q = json::array(), a = json::array();
    for (int i = 0; i < 7; ++i) {
      q.push_back("Question " + std::to_string(i));
      a.push_back("answer " + std::to_string(i));
    }
    json made = call("setupInstallation", {{"kind", "solo"}, {"name", "Ana"}, {"email", "ana@example.org"},
                                           {"password", kPassword}, {"confirm", kPassword}, {"pin", "24680"},
                                           {"questions", q}, {"answers", a}});
    ASSERT_TRUE(made["ok"].get<bool>()) << made.dump();
  }
};

TEST_F(VaultTest, FirstSetUpSealsProtectedDataButNotTheAccounts) {
  core->withContext([](Context& ctx) {  // a picture stored before any account existed
    ASSERT_TRUE(ctx.store().putObject(kMediaStore, "img_before", "data:image/png;base64,AAAA"));
  });
  setUpSolo();
  call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});  // writes the audit log
  flush();
  const AtRest stored = atRest();
  // The two checks for more than zero keep the plain count from passing merely because the store
  // is empty.
  EXPECT_GT(stored.records, 0u) << "the set-up's workspace and account records";
  EXPECT_GT(stored.entries, 0u);
  EXPECT_EQ(stored.plain, 0u) << "every record and audit entry is sealed";
  auto auth = rawItem(kAuthDbKey);
  ASSERT_TRUE(auth);
  // The accounts have to be readable while the data is locked, because signing in is what unlocks
  // it.
  EXPECT_FALSE(isSealed(*auth));
  EXPECT_TRUE(json::parse(*rawItem(kKeyStoreKey))["users"].size() == 1);
  std::optional<std::string> media;
  core->withContext([&](Context& ctx) { media = ctx.vault().raw().getObject(kMediaStore, "img_before"); });
  ASSERT_TRUE(media);
  EXPECT_TRUE(isSealed(*media)) << "media written before the key store are sealed too";
}

TEST_F(VaultTest, EveryStartIsLockedUntilTheRightPassword) {
  setUpSolo();
  call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
  const std::string orgId = call("shellState")["activeWorkspaceId"];
  ASSERT_FALSE(orgId.empty());

  start();  // the program closed and opened again
  EXPECT_EQ(call("vaultState")["locked"], true);
  EXPECT_EQ(call("startState")["panel"], "login-screen");
  // Called on core directly, because the helper would count the refusal as a test failure.
  EXPECT_FALSE(core->call("shellState").ok) << "protected commands are refused while locked";
  EXPECT_EQ(call("parentSignup", {{"name", "K"}, {"email", "k@example.org"}, {"password", kPassword}, {"confirm", kPassword}})["message"],
            kLockedSignUpMessage);

  // Differs from the right password by a single digit, 41 in place of 42.
  json wrong = call("signIn", {{"email", "ana@example.org"}, {"password", "Quiet-Harbor-Lamp-41!"}});
  EXPECT_EQ(wrong["ok"], false);
  EXPECT_EQ(call("vaultState")["locked"], true);
  // The failed attempt must not have left an unsealed record or audit row behind.
  EXPECT_EQ(atRest().plain, 0u);

  json right = call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
  ASSERT_EQ(right["ok"], true) << right.dump();
  EXPECT_EQ(call("vaultState")["locked"], false);
  // The same id as before the restart shows that the old data was opened, not that a new workspace
  // was made.
  EXPECT_EQ(call("shellState")["activeWorkspaceId"], orgId) << "the therapy database opened";
  EXPECT_EQ(call("vaultState")["lastEmail"], "ana@example.org");

  // The failed attempt made while locked is in the log now, in time order.
  json log;
  core->withContext([&](Context& ctx) { log = loadAudit(ctx); });
  std::vector<std::string> actions;
  for (const auto& e : log) actions.push_back(e["action"]);
  auto failed = std::find(actions.begin(), actions.end(), "login_failed");
  ASSERT_NE(failed, actions.end());
  // Timestamps are compared as text, which gives time order because they share a fixed-width form
  // such as 2026-01-01T00:00:00.000Z.
  EXPECT_TRUE(std::is_sorted(log.begin(), log.end(), [](const json& a, const json& b) {
    return a["timestamp"].get<std::string>() < b["timestamp"].get<std::string>();
  }));

  json out = call("logout");
  EXPECT_EQ(out["reload"], true);
  EXPECT_EQ(call("vaultState")["locked"], true) << "signing out locks the data again";
}

TEST_F(VaultTest, AnAccountWithoutALockGetsOneAtAPasswordReset) {
  setUpSolo();
  call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
  std::string bo;
  core->withContext([&](Context& ctx) {
    NewAccount acc;
    acc.email = "bo@example.org";
    acc.password = "Temporary-Pass-1";
    acc.role = "professional";
    acc.orgId = ctx.session().orgId;
    CreatedAccount made = createUser(ctx, acc);
    ASSERT_TRUE(made.status) << made.status.message;
    bo = made.user["id"];
    // Take its lock away, as for an account made by an older version.
    json ks = *readKeyStore(ctx);
    ks["users"].erase(bo);
    ctx.vault().raw().setItem(kKeyStoreKey, ks.dump());
  });
  // The restart drops the unlocked state, so the next sign-in depends on what the key store holds
  // for this account.
  start();
  // The account exists and the password is right; it is refused only because no lock leads from
  // that password to the data key.
  json refused = call("signIn", {{"email", "bo@example.org"}, {"password", "Temporary-Pass-1"}});
  EXPECT_EQ(refused["message"], kNoKeyMessage);
  EXPECT_EQ(call("vaultState")["locked"], true);

  // The administrator has to unlock the data first: a new lock for the other account can only be
  // made while the data key is at hand.
  call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
  core->withContext([&](Context& ctx) { ASSERT_TRUE(updateUserPassword(ctx, bo, "Another-Temp-22")); });
  call("logout");
  // Locks the data once more, so that the sign-in below can succeed only through the lock made at
  // the reset.
  start();
  json opened = call("signIn", {{"email", "bo@example.org"}, {"password", "Another-Temp-22"}});
  EXPECT_EQ(opened["ok"], true) << opened.dump();
  EXPECT_EQ(call("vaultState")["locked"], false);
}

TEST_F(VaultTest, AKeyStoreWithoutAccountsIsSetAsideAtStart) {
  call("markWelcomeSeen");
  setUpSolo();
  call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});  // writes the audit log
  flush();
  // Empties the account list beneath the vault and leaves the key store in place, a mismatch that
  // the next start has to notice.
  core->withContext([](Context& ctx) { ctx.vault().raw().setItem(kAuthDbKey, R"({"users":[],"sessions":{}})"); });
  start();
  EXPECT_EQ(call("vaultState")["locked"], false);
  EXPECT_FALSE(rawItem(kKeyStoreKey));
  EXPECT_FALSE(rawItem("vorta_therapy_db_v1"));
  std::vector<std::string> keys;
  core->withContext([&](Context& ctx) { keys = ctx.vault().raw().keys(); });
  // Matches by prefix, because the names of the set-aside copies carry a further suffix.
  auto has = [&](const std::string& prefix) {
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return k.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("vorta_keystore_orphan_"));
  EXPECT_TRUE(has("vorta_audit_log_orphan_")) << "the audit log is never lost";
  EXPECT_EQ(call("startState")["panel"], "setup-picker");
}

TEST_F(VaultTest, AfterTheLastAccountIsDeletedANewSetUpNeedsNoRestart) {
  call("markWelcomeSeen");
  setUpSolo();
  call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
  const json gone = call("deleteMyAccount", {{"confirm", "DELETE"}, {"password", kPassword}, {"confirmAgain", "DELETE"}});
  ASSERT_EQ(gone["ok"], true) << gone.dump();
  // There is no start() between the deletion and these checks, so the running Core itself must
  // have let go of the old key store.
  EXPECT_EQ(call("startState")["panel"], "setup-picker");
  EXPECT_EQ(call("vaultState")["locked"], false);
  setUpSolo();  // refused before: the old key store still held the data locked
}

TEST_F(VaultTest, AnUnreadableLogSetAsideStaysSealed) {
  setUpSolo();
  call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
  core->withContext([](Context& ctx) {
    // Valid JSON but an object where a list is expected. It is written through the vault and not
    // the raw store, so it passes through sealing like any other write.
    ASSERT_TRUE(ctx.store().setItem("vorta_audit_log_v1", R"({"not":"a list","who":"Quentin Zephyrine"})"));
    ctx.resetStates();  // the log is read afresh
    // Logging has to read the log first, finds it unusable and moves it aside before adding the
    // new entry.
    ASSERT_TRUE(logAction(ctx, "view_profile", "child", "c1", "Quentin", "Opened"));
    ctx.vault().flush();
  });
  std::vector<std::string> keys;
  core->withContext([&](Context& ctx) { keys = ctx.vault().raw().keys(); });
  const auto aside = std::find_if(keys.begin(), keys.end(), [](const std::string& k) { return k.rfind("vorta_audit_log_v1_unreadable_", 0) == 0; });
  ASSERT_NE(aside, keys.end());
  const auto stored = rawItem(*aside);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(isSealed(*stored)) << "the set-aside copy holds the same private text";
  // Searches the stored text itself, so the result does not rest on isSealed alone.
  EXPECT_EQ(stored->find("Quentin"), std::string::npos);
}

TEST_F(VaultTest, WritesWhileLockedAreRefusedExceptTheAuditLog) {
  setUpSolo();
  call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});  // writes the audit log
  start();
  const AtRest before = atRest();
  core->withContext([](Context& ctx) {
    // Spelled out here, so a change to the wording shown to users makes the test fail.
    const std::string locked = "The client data is locked. Sign in with your password to unlock it.";
    EXPECT_EQ(ctx.store().setItem("vorta_therapy_db_v1", "{}").message, locked);
    EXPECT_FALSE(ctx.store().getItem("vorta_therapy_db_v1").has_value());
    EXPECT_EQ(ctx.store().putRecord({"children", "c9", "", 0, R"({"id":"c9"})"}).message, locked);
    EXPECT_EQ(ctx.store().deleteRecord("db", "children").message, locked);
    EXPECT_EQ(ctx.store().clearRecords().message, locked);
    AuditRow row{0, "aud_x", "2026-01-01T00:00:00.000Z", "", "", "", "system", "{}"};
    // Appending a row directly is refused too; only writes under the audit log's own key are let
    // through below.
    EXPECT_EQ(ctx.store().appendAudit(row).message, locked);
    size_t seen = 0;
    // The comma operator counts the row and then returns true, so a single row passed to the
    // callback would spoil the zero check.
    ctx.store().forEachRecord("db", std::nullopt, [&](Record&&) { return ++seen, true; });
    ctx.store().forEachAudit(AuditQuery{}, [&](AuditRow&&) { return ++seen, true; });
    EXPECT_EQ(seen, 0u) << "nothing protected is read while locked";
    EXPECT_FALSE(ctx.store().getRecord("db", "children"));
    // The write is accepted but lands under a separate pending key, since the sealed log cannot be
    // extended without the data key. The removal below also reports success, yet the entry counts
    // afterwards show that nothing was deleted.
    EXPECT_TRUE(ctx.store().setItem("vorta_audit_log_v1", "[]"));
    EXPECT_EQ(ctx.vault().raw().getItem("vorta_audit_pending"), "[]");
    EXPECT_TRUE(ctx.store().removeItem("vorta_audit_log_v1"));
  });
  const AtRest after = atRest();
  EXPECT_EQ(after.records, before.records);
  EXPECT_EQ(after.entries, before.entries) << "the audit log is never removed";
  EXPECT_GT(after.entries, 0u);
  EXPECT_EQ(after.plain, 0u);
}

TEST_F(VaultTest, NoClientTextIsReadableInTheFilesAtRest) {
  setUpSolo();
  call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
  // Each kind of write puts its own unusual words in the store, so a hit in the files points to
  // the path that leaked them.
  core->withContext([](Context& ctx) {
    const std::string orgId = ctx.session().orgId.value();
    ASSERT_TRUE(changeDB(ctx, [&](json& db) {
      db["children"].push_back(json{{"id", "c1"}, {"name", "Quentin Zephyrine-Oduya"}, {"orgId", orgId}});
    }));
    ASSERT_TRUE(logAction(ctx, "update_child", "child", "c1", "Quentin", "Noted Marmalade-Wisteria"));
    ASSERT_TRUE(addSession(ctx, "c1", {{"id", "s1"}, {"date", "2026-02-11T10:15:00.000Z"}, {"notes", "Said Xylophonic-Quibble"}}));
    ASSERT_TRUE(changeSession(ctx, "c1", "s1", [](json& s) { s["slpObservations"] = "Lisped Brontide-Saffron"; }));
    ASSERT_TRUE(changeStepProgress(ctx, "c1", [](json& prog, json&) { prog["R"] = "Stepped Ombrophile-Tansy"; }));
  });
  call("saveImageBlob", {{"id", "rew_1"}, {"dataUrl", "data:image/png;base64,UElDVFVSRUJZVEVTLVhZWlpZ"}});
  // The picture is searched for by the start of its base64 text, the form in which it was handed
  // over.
  const char* secrets[] = {"Quentin",         "Zephyrine",        "Marmalade-Wisteria", "UElDVFVSRUJZVEVT",
                           "Xylophonic-Quibble", "Brontide-Saffron", "Ombrophile-Tansy"};
  auto scan = [&](const char* when) {
    std::string files;
    // Recent commits may exist only in the write-ahead log, so both files are read. A file that is
    // absent adds nothing.
    for (const char* name : {"store.sqlite3", "store.sqlite3-wal"}) {
      std::ifstream in(dir.path() / name, std::ios::binary);
      files.append((std::istreambuf_iterator<char>(in)), {});
    }
    ASSERT_FALSE(files.empty());
    for (const char* secret : secrets)
      EXPECT_EQ(files.find(secret), std::string::npos) << secret << " is readable in the store's files " << when;
    // Also proves that the search works: text stored plainly is found in the very bytes where the
    // secrets are not.
    EXPECT_NE(files.find("ana@example.org"), std::string::npos) << "the account database stays plain";
  };
  scan("while the program runs (the file and its write-ahead log)");
  call("logout");
  core.reset();  // every write stored, the files closed
  scan("after it closed");
}

TEST_F(VaultTest, TheFirstSignInKeyOpensForRestoredAccountsUntilAnAdministratorSignsIn) {
  setUpSolo();
  call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}});
  core->withContext([](Context& ctx) {
    // Two accounts are needed: after the first signs in, the second still has no lock, which keeps
    // the open key in place.
    for (const char* email : {"bo@example.org", "cy@example.org"}) {
      NewAccount acc;
      acc.email = email;
      acc.password = "Restored-Pass-9";
      acc.role = "professional";
      acc.orgId = ctx.session().orgId;
      ASSERT_TRUE(createUser(ctx, acc).status);
    }
    // As after restoring a backup made elsewhere: the restored accounts have no lock here.
    json ks = *readKeyStore(ctx);
    const json auth = loadAuthDb(ctx);
    for (const auto& u : auth["users"])
      if (u["role"] != "admin") ks["users"].erase(u["id"].get<std::string>());
    ctx.vault().raw().setItem(kKeyStoreKey, ks.dump());
    // Runs after the locks were removed, so it sees accounts without one, and while the
    // administrator's session still has the data unlocked.
    vaultAfterRestore(ctx);
  });
  call("logout");
  start();
  // This account has no lock of its own, so the sign-in can succeed only through the key left open
  // in the key store.
  json bo = call("signIn", {{"email", "bo@example.org"}, {"password", "Restored-Pass-9"}});
  ASSERT_EQ(bo["ok"], true) << bo.dump();
  EXPECT_TRUE(json::parse(*rawItem(kKeyStoreKey))["open"].is_string()) << "another restored account has no lock yet";
  call("logout");
  start();
  ASSERT_EQ(call("signIn", {{"email", "ana@example.org"}, {"password", kPassword}})["ok"], true);
  // The second restored account has still not signed in, so it is the administrator's sign-in that
  // ends the open key, not the last missing lock being made.
  EXPECT_TRUE(json::parse(*rawItem(kKeyStoreKey))["open"].is_null()) << "an administrator's sign-in closes it";
}

}  // namespace
}  // namespace mw
