// The Library's filtered list, the names review list and refreshDisplayWords over a library of
// 2,100 pictures (the size of the built-in library with every picture the fixes add).
#include <benchmark/benchmark.h>

#include "library/lib_fixes.hpp"
#include "library/library_content.hpp"
#include "library/library_view.hpp"
#include "library/names_review.hpp"
#include "library/sound_tags.hpp"

namespace {

using mw::json;

// The library size also serves as the item count per round, so items per second means pictures
// gone through, not pictures found.
constexpr int kPictures = 2100;

// Pairs each stem with the IPA text at the same index, so both arrays must keep ten entries in the
// same order. The stems mix underscores, hyphens, digits and brackets.
json makeLibrary() {
  const char* stems[] = {"sun", "soup1", "knife_sharpener", "yo-yo", "monday", "ice-cream", "font (2)", "lion",
                         "rocket", "teddy bear"};
  const char* ipas[] = {"sʌn", "sup", "naɪfʃɑɹpənɚ", "joʊjoʊ", "mʌndeɪ", "aɪskɹim", "fɑnt", "laɪən", "ɹɑkət", "tɛdibɛɹ"};
  json lib = json::array();
  for (int i = 0; i < kPictures; ++i) {
    const std::string ipa = ipas[i % 10];
    lib.push_back({{"id", "pic_" + std::to_string(i)},
                   {"word", std::string(stems[i % 10]) + (i % 7 == 0 ? "" : std::to_string(i % 3))},
                   {"ipa", ipa},
                   {"sounds", mw::tagsToJson(mw::tagsFromIpa(ipa))},
                   {"vocab", i % 9 == 0 ? "adult" : "child"},
                   {"active", i % 13 != 0},
                   {"difficulty", "easy"}});
  }
  return lib;
}

// A small stand-alone content set: "monday" is both a stem and a capitalised word, so some
// pictures meet that list.
mw::LibraryContent content() {
  mw::LibraryContent c;
  for (const char* w : {"monday", "tuesday", "santa", "mom", "dad", "london", "paris", "christmas"}) c.capitalised.insert(w);
  c.typos = {{"cabbag roll", "cabbage roll"}};
  return c;
}

// Runs with the sound, position and vocab fields of the filter filled in, against the unfiltered
// run below.
void BM_LibraryList_SoundAndPosition(benchmark::State& state) {
  const json lib = makeLibrary();
  const mw::LibraryFilter f{"S", "final", "child", "in", ""};
  for (auto _ : state) benchmark::DoNotOptimize(mw::libraryList(lib, f));
  state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_LibraryList_SoundAndPosition)->Unit(benchmark::kMillisecond);

void BM_LibraryList_All(benchmark::State& state) {
  const json lib = makeLibrary();
  for (auto _ : state) benchmark::DoNotOptimize(mw::libraryList(lib, {}));
  state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_LibraryList_All)->Unit(benchmark::kMillisecond);

// Every distinct word, the first 300 with their previews, as the screen asks after each change.
void BM_NamesReviewList(benchmark::State& state) {
  const mw::LibraryContent c = content();
  json lib = makeLibrary();
  // Adding the index makes all 2,100 words distinct, where makeLibrary alone gives 40.
  for (int i = 0; i < kPictures; ++i) lib[i]["word"] = lib[i]["word"].get<std::string>() + " " + std::to_string(i);
  const json db = {{"pictureLibrary", lib}, {"customCapitalized", {"rover"}}, {"customDisplayNames", {{"tv", "TV"}}}};
  // The edits name words that really exist after the renaming: picture 0 is "sun 0" and picture 7
  // is "lion 7", as multiples of seven carry no extra digit. Changing the stems or the suffix rule
  // would leave these edits pointing at nothing.
  const json args = {{"edits", {{"lion 7", {{"capitalised", true}}}, {"sun 0", {{"custom", "Sunny"}}}}}};
  for (auto _ : state) benchmark::DoNotOptimize(mw::namesReviewList(db, c, args));
  state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_NamesReviewList)->Unit(benchmark::kMillisecond);

void BM_RefreshDisplayWords(benchmark::State& state) {
  const mw::LibraryContent c = content();
  json db = {{"pictureLibrary", makeLibrary()},
             {"customCapitalized", {"rover"}},
             {"customDisplayNames", {{"tv", "TV"}}}};
  for (auto _ : state) {
    state.PauseTiming();
    // Blanks the display words with the clock stopped, so every round starts from the same state
    // and does not find the words filled in by the round before.
    for (auto& p : db["pictureLibrary"]) p["displayWord"] = "";
    state.ResumeTiming();
    benchmark::DoNotOptimize(mw::refreshDisplayWords(db, c));
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
}
BENCHMARK(BM_RefreshDisplayWords)->Unit(benchmark::kMillisecond);

}  // namespace
