#pragma once
// Changes to library pictures from the Library screen and its dialogs. Each one that goes
// through is written to the audit log with target "library", the picture id and word.
#include "command/command.hpp"

namespace mw {

class Context;

// {id} — the picture as the editor opens it: its tags as a list, and the ease it has now (stored,
// or worked out from the built-in lists), so saving it unchanged keeps that ease. null when gone.
json getPicture(Context& ctx, const json& args);

// {id, active} — "Added to plan" / "Removed from plan".
json setPictureActive(Context& ctx, const json& args);
// {id, vocab} — "Vocab set to {vocab}".
json setPictureVocab(Context& ctx, const json& args);

// Edit Picture Details: {id, word, sounds, vocab, difficulty, picEase, audioFile?, ownRecording?,
// confirmRemoval?}. audioFile and ownRecording are data URLs; a chosen file wins over a pending
// own recording. When tags the picture had are missing from `sounds` and confirmRemoval is not
// true, nothing is changed or stored and the answer is {ok:false, confirmRemoval:{word, removed}}:
// the person is asked first, and a "no" leaves picture and media store as they were.
json savePictureDetails(Context& ctx, const json& args);

// Removes a picture and its stored image and sound (built-in files are untouched).
json deletePicture(Context& ctx, const json& args);

// Tag help for the editor: {ipa, sounds} → {fits: [bool per tag], suggested: tags from the IPA
// not yet in the list, message when there is no IPA}.
json checkPictureTags(const json& args);

}  // namespace mw
