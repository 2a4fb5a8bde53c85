#pragma once
// Sound tags: which consonant a picture practises and where in the word it stands.
//   A tag is {sound, position}: sound one of P B T D K G F V TH DH S Z SH ZH H CH J M N NG L R W Y,
//   position initial, medial or final. A picture's tags are its `sounds` list (first = primary);
//   a record without that list is read as the legacy pair [{sound, position}].
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/command.hpp"

namespace mw {

struct SoundTag {
  std::string sound;
  std::string position;
  bool operator==(const SoundTag&) const = default;
};

const std::vector<std::string>& soundLabels();
bool isSoundLabel(std::string_view s);
bool isPosition(std::string_view p);

// Every consonant of a pronunciation as a tag: the first phoneme initial, the last final, the
// rest medial; tʃ and dʒ are one phoneme; r-coloured vowels (ɝ, ɚ) give no R. No duplicates.
std::vector<SoundTag> tagsFromIpa(std::string_view ipa);
// Whether the pronunciation has this tag; any tag fits a picture with no pronunciation yet.
bool tagFitsIpa(const SoundTag& tag, std::string_view ipa);

// A picture's tags as readers see them (the legacy pair when `sounds` is absent).
std::vector<SoundTag> pictureTags(const json& picture);
json tagsToJson(const std::vector<SoundTag>& tags);
// Well-formed tags of a list given by the UI, without duplicates; nothing for a bad element.
std::optional<std::vector<SoundTag>> tagsFromJson(const json& list);
// "S-i K-m L-f".
std::string tagText(const std::vector<SoundTag>& tags);

}  // namespace mw
