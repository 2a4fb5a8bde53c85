/*
 * Works with sound tags, which pair a consonant label with a position in the word. IPA text is
 * cleaned, split into phonemes and matched against the consonant table to get tags, and those tags
 * serve both for suggestions and for checking a given tag. The other functions move tags between
 * picture records, JSON and short text. Stored pictures are read leniently, while tags that come
 * in as a JSON list are checked strictly.
 */
#include "library/sound_tags.hpp"

#include <algorithm>
#include <map>

#include "util/text.hpp"

namespace mw {
namespace {

// The labels here are the same 24 as in soundLabels, so tags from the IPA also pass tagsFromJson.
// A new sound has to be added in both places.
const std::map<std::u32string, std::string>& consonants() {
  static const std::map<std::u32string, std::string> m = {
      {U"p", "P"}, {U"b", "B"}, {U"t", "T"}, {U"d", "D"}, {U"k", "K"}, {U"g", "G"}, {U"f", "F"}, {U"v", "V"},
      {U"θ", "TH"}, {U"ð", "DH"}, {U"s", "S"}, {U"z", "Z"}, {U"ʃ", "SH"}, {U"ʒ", "ZH"}, {U"h", "H"},
      {U"tʃ", "CH"}, {U"dʒ", "J"}, {U"m", "M"}, {U"n", "N"}, {U"ŋ", "NG"}, {U"l", "L"}, {U"ɹ", "R"},
      {U"w", "W"}, {U"j", "Y"}};
  return m;
}

// These marks must go before positions are counted: in "ˈsʌn" the stress mark would otherwise come
// first and S would be medial.
bool dropped(char32_t c) {
  // stress and length marks, syllable dots, dashes, quotes standing in for stress, blanks
  return c == U'ˈ' || c == U'ˌ' || c == U'ː' || c == U'ˑ' || c == U'.' || c == U'-' || c == U'\'' || isWhiteSpace(c);
}

std::vector<std::u32string> phonemes(std::string_view ipa) {
  std::u32string s;
  for (char32_t c : codePoints(ipa)) {
    if (c >= U'A' && c <= U'Z') c += 32;
    if (dropped(c)) continue;
    // Two spellings are brought to the one the consonant table uses, the IPA letter ɡ to a plain g
    // and r to ɹ; without this they would find no entry.
    if (c == U'ɡ') c = U'g';
    if (c == U'r') c = U'ɹ';
    s.push_back(c);
  }
  std::vector<std::u32string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A t before ʃ or a d before ʒ is one phoneme, so both characters are taken and the second is
    // skipped. "tʃɪp" becomes three phonemes, not four.
    if ((s[i] == U't' || s[i] == U'd') && i + 1 < s.size() && s[i + 1] == (s[i] == U't' ? U'ʃ' : U'ʒ')) {
      out.push_back(s.substr(i, 2));
      ++i;
    } else {
      out.emplace_back(1, s[i]);
    }
  }
  return out;
}

}  // namespace

const std::vector<std::string>& soundLabels() {
  static const std::vector<std::string> labels = {"P", "B", "T",  "D", "K", "G", "F",  "V", "TH", "DH", "S", "Z",
                                                  "SH", "ZH", "H", "CH", "J", "M", "N", "NG", "L", "R", "W", "Y"};
  return labels;
}

bool isSoundLabel(std::string_view s) {
  const auto& l = soundLabels();
  return std::find(l.begin(), l.end(), s) != l.end();
}

bool isPosition(std::string_view p) { return p == "initial" || p == "medial" || p == "final"; }

std::vector<SoundTag> tagsFromIpa(std::string_view ipa) {
  const auto ph = phonemes(ipa);
  std::vector<SoundTag> tags;
  for (size_t i = 0; i < ph.size(); ++i) {
    auto it = consonants().find(ph[i]);
    if (it == consonants().end()) continue;
    // Vowels give no tag but still count as places: "tʃɪp" gives CH-initial and P-final, and "su"
    // gives S-initial and no final. A lone phoneme is initial.
    SoundTag tag{it->second, i == 0 ? "initial" : i + 1 == ph.size() ? "final" : "medial"};
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  }
  return tags;
}

bool tagFitsIpa(const SoundTag& tag, std::string_view ipa) {
  // Without an IPA there is nothing to compare with, so no tag is marked as unfitting.
  if (trimmed(ipa).empty()) return true;
  const auto tags = tagsFromIpa(ipa);
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The picture must be a JSON object. A sounds list decides alone, even when it is empty; the
// single sound and position are used only when there is no such list. Incomplete entries are
// skipped and labels are not checked.
std::vector<SoundTag> pictureTags(const json& p) {
  std::vector<SoundTag> tags;
  auto it = p.find("sounds");
  if (it != p.end() && it->is_array()) {
    for (const auto& t : *it)
      if (t.is_object() && t.value("sound", json()).is_string() && t.value("position", json()).is_string())
        tags.push_back({t["sound"], t["position"]});
    return tags;
  }
  if (p.value("sound", json()).is_string() && p.value("position", json()).is_string())
    tags.push_back({p["sound"], p["position"]});
  return tags;
}

json tagsToJson(const std::vector<SoundTag>& tags) {
  json out = json::array();
  for (const auto& t : tags) out.push_back({{"sound", t.sound}, {"position", t.position}});
  return out;
}

// Nothing is returned as soon as one entry is malformed or unknown, which differs from an empty
// list, a valid answer with no tags. Repeated tags are kept once, in the order they first appear.
std::optional<std::vector<SoundTag>> tagsFromJson(const json& list) {
  if (!list.is_array()) return std::nullopt;
  std::vector<SoundTag> tags;
  for (const auto& t : list) {
    if (!t.is_object() || !t.value("sound", json()).is_string() || !t.value("position", json()).is_string())
      return std::nullopt;
    SoundTag tag{t["sound"], t["position"]};
    if (!isSoundLabel(tag.sound) || !isPosition(tag.position)) return std::nullopt;
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
  }
  return tags;
}

// S-initial and T-final become "S-i T-f"; one letter is enough because the three positions begin
// differently. No tags give an empty text.
std::string tagText(const std::vector<SoundTag>& tags) {
  std::string out;
  for (const auto& t : tags) {
    if (!out.empty()) out += ' ';
    out += t.sound + "-" + t.position.substr(0, 1);
  }
  return out;
}

}  // namespace mw
