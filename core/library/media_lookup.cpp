/*
 * Turns a media id into the place its data comes from. The file registry is asked first, then the
 * patterns in the id itself, and the media store is read only when neither gives a path. Paths are
 * encoded on the way out, either segment by segment or with the whole id as one file name.
 */
#include "library/media_lookup.hpp"

#include "data/media_store.hpp"

namespace mw {
namespace {

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool isIsolationSound(std::string_view id) {
  if (!startsWith(id, "audio_")) return false;
  auto rest = id.substr(6);
  if (rest.empty() || rest.size() > 2) return false;
  for (char c : rest)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

// A registered path, encoded segment by segment; nothing when it would step out of the tree.
std::optional<std::string> encodedPath(std::string_view path) {
  std::string out;
  size_t start = 0;
  // The loop also runs when start equals the size, so an empty path or one ending in a slash
  // yields an empty last segment and is refused: "a/" gives "a", then "".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto seg = path.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += uriSegment(seg);
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string uriSegment(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes are read unsigned so that those above 127 give valid indexes into hex; the UTF-8
  // bytes C3 A9 become %C3%A9.
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> builtInMediaPath(const FileRegistry& registry, std::string_view id) {
  if (id.empty()) return std::nullopt;
  // A registered id is settled here: if its path is refused, the name patterns below are not
  // tried.
  if (auto it = registry.find(id); it != registry.end()) {
    auto p = encodedPath(it->second);
    return p ? std::optional<std::string>("dev-pictures/" + *p) : std::nullopt;
  }
  const std::string file = uriSegment(id);
  if (startsWith(id, "iso_static_")) return "dev-pictures/isolation/" + file + ".jpg";
  if (startsWith(id, "iso_gif_")) return "dev-pictures/isolation/" + file + ".gif";
  if (isIsolationSound(id)) return "dev-pictures/isolation/" + file + ".mp3";
  if (id.find("-story-") != std::string_view::npos) return "dev-pictures/story/" + file + ".jpg";
  return std::nullopt;
}

std::optional<std::string> getImageBlob(Context& ctx, std::string_view id) {
  if (auto path = builtInMediaPath(fileRegistry(ctx), id)) return path;
  return storedImageBlob(ctx, id);
}

}  // namespace mw
