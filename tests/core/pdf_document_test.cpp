// The PDF writer, judged by outside readers: qpdf for the encryption and the structure,
// pdftotext for the text, pdfimages for the embedded picture.
#include "documents/pdf_document.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "pdf_readers.hpp"
#include "temp_dir.hpp"

namespace mw {
namespace {

using pdf::Cell;
using pdf::Document;
using pdf::Font;
using pdf::Row;
using pdf::Table;

// Mixed case and a length above one matter here: the refusal test tries this password in lower
// case and with its last character cut off.
const std::string kPassword = "Maple-Leaf-42";
const std::string kOwner = "an owner secret nobody types";
// "Ł" lies outside Latin-1, so the name comes back from the PDF only if the writer handles text
// beyond the single-byte Western set.
const std::string kName = "Zoë Ñúñez-Łukasiewicz";

// A file that cannot be opened gives an empty string and no error. For the picture this still
// shows, because jpeg refuses empty input and the expectation on it fails.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the outside programs find a complete
// file. An existing file is replaced.
void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// A page of text with IPA and accents, a picture, and a table long enough for three pages.
std::string sampleDocument(int* pages) {
  // The checks in here are EXPECTs because gtest's ASSERT macros return without a value and cannot
  // be used in a function that returns a string.
  Document doc(pdf::Paper::A4, pdf::Orientation::Portrait);
  doc.setTitle("Sample for " + kName);
  doc.text(14, 20, "Progress for " + kName, Font{18, {0, 113, 227}, true});
  doc.text(14, 28, "Sounds: /θ/ /ʃ/ /ŋ/ /ɹ/ /dʒ/ ✓ ✗", Font{11});
  EXPECT_TRUE(doc.jpeg(150, 10, 45, 30, readFile(std::filesystem::path(FIXTURES_DIR) / "picture_sun_120x80.jpg")));
  Table t;
  // The three widths add up to 140 mm, and the first header row spans all three columns. Both
  // header rows are expected again on each page the table reaches.
  t.columnWidthsMm = {60, 40, 40};
  t.head.push_back(Row{{Cell{.text = "Week heading", .fill = pdf::Rgb{209, 209, 214}, .bold = true,
                             .align = pdf::Align::Left, .colspan = 3}}});
  t.head.push_back(Row{{Cell{.text = "Step", .bold = true}, Cell{.text = "Score"}, Cell{.text = "Result"}}});
  for (int i = 1; i <= 90; ++i)
    t.body.push_back(Row{{Cell{.text = "Step number " + std::to_string(i), .bold = true, .align = pdf::Align::Left},
                          Cell{.text = std::to_string(i) + "%"},
                          Cell{.text = i % 2 ? "✓" : "X", .color = pdf::Rgb{29, 107, 42},
                               .fill = pdf::Rgb{209, 242, 216}, .bold = true}}});
  // The returned height belongs to the last page, not to a running total, so after 90 rows it must
  // still lie between the top and bottom margins.
  double after = doc.table(t, 40);
  EXPECT_GT(after, doc.margins().top);
  EXPECT_LT(after, doc.pageHeight() - doc.margins().bottom);
  *pages = doc.pageCount();
  return doc.finish();
}

class ProtectedPdf : public ::testing::Test {
 protected:
  // Each test builds and protects its own copy. If protecting fails, the ASSERT ends SetUp before
  // the empty result is read, and gtest then skips the test body.
  void SetUp() override {
    auto bytes = pdf::protectPdf(sampleDocument(&pages), kPassword, kOwner);
    ASSERT_TRUE(bytes);
    file = dir.path() / "sample.pdf";
    writeFile(file, *bytes);
  }
  test::TempDir dir;
  std::filesystem::path file;
  int pages = 0;
};

TEST_F(ProtectedPdf, IsAes256Revision6WithPrintingAsTheOnlyPermission) {
  auto shown = test::pdfEncryption(file, kPassword);
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  // These are phrases as qpdf prints them, looked up anywhere in its output, so their order does
  // not matter but their wording does.
  for (const char* line : {"R = 6", "print high resolution: allowed", "print low resolution: allowed",
                           "modify anything: not allowed", "extract for any purpose: not allowed",
                           "modify annotations: not allowed", "modify document assembly: not allowed", "modify forms: not allowed",
                           "stream encryption method: AESv3", "string encryption method: AESv3"})
    EXPECT_NE(shown.output.find(line), std::string::npos) << line << "\n" << shown.output;
}

TEST_F(ProtectedPdf, OpensWithTheUserOrOwnerPasswordOnly) {
  EXPECT_EQ(test::pdfCheck(file, kPassword).exitCode, 0) << test::pdfCheck(file, kPassword).output;
  EXPECT_EQ(test::pdfCheck(file, kOwner).exitCode, 0);
  // The three wrong passwords differ in case, are empty, or lack the last character. The empty one
  // matters because readers try it unasked, and a file that accepted it would open without a
  // prompt.
  for (const std::string& wrong : {std::string("maple-leaf-42"), std::string(""), std::string("Maple-Leaf-4")}) {
    auto refused = test::pdfCheck(file, wrong);
    EXPECT_NE(refused.exitCode, 0) << wrong;
    // The message is checked as well as the exit code, so a run that failed for another reason
    // does not count as a refusal.
    EXPECT_NE(refused.errors.find("invalid password"), std::string::npos) << refused.errors;
  }
}

TEST_F(ProtectedPdf, TextIsReadableWithThePasswordAndNothingWithout) {
  auto text = test::pdfText(file, kPassword);
  ASSERT_EQ(text.exitCode, 0) << text.output;
  // The texts come from different places: a heading with accents, the IPA line, the last table row
  // and a score from the middle of the table.
  for (const std::string& expected :
       {"Progress for " + kName, std::string("/θ/ /ʃ/ /ŋ/ /ɹ/ /dʒ/ ✓ ✗"), std::string("Step number 90"), std::string("57%")})
    EXPECT_NE(text.output.find(expected), std::string::npos) << expected;

  auto locked = test::pdfText(file, "");
  EXPECT_NE(locked.exitCode, 0);
  EXPECT_NE(locked.errors.find("Incorrect password"), std::string::npos) << locked.errors;
  // A failing exit code alone would not rule out that some text was printed first, so the output
  // is searched too.
  EXPECT_EQ(locked.output.find("Progress"), std::string::npos);
  EXPECT_EQ(locked.output.find("Step number"), std::string::npos);
  // Nothing readable sits in the file's bytes either.
  const std::string raw = readFile(file);
  EXPECT_EQ(raw.find("Progress"), std::string::npos);
  // "Progress" stands in the page text and "Sample for" in the document title, which a PDF stores
  // apart from the page content. Both places must be unreadable.
  EXPECT_EQ(raw.find("Sample for"), std::string::npos);
}

TEST_F(ProtectedPdf, TableContinuesOnNewPagesUnderItsHeaderRows) {
  ASSERT_GE(pages, 3);
  auto count = test::runProgram({"qpdf", "--password=" + kPassword, "--show-npages", file.string()});
  // Compares the writer's own page count with what an independent reader finds in the file.
  EXPECT_EQ(std::stoi(count.output), pages);
  // The same number for -f and -l limits pdftotext to one page, and the final "-" sends the text
  // to standard output.
  for (int page = 1; page <= pages; ++page) {
    auto text = test::runProgram(
        {"pdftotext", "-upw", kPassword, "-f", std::to_string(page), "-l", std::to_string(page), file.string(), "-"});
    EXPECT_NE(text.output.find("Week heading"), std::string::npos) << "page " << page;
    EXPECT_NE(text.output.find("Score"), std::string::npos) << "page " << page;
  }
  // Every row once, in order.
  auto all = test::pdfText(file, kPassword).output;
  size_t at = 0;
  for (int i = 1; i <= 90; ++i) {
    // The space after the number keeps row 1 from matching "Step number 10". Each search starts at
    // the previous hit, so a row printed too early is not found and the order is proved as well.
    size_t next = all.find("Step number " + std::to_string(i) + " ", at);
    ASSERT_NE(next, std::string::npos) << i;
    at = next;
  }
}

TEST_F(ProtectedPdf, JpegIsEmbeddedAsItIs) {
  auto list = test::runProgram({"pdfimages", "-upw", kPassword, "-list", file.string()});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  // pdfimages lists width and height in pixels, so 120 and 80 show that the picture was not
  // resampled to its 45 by 30 mm on the page. The "jpeg" encoding shows that it is still stored as
  // JPEG data.
  EXPECT_NE(list.output.find("120    80"), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("jpeg"), std::string::npos) << list.output;
  auto pagesShown = test::pdfPages(file, kPassword, std::filesystem::path(ARTIFACTS_DIR) / "documents", "pdf-writer");
  EXPECT_EQ(pagesShown.exitCode, 0) << pagesShown.output;
}

TEST(PdfWriter, RefusesWhatIsNotAJpegOrAPdf) {
  // Letter is 8.5 by 11 inches; at 25.4 mm to the inch that is 215.9 by 279.4, and landscape swaps
  // the two.
  Document doc(pdf::Paper::Letter, pdf::Orientation::Landscape);
  EXPECT_DOUBLE_EQ(doc.pageWidth(), 279.4);
  EXPECT_DOUBLE_EQ(doc.pageHeight(), 215.9);
  EXPECT_FALSE(doc.jpeg(0, 0, 10, 10, "\x89PNG\r\n\x1a\n rest of a png"));
  EXPECT_FALSE(doc.jpeg(0, 0, 10, 10, ""));
  // The explicit length is needed because the data holds a zero byte, where a plain literal would
  // end after four bytes. It starts as a JPEG does but breaks off, so looking at the opening bytes
  // alone would wrongly accept it.
  EXPECT_FALSE(doc.jpeg(0, 0, 10, 10, std::string("\xFF\xD8\xFF\xE0\x00\x01", 6)));
  std::string error;
  EXPECT_FALSE(pdf::protectPdf("not a pdf at all", "pw", "owner", &error));
  EXPECT_FALSE(error.empty());
}

TEST(PdfWriter, PaperSizesInMillimetres) {
  struct Case {
    pdf::Paper paper;
    pdf::Orientation orientation;
    double w, h;
    // Points are millimetres / 25.4 * 72: 297 mm gives 841.89, 210 mm gives 595.276, and 215.9 mm
    // gives exactly 612. The name in brackets is pdfinfo's own recognition of the size.
    const char* mediaBox;  // as pdfinfo prints it, in points
  } cases[] = {
      {pdf::Paper::A4, pdf::Orientation::Landscape, 297, 210, "841.89 x 595.276 pts (A4)"},
      {pdf::Paper::A4, pdf::Orientation::Portrait, 210, 297, "595.276 x 841.89 pts (A4)"},
      {pdf::Paper::Letter, pdf::Orientation::Portrait, 215.9, 279.4, "612 x 792 pts (letter)"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    Document doc(c.paper, c.orientation);
    EXPECT_DOUBLE_EQ(doc.pageWidth(), c.w);
    EXPECT_DOUBLE_EQ(doc.pageHeight(), c.h);
    doc.text(14, 20, "Page", Font{});
    writeFile(dir.path() / "p.pdf", doc.finish());
    auto info = test::runProgram({"pdfinfo", (dir.path() / "p.pdf").string()});
    EXPECT_NE(info.output.find(c.mediaBox), std::string::npos) << info.output;
  }
}

}  // namespace
}  // namespace mw
