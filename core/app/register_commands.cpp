#include "app/register_commands.hpp"

#include "app/app_commands.hpp"

namespace mw {

void registerAllCommands(CommandRegistry& reg) {
  registerAppCommands(reg);
}

}  // namespace mw
