/*
 * Checks QR codes and barcodes in two ways. The first tests draw a symbol into a PDF, turn it into
 * a picture and have zbarimg read it back; the last one looks at module counts, bar widths and
 * refused input directly.
 */
#include "docs/symbols.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include <fmt/format.h>

#include "docs/docs_test_support.hpp"
#include "docs/error.hpp"
#include "docs/pdf_document.hpp"

namespace docs {
namespace {

using testing::quote;
using testing::run;

// Draws the symbol into a PDF, rasterises it with poppler's pdftoppm and reads it back with zbarimg.
std::string decodeWithZbar(const Block& symbol) {
  PdfDocument pdf({.format = PageFormat::a4(Orientation::portrait, EdgeInsets::all(72))});
  pdf.add(symbol);
  testing::TempDir dir;
  const auto file = dir.write("symbol.pdf", pdf.build());
  // The name has no extension because pdftoppm adds .png itself; with -singlefile it adds no page
  // number either. The path given to zbarimg must match that.
  const auto image = dir.path("symbol");
  run(fmt::format("pdftoppm -r 150 -singlefile -png {} {}", quote(file.string()), quote(image.string())));
  // -Sbinary: the symbol's bytes as they are, without zbar's guess at their character set.
  const auto result = run(fmt::format("zbarimg --quiet --raw -Sbinary {}", quote(image.string() + ".png")), false);
  // zbarimg ends its output with a line break that isn't part of the symbol. Data that itself ends
  // in a line break would lose it here.
  std::string text = result.output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

TEST(Symbols, QrCodesDrawnInAPdfDecodeToTheirText) {
  const std::string payload = "https://eis.example.mw/verify?r=INV-2025-000123&t=4f9c";
  EXPECT_EQ(decodeWithZbar(QrCode{.data = payload, .size = 72, .level = ErrorCorrection::low}), payload);
  EXPECT_EQ(decodeWithZbar(QrCode{.data = "Ünïcødé 12", .size = 58, .level = ErrorCorrection::high}), "Ünïcødé 12");
}

TEST(Symbols, BarcodesDrawnInAPdfDecodeToTheirData) {
  EXPECT_EQ(decodeWithZbar(Barcode{.data = "INV-2025-000123", .width = 200, .height = 40}), "INV-2025-000123");
  // Twelve digits go in and thirteen come out. The weighted sum is 17 + 3 × 22 = 83, so the check
  // digit that fills it up to 90 is 7.
  EXPECT_EQ(decodeWithZbar(Barcode{.data = "590123412345", .symbology = Symbology::ean13, .width = 140,
                                   .height = 50, .humanReadable = true}),
            "5901234123457");
}

TEST(Symbols, MatricesAndBarPatterns) {
  const QrMatrix small = QrMatrix::encode("12345", ErrorCorrection::low);
  EXPECT_EQ(small.version(), 1);
  EXPECT_EQ(small.size(), 21);
  EXPECT_TRUE(small.dark(0, 0));  // finder pattern corner
  // Stronger error correction leaves less room for data, so the same 500 bytes need a larger
  // version.
  EXPECT_GT(QrMatrix::encode(std::string(500, 'x'), ErrorCorrection::high).version(),
            QrMatrix::encode(std::string(500, 'x'), ErrorCorrection::low).version());
  // Even the largest QR code holds fewer than 3,000 bytes.
  EXPECT_THROW(QrMatrix::encode(std::string(8000, 'x')), DocumentError);
  EXPECT_THROW(QrMatrix::encode(""), DocumentError);

  const BarPattern ean = encodeEan13("590123412345");
  EXPECT_EQ(ean.text, "5901234123457");
  // 3 guard modules, 6 digits of 7, 5 in the middle, 6 digits of 7 and 3 more guard modules make
  // 95.
  EXPECT_EQ(ean.totalModules, 95);
  EXPECT_EQ(std::accumulate(ean.widths.begin(), ean.widths.end(), 0), 95);
  EXPECT_EQ(ean.widths.size(), 59u);  // 30 bars and 29 gaps
  EXPECT_EQ(encodeEan13("5901234123457").text, "5901234123457");
  EXPECT_THROW(encodeEan13("5901234123458"), DocumentError);  // wrong check digit
  EXPECT_THROW(encodeEan13("59012341234"), DocumentError);
  EXPECT_THROW(encodeEan13("59012341234x"), DocumentError);

  const BarPattern code = encodeCode128("ABC-123");
  EXPECT_EQ(std::accumulate(code.widths.begin(), code.widths.end(), 0), code.totalModules);
  EXPECT_EQ(code.widths.size() % 2, 1u);  // starts and ends with a bar
  EXPECT_THROW(encodeCode128(""), DocumentError);
}

}  // namespace
}  // namespace docs
