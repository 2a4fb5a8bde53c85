// The file registry and the media lookup: which file a media id names.
#include <gtest/gtest.h>

#include "library/file_registry.hpp"
#include "library/media_lookup.hpp"
#include "library_fixture.hpp"
#include "data/media_store.hpp"

namespace mw {
namespace {

// Checks where a media id leads, first through the registry built from the library's data files
// and then through a lookup that adds path rules and the stored values. The registry test fills a
// LibraryTree with small data files before it builds from the tree's source, so every id it
// expects comes from the tree. The lookup test needs a Context, because its last step reads the
// store. The final test passes a registry straight to builtInMediaPath and needs neither files nor
// a store.
TEST(FileRegistry, EveryFamilyInItsOrderOverridesLast) {
  LibraryTree tree;
  tree.extra["data/audio-data.json"] = json({{"WORD_AUDIO_FILES", {"lion_audio.mp3"}}}).dump();
  // One NEW_PICTURES row yields two ids, np_i_robot-arm for the picture and np_a_robot-arm for the
  // recording, both from "Robot Arm" turned into robot-arm.
  tree.extra["data/newpics-data.json"] =
      json({{"NEW_PICTURES", {{{"word", "Robot Arm"}, {"ipa", "ɹoʊbɑt"}}}}, {"THIN_STEP_PICTURES", {{{"word", "zip"}}}},
            {"TEST_PICTURES", {{{"word", "castle"}}, {{"word", "ball"}}}}})
          .dump();
  tree.extra["data/minpairs-data.json"] = json({{"MINPAIR_PICS", {"bear"}}}).dump();
  tree.extra["data/phrasepics-data.json"] = json({{"REGISTRY_OVERRIDES", {{"img_ball", "words/phrase-fix/ball2.jpg"}}}}).dump();
  const FileRegistry reg = buildFileRegistry(*tree.source());
  const std::pair<const char*, const char*> cases[] = {
      {"img_sun", "words/fricatives-s/sun.jpg"},
      {"wv6_lion", "words-v6/lion.mp3"},
      {"wa_lion", "words-audio/lion_audio.mp3"},
      {"np_i_robot-arm", "words/new-2026-11/robot-arm.jpg"},
      {"np_a_robot-arm", "words-v6/robot-arm.mp3"},
      {"tp_i_zip", "words/thin-steps/zip.jpg"},
      {"img_tl_castle", "baseline/castle.jpg"},
      {"wv6_castle", "ear-training/words/castle.mp3"},  // a test picture borrowing another recording
      {"wv6_ball", "words-v6/ball.mp3"},                // the voice list's own recording is kept
      {"mpp_bear", "minimal-pairs/pics/bear.jpg"},
      {"img_ball", "words/phrase-fix/ball2.jpg"},  // the override replaces the seed's entry
  };
  for (const auto& [id, path] : cases) {
    auto it = reg.find(id);
    // A missing id has to end the test here, since the next line reads through the iterator.
    ASSERT_NE(it, reg.end()) << id;
    EXPECT_EQ(it->second, path) << id;
  }
}

TEST(MediaLookup, RegistryFirstThenThePathRulesThenTheStore) {
  LibraryHarness h;
  h.with([](Context& ctx) {
    // This id has no registry entry and fits no path rule, so its value can come back only from
    // the store. The img_sun value saved next is there to be passed over.
    ASSERT_TRUE(saveImageBlob(ctx, "audio_mk3x9a2b", "data:audio/mpeg;base64,AAAA"));
    ASSERT_TRUE(saveImageBlob(ctx, "img_sun", "data:image/jpeg;base64,BBBB"));
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"img_ball", "dev-pictures/words/stops-b/ball.jpg"},
        {"img_odd name", "dev-pictures/words/misc/odd%20name%20(2).jpg"},  // each segment encoded
        {"img_sun", "dev-pictures/words/fricatives-s/sun.jpg"},  // a registry entry wins over a stored value
        {"audio_S", "dev-pictures/words/misc/s%20override.mp3"},  // ... and over the isolation rule
        {"audio_SH", "dev-pictures/isolation/audio_SH.mp3"},
        {"audio_K", "dev-pictures/isolation/audio_K.mp3"},
        {"audio_mk3x9a2b", "data:audio/mpeg;base64,AAAA"},  // an uploaded sound is in the store
        {"audio_SHH", std::nullopt},
        {"iso_static_R_bunched", "dev-pictures/isolation/iso_static_R_bunched.jpg"},
        {"iso_gif_S", "dev-pictures/isolation/iso_gif_S.gif"},
        {"P-story-TheHappyPuppy", "dev-pictures/story/P-story-TheHappyPuppy.jpg"},
        {"S-story-Sam's Big Day", "dev-pictures/story/S-story-Sam's%20Big%20Day.jpg"},
        {"../../x-story-y", "dev-pictures/story/..%2F..%2Fx-story-y.jpg"},  // one segment: it stays in story/
        {"img_never_stored", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(getImageBlob(ctx, id), expected) << id;
  });
}

TEST(MediaLookup, ARegisteredPathThatLeavesTheTreeNamesNothing) {
  // The first path climbs two levels from inside words/ and so ends one level above the root. The
  // second has an empty segment between its slashes. Being registered does not exempt a path from
  // these checks.
  FileRegistry reg = {{"img_bad", "words/../../etc/passwd"}, {"img_empty", "words//x.jpg"}};
  EXPECT_EQ(builtInMediaPath(reg, "img_bad"), std::nullopt);
  EXPECT_EQ(builtInMediaPath(reg, "img_empty"), std::nullopt);
}

}  // namespace
}  // namespace mw
