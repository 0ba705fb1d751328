/*
 * Builds receipts as ESC/POS bytes and checks them in two ways: against stored golden files, and
 * through decodeEscPos(), which gives back lines, symbols and cuts. The fixture pins the time zone
 * and the currency first, so that the bytes do not vary with the machine. Further tests pin the
 * text helpers at their column limits, the longest data a symbol may hold, and which settings win
 * when receipt and printer differ.
 */
#include "data/services/printing/escpos_receipt.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/utils/price_formatter.hpp"
#include "printing/escpos_decoder.hpp"
#include "printing/receipt_fixtures.hpp"

namespace {

using testprinting::decodeEscPos;

class EscPosReceiptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    PriceFormatter::configure({.code = "MWK", .symbol = "MK", .decimalPlaces = 2});
  }
  // The formatter's settings are shared by the process, so they are put back for the tests that
  // run next.
  void TearDown() override { PriceFormatter::configure(); }
};

// Without the environment variable the path is relative, so the tests must then start in the
// source root.
std::filesystem::path goldenPath(const std::string& name) {
  const char* source = std::getenv("TAVRIN_SOURCE_DIR");
  return std::filesystem::path(source != nullptr ? source : ".") / "tests/printing/golden" / name;
}

// A file that cannot be opened reads as an empty string, so a missing golden file shows up as a
// mismatch, not as an exception.
std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Matches anywhere inside a line: a rule of 33 dashes also contains one of 32, so an exact width
// takes a second check.
bool contains(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const auto& line : lines) {
    if (line.find(wanted) != std::string::npos) return true;
  }
  return false;
}

// Fiscal and plain receipts on every roll: the bytes equal the stored ones, and read back they fit the
// paper, hold printable text only, carry the right symbols and end with one cut.
TEST_F(EscPosReceiptTest, ReceiptsMatchTheirGoldenBytesAndReadBackCorrectly) {
  struct Case {
    const char* name;
    bool fiscal;
    PaperSize paper;
    int width;
  };
  const Case cases[] = {
      {"plain_58.bin", false, PaperSize::mm58, 32},   {"plain_80.bin", false, PaperSize::mm80, 48},
      {"plain_112.bin", false, PaperSize::mm112, 64}, {"fiscal_58.bin", true, PaperSize::mm58, 32},
      {"fiscal_80.bin", true, PaperSize::mm80, 48},   {"fiscal_112.bin", true, PaperSize::mm112, 64},
  };
  // In update mode the bytes are stored first and then compared with themselves. The golden
  // comparison cannot fail in that run, but the checks on the decoded receipt still count.
  const bool update = std::getenv("TAVRIN_UPDATE_GOLDEN") != nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Receipt receipt = c.fiscal ? testprinting::fiscalReceipt() : testprinting::saleReceipt();
    receipt.notes = "Deliver to the back door.\nRing twice.";
    receipt.terms = "Goods once sold are not returnable after 7 days.";
    receipt.showTerms = true;
    const std::string bytes = escpos::buildReceiptBytes(receipt, PrinterConfig::network("127.0.0.1", 9100, c.paper));
    if (update) {
      // goldenPath("") ends in a slash, so parent_path() strips only that and gives the golden
      // folder itself.
      std::filesystem::create_directories(goldenPath("").parent_path());
      // The temporary stream is closed at the end of this statement, so the file is complete
      // before it is read back below.
      std::ofstream(goldenPath(c.name), std::ios::binary) << bytes;
    }
    EXPECT_EQ(bytes, readBytes(goldenPath(c.name)));

    const auto document = decodeEscPos(bytes);
    ASSERT_EQ(document.error, "");
    EXPECT_TRUE(document.onlyPrintableText);
    EXPECT_EQ(document.cuts, 1);
    EXPECT_EQ(document.unterminated, "");
    // An assertion that stops the test, because copies[0] is read next.
    ASSERT_EQ(document.copies.size(), 1u);
    const auto& copy = document.copies[0];
    for (const auto& line : copy.lines) EXPECT_LE(static_cast<int>(line.size()), c.width) << line;
    // No line is longer than c.width, so a line containing this many dashes is a rule that fills
    // the paper exactly.
    EXPECT_TRUE(contains(copy.lines, std::string(c.width, '-')));
    EXPECT_TRUE(contains(copy.lines, "twice."));  // the note's line break is a blank
    if (c.fiscal) {
      EXPECT_EQ(copy.qrCodes, std::vector<std::string>{*receipt.mraEisValidationUrl});
      EXPECT_TRUE(copy.barcodes.empty());
      EXPECT_EQ(copy.lines.front(), "*** START OF LEGAL RECEIPT ***");
      EXPECT_TRUE(contains(copy.lines, "RECEIPT NUMBER"));
      EXPECT_TRUE(contains(copy.lines, "MW-INV-000123"));
      EXPECT_FALSE(contains(copy.lines, "RECEIPT\n"));
    } else {
      EXPECT_EQ(copy.qrCodes, std::vector<std::string>{receipt.legalReceiptNumber()});
      EXPECT_EQ(copy.barcodes, std::vector<std::string>{receipt.legalReceiptNumber()});
      // The narrow roll takes bars 2 dots wide, the two wider rolls 3.
      EXPECT_EQ(copy.barcodeModuleWidths, std::vector<int>{c.paper == PaperSize::mm58 ? 2 : 3});
      EXPECT_TRUE(contains(copy.lines, "RECEIPT"));
    }
  }
}

