/*
 * Lays out a client's progress report from top to bottom, passing one running y from block to
 * block: each helper takes the y where it may start and answers where the next may go. The
 * inventory table comes first when there is one, then one or more grid tables, each with its
 * colour legend. What the cells say is decided by the report rules; here they only get colours,
 * widths and page breaks.
 */
#include "documents/report_pdf.hpp"

#include <algorithm>
#include <cctype>

#include "documents/pdf_document.hpp"
#include "documents/report_rules.hpp"
#include "util/text.hpp"

namespace mw {

namespace {

using pdf::Align;
using pdf::Cell;
using pdf::Font;
using pdf::Rgb;
using pdf::Row;

constexpr Rgb kInk{29, 29, 31};
// Each outcome has a dark text colour and a pale fill that are used together.
constexpr Rgb kGreen{29, 107, 42}, kGreenFill{209, 242, 216};
constexpr Rgb kRed{185, 28, 28}, kRedFill{254, 226, 226};
constexpr Rgb kOrange{180, 83, 9}, kOrangeFill{255, 244, 229};
constexpr Rgb kMuted{150, 150, 150};
constexpr Rgb kHeaderFill{209, 209, 214};
// Beyond this many day columns a landscape page has no room for a percentage: the grid goes on
// in a further table for the later days.
constexpr int kMaxDayColumns = 45;

// Every other state, an empty one included, prints as a grey dash.
Cell inventoryCell(const std::string& state) {
  if (state == "present") return Cell{.text = "✓ Present", .color = kGreen, .fill = kGreenFill, .bold = true};
  if (state == "missing") return Cell{.text = "✗ Missing", .color = kRed, .fill = kRedFill, .bold = true};
  return Cell{.text = "-", .color = kMuted};
}

// Baseline passes and cascades look the same on paper, while a session's pass keeps its percentage
// in normal weight.
Cell gridCell(const GridCell& c) {
  switch (c.kind) {
    case CellKind::Empty: return Cell{};
    case CellKind::BaselinePass:
    case CellKind::Cascade: return Cell{.text = c.text, .color = kGreen, .fill = kGreenFill, .bold = true};
    case CellKind::BaselineFail: return Cell{.text = c.text, .color = kRed, .fill = kRedFill, .bold = true};
    case CellKind::Passed: return Cell{.text = c.text, .color = kGreen, .fill = kGreenFill};
    case CellKind::Practiced: return Cell{.text = c.text, .color = kOrange, .fill = kOrangeFill};
  }
  return Cell{};
}

// A heading with room for at least a few rows under it, else on a new page.
double heading(pdf::Document& doc, double y, const std::string& text) {
  // On A4 landscape the limit is 210 - 14 = 196 mm, so a heading whose baseline would be below 166
  // mm moves to the next page.
  if (y + 30 > doc.pageHeight() - doc.margins().bottom) {
    doc.addPage();
    y = 20;
  }
  doc.text(14, y, text, Font{14, kInk});
  return y + 5;
}

// Takes the y under a table and answers the baseline of the legend's line, not the space below it,
// so the caller adds its own gap.
double legend(pdf::Document& doc, double y) {
  if (y + 8 > doc.pageHeight() - doc.margins().bottom) {
    doc.addPage();
    y = 20;
  }
  y += 6;
  double x = 14;
  // Each piece starts where the last one ended, so it must be measured in the font it was drawn
  // in.
  auto part = [&](const std::string& text, Font font) {
    doc.text(x, y, text, font);
    x += doc.textWidth(text, font);
  };
  Font plain{8, {80, 80, 80}};
  part("✓", Font{8, kGreen, true});
  part(" = Passed or mastered (cascade)      ", plain);
  part("X", Font{8, kRed, true});
  part(" = Baseline fail      ", plain);
  part("% Orange", Font{8, kOrange, true});
  part(" = Practiced (<80%)      ", plain);
  part("% Green", Font{8, kGreen, true});
  part(" = Passed (>80%)", plain);
  return y;
}

}  // namespace

// Works by code point, so an accented letter gives one underscore however many bytes it has: "é1"
// becomes "Report__1_Locked.pdf". The check for ASCII comes first because isalnum is defined only
// for small values.
std::string reportPdfFileName(const std::string& name) {
  std::string safe;
  for (char32_t c : codePoints(name))
    safe += c < 0x80 && std::isalnum(static_cast<int>(c)) ? static_cast<char>(c) : '_';
  return "Report_" + safe + "_Locked.pdf";
}

// `client` must be a JSON object and its caseNumber, when present, a string; otherwise the lookup
// throws.
std::string buildReportPdf(const json& client, const std::string& name, const std::string& today) {
  pdf::Document doc(pdf::Paper::A4, pdf::Orientation::Landscape);
  doc.setTitle("Clinical Report - " + name);
  doc.setFooter("Progress report for " + name + " · confidential: for the family and the clinic");
  // 297 - 14 - 14 = 269 mm on this page; the column widths of both kinds of table add up to it.
  const double width = doc.pageWidth() - doc.margins().left - doc.margins().right;

  doc.text(14, 20, "Articulation Therapy Progress Report", Font{22, {0, 113, 227}});
  std::string caseNumber = client.value("caseNumber", std::string());
  doc.text(14, 28, "Child: " + name + "   |   Case #: " + (caseNumber.empty() ? "—" : caseNumber) + "   |   Date: " + today,
           Font{11, {80, 80, 80}});
  double y = 35;

  if (auto inventory = inventorySummary(client); !inventory.empty()) {
    y = heading(doc, y, "Assessment Summary (Target Inventory)");
    pdf::Table t;
    double rest = (width - 40) / 3;
    t.columnWidthsMm = {40, rest, rest, rest};
    t.fontSizePt = 9;
    t.paddingMm = 2;
    t.lineColor = {200, 200, 200};
    t.head.push_back(Row{{Cell{.text = "Sound", .bold = true, .align = Align::Left}, Cell{.text = "Initial", .bold = true},
                          Cell{.text = "Medial", .bold = true}, Cell{.text = "Final", .bold = true}}});
    for (const InventoryRow& r : inventory)
      t.body.push_back(Row{{Cell{.text = r.label, .bold = true, .align = Align::Left}, inventoryCell(r.initial),
                            inventoryCell(r.medial), inventoryCell(r.final_)}});
    // The next heading's baseline is placed 15 mm under the table.
    y = doc.table(t, y) + 15;
  }

  // The merged sessions point into `client`, which therefore has to stay unchanged while they are
  // in use.
  const auto sessions = mergedSessions(client);
  const StepGrid grid = buildStepGrid(sessions, hasOldSyllablePractice(client));
  // The grid has at least 30 columns, so one table is drawn even without sessions. With 50 columns
  // the first table shows days 1 to 45 and the second 46 to 50.
  for (int first = 0; first < grid.columns; first += kMaxDayColumns) {
    const int count = std::min(kMaxDayColumns, grid.columns - first);
    y = heading(doc, y, first == 0 ? "Therapy Progress Grid"
                                   : "Therapy Progress Grid (days " + std::to_string(first + 1) + "–" +
                                         std::to_string(first + count) + ")");
    pdf::Table t;
    t.columnWidthsMm.push_back(50);
    // The days share what the 50 mm label column leaves: 219 / 30 = 7.3 mm each for 30 days.
    for (int i = 0; i < count; ++i) t.columnWidthsMm.push_back((width - 50) / std::max(count, 1));
    t.fontSizePt = 7;
    t.paddingMm = 1.5;
    t.lineColor = {150, 150, 150};
    Row head{{Cell{.text = "Stage / Skill Area", .bold = true, .align = Align::Left}}};
    for (int i = 0; i < count; ++i) head.cells.push_back(Cell{.text = "D" + std::to_string(first + i + 1), .bold = true});
    t.head.push_back(std::move(head));
    for (const GridRow& r : grid.rows) {
      // Header rows carry no cells, so they must be handled before the day cells are read; the
      // single cell spans the label column and all day columns.
      if (r.header) {
        t.body.push_back(Row{{Cell{.text = r.label, .fill = kHeaderFill, .bold = true, .align = Align::Left,
                                   .colspan = count + 1}}});
        continue;
      }
      Row row{{Cell{.text = r.label, .bold = true, .align = Align::Left}}};
      // The offset picks this table's slice of days; a row that is not a header has one cell for
      // each grid column.
      for (int i = 0; i < count; ++i) row.cells.push_back(gridCell(r.cells[first + i]));
      t.body.push_back(std::move(row));
    }
    y = doc.table(t, y);
    y = legend(doc, y) + 12;
  }
  return doc.finish();
}

}  // namespace mw
