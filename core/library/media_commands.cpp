/*
 * Registers the three commands that write, read and delete one media value by id. Each handler
 * takes its arguments as JSON, hands them to the media functions and turns the outcome back into
 * JSON. Writes and deletes answer with an ok flag and, on failure, a message, while a read answers
 * with the bare value. The access rule beside each command names the right needed on the media
 * record the id points to.
 */
#include "library/media_commands.hpp"

#include "command/context.hpp"
#include "data/media_store.hpp"
#include "library/media_lookup.hpp"

namespace mw {
namespace {

json answer(const Status& s) { return s ? json{{"ok", true}} : json{{"ok", false}, {"message", s.message}}; }

const json kNoId = {{"ok", false}, {"message", "A media id is needed."}};

}  // namespace

void registerMediaCommands(CommandRegistry& reg) {
  reg.add({"saveImageBlob",
           {{"id", ArgType::Text}, {"dataUrl", ArgType::Text, true, kMediaTextMax}},
           Access::unlocked().on("id", RecordKind::Media, Right::Edit),
           [](const json& a, Context& ctx) {
             const std::string id = a["id"];
             // The empty id is answered here, so the store is not called for it.
             if (id.empty()) return kNoId;
             return answer(saveImageBlob(ctx, id, a["dataUrl"].get<std::string>()));
           }});
  reg.add({"getImageBlob", {{"id", ArgType::Text}}, Access::unlocked().on("id", RecordKind::Media, Right::See), [](const json& a, Context& ctx) {
             auto value = getImageBlob(ctx, a["id"].get<std::string>());
             // A read that finds nothing is answered with null, not with an ok flag.
             return value ? json(*value) : json(nullptr);
           }});
  reg.add({"deleteImageBlob", {{"id", ArgType::Text}}, Access::unlocked().on("id", RecordKind::Media, Right::Delete), [](const json& a, Context& ctx) {
             const std::string id = a["id"];
             if (id.empty()) return kNoId;
             return answer(deleteImageBlob(ctx, id));
           }});
}

}  // namespace mw
