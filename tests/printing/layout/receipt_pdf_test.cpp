/*
 * Builds receipt PDFs and reads them back with command-line tools, which must be installed:
 * pdftotext for the words, pdfinfo for the page count, and pdftoppm with zbarimg to scan the
 * symbols from a rendered page. The tests that build a PDF work in a temporary folder, set the
 * currency first and reset it in their last line. The final test needs no PDF and checks how
 * design colours and font names fall back.
 */
#include "data/services/printing/receipt_pdf.hpp"

#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "docs/docs_test_support.hpp"
#include "printing/receipt_fixtures.hpp"

namespace {

using docs::testing::quote;
using docs::testing::run;

// The final "-" makes pdftotext write to standard output, and -layout keeps a label and its value
// on one line. Each call overwrites receipt.pdf in the folder.
std::string pdfText(const docs::testing::TempDir& folder, const std::string& pdf) {
  const auto file = folder.write("receipt.pdf", pdf);
  return run("pdftotext -layout " + quote(file.string()) + " -", false).output;
}

TEST(ReceiptPdfTest, AFiscalReceiptReadsBackWithItsVerificationCode) {
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  docs::testing::TempDir folder;
  Receipt receipt = testprinting::fiscalReceipt();
  // Given in small letters and looked for below as "COPY".
  receipt.watermark = "copy";
  const std::string pdf = receipt_pdf::build(receipt, PaperSize::mm80, nullptr);
  const std::string text = pdfText(folder, pdf);
  for (const char* wanted : {"*** START OF LEGAL RECEIPT ***", "LAKESIDE GROCERS", "**VAT REGISTERED**",
                             "BUYER'S TIN", "10002345", "RECEIPT NUMBER", "MW-INV-000123", "TAXABLE A-16.50%",
                             "TOTAL AMOUNT", "176.50", "Change", "23.50", "Scan to verify", "COPY",
                             "*** END OF LEGAL RECEIPT ***"}) {
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
  }
  // The fiscal form has its own "RECEIPT NUMBER" label, so the plain one must be absent.
  EXPECT_EQ(text.find("Receipt #"), std::string::npos);

  const auto file = folder.write("fiscal.pdf", pdf);
  // pdftoppm adds the page number to the prefix, which gives page-1.png. The 300 dpi give each
  // module of the code several pixels to be scanned from.
  run("pdftoppm -r 300 -png -f 1 -l 1 " + quote(file.string()) + " " + quote(folder.path("page").string()));
  const auto decoded = run("zbarimg -q --raw " + quote(folder.path("page-1.png").string()), false);
  EXPECT_NE(decoded.output.find(*receipt.mraEisValidationUrl), std::string::npos) << decoded.output;
  PriceFormatter::configure();
}

TEST(ReceiptPdfTest, PlainReceiptsCarryTheirNumberAndOnePageSequencePerCopy) {
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  docs::testing::TempDir folder;
  Receipt receipt = testprinting::saleReceipt();
  // Nine copies are limited to five, and each takes one page here, hence the five pages below.
  receipt.copies = 9;
  const std::string pdf = receipt_pdf::build(receipt, PaperSize::mm58, nullptr);
  const auto file = folder.write("plain.pdf", pdf);
  const auto info = run("pdfinfo " + quote(file.string()), false).output;
  // The match includes pdfinfo's padding and the line end, so 50 pages would not pass as 5.
  EXPECT_NE(info.find("Pages:           5\n"), std::string::npos) << info;
  const std::string text = pdfText(folder, pdf);
  for (const char* wanted : {"RECEIPT", "Receipt #", "RCP-1001", "Order Ref", "SO-1001", "Cashier", "Customer",
                             "Ama Banda", "Maize flour 10 kg", "2 X", "Thank you for shopping with us!"}) {
    EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
  }
  run("pdftoppm -r 300 -png -f 1 -l 1 " + quote(file.string()) + " " + quote(folder.path("page").string()));
  // Without --raw zbarimg puts the symbol's type before its data, which tells the QR code and the
  // barcode apart although both hold the same number.
  const auto decoded = run("zbarimg -q " + quote(folder.path("page-1.png").string()), false).output;
  EXPECT_NE(decoded.find("QR-Code:RCP-1001"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("CODE-128:RCP-1001"), std::string::npos) << decoded;
  PriceFormatter::configure();
}

// A receipt number wider than the roll leaves its label whole: the number wraps in its own column.
TEST(ReceiptPdfTest, ALongNumberOnANarrowRollKeepsItsLabelOnOneLine) {
  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  docs::testing::TempDir folder;
  Receipt receipt = testprinting::saleReceipt();
  receipt.receiptNumber = "RCP-OFFLINE-20261220-0000012345-ABCDEFGH";
  const std::string text = pdfText(folder, receipt_pdf::build(receipt, PaperSize::mm58, nullptr));
  for (const char* wanted : {"Receipt #", "Order Ref", "Cashier"}) EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
  // Only the start of the number is sought, because wrapping may break it at a later place.
  EXPECT_NE(text.find("RCP-"), std::string::npos) << text;
  PriceFormatter::configure();
}

TEST(ReceiptPdfTest, DesignColoursAndFontsFallBack) {
  EXPECT_EQ(receipt_pdf::accentColor(std::string("#0E9F6E")), docs::Color::rgb(0x0E9F6E));
  // A colour needs one "#" and six hex digits; the short form, an empty text, a letter beyond F
  // and a doubled "#" all give the default.
  for (const char* bad : {"#abc", "", "#12345G", "##123456"}) {
    EXPECT_EQ(receipt_pdf::accentColor(std::string(bad)), docs::Color::rgb(0x00796B)) << bad;
  }
  // Font names are matched without outer blanks or case; `first` is the regular face and `second`
  // the bold one.
  EXPECT_EQ(receipt_pdf::fontFaces(std::string(" Times ")).first, "Times-Roman");
  EXPECT_EQ(receipt_pdf::fontFaces(std::string("courier")).second, "Courier-Bold");
  EXPECT_EQ(receipt_pdf::fontFaces(std::nullopt).first, "Helvetica");
}

}  // namespace
