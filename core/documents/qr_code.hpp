#pragma once
// QR codes for texts that phones read (pairing, phone unlock, text-message hand-off, reminder
// batches). The text is encoded as its UTF-8 bytes in byte mode, in the smallest version that
// holds it at the asked error-correction level, with the standard quiet zone of four modules.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw {

enum class QrLevel { L, M, Q, H };

// "L", "M", "Q" or "H"; anything else is nothing.
std::optional<QrLevel> qrLevelFromText(std::string_view text);

// The module matrix: size × size, true for a dark module; no quiet zone.
struct QrMatrix {
  int size = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[static_cast<size_t>(y) * size + x]; }
};

// Nothing when the text does not fit the largest version at this level.
std::optional<QrMatrix> encodeQr(std::string_view text, QrLevel level = QrLevel::M);

struct QrSvg {
  std::string svg;    // empty when the text is too long
  std::string error;  // the person's words when it is
};

// A square SVG with black modules on white, labelled "QR code" for screen readers.
QrSvg makeQrSvg(std::string_view text, QrLevel level = QrLevel::M);

}  // namespace mw
