/*
 * Draws a PDF in memory with Cairo and Pango, and locks finished PDF bytes with qpdf. Callers give
 * positions in millimetres from the top left corner, and pt() converts them when something is
 * drawn. Cairo streams its output into one string, which finish() completes and hands over;
 * drawing after that throws. Texts share one Pango layout, so lay() must set it up again before
 * each use. table() measures its rows before painting them and calls addPage() when one does not
 * fit.
 */
#include "documents/pdf_document.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>
// qpdf's smart pointers are the standard ones.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <stdexcept>

namespace mw::pdf {

namespace {

// An inch is 72 points or 25.4 mm, so an A4 width of 210 mm becomes about 595.3 points.
constexpr double kPtPerMm = 72.0 / 25.4;
// One family for every text: it carries Latin with accents, IPA, ticks and crosses, and
// fontconfig finds it on every machine the program is built for.
constexpr const char* kFamily = "DejaVu Sans";

double pt(double mm) { return mm * kPtPerMm; }
double mm(double points) { return points / kPtPerMm; }

void setColor(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

// Cairo calls this with each piece of output, possibly many times, so it must append and not
// replace.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

struct JpegInfo {
  int width = 0, height = 0;
};

// The frame header of a baseline or progressive JPEG: its pixel size.
std::optional<JpegInfo> readJpegHeader(std::string_view b) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  // A JPEG starts with FF D8; the size test comes first so that the byte reads stay inside the
  // data.
  if (b.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return std::nullopt;
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (byte(i) != 0xFF) return std::nullopt;
    unsigned char marker = byte(i + 1);
    // Extra FF bytes may stand before a marker as filling, so step one byte and look again.
    if (marker == 0xFF) {
      ++i;
      continue;
    }
    // The length is stored high byte first: 00 10 means 16.
    size_t length = (byte(i + 2) << 8) | byte(i + 3);
    // C4, C8 and CC lie in the same range but do not start a frame, so they are skipped like other
    // segments.
    bool frame = (marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      // The size fields reach up to byte i + 8, further than the loop condition has checked.
      if (i + 9 > b.size()) return std::nullopt;
      // The height is stored before the width, after one byte for the sample precision.
      JpegInfo info{(byte(i + 7) << 8) | byte(i + 8), (byte(i + 5) << 8) | byte(i + 6)};
      if (info.width <= 0 || info.height <= 0) return std::nullopt;
      return info;
    }
    // The length counts its own two bytes, so a smaller value is invalid.
    if (length < 2) return std::nullopt;
    // Two marker bytes plus the length: from 2, a length of 16 leads to 20.
    i += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

struct Document::Impl {
  std::string bytes;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;
  bool finished = false;

  // This body runs before `bytes` is destroyed, which matters because destroying an unfinished
  // surface can still write to it.
  ~Impl() {
    if (layout) g_object_unref(layout);
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  // The shared layout, set to one text in one font; its units are points.
  PangoLayout* lay(std::string_view text, const Font& font, double widthMm = -1) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, kFamily);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Absolute size is in device units; with one unit per point, sizePt is the real size whatever
    // the screen resolution.
    pango_font_description_set_absolute_size(d, font.sizePt * PANGO_SCALE);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    // A width of -1 turns wrapping off; otherwise Pango expects its own units, PANGO_SCALE to a
    // point.
    pango_layout_set_width(layout, widthMm < 0 ? -1 : static_cast<int>(pt(widthMm) * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    return layout;
  }

  void check() const {
    if (finished) throw std::logic_error("the PDF was already finished");
  }
};

Document::Document(Paper paper, Orientation orientation, Margins margins)
    : impl_(std::make_unique<Impl>()), margins_(margins) {
  // The other paper is US Letter, 215.9 by 279.4 mm.
  double shortSide = paper == Paper::A4 ? 210.0 : 215.9;
  double longSide = paper == Paper::A4 ? 297.0 : 279.4;
  width_ = orientation == Orientation::Portrait ? shortSide : longSide;
  height_ = orientation == Orientation::Portrait ? longSide : shortSide;
  // The surface keeps the address of `bytes`. Impl lives on the heap behind a unique_ptr, so that
  // address stays put.
  impl_->surface = cairo_pdf_surface_create_for_stream(appendBytes, &impl_->bytes, pt(width_), pt(height_));
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_CREATOR, "Merrowind");
  impl_->cr = cairo_create(impl_->surface);
  impl_->layout = pango_cairo_create_layout(impl_->cr);
  // One typographic point is one user unit.
  pango_cairo_context_set_resolution(pango_layout_get_context(impl_->layout), 72.0);
  // Tells the layout that its context changed, so that it does not keep measurements from the old
  // resolution.
  pango_layout_context_changed(impl_->layout);
}

Document::~Document() = default;

void Document::setTitle(std::string_view title) {
  impl_->check();
  cairo_pdf_surface_set_metadata(impl_->surface, CAIRO_PDF_METADATA_TITLE, std::string(title).c_str());
}

// Drawing waits until a page ends, so a footer set halfway down a page still appears on that page.
void Document::setFooter(std::string_view text) { footer_ = text; }

void Document::drawFooter() {
  if (footer_.empty()) return;
  Font font{8, {120, 120, 120}};
  // Half way into the bottom margin: with 20 mm on upright A4 the footer's baseline is at 287 mm.
  double y = height_ - margins_.bottom / 2;
  text(margins_.left, y, footer_, font);
  text(width_ - margins_.right, y, "Page " + std::to_string(pages_), font, Align::Right);
}

void Document::addPage() {
  impl_->check();
  // The footer goes on the page being left, so it must come before cairo_show_page and before the
  // page count rises.
  drawFooter();
  cairo_show_page(impl_->cr);
  ++pages_;
}

void Document::text(double x, double y, std::string_view text, const Font& font, Align align) {
  impl_->check();
  PangoLayout* l = impl_->lay(text, font);
  PangoRectangle ink, logical;
  pango_layout_get_extents(l, &ink, &logical);
  double w = mm(static_cast<double>(logical.width) / PANGO_SCALE);
  // `x` is the anchor: a 40 mm wide text centred on 105 starts at 85, and right-aligned it starts
  // at 65.
  if (align == Align::Center) x -= w / 2;
  if (align == Align::Right) x -= w;
  double baseline = mm(static_cast<double>(pango_layout_get_baseline(l)) / PANGO_SCALE);
  setColor(impl_->cr, font.color);
  // `y` is the baseline, but Pango draws from the top of the layout, so the start moves up by the
  // baseline's distance.
  cairo_move_to(impl_->cr, pt(x), pt(y - baseline));
  pango_cairo_show_layout(impl_->cr, l);
}

double Document::paragraph(double x, double y, double width, std::string_view text, const Font& font) {
  impl_->check();
  PangoLayout* l = impl_->lay(text, font, width);
  double baseline = mm(static_cast<double>(pango_layout_get_baseline(l)) / PANGO_SCALE);
  int wPango = 0, hPango = 0;
  pango_layout_get_size(l, &wPango, &hPango);
  setColor(impl_->cr, font.color);
  cairo_move_to(impl_->cr, pt(x), pt(y - baseline));
  pango_cairo_show_layout(impl_->cr, l);
  // The layout's top is one baseline above `y`, so the next line's baseline is its height below.
  return y + mm(static_cast<double>(hPango) / PANGO_SCALE);
}

// Measures without drawing, yet it resets the shared layout, so a layout prepared earlier must be
// set up again afterwards.
double Document::textWidth(std::string_view text, const Font& font) const {
  PangoLayout* l = impl_->lay(text, font);
  int w = 0, h = 0;
  pango_layout_get_size(l, &w, &h);
  return mm(static_cast<double>(w) / PANGO_SCALE);
}

void Document::fillRect(double x, double y, double w, double h, Rgb color) {
  impl_->check();
  setColor(impl_->cr, color);
  cairo_rectangle(impl_->cr, pt(x), pt(y), pt(w), pt(h));
  cairo_fill(impl_->cr);
}

void Document::strokeRect(double x, double y, double w, double h, Rgb color, double lineWidth) {
  impl_->check();
  setColor(impl_->cr, color);
  cairo_set_line_width(impl_->cr, pt(lineWidth));
  cairo_rectangle(impl_->cr, pt(x), pt(y), pt(w), pt(h));
  cairo_stroke(impl_->cr);
}

void Document::line(double x1, double y1, double x2, double y2, Rgb color, double lineWidth) {
  impl_->check();
  setColor(impl_->cr, color);
  cairo_set_line_width(impl_->cr, pt(lineWidth));
  cairo_move_to(impl_->cr, pt(x1), pt(y1));
  cairo_line_to(impl_->cr, pt(x2), pt(y2));
  cairo_stroke(impl_->cr);
}

bool Document::jpeg(double x, double y, double w, double h, std::string_view bytes) {
  impl_->check();
  auto info = readJpegHeader(bytes);
  if (!info) return false;
  // The surface's pixels are never drawn: the PDF backend embeds the attached JPEG data as it
  // is, so no decoder is needed and nothing is re-compressed.
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, info->width, info->height);
  // Cairo may need the data after this call returns, so it gets its own copy and frees it through
  // the callback.
  auto* copy = new std::string(bytes);
  cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(copy->data()),
                              copy->size(), [](void* p) { delete static_cast<std::string*>(p); }, copy);
  cairo_t* cr = impl_->cr;
  cairo_save(cr);
  cairo_translate(cr, pt(x), pt(y));
  // The image is one unit per pixel, so this scale makes its full width and height fill the box
  // asked for. A box of other proportions stretches it.
  cairo_scale(cr, pt(w) / info->width, pt(h) / info->height);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
  return true;
}

namespace {

// One cell as it will be drawn: its font size and side padding after fitting.
struct FittedCell {
  double sizePt;
  double sidePadding;
  double heightMm;
};

}  // namespace

double Document::table(const Table& t, double y) {
  impl_->check();
  // Holds the column edges: a left margin of 15 with widths 40 and 20 gives 15, 55 and 75.
  std::vector<double> colX{margins_.left};
  for (double w : t.columnWidthsMm) colX.push_back(colX.back() + w);

  auto cellWidth = [&](size_t col, int span) {
    // A span below 1 counts as 1, and one that runs past the last column stops at the table's
    // right edge.
    size_t end = std::min(colX.size() - 1, col + static_cast<size_t>(std::max(1, span)));
    return colX[end] - colX[col];
  };
  // A single word that does not fit its column (a percentage in a narrow day column) keeps one
  // line: first with less padding at the sides, then in a smaller size, down to 60 %.
  auto fit = [&](const Cell& c, double width) {
    FittedCell f{t.fontSizePt, t.paddingMm, 0};
    Font font{t.fontSizePt, {}, c.bold};
    double natural = textWidth(c.text, font);
    bool oneWord = c.text.find(' ') == std::string::npos;
    if (oneWord && natural > width - 2 * f.sidePadding) {
      // In a 10 mm column with 1 mm padding, a 9 mm word gets 0.5 mm at each side and keeps its
      // size.
      f.sidePadding = std::max(0.3, (width - natural) / 2);
      double room = width - 2 * f.sidePadding;
      // A 12 mm word in that column gets the least padding, 0.3 mm, leaving 9.4 mm of room; 8 pt
      // then shrinks to about 6.3 pt.
      if (natural > room) f.sizePt = std::max(t.fontSizePt * 0.6, t.fontSizePt * room / natural);
    }
    font.sizePt = f.sizePt;
    // An empty cell is measured as a space, so a row of empty cells still has the height of a
    // line.
    PangoLayout* l = impl_->lay(c.text.empty() ? " " : c.text, font, width - 2 * f.sidePadding);
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    f.heightMm = mm(static_cast<double>(h) / PANGO_SCALE);
    return f;
  };

  auto measureRow = [&](const Row& row) {
    std::vector<FittedCell> fitted;
    double height = 0;
    size_t col = 0;
    for (const Cell& c : row.cells) {
      fitted.push_back(fit(c, cellWidth(col, c.colspan)));
      // The tallest cell sets the row height. The padding above and below stays whole even where
      // the side padding was reduced.
      height = std::max(height, fitted.back().heightMm + 2 * t.paddingMm);
      col += static_cast<size_t>(std::max(1, c.colspan));
    }
    return std::pair{fitted, height};
  };

  auto paint = [&](const Row& row, const std::vector<FittedCell>& fitted, double top, double height) {
    size_t col = 0;
    for (size_t i = 0; i < row.cells.size(); ++i) {
      const Cell& c = row.cells[i];
      double x = colX[col], w = cellWidth(col, c.colspan);
      // The fill comes before the border, which would otherwise be partly covered.
      if (c.fill) fillRect(x, top, w, height, *c.fill);
      strokeRect(x, top, w, height, t.lineColor, t.lineWidthMm);
      if (!c.text.empty()) {
        const FittedCell& f = fitted[i];
        Font font{f.sizePt, c.color.value_or(t.textColor), c.bold};
        PangoLayout* l = impl_->lay(c.text, font, w - 2 * f.sidePadding);
        pango_layout_set_alignment(l, c.align == Align::Center  ? PANGO_ALIGN_CENTER
                                      : c.align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                : PANGO_ALIGN_LEFT);
        setColor(impl_->cr, font.color);
        // Centres the text in the row: 4 mm of text in a 10 mm row starts 3 mm below its top.
        double textTop = top + (height - f.heightMm) / 2;
        cairo_move_to(impl_->cr, pt(x + f.sidePadding), pt(textTop));
        pango_cairo_show_layout(impl_->cr, l);
        // lay() does not set the alignment, so leaving it changed would shift the next text drawn
        // with the shared layout.
        pango_layout_set_alignment(l, PANGO_ALIGN_LEFT);
      }
      col += static_cast<size_t>(std::max(1, c.colspan));
    }
  };

  const double bottom = height_ - margins_.bottom;
  // Takes `y` by reference and moves it down past the header, so the next body row starts below
  // it.
  auto drawHead = [&]() {
    for (const Row& r : t.head) {
      auto [fitted, h] = measureRow(r);
      paint(r, fitted, y, h);
      y += h;
    }
  };
  drawHead();
  bool rowOnPage = false;
  for (const Row& r : t.body) {
    auto [fitted, h] = measureRow(r);
    // A row that does not fit goes to a new page, under the header rows again; a row taller
    // than a whole page is drawn anyway rather than pushed on forever.
    if (y + h > bottom && rowOnPage) {
      addPage();
      y = margins_.top;
      drawHead();
    }
    paint(r, fitted, y, h);
    y += h;
    // Not cleared on a page change, because the row that caused the change is painted on the new
    // page at once.
    rowOnPage = true;
  }
  return y;
}

std::string Document::finish() {
  impl_->check();
  // The last page has no addPage() after it, so its footer is drawn here, while check() still
  // allows drawing.
  drawFooter();
  cairo_show_page(impl_->cr);
  // Cairo writes the rest of the file now, so the status and `bytes` are complete only after this.
  cairo_surface_finish(impl_->surface);
  impl_->finished = true;
  if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(cairo_status_to_string(cairo_surface_status(impl_->surface)));
  // Moves the bytes out; the finished flag keeps later calls from drawing on the closed surface.
  return std::move(impl_->bytes);
}

std::optional<std::string> protectPdf(std::string_view pdf, std::string_view userPassword,
                                      std::string_view ownerPassword, std::string* error) {
  try {
    QPDF in;
    in.setSuppressWarnings(true);
    // qpdf reads from this buffer while writing, so the copy must live until write() is done.
    std::string copy(pdf);
    in.processMemoryFile("report", copy.data(), copy.size());
    QPDFWriter out(in);
    out.setOutputMemory();
    std::string user(userPassword), owner(ownerPassword);
    // The user password opens the file. The flags refuse copying, assembling and editing, while
    // qpdf_r3p_full allows printing at full quality.
    out.setR6EncryptionParameters(user.c_str(), owner.c_str(), /*accessibility*/ false, /*extract*/ false,
                                  /*assemble*/ false, /*annotate*/ false, /*form filling*/ false,
                                  /*modify other*/ false, qpdf_r3p_full, /*encrypt metadata*/ true);
    out.write();
    // The buffer is filled by write(), so it can be fetched only afterwards; its content is copied
    // into the returned string.
    auto buffer = out.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace mw::pdf
