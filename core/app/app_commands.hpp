#pragma once
#include "command/command.hpp"

namespace mw {

inline constexpr const char* kProductName = "Merrowind";
inline constexpr const char* kVersion = MERROWIND_VERSION;

// Application identity: `appInfo` → {name, version, mode}.
void registerAppCommands(CommandRegistry& reg);

}  // namespace mw
