// QR codes, read back by a real scanner: every SVG is drawn by rsvg-convert and decoded by
// zbarimg to exactly the bytes that went in.
#include "documents/qr_code.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "run_program.hpp"
#include "temp_dir.hpp"

namespace mw {
namespace {

// The side of the SVG's square, in modules (quiet zone included).
int sideOf(const std::string& svg) {
  // A missing viewBox is recorded with the SVG's first 200 characters. EXPECT is used because
  // ASSERT returns no value and so cannot stand in a function that returns an int.
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex("viewBox=\"0 0 (\\d+) (\\d+)\""))) << svg.substr(0, 200);
  EXPECT_EQ(m[1], m[2]);
  return std::stoi(m[1]);
}

// Takes the code through files: SVG written, PNG drawn, bytes read back. The name keeps the cases
// of one test apart, since they share a folder.
std::string scan(const std::string& svg, const std::filesystem::path& folder, const std::string& name) {
  auto svgPath = folder / (name + ".svg");
  auto pngPath = folder / (name + ".png");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // rsvg-convert opens the file.
  std::ofstream(svgPath) << svg;
  // Six whole pixels per module keep the module edges on pixel borders: a 29-module square is
  // drawn 174 pixels wide.
  int pixels = sideOf(svg) * 6;
  auto drawn = test::runProgram({"rsvg-convert", "-w", std::to_string(pixels), "-h", std::to_string(pixels),
                                 "-o", pngPath.string(), svgPath.string()});
  EXPECT_EQ(drawn.exitCode, 0) << drawn.output;
  // The order counts: every symbology is switched off first, then QR alone is switched on. --raw
  // leaves out the type prefix and -Sbinary keeps the bytes unconverted, so the output can be
  // compared with the input.
  auto read = test::runProgram({"zbarimg", "-q", "--raw", "-Sdisable", "-Sqrcode.enable", "-Sbinary", pngPath.string()});
  EXPECT_EQ(read.exitCode, 0) << read.errors;
  if (!read.output.empty() && read.output.back() == '\n') read.output.pop_back();
  return read.output;
}

// Repeatable text with lower-case letters, which QR's alphanumeric mode cannot hold. The i / 3
// term shifts the pattern, which would otherwise repeat every 64 characters: i = 3 gives 21 + 1 =
// 22, a W.
std::string longText(size_t n) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += alphabet[(i * 7 + i / 3) % alphabet.size()];
  return s;
}

TEST(QrCode, EveryCodeScansBackToItsExactText) {
  struct Case {
    std::string name;
    std::string text;
    QrLevel level;
  } cases[] = {
      {"short", "MWCLINIC1:192.168.1.20:47400", QrLevel::M},
      {"sms", "SMSTO:+15551234567:Reminder: Sam's appointment is tomorrow at 3:30 PM.", QrLevel::M},
      {"accented", "Zoë — Ça va? Jürgen Ñúñez /θ/ /ʃ/ /ŋ/ 日本語 ✓", QrLevel::M},
      {"long-low", longText(1800), QrLevel::L},
      {"long-high", longText(900), QrLevel::H},
      {"quartile", "Rappel : rendez-vous de Léa demain à 15 h 30.", QrLevel::Q},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    QrSvg qr = makeQrSvg(c.text, c.level);
    // Stops at a refused text, which has no SVG to scan.
    ASSERT_TRUE(qr.error.empty()) << c.name << ": " << qr.error;
    EXPECT_NE(qr.svg.find("aria-label=\"QR code\""), std::string::npos);
    EXPECT_EQ(scan(qr.svg, dir.path(), c.name), c.text) << c.name;
  }
}

// The byte counts sit on the edges of a version: at level L 17 bytes still fit version 1 and 18
// need version 2.
TEST(QrCode, SmallestVersionAtEachLevelWithAQuietZoneOfFour) {
  // Version v has 17 + 4v modules a side; the quiet zone adds 8.
  struct Case {
    size_t bytes;
    QrLevel level;
    int version;
  } cases[] = {
      {17, QrLevel::L, 1}, {18, QrLevel::L, 2}, {14, QrLevel::M, 1}, {15, QrLevel::M, 2},
      {11, QrLevel::Q, 1}, {7, QrLevel::H, 1},  {8, QrLevel::H, 2},  {2953, QrLevel::L, 40},
      {1273, QrLevel::H, 40},
  };
  for (const Case& c : cases) {
    auto m = encodeQr(std::string(c.bytes, 'a'), c.level);
    ASSERT_TRUE(m) << c.bytes;
    // The matrix has no quiet zone, but the SVG does: version 1 is 21 modules here and 29 in the
    // viewBox.
    EXPECT_EQ(m->size, 17 + 4 * c.version) << c.bytes << " bytes";
    EXPECT_EQ(sideOf(makeQrSvg(std::string(c.bytes, 'a'), c.level).svg), 17 + 4 * c.version + 8);
  }
}

// One byte more than version 40 holds, 2953 at L and 1273 at H. The refusal must come as an error
// with no SVG beside it.
TEST(QrCode, TooLongForTheLevelIsRefusedWithItsReason) {
  for (auto [bytes, level] : {std::pair{2954, QrLevel::L}, std::pair{1274, QrLevel::H}}) {
    QrSvg qr = makeQrSvg(std::string(size_t(bytes), 'a'), level);
    EXPECT_TRUE(qr.svg.empty());
    EXPECT_EQ(qr.error, "This text is too long for a QR code.");
  }
}

TEST(QrCode, LevelNames) {
  EXPECT_EQ(qrLevelFromText("L"), QrLevel::L);
  EXPECT_EQ(qrLevelFromText("M"), QrLevel::M);
  EXPECT_EQ(qrLevelFromText("Q"), QrLevel::Q);
  EXPECT_EQ(qrLevelFromText("H"), QrLevel::H);
  // Only the exact capital letter is a level: lower case, a longer text and an empty one give no
  // value.
  for (const char* bad : {"", "m", "X", "HH"}) EXPECT_FALSE(qrLevelFromText(bad)) << bad;
}

}  // namespace
}  // namespace mw
