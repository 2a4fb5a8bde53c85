/*
 * Holds the checks between the UI and the system: which URLs pass and which file paths may be
 * written. writeWholeFile asks WriteScope::check first and then opens the resolved path it got
 * back, not the one it was given. The set of picked paths is shared between threads under a mutex,
 * while the Documents folder is fixed at construction.
 */
#include "permissions.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace mw::host {
namespace fs = std::filesystem;

fs::path defaultDocumentsDir() {
  const char* home = std::getenv("HOME");
  fs::path homeDir = home ? home : "/";
  const char* xdgConfig = std::getenv("XDG_CONFIG_HOME");
  fs::path dirsFile = (xdgConfig && *xdgConfig ? fs::path(xdgConfig) : homeDir / ".config") / "user-dirs.dirs";
  std::ifstream in(dirsFile);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // Skips the 6 characters of "$HOME/", so "$HOME/Docs" gives "Docs" under the home folder. The
    // slash has to go too, because appending an absolute path would replace the home folder; the
    // min covers a bare "$HOME" of 5.
    if (value.rfind("$HOME", 0) == 0) return homeDir / value.substr(std::min<size_t>(value.size(), 6));
    if (!value.empty() && value[0] == '/') return value;
  }
  return homeDir / "Documents";
}

bool urlAllowed(const HostSettings& settings, std::string_view url) {
  // Only the url side is lowered, so the prefixes, like the hosts in settings, have to be in lower
  // case.
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(uint8_t(url[i])) != prefix[i]) return false;
    return true;
  };
  if (startsWith("sms:") || startsWith("tel:") || startsWith("mailto:")) return true;
  if (!startsWith("https://")) return false;

  // The authority ends at the first '/', '?' or '#'; it must be exactly an allowed host
  // (no user-info, no port), so "https://merrowind.app@evil.example" does not pass.
  std::string_view rest = url.substr(8);
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  std::string lowered(host);
  for (auto& c : lowered) c = char(std::tolower(uint8_t(c)));
  const std::string& maker = settings.makerHost;
  return lowered == settings.charityHost || lowered == maker || lowered == "www." + maker;
}

namespace {

// Compares whole path parts, so /home/a/Documents2 is not within /home/a/Documents. Equal paths
// count as within, which is why check also asks for real != docs.
bool within(const fs::path& path, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end();
}

bool hasDotDot(const fs::path& p) {
  for (const auto& part : p)
    if (part == "..") return true;
  return false;
}

}  // namespace

// Stores the resolved form, the same that check looks up. A path that cannot be resolved is not
// added; an added one stays for the life of the scope.
void WriteScope::allowPicked(const fs::path& path) {
  std::error_code ec;
  auto resolved = fs::weakly_canonical(path, ec);
  if (ec) return;
  std::lock_guard lock(mutex_);
  picked_.insert(resolved);
}

Status WriteScope::check(const fs::path& path, fs::path* resolved) const {
  if (!path.is_absolute()) return Status::failure("The file path must be absolute.");
  if (hasDotDot(path)) return Status::failure("The file path may not contain \"..\".");
  std::error_code ec;
  // Resolves every symlink on the existing part of the path, so a link out of the folder
  // is judged by where it leads.
  fs::path real = fs::weakly_canonical(path, ec);
  if (ec) return Status::failure("The file path cannot be used: " + ec.message());
  // Both sides are resolved, or a Documents folder that is itself a link would match nothing under
  // it. If that fails, ec keeps ok false and only picked paths can still pass.
  fs::path docs = fs::weakly_canonical(documents_, ec);
  bool ok = !ec && within(real, docs) && real != docs;
  if (!ok) {
    std::lock_guard lock(mutex_);
    ok = picked_.count(real) != 0;
  }
  if (!ok) return Status::failure("Files can only be saved in your Documents folder or where you chose in the save dialog.");
  if (resolved) *resolved = real;
  return Status::success();
}

Status writeWholeFile(const WriteScope& scope, const fs::path& path, std::string_view bytes) {
  fs::path real;
  if (auto s = scope.check(path, &real); !s) return s;
  std::error_code ec;
  fs::create_directories(real.parent_path(), ec);
  // O_NOFOLLOW: a symlink put in place after the check is not followed.
  int fd = ::open(real.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return Status::failure("The file could not be written: " + std::string(std::strerror(errno)));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept before close, which may change errno.
      std::string why = std::strerror(errno);
      ::close(fd);
      return Status::failure("The file could not be written: " + why);
    }
    done += size_t(n);
  }
  // fsync brings out write errors that the system reports late. The two calls are separate
  // statements, so the file is closed even when the sync fails.
  bool synced = ::fsync(fd) == 0;
  bool closed = ::close(fd) == 0;
  if (!synced || !closed)
    return Status::failure("The file could not be written completely: " + std::string(std::strerror(errno)));
  return Status::success();
}

}  // namespace mw::host
