// The two backup file forms as other installations read them: the protected file opened and
// made by Node's own crypto from the documented parameters, wrong passwords and damaged files,
// and what a full backup must hold to be restored.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "security/backup_file.hpp"
#include "temp_dir.hpp"

namespace mw {
namespace {

// Runs a shell command; answers its standard output, or nothing when it failed.
std::optional<std::string> run(const std::string& command) {
  // The shell parses the command, so callers must quote paths and arguments themselves. The pipe
  // carries standard output only; error text from the command is not part of the answer.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  // The exit status is known only once pclose has waited for the command, so output gathered
  // before a failure is dropped here. A command that succeeds without printing gives an empty
  // string, which is not the same as nullopt.
  return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so a missing file shows up only in the check that uses the text.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kScript = std::string(FIXTURES_DIR) + "/interop/protected_backup.mjs";
// Accents and IPA, so the UTF-8 bytes are what is sealed.
const std::string kText = R"({"version":15,"therapy":{"children":[{"name":"Zoë Ðuric","note":"/θʌm/"}]},"auth":{"users":[]}})";
// Letters outside ASCII make the password's byte encoding part of the check. It is placed between
// single quotes in the shell commands below, so it must not contain an apostrophe.
const std::string kPassword = "Gül çay 7 kez!";

// Each side opens what the other made. A round trip through our own code alone would still pass if
// sealing and opening shared the same mistake.
TEST(ProtectedBackup, NodeOpensOursAndWeOpenNodes) {
  test::TempDir dir;
  const auto ours = dir.path() / "ours.json";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before Node reads it. The plain text below is written the same way.
  std::ofstream(ours) << protectBackup(kText, kPassword);
  const auto opened = run("node " + kScript + " open '" + ours.string() + "' '" + kPassword + "'");
  ASSERT_TRUE(opened) << "Node could not open our file";
  EXPECT_EQ(*opened, kText);

  const auto theirs = dir.path() / "theirs.json";
  const auto in = dir.path() / "plain.json";
  std::ofstream(in) << kText;
  ASSERT_TRUE(run("node " + kScript + " make '" + theirs.string() + "' '" + kPassword + "' < '" + in.string() + "'"));
  const OpenedBackup mine = openProtectedBackup(readFile(theirs), kPassword);
  ASSERT_EQ(mine.result, OpenResult::Opened);
  EXPECT_EQ(mine.text, kText);
}

TEST(ProtectedBackup, TheHeaderIsExactlyTheDocumentedOne) {
  const std::string text = protectBackup(kText, kPassword);
  const json file = json::parse(text);
  EXPECT_EQ(file["vortaEncrypted"], 1);
  EXPECT_EQ(file["v"], 1);
  EXPECT_EQ(file["app"], "Brindlecove");
  EXPECT_EQ(file["kdf"], "PBKDF2-SHA256");
  EXPECT_EQ(file["iter"], 310000);
  EXPECT_TRUE(looksProtected(text)) << "the mark comes first, within the first 200 characters";
  // The plain text carries no mark at all. The check after it does carry one, but 200 spaces push
  // it to offset 200, just past the first 200 characters.
  EXPECT_FALSE(looksProtected(kText));
  // The mark counts only near the start: a full backup that merely mentions it is not protected.
  EXPECT_FALSE(looksProtected(std::string(200, ' ') + "\"vortaEncrypted\""));
  EXPECT_NE(protectBackup(kText, kPassword), protectBackup(kText, kPassword)) << "a fresh salt and vector each time";
}

TEST(ProtectedBackup, WrongPasswordAndDamagedFiles) {
  const std::string good = protectBackup(kText, kPassword);
  // Only the last character of the password differs. The file itself is well formed, so the answer
  // must be WrongPassword and not Damaged.
  EXPECT_EQ(openProtectedBackup(good, "Gül çay 7 kez?").result, OpenResult::WrongPassword);

  // Parses the good file anew on each call, so every case below has exactly one change and none
  // carries over into the next.
  auto changed = [&](const std::function<void(json&)>& change) {
    json f = json::parse(good);
    change(f);
    return f.dump();
  };
  // The password is right in all these cases, so Damaged must come from the file's form. "AAAA" is
  // valid Base64 for three bytes, which makes it a length error and not a decoding error. The
  // large count fits in 32 unsigned bits but is above the signed limit of 2,147,483,647.
  const std::pair<std::string, std::string> damaged[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"not JSON", "vortaEncrypted"},
      {"no salt", changed([](json& f) { f.erase("salt"); })},
      {"salt not Base64", changed([](json& f) { f["salt"] = "***"; })},
      {"short vector", changed([](json& f) { f["iv"] = "AAAA"; })},
      {"no data", changed([](json& f) { f.erase("data"); })},
      {"data shorter than a tag", changed([](json& f) { f["data"] = "AAAA"; })},
      {"another derivation", changed([](json& f) { f["kdf"] = "scrypt"; })},
      {"a count made to keep us busy", changed([](json& f) { f["iter"] = 4'000'000'000u; })},
      {"a count of zero", changed([](json& f) { f["iter"] = 0; })},
      {"not marked", changed([](json& f) { f["vortaEncrypted"] = 2; })},
  };
  for (const auto& [what, text] : damaged) EXPECT_EQ(openProtectedBackup(text, kPassword).result, OpenResult::Damaged) << what;

  // A changed byte of the sealed data is caught by the tag, like a wrong password.
  std::string data = json::parse(good)["data"];
  // Swapping one Base64 letter for another keeps the text decodable, and the choice between A and
  // B guarantees a real change. Index 10 falls in the third group of four, which holds bytes 6 to
  // 8 of the sealed data.
  data[10] = data[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(openProtectedBackup(changed([&](json& f) { f["data"] = data; }), kPassword).result, OpenResult::WrongPassword);
}

TEST(FullBackup, WhatARestoreNeeds) {
  struct Case {
    std::string text;
    RestoreFrom from;
    std::string refusal;  // empty: accepted
  };
  const std::string withUser = R"({"version":15,"therapy":{},"auth":{"users":[{"email":"a@b.co"}]}})";
  // The same text with an empty user list is accepted from Home but refused by the setup picker.
  // The wording for an invalid file depends on the origin as well. A missing version does not lead
  // to a refusal.
  const Case cases[] = {
      {withUser, RestoreFrom::Home, ""},
      {withUser, RestoreFrom::SetupPicker, ""},
      {R"({"therapy":{},"auth":{"users":[]}})", RestoreFrom::Home, ""},
      {R"({"therapy":{},"auth":{"users":[]}})", RestoreFrom::SetupPicker, "No user accounts in this backup."},
      {R"({"therapy":{},"auth":{}})", RestoreFrom::SetupPicker, "No user accounts in this backup."},
      {R"({"therapy":{}})", RestoreFrom::Home, "Not a valid backup."},
      {R"({"auth":{}})", RestoreFrom::SetupPicker, "This file is not a valid backup."},
      {R"({"therapy":[],"auth":{}})", RestoreFrom::Home, "Not a valid backup."},
      {"[1,2]", RestoreFrom::Home, "Not a valid backup."},
      {"{\"therapy\":", RestoreFrom::SetupPicker, "This file is not a valid backup."},
  };
  for (const auto& c : cases) {
    const ParsedBackup p = parseFullBackup(c.text, c.from);
    EXPECT_EQ(p.refusal, c.refusal) << c.text;
    // Exactly one of the two is set: a refused file must hand over no backup, and an accepted one
    // must carry no refusal.
    EXPECT_EQ(p.backup.has_value(), c.refusal.empty()) << c.text;
  }
  // The date is passed in as text, so the expected names do not depend on the day the test runs.
  EXPECT_EQ(backupFileName("2026-12-21", false), "VORTA_Full_Backup_2026-12-21.json");
  EXPECT_EQ(backupFileName("2026-12-21", true), "VORTA_Full_Backup_2026-12-21_protected.json");
}

}  // namespace
}  // namespace mw
