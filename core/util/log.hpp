#pragma once
// Diagnostics carry the module name in brackets: "[vault] could not load …".
#include <functional>
#include <string_view>

namespace mw {

using LogSink = std::function<void(std::string_view line)>;

// Replaces where log lines go (stderr by default); tests capture them.
void setLogSink(LogSink sink);
void logLine(std::string_view module, std::string_view message);

}  // namespace mw
