#pragma once
// The 24 target sounds as therapy shows them, and the positions a sound can take in English
// words: no word starts with /ʒ/ or /ŋ/, and none ends in /h/, /w/ or /j/.
#include <string>
#include <string_view>

namespace mw {

// "/s/" for "S"; "/" + label + "/" for anything that is not a sound label.
std::string soundIpa(std::string_view sound);
// "s" for "S", "th" for "TH": the label as the dialogs write it between slashes.
std::string soundLower(std::string_view sound);
// False for the five positions that do not exist (initial ZH, NG; final H, W, Y).
bool positionPossible(std::string_view sound, std::string_view position);

}  // namespace mw
