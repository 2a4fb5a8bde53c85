#pragma once
// The text of one call from the page, as the window's script handler and serve mode receive it:
//   {"name": <text>, "args": <record, optional>}
// Read here once for both, before anything reaches the bridge: nesting deeper than
// kMaxJsonNesting levels is refused before the parser runs, and the text may be no larger than
// its command may carry (bodyLimitFor).
#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "command/command.hpp"

namespace mw::host {

// What a call that carries media, a backup or a clinic package may weigh; the transport refuses
// anything larger before reading it.
inline constexpr size_t kBulkBodyMax = size_t(64) << 20;
// What every other call may weigh.
inline constexpr size_t kBodyMax = size_t(4) << 20;

size_t bodyLimitFor(std::string_view name);

struct BridgeCall {
  std::string name;
  json args;
};
// The call, or the error text the page is answered with.
std::variant<BridgeCall, std::string> readBridgeCall(std::string_view body);

}  // namespace mw::host
