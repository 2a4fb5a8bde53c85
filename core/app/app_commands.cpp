/*
 * Registers one command, open to anyone, that answers the product's name, version and display
 * mode.
 */
#include "app/app_commands.hpp"

#include "app/core.hpp"

namespace mw {

void registerAppCommands(CommandRegistry& reg) {
  reg.add({"appInfo", {}, Access::anyone(), [](const json&, Context& ctx) {
             return json{{"name", kProductName}, {"version", kVersion}, {"mode", ctx.mode()}};
           }});
}

}  // namespace mw
