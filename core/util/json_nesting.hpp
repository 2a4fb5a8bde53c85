#pragma once
// How deeply records and lists nest in a JSON text, told before any parser runs. Values copied
// or destroyed level by level cost one stack frame per level, so a text of ten thousand "["
// from outside would end the process; every text that comes from outside is checked first.
#include <cstddef>
#include <string_view>

namespace mw {

// Levels a request from the page or a stored value may hold: far more than any record of the
// program, far fewer than a stack holds.
inline constexpr size_t kMaxJsonNesting = 64;

// True when no record or list in the text sits deeper than `maxDepth` levels (the outermost
// value is level 1). Brackets inside strings do not count; a malformed text is left to the
// parser to refuse.
bool jsonNestingWithin(std::string_view text, size_t maxDepth = kMaxJsonNesting);

}  // namespace mw
