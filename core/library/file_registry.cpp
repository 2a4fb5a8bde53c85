/*
 * Builds the lookup from media id to picture or sound path by letting a series of content sources
 * write into one map. Entries are plain assignments, so a later source replaces an earlier one
 * that uses the same id; the borrowed test sounds are the exception and only fill a gap. Ids and
 * paths are mostly formed from word slugs without checking that the files exist. The finished map
 * is kept in the Context's state and handed out by reference.
 */
#include "library/file_registry.hpp"

#include "command/context.hpp"
#include "library/library_content.hpp"
#include "library/phrase_pictures.hpp"
#include "library/words.hpp"
#include "data/seed.hpp"

namespace mw {
namespace {

// Test pictures without a word recording borrow one recorded for another activity.
const std::map<std::string, std::string, std::less<>> kBorrowedTestSounds = {
    {"castle", "ear-training/words/castle.mp3"},       {"cupcake", "ear-training/words/cupcake.mp3"},
    {"halloween", "ear-training/words/halloween.mp3"}, {"pear", "minimal-pairs/pear.mp3"},
    {"whale", "minimal-pairs/whale.mp3"}};

// An unreadable module and one with malformed JSON both become an empty object, since parsing runs
// with exceptions off. The lookups in buildFileRegistry then find nothing and that family is left
// out.
json module(const ContentSource& content, const char* path) {
  auto text = content.read(path);
  if (!text) return json::object();
  json j = json::parse(*text, nullptr, false);
  return j.is_discarded() ? json::object() : j;
}

// Rows come either as bare strings or as objects with a "word"; anything else gives "", which the
// callers skip.
std::string rowWord(const json& row) {
  if (row.is_string()) return row.get<std::string>();
  return row.is_object() && row.value("word", json()).is_string() ? row["word"].get<std::string>() : std::string();
}

void addAddedPictures(FileRegistry& reg, const LibraryContent& c) {
  for (const auto& row : c.newPictures)
    if (auto s = slugOf(rowWord(row)); !s.empty()) {
      reg["np_i_" + s] = "words/new-2026-11/" + s + ".jpg";
      reg["np_a_" + s] = "words-v6/" + s + ".mp3";
    }
  for (const auto& row : c.thinStepPictures)
    if (auto s = slugOf(rowWord(row)); !s.empty()) {
      reg["tp_i_" + s] = "words/thin-steps/" + s + ".jpg";
      reg["tp_a_" + s] = "words-v6/" + s + ".mp3";
    }
  for (const auto& row : c.testPictures) {
    const std::string s = slugOf(rowWord(row));
    if (s.empty()) continue;
    const std::string file = row.is_object() ? row.value("file", "") : "";
    reg["img_tl_" + s] = file.empty() ? "baseline/" + s + ".jpg" : file;
    // A sound already registered for the word wins over the borrowed one.
    if (!reg.count("wv6_" + s))
      if (auto b = kBorrowedTestSounds.find(s); b != kBorrowedTestSounds.end()) reg["wv6_" + s] = b->second;
  }
}

}  // namespace

FileRegistry buildFileRegistry(const ContentSource& content) {
  FileRegistry reg;
  if (auto seed = loadSeedData(content))
    if (auto files = seed->find("fileRegistry"); files != seed->end() && files->is_object())
      for (const auto& [id, path] : files->items())
        if (path.is_string()) reg[id] = path.get<std::string>();

  const LibraryContent c = loadLibraryContent(content);
  for (const auto& slug : c.voiceList) reg["wv6_" + slug] = "words-v6/" + slug + ".mp3";
  for (const auto& name : c.wordAudioFiles) {
    if (!name.is_string()) continue;
    const std::string n = name;
    const std::string suffix = "_audio.mp3";
    // The length must be strictly greater, so a file called just "_audio.mp3" gives no entry with
    // an empty stem. "ball_audio.mp3" has 14 characters, the suffix 10, which leaves "wa_ball".
    if (n.size() > suffix.size() && n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
      reg["wa_" + n.substr(0, n.size() - suffix.size())] = "words-audio/" + n;
  }
  addAddedPictures(reg, c);

  const json pairs = module(content, "data/minpairs-data.json");
  if (auto pics = pairs.find("MINPAIR_PICS"); pics != pairs.end() && pics->is_array())
    for (const auto& w : *pics)
      if (w.is_string()) reg["mpp_" + w.get<std::string>()] = "minimal-pairs/pics/" + w.get<std::string>() + ".jpg";
  const json ear = module(content, "data/ear-data.json");
  if (auto pics = ear.find("EAR_V5_PICS"); pics != ear.end() && pics->is_object())
    for (const auto& [w, path] : pics->items())
      if (path.is_string()) reg["earpic_" + w] = path.get<std::string>();

  registerPhrasePictures(reg, c);
  for (const auto& [id, path] : c.registryOverrides.items())
    if (path.is_string()) reg[id] = path.get<std::string>();
  return reg;
}

const FileRegistry& fileRegistry(Context& ctx) {
  // The optional tells "not built yet" from a registry that came out empty, which is not built
  // again.
  struct Built {
    std::optional<FileRegistry> reg;
  };
  auto& s = ctx.state<Built>();
  if (!s.reg) s.reg = buildFileRegistry(ctx.content());
  return *s.reg;
}

}  // namespace mw
