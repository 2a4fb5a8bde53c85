// A block of sentences: an adult client's own sentences first, general ones to fill up to ten,
// nothing twice, and the /s/ bank for a sound without sentences.
#include <gtest/gtest.h>

#include <set>

#include "command/command.hpp"
#include "library/library_content.hpp"
#include "library/sentence_blocks.hpp"
#include "util/random.hpp"

namespace mw {
namespace {

json rows(const std::string& prefix, int n) {
  json out = json::array();
  for (int i = 1; i <= n; ++i) out.push_back({prefix + " " + std::to_string(i) + ".", prefix + std::to_string(i) + ".mp3"});
  return out;
}

LibraryContent banks(int adultP) {
  LibraryContent c;
  c.audioBanks = {{"SENTENCE_BANK", {{"P", rows("p", 12)}, {"S", rows("s", 12)}}},
                  {"ADULT_SENTENCE_BANK", {{"P", rows("adult p", adultP)}}}};
  // One sentence is in both banks: it must not come twice.
  c.audioBanks["SENTENCE_BANK"]["P"][0] = {"adult p 1.", "adult-p-1.mp3"};
  return c;
}

int countPrefix(const std::vector<std::string>& block, const std::string& prefix) {
  int n = 0;
  for (const auto& s : block) n += s.rfind(prefix, 0) == 0;
  return n;
}

TEST(SentenceBlock, AdultSentencesFirstThenGeneralOnesFillTheBlock) {
  struct Case {
    int adultSentences;
    bool adult;
    int wantAdult;
  };
  for (const Case c : {Case{7, true, 7}, Case{10, true, 10}, Case{12, true, 10}, Case{7, false, 1}}) {
    SeededRandom random(11);
    const auto block = generateSentences(banks(c.adultSentences), "P", c.adult, random);
    SCOPED_TRACE(std::to_string(c.adultSentences) + (c.adult ? " adult" : " child"));
    ASSERT_EQ(block.size(), kSentenceBlock);
    EXPECT_EQ(std::set<std::string>(block.begin(), block.end()).size(), block.size()) << "no sentence twice";
    if (c.adult) {
      EXPECT_EQ(countPrefix(block, "adult p"), c.wantAdult);
      for (int i = 0; i < c.wantAdult; ++i) EXPECT_EQ(block[i].rfind("adult p", 0), 0u) << "adult sentences come first";
    } else {
      EXPECT_LE(countPrefix(block, "adult p"), 1) << "a child hears only the general bank";
    }
  }
}

TEST(SentenceBlock, ASoundWithoutSentencesUsesTheSBank) {
  SeededRandom random(5);
  const auto block = generateSentences(banks(0), "ZH", false, random);
  ASSERT_EQ(block.size(), kSentenceBlock);
  EXPECT_EQ(countPrefix(block, "s "), 10);
}

}  // namespace
}  // namespace mw
