/*
 * Connects command names to the library's functions: the handlers read their arguments, call into
 * the other library modules and shape the answer. Handlers wrapped by unlockedCommand go through
 * ensureFixes first, so they work on data that has been brought up to date; those registered
 * directly with Access::anyone() skip that step. The start step tries the fixes early, and both
 * routes share one FixesChecked flag in the Context, so once it is set later calls cost a single
 * test. The two undo commands change the database themselves and write their audit entry only
 * after the save has worked.
 */
#include "library/library_commands.hpp"

#include "command/context.hpp"
#include "library/file_registry.hpp"
#include "library/lib_fixes.hpp"
#include "library/library_content.hpp"
#include "library/library_sets.hpp"
#include "library/library_view.hpp"
#include "library/media_commands.hpp"
#include "library/names_review.hpp"
#include "library/picture_edit.hpp"
#include "library/sound_tags.hpp"
#include "library/voice.hpp"
#include "data/therapy_db.hpp"
#include "security/audit.hpp"
#include "store/vault.hpp"

namespace mw {
namespace {

// The fixes run at start; when the data was still locked then (or had no library yet), they
// run on the first library call after it opens. The flag is forgotten when the data locks.
struct FixesChecked {
  bool done = false;
};

void ensureFixes(Context& ctx) {
  auto& f = ctx.state<FixesChecked>();
  if (f.done) return;
  runLibraryFixes(ctx);
  // Set after the run, not before it: if runLibraryFixes throws, the flag stays false and the next
  // library call tries again.
  f.done = true;
}

// An absent key and a value that is not text both give "", which LibraryFilter reads as no
// restriction. The lookup uses find because operator[] on a const json is undefined for a missing
// key; handlers that write a["…"] directly depend on the argument being present.
std::string textArg(const json& a, const char* key) {
  auto it = a.find(key);
  return it != a.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only the JSON value true counts: an absent key, null, the number 1 and the text "true" all give
// false.
bool flagArg(const json& a, const char* key) {
  auto it = a.find(key);
  return it != a.end() && *it == true;
}

// A library command: the client data unlocked (plus the access's own records), the library's
// fixes applied before it runs.
Command unlockedCommand(std::string name, std::vector<Param> params, std::function<json(const json&, Context&)> fn,
                        Access access = Access::unlocked()) {
  // The closure owns fn, because the command is called long after this function has returned.
  return {std::move(name), std::move(params), std::move(access), [fn = std::move(fn)](const json& a, Context& ctx) {
            // Must stay ahead of fn: a handler that calls loadDB then reads the data as the fixes
            // left it. If this throws, the handler does not run.
            ensureFixes(ctx);
            return fn(a, ctx);
          }};
}

}  // namespace

void registerLibraryCommands(CommandRegistry& reg) {
  registerMediaCommands(reg);
  reg.addStartStep([](Context& ctx) {
    // Built whether or not the data is locked, and before any fix gets the Context.
    fileRegistry(ctx);
    // When this condition fails the flag stays false, so the first wrapped command does the work
    // instead. The lock is tested first, so therapyDbStored is asked only once the vault is open.
    if (!ctx.vault().isLocked() && therapyDbStored(ctx)) ensureFixes(ctx);
  });

  reg.add(unlockedCommand("listLibrary",
                          {{"sound", ArgType::Text, false}, {"position", ArgType::Text, false},
                           {"vocab", ArgType::Text, false}, {"plan", ArgType::Text, false},
                           {"search", ArgType::Text, false}, {"all", ArgType::Boolean, false}},
                          [](const json& a, Context& ctx) {
                            // The values fill LibraryFilter by position and all five are strings,
                            // so a swapped pair would still compile and filter by the wrong field.
                            // Keep this order equal to the struct's.
                            LibraryFilter f{textArg(a, "sound"), textArg(a, "position"), textArg(a, "vocab"),
                                            textArg(a, "plan"), textArg(a, "search")};
                            // Without "all" the answer holds at most kLibraryTileLimit tiles,
                            // though its count still covers every match.
                            return libraryList(listOf(loadDB(ctx), "pictureLibrary"), f, flagArg(a, "all"));
                          }));
  reg.add(unlockedCommand("getPicture", {{"id", ArgType::Text}}, [](const json& a, Context& ctx) { return getPicture(ctx, a); }));
  reg.add(unlockedCommand("setPictureActive", {{"id", ArgType::Text}, {"active", ArgType::Boolean}},
                          [](const json& a, Context& ctx) { return setPictureActive(ctx, a); }));
  reg.add(unlockedCommand("setPictureVocab", {{"id", ArgType::Text}, {"vocab", ArgType::Text}},
                          [](const json& a, Context& ctx) { return setPictureVocab(ctx, a); }));
  reg.add(unlockedCommand("savePictureDetails",
                          {{"id", ArgType::Text}, {"word", ArgType::Text}, {"sounds", ArgType::List},
                           {"vocab", ArgType::Text}, {"difficulty", ArgType::Text}, {"picEase", ArgType::Text},
                           {"audioFile", ArgType::Text, false, kMediaTextMax}, {"ownRecording", ArgType::Text, false, kMediaTextMax},
                           {"confirmRemoval", ArgType::Boolean, false}},
                          [](const json& a, Context& ctx) { return savePictureDetails(ctx, a); }));
  reg.add(unlockedCommand("deletePicture", {{"id", ArgType::Text}},
                          [](const json& a, Context& ctx) { return deletePicture(ctx, a); }));
  reg.add(unlockedCommand("bulkImportPictures", {{"items", ArgType::List}},
                          [](const json& a, Context& ctx) { return bulkImportPictures(ctx, a); }));
  // The name given to on() must be the argument's own name: saveCustomLibrary and getCustomLibrary
  // fetch the client with ctx.record("clientId") and answer that it is gone when they get null.
  reg.add(unlockedCommand("saveCustomLibrary",
                          {{"clientId", ArgType::Text}, {"pictureIds", ArgType::List}, {"reset", ArgType::Boolean, false}},
                          [](const json& a, Context& ctx) { return saveCustomLibrary(ctx, a); },
                          Access::unlocked().on("clientId", RecordKind::Client, Right::Edit)));
  reg.add(unlockedCommand("getCustomLibrary", {{"clientId", ArgType::Text}},
                          [](const json& a, Context& ctx) { return getCustomLibrary(ctx, a); },
                          Access::unlocked().on("clientId", RecordKind::Client, Right::Edit)));
  reg.add(unlockedCommand("namesReviewList",
                          {{"search", ArgType::Text, false}, {"filter", ArgType::Text, false},
                           {"edits", ArgType::Object, false}},
                          [](const json& a, Context& ctx) { return namesReviewList(loadDB(ctx), libraryContent(ctx), a); }));
  reg.add(unlockedCommand("saveNamesReview", {{"edits", ArgType::Object}},
                          [](const json& a, Context& ctx) { return saveNamesReview(ctx, a); }));
  // Works from its arguments alone and ignores the Context, so it needs neither open data nor the
  // fixes and is registered without the wrapper.
  reg.add({"checkPictureTags", {{"ipa", ArgType::Text}, {"sounds", ArgType::List}}, Access::anyone(),
           [](const json& a, Context&) { return checkPictureTags(a); }});

  // The wrapper has already run ensureFixes, so a fix still due is applied before this undo looks
  // at the data. The count leaves the changeDB callback through n, which is reported only if the
  // save succeeded.
  reg.add(unlockedCommand("voice6Undo", {}, [](const json&, Context& ctx) -> json {
    int n = 0;
    Status s = changeDB(ctx, [&](json& db) { n = voice6Undo(db); });
    // Returning here keeps the audit log true: a failed save leaves no entry saying that sounds
    // were restored.
    if (!s) return {{"ok", false}, {"message", "The sounds could not be restored. Try again."}};
    logAction(ctx, "library_fix", "library", "voice_v6", "", "voice_v6 undone: " + std::to_string(n) + " picture(s) restored");
    return {{"ok", true}, {"restored", n}};
  }));
  // Same order as voice6Undo: change, check the save, then log. Here the count is of pictures
  // taken out of the library, not of sounds put back.
  reg.add(unlockedCommand("undoTestsToLibrary", {}, [](const json&, Context& ctx) -> json {
    int n = 0;
    Status s = changeDB(ctx, [&](json& db) { n = undoTestsToLibrary(db); });
    if (!s) return {{"ok", false}, {"message", "The test pictures could not be removed. Try again."}};
    logAction(ctx, "library_fix", "library", "tests_to_library_v1", "",
              "tests_to_library_v1 undone: " + std::to_string(n) + " picture(s) removed");
    return {{"ok", true}, {"removed", n}};
  }));

  // Sound: what to play, and what was missing. The page plays only the path it is given.
  reg.add(unlockedCommand("recordingFor", {{"item", ArgType::Object}}, [](const json& a, Context& ctx) -> json {
    // An empty result becomes JSON null rather than an error, so the caller can tell that there is
    // no recording to play.
    auto path = recordingFor(ctx, a["item"]);
    return path ? json(*path) : json(nullptr);
  }));
  // Open to anyone, as are the three commands after it, so a missing sound can be noted or listed
  // while the client data is locked. None of them triggers the library fixes.
  reg.add({"noteVoiceMissing", {{"text", ArgType::Text}}, Access::anyone(), [](const json& a, Context& ctx) {
             noteVoiceMissing(ctx, a["text"].get<std::string>());
             return json{{"ok", true}};
           }});
  reg.add({"noteMissingAudio", {{"path", ArgType::Text}, {"where", ArgType::Text, false}}, Access::anyone(),
           [](const json& a, Context& ctx) {
             noteMissingAudio(ctx, a["path"].get<std::string>(), textArg(a, "where"));
             return json{{"ok", true}};
           }});
  reg.add({"vortaMissingAudio", {}, Access::anyone(), [](const json&, Context& ctx) { return missingAudioPaths(ctx); }});
  reg.add({"vortaMissingVoiceCSV", {}, Access::anyone(), [](const json&, Context& ctx) {
             // missingVoiceCsv returns the text and writes the row count through the pointer, so
             // it has to run before the answer is built.
             size_t rows = 0;
             std::string csv = missingVoiceCsv(ctx, &rows);
             return json{{"fileName", "Missing_recordings_from_this_device.csv"}, {"text", csv}, {"rows", rows}};
           }});
}

}  // namespace mw
