// Reading what people type: UTF-8 decoding as a web view does it, trimming, case.
#include <gtest/gtest.h>

#include "util/text.hpp"

namespace mw {
namespace {

TEST(Text, CodePointsDecodeLikeAWebView) {
  const std::pair<std::string, std::u32string> cases[] = {
      {"", U""},
      {"Zoë", U"Zoë"},
      {"日本", U"日本"},
      {"🦜", U"🦜"},
      {"a\xff" "b", U"a\uFFFD" "b"},        // a stray byte
      {"\xc3", U"\uFFFD"},                  // cut short at the end
      {"\xc0\xaf", U"\uFFFD\uFFFD"},        // overlong '/'
      {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate is not a character
      {"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(codePoints(in), out) << in;
  EXPECT_EQ(utf16Units("a🦜"), std::u16string(u"a\xD83E\xDD9C"));
}

TEST(Text, TrimmedRemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trimmed("  ana@clinic.org \t\n"), "ana@clinic.org");
  EXPECT_EQ(trimmed("\u00a0\u3000ana\u2003"), "ana");
  EXPECT_EQ(trimmed(" a b "), "a b");
  EXPECT_EQ(trimmed("\u00a0"), "");
  EXPECT_EQ(trimmed("é"), "é") << "a letter whose bytes end in a continuation byte stays";
  EXPECT_EQ(asciiUpper("abcd-ëfgh"), "ABCD-ëFGH");
  EXPECT_EQ(asciiLower("ABC-Ë"), "abc-Ë");
}

}  // namespace
}  // namespace mw
