/*
 * Turns stored words into the forms used to show, voice and compare them, and ranks pictures by
 * ease. The forms are separate paths: computeDisplayWord uses the lists gathered by displayLists,
 * voiceSlug cleans a picture's word and ends in slugOf, and listWord makes the key that picEaseOf
 * looks up. Lookups use lower-case words, so list entries must be lower case to match.
 * orderByPicEase rearranges the given list in place.
 */
#include "library/words.hpp"

#include <algorithm>
#include <regex>

#include "library/library_content.hpp"
#include "data/therapy_db.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string collapseBlanks(std::string_view s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// File-name leftovers: underscores, a trailing "(2)", trailing digits, doubled blanks.
std::string withoutLeftovers(std::string w) {
  // The order matters: "soup_2 (3)" becomes "soup 2" once the bracket is gone, and only then do
  // its digits stand at the end, giving "soup". A word of digits only comes back empty.
  std::replace(w.begin(), w.end(), '_', ' ');
  static const std::regex paren(R"(\s*\(\d+\)\s*$)");
  w = std::regex_replace(w, paren, "");
  while (!w.empty() && isDigit(w.back())) w.pop_back();
  return collapseBlanks(w);
}

bool isProper(const std::string& w, const DisplayLists& l) {
  return (l.builtInCapitalised && l.builtInCapitalised->count(w)) || l.customCapitalized.count(w);
}

std::string firstUpper(std::string w) {
  if (!w.empty()) w[0] = asciiUpper(std::string_view(w).substr(0, 1))[0];
  return w;
}

std::string capitalisedIfProper(const std::string& w, const DisplayLists& l) { return isProper(w, l) ? firstUpper(w) : w; }

}  // namespace

// A dash waits for the next letter or digit, so "Ice  cream!" gives "ice-cream" with none at the
// end. Letters outside a-z count as separators: "café" gives "caf".
std::string slugOf(std::string_view text) {
  std::string out;
  bool dash = false;
  for (char c : asciiLower(text)) {
    if ((c >= 'a' && c <= 'z') || isDigit(c)) {
      if (dash && !out.empty()) out += '-';
      dash = false;
      out += c;
    } else {
      dash = true;
    }
  }
  return out;
}

std::string voiceSlug(const json& picture) {
  // The type is checked first because value() with a string default throws when the key holds
  // another type, such as null.
  std::string w = picture.value("displayWord", json("")).is_string() ? picture.value("displayWord", "") : "";
  if (trimmed(w).empty()) w = picture.value("word", json("")).is_string() ? picture.value("word", "") : "";
  static const std::regex copy(R"( - copy$)"), paren(R"(\s*\(\d+\))"), trailing(R"((\D)\d+$)");
  // The cuts go from the end inwards: "soup3 (2) - copy" loses " - copy", then " (2)", and only
  // then ends in the digit the last pattern removes. That pattern wants a non-digit before the
  // number, so "12" stays.
  w = std::regex_replace(w, copy, "");
  w = std::regex_replace(w, paren, "");
  w = std::regex_replace(w, trailing, "$1");
  std::replace(w.begin(), w.end(), '_', ' ');
  return slugOf(trimmed(w));
}

std::string listWord(std::string_view word) {
  std::string w = asciiLower(word);
  // Underscores must go before the pattern runs: they count as word characters, so "cat_copy"
  // would not match the whole word copy. "copycat" is left alone.
  std::replace(w.begin(), w.end(), '_', ' ');
  std::replace(w.begin(), w.end(), '-', ' ');
  static const std::regex leftovers(R"(\(\d+\)|\bcopy\b|\d)");
  w = std::regex_replace(w, leftovers, "");
  std::string letters;
  for (char c : w)
    if ((c >= 'a' && c <= 'z') || c == ' ') letters += c;
  return collapseBlanks(letters);
}

