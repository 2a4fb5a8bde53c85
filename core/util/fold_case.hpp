#pragma once
#include <string>
#include <string_view>

namespace mw {

// Lower case for searching people's names: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic
// capitals ("ÉLODIE" → "élodie"); every other character is kept as it is.
std::string foldCase(std::string_view utf8);

}  // namespace mw
