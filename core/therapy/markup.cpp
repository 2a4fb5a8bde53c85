/*
 * Writes record text so that a mark-up view shows it literally, and takes tags out of finished
 * text, each in a single pass.
 */
#include "therapy/markup.hpp"

namespace mw {

std::string escapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string withoutMarkup(std::string_view text) {
  std::string out;
  bool inTag = false;
  for (char c : text) {
    // An opening bracket that is never closed drops all the text after it.
    if (c == '<') inTag = true;
    else if (c == '>') inTag = false;
    else if (!inTag) out += c;
  }
  return out;
}

}  // namespace mw
