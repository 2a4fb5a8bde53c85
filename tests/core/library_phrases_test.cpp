// Phrase pictures: which picture a phrase gets, and the media ids their rows register.
#include <gtest/gtest.h>

#include "library/file_registry.hpp"
#include "library/library_content.hpp"
#include "library/phrase_pictures.hpp"
#include "library_fixture.hpp"

namespace mw {
namespace {

LibraryTree phraseTree() {
  LibraryTree tree;
  auto pattern = [](const char* p, const char* name, const char* file, const char* word) {
    return json{{"pattern", p}, {"name", name}, {"file", file}, {"word", word}};
  };
  tree.extra["data/phrasepics-data.json"] =
      json({{"PATTERNS", {pattern("make the bed", "make_bed", "make-bed.jpg", "bed"),
                          pattern("Hot-Dog", "hot_dog", "hot-dog.jpg", "hot dog"),
                          pattern("the bed", "bed", "bed.jpg", "bed"),
                          pattern("", "empty", "empty.jpg", "nothing"),  // would be found in every text
                          pattern("tap", "tap", "tap.jpg", "tap")}},
            {"PHRASE_PICTURES", {{{"text", "no file yet"}},
                                 {{"text", "Make the bed, please!"}, {"file", "make-the-bed-please.jpg"}},
                                 {{"text", "a hot dog"}, {"file", "a-hot-dog.jpg"}},
                                 {{"text", "Don't pull the dog's tail"}, {"file", "tail.jpg"}}}},
            {"REGISTRY_OVERRIDES", {{"phr_tap", "words/phrase-fix/tap-better.jpg"}}}})
          .dump();
  return tree;
}

json picked(const char* word, const char* imageId) {
  return {{"word", word}, {"imageId", imageId}, {"picEase", "easy"}, {"sounds", json::array()}};
}

TEST(PhrasePictures, TheExactTextFirstThenTheFirstPatternFound) {
  const LibraryContent content = loadLibraryContent(*phraseTree().source());
  const std::pair<const char*, std::optional<json>> cases[] = {
      {"make the bed please", picked("make the bed please", "phr2_2")},  // the exact text wins over its pattern
      {"  MAKE-THE-BED  … please?", picked("  MAKE-THE-BED  … please?", "phr2_2")},
      {"Make the bed now", picked("bed", "phr_make_bed")},  // "the bed" is found too, but later in the table
      {"Jump on the bed", picked("bed", "phr_bed")},
      {"I like hot dogs!", picked("hot dog", "phr_hot_dog")},
      {"a hot dog", picked("a hot dog", "phr2_3")},
      {"Don’t pull the dog’s tail.", picked("Don’t pull the dog’s tail.", "phr2_4")},  // typographic apostrophes
      {"turn on the tap", picked("tap", "phr_tap")},
      {"no file yet", std::nullopt},  // a row without its picture names nothing
      {"wash the cat", std::nullopt},
      {"?!", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(phrasePictureFor(content, text), expected) << text;
}

TEST(PhrasePictures, RegisterTheirIdsBeforeTheOverrides) {
  const FileRegistry reg = buildFileRegistry(*phraseTree().source());
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"phr_make_bed", "words/phrase-fix/make-bed.jpg"},
      {"phr_hot_dog", "words/phrase-fix/hot-dog.jpg"},
      {"phr_tap", "words/phrase-fix/tap-better.jpg"},  // the overrides come last
      {"phr_empty", std::nullopt},
      {"phr2_1", std::nullopt},  // its row has no file, yet it keeps its number
      {"phr2_2", "words/phrase-fix-2/make-the-bed-please.jpg"},
      {"phr2_3", "words/phrase-fix-2/a-hot-dog.jpg"},
      {"img_ball", "words/stops-b/ball.jpg"},  // the seed's entries stay
  };
  for (const auto& [id, path] : cases) {
    auto it = reg.find(id);
    EXPECT_EQ(it == reg.end() ? std::nullopt : std::optional(it->second), path) << id;
  }
}

}  // namespace
}  // namespace mw
