#pragma once
// The seed data STANDALONE_DATA, built into the program as a content file:
//   { "exportedAt": time text, "version": 14,
//     "therapy": a complete therapy database (empty workspaces, people and clients; the
//                built-in picture library),
//     "fileRegistry": { media id → path under dev-pictures/ },
//     "media": { media id → data-URL text } }
#include <optional>

#include "command/command.hpp"

namespace mw {

class Context;
class ContentSource;

inline constexpr const char* kSeedDataPath = "data/default-data.json";

// The parsed seed, or nothing (logged) when the program has none or it is damaged.
std::optional<json> loadSeedData(const ContentSource& content);

// First run — no therapy database stored yet: the seed's media go into the media store and its
// `therapy` becomes the stored database. True when it seeded; every failure is logged and
// answers false, and start-up goes on with an empty database.
bool seedOnFirstRun(Context& ctx);

}  // namespace mw
