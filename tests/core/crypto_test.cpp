// Known answers from the published vectors: SHA-256 (FIPS 180-2 examples), PBKDF2-HMAC-SHA-256
// (RFC 7914 §11 and the widely used RFC 6070-style SHA-256 table), HKDF (RFC 5869 appendix A)
// and AES-256-GCM (test cases 13–16 of the original GCM paper, as used by NIST's validation).
#include <gtest/gtest.h>

#include <set>

#include "crypto/crypto.hpp"

namespace mw::crypto {
namespace {

// Throws on a mistyped vector, so a typo here shows up as a bad vector and not as a wrong answer
// from the code under test.
std::string unhexOrDie(std::string_view text) {
  auto out = unhex(text);
  if (!out) throw std::invalid_argument("bad hex in a test vector");
  return *out;
}

TEST(Crypto, Sha256KnownAnswers) {
  EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Crypto, Pbkdf2KnownAnswers) {
  struct Case {
    // Held as std::string and not as char pointers because one case has a zero byte inside both
    // password and salt; its explicit lengths, 9 and 5, keep the text after that byte.
    std::string password, salt;
    uint32_t iterations;
    size_t length;
    std::string expected;
  };
  // The lengths matter as much as the inputs: SHA-256 yields 32 bytes a block, so 40 needs a
  // second block cut to 8 bytes, 64 needs two whole blocks, and 16 cuts the first one short.
  const Case cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "89b69d0516f829893c696226650a8687"},
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
       "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
      {"Password", "NaCl", 80000, 64,
       "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
       "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
      // A key longer than one 64-byte block is first replaced by its SHA-256 (HMAC's own rule):
      // the long password and its digest give the same result.
      {std::string(100, 'k'), "salt", 3, 32, hex(pbkdf2Sha256(sha256(std::string(100, 'k')), "salt", 3))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hex(pbkdf2Sha256(c.password, c.salt, c.iterations, c.length)), c.expected) << c.iterations;
}

TEST(Crypto, HkdfKnownAnswers) {
  struct Case {
    std::string ikm, salt, info;
    size_t length;
    std::string expected;
  };
  std::string ikm22(22, '\x0b');
  std::string longIkm, longSalt, longInfo;
  // Builds three runs of 80 consecutive byte values: 0x00 to 0x4f, 0x60 to 0xaf and 0xb0 to 0xff.
  // The last run ends exactly at the top of a byte, as 0xb0 + 79 = 0xff.
  for (int i = 0; i < 80; ++i) {
    longIkm += char(i);
    longSalt += char(0x60 + i);
    longInfo += char(0xb0 + i);
  }
  // Output comes in 32-byte blocks, so 42 bytes take two and 82 take three, the last cut to 18.
  // That covers the chaining of one block into the next as well as the cut.
  const Case cases[] = {
      {ikm22, unhexOrDie("000102030405060708090a0b0c"), unhexOrDie("f0f1f2f3f4f5f6f7f8f9"), 42,
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {longIkm, longSalt, longInfo, 82,
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09"
       "da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {ikm22, "", "", 42, "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(hkdfSha256(c.ikm, c.salt, c.info, c.length)), c.expected) << c.length;
}

TEST(Crypto, AesGcmKnownAnswers) {
  const std::string k0(32, '\0'), iv0(12, '\0');
  const std::string k15 = unhexOrDie("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const std::string iv15 = unhexOrDie("cafebabefacedbaddecaf888");
  const std::string p15 = unhexOrDie(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525"
      "b16aedf5aa0de657ba637b391aafd255");
  // Stays in hex while p15 is raw bytes. That is why case 16 cuts p15 at 60 but this text at 120:
  // both are the same 60 bytes. As 60 is not a multiple of 16, the case also ends in a part block
  // of 12 bytes.
  const std::string c15 =
      "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838"
      "c5f61e6393ba7a0abcc9f662898015ad";
  const std::string aad16 = unhexOrDie("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  struct Case {
    const char* name;
    std::string key, iv, plain, aad, expected;  // expected: ciphertext ‖ tag
  };
  const Case cases[] = {
      {"13: empty text", k0, iv0, "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
      {"14: one zero block", k0, iv0, std::string(16, '\0'), "",
       "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
      {"15: four blocks", k15, iv15, p15, "", c15 + "b094dac5d93471bdec1a502270e3cc6c"},
      {"16: with additional data", k15, iv15, p15.substr(0, 60), aad16,
       c15.substr(0, 120) + "76fc6ece0f4e1768cddf8853bb2d551b"},
  };
  for (const auto& c : cases) {
    // The tag travels at the end of the sealed text, so opening needs only this one string besides
    // key, IV and additional data. Each case is checked both ways: exact output, then back to the
    // plain text.
    std::string sealed = aesGcmSeal(c.key, c.iv, c.plain, c.aad);
    EXPECT_EQ(hex(sealed), c.expected) << c.name;
    EXPECT_EQ(aesGcmOpen(c.key, c.iv, sealed, c.aad), c.plain) << c.name;
  }
}

TEST(Crypto, AesGcmRefusesEveryChange) {
  const std::string key = randomBytes(32), iv = randomBytes(12);
  const std::string sealed = aesGcmSeal(key, iv, "the client list", "pid|nonce");
  // Must hold first: if the untouched text did not open, the refusals below would prove nothing.
  ASSERT_EQ(aesGcmOpen(key, iv, sealed, "pid|nonce"), "the client list");

  std::string flipped = sealed;
  // Byte 3 lies in the ciphertext: the plain text has 15 bytes, so the 16-byte tag starts at index
  // 15 of the 31.
  flipped[3] ^= 1;
  std::string otherKey = key;
  otherKey[0] ^= 1;
  EXPECT_EQ(aesGcmOpen(key, iv, flipped, "pid|nonce"), std::nullopt) << "changed ciphertext";
  EXPECT_EQ(aesGcmOpen(otherKey, iv, sealed, "pid|nonce"), std::nullopt) << "other key";
  EXPECT_EQ(aesGcmOpen(key, iv, sealed, "pid|other"), std::nullopt) << "other additional data";
  EXPECT_EQ(aesGcmOpen(key, iv, sealed), std::nullopt) << "additional data left out";
  EXPECT_EQ(aesGcmOpen(key, iv, sealed.substr(0, 15)), std::nullopt) << "shorter than a tag";
  // A key of 31 bytes is a caller's mistake and throws, whereas sealed data that fails the check
  // gives nullopt. Callers have to handle the two apart.
  EXPECT_THROW(aesGcmSeal(key.substr(1), iv, "x"), std::invalid_argument);
}

TEST(Crypto, EcdhP256BothSidesAgreeAndBadPointsAreRefused) {
  auto computer = P256KeyPair::generate();
  auto phone = P256KeyPair::generate();
  // An uncompressed point: one byte 0x04, then 32 bytes of X and 32 of Y, 65 in all.
  const std::string pub = computer.publicKey();
  ASSERT_EQ(pub.size(), 65u);
  EXPECT_EQ(pub[0], '\x04');
  auto a = computer.sharedSecret(phone.publicKey());
  auto b = phone.sharedSecret(pub);
  // Stops here if either side was refused, since both optionals are dereferenced below.
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 32u);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *P256KeyPair::generate().sharedSecret(pub)) << "a third key gets another secret";

  std::string offCurve = pub;
  offCurve[64] ^= 1;  // Y no longer matches X
  EXPECT_EQ(computer.sharedSecret(offCurve), std::nullopt);
  EXPECT_EQ(computer.sharedSecret(pub.substr(0, 33)), std::nullopt) << "compressed form";
  EXPECT_EQ(computer.sharedSecret(std::string(65, '\0')), std::nullopt);
}

TEST(Crypto, RandomIntStaysInRangeAndReachesEveryValue) {
  // 5-digit PINs and alphabet draws use small ranges; every value must come up, none outside.
  for (uint32_t max : {1u, 2u, 7u, 32u}) {
    std::set<uint32_t> seen;
    // With 32 values, a given one is missed by all 2000 draws with chance (31/32)^2000, so an even
    // generator leaves a gap less than once in 10^25 runs.
    for (int i = 0; i < 2000; ++i) {
      uint32_t v = randomInt(max);
      ASSERT_LT(v, max);
      seen.insert(v);
    }
    EXPECT_EQ(seen.size(), max) << max;
  }
  EXPECT_LT(randomInt(0xFFFFFFFFu), 0xFFFFFFFFu);
  // The limit is exclusive, so a limit of 1 can only give 0, and a limit of 0 leaves nothing to
  // return.
  EXPECT_THROW(randomInt(0), std::invalid_argument);
}

TEST(Crypto, RandomBytesAndStrings) {
  EXPECT_EQ(randomBytes(0), "");
  EXPECT_NE(randomBytes(16), randomBytes(16));
  std::string s = randomString("AB2", 200);
  EXPECT_EQ(s.size(), 200u);
  EXPECT_EQ(s.find_first_not_of("AB2"), std::string::npos);
}

TEST(Crypto, HexRoundTripAndRejects) {
  // The length is given because the text starts with a zero byte, where a plain literal would end
  // at once. Hex is written in lower case but read in upper case too.
  EXPECT_EQ(hex(std::string("\x00\xff\x10", 3)), "00ff10");
  EXPECT_EQ(unhex("00FF10"), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(unhex("abc"), std::nullopt);
  EXPECT_EQ(unhex("zz"), std::nullopt);
  EXPECT_TRUE(equalSecrets("abc", "abc"));
  EXPECT_FALSE(equalSecrets("abc", "abd"));
  EXPECT_FALSE(equalSecrets("abc", "ab"));
}

}  // namespace
}  // namespace mw::crypto
