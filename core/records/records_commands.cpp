#include "records/records_commands.hpp"

#include "app/core.hpp"
#include "records/media_store.hpp"
#include "records/seed.hpp"

namespace mw {
namespace {

json answer(const Status& s) { return s ? json{{"ok", true}} : json{{"ok", false}, {"message", s.message}}; }

const json kNoId = {{"ok", false}, {"message", "A media id is needed."}};

}  // namespace

void registerRecordsCommands(CommandRegistry& reg) {
  // Runs at start, before anybody signs in: true when this start loaded the built-in library.
  reg.add({"seedTherapyDatabase", {}, Access::anyone(), [](const json&, Context& ctx) {
             return json{{"seeded", seedOnFirstRun(ctx)}};
           }});

  reg.add({"saveImageBlob",
           {{"id", ArgType::Text}, {"dataUrl", ArgType::Text}},
           Access::unlocked(),
           [](const json& a, Context& ctx) {
             const std::string id = a["id"];
             if (id.empty()) return kNoId;
             return answer(saveImageBlob(ctx, id, a["dataUrl"].get<std::string>()));
           }});
  reg.add({"getImageBlob", {{"id", ArgType::Text}}, Access::unlocked(), [](const json& a, Context& ctx) {
             auto value = getImageBlob(ctx, a["id"].get<std::string>());
             return value ? json(*value) : json(nullptr);
           }});
  reg.add({"deleteImageBlob", {{"id", ArgType::Text}}, Access::unlocked(), [](const json& a, Context& ctx) {
             const std::string id = a["id"];
             if (id.empty()) return kNoId;
             return answer(deleteImageBlob(ctx, id));
           }});
}

}  // namespace mw
