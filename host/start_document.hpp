#pragma once
// The device's colour theme is written into the start document as it is served, so that the
// very first paint already has the right colours: the theme is a device setting read through
// the core, and the page's style rules key on <html data-theme="…">.
#include <string>
#include <string_view>

#include "assets.hpp"
#include "command/command.hpp"

namespace mw {
class Core;
}

namespace mw::host {

// `html` with data-theme="<theme>" (escaped) on its first <html> element; unchanged when it
// has none or the element already carries a data-theme.
std::string withThemeAttribute(std::string html, std::string_view theme);

// When `asset` is the start document, writes the current theme (the core's getAppTheme) into
// it; every other asset is left alone.
void prepareStartDocument(Core& core, Asset& asset);
// The same with the answer of getAppTheme already in hand.
void applyTheme(Asset& asset, const Outcome& theme);

}  // namespace mw::host
