#pragma once
#include "command/command.hpp"

namespace mw {

// The raw media commands: saveImageBlob, getImageBlob (a built-in file's path first), deleteImageBlob.
void registerMediaCommands(CommandRegistry& reg);

}  // namespace mw
