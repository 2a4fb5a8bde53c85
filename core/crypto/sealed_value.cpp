/*
 * Turns a plain text into a printable sealed one and back. sealValue compresses, encrypts under a
 * fresh random vector and encodes as Base64, and openValue undoes these steps in reverse,
 * answering nothing as soon as one fails.
 */
#include "crypto/sealed_value.hpp"

#include <zlib.h>

#include <stdexcept>

#include "crypto/crypto.hpp"
#include "util/base64.hpp"

namespace mw {

// substr shortens the count for a text smaller than the prefix, so such a text simply compares
// unequal.
bool isSealed(std::string_view text) { return text.substr(0, kSealedPrefix.size()) == kSealedPrefix; }

std::string sealValue(std::string_view key, std::string_view plain) {
  const std::string iv = crypto::randomBytes(crypto::kGcmIvSize);
  // Compression comes first because encrypted bytes no longer compress. The vector goes in front,
  // as openValue needs it to decrypt.
  const std::string body = iv + crypto::aesGcmSeal(key, iv, zlibCompress(plain));
  return std::string(kSealedPrefix) + "z" + base64Encode(body);
}

std::optional<std::string> openValue(std::string_view key, std::string_view sealed) {
  if (!isSealed(sealed) || sealed.size() < kSealedPrefix.size() + 1) return std::nullopt;
  const char mode = sealed[kSealedPrefix.size()];
  // sealValue writes only 'z'. The mode 'n' marks a payload that is returned as decrypted, without
  // decompression.
  if (mode != 'z' && mode != 'n') return std::nullopt;
  auto body = base64Decode(sealed.substr(kSealedPrefix.size() + 1));
  if (!body || body->size() < crypto::kGcmIvSize + crypto::kGcmTagSize) return std::nullopt;
  std::string_view bytes(*body);
  auto payload = crypto::aesGcmOpen(key, bytes.substr(0, crypto::kGcmIvSize), bytes.substr(crypto::kGcmIvSize));
  if (!payload) return std::nullopt;
  if (mode == 'n') return payload;
  return zlibDecompress(*payload);
}

std::string zlibCompress(std::string_view data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  // Level 6: most of the gain of 9 at a fraction of its time on megabyte-sized databases.
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                uLong(data.size()), 6) != Z_OK)
    throw std::runtime_error("zlib could not compress");
  // compressBound gave the worst case, and compress2 has since put the real length in `size`.
  out.resize(size);
  return out;
}

std::optional<std::string> zlibDecompress(std::string_view data) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return std::nullopt;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  std::string out;
  char chunk[65536];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    // Input that ends too early lands here as well: inflate can make no more progress and returns
    // Z_BUF_ERROR, so the loop cannot run forever.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&zs);
      return std::nullopt;
    }
    out.append(chunk, sizeof chunk - zs.avail_out);
  } while (rc != Z_STREAM_END);
  inflateEnd(&zs);
  return out;
}

}  // namespace mw
