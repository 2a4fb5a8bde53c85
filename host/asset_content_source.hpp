#pragma once
// The core's view of the built-in content tree: the files packed into the executable.
#include "assets.hpp"
#include "store/content_source.hpp"

namespace mw::host {

class AssetContentSource final : public ContentSource {
 public:
  explicit AssetContentSource(const AssetTable& table) : table_(table) {}
  std::optional<std::string> read(std::string_view path) const override {
    auto asset = table_.get(path);
    if (!asset) return std::nullopt;
    return std::move(asset->body);
  }

 private:
  const AssetTable& table_;
};

}  // namespace mw::host
