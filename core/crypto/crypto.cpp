/*
 * Wraps OpenSSL's digest, key derivation, AES-GCM, P-256 and random functions behind calls that
 * take and return byte strings. OpenSSL objects sit in unique_ptr types with their own deleters,
 * so they are freed on every way out, whether a function returns, answers nothing or throws
 * through fail. Sealing and opening share startGcm, which must feed the additional data before any
 * text. The random helpers build on one another: randomString picks each character with randomInt,
 * which draws from RAND_bytes.
 */
#include "crypto/crypto.hpp"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace mw::crypto {
namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(std::string("OpenSSL: ") + what + " failed"); }

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct KdfFree {
  void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// OpenSSL gets bare pointers for both and reads as many bytes as the cipher expects, so a shorter
// string would be read past its end.
void checkGcmSizes(std::string_view key, std::string_view iv) {
  if (key.size() != kAesKeySize) throw std::invalid_argument("AES-256-GCM needs a 32-byte key");
  if (iv.size() != kGcmIvSize) throw std::invalid_argument("AES-256-GCM needs a 12-byte vector");
}

// Starts an AES-256-GCM context for sealing (`encrypt`) or opening, with the additional data fed.
CipherCtx startGcm(bool encrypt, std::string_view key, std::string_view iv, std::string_view aad) {
  checkGcmSizes(key, iv);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) fail("EVP_CIPHER_CTX_new");
  // No vector length is set because 12 bytes is the GCM default in OpenSSL. A different kGcmIvSize
  // would need an extra control call here.
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1)
    fail("EVP_CipherInit_ex");
  int len = 0;
  // A null output pointer tells OpenSSL that these bytes are only authenticated, not encrypted.
  // `len` is required by the call and not used afterwards.
  if (!aad.empty() && EVP_CipherUpdate(ctx.get(), nullptr, &len, bytes(aad), int(aad.size())) != 1)
    fail("EVP_CipherUpdate (additional data)");
  return ctx;
}

}  // namespace

std::string sha256(std::string_view data) {
  std::string out(32, '\0');
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), bytes(out), &len, EVP_sha256(), nullptr) != 1 || len != 32)
    fail("EVP_Digest");
  return out;
}

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations, size_t length) {
  if (iterations == 0) throw std::invalid_argument("PBKDF2 needs at least one iteration");
  std::string out(length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), bytes(salt), int(salt.size()), int(iterations),
                        EVP_sha256(), int(length), bytes(out)) != 1)
    fail("PKCS5_PBKDF2_HMAC");
  return out;
}

std::string hkdfSha256(std::string_view ikm, std::string_view salt, std::string_view info, size_t length) {
  // No mode is set, so OpenSSL does both steps, extract and expand. The expand step can give at
  // most 255 blocks of 32 bytes, so a `length` above 8160 ends in fail.
  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  if (!kdf) fail("EVP_KDF_fetch(HKDF)");
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf.get()));
  if (!ctx) fail("EVP_KDF_CTX_new");
  char digest[] = "SHA256";
  // The array holds pointers to `digest` and to the caller's bytes, not copies, so all of them
  // must live until EVP_KDF_derive has run. The size 0 for the digest name makes OpenSSL measure
  // the string itself.
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<char*>(ikm.data()), ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.data()), salt.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end(),
  };
  std::string out(length, '\0');
  if (EVP_KDF_derive(ctx.get(), bytes(out), out.size(), params) != 1) fail("EVP_KDF_derive(HKDF)");
  return out;
}

// The caller must never use the same vector twice with one key, because GCM then loses both its
// secrecy and its protection against changes.
std::string aesGcmSeal(std::string_view key, std::string_view iv, std::string_view plain, std::string_view aad) {
  CipherCtx ctx = startGcm(true, key, iv, aad);
  // GCM does not pad, so the ciphertext is as long as the plain text. Five bytes of text give 21
  // bytes: the ciphertext at 0 to 4 and the tag from 5 to 20.
  std::string out(plain.size() + kGcmTagSize, '\0');
  int len = 0;
  if (!plain.empty() && EVP_CipherUpdate(ctx.get(), bytes(out), &len, bytes(plain), int(plain.size())) != 1)
    fail("EVP_CipherUpdate");
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), bytes(out) + len, &tail) != 1) fail("EVP_CipherFinal_ex");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kGcmTagSize), bytes(out) + plain.size()) != 1)
    fail("EVP_CTRL_GCM_GET_TAG");
  return out;
}

std::optional<std::string> aesGcmOpen(std::string_view key, std::string_view iv, std::string_view sealed,
                                      std::string_view aad) {
  // Checked ahead of the length test, so a key or vector of the wrong size throws even when the
  // sealed text is too short to open.
  checkGcmSizes(key, iv);
  if (sealed.size() < kGcmTagSize) return std::nullopt;
  const size_t cipherLen = sealed.size() - kGcmTagSize;
  CipherCtx ctx = startGcm(false, key, iv, aad);
  std::string out(cipherLen, '\0');
  int len = 0;
  if (cipherLen > 0 && EVP_CipherUpdate(ctx.get(), bytes(out), &len, bytes(sealed), int(cipherLen)) != 1)
    fail("EVP_CipherUpdate");
  std::string tag(sealed.substr(cipherLen));
  // The expected tag has to be set before the final call, which is the one that compares it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kGcmTagSize), tag.data()) != 1)
    fail("EVP_CTRL_GCM_SET_TAG");
  int tail = 0;
  // Until this call succeeds the bytes in `out` are unverified, so on failure they are dropped and
  // not returned.
  if (EVP_CipherFinal_ex(ctx.get(), bytes(out) + len, &tail) != 1) return std::nullopt;
  return out;
}

