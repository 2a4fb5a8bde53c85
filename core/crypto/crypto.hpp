#pragma once
// The one cryptography module, over OpenSSL 3. Every secret, key and lock in the program is made
// here: hashes, key derivation, authenticated encryption, key agreement and the secure random
// source. Byte strings travel as std::string (the same form the Base64 helpers take).
//
// Faults inside OpenSSL (which only happen when the library itself is broken) throw
// std::runtime_error; a key or vector of the wrong size is a programming error and throws
// std::invalid_argument. Expected failures (a tag that does not verify, a malformed peer key)
// answer nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mw::crypto {

constexpr size_t kAesKeySize = 32;
constexpr size_t kGcmIvSize = 12;
constexpr size_t kGcmTagSize = 16;

std::string sha256(std::string_view data);

// PBKDF2-HMAC-SHA-256 (RFC 8018), `length` bytes.
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations, size_t length = 32);

// HKDF-SHA-256 (RFC 5869): extract with `salt`, expand with `info` to `length` bytes.
std::string hkdfSha256(std::string_view ikm, std::string_view salt, std::string_view info, size_t length);

// AES-256-GCM with a 16-byte tag. The sealed form is the ciphertext followed by the tag.
std::string aesGcmSeal(std::string_view key, std::string_view iv, std::string_view plain, std::string_view aad = {});
// Nothing when the tag does not verify (wrong key, vector, additional data or a changed text).
std::optional<std::string> aesGcmOpen(std::string_view key, std::string_view iv, std::string_view sealed,
                                      std::string_view aad = {});

// A one-time ECDH key pair on P-256. Public keys travel uncompressed: 0x04 ‖ X ‖ Y (65 bytes).
class P256KeyPair {
 public:
  static P256KeyPair generate();
  P256KeyPair(P256KeyPair&&) noexcept;
  P256KeyPair& operator=(P256KeyPair&&) noexcept;
  ~P256KeyPair();

  std::string publicKey() const;
  // The 32-byte shared secret with a peer's public key; nothing when that key is not a point
  // of the curve.
  std::optional<std::string> sharedSecret(std::string_view peerPublicKey) const;

 private:
  struct Impl;
  explicit P256KeyPair(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Bytes from the cryptographic generator.
std::string randomBytes(size_t n);
// A whole number in [0, max) without bias: 32-bit draws below the largest multiple of `max`
// that fits, then the remainder. `max` must be > 0.
uint32_t randomInt(uint32_t max);
// `length` characters, each drawn uniformly from `alphabet` (single-byte characters).
std::string randomString(std::string_view alphabet, size_t length);

// Lower-case hexadecimal.
std::string hex(std::string_view bytes);
// Either case accepted; nothing for an odd length or a non-hex character.
std::optional<std::string> unhex(std::string_view text);

// Compares two secrets in time that depends only on their length.
bool equalSecrets(std::string_view a, std::string_view b);

}  // namespace mw::crypto
