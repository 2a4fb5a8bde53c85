#include "records/records_commands.hpp"

#include "command/context.hpp"
#include "data/seed.hpp"

namespace mw {

void registerRecordsCommands(CommandRegistry& reg) {
  // Runs at start, before anybody signs in: true when this start loaded the built-in library.
  reg.add({"seedTherapyDatabase", {}, Access::anyone(), [](const json&, Context& ctx) {
             return json{{"seeded", seedOnFirstRun(ctx)}};
           }});
}

}  // namespace mw