TEST_F(EscPosReceiptTest, TextHelpersKeepToTheColumns) {
  EXPECT_EQ(escpos::twoColumns("Subtotal", "1,234.00", 32), "Subtotal" + std::string(16, ' ') + "1,234.00");
  // The value needs 28 of 32 columns, and the label gives way entirely, without padding. In the
  // next case 20 columns less "9.99" and one blank leave 15 for the label, which is cut there.
  EXPECT_EQ(escpos::twoColumns("Label", std::string(28, 'x'), 32), std::string(28, 'x'));
  EXPECT_EQ(escpos::twoColumns("A very long label that will not fit", "9.99", 20), "A very long lab 9.99");
  // A word longer than the line is split at the width, and its tail "klmno" stays alone although
  // "pq" would still fit beside it.
  EXPECT_EQ(escpos::wrap("abcdefghijklmno pq", 10), (std::vector<std::string>{"abcdefghij", "klmno", "pq"}));
  EXPECT_EQ(escpos::wrap("one two three four", 9), (std::vector<std::string>{"one two", "three", "four"}));
  EXPECT_TRUE(escpos::wrap(" \t ", 10).empty());
  // An accented letter takes two bytes in UTF-8 but gives a single blank, and the blanks at the
  // end are trimmed. Control bytes become question marks instead.
  EXPECT_EQ(escpos::sanitize("Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\xc3\xa9"), "Caf  cr me br l");
  // Control bytes never reach the printer as commands.
  EXPECT_EQ(escpos::sanitize("A\x1b\x40Z\x7f\x1d\x56\x41"), "A?@Z??VA");
  EXPECT_EQ(escpos::sanitize("two\nlines\tend  "), "two lines end");
}

// Tests both sides of each limit: a barcode takes 70 characters and a QR code 7000. One more and
// the symbol is dropped, while the rest of the receipt still prints.
TEST_F(EscPosReceiptTest, SymbolsOutOfRangeAreLeftOut) {
  Receipt receipt = testprinting::saleReceipt();
  receipt.showQrCode = false;
  const auto config = PrinterConfig::network("127.0.0.1", 9100, PaperSize::mm80);
  receipt.receiptNumber = std::string(70, '7');
  EXPECT_EQ(decodeEscPos(escpos::buildReceiptBytes(receipt, config)).copies[0].barcodes.size(), 1u);
  receipt.receiptNumber = std::string(71, '7');
  EXPECT_TRUE(decodeEscPos(escpos::buildReceiptBytes(receipt, config)).copies[0].barcodes.empty());

  Receipt fiscal = testprinting::fiscalReceipt();
  fiscal.mraEisValidationUrl = std::string(7001, 'q');
  auto copy = decodeEscPos(escpos::buildReceiptBytes(fiscal, config)).copies[0];
  EXPECT_TRUE(copy.qrCodes.empty());
  EXPECT_TRUE(contains(copy.lines, "Scan to verify"));
  fiscal.mraEisValidationUrl = std::string(7000, 'q');
  EXPECT_EQ(decodeEscPos(escpos::buildReceiptBytes(fiscal, config)).copies[0].qrCodes.size(), 1u);
}

TEST_F(EscPosReceiptTest, ThePrintersWidthAndTheFiscalRulesApply) {
  Receipt receipt = testprinting::saleReceipt();
  // The receipt asks for 80 mm but the printer has 58 mm paper: the printer wins, giving 32
  // columns and the narrow bars.
  receipt.paperWidthMm = 80;
  auto copy = decodeEscPos(escpos::buildReceiptBytes(receipt, PrinterConfig::network("h", 9100, PaperSize::mm58))).copies[0];
  EXPECT_TRUE(contains(copy.lines, std::string(32, '-')));
  EXPECT_FALSE(contains(copy.lines, std::string(33, '-')));
  EXPECT_EQ(copy.barcodeModuleWidths, std::vector<int>{2});

  Receipt fiscal = testprinting::fiscalReceipt();
  fiscal.change = 0;
  fiscal.mraEisValidationUrl.reset();
  fiscal.mraEisQrCode.reset();
  fiscal.mraEisInvoiceNumber.reset();
  fiscal.mraEisGlobalInvoiceNumber.reset();
  fiscal.mraEisStatus = "pending";
  copy = decodeEscPos(escpos::buildReceiptBytes(fiscal, PrinterConfig::network("h", 9100, PaperSize::mm80))).copies[0];
  // A fiscal receipt prints its change even when it is zero: 6 letters, 38 blanks and 4 digits of
  // amount fill the 48 columns.
  EXPECT_TRUE(contains(copy.lines, "Change" + std::string(38, ' ') + "0.00"));
  EXPECT_TRUE(contains(copy.lines, "Fiscalization pending retry"));
  EXPECT_TRUE(contains(copy.lines, "TAXABLE A-16.50%"));
  EXPECT_TRUE(copy.qrCodes.empty());
}

}  // namespace
