#pragma once
// Standard Base64 (RFC 4648 §4, with padding) — the form used across the native boundary —
// and the URL-safe alphabet without padding (§5) used for codes shown as QR.
#include <optional>
#include <string>
#include <string_view>

namespace mw {

std::string base64Encode(std::string_view bytes);
std::string base64UrlEncode(std::string_view bytes);
// Strict: the standard alphabet, padding required, no whitespace. Nothing on any fault.
std::optional<std::string> base64Decode(std::string_view text);
// The URL-safe alphabet, padding optional.
std::optional<std::string> base64UrlDecode(std::string_view text);

}  // namespace mw
