/*
 * Lists the library's distinct words with their capitalisation and display names, and saves the
 * choices made for them. Both entry points take the same path: collect the words from the
 * database, keep the edits that match one of them, and lay those edits over the stored lists. The
 * listing does this on its own copy of the lists and then filters, searches and cuts the rows.
 * Saving does it inside one database change, writes the two lists back and refreshes the display
 * words.
 */
#include "library/names_review.hpp"

#include <map>
#include <optional>

#include "command/context.hpp"
#include "library/lib_fixes.hpp"
#include "library/library_content.hpp"
#include "library/sound_tags.hpp"
#include "library/words.hpp"
#include "data/therapy_db.hpp"
#include "security/audit.hpp"
#include "util/text.hpp"

namespace mw {
namespace {

std::string text(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string normalWord(std::string_view word) { return asciiLower(trimmed(word)); }

// The pointer leads into the database the words were collected from, so a row may be used only
// while that database stays unchanged.
struct WordRow {
  const json* first = nullptr;  // the first picture with the word, in the database
  bool needsReview = false;
};
using Words = std::map<std::string, WordRow, std::less<>>;

Words libraryWords(const json& db) {
  Words words;
  for (const auto& p : listOf(db, "pictureLibrary")) {
    if (!p.is_object()) continue;
    const std::string w = normalWord(text(p, "word"));
    if (w.empty()) continue;
    // An existing entry is left as it is, which keeps the first picture, while the flag below
    // gathers over all pictures with the word.
    auto [it, added] = words.try_emplace(w, WordRow{&p});
    it->second.needsReview = it->second.needsReview || p.value("needsReview", json(false)) == true;
  }
  return words;
}

struct NameEdit {
  // Unset means the edit says nothing about this choice, which is different from false or from an
  // empty text, since those remove a stored choice.
  std::optional<bool> capitalised;
  std::optional<std::string> custom;  // as typed: the screen shows it back while the person types
};
using Edits = std::map<std::string, NameEdit, std::less<>>;

Edits editsFor(const json& args, const Words& words) {
  Edits out;
  auto edits = args.find("edits");
  if (edits == args.end() || !edits->is_object()) return out;
  for (const auto& [key, edit] : edits->items()) {
    // Keys are normalised like the library words, so " Cat" and "cat" share one entry, and where
    // both set a field the one visited later wins.
    const std::string w = normalWord(key);
    if (!edit.is_object() || !words.count(w)) continue;
    NameEdit& e = out[w];
    if (auto c = edit.find("capitalised"); c != edit.end() && c->is_boolean()) e.capitalised = c->get<bool>();
    if (auto t = edit.find("custom"); t != edit.end() && t->is_string()) e.custom = t->get<std::string>();
  }
  return out;
}

bool isBuiltIn(const DisplayLists& lists, std::string_view word) {
  return lists.builtInCapitalised && lists.builtInCapitalised->count(word);
}

// A built-in word is erased from the custom list even when it is ticked, because its capital comes
// from the built-in list. A custom name that is blank after trimming removes the stored name, so
// the word goes back to having none.
void applyEdits(DisplayLists& lists, const Edits& edits) {
  for (const auto& [w, e] : edits) {
    if (e.capitalised) {
      if (*e.capitalised && !isBuiltIn(lists, w)) lists.customCapitalized.insert(w);
      else lists.customCapitalized.erase(w);
    }
    if (e.custom) {
      if (std::string t = trimmed(*e.custom); t.empty()) lists.customDisplayNames.erase(w);
      else lists.customDisplayNames[w] = std::move(t);
    }
  }
}

// An empty or unknown filter lets every row through.
bool passes(const std::string& filter, bool capitalised, bool custom, bool needsReview) {
  if (filter == "capitalised") return capitalised;
  if (filter == "uncapitalised") return !capitalised;
  if (filter == "custom") return custom;
  if (filter == "review") return needsReview;
  return true;
}

}  // namespace

json namesReviewList(const json& db, const LibraryContent& content, const json& args) {
  const Words words = libraryWords(db);
  const Edits edits = editsFor(args, words);
  // The edits go into the lists before any row is built, so the filter, the preview and the
  // capitalised flag all see the unsaved state.
  DisplayLists lists = displayLists(content, db);
  applyEdits(lists, edits);
  const std::string search = asciiLower(trimmed(text(args, "search")));
  const std::string filter = text(args, "filter");

  json rows = json::array();
  size_t count = 0;
  for (const auto& [w, row] : words) {
    const bool builtIn = isBuiltIn(lists, w);
    const bool capitalised = builtIn || lists.customCapitalized.count(w);
    std::string custom;
    // The unsaved text is taken from the edit because the lists hold only its trimmed form;
    // without this, a blank typed at the end would vanish from the field. A cleared field also
    // stays empty here.
    if (auto e = edits.find(w); e != edits.end() && e->second.custom) custom = *e->second.custom;
    else if (auto c = lists.customDisplayNames.find(w); c != lists.customDisplayNames.end()) custom = c->second;
    if (!passes(filter, capitalised, !trimmed(custom).empty(), row.needsReview)) continue;
    if (!search.empty() && w.find(search) == std::string::npos && asciiLower(custom).find(search) == std::string::npos)
      continue;
    // Counting goes on after the limit: with 350 matches the answer has 300 rows and a count of
    // 350.
    if (++count > kNamesReviewRowLimit) continue;
    // Previews and tags only for the listed rows: working them out is the costly part.
    rows.push_back({{"word", w},
                    {"builtIn", builtIn},
                    {"capitalised", capitalised},
                    {"custom", custom},
                    {"preview", computeDisplayWord(w, lists)},
                    {"ipa", text(*row.first, "ipa")},
                    {"tags", tagText(pictureTags(*row.first))},
                    {"needsReview", row.needsReview}});
  }
  return {{"count", count}, {"limit", kNamesReviewRowLimit}, {"rows", std::move(rows)}};
}

json saveNamesReview(Context& ctx, const json& args) {
  const LibraryContent& content = libraryContent(ctx);
  int changed = 0;
  Status s = changeDB(ctx, [&](json& db) {
    // The lists are built from the database handed to the change, so the edits land on the choices
    // stored at that moment.
    DisplayLists lists = displayLists(content, db);
    applyEdits(lists, editsFor(args, libraryWords(db)));
    json capitalised = json::array();
    for (const auto& w : lists.customCapitalized)
      if (!isBuiltIn(lists, w)) capitalised.push_back(w);
    json names = json::object();
    for (const auto& [w, shown] : lists.customDisplayNames) names[w] = shown;
    // Both lists must be in the database before the refresh, which is given only the database and
    // the content and has no other way to see the new choices.
    db["customCapitalized"] = std::move(capitalised);
    db["customDisplayNames"] = std::move(names);
    changed = refreshDisplayWords(db, content);
  });
  if (!s) return {{"ok", false}, {"message", "The display names could not be saved (" + s.message + "). Nothing was changed."}};
  logAction(ctx, "save_names_review", "library", "", "", std::to_string(changed) + " display name(s) updated");
  return {{"ok", true}, {"changed", changed}};
}

}  // namespace mw
