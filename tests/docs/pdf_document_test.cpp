/*
 * Builds PDF documents and checks them from outside: the bytes go to a temporary file, poppler's
 * command line tools read it, and the tests search their text output. Page counts come from the
 * document itself and are read after build(). The layout tests pick content that lands just past a
 * page's end, so that breaks, repeated table headers and footers show in the text of single pages.
 * The last tests cover image decoding errors and page sizes, which need no PDF.
 */
#include "docs/pdf_document.hpp"

#include <gtest/gtest.h>


#include <cairo.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "docs/docs_test_support.hpp"
#include "docs/error.hpp"

namespace docs {
namespace {

using testing::quote;
using testing::run;
using testing::TempDir;

// Pages count from 1 here. The same number is passed as first and last page, so the text of just
// that page comes back, and the closing dash sends it to standard output.
std::string pdfText(const std::filesystem::path& file, int page) {
  return run(fmt::format("pdftotext -layout -f {0} -l {0} {1} -", page, quote(file.string()))).output;
}

std::string pdfInfo(const std::filesystem::path& file) { return run("pdfinfo " + quote(file.string())).output; }

// Counts matches that don't overlap, going on after the end of each one. The word must not be
// empty: the search would then never move forward and the loop wouldn't end.
size_t countOf(const std::string& text, const std::string& word) {
  size_t count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
  return count;
}

// Returns the document before it's built, so the caller has to run build() before asking for the
// page count. Header and footer are callbacks that get the page they're drawn for.
PdfDocument countingSheet(int rows) {
  PdfDocument pdf({.format = PageFormat::a4(Orientation::portrait, EdgeInsets::all(28)), .title = "Counting sheet 12"});
  pdf.setHeader([](const PageInfo&) -> Block {
    return Column{.children = {Row{.children = {Expanded{.child = Text{.text = "Stock counting sheet",
                                                                        .style = {.size = 15, .bold = true}}},
                                                Text{.text = "Corner Shop", .style = {.size = 10}}}},
                               Spacer{.height = 10}}};
  });
  // The footer prints the total as well as its own number, so the total has to be known by the
  // time the first footer is drawn.
  pdf.setFooter([](const PageInfo& page) -> Block {
    return Row{.children = {Expanded{.child = Text{.text = "Counted by: ____", .style = {.size = 9}}},
                            Text{.text = fmt::format("Page {} of {}", page.number, page.count), .style = {.size = 9}}}};
  });
  Table table{.columns = {{"#", ColumnWidth::fixed(24)},
                          {"Product", ColumnWidth::flex(4)},
                          {"SKU", ColumnWidth::flex(1.6)},
                          {"System", ColumnWidth::flex(1.1), HAlign::right},
                          {"Counted", ColumnWidth::flex(1.4)}},
              .style = {.size = 8.5},
              .headerFill = colors::lightGrey,
              .cellPadding = EdgeInsets::symmetric(4, 6)};
  // The numbers are padded to three digits so that no label is part of another. With plain
  // numbers, a search for Item8 would also find Item80, and the count of one per row would fail.
  for (int i = 1; i <= rows; ++i) table.rows.push_back({std::to_string(i), fmt::format("Item{:03}", i), "SKU", "12", ""});
  pdf.add(std::move(table));
  return pdf;
}

TEST(PdfDocument, TableBreaksAcrossPagesRepeatingItsHeaderWithPageNumbersInTheFooter) {
  PdfDocument pdf = countingSheet(80);
  const std::string bytes = pdf.build();
  ASSERT_EQ(bytes.substr(0, 5), "%PDF-");
  ASSERT_EQ(pdf.pageCount(), 3);

  TempDir dir;
  const auto file = dir.write("sheet.pdf", bytes);
  const std::string info = pdfInfo(file);
  // The runs of blanks belong to the search text, because pdfinfo lines up its values in a column.
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Counting sheet 12"), std::string::npos) << info;

  std::string all;
  for (int page = 1; page <= 3; ++page) {
    const std::string text = pdfText(file, page);
    EXPECT_NE(text.find(fmt::format("Page {} of 3", page)), std::string::npos) << text;
    // The body rows say Item and SKU, never Product, so one match on a page means that the column
    // titles were drawn there exactly once.
    EXPECT_EQ(countOf(text, "Product"), 1u) << "header row on page " << page;
    EXPECT_EQ(countOf(text, "Stock counting sheet"), 1u);
    all += text;
  }
  // Every row once, in order.
  size_t last = 0;
  for (int i = 1; i <= 80; ++i) {
    const std::string item = fmt::format("Item{:03}", i);
    // This stops the test when a row is missing or doubled, so the find below has exactly one
    // match to return and its position can be compared.
    ASSERT_EQ(countOf(all, item), 1u) << item;
    const size_t at = all.find(item);
    // The position must grow strictly from row to row. Starting from 0 works because the page
    // header and column titles come before Item001, which therefore can't sit at position 0.
    EXPECT_GT(at, last) << item;
    last = at;
  }
}

TEST(PdfDocument, AHeaderRowNeverStaysAloneAtTheFootOfAPage) {
  const PageFormat format = PageFormat::a4(Orientation::portrait, EdgeInsets::all(28));
  PdfDocument pdf({.format = format});
  pdf.add(Text{.text = "Opening text"});
  // The content height is 841.89 - 2 × 28 = 785.89 pt, so the spacer takes 740.89 pt. The
  // remaining 45 pt also have to hold the line of opening text above it.
  pdf.add(Spacer{.height = format.contentHeight() - 45});  // room for the header row, not for a row more
  pdf.add(Table{.columns = {{"Product"}, {"Counted"}}, .rows = {{"Tea", "1"}, {"Sugar", "2"}}});
  TempDir dir;
  const auto file = dir.write("orphan.pdf", pdf.build());
  ASSERT_EQ(pdf.pageCount(), 2);
  // The title must be gone from page 1 as well as present on page 2. Checking page 2 alone would
  // also pass if the header were drawn at the foot of page 1 and repeated.
  EXPECT_EQ(pdfText(file, 1).find("Product"), std::string::npos);
  EXPECT_EQ(countOf(pdfText(file, 2), "Product"), 1u);
}

TEST(PdfDocument, ATallTableRowMovesWholeToTheNextPage) {
  PdfDocument pdf({.format = PageFormat::a4(Orientation::landscape, EdgeInsets::all(24))});
  Table table{.columns = {{"Item"}, {"Notes"}}};
  // Each row is three lines tall and carries its number in each line, so the first and last line
  // of a row can be looked up page by page.
  for (int i = 1; i <= 60; ++i)
    table.rows.push_back({fmt::format("Row{:02}", i), fmt::format("Top{:02}\nMiddle{:02}\nBottom{:02}", i, i, i)});
  pdf.add(std::move(table));
  TempDir dir;
  const auto file = dir.write("tall.pdf", pdf.build());
  // On a single page no row could be split, and the loop below would prove nothing.
  ASSERT_GT(pdf.pageCount(), 1);
  for (int page = 1; page <= pdf.pageCount(); ++page) {
    const std::string text = pdfText(file, page);
    for (int i = 1; i <= 60; ++i) {
      const bool top = text.find(fmt::format("Top{:02}", i)) != std::string::npos;
      // Top and bottom must be both on this page or both absent from it. A row cut by the page end
      // would have its top on one page and its bottom on the next, and fail on both.
      EXPECT_EQ(text.find(fmt::format("Bottom{:02}", i)) != std::string::npos, top) << "row " << i << " on page " << page;
    }
  }
}

TEST(PdfDocument, BlankCellsKeepTheirRowsALineTall) {
  // Gives the page count of a 150-row table with the same text in both cells of each row, so two
  // calls differ in nothing but that text.
  auto pages = [](const std::string& text) {
    PdfDocument pdf({.format = PageFormat::a4(Orientation::portrait, EdgeInsets::all(28))});
    Table table{.columns = {{"Counted"}, {"Notes", ColumnWidth::content()}},
                .lines = TableLines{.width = 0.5, .color = colors::grey, .vertical = true}};
    for (int i = 0; i < 150; ++i) table.rows.push_back({text, text});
    pdf.add(std::move(table));
    pdf.build();
    return pdf.pageCount();
  };
  // The comparison below needs more than one page. If the filled rows fitted on one page, blank
  // rows of no height would give the same count of 1 and go unnoticed.
  EXPECT_GT(pages("x"), 1);
  EXPECT_EQ(pages(""), pages("x"));
}

TEST(PdfDocument, EveryPageHasItsFooterEvenWithoutBodyOrAfterAClosingPageBreak) {
  // Builds a document from the given blocks and returns the footer text found on each page, in
  // page order. The body must not contain the word Page, since the first match is taken as the
  // footer.
  auto footed = [](std::vector<Block> body) {
    PdfDocument pdf({.format = PageFormat::a4()});
    pdf.setFooter([](const PageInfo& page) -> Block { return Text{.text = fmt::format("Page {} of {}", page.number, page.count)}; });
    for (Block& block : body) pdf.add(std::move(block));
    TempDir dir;
    const auto file = dir.write("footed.pdf", pdf.build());
    std::vector<std::string> footers;
    for (int page = 1; page <= pdf.pageCount(); ++page) {
      const std::string text = pdfText(file, page);
      const size_t at = text.find("Page");
      // Eleven characters are the length of "Page 1 of 2", which cuts off the line end that
      // follows. A page without a footer puts its whole text in the list, so the failed comparison
      // shows what was there.
      footers.push_back(at == std::string::npos ? text : text.substr(at, 11));
    }
    return footers;
  };
  // A document with no blocks still gets one page, and that page has its footer.
  EXPECT_EQ(footed({}), (std::vector<std::string>{"Page 1 of 1"}));
  // The closing break opens a second page though nothing follows it, and the total in both footers
  // counts that page.
  EXPECT_EQ(footed({Text{.text = "Opening"}, PageBreak{}}), (std::vector<std::string>{"Page 1 of 2", "Page 2 of 2"}));
}

TEST(PdfDocument, StandardFacesAreTheirMetricCompatibleFacesAndMeasureAlike) {
  // The 36 pt margin returns in the last check, as the left edge of the first word.
  PdfDocument pdf({.format = PageFormat::a4(Orientation::portrait, EdgeInsets::all(36))});
  pdf.add(Text{.text = "Hello", .style = {.font = "Helvetica", .size = 10}});
  pdf.add(Text{.text = "Bold", .style = {.font = "Helvetica-Bold", .size = 10}});
  pdf.add(Text{.text = "Roman", .style = {.font = "Times-Roman", .size = 10}});
  pdf.add(Text{.text = "Fixed", .style = {.font = "Courier", .size = 10}});
  pdf.add(Text{.text = "Brand", .style = {.font = "Inter", .size = 10}});
  TempDir dir;
  const auto file = dir.write("faces.pdf", pdf.build());
  // Faces are searched for within the list, not compared with whole names, because pdffonts puts a
  // tag before the name of a subset font.
  const std::string fonts = run("pdffonts " + quote(file.string())).output;
  for (const char* face : {"LiberationSans", "LiberationSans-Bold", "LiberationSerif", "LiberationMono", "Inter"})
    EXPECT_NE(fonts.find(face), std::string::npos) << face << "\n" << fonts;

  // Helvetica's widths: H 722, e 556, l 222, l 222, o 556 per 1000 → "Hello" at 10 pt is 22.78 pt wide.
  const std::string boxes = run("pdftotext -bbox " + quote(file.string()) + " -").output;
  const size_t word = boxes.find(">Hello<");
  ASSERT_NE(word, std::string::npos) << boxes;
  // The match lies behind the attributes of its element. Searching backwards finds the start of
  // that same element, so the values read below belong to Hello and not to another word.
  const size_t tag = boxes.rfind("<word", word);
  auto attribute = [&](const std::string& name) {
    const size_t at = boxes.find(name + "=\"", tag);
    // Skips the name, the equals sign and the opening quote; stod then reads up to the closing
    // quote.
    return std::stod(boxes.substr(at + name.size() + 2));
  };
  EXPECT_NEAR(attribute("xMax") - attribute("xMin"), 22.78, 0.05);
  EXPECT_NEAR(attribute("xMin"), 36, 0.01);
}

TEST(PdfDocument, ReceiptRollFlowsOntoMorePagesAndPageBreaksStartCopies) {
  const PageFormat roll = PageFormat::receipt(ReceiptRoll::mm80);
  PdfDocument pdf({.format = roll, .style = {.size = 9}});
  for (int copy = 1; copy <= 2; ++copy) {
    // The break goes between copies, not after each one. A break after the last copy would add an
    // empty page, and the count would be 5 instead of 4.
    if (copy > 1) pdf.add(PageBreak{});
    pdf.add(Text{.text = fmt::format("COPY {}", copy), .style = {.bold = true}, .align = HAlign::center});
    pdf.add(Divider{.thickness = 0.8, .color = Color::rgb(0x00796B), .spaceAbove = 6, .spaceBelow = 6});
    for (int line = 1; line <= 100; ++line) {
      pdf.add(Row{.children = {Expanded{.child = Text{.text = fmt::format("Line {}", line)}}, Spacer{.width = 8},
                               Text{.text = "1,234.00", .align = HAlign::right}}});
    }
  }
  TempDir dir;
  const auto file = dir.write("receipt.pdf", pdf.build());
  EXPECT_EQ(pdf.pageCount(), 4);  // 100 lines need two pages of a 297 mm roll; each copy starts anew
  // 80 mm × 72 / 25.4 = 226.772 pt, and 297 mm gives 841.89 pt.
  EXPECT_NE(pdfInfo(file).find("Page size:       226.772 x 841.89 pts"), std::string::npos);
  EXPECT_NE(pdfText(file, 3).find("COPY 2"), std::string::npos);
  // Page 2 carries on with the lines of the first copy, so the heading isn't repeated there.
  EXPECT_EQ(pdfText(file, 2).find("COPY"), std::string::npos);
}

// Makes a PNG of one solid colour in memory, so the image tests need no picture files. The context
// is released before the surface is written out, and the surface only after that.
std::string pngBytes(int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string png;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Cairo delivers the file in pieces, so each is appended. The string arrives through the
        // closure pointer because a lambda passed as a C callback can't capture it.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(surface);
  return png;
}

TEST(PdfDocument, DrawsImagesBoxesAndOpacity) {
  const ImageData logo = ImageData::decode(pngBytes(200, 100));
  EXPECT_EQ(logo.width(), 200);
  PdfDocument pdf({.format = PageFormat::receipt(ReceiptRoll::mm58)});
  pdf.add(Align{.horizontal = HAlign::center, .child = Image{.image = logo, .width = 46, .height = 46}});
  pdf.add(Box{.child = Text{.text = "Boxed"},
              .padding = EdgeInsets::all(8),
              .fill = colors::lightGrey,
              .border = Border::all(0.5, colors::grey),
              .radius = 4});
  pdf.add(Opacity{.opacity = 0.1, .child = Text{.text = "PAID", .style = {.size = 18, .bold = true}}});
  // Two spans with different styles must come out as one line, "Total: 12.00". The second asks for
  // Courier, which is why LiberationMono is looked for at the end.
  pdf.add(Text{.spans = {{"Total: ", {.bold = true}}, {"12.00", {.font = "Courier", .color = Color::rgb(0x00796B)}}}});
  TempDir dir;
  const auto file = dir.write("image.pdf", pdf.build());
  const std::string images = run("pdfimages -list " + quote(file.string())).output;
  // These are the pixel sizes of the embedded picture. It keeps its 200 × 100 pixels although it's
  // placed in a space of 46 × 46 pt.
  EXPECT_NE(images.find("200   100"), std::string::npos) << images;
  const std::string text = pdfText(file, 1);
  EXPECT_NE(text.find("Boxed"), std::string::npos);
  EXPECT_NE(text.find("PAID"), std::string::npos);
  EXPECT_NE(text.find("Total: 12.00"), std::string::npos) << text;
  EXPECT_NE(run("pdffonts " + quote(file.string())).output.find("LiberationMono"), std::string::npos);
}

TEST(PdfDocument, PicturesThatDoNotDecodeFailClearly) {
  struct Case {
    std::string bytes;
    std::string message;
  };
  std::string huge = pngBytes(4, 4);
  // IHDR claims 100 000 × 100 000 pixels.
  for (int i : {16, 20}) {
    // A PNG starts with an 8-byte signature, then the first chunk's length and type at 4 bytes
    // each, so the width begins at byte 16 and the height at 20. Both are big-endian: 0x000186A0
    // is 65,536 + 34,464 = 100,000.
    huge[i] = 0;
    huge[i + 1] = 0x01;
    huge[i + 2] = static_cast<char>(0x86);
    huge[i + 3] = static_cast<char>(0xA0);
  }
  // The cut at 40 bytes leaves the signature and the header chunk whole, 33 bytes together, but no
  // pixel data. The oversized picture must be refused for its size, even though its patched header
  // no longer fits its checksum.
  const Case cases[] = {
      {"", "The image is empty"},
      {"not a picture at all", "The image could not be read"},
      {pngBytes(8, 8).substr(0, 40), "The image could not be read"},
      {huge, "The image is too large"},
  };
  for (const Case& c : cases) {
    try {
      ImageData::decode(c.bytes);
      // This records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "decoded: " << c.message;
    } catch (const DocumentError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(PageFormat, RollsA4AndTheirDescriptionForThePrintService) {
  const PageFormat roll58 = PageFormat::receipt(ReceiptRoll::mm58);
  // Sizes are given in millimetres and kept in points, 72 to the inch: 58 mm is 164.41 pt. The
  // margins below differ by roll: 4 mm for 58, 5 mm for 80 and 7 mm for 112.
  EXPECT_NEAR(roll58.width, 58 * 72 / 25.4, 1e-9);
  EXPECT_NEAR(roll58.height, 297 * 72 / 25.4, 1e-9);
  EXPECT_NEAR(roll58.margins.left, 4 * 72 / 25.4, 1e-9);
  EXPECT_NEAR(PageFormat::receipt(ReceiptRoll::mm80).margins.top, 5 * 72 / 25.4, 1e-9);
  EXPECT_NEAR(PageFormat::receipt(ReceiptRoll::mm112).margins.bottom, 7 * 72 / 25.4, 1e-9);
  const PageFormat landscape = PageFormat::a4Landscape(EdgeInsets::all(24));
  EXPECT_NEAR(landscape.width, 841.89, 0.01);
  EXPECT_NEAR(landscape.height, 595.28, 0.01);
  EXPECT_TRUE(landscape.landscape());
  // Writing a format to JSON and reading it back must give an equal one, so a field left out on
  // either side shows up here.
  EXPECT_EQ(PageFormat::fromJson(landscape.toJson()), landscape);
  // An object with nothing but a width isn't enough, and the error must be a DocumentError rather
  // than one of the JSON library's own.
  EXPECT_THROW(PageFormat::fromJson(nlohmann::json{{"width", 10}}), DocumentError);
}

}  // namespace
}  // namespace docs
