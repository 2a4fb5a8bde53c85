#pragma once
// The embedded asset table: every UI and content file, inside the executable.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mw::host {

struct Asset {
  std::string path;         // the table path that answered
  std::string contentType;  // from the extension
  std::string body;         // decompressed bytes
};

class AssetTable {
 public:
  // Reads a blob in the asset_pack format; throws std::runtime_error when it is malformed.
  explicit AssetTable(std::string_view blob);
  // The table linked into this executable.
  static const AssetTable& embedded();

  bool contains(std::string_view path) const { return index_.count(std::string(path)) != 0; }
  size_t size() const { return index_.size(); }
  std::optional<Asset> get(std::string_view path) const;

  // The serving rules for a request path: the query is ignored; the exact path, then with the
  // start document's suffix, then followed by "/" and the start document; else the start
  // document itself, with a log note naming the missing path.
  Asset resolve(std::string_view requestPath) const;
  // The table path those rules answer with, without decompressing it ("" when the table has
  // not even the start document).
  std::string resolvePath(std::string_view requestPath) const;
  // An entry's bytes as stored: a Brotli stream.
  std::optional<std::string_view> storedBytes(std::string_view path) const;

 private:
  struct Entry {
    size_t offset;
    size_t storedLen;
    size_t originalLen;
  };
  std::string_view data_;
  std::unordered_map<std::string, Entry> index_;
};

inline constexpr const char* kStartDocument = "index.html";

std::string contentTypeFor(std::string_view path);
// Percent-decoding of a request path; nothing when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view path);

}  // namespace mw::host
