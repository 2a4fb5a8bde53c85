#pragma once
// Which recording plays for an item, and the two lists of what is missing. Nothing is ever
// spoken by a synthetic voice: an item without a recording stays silent and its text is noted.
//
// Stored lists (key-value store):
//   vorta_voice_missing   JSON list of texts something tried to say without a recording; each
//                         once, the 800 most recent
//   vorta_missing_audio   JSON map: path of a sound file that failed to load → {n, last, where};
//                         only recording paths of the content tree, at most 1000 of them
#include <optional>
#include <string>

#include "command/command.hpp"

namespace mw {

class Context;

inline constexpr const char* kVoiceMissingKey = "vorta_voice_missing";
inline constexpr const char* kMissingAudioKey = "vorta_missing_audio";
inline constexpr size_t kVoiceMissingLimit = 800;
inline constexpr size_t kMissingAudioLimit = 1000;
inline constexpr size_t kNotedTextMax = 500;  // bytes of a noted text; anything longer is cut

// The path (or data URL) to play for one item, or nothing — then the item's text is noted.
// The item: {kind, …}
//   picture    {pictureId}            its audioId through the media lookup
//   phrase     {text}                 the phrase/sentence banks, else the syllable rule
//   syllable   {text}                 dev-pictures/syllables/<text lower-cased>.mp3
//   isolation  {sound}                dev-pictures/isolation/audio_<S>.mp3
//   story      {imgId, line}          line "title" or 1…4: story-audio-v6/<imgId>-<line>.mp3
//   anatomy    {id, label, def}       dev-pictures/anatomy/<id>.mp3, else "{label}. {def}" noted
//   hearing    {word}                 wv6_<slug> ("too" and "to" say "two"), else the library
//                                     picture with that word
std::optional<std::string> recordingFor(Context& ctx, const json& item);

// Notes a text that had no recording (trimmed; empty and known texts are not added again).
void noteVoiceMissing(Context& ctx, std::string_view text);
// Counts one failed load of a sound file (the path as the page asked for it, URI-decoded). It
// can be called by anybody, so it keeps only what names a recording of the content tree
// (dev-pictures/… or sound-friends/…, ending .mp3), and no new path once the map is full.
void noteMissingAudio(Context& ctx, std::string_view path, std::string_view where);
json missingAudioPaths(Context& ctx);
// "Missing_recordings_from_this_device.csv": BOM, header, one quoted row per text, CR LF.
std::string missingVoiceCsv(Context& ctx, size_t* rows = nullptr);

}  // namespace mw
