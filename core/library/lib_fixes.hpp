#pragma once
// The library fixes: named run-once steps that bring a stored library up to date. They run in
// one fixed order at start (and on first use after the data is unlocked); a fix runs when the
// database exists with pictures in it, its id is not yet in `libFixes`, and every fix it needs
// has run. After running it appends its id, and the database is saved with an audit entry
// `library_fix`. A fix that fails leaves no trace and runs again at the next start. Fixes never
// delete a picture: one that must leave practice gets `active` false.
#include <functional>
#include <string>
#include <vector>

#include "command/command.hpp"

namespace mw {

class Context;
struct LibraryContent;

// What a fix did: the number of pictures it changed and, for some, more to say in the audit line.
struct FixOutcome {
  FixOutcome(int n, std::string more = {}) : changed(n), note(std::move(more)) {}  // NOLINT: a count is an outcome
  int changed;
  std::string note;  // appended to "… picture(s) changed"
};

struct LibFix {
  std::string id;
  std::vector<std::string> needs;  // fixes that must have run first
  // Changes the database in place. May throw.
  std::function<FixOutcome(json& db, const LibraryContent& content, Context& ctx)> apply;
};

// Every fix, in the order they run.
const std::vector<LibFix>& libFixes();

// Runs every due fix; answers the ids that ran this time.
std::vector<std::string> runLibraryFixes(Context& ctx);
// As above with another list of fixes (tests).
std::vector<std::string> runLibraryFixes(Context& ctx, const std::vector<LibFix>& fixes);

// Recomputes `displayWord` of every picture (the custom lists read once); answers how many changed.
int refreshDisplayWords(json& db, const LibraryContent& content);

// Undo of tests_to_library_v1: removes every picture with `fromTests` and the fix's id.
int undoTestsToLibrary(json& db);
// Undo of voice_v6: every wv6_ sound with an `audioIdOld` gets that id back; the field goes.
// A null audioIdOld is left alone: it marks no sound that was replaced.
int voice6Undo(json& db);

}  // namespace mw
