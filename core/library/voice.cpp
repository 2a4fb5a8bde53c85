/*
 * Chooses the recording to play for an item and keeps the two stored lists of what could not be
 * played. recordingFor branches on the item's kind, asks the private helpers for a path and hands
 * the item's text to noteVoiceMissing when it ends without one. Files of the content tree are
 * tried with a read before their path is returned, while picture sounds go through getImageBlob.
 * noteMissingAudio is separate and counts reports of failed loads. Both lists are read whole
 * through storedJson, changed and written back with setItem.
 */
#include "library/voice.hpp"

#include <algorithm>
#include <cstring>

#include "command/context.hpp"
#include "library/file_registry.hpp"
#include "library/library_content.hpp"
#include "library/media_lookup.hpp"
#include "library/sound_tags.hpp"
#include "library/words.hpp"
#include "data/media_store.hpp"
#include "data/therapy_db.hpp"
#include "util/clock.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The fallback also sets the expected type: text that does not parse, or an object where a list is
// expected, gives the fallback instead of an exception, so a damaged list starts again.
json storedJson(Context& ctx, const char* key, json fallback) {
  auto s = ctx.store().getItem(key);
  if (!s) return fallback;
  json j = json::parse(*s, nullptr, false);
  return j.is_discarded() || j.type() != fallback.type() ? fallback : j;
}

// A built-in file that exists in the tree, as the page loads it.
std::optional<std::string> existing(Context& ctx, const std::string& folder, std::string_view file) {
  if (file.empty()) return std::nullopt;
  // The tree is read by the plain file name, but the returned path has it URI-encoded, so the two
  // strings must not be swapped.
  const std::string rel = folder + "/" + std::string(file);
  if (!ctx.content().read(rel)) return std::nullopt;
  return folder + "/" + uriSegment(file);
}

// The text must equal the bank's text exactly, case included. A phrase found in two banks plays
// from the first one, in the order below, whose file exists.
std::optional<std::string> bankPath(Context& ctx, const std::string& said) {
  const json& banks = libraryContent(ctx).audioBanks;
  static const std::pair<const char*, const char*> kBanks[] = {
      {"PHRASE_BANK", "dev-pictures/phrases"}, {"SENTENCE_BANK", "dev-pictures/sentences"},
      {"ADULT_SENTENCE_BANK", "dev-pictures/adult-sentences"}};
  for (const auto& [bank, folder] : kBanks) {
    auto b = banks.find(bank);
    if (b == banks.end() || !b->is_object()) continue;
    for (const auto& [sound, rows] : b->items()) {
      if (!rows.is_array()) continue;
      for (const auto& row : rows)
        if (row.is_array() && row.size() == 2 && row[0] == said && row[1].is_string())
          // A bank row whose file is not in the tree falls through to the syllable rule.
          if (auto path = existing(ctx, folder, row[1].get<std::string>())) return path;
    }
  }
  return std::nullopt;
}

std::optional<std::string> syllablePath(Context& ctx, const std::string& said) {
  // A syllable text may name its list folder ("tv/b-aa"); each part is one segment.
  std::string rel, encoded;
  const std::string lower = asciiLower(trimmed(said));
  size_t start = 0;
  while (start <= lower.size()) {
    size_t end = lower.find('/', start);
    if (end == std::string::npos) end = lower.size();
    const std::string seg = lower.substr(start, end - start);
    // An empty part means empty text or a leading, doubled or trailing slash: "tv/" gives "tv" and
    // then an empty part. Dot parts are refused because they would step to another folder.
    if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
    rel += (rel.empty() ? "" : "/") + seg;
    encoded += (encoded.empty() ? "" : "/") + uriSegment(seg);
    start = end + 1;
  }
  if (!ctx.content().read("dev-pictures/syllables/" + rel + ".mp3")) return std::nullopt;
  return "dev-pictures/syllables/" + encoded + ".mp3";
}

std::optional<std::string> pictureSound(Context& ctx, const json& picture) {
  const std::string audio = text(picture, "audioId");
  if (audio.empty()) return std::nullopt;
  return getImageBlob(ctx, audio);
}

// The pointer goes into db itself, so it must not be used after that document changes. The first
// match wins.
const json* pictureWith(const json& db, std::string_view key, std::string_view value) {
  for (const auto& p : listOf(db, "pictureLibrary"))
    if (p.is_object() && text(p, std::string(key).c_str()) == value) return &p;
  return nullptr;
}

}  // namespace

