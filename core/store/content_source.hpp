#pragma once
// The built-in content tree (seed data, data modules, pictures, recordings) as the core sees it:
// read-only files addressed by their path in the tree, e.g. "data/default-data.json". The host
// reads them from the executable's asset table; tests from a folder or a map.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mw {

class ContentSource {
 public:
  virtual ~ContentSource() = default;
  // The whole file, or nothing when the tree has no such file.
  virtual std::optional<std::string> read(std::string_view path) const = 0;
};

// A content tree held in memory: the empty tree by default.
class MapContentSource final : public ContentSource {
 public:
  MapContentSource() = default;
  explicit MapContentSource(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
  std::optional<std::string> read(std::string_view path) const override {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

}  // namespace mw
