/*
 * Checks the way from the bytes of a picked file to the texts, dates and yes/no answers an import
 * works with. Workbooks are repaired first and then decoded, and a file that cannot be read or
 * unpacks too far ends in a DocumentError. Cells then become text, and text is what the date, day
 * order and yes/no readers take; a CSV line is split into such texts directly. The workbooks are
 * built in memory and damaged part by part, so the tests share no state and can run in any order.
 */
#include "core/utils/import_parsing.hpp"

#include <gtest/gtest.h>

#include "docs/error.hpp"
#include "docs/xlsx_reader.hpp"
#include "docs/xlsx_writer.hpp"
#include "imports/import_fixtures.hpp"

namespace {

using docs::Date;
using importtest::editPart;
using importtest::partOf;

TEST(SpreadsheetRepair, MakesAbsoluteTargetsRelativeAndTheWorkbookOpens) {
  const std::string bytes = importtest::withAbsoluteTargets(importtest::workbookOf({{"Name"}, {"Desk"}}));
  // Makes sure the sample really has absolute targets. Otherwise the checks below could pass with
  // nothing repaired.
  ASSERT_NE(partOf(bytes, "xl/_rels/workbook.xml.rels").find("Target=\"/xl/worksheets/"), std::string::npos);

  const std::string repaired = normalizeSpreadsheetBytes(bytes);
  const std::string rels = partOf(repaired, "xl/_rels/workbook.xml.rels");
  EXPECT_EQ(rels.find("/xl/"), std::string::npos);
  EXPECT_NE(rels.find("Target=\"worksheets/"), std::string::npos);

  // Given the bytes before repair, so decoding has to do the repair itself and callers need not
  // call it first.
  const docs::Workbook book = decodeSpreadsheet(bytes);
  ASSERT_EQ(book.sheets.size(), 1u);
  EXPECT_EQ(book.sheets[0].name(), "Assets");
  EXPECT_EQ(importCellText(book.sheets[0].cell(1, 0)), "Desk");
}

TEST(SpreadsheetRepair, LeavesSoundWorkbooksAndOtherFilesByteForByte) {
  const std::string sound = importtest::workbookOf({{"Name"}, {"Desk"}});
  EXPECT_EQ(normalizeSpreadsheetBytes(sound), sound);

  // The reader's failure says what the file is: the older binary format is named, with what to do instead.
  const struct {
    std::string bytes;
    std::string failure;
  } others[]{
      {"Name,Cost\nDesk,12\n", "The file is not a readable workbook: The file is not a ZIP archive"},
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1old", 12),
       "This file is in an older spreadsheet format (.xls) that the import cannot read. Save it as .xlsx or .csv "
       "and import it again."},
  };
  for (const auto& other : others) {
    // What cannot be repaired is passed through unchanged, not refused. The refusal, with its
    // explanation, comes from decoding.
    EXPECT_EQ(normalizeSpreadsheetBytes(other.bytes), other.bytes);
    try {
      decodeSpreadsheet(other.bytes);
      // Reached only when decoding does not throw. Without it, a file wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "read as a workbook: " << other.failure;
    } catch (const docs::DocumentError& error) {
      EXPECT_EQ(std::string(error.what()), other.failure);
    }
  }
}

