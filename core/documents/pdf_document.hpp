#pragma once
// The one PDF writer: pages in millimetres (A4 or US Letter), text laid out by Pango in an
// embedded Unicode font (so IPA symbols, ticks and accented names print and can be searched),
// lines, filled rectangles, JPEG pictures, and tables that continue across pages with their
// header rows repeated. `protectPdf` then encrypts the finished file.
//
// Coordinates are millimetres from the top-left corner of the page; a text's y is its baseline,
// as in most report layouts.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::pdf {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

enum class Paper { A4, Letter };
enum class Orientation { Portrait, Landscape };
enum class Align { Left, Center, Right };

struct Font {
  double sizePt = 11;
  Rgb color{};
  bool bold = false;
  bool italic = false;
};

struct Cell {
  std::string text;
  std::optional<Rgb> color = std::nullopt;  // the table's text colour when unset
  std::optional<Rgb> fill = std::nullopt;   // no fill when unset
  bool bold = false;
  Align align = Align::Center;
  int colspan = 1;
};

struct Row {
  std::vector<Cell> cells;
};

struct Table {
  std::vector<double> columnWidthsMm;
  std::vector<Row> head;  // drawn again at the top of every page the table continues on
  std::vector<Row> body;
  double fontSizePt = 9;
  double paddingMm = 2;
  Rgb textColor{29, 29, 31};
  Rgb lineColor{200, 200, 200};
  double lineWidthMm = 0.1;
};

struct Margins {
  double top = 14, bottom = 14, left = 14, right = 14;
};

class Document {
 public:
  Document(Paper paper, Orientation orientation, Margins margins = {});
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  double pageWidth() const { return width_; }
  double pageHeight() const { return height_; }
  const Margins& margins() const { return margins_; }
  int pageCount() const { return pages_; }

  void setTitle(std::string_view title);
  // A small grey line at the foot of every page, with the page number at the right.
  void setFooter(std::string_view text);
  void addPage();

  void text(double x, double y, std::string_view text, const Font& font, Align align = Align::Left);
  // Text wrapped to `width`; answers the y of the line after it.
  double paragraph(double x, double y, double width, std::string_view text, const Font& font);
  double textWidth(std::string_view text, const Font& font) const;
  void fillRect(double x, double y, double w, double h, Rgb color);
  void strokeRect(double x, double y, double w, double h, Rgb color, double lineWidth);
  void line(double x1, double y1, double x2, double y2, Rgb color, double lineWidth);
  // The JPEG file's bytes are embedded as they are. False when they are not a JPEG.
  bool jpeg(double x, double y, double w, double h, std::string_view bytes);

  // Draws the table from `y` down at the left margin, starting new pages as needed; answers
  // the y just below its last row.
  double table(const Table& table, double y);

  // The finished file. Nothing may be drawn afterwards.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  double width_, height_;
  Margins margins_;
  int pages_ = 1;
  std::string footer_;
  void drawFooter();
};

// Encrypts a PDF with the standard security handler at AES-256 (revision 6): the user password
// opens it, the owner password is needed for any change, and printing is the one permission.
// Nothing when the input is not a readable PDF (`error` says why).
std::optional<std::string> protectPdf(std::string_view pdf, std::string_view userPassword,
                                      std::string_view ownerPassword, std::string* error = nullptr);

}  // namespace mw::pdf
