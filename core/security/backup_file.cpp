/*
 * Names, protects, opens and parses backup files. protectBackup derives an AES key from the
 * password and wraps the full backup text in a JSON envelope; openProtectedBackup reverses that,
 * and parseFullBackup turns the plain text into an object. The functions share no state: all that
 * opening needs, except the password, is carried in the envelope itself.
 */
#include "security/backup_file.hpp"

#include "crypto/crypto.hpp"
#include "util/base64.hpp"

namespace mw {
namespace {

// Binds new files only: openProtectedBackup takes a salt of any length but zero.
constexpr size_t kSaltSize = 16;
constexpr std::string_view kApp = "Brindlecove";
constexpr std::string_view kKdf = "PBKDF2-SHA256";
// Another installation may have chosen a different count; far more than any would is a file
// made to keep this computer busy.
constexpr uint32_t kMaxIterations = 10'000'000;

std::optional<std::string> bytesOf(const json& file, const char* member) {
  auto it = file.find(member);
  if (it == file.end() || !it->is_string()) return std::nullopt;
  return base64Decode(it->get<std::string>());
}

}  // namespace

std::string backupFileName(std::string_view day, bool isProtected) {
  return "VORTA_Full_Backup_" + std::string(day) + (isProtected ? "_protected" : "") + ".json";
}

// A cheap test that parses nothing, so a match is only a hint and openProtectedBackup still checks
// the envelope. Text shorter than 200 characters is searched whole.
bool looksProtected(std::string_view fileText) {
  return fileText.substr(0, 200).find("\"vortaEncrypted\"") != std::string_view::npos;
}

// The envelope is an ordered_json because plain json sorts members by name, which would put the
// long "data" ahead of "vortaEncrypted" and push the mark out of reach of looksProtected.
std::string protectBackup(std::string_view fullText, std::string_view password) {
  const std::string salt = crypto::randomBytes(kSaltSize);
  const std::string iv = crypto::randomBytes(crypto::kGcmIvSize);
  const std::string key = crypto::pbkdf2Sha256(password, salt, kBackupIterations);
  // In this order: readers look for the mark in the first 200 characters.
  const nlohmann::ordered_json file = {{"vortaEncrypted", 1},
                     {"v", 1},
                     {"app", kApp},
                     {"kdf", kKdf},
                     {"iter", kBackupIterations},
                     {"salt", base64Encode(salt)},
                     {"iv", base64Encode(iv)},
                     {"data", base64Encode(crypto::aesGcmSeal(key, iv, fullText))}};
  return file.dump();
}

OpenedBackup openProtectedBackup(std::string_view fileText, std::string_view password) {
  const OpenedBackup damaged{OpenResult::Damaged, {}};
  const json file = json::parse(fileText, nullptr, false);
  if (!file.is_object() || file.value("vortaEncrypted", json()) != 1) return damaged;
  if (file.value("kdf", json(kKdf)) != kKdf) return damaged;
  // A file without "iter" gets the current count. The limit is checked on the 64-bit value, before
  // the narrowing to uint32_t below: 4294967297 is refused here instead of wrapping round to 1.
  const json iter = file.value("iter", json(kBackupIterations));
  if (!iter.is_number_unsigned() || iter.get<uint64_t>() == 0 || iter.get<uint64_t>() > kMaxIterations) return damaged;
  const auto salt = bytesOf(file, "salt"), iv = bytesOf(file, "iv"), data = bytesOf(file, "data");
  // Sealed data is never shorter than its tag; exactly the tag's length is the seal of an empty
  // text.
  if (!salt || !iv || !data || salt->empty() || iv->size() != crypto::kGcmIvSize || data->size() < crypto::kGcmTagSize)
    return damaged;
  const std::string key = crypto::pbkdf2Sha256(password, *salt, iter.get<uint32_t>());
  auto plain = crypto::aesGcmOpen(key, *iv, *data);
  // GCM reports only that the tag did not verify, so altered ciphertext also comes out as
  // WrongPassword.
  if (!plain) return {OpenResult::WrongPassword, {}};
  return {OpenResult::Opened, std::move(*plain)};
}

ParsedBackup parseFullBackup(std::string_view text, RestoreFrom from) {
  const bool setup = from == RestoreFrom::SetupPicker;
  const std::string invalid = setup ? "This file is not a valid backup." : "Not a valid backup.";
  json backup = json::parse(text, nullptr, false);
  if (!backup.is_object() || !backup.contains("auth") || !backup.contains("therapy") || !backup["auth"].is_object() ||
      !backup["therapy"].is_object())
    return {std::nullopt, invalid};
  if (setup) {
    // A missing "users" becomes null and fails the array test, so it gets the same refusal as an
    // empty list. A Home restore skips this check.
    const json& users = backup["auth"].contains("users") ? backup["auth"]["users"] : json();
    if (!users.is_array() || users.empty()) return {std::nullopt, "No user accounts in this backup."};
  }
  return {std::move(backup), {}};
}

}  // namespace mw
