/*
 * Turns target sound labels into the text shown for them and rules out word positions that English
 * does not use.
 */
#include "therapy/sounds.hpp"

#include <array>
#include <utility>

#include "util/text.hpp"

namespace mw {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kIpa{{
    {"P", "p"},  {"B", "b"}, {"T", "t"},  {"D", "d"},  {"K", "k"},  {"G", "ɡ"},  {"F", "f"},  {"V", "v"},
    {"TH", "θ"}, {"DH", "ð"}, {"S", "s"}, {"Z", "z"},  {"SH", "ʃ"}, {"ZH", "ʒ"}, {"H", "h"},  {"CH", "tʃ"},
    {"J", "dʒ"}, {"M", "m"}, {"N", "n"},  {"NG", "ŋ"}, {"L", "l"},  {"R", "ɹ"},  {"W", "w"},  {"Y", "j"},
}};

}  // namespace

std::string soundIpa(std::string_view sound) {
  // Labels match exactly, in capitals: "SH" gives /ʃ/, while "sh" is not found and comes back as
  // /sh/.
  for (const auto& [label, ipa] : kIpa)
    if (label == sound) return "/" + std::string(ipa) + "/";
  return "/" + std::string(sound) + "/";
}

std::string soundLower(std::string_view sound) { return asciiLower(sound); }

// Only these two positions are restricted; any other text, even an empty one, counts as possible.
bool positionPossible(std::string_view sound, std::string_view position) {
  if (position == "initial") return sound != "ZH" && sound != "NG";
  if (position == "final") return sound != "H" && sound != "W" && sound != "Y";
  return true;
}

}  // namespace mw
