#pragma once
// Blocks of phrases and of sentences for one sound. Phrases: the sound's phrases in random order,
// the first ten. Sentences: ten of the sound's recorded sentences in random order; an adult
// client hears the adult sentences first, and when the sound has fewer than ten of those,
// general sentences (none repeated) fill the block. A sound without a bank uses the /s/ bank.
#include <string>
#include <vector>

namespace mw {

struct LibraryContent;
class Random;

inline constexpr size_t kSentenceBlock = 10;

// A block of phrases: the sound's phrases shuffled, the first ten.
std::vector<std::string> generatePhrases(const LibraryContent& content, const std::string& sound, Random& random);
// The sentence texts of the block (each says itself through the sentence banks).
std::vector<std::string> generateSentences(const LibraryContent& content, const std::string& sound, bool adult,
                                           Random& random);

}  // namespace mw
