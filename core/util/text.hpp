#pragma once
// Text helpers for what people type. Texts are UTF-8; a byte that does not decode counts as
// U+FFFD, as a web view's decoder reads it.
#include <string>
#include <string_view>

namespace mw {

// The UTF-16 code units of a text (hashes that must match the web form count these).
std::u16string utf16Units(std::string_view utf8);
// The characters (code points) of a text.
std::u32string codePoints(std::string_view utf8);

// Unicode white space, as a web view's \s and trim() know it.
bool isWhiteSpace(char32_t c);
// Without leading and trailing white space.
std::string trimmed(std::string_view text);
// A–Z lower-cased; every other byte kept as it is.
std::string asciiLower(std::string_view text);
// a–z upper-cased; every other byte kept as it is.
std::string asciiUpper(std::string_view text);
// At most `maxBytes` bytes of the text, never ending inside a character.
std::string utf8Prefix(std::string_view text, size_t maxBytes);

}  // namespace mw
