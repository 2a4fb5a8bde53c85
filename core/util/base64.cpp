/*
 * Turns bytes into Base64 text and back, with one encoder and one decoder shared by both
 * alphabets. The public functions only pick the alphabet and the padding rule. Decoding checks the
 * lengths first, then gathers six bits per character and emits a byte whenever eight are there.
 */
#include "util/base64.hpp"

#include <array>

namespace mw {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::string_view in, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // The uint8_t casts matter: where char is signed, a byte of 0x80 or more would sign-extend and
    // spoil its neighbours' bits.
    uint32_t n = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  size_t rest = in.size() - i;
  // One byte left gives two characters, two bytes give three: "M" becomes "TQ==" or, unpadded,
  // "TQ".
  if (rest > 0) {
    uint32_t n = uint8_t(in[i]) << 16;
    if (rest == 2) n |= uint8_t(in[i + 1]) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    if (rest == 2) out += alphabet[(n >> 6) & 63];
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

std::optional<std::string> decode(std::string_view in, const char* alphabet, bool padRequired) {
  std::array<int, 256> value;
  value.fill(-1);
  for (int i = 0; i < 64; ++i) value[uint8_t(alphabet[i])] = i;

  // At most two "=" are stripped; a third stays in the body and fails the alphabet lookup.
  size_t padding = 0;
  while (padding < 2 && padding < in.size() && in[in.size() - 1 - padding] == '=') ++padding;
  std::string_view body = in.substr(0, in.size() - padding);
  if (padRequired && in.size() % 4 != 0) return std::nullopt;
  if (padding > 0 && in.size() % 4 != 0) return std::nullopt;
  // A lone last character carries six bits, too few for a byte.
  if (body.size() % 4 == 1) return std::nullopt;

  std::string out;
  out.reserve(body.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : body) {
    int v = value[uint8_t(c)];
    if (v < 0) return std::nullopt;
    // `acc` is never cleared: old bits shift out at the top, and only the low `bits` bits count.
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero, or two texts would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

}  // namespace

std::string base64Encode(std::string_view bytes) { return encode(bytes, kStd, true); }
std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, kUrl, false); }
std::optional<std::string> base64Decode(std::string_view text) { return decode(text, kStd, true); }
std::optional<std::string> base64UrlDecode(std::string_view text) { return decode(text, kUrl, false); }

}  // namespace mw
