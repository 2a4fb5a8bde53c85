#pragma once
// Sealed values: how a protected value is stored while the vault is on.
//
//   "VORTAENC1:" ‖ mode ‖ Base64( iv[12] ‖ AES-256-GCM(data key, iv, payload) ‖ tag[16] )
//
//   mode "z": payload = zlib stream (RFC 1950) of the UTF-8 text   (what this program writes)
//   mode "n": payload = the UTF-8 text itself                        (read, never written)
// No additional data. A fresh random iv for every seal, so sealing the same text twice gives
// two different texts.
#include <optional>
#include <string>
#include <string_view>

namespace mw {

inline constexpr std::string_view kSealedPrefix = "VORTAENC1:";

bool isSealed(std::string_view text);
// `key` is the 32-byte data key.
std::string sealValue(std::string_view key, std::string_view plain);
// Nothing when the text is not sealed, is damaged, or was sealed under another key.
std::optional<std::string> openValue(std::string_view key, std::string_view sealed);

// zlib streams (RFC 1950); nothing when `data` is not one.
std::string zlibCompress(std::string_view data);
std::optional<std::string> zlibDecompress(std::string_view data);

}  // namespace mw
