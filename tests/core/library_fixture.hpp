/*
 * Turns a LibraryTree, which a test may edit first, into content files in memory and runs a Core
 * on them. source() writes the tree out as text when the harness starts, so later changes to the
 * tree do not reach that Core. The pictures are not in the store at that point: a test calls
 * seedOnFirstRun inside with() to put them there. After that, db() and pictureOf() read the stored
 * state afresh and return copies, so changing a returned value changes nothing in the store.
 */
#pragma once
// A Core over an in-memory store and a small content tree: a seed with a few pictures, the word
// lists, the voice list and the fix tables. Tests change the tree before the Core starts.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "app/core.hpp"
#include "data/seed.hpp"
#include "data/therapy_db.hpp"
#include "store/memory_store.hpp"

namespace mw {

// The first tag is also written as the single sound and position. With no tags those two keys are
// absent, not empty, and without an audioId that key is null.
inline json picture(std::string id, std::string word, std::string ipa, json sounds, std::string audioId = "") {
  json p = {{"id", id}, {"word", word}, {"displayWord", word}, {"ipa", ipa}, {"sounds", sounds},
            {"vocab", "child"}, {"active", true}, {"difficulty", "easy"}, {"picEase", "easy"},
            {"imageId", "img_" + word}, {"audioId", audioId.empty() ? json(nullptr) : json(audioId)}};
  if (!sounds.empty()) {
    p["sound"] = sounds[0]["sound"];
    p["position"] = sounds[0]["position"];
  }
  return p;
}

inline json tag(const char* s, const char* p) { return {{"sound", s}, {"position", p}}; }

// Tests reach the seeded pictures by index, so their order matters: ball, sun, lion, sock. Lion
// alone has no sound linked, and the empty media lets a test count the media it stores itself.
struct LibraryTree {
  json seed = {{"version", 14},
               {"therapy",
                {{"organizations", json::array()},
                 {"professionals", json::array()},
                 {"children", json::array()},
                 {"pictureLibrary",
                  json::array({picture("pic_ball", "ball", "bɑl", {tag("B", "initial"), tag("L", "final")}, "wv6_ball"),
                               picture("pic_sun", "sun", "sʌn", {tag("S", "initial"), tag("N", "final")}, "wv6_sun"),
                               picture("pic_lion", "lion", "laɪən", {tag("L", "initial"), tag("N", "final")}),
                               picture("pic_sock", "sock", "sɑk", {tag("S", "initial"), tag("K", "final")}, "wv6_sock")})},
                 {"customCapitalized", json::array()},
                 {"customDisplayNames", json::object()},
                 {"customSoundTags", json::object()}}},
               {"fileRegistry", {{"img_ball", "words/stops-b/ball.jpg"}, {"img_sun", "words/fricatives-s/sun.jpg"},
                                 {"img_odd name", "words/misc/odd name (2).jpg"}, {"audio_S", "words/misc/s override.mp3"}}},
               {"media", json::object()}};
  json wordLists = {{"capitalised", {"monday", "santa"}}, {"hardToPicture", {"idea"}}, {"mediumToPicture", {"angry"}},
                    {"adultOnly", {"wine"}}, {"rareForChildren", json::array()}, {"kMedialKeep", {"rocket"}}};
  json voiceList = {"ball", "sun", "lion", "sock"};
  json fixes = {{"ipa_v1", json::array()}, {"tags_v1", {{"wrongTags", json::array()}, {"emptyIpaWords", json::array()}}},
                {"k_medial_v1", {{"keep", {"rocket"}}, {"adultWords", json::array()}}},
                {"typos", {{"cabbag roll", "cabbage roll"}}}};
  // Further files by path. The paths that source() fills from the fields above are written over
  // entries of the same name here.
  std::map<std::string, std::string, std::less<>> extra;

  std::shared_ptr<const ContentSource> source() const {
    auto files = extra;
    files[kSeedDataPath] = seed.dump();
    files["data/word-lists.json"] = wordLists.dump();
    files["data/voice-list.json"] = voiceList.dump();
    files["data/library-fixes.json"] = fixes.dump();
    return std::make_shared<MapContentSource>(std::move(files));
  }
};

struct LibraryHarness {
  // 10:00 UTC, in milliseconds. The clock belongs to the harness and not to the Core, so it keeps
  // its time when start() is called again.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1768471200000);  // 2026-01-15
  std::unique_ptr<Core> core;

  explicit LibraryHarness(const LibraryTree& tree = {}, std::unique_ptr<Store> store = std::make_unique<MemoryStore>()) {
    start(tree, std::move(store));
  }
  void start(const LibraryTree& tree, std::unique_ptr<Store> store) {
    // Sets the time zone for the whole test process, so local times do not depend on the machine.
    setenv("TZ", "UTC", 1);
    CoreConfig config;
    config.store = std::move(store);
    config.clock = clock;
    // A fixed seed makes the random values the same from run to run.
    config.random = std::make_shared<SeededRandom>(3);
    config.content = tree.source();
    core = std::make_unique<Core>(std::move(config));
  }
  template <class F>
  void with(F&& fn) {
    core->withContext([&](Context& ctx) { fn(ctx); });
  }
  json db() {
    json out;
    with([&](Context& ctx) { out = loadDB(ctx); });
    return out;
  }
  // Answers null for an unknown id, which the tests use to check that a picture is not in the
  // library.
  json pictureOf(const std::string& id) {
    const json all = db();
    for (const auto& p : all["pictureLibrary"])
      if (p["id"] == id) return p;
    return nullptr;
  }
};

}  // namespace mw
