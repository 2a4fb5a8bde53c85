/*
 * Checks Base64 in both directions, the URL alphabet without padding, and malformed texts that the
 * decoder must refuse.
 */
#include <gtest/gtest.h>

#include "util/base64.hpp"

namespace mw {
namespace {

// RFC 4648 §10 test vectors.
TEST(Base64, KnownAnswers) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto [plain, encoded] : vectors) {
    EXPECT_EQ(base64Encode(plain), encoded);
    EXPECT_EQ(base64Decode(encoded), plain);
  }
  EXPECT_EQ(base64UrlEncode("\xfb\xff"), "-_8");
  EXPECT_EQ(base64UrlDecode("-_8"), "\xfb\xff");
}

TEST(Base64, RejectsMalformedText) {
  // "Zh==" has the shape of "Zg==" but leaves non-zero spare bits, so a byte keeps one accepted
  // spelling.
  for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v!", "Zh==", "Zm 9v", "-_8="})
    EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
}

}  // namespace
}  // namespace mw
