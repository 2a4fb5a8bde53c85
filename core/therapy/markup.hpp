#pragma once
// The in-app dialog shows <strong> and <br>. Record values (client names, reward names, labels)
// are escaped before the kernel adds its own tags, so a name can never add mark-up.
#include <string>
#include <string_view>

namespace mw {

std::string escapeMarkup(std::string_view text);
// The text without tags (for audit details).
std::string withoutMarkup(std::string_view text);

}  // namespace mw
