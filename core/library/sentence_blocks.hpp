#pragma once
// A block of sentences for one sound: ten of the sound's recorded sentences in random order.
// An adult client hears the adult sentences first; when the sound has fewer than ten of those,
// general sentences (none repeated) fill the block. A sound without sentences uses the /s/ bank.
#include <string>
#include <vector>

namespace mw {

struct LibraryContent;
class Random;

inline constexpr size_t kSentenceBlock = 10;

// The sentence texts of the block (each says itself through the sentence banks).
std::vector<std::string> generateSentences(const LibraryContent& content, const std::string& sound, bool adult,
                                           Random& random);

}  // namespace mw
