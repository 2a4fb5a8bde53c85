/*
 * Tracks bracket depth and string state in one pass without recursion, so deeply nested input
 * costs no stack here.
 */
#include "util/json_nesting.hpp"

namespace mw {

bool jsonNestingWithin(std::string_view text, size_t maxDepth) {
  size_t depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Reached only above zero, because an unmatched closer would otherwise wrap the unsigned
      // depth.
      --depth;
    }
  }
  return true;
}

}  // namespace mw