TEST(SpreadsheetRepair, EmptyInlineCellsBecomePlainCellsAndTextCellsStay) {
  const std::string base = importtest::workbookOf({{"Name", "Note", "Tag", "Kind"}, {"Desk", "A", "B", "C"}});
  // Three ways to write an empty text cell follow: no content, an empty element among blanks, and
  // a self-closing cell. Each edit works on the result of the one before, so a single sheet holds
  // them all.
  std::string bytes = editPart(base, "xl/worksheets/sheet1.xml", "<c r=\"B2\" t=\"inlineStr\"><is><t>A</t></is></c>",
                               "<c r=\"B2\" t=\"inlineStr\"></c>");
  bytes = editPart(bytes, "xl/worksheets/sheet1.xml", "<c r=\"C2\" t=\"inlineStr\"><is><t>B</t></is></c>",
                   "<c r=\"C2\" s=\"0\" t=\"inlineStr\">\n  <is/> </c>");
  bytes = editPart(bytes, "xl/worksheets/sheet1.xml", "<c r=\"D2\" t=\"inlineStr\"><is><t>C</t></is></c>",
                   "<c r=\"D2\" t=\"inlineStr\" s=\"0\"/>");
  const std::string sheet = partOf(normalizeSpreadsheetBytes(bytes), "xl/worksheets/sheet1.xml");
  // The repair drops the type and the empty body but keeps the other attributes, wherever they
  // stood: s survives in C2, where it came before the type, and in D2, where it came after.
  EXPECT_NE(sheet.find("<c r=\"B2\"/>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"C2\" s=\"0\"/>"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find("<c r=\"D2\" s=\"0\"/>"), std::string::npos) << sheet;
  // A cell that holds text keeps its markup exactly.
  EXPECT_NE(sheet.find("<c r=\"A2\" t=\"inlineStr\"><is><t>Desk</t></is></c>"), std::string::npos) << sheet;

  const docs::Workbook book = decodeSpreadsheet(bytes);
  EXPECT_EQ(importCellText(book.sheets[0].cell(1, 0)), "Desk");
  EXPECT_EQ(importCellText(book.sheets[0].cell(1, 1)), "");
}

// A sheet that needs an empty cell repaired is read in its repaired form, its bytes that are no UTF-8
// replaced with it.
TEST(SpreadsheetRepair, ASheetRepairedForAnEmptyCellIsReadWithItsTextMadeValid) {
  const std::string base = importtest::workbookOf({{"Name", "Note"}, {"Desk", "A"}});
  // The byte FF never occurs in valid UTF-8. It comes back as the replacement character, EF BF BD,
  // with the letters around it untouched.
  std::string bytes = editPart(base, "xl/worksheets/sheet1.xml", "<t>Desk</t>", "<t>De\xFFsk</t>");
  bytes = editPart(bytes, "xl/worksheets/sheet1.xml", "<c r=\"B2\" t=\"inlineStr\"><is><t>A</t></is></c>",
                   "<c r=\"B2\" t=\"inlineStr\"><is/></c>");
  const docs::Workbook book = decodeSpreadsheet(bytes);
  EXPECT_EQ(importCellText(book.sheets[0].cell(1, 0)), "De\xEF\xBF\xBDsk");
  EXPECT_EQ(importCellText(book.sheets[0].cell(1, 1)), "");
}

TEST(SpreadsheetRepair, RefusesArchivesThatUnpackPastTheLimits) {
  // A part of 2 MB of blanks deflates to a few KB: a small zip bomb against a 1 MB limit.
  const std::string bomb = importtest::archiveOf(
      {{"xl/_rels/workbook.xml.rels", "<Relationships/>"}, {"xl/worksheets/sheet1.xml", std::string(2 << 20, ' ')}});
  // The packed size stays under 64 KB, far below the 1 MB limit, so only a check of the unpacked
  // size can refuse this archive.
  ASSERT_LT(bomb.size(), 64u << 10);
  // The archive above has two entries, within the five allowed, so its refusal is down to size
  // alone.
  const SpreadsheetLimits small{.maxEntries = 5, .maxUnpackedBytes = 1 << 20};
  EXPECT_THROW(normalizeSpreadsheetBytes(bomb, small), docs::DocumentError);
  EXPECT_THROW(decodeSpreadsheet(bomb, small), docs::DocumentError);

  std::vector<std::pair<std::string, std::string>> many;
  // Six entries of one byte each: tiny in size, but one more than the limit on entries.
  for (int i = 0; i < 6; ++i) many.emplace_back("xl/media/" + std::to_string(i) + ".txt", "x");
  EXPECT_THROW(normalizeSpreadsheetBytes(importtest::archiveOf(many), small), docs::DocumentError);
}

TEST(ImportCellText, ReadsEveryKindOfCell) {
  docs::XlsxWriter book;
  auto& sheet = book.addSheet("S");
  // The same amount is written once as a decimal and once as a whole number, because the two read
  // differently: "1453330.0" and "1453330". The date with a time gives only its day.
  sheet.appendRow({docs::XlsxCell(1453330.0), docs::XlsxCell(int64_t{1453330}), docs::XlsxCell(int64_t{-7}),
                   docs::XlsxCell(true), docs::XlsxCell(Date{2024, 1, 5}),
                   docs::XlsxCell(docs::DateTime{{2024, 3, 9}, {18, 30, 0, 0}}), docs::XlsxCell(docs::TimeOfDay{8, 5, 9, 0}),
                   docs::XlsxCell(0.0000001), docs::XlsxCell(12.5), docs::XlsxCell("Tea")});
  const docs::Workbook read = docs::readXlsx(book.finish());
  const auto& row = read.sheets[0].rows()[0];
  const std::vector<std::string> expected = {"1453330.0", "1453330", "-7", "true", "2024-01-05", "2024-03-09",
                                             "08:05:09", "1e-7", "12.5", "Tea"};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(importCellText(row[i]), expected[i]) << i;
  // A null cell and a column past the ten written both read as empty text, so short rows need no
  // special care.
  EXPECT_EQ(importCellText(nullptr), "");
  EXPECT_EQ(importCellText(row[40]), "");
  // The option drops the fraction only where it is zero: 1453330.0 loses its ".0" while 12.5 stays
  // as it is.
  EXPECT_EQ(importCellText(row[0], {.wholeDecimalsAsDigits = true, .numbersTypedIn = std::nullopt}), "1453330");
  EXPECT_EQ(importCellText(row[8], {.wholeDecimalsAsDigits = true, .numbersTypedIn = std::nullopt}), "12.5");
}

TEST(ImportCellText, CodeColumnsOfASheetReadWholeDecimalsAsDigits) {
  docs::XlsxWriter book;
  auto& sheet = book.addSheet("S");
  sheet.appendRow({"Barcode", "Cost", "Phone"});
  // The three numbers are stored alike as decimals, so only the headers can tell them apart.
  // Barcode and Phone lose the ".0" that would spoil a code, and Cost keeps it.
  sheet.appendRow({docs::XlsxCell(5449000000996.0), docs::XlsxCell(1200.0), docs::XlsxCell(265991234567.0)});
  const docs::Workbook read = docs::readXlsx(book.finish());
  const auto texts = importSheetTexts(read.sheets[0]);
  // The header row is among the texts, so the data starts at index 1.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], (std::vector<std::string>{"5449000000996", "1200.0", "265991234567"}));
}

struct DateCase {
  std::string text;
  // Settles only dates that can be read both ways. 13/01/2024 is 13 January even with month first,
  // as there is no month 13.
  bool dayFirst;
  // No value means the text must be refused, not guessed at or moved to a nearby day.
  std::optional<Date> expected;
};

TEST(ParseImportDate, ReadsTheWaysDatesAreTyped) {
  const Date jan15{2024, 1, 15};
  // Bare numbers are read as spreadsheet day counts or as eight digits: 45306 is 15 January 2024,
  // and a fraction, the time of day, is dropped. 20000 and 80000 fall in 1954 and 2119, outside
  // the accepted years, just as 1989 and 2101 are refused while 2100 passes. A time with an offset
  // is moved to UTC first, so 01:00 at +05:00 on the 15th is 20:00 on the 14th. Month names need
  // their capital: "jan" is refused.
  const std::vector<DateCase> cases = {
      {"45306", true, jan15},
      {"45306.75", true, jan15},
      {"20000", true, std::nullopt},
      {"80000", true, std::nullopt},
      {"20240115", true, jan15},
      {"15012024", false, jan15},
      {"01022024", true, Date{2024, 2, 1}},
      {"01022024", false, Date{2024, 1, 2}},
      {"20241315", true, std::nullopt},  // year first, month 13: no second reading
      {"13/01/2024", false, Date{2024, 1, 13}},
      {"01/13/2024", true, Date{2024, 1, 13}},
      {"13/13/2024", true, std::nullopt},
      {"02/03/2024", true, Date{2024, 3, 2}},
      {"02/03/2024", false, Date{2024, 2, 3}},
      {"15 / 01 / 2024", true, jan15},
      {"15-Jan-24", true, jan15},
      {"Jan 15, 2024", true, jan15},
      {"15th January 2024", true, jan15},
      {"1st March 2024", true, Date{2024, 3, 1}},
      {"15 January, 2024", true, jan15},
      {"2024-01-15T10:30:00Z", true, jan15},
      {"2024-01-15T01:00:00+05:00", true, Date{2024, 1, 14}},
      {"2024-01-15 23:59:59", true, jan15},
      {"2024/1/15 08:00", true, jan15},
      {"2024-1-5", true, Date{2024, 1, 5}},
      {"2024.01.15", true, jan15},
      {"jan 15, 2024", true, std::nullopt},
      {"31/02/2024", true, std::nullopt},
      {"2024-02-31", true, std::nullopt},
      {"29/02/2023", true, std::nullopt},
      {"29/02/2024", true, Date{2024, 2, 29}},
      {"01/01/1989", true, std::nullopt},
      {"01/01/2100", true, Date{2100, 1, 1}},
      {"01/01/2101", true, std::nullopt},
      // One window for two-digit years: 00–69 this century, 70–99 the last.
      {"01/01/99", true, Date{1999, 1, 1}},
      {"01/01/69", true, Date{2069, 1, 1}},
      {"5 Mar 95", true, Date{1995, 3, 5}},
      {"5-Mar-05", true, Date{2005, 3, 5}},
      {"", true, std::nullopt},
      {"   ", true, std::nullopt},
      {"tomorrow", true, std::nullopt},
  };
  for (const auto& c : cases) {
    // The message names the order as well, because some texts are listed once for each.
    EXPECT_EQ(parseImportDate(c.text, c.dayFirst), c.expected) << c.text << (c.dayFirst ? " day first" : " month first");
  }
  EXPECT_EQ(isoDate(2024, 1, 5), "2024-01-05");
  // The year is padded to four digits, which keeps ISO dates sorting correctly as text.
  EXPECT_EQ(isoDate(995, 12, 31), "0995-12-31");
}

TEST(DayOrder, TellsDayFirstFromMonthFirstAndCountsTheUndecided) {
  using Texts = std::vector<std::string>;
  // One date with a number above 12 settles the whole column: 13/01 can only be day first, and
  // 02/03 has no say.
  EXPECT_EQ(detectDayFirst(Texts{"13/01/2024", "02/03/2024"}), true);
  EXPECT_EQ(detectDayFirst(Texts{"01/13/2024 10:00"}), false);
  // Dates that contradict each other give no answer, the same as a column without evidence in the
  // next line, where a month name settles nothing.
  EXPECT_EQ(detectDayFirst(Texts{"13/01/2024", "01/13/2024"}), std::nullopt);
  EXPECT_EQ(detectDayFirst(Texts{"02/03/2024", "Jan 15, 2024"}), std::nullopt);
  // Two of the five are undecided. 13/01/2024 cannot be one, as 13 is no month, nor can "x", which
  // is no date.
  EXPECT_EQ(countAmbiguousDates(Texts{"02/03/2024", "03/03/2024", "13/01/2024", "1 . 2 . 24", "x"}), 2u);
}

TEST(ParseImportYesNo, ReadsWordsTaxWordsAndPercentages) {
  // Case and extra blanks do not matter. Numbers above zero mean yes, zero and below mean no.
  // "vat" alone is yes but "VAT exempt" is no, so the exemption outweighs the tax word. Unknown or
  // blank text gives no answer, which is not the same as no.
  const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
      {"  Standard    Rated ", true}, {"YES", true}, {"vat", true}, {"16%", true}, {"0.5", true},
      {"VAT exempt", false},          {"no", false}, {"Zero-rated", false}, {"0%", false}, {"-3", false},
      {"abc", std::nullopt},          {"", std::nullopt}, {"   ", std::nullopt}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseImportYesNo(text), expected) << text;
}

TEST(ParseCsvLine, SplitsQuotedAndPlainFields) {
  using Fields = std::vector<std::string>;
  // A comma inside quotes does not split, a doubled quote stands for one, and the blanks around
  // the unquoted 1200 are trimmed.
  EXPECT_EQ(parseCsvLine(R"("Desk, oak", 1200 ,"He said ""hi""")"), (Fields{"Desk, oak", "1200", "He said \"hi\""}));
  // A comma at the end opens one more, empty field, so columns keep their positions. An empty line
  // likewise gives one empty field, not none.
  EXPECT_EQ(parseCsvLine("a,b,"), (Fields{"a", "b", ""}));
  EXPECT_EQ(parseCsvLine(""), (Fields{""}));
}

}  // namespace
