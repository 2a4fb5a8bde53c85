/*
 * Decodes, trims, re-cases and cuts UTF-8 text. Decoding puts U+FFFD in place of malformed input
 * instead of failing, and trimming relies on that to judge one character at a time. The case
 * helpers and the prefix cut work on bytes directly.
 */
#include "util/text.hpp"

#include <algorithm>

namespace mw {
namespace {

// The length of the UTF-8 sequence a lead byte starts (1 for a stray byte).
size_t sequenceLength(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
}

}  // namespace

std::u32string codePoints(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const size_t len = sequenceLength(b);
    // A stray byte of 0x80 or more has length 1 and fails here, as does a sequence the text ends
    // inside.
    bool ok = (len > 1 || b < 0x80) && i + len <= s.size();
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; ok && k < len; ++k) {
      const unsigned char c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    out += ok ? cp : U'\uFFFD';
    // After a fault only one byte is skipped, so a good character behind it survives: E2 41 gives
    // U+FFFD and then "A".
    i += ok ? len : 1;
  }
  return out;
}

std::u16string utf16Units(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char32_t cp : codePoints(s)) {
    if (cp < 0x10000) {
      out += char16_t(cp);
    } else {
      // A surrogate pair holds the 20 bits left after this subtraction: U+1F600 leaves 0xF600,
      // giving D83D and DE00.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    }
  }
  return out;
}

bool isWhiteSpace(char32_t c) {
  return c == U' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string trimmed(std::string_view text) {
  // Whole characters, so a multi-byte space (no-break, ideographic) is trimmed as well.
  auto isSpaceAt = [&](size_t from, size_t len) {
    // Malformed bytes decode to U+FFFD, which is not white space, so trimming stops there.
    const std::u32string cp = codePoints(text.substr(from, len));
    return cp.size() == 1 && isWhiteSpace(cp[0]);
  };
  size_t begin = 0, end = text.size();
  while (begin < end) {
    const size_t len = std::min(sequenceLength(static_cast<unsigned char>(text[begin])), end - begin);
    if (!isSpaceAt(begin, len)) break;
    begin += len;
  }
  while (end > begin) {
    // Steps back over continuation bytes to find where the last character starts.
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    if (!isSpaceAt(start, end - start)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

std::string utf8Prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[end] is the first byte dropped. If it is a continuation byte, the cut would split a
  // character: "aé" cut to 2 bytes gives "a".
  size_t end = maxBytes;
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;  // a continuation byte: back to its start
  return std::string(text.substr(0, end));
}

}  // namespace mw
