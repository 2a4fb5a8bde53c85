/*
 * Draws a random block of texts for one sound from the content's banks. The texts are copied out
 * of the bank, shuffled and then cut to the block size, so the cut takes a random choice and not
 * the first rows. Sentences for adults are put together from two banks, each shuffled on its own
 * so that the adult ones stay in front.
 */
#include "library/sentence_blocks.hpp"

#include <algorithm>

#include "command/command.hpp"
#include "library/library_content.hpp"
#include "util/random.hpp"

namespace mw {
namespace {

// The texts of one bank for one sound, falling back to the /s/ texts.
std::vector<std::string> bankTexts(const json& banks, const char* bank, const std::string& sound) {
  auto b = banks.find(bank);
  if (b == banks.end() || !b->is_object()) return {};
  auto rows = b->find(sound);
  // The fallback covers a sound that is missing, is not a list or has an empty list, and it is
  // decided separately for each bank.
  if (rows == b->end() || !rows->is_array() || rows->empty()) rows = b->find("S");
  std::vector<std::string> out;
  if (rows == b->end() || !rows->is_array()) return out;
  for (const auto& row : *rows)
    if (row.is_array() && !row.empty() && row[0].is_string()) out.push_back(row[0].get<std::string>());
  return out;
}

void shuffle(std::vector<std::string>& v, Random& random) {
  // Walks from the back and swaps each place with one at or before it, so below(i) must give an
  // index under i. Lists of none or one are left alone.
  for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[random.below(static_cast<uint32_t>(i))]);
}

}  // namespace

std::vector<std::string> generatePhrases(const LibraryContent& content, const std::string& sound, Random& random) {
  std::vector<std::string> block = bankTexts(content.audioBanks, "PHRASE_BANK", sound);
  shuffle(block, random);
  if (block.size() > kSentenceBlock) block.resize(kSentenceBlock);
  return block;
}

std::vector<std::string> generateSentences(const LibraryContent& content, const std::string& sound, bool adult,
                                           Random& random) {
  std::vector<std::string> block;
  if (adult) {
    block = bankTexts(content.audioBanks, "ADULT_SENTENCE_BANK", sound);
    shuffle(block, random);
  }
  if (block.size() < kSentenceBlock) {
    std::vector<std::string> general = bankTexts(content.audioBanks, "SENTENCE_BANK", sound);
    shuffle(general, random);
    // With 4 adult sentences and 20 general ones, one of them a repeat, the block grows to 23 and
    // is cut to the 4 adult and 6 general ones.
    for (auto& s : general)
      if (std::find(block.begin(), block.end(), s) == block.end()) block.push_back(std::move(s));
  }
  if (block.size() > kSentenceBlock) block.resize(kSentenceBlock);
  return block;
}

}  // namespace mw
