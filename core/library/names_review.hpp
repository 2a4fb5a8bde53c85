#pragma once
// Review Words & Names: every stored word of the library once, how it is capitalised and shown,
// and the clinician's choices for it (customCapitalized, customDisplayNames).
//
// The screen keeps the person's unsaved changes as `edits`: word → {capitalised?: bool,
// custom?: text}; a field left out keeps the stored choice. Edits for a word the library does not
// have are ignored. A built-in proper noun is always capitalised and never stored as a choice.
#include "command/command.hpp"

namespace mw {

class Context;
struct LibraryContent;

inline constexpr size_t kNamesReviewRowLimit = 300;

// {search?, filter?, edits?} → {count, limit, rows: [{word, builtIn, capitalised, custom, preview,
// ipa, tags, needsReview}]} — one row per distinct word (lower case, trimmed), sorted, the
// stored choices with the edits on top. ipa and tags are the first picture's with that word;
// needsReview is true when any of them needs review; preview is the display word the choices
// give. search (trimmed, any case) is found in the word or the custom text; filter is "" (all),
// "capitalised", "uncapitalised", "custom" or "review". count is every matching row, at most
// `limit` are listed.
json namesReviewList(const json& db, const LibraryContent& content, const json& args);

// {edits} — stores the choices with the edits applied, recomputes every display word and saves
// the database once. → {ok, changed} (pictures whose display word changed) or {ok: false, message}
json saveNamesReview(Context& ctx, const json& args);

}  // namespace mw
