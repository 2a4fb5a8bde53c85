/*
 * Turns a text into a QR symbol through libqrencode and draws that symbol as an SVG string. The
 * SVG path runs through the matrix encoder, which copies the library's modules into its own matrix
 * and frees the symbol before returning. Nothing is kept between calls, and a failed encoding
 * comes back as an empty optional, which the SVG side turns into an error text.
 */
#include "documents/qr_code.hpp"

#include <qrencode.h>

#include <memory>

namespace mw {

namespace {

// Added on both sides of the symbol, so 21 modules make a drawing 29 units wide.
constexpr int kQuietZone = 4;

QRecLevel toLibrary(QrLevel level) {
  switch (level) {
    case QrLevel::L: return QR_ECLEVEL_L;
    case QrLevel::M: return QR_ECLEVEL_M;
    case QrLevel::Q: return QR_ECLEVEL_Q;
    case QrLevel::H: return QR_ECLEVEL_H;
  }
  return QR_ECLEVEL_M;
}

}  // namespace

// The match is exact: "m" or an empty text gives nothing.
std::optional<QrLevel> qrLevelFromText(std::string_view text) {
  if (text == "L") return QrLevel::L;
  if (text == "M") return QrLevel::M;
  if (text == "Q") return QrLevel::Q;
  if (text == "H") return QrLevel::H;
  return std::nullopt;
}

std::optional<QrMatrix> encodeQr(std::string_view text, QrLevel level) {
  // Version 0 lets the library pick the smallest version that holds the data; byte mode keeps
  // every byte as it is (no Kanji or alphanumeric guessing).
  std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()), 0,
                        toLibrary(level)),
      &QRcode_free);
  if (!code) return std::nullopt;
  QrMatrix m;
  m.size = code->width;
  m.dark.resize(static_cast<size_t>(m.size) * m.size);
  // Only the low bit of a library byte is the module's colour; the other bits tell what the module
  // is used for. Both sides store row after row, so one index serves both.
  for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = (code->data[i] & 1) != 0;
  return m;
}

QrSvg makeQrSvg(std::string_view text, QrLevel level) {
  auto m = encodeQr(text, level);
  if (!m) return {"", "This text is too long for a QR code."};
  const int side = m->size + 2 * kQuietZone;
  // One path of unit squares; runs of dark modules on a row become one rectangle.
  std::string path;
  for (int y = 0; y < m->size; ++y) {
    // The step is in the body, because a dark run moves x by its whole length.
    for (int x = 0; x < m->size;) {
      if (!m->at(x, y)) {
        ++x;
        continue;
      }
      // Seven dark modules from the top-left corner become "M4 4h7v1h-7z".
      int run = 1;
      while (x + run < m->size && m->at(x + run, y)) ++run;
      path += "M" + std::to_string(x + kQuietZone) + " " + std::to_string(y + kQuietZone) + "h" +
              std::to_string(run) + "v1h-" + std::to_string(run) + "z";
      x += run;
    }
  }
  const std::string s = std::to_string(side);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + s + " " + s +
                    "\" shape-rendering=\"crispEdges\" role=\"img\" aria-label=\"QR code\">"
                    "<rect width=\"" + s + "\" height=\"" + s + "\" fill=\"#fff\"/>"
                    "<path fill=\"#000\" d=\"" + path + "\"/></svg>";
  return {std::move(svg), ""};
}

}  // namespace mw
