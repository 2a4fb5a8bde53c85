/*
 * Lower-cases UTF-8 text in one pass without a locale, decoding one- and two-byte characters,
 * mapping them through a range table and encoding them again.
 */
#include "util/fold_case.hpp"

namespace mw {
namespace {

char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  // 0xD7 is the multiplication sign, which sits among the capitals.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  // Here capitals and small letters alternate; which parity is the capital changes from range to
  // range.
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E && c % 2 == 1) return c + 1;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Handles code points below 0x800 only and drops larger ones, so a new mapping in lower() must
// stay below that.
void put(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string foldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += char(lower(b));
      ++i;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      // Every capital folded here and its lower case are two-byte characters.
      char32_t c = char32_t(b & 0x1F) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      put(out, lower(c));
      i += 2;
    } else {
      // Longer characters and stray bytes pass through byte by byte.
      out += s[i];
      ++i;
    }
  }
  return out;
}

}  // namespace mw
