#include "data/seed.hpp"

#include "command/context.hpp"
#include "data/media_store.hpp"
#include "data/therapy_db.hpp"
#include "store/vault.hpp"
#include "util/log.hpp"

namespace mw {

std::optional<json> loadSeedData(const ContentSource& content) {
  auto text = content.read(kSeedDataPath);
  if (!text) {
    logLine("records", std::string("this build has no seed data (") + kSeedDataPath + ")");
    return std::nullopt;
  }
  json seed = json::parse(*text, nullptr, false);
  if (seed.is_discarded() || !seed.is_object() || !seed.contains("therapy") || !seed["therapy"].is_object()) {
    logLine("records", std::string("the seed data ") + kSeedDataPath + " is damaged: no therapy database in it");
    return std::nullopt;
  }
  return seed;
}

bool seedOnFirstRun(Context& ctx) {
  // While the data is locked the stored database reads as absent: that is not a first run.
  if (ctx.vault().active() || therapyDbStored(ctx)) return false;
  auto seed = loadSeedData(ctx.content());
  if (!seed) return false;
  // Media first: the stored database is what marks the first run as done, so a failure here
  // leaves the next start to try again.
  if (auto media = seed->find("media"); media != seed->end() && media->is_object()) {
    for (const auto& [id, value] : media->items()) {
      if (!value.is_string()) continue;
      if (Status s = saveImageBlob(ctx, id, value.get<std::string>()); !s) {
        logLine("records", "seeding stopped: the picture " + id + " could not be stored (" + s.message + ")");
        return false;
      }
    }
  }
  if (Status s = saveDB(ctx, std::move((*seed)["therapy"])); !s) {
    logLine("records", "seeding stopped: " + s.message);
    return false;
  }
  logLine("records", "first run: the built-in picture library was loaded");
  return true;
}

}  // namespace mw
