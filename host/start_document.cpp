/*
 * Writes the colour theme into the start document before it is sent. applyTheme takes a theme
 * already at hand, prepareStartDocument fetches it from the core first, and both leave the text
 * work to withThemeAttribute, a small scan and not a full HTML parser.
 */
#include "start_document.hpp"

#include <cctype>

#include "app/core.hpp"
#include "util/log.hpp"

namespace mw::host {
namespace {

std::string escapeAttribute(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// word must be lower case and at no greater than text.size(), or the subtraction wraps around.
bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  return true;
}

}  // namespace

std::string withThemeAttribute(std::string html, std::string_view theme) {
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    if (!startsWithNoCase(html, at + 1, "html")) continue;
    // Just past "<html". The next character must end the name, so "<htmlx>" is skipped.
    const size_t nameEnd = at + 5;
    if (nameEnd >= html.size()) break;
    const char next = html[nameEnd];
    if (next != '>' && next != '/' && !std::isspace(static_cast<unsigned char>(next))) continue;
    const size_t close = html.find('>', nameEnd);
    if (close == std::string::npos) break;
    // 10 is the length of "data-theme"; the space required before it keeps "x-data-theme" from
    // counting.
    for (size_t i = nameEnd; i + 10 <= close; ++i)
      if (startsWithNoCase(html, i, "data-theme") && std::isspace(static_cast<unsigned char>(html[i - 1]))) return html;
    html.insert(nameEnd, " data-theme=\"" + escapeAttribute(theme) + "\"");
    return html;
  }
  return html;
}

void prepareStartDocument(Core& core, Asset& asset) {
  if (asset.path == kStartDocument) applyTheme(asset, core.call("getAppTheme"));
}

// On failure the body stays unchanged and is still served.
void applyTheme(Asset& asset, const Outcome& theme) {
  if (asset.path != kStartDocument) return;
  if (!theme.ok || !theme.value.is_string()) {
    // The page asks again when it starts; only the first paint is in the standard colours.
    logLine("host", "the theme for the start document could not be read: " + theme.error);
    return;
  }
  asset.body = withThemeAttribute(std::move(asset.body), theme.value.get<std::string>());
}

}  // namespace mw::host
