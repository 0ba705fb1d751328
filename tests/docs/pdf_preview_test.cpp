/*
 * Opens PDF bytes with PdfPages and checks page counts, text and rendered pixels. The documents
 * are built in memory by PdfDocument, so no files are needed. Pages are numbered from 0 here.
 */
#include "docs/pdf_preview.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "docs/error.hpp"
#include "docs/pdf_document.hpp"

namespace docs {
namespace {

// Linux lists the files mapped into the process here, so a loaded library shows up by name.
bool popplerLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libpoppler") != std::string::npos) return true;
  return false;
}

// The PDF library loads with the first document opened, not with the program.
TEST(PdfPages, LoadsThePdfLibraryWithTheFirstDocument) {
  PdfDocument pdf;
  pdf.add(Text{.text = "Receipt #1001"});
  const std::string bytes = pdf.build();
  // This holds only while nothing in the process has opened a PDF yet, so the test has to run
  // before the others that use PdfPages.
  EXPECT_FALSE(popplerLoaded());
  PdfPages pages(bytes);
  EXPECT_TRUE(popplerLoaded());
  EXPECT_EQ(pages.pageCount(), 1);
}

TEST(PdfPages, RendersPagesOfBuiltDocumentsAsImages) {
  PdfDocument pdf({.format = PageFormat::receipt(ReceiptRoll::mm80)});
  pdf.add(Text{.text = "Receipt #1001"});
  pdf.add(PageBreak{});
  pdf.add(Box{.fill = colors::black, .height = 100});
  PdfPages pages(pdf.build());
  ASSERT_EQ(pages.pageCount(), 2);
  EXPECT_NEAR(pages.pageSize(0).width, 226.77, 0.01);
  EXPECT_NE(pages.pageText(0).find("Receipt #1001"), std::string::npos);

  const PageImage image = pages.renderImage(1, 2.0);
  // At scale 2, 226.77 × 841.89 pt become 453.5 × 1683.8, rounded to 454 × 1684.
  EXPECT_EQ(image.width, 454);
  EXPECT_EQ(image.height, 1684);
  auto pixel = [&](int x, int y) {
    // Rows are stride bytes apart, and each pixel takes 4 bytes.
    return *reinterpret_cast<const uint32_t*>(image.pixels.data() + static_cast<size_t>(y) * image.stride + x * 4);
  };
  EXPECT_EQ(pixel(2, 2), 0xFFFFFFFFu);      // the margin is white
  // The 5 mm margin ends near pixel 28 and the box is 200 pixels tall, so row 60 lies well inside.
  EXPECT_EQ(pixel(227, 60), 0xFF000000u);   // inside the black box
  const std::string png = image.toPng();
  EXPECT_EQ(png.substr(1, 3), "PNG");

  // The pixel budget scales big pages down instead of allocating without bound.
  const PageImage capped = pages.renderImage(0, 100.0, 1'000'000);
  // The extra 1% leaves room for rounding the sides.
  EXPECT_LE(static_cast<long long>(capped.width) * capped.height, 1'010'000);
  EXPECT_THROW(pages.renderImage(2, 1.0), DocumentError);
}

TEST(PdfPages, BytesThatAreNoPdfFailClearly) {
  for (const std::string& bytes : {std::string(), std::string("PK\x03\x04 not a pdf"), std::string("%PDF-1.5\n%%EOF")}) {
    try {
      PdfPages pages(bytes);
      ADD_FAILURE() << "opened " << bytes;
    } catch (const DocumentError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("The document is")) << error.what();
    }
  }
}

}  // namespace
}  // namespace docs
