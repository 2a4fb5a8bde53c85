// Display words, sound tags from pronunciations and picture ease: the rules every screen shows.
#include <gtest/gtest.h>

#include "library/library_content.hpp"
#include "library/sound_tags.hpp"
#include "library/words.hpp"

namespace mw {
namespace {

// Supplies small word lists for testing the rules that turn a picture's raw word and IPA into what
// is shown and sorted: display word, sound tags, picture ease and voice slug. The display rules
// first combine these lists with the clinician's choices from a database, then clean the word and
// look it up. Tags are derived from the IPA alone, and ease uses a stored value before it turns to
// the lists. The tests call these functions directly on small values, so no store or command layer
// is involved.
LibraryContent lists() {
  LibraryContent c;
  c.capitalised = {"monday", "santa", "mom"};
  c.typos = {{"cabbag roll", "cabbage roll"}};
  c.hardToPicture = {"idea", "above"};
  c.mediumToPicture = {"angry"};
  return c;
}

TEST(DisplayWord, CleansFileNameLeftoversAndCapitalisesProperNouns) {
  const LibraryContent c = lists();
  // An empty database means no clinician choices, which leaves the built-in lists to decide.
  DisplayLists l = displayLists(c, json::object());
  // Cleaning comes before capitalising: "mom_and_me (3)" loses its number and underscores, and
  // then its first word, mom, is found in the list, giving "Mom and me". A hyphen becomes a space
  // in ice-cream but stays in doubled words such as yo-yo.
  const std::pair<const char*, const char*> cases[] = {
      {"knife_sharpener", "knife sharpener"}, {"soup1", "soup"},       {"font (2)", "font"},
      {"yo-yo", "yo-yo"},                     {"bye-bye", "bye-bye"},  {"monday", "Monday"},
      {"  Monday ", "Monday"},                {"ice-cream", "ice cream"}, {"santa-hat", "Santa hat"},
      {"cabbag roll", "cabbage roll"},        {"mom_and_me (3)", "Mom and me"}, {"measuring -cup", "measuring cup"},
      {"7", "7"},  // all digits: nothing would be left, so the word stays
  };
  for (const auto& [word, shown] : cases) EXPECT_EQ(computeDisplayWord(word, l), shown) << word;
}

TEST(DisplayWord, TheClinicianChoicesWinAndApplyToTheCleanedWord) {
  const LibraryContent c = lists();
  const json db = {{"customCapitalized", {"rover", "big ben"}}, {"customDisplayNames", {{"soup", "Soup!"}, {"tv", "TV"}}}};
  DisplayLists l = displayLists(c, db);
  EXPECT_EQ(computeDisplayWord("rover", l), "Rover");
  EXPECT_EQ(computeDisplayWord("big ben", l), "Big ben") << "a name of two words chosen as a whole";
  // Cleaning turns big_ben2 into "big ben", which matches the chosen name as a whole. Only its
  // first letter is raised, so ben stays small.
  EXPECT_EQ(computeDisplayWord("big_ben2", l), "Big ben") << "also once cleaned";
  EXPECT_EQ(computeDisplayWord("big-ben", l), "Big ben");
  EXPECT_EQ(computeDisplayWord("tv", l), "TV");
  EXPECT_EQ(computeDisplayWord("soup2", l), "Soup!") << "the custom text of the cleaned word";
}

// Builds an expected tag list. Order counts, since the vectors are compared element by element.
std::vector<SoundTag> T(std::initializer_list<std::pair<const char*, const char*>> l) {
  std::vector<SoundTag> out;
  for (const auto& [s, p] : l) out.push_back({s, p});
  return out;
}

TEST(TagsFromIpa, ConsonantsWithTheirPlaceInTheWord) {
  // Vowels give no tag but still decide the place: the second P of pæpə is medial because a vowel
  // follows it. In ˈpɑp.kɔɹn the R is medial because N comes after it, and the stress mark and the
  // dot give no tags.
  const std::pair<const char*, std::vector<SoundTag>> cases[] = {
      {"bɑl", T({{"B", "initial"}, {"L", "final"}})},
      {"wɔtɚ", T({{"W", "initial"}, {"T", "medial"}})},  // ɚ is a vowel: no final R
      {"ˈfɑ.ðɚ", T({{"F", "initial"}, {"DH", "medial"}})},
      {"tʃɪp", T({{"CH", "initial"}, {"P", "final"}})},  // tʃ is one phoneme
      {"dʒæm", T({{"J", "initial"}, {"M", "final"}})},
      {"wɑtʃ", T({{"W", "initial"}, {"CH", "final"}})},
      {"ɹɛd", T({{"R", "initial"}, {"D", "final"}})},
      {"red", T({{"R", "initial"}, {"D", "final"}})},  // r written as ɹ
      {"ɡoʊ", T({{"G", "initial"}})},                  // the IPA ɡ as g
      {"pæpə", T({{"P", "initial"}, {"P", "medial"}})},
      {"ˈpɑp.kɔɹn", T({{"P", "initial"}, {"P", "medial"}, {"K", "medial"}, {"R", "medial"}, {"N", "final"}})},
      {"haʊs", T({{"H", "initial"}, {"S", "final"}})},
      {"", {}},
  };
  for (const auto& [ipa, tags] : cases) EXPECT_EQ(tagsFromIpa(ipa), tags) << ipa;
}

TEST(TagFitsIpa, OnlyTagsThePronunciationHas) {
  // A tag must match in both sound and place, so the L of bɑl fits as final and is refused as
  // initial.
  EXPECT_TRUE(tagFitsIpa({"L", "final"}, "bɑl"));
  EXPECT_FALSE(tagFitsIpa({"L", "initial"}, "bɑl"));
  EXPECT_FALSE(tagFitsIpa({"R", "final"}, "wɔtɚ"));
  EXPECT_TRUE(tagFitsIpa({"R", "final"}, "")) << "a picture with no IPA yet rejects nothing";
}

TEST(PicEase, StoredWinsThenListsAndHardToPictureGoesLast) {
  const LibraryContent c = lists();
  EXPECT_EQ(picEaseOf({{"word", "idea"}}, c), "hard");
  // The "(2)" is cleaned off before the lookup, so this word still finds angry in the medium list.
  EXPECT_EQ(picEaseOf({{"word", "angry (2)"}}, c), "medium");
  EXPECT_EQ(picEaseOf({{"word", "shock"}}, c), "medium");
  EXPECT_EQ(picEaseOf({{"word", "ball"}}, c), "easy");
  EXPECT_EQ(picEaseOf({{"word", "idea"}, {"picEase", "easy"}}, c), "easy");

  json list = json::array({{{"word", "idea"}}, {{"word", "cat"}}, {{"word", "angry"}}, {{"word", "above"}},
                           {{"word", "dog"}}, {{"word", "ball"}, {"picEase", "hard"}}});
  // Sorting is by ease alone and keeps the earlier order within a group. Easy gives cat and dog,
  // medium gives angry, and hard gives idea, above and ball, the last through its stored value.
  orderByPicEase(list, c);
  std::vector<std::string> order;
  for (const auto& p : list) order.push_back(p["word"]);
  EXPECT_EQ(order, (std::vector<std::string>{"cat", "dog", "angry", "idea", "above", "ball"}));
}

TEST(VoiceSlug, FromTheDisplayWordWithoutLeftovers) {
  // The display word is used when there is one, and the plain word otherwise. No word lists are
  // passed in, so the spelling "cabbag" is carried into the slug uncorrected.
  const std::pair<json, const char*> cases[] = {
      {{{"word", "ice_cream"}}, "ice-cream"},
      {{{"word", "x"}, {"displayWord", "Teddy Bear"}}, "teddy-bear"},
      {{{"word", "soup2"}}, "soup"},
      {{{"word", "cup (2)"}}, "cup"},
      {{{"word", "hat - copy"}}, "hat"},
      {{{"word", "cabbag roll"}}, "cabbag-roll"},
  };
  for (const auto& [p, slug] : cases) EXPECT_EQ(voiceSlug(p), slug) << p.dump();
}

}  // namespace
}  // namespace mw
