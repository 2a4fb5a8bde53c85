#pragma once
// The backup files a person saves and restores, on this computer or a new one. Both forms are
// read by other installations: every member and value stays exactly as written here.
//
// Full backup — a JSON text:
//   exportedAt  ISO time text (UTC)
//   version     15
//   therapy     the therapy database object
//   auth        the account database object
//   audit       the audit log list
//   system      the installation settings object
//   media       map media id → data URL of every entry of the media store, opened (not sealed)
// File name "VORTA_Full_Backup_" + year-month-day + ".json".
//
// Protected backup — a JSON text; file name as above with "_protected" before ".json":
//   vortaEncrypted  1
//   v               1
//   app             "Brindlecove"
//   kdf             "PBKDF2-SHA256"
//   iter            310000
//   salt            Base64 of 16 random bytes
//   iv              Base64 of 12 random bytes
//   data            Base64 of the AES-256-GCM encryption (ciphertext followed by the 16-byte
//                   tag, no additional data) of the full backup's UTF-8 text, with the key
//                   PBKDF2-HMAC-SHA-256(password's UTF-8 bytes, salt, iter), 32 bytes.
// A file whose first 200 characters hold the member name "vortaEncrypted" in double quotes is
// taken as protected.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mw {

using json = nlohmann::json;

inline constexpr int kBackupVersion = 15;
inline constexpr uint32_t kBackupIterations = 310000;
inline constexpr size_t kBackupPasswordMin = 8;
inline constexpr int kBackupPasswordTries = 3;

// "VORTA_Full_Backup_2026-12-21.json", or "…_protected.json".
std::string backupFileName(std::string_view day, bool isProtected);

bool looksProtected(std::string_view fileText);

// The protected form of a full backup text, with a fresh salt and vector.
std::string protectBackup(std::string_view fullText, std::string_view password);

enum class OpenResult { Opened, WrongPassword, Damaged };
struct OpenedBackup {
  OpenResult result;
  std::string text;  // the full backup text when opened
};
// Opens a protected file with the password. A file that is not a protected backup, names
// another derivation or carries an iteration count outside what any installation writes is
// Damaged; a tag that does not verify is WrongPassword.
OpenedBackup openProtectedBackup(std::string_view fileText, std::string_view password);

// Where a restore comes from: the Home screen, or the set-up picker of a new computer.
enum class RestoreFrom { Home, SetupPicker };
// The backup object of a full backup text, or the refusal to show ("Not a valid backup.", …).
struct ParsedBackup {
  std::optional<json> backup;
  std::string refusal;
};
ParsedBackup parseFullBackup(std::string_view text, RestoreFrom from);

}  // namespace mw