DisplayLists displayLists(const LibraryContent& content, const json& db) {
  DisplayLists l;
  // The built-in lists are only pointed to, so content must outlive the result; the clinician's
  // lists are copied.
  l.builtInCapitalised = &content.capitalised;
  l.typos = &content.typos;
  for (const auto& w : listOf(db, "customCapitalized"))
    if (w.is_string()) l.customCapitalized.insert(asciiLower(trimmed(w.get<std::string>())));
  // A blank name is skipped, so the word falls back to its computed form instead of showing
  // nothing. Keys are lowered and trimmed like the word computeDisplayWord looks up; the name
  // itself stays as typed.
  if (auto names = db.find("customDisplayNames"); names != db.end() && names->is_object())
    for (const auto& [w, text] : names->items())
      if (text.is_string() && !trimmed(text.get<std::string>()).empty())
        l.customDisplayNames[asciiLower(trimmed(w))] = text.get<std::string>();
  return l;
}

std::string computeDisplayWord(std::string_view word, const DisplayLists& lists) {
  std::string w = asciiLower(trimmed(word));
  // Each pass only shortens the word or follows the typo table; four passes end any chain.
  for (int pass = 0; pass < 4; ++pass) {
    // Asked before each cleaning, so a choice made for "soup1" wins over one for "soup", while a
    // choice for "soup" alone still covers "soup1".
    if (auto it = lists.customDisplayNames.find(w); it != lists.customDisplayNames.end()) return it->second;
    std::string cleaned = withoutLeftovers(w);
    if (lists.typos)
      if (auto t = lists.typos->find(cleaned); t != lists.typos->end()) cleaned = t->second;
    // Stopping on an empty result keeps a word such as "7", which would otherwise vanish.
    if (cleaned == w || cleaned.empty()) break;
    w = cleaned;
  }
  if (auto dash = w.find('-'); dash != std::string::npos && w.find('-', dash + 1) == std::string::npos &&
                               dash > 0 && w.substr(0, dash) == w.substr(dash + 1))
    return w;  // yo-yo, bye-bye
  // w keeps its dashes beside the spaced form because the capital lists may hold a name either
  // way.
  std::string spaced = w;
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  std::string out;
  size_t start = 0;
  const std::string parts = collapseBlanks(spaced);
  // A name of several words chosen as a whole ("big ben") starts with a capital letter.
  if (parts.find(' ') != std::string::npos && (isProper(w, lists) || isProper(parts, lists)))
    return firstUpper(parts);
  while (start <= parts.size() && !parts.empty()) {
    size_t end = parts.find(' ', start);
    if (end == std::string::npos) end = parts.size();
    if (!out.empty()) out += ' ';
    out += capitalisedIfProper(parts.substr(start, end - start), lists);
    start = end + 1;
  }
  return out;
}

std::string picEaseOf(const json& picture, const LibraryContent& content) {
  if (auto stored = picture.find("picEase"); stored != picture.end() && stored->is_string()) {
    const std::string e = *stored;
    if (e == "easy" || e == "medium" || e == "hard") return e;
  }
  const std::string w = listWord(picture.value("word", json("")).is_string() ? picture.value("word", "") : "");
  // Hard is asked before medium, so a word on both lists is hard. "Dash_2" is looked up as "dash".
  if (content.hardToPicture.count(w)) return "hard";
  static const std::set<std::string, std::less<>> alsoMedium = {"shock", "dash", "guide", "them", "soothe"};
  if (content.mediumToPicture.count(w) || alsoMedium.count(w)) return "medium";
  return "easy";
}

void orderByPicEase(json& pictures, const LibraryContent& content) {
  if (!pictures.is_array()) return;
  auto rank = [&](const json& p) {
    const std::string e = picEaseOf(p, content);
    return e == "easy" ? 0 : e == "medium" ? 1 : 2;
  };
  std::vector<std::pair<int, json>> ranked;
  ranked.reserve(pictures.size());
  // Ranks are worked out once here, not in each comparison. std::move is only a cast, so rank
  // still reads the whole picture.
  for (auto& p : pictures) ranked.emplace_back(rank(p), std::move(p));
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  json out = json::array();
  for (auto& [r, p] : ranked) out.push_back(std::move(p));
  pictures = std::move(out);
}

}  // namespace mw
