// The table linked into the executable; kept apart so tests can build tables of their own.
#include "assets.hpp"

extern "C" {
// Provided by assets_blob.S.
extern const char merrowind_assets_start[];
extern const char merrowind_assets_end[];
}

namespace mw::host {

const AssetTable& AssetTable::embedded() {
  static const AssetTable table(
      std::string_view(merrowind_assets_start, size_t(merrowind_assets_end - merrowind_assets_start)));
  return table;
}

}  // namespace mw::host
