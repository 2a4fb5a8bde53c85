/*
 * Serves files from one packed blob: an index of paths, followed by the compressed bodies. The
 * constructor reads the index and checks each entry against the data, so a bad table fails at
 * start and not at a request. A request path is first resolved to a table path and only then
 * decompressed. The table keeps a view and copies no bodies, so the blob must outlive it.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <stdexcept>

#include "util/log.hpp"

namespace mw::host {
namespace {

template <class T>
T take(std::string_view blob, size_t& pos) {
  if (pos + sizeof(T) > blob.size()) throw std::runtime_error("asset table is truncated");
  uint64_t v = 0;
  // Built byte by byte, lowest first, so neither alignment nor the machine's byte order matters.
  for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(uint8_t(blob[pos + i])) << (8 * i);
  pos += sizeof(T);
  return T(v);
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

AssetTable::AssetTable(std::string_view blob) {
  if (blob.substr(0, 8) != "MWASSET1") throw std::runtime_error("asset table has no header");
  size_t pos = 8;
  auto count = take<uint32_t>(blob, pos);
  std::vector<std::pair<std::string, Entry>> entries;
  for (uint32_t i = 0; i < count; ++i) {
    auto len = take<uint32_t>(blob, pos);
    if (pos + len > blob.size()) throw std::runtime_error("asset table is truncated");
    std::string path(blob.substr(pos, len));
    pos += len;
    // Braces guarantee left-to-right evaluation, which these reads depend on: offset, stored
    // length, original length.
    Entry e{size_t(take<uint64_t>(blob, pos)), take<uint32_t>(blob, pos), take<uint32_t>(blob, pos)};
    entries.emplace_back(std::move(path), e);
  }
  // Offsets count from the end of the index, so ranges can be checked only once every entry has
  // been read.
  data_ = blob.substr(pos);
  for (auto& [path, e] : entries) {
    if (e.offset + e.storedLen > data_.size()) throw std::runtime_error("asset table entry out of range: " + path);
    // emplace keeps the first entry when a path occurs twice.
    index_.emplace(std::move(path), e);
  }
}

std::optional<Asset> AssetTable::get(std::string_view path) const {
  auto it = index_.find(std::string(path));
  if (it == index_.end()) return std::nullopt;
  const Entry& e = it->second;
  std::string body(e.originalLen, '\0');
  size_t outLen = e.originalLen;
  // outLen goes in as the room in `body` and comes back as the bytes written; a stream that needs
  // more room fails.
  auto rc = BrotliDecoderDecompress(e.storedLen, reinterpret_cast<const uint8_t*>(data_.data() + e.offset), &outLen,
                                    reinterpret_cast<uint8_t*>(body.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || outLen != e.originalLen) {
    logLine("host", "asset " + std::string(path) + " could not be decompressed");
    return std::nullopt;
  }
  return Asset{std::string(path), contentTypeFor(path), std::move(body)};
}

std::string AssetTable::resolvePath(std::string_view requestPath) const {
  std::string_view p = requestPath.substr(0, requestPath.find_first_of("?#"));
  while (!p.empty() && p.front() == '/') p.remove_prefix(1);
  // Decoding comes after the query is cut, so an escaped "%3F" stays part of the name. A malformed
  // escape leaves the path undecoded.
  std::string path = percentDecode(p).value_or(std::string(p));

  if (!path.empty() && contains(path)) return path;
  if (!path.empty() && !endsWith(path, "/") && contains(path + ".html")) return path + ".html";
  // "help" is tried as "help", "help.html" and "help/index.html"; "help/" skips the second, and an
  // empty path goes straight to "index.html".
  std::string dirIndex = path.empty() || endsWith(path, "/") ? path + kStartDocument : path + "/" + kStartDocument;
  if (contains(dirIndex)) return dirIndex;

  // An empty path is an ordinary request for the start document, so it is not logged as missing.
  if (!path.empty())
    logLine("host", "no asset named \"" + path + "\"; served the start document instead");
  return contains(kStartDocument) ? kStartDocument : "";
}

Asset AssetTable::resolve(std::string_view requestPath) const {
  if (auto a = get(resolvePath(requestPath))) return *a;
  // Reached when the table has no start document or the chosen entry does not decompress, so the
  // caller still gets a page.
  return Asset{kStartDocument, "text/html; charset=utf-8", "<!doctype html><title>Merrowind</title>"};
}

std::optional<std::string_view> AssetTable::storedBytes(std::string_view path) const {
  auto it = index_.find(std::string(path));
  if (it == index_.end()) return std::nullopt;
  // The view points into the blob itself; nothing is copied.
  return data_.substr(it->second.offset, it->second.storedLen);
}

std::string contentTypeFor(std::string_view path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},  {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},          {".svg", "image/svg+xml"},
      {".png", "image/png"},                  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},                {".gif", "image/gif"},
      {".webp", "image/webp"},                {".ico", "image/x-icon"},
      {".mp3", "audio/mpeg"},                 {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},                  {".woff2", "font/woff2"},
      {".woff", "font/woff"},                 {".ttf", "font/ttf"},
      {".otf", "font/otf"},                   {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},           {".wasm", "application/wasm"},
  };
  // Only this copy is lower-cased, so "A.PNG" gets its type while table lookups stay
  // case-sensitive.
  std::string lower(path);
  for (auto& c : lower) c = char(std::tolower(uint8_t(c)));
  for (auto [ext, type] : kTypes)
    if (endsWith(lower, ext)) return type;
  return "application/octet-stream";
}

std::optional<std::string> percentDecode(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '%') {
      out += path[i];
      continue;
    }
    // Both digits are checked before the conversion, so std::stoi cannot throw; "100%" and "%G1"
    // are refused.
    if (i + 2 >= path.size() || !std::isxdigit(uint8_t(path[i + 1])) || !std::isxdigit(uint8_t(path[i + 2])))
      return std::nullopt;
    out += char(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

}  // namespace mw::host