// Keeps the OpenSSL types out of the header. The destructor and the moves are defaulted in this
// file because unique_ptr needs the complete Impl to delete it.
struct P256KeyPair::Impl {
  Pkey key;
};

P256KeyPair::P256KeyPair(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
P256KeyPair::P256KeyPair(P256KeyPair&&) noexcept = default;
P256KeyPair& P256KeyPair::operator=(P256KeyPair&&) noexcept = default;
P256KeyPair::~P256KeyPair() = default;

P256KeyPair P256KeyPair::generate() {
  Pkey key(EVP_EC_gen("P-256"));
  if (!key) fail("EVP_EC_gen(P-256)");
  return P256KeyPair(std::make_unique<Impl>(Impl{std::move(key)}));
}

std::string P256KeyPair::publicKey() const {
  // One byte for the form, then 32 each for X and Y. Any other length is treated as a fault.
  std::string out(65, '\0');
  size_t len = 0;
  if (EVP_PKEY_get_octet_string_param(impl_->key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, bytes(out), out.size(),
                                      &len) != 1 ||
      len != 65)
    fail("EVP_PKEY_get_octet_string_param(public key)");
  return out;
}

std::optional<std::string> P256KeyPair::sharedSecret(std::string_view peerPublicKey) const {
  // Only the uncompressed form is accepted; OpenSSL checks that the point lies on the curve.
  if (peerPublicKey.size() != 65 || peerPublicKey[0] != 0x04) return std::nullopt;
  char group[] = "P-256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(peerPublicKey.data()),
                                        peerPublicKey.size()),
      OSSL_PARAM_construct_end(),
  };
  PkeyCtx fromData(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!fromData || EVP_PKEY_fromdata_init(fromData.get()) != 1) fail("EVP_PKEY_fromdata_init");
  EVP_PKEY* rawPeer = nullptr;
  // A failure here is blamed on the peer's bytes and answers nothing, whereas failures in setting
  // up OpenSSL throw.
  if (EVP_PKEY_fromdata(fromData.get(), &rawPeer, EVP_PKEY_PUBLIC_KEY, params) != 1) return std::nullopt;
  Pkey peer(rawPeer);

  PkeyCtx check(EVP_PKEY_CTX_new_from_pkey(nullptr, peer.get(), nullptr));
  if (!check) fail("EVP_PKEY_CTX_new_from_pkey");
  // The peer's key is validated in full before our private key is combined with it.
  if (EVP_PKEY_public_check(check.get()) != 1) return std::nullopt;

  PkeyCtx derive(EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->key.get(), nullptr));
  if (!derive || EVP_PKEY_derive_init(derive.get()) != 1) fail("EVP_PKEY_derive_init");
  if (EVP_PKEY_derive_set_peer(derive.get(), peer.get()) != 1) return std::nullopt;
  // The secret is the X coordinate of the shared point, which is 32 bytes on P-256.
  std::string out(32, '\0');
  size_t len = out.size();
  if (EVP_PKEY_derive(derive.get(), bytes(out), &len) != 1 || len != 32) fail("EVP_PKEY_derive");
  return out;
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(bytes(out), int(n)) != 1) fail("RAND_bytes");
  return out;
}

uint32_t randomInt(uint32_t max) {
  if (max == 0) throw std::invalid_argument("randomInt needs max > 0");
  // With max = 10 the limit is 4294967290, so the six highest draws are thrown away and each
  // remainder is equally likely. The sum needs 64 bits: for a power of two the limit is 2^32
  // itself, and then no draw is rejected.
  const uint64_t limit = ((uint64_t{1} << 32) / max) * max;
  for (;;) {
    uint32_t draw = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&draw), sizeof draw) != 1) fail("RAND_bytes");
    if (draw < limit) return draw % max;
  }
}

std::string randomString(std::string_view alphabet, size_t length) {
  if (alphabet.empty()) throw std::invalid_argument("randomString needs an alphabet");
  std::string out;
  out.reserve(length);
  // A character listed twice in the alphabet comes up twice as often.
  for (size_t i = 0; i < length; ++i) out += alphabet[randomInt(uint32_t(alphabet.size()))];
  return out;
}

std::string hex(std::string_view data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  // Read as unsigned so that bytes from 0x80 up do not turn negative and index outside `digits`.
  // The byte 0xAF gives "af".
  for (unsigned char c : data) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> unhex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  // Gives -1 for a character that is not a hex digit, which no real digit can produce.
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "4f" this is 4 << 4 | 15, which is 79. An empty text gives an empty string, not nothing.
    out += char(hi << 4 | lo);
  }
  return out;
}

bool equalSecrets(std::string_view a, std::string_view b) {
  // The sizes must match first, since CRYPTO_memcmp reads the same number of bytes from both.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace mw::crypto