std::optional<std::string> recordingFor(Context& ctx, const json& item) {
  const std::string kind = text(item, "kind");
  std::optional<std::string> path;
  std::string said;
  if (kind == "picture") {
    const json* p = pictureWith(loadDB(ctx), "id", text(item, "pictureId"));
    if (!p) return std::nullopt;
    path = pictureSound(ctx, *p);
    said = text(*p, "displayWord").empty() ? text(*p, "word") : text(*p, "displayWord");
  } else if (kind == "phrase" || kind == "syllable") {
    said = trimmed(text(item, "text"));
    if (kind == "phrase") path = bankPath(ctx, said);
    if (!path) path = syllablePath(ctx, said);
  } else if (kind == "isolation") {
    const std::string s = text(item, "sound");
    said = s;
    if (isSoundLabel(s)) path = existing(ctx, "dev-pictures/isolation", "audio_" + s + ".mp3");
  } else if (kind == "story") {
    // The line comes as a number or as text, so 2 and "2" both give part "2" and a file name
    // ending in -2.mp3. A part outside the five tested below gets no path.
    const json line = item.value("line", json());
    const std::string part = line.is_number_integer() ? std::to_string(line.get<int>()) : text(item, "line");
    said = text(item, "text").empty() ? text(item, "imgId") + " " + part : text(item, "text");
    if (part == "title" || part == "1" || part == "2" || part == "3" || part == "4")
      path = existing(ctx, "dev-pictures/story-audio-v6", text(item, "imgId") + "-" + part + ".mp3");
  } else if (kind == "anatomy") {
    said = text(item, "label") + ". " + text(item, "def");
    path = existing(ctx, "dev-pictures/anatomy", text(item, "id") + ".mp3");
  } else if (kind == "hearing") {
    std::string w = asciiLower(trimmed(text(item, "word")));
    // said keeps the word as asked and only the lookup changes: "Too" is noted as "too" but
    // searched as wv6_two.
    said = w;
    if (w == "too" || w == "to") w = "two";
    // The library picture is asked only when the registry lacks the id; a registered id whose
    // media cannot be fetched does not fall back to it.
    if (fileRegistry(ctx).count("wv6_" + slugOf(w))) path = getImageBlob(ctx, "wv6_" + slugOf(w));
    else if (const json* p = pictureWith(loadDB(ctx), "word", w)) path = pictureSound(ctx, *p);
  }
  if (!path) noteVoiceMissing(ctx, said);
  return path;
}

void noteVoiceMissing(Context& ctx, std::string_view said) {
  // Cutting comes before comparing, so two long texts that share their first 500 bytes count as
  // one.
  const std::string t = trimmed(utf8Prefix(said, kNotedTextMax));
  if (t.empty()) return;
  json list = storedJson(ctx, kVoiceMissingKey, json::array());
  for (const auto& x : list)
    if (x == t) return;
  // New texts go to the end and surplus ones leave from the front, so the 801st pushes out the
  // oldest. A repeated text keeps its old place.
  list.push_back(t);
  while (list.size() > kVoiceMissingLimit) list.erase(list.begin());
  ctx.store().setItem(kVoiceMissingKey, list.dump());
}

namespace {

bool isContentRecordingPath(std::string_view path) {
  constexpr size_t kPathMax = 160;
  const bool inTree = path.rfind("dev-pictures/", 0) == 0 || path.rfind("sound-friends/", 0) == 0;
  return inTree && path.size() <= kPathMax && path.size() > 4 && path.substr(path.size() - 4) == ".mp3" &&
         path.find("..") == std::string_view::npos &&
         std::all_of(path.begin(), path.end(), [](unsigned char c) { return std::isalnum(c) || std::strchr("_./-", c); });
}

}  // namespace

void noteMissingAudio(Context& ctx, std::string_view path, std::string_view where) {
  if (!isContentRecordingPath(path)) return;
  json map = storedJson(ctx, kMissingAudioKey, json::object());
  if (!map.contains(std::string(path)) && map.size() >= kMissingAudioLimit) return;
  json& e = map[std::string(path)];
  if (!e.is_object()) e = {{"n", 0}};
  // A new path starts from n 0 and becomes 1; a stored n that is not an integer also restarts at
  // 1.
  e["n"] = e.value("n", json(0)).is_number_integer() ? e["n"].get<int>() + 1 : 1;
  e["last"] = isoTime(ctx.clock().nowMs());
  e["where"] = utf8Prefix(where, 80);
  ctx.store().setItem(kMissingAudioKey, map.dump());
}

json missingAudioPaths(Context& ctx) {
  json out = json::array();
  const json map = storedJson(ctx, kMissingAudioKey, json::object());
  for (const auto& [path, e] : map.items()) out.push_back(path);
  return out;
}

std::string missingVoiceCsv(Context& ctx, size_t* rows) {
  // Quotes inside a text are doubled, so say "hi" becomes "say ""hi""", and commas or line breaks
  // stay inside the cell.
  auto cell = [](std::string s) {
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
  };
  // The byte order mark lets spreadsheet programs recognise the text as UTF-8.
  std::string csv = "\xEF\xBB\xBF" + cell("#") + "," + cell("Text to say") + "," + cell("Note") + "\r\n";
  const json list = storedJson(ctx, kVoiceMissingKey, json::array());
  size_t n = 0;
  for (const auto& t : list) {
    if (!t.is_string()) continue;
    ++n;
    csv += cell(std::to_string(n)) + "," + cell(t.get<std::string>()) + "," +
           cell("the app wanted to say this with the browser voice") + "\r\n";
  }
  if (rows) *rows = n;
  return csv;
}

}  // namespace mw
