#pragma once
// What the UI of window `main` may do outside the web view. Everything not granted here is
// refused with an error text; a refusal leaves no state behind.
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace mw::host {

struct HostSettings {
  // The donation window's charity (its www host, any path).
  std::string charityHost = "www.unicef.org";
  // The maker's web site (bare origin and any path, with and without www).
  std::string makerHost = "merrowind.app";
  // Where "the user's Documents folder" is.
  std::filesystem::path documentsDir;
};

// The Documents folder: $XDG_DOCUMENTS_DIR from the user's user-dirs.dirs, else ~/Documents.
std::filesystem::path defaultDocumentsDir();

// sms:, tel:, mailto:, and https on the charity's www host or the maker's host (with or without
// www). Anything else — other hosts, http, user-info tricks, odd ports — is refused.
bool urlAllowed(const HostSettings& settings, std::string_view url);

// Files may be written only under the Documents folder, or at a path the person has just picked
// in a save dialog. There is no read operation at all.
class WriteScope {
 public:
  explicit WriteScope(std::filesystem::path documentsDir) : documents_(std::move(documentsDir)) {}
  // A path the person picked in a save dialog becomes writable.
  void allowPicked(const std::filesystem::path& path);
  // The resolved path when writing there is allowed, or a refusal.
  Status check(const std::filesystem::path& path, std::filesystem::path* resolved) const;
  const std::filesystem::path& documents() const { return documents_; }

 private:
  std::filesystem::path documents_;
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> picked_;
};

// Writes all bytes to a path the scope allows, replacing the file (never through a symlink).
Status writeWholeFile(const WriteScope& scope, const std::filesystem::path& path, std::string_view bytes);

}  // namespace mw::host
