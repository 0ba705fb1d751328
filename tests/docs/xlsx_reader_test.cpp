/*
 * Checks readXlsx on two kinds of input: fixture files saved by openpyxl, and small workbooks put
 * together here from XML fragments. A test fills in a WorkbookParts, workbookBytes zips it, and
 * onlySheet reads it and hands back the single sheet, so each case shows just the markup it's
 * about. Rows and columns count from 0 in the calls, while cell references in the XML count from
 * 1. Broken input must end in a DocumentError with a fixed opening and a telling detail.
 */
#include "docs/xlsx_reader.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "docs/docs_test_support.hpp"
#include "docs/error.hpp"
#include "docs/zip_archive.hpp"

namespace docs {
namespace {

constexpr const char* mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A minimal workbook of one sheet named "Data", with the given sheet data, shared strings and styles.
struct WorkbookParts {
  // The fragments go into the parts as raw XML, so callers have to escape text themselves.
  std::string sheetData{};
  std::string sharedStrings{};
  std::string styles{};
  std::string workbookPr{};
  std::string sheetTarget = "worksheets/sheet1.xml";
};

// Zips the parts and links them by relationships. No content types part is written, so the tests
// also rely on the reader finding its way by the relationships alone.
std::string workbookBytes(const WorkbookParts& parts) {
  ZipWriter zip;
  zip.add("_rels/.rels",
          fmt::format(R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                      R"(<Relationship Id="rId1" Type="{}/officeDocument" Target="xl/workbook.xml"/></Relationships>)",
                      relNs));
  zip.add("xl/workbook.xml",
          fmt::format(R"(<workbook xmlns="{}" xmlns:r="{}">{}<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)",
                      mainNs, relNs, parts.workbookPr));
  std::string rels = fmt::format(
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="{}/worksheet" Target="{}"/>)",
      relNs, parts.sheetTarget);
  // An optional part and its relationship are added together or not at all, so empty text gives a
  // workbook that doesn't mention the part.
  if (!parts.sharedStrings.empty()) {
    rels += fmt::format(R"(<Relationship Id="rId2" Type="{}/sharedStrings" Target="sharedStrings.xml"/>)", relNs);
    zip.add("xl/sharedStrings.xml", fmt::format(R"(<sst xmlns="{}">{}</sst>)", mainNs, parts.sharedStrings));
  }
  if (!parts.styles.empty()) {
    rels += fmt::format(R"(<Relationship Id="rId3" Type="{}/styles" Target="styles.xml"/>)", relNs);
    zip.add("xl/styles.xml", fmt::format(R"(<styleSheet xmlns="{}">{}</styleSheet>)", mainNs, parts.styles));
  }
  // Written after the optional parts, because each of them adds its own entry to this text.
  zip.add("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  // The sheet is stored under this name whatever sheetTarget says, so a target given by a test has
  // to lead here, either relative to xl/ or from the root.
  zip.add("xl/worksheets/sheet1.xml",
          fmt::format(R"(<worksheet xmlns="{}"><sheetData>{}</sheetData></worksheet>)", mainNs, parts.sheetData));
  return zip.finish();
}

// Returns a copy, since the workbook ends with this function. The count check doesn't stop the
// test, but at(0) throws if there is no sheet.
Sheet onlySheet(const WorkbookParts& parts) {
  Workbook book = readXlsx(workbookBytes(parts));
  EXPECT_EQ(book.sheets.size(), 1u);
  return book.sheets.at(0);
}

TEST(XlsxReader, ReadsAWorkbookMadeByOpenpyxl) {
  const std::string bytes = testing::readFile(testing::sourceDir() / "tests/docs/fixtures/openpyxl_sample.xlsx");
  // A file that can't be opened reads as empty text, so a fixture that isn't found stops the test
  // here and not with an error about its format.
  ASSERT_FALSE(bytes.empty());
  const Workbook book = readXlsx(bytes);
  ASSERT_EQ(book.sheets.size(), 2u);
  EXPECT_FALSE(book.dates1904);
  const Sheet& products = book.sheets[0];
  EXPECT_EQ(products.name(), "Products");
  ASSERT_EQ(products.rows().size(), 5u);
  EXPECT_TRUE(products.rows()[3].empty());  // the empty fourth row keeps its place

  const SheetRow& header = products.rows()[0];
  ASSERT_EQ(header.size(), 8u);
  EXPECT_EQ(header[0].text(), "Name");
  EXPECT_EQ(header[7].text(), "Total");

  const SheetRow& tea = products.rows()[1];
  EXPECT_EQ(tea[0].text(), "Tea");
  EXPECT_EQ(tea[1].type(), CellType::integer);
  EXPECT_EQ(tea[1].integer(), 12);
  EXPECT_EQ(tea[2].type(), CellType::decimal);
  EXPECT_DOUBLE_EQ(tea[2].decimal(), 2.5);
  EXPECT_EQ(tea[3].type(), CellType::boolean);
  EXPECT_TRUE(tea[3].boolean());
  EXPECT_EQ(tea[4].type(), CellType::date);
  EXPECT_EQ(tea[4].date(), (Date{2024, 1, 15}));
  EXPECT_EQ(tea[5].type(), CellType::dateTime);
  EXPECT_EQ(tea[5].dateTime(), (DateTime{{2024, 1, 15}, {10, 30, 0, 0}}));
  EXPECT_EQ(tea[6].type(), CellType::time);
  EXPECT_EQ(tea[6].time(), (TimeOfDay{8, 15, 0, 0}));
  EXPECT_EQ(tea[7].type(), CellType::formula);
  // The text of a formula comes without a leading equals sign.
  EXPECT_EQ(tea[7].text(), "B2*C2");
  EXPECT_TRUE(tea[7].cachedValue().empty());  // openpyxl saves no computed values

  const SheetRow& sugar = products.rows()[2];
  EXPECT_EQ(sugar[0].text(), "Sugar & <spice>");
  EXPECT_EQ(sugar[1].integer(), 1453330);
  EXPECT_FALSE(sugar[3].boolean());
  EXPECT_EQ(sugar[4].date(), (Date{1999, 12, 31}));  // custom format "d mmm yyyy"
  EXPECT_EQ(sugar[5].dateTime(), (DateTime{{2000, 2, 29}, {23, 59, 59, 0}}));
  EXPECT_EQ(sugar[6].time(), (TimeOfDay{23, 0, 30, 0}));

  const SheetRow& last = products.rows()[4];
  // The row's first cell is empty but still counts, so the values that follow keep their column
  // positions.
  EXPECT_TRUE(last[0].empty());
  EXPECT_EQ(last[2].integer(), -7);
  EXPECT_EQ(last[7].text(), "  spaced  ");

  const Sheet& notes = book.sheets[1];
  EXPECT_EQ(notes.name(), "Notes");
  ASSERT_EQ(notes.rows().size(), 6u);
  // The row comes first, then the column: (4, 3) is cell D5.
  EXPECT_EQ(notes.cell(4, 3).text(), "Ünïcødé — “quotes”");
  EXPECT_EQ(notes.rows()[4].size(), 4u);
  EXPECT_EQ(notes.cell(5, 0).text(), "line one\nline two");
  // A position outside the sheet gives an empty cell and no error.
  EXPECT_TRUE(notes.cell(99, 99).empty());
  // The lookup returns a pointer to the workbook's own sheet, not to a copy, so it must not be
  // used after the workbook is gone. An unknown name gives null.
  EXPECT_EQ(book.sheet("Notes"), &notes);
  EXPECT_EQ(book.sheet("Missing"), nullptr);
}

TEST(XlsxReader, CountsDatesFromTheWorkbooksDateSystem) {
  const Workbook book = readXlsx(testing::readFile(testing::sourceDir() / "tests/docs/fixtures/openpyxl_1904.xlsx"));
  EXPECT_TRUE(book.dates1904);
  EXPECT_EQ(book.sheets.at(0).cell(0, 0).date(), (Date{2024, 1, 15}));
  // Day 0 of this system is 1 January 1904, so noon on 2 January is 1.5. Counted from 1900, the
  // same number would be a date about four years earlier.
  EXPECT_EQ(book.sheets.at(0).cell(0, 1).dateTime(), (DateTime{{1904, 1, 2}, {12, 0, 0, 0}}));
}

TEST(XlsxReader, NumberFormatsDecideBetweenNumbersDatesAndTimes) {
  struct Case {
    std::string formatCode;  // empty: the built-in format of `builtIn`
    int builtIn;
    std::string value;
    CellType type;
  };
  // A plain number is an integer only if it's written without a point or exponent and fits:
  // 1453330.0 and the 20-digit value are decimals. Letters in a format mean a date only outside
  // brackets and quotes, so the d in [Red] and the word "day" must not count, nor the E of an
  // exponent. The value's form decides, not the format's decimals: 2 shown as 0.00 stays an
  // integer.
  const Case cases[] = {
      {"", 0, "45306", CellType::integer},
      {"", 0, "1453330.0", CellType::decimal},
      {"", 0, "1.5E3", CellType::decimal},
      {"", 0, "99999999999999999999", CellType::decimal},
      {"", 14, "45306", CellType::date},
      {"", 22, "45306.5", CellType::dateTime},
      {"", 20, "0.5", CellType::time},
      {"", 2, "3", CellType::integer},
      {"d mmm yyyy", 0, "45306", CellType::date},
      {"[$-409]mmmm d, yyyy;@", 0, "45306", CellType::date},
      {"h:mm AM/PM", 0, "0.25", CellType::time},
      {"[h]:mm:ss", 0, "1.25", CellType::time},
      {"yyyy-mm-dd hh:mm", 0, "45306.25", CellType::dateTime},
      {"0.00", 0, "2", CellType::integer},
      {"[Red]#,##0.00", 0, "2.5", CellType::decimal},
      {"\"day\" 0", 0, "4", CellType::integer},
      {"0.00E+00", 0, "4.5", CellType::decimal},
  };
  for (const Case& c : cases) {
    // Custom formats are numbered from 164 up, above the built-in ones. With no format code, the
    // cell's style names the built-in number directly and the entry for 164 goes unused.
    const int id = c.formatCode.empty() ? c.builtIn : 164;
    // The entry in cellStyleXfs is there to be passed over. A cell's s="1" counts within cellXfs
    // alone and finds the format under test; if both lists were counted as one, it would land on
    // format 0.
    const std::string styles =
        fmt::format(R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="{}"/></numFmts>)"
                    R"(<cellStyleXfs count="1"><xf numFmtId="22"/></cellStyleXfs>)"
                    R"(<cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="{}" applyNumberFormat="1"/></cellXfs>)",
                    c.formatCode == "\"day\" 0" ? "&quot;day&quot; 0" : c.formatCode, id);
    const Sheet sheet = onlySheet({.sheetData = fmt::format(R"(<row r="1"><c r="A1" s="1"><v>{}</v></c></row>)", c.value),
                                   .styles = styles});
    EXPECT_EQ(sheet.cell(0, 0).type(), c.type) << c.formatCode << " " << c.builtIn << " " << c.value;
  }
  const Sheet dates = onlySheet(
      {.sheetData = R"(<row r="1"><c r="A1" s="1"><v>45306.75</v></c><c r="B1" s="1"><v>1</v></c><c r="C1" s="1"><v>61</v></c>)"
                    R"(<c r="D1" s="2"><v>0.999999999</v></c><c r="E1" t="d"><v>2024-01-15T10:30:00</v></c></row>)",
       .styles = R"(<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="21"/></cellXfs>)"});
  // Format 14 shows a date only, so the .75 of a day is dropped and doesn't move the date on.
  EXPECT_EQ(dates.cell(0, 0).date(), (Date{2024, 1, 15}));
  EXPECT_EQ(dates.cell(0, 1).date(), (Date{1900, 1, 1}));
  // The 1900 system counts a 29 February 1900 that never was, as day 60. Day 1 is 1 January, but
  // from day 61 on the count runs one ahead of the calendar, so 61 must give 1 March and not 2
  // March.
  EXPECT_EQ(dates.cell(0, 2).date(), (Date{1900, 3, 1}));
  // 0.999999999 of a day is 86,399,999.91 milliseconds. The fraction is cut off; rounding up would
  // give 24:00, which is no time of day.
  EXPECT_EQ(dates.cell(0, 3).time(), (TimeOfDay{23, 59, 59, 999}));
  // With t="d" the cell holds ISO text instead of a day count, and needs no date style to be read
  // as a date.
  EXPECT_EQ(dates.cell(0, 4).dateTime(), (DateTime{{2024, 1, 15}, {10, 30, 0, 0}}));
}

TEST(XlsxReader, ReadsSharedInlineAndFormulaStringsAsOtherWritersLeaveThem) {
  // The sheet starts at row 2, and one row and its cells have no references at all. The third
  // shared string holds an _x000D_ escape, which must become a carriage return, and two numeric
  // character references.
  const Sheet sheet = onlySheet(
      {.sheetData =
           R"(<row r="2"><c r="A2" t="s"><v>0</v></c><c r="B2" t="s"><v>1</v></c><c r="C2" t="inlineStr"><is><r><t>in</t></r><r><t xml:space="preserve">line </t></r></is></c>)"
           R"(<c r="D2" t="inlineStr"/><c r="E2" t="inlineStr"><is/></c><c r="F2" t="str"><f>A2&amp;"!"</f><v>Plain!</v></c>)"
           R"(<c r="G2" t="e"><v>#DIV/0!</v></c><c r="H2" t="b"><f>TRUE()</f><v>1</v></c><c r="I2"><f t="shared" si="0"/><v>4.5</v></c></row>)"
           R"(<row><c t="s"><v>2</v></c><c><v>7</v></c></row>)"
           R"(<row r="5"><c r="C5"><v>3</v></c><c r="A5"><v>1</v></c><c r="C5"><v>4</v></c></row>)",
       .sharedStrings = R"(<si><t>Plain</t></si><si><r><t>Ri</t></r><r><rPr><b/></rPr><t>ch</t></r><rPh sb="0" eb="1"><t>ルビ</t></rPh></si>)"
                        R"(<si><t>a_x000D_b &#233;&#x4E2D;</t></si>)",
       .sheetTarget = "/xl/worksheets/sheet1.xml"});
  ASSERT_EQ(sheet.rows().size(), 5u);
  // Row 1 doesn't occur in the XML but keeps its place as an empty row, so that indexes agree with
  // row numbers.
  EXPECT_TRUE(sheet.rows()[0].empty());
  const SheetRow& row = sheet.rows()[1];
  EXPECT_EQ(row[0].text(), "Plain");
  // The runs of a rich text are joined, Ri and ch, while the phonetic reading in rPh is left out.
  EXPECT_EQ(row[1].text(), "Rich");
  // The blank at the end belongs to the text and must not be trimmed.
  EXPECT_EQ(row[2].text(), "inline ");
  EXPECT_TRUE(row[3].empty());
  EXPECT_TRUE(row[4].empty());
  EXPECT_EQ(row[5].type(), CellType::formula);
  EXPECT_EQ(row[5].text(), "A2&\"!\"");
  EXPECT_EQ(row[5].cachedValue().text(), "Plain!");
  // An error value is read as its text and doesn't make the sheet fail.
  EXPECT_EQ(row[6].text(), "#DIV/0!");
  EXPECT_TRUE(row[7].cachedValue().boolean());
  // A shared formula may leave its text to another cell and give only an index. The stored result,
  // 4.5, must be readable even so.
  EXPECT_DOUBLE_EQ(row[8].cachedValue().decimal(), 4.5);
  // Cells and rows without references follow the previous ones.
  EXPECT_EQ(sheet.cell(2, 0).text(), "a\rb é中");
  EXPECT_EQ(sheet.cell(2, 1).integer(), 7);
  // Cells out of column order are put in order; of a cell written twice the later one stands.
  ASSERT_EQ(sheet.rows()[4].filled().size(), 2u);
  EXPECT_EQ(sheet.cell(4, 0).integer(), 1);
  EXPECT_EQ(sheet.cell(4, 2).integer(), 4);
}

TEST(XlsxReader, BadInputFailsWithAClearMessage) {
  const std::string good = workbookBytes({.sheetData = R"(<row r="1"><c r="A1"><v>1</v></c></row>)"});
  ZipWriter noWorkbook;
  noWorkbook.add("hello.txt", "hi");
  // The entity lol2 would unfold to eight copies of lol. The expected message names the document
  // type declaration, so the part is refused for having one at all, whatever its entities hold.
  const std::string laughs =
      R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">]>)"
      R"(<sst xmlns="x"><si><t>&lol2;</t></si></sst>)";
  ZipWriter bomb;
  // 3 MB of blanks, to be read below with a limit of 1 MB per part.
  bomb.add("xl/workbook.xml", std::string(3 << 20, ' '));

  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  // Half of an archive lacks the directory at its end. XFE is the first column past XFD, and row
  // 1048577 the first past 1048576. Shared string 5 doesn't exist in a table of one, and 12abc
  // must fail as a whole and not be read as 12.
  std::vector<Case> cases = {
      {"text", "Name,Qty\nTea,1\n", "not a ZIP archive"},
      {"empty", "", "The file is empty"},
      {"truncated", good.substr(0, good.size() / 2), "ZIP archive"},
      {"no workbook", noWorkbook.finish(), "no workbook part"},
      {"billion laughs", "", "document type declaration"},
      {"column past XFD", workbookBytes({.sheetData = R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"}),
       "past the sheet's limits: XFE1"},
      {"row past the limit", workbookBytes({.sheetData = R"(<row r="1048577"><c r="A1048577"><v>1</v></c></row>)"}),
       "past the sheet's limits"},
      {"bad shared string", workbookBytes({.sheetData = R"(<row r="1"><c r="A1" t="s"><v>5</v></c></row>)",
                                           .sharedStrings = "<si><t>only</t></si>"}),
       "missing shared text in cell A1"},
      {"number that is none", workbookBytes({.sheetData = R"(<row r="1"><c r="B1"><v>12abc</v></c></row>)"}),
       "no number in cell B1"},
      {"unclosed tag", workbookBytes({.sheetData = R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2)"}),
       "not well-formed"},
      {"undeclared entity", workbookBytes({.sheetData = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&bogus;</t></is></c></row>)"}),
       "undeclared entity"},
  };
  // The index 4 stands for the "billion laughs" entry, so a case added above it means changing the
  // number here. The text x only makes sure that the shared strings part and its relationship are
  // written.
  cases[4].bytes = workbookBytes({.sheetData = R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)", .sharedStrings = "x"});
  {
    // Swap in the hostile shared strings part.
    ZipReader reader(cases[4].bytes);
    // Copies the archive part by part under the same names, with only the shared strings replaced.
    // The old bytes are overwritten only once the last part has been read from them.
    ZipWriter rebuilt;
    for (const auto& entry : reader.entries())
      rebuilt.add(entry.name, entry.name == "xl/sharedStrings.xml" ? laughs : reader.read(entry.name));
    cases[4].bytes = rebuilt.finish();
  }
  for (const Case& c : cases) {
    try {
      readXlsx(c.bytes);
      ADD_FAILURE() << c.name << " was read";
    } catch (const DocumentError& error) {
      const std::string message = error.what();
      // The opening is the same for each case, whichever layer found the problem, ZIP, XML or
      // sheet; the detail is checked separately below.
      EXPECT_TRUE(message.starts_with("The file is not a readable workbook: ")) << c.name << ": " << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
  }
  try {
    readXlsx(bomb.finish(), {.maxPartBytes = 1 << 20});
    ADD_FAILURE() << "the oversized part was read";
  } catch (const DocumentError& error) {
    EXPECT_NE(std::string(error.what()).find("larger than 1 MB"), std::string::npos) << error.what();
  }
}

TEST(XlsxReader, CellReferences) {
  uint32_t row = 0, column = 0;
  EXPECT_TRUE(parseCellReference("A1", row, column));
  EXPECT_EQ(row, 0u);
  EXPECT_EQ(column, 0u);
  // The last cell of a sheet: X, F and D are 24, 6 and 4, so 24 × 676 + 6 × 26 + 4 = 16,384, which
  // is index 16,383 when counted from 0.
  EXPECT_TRUE(parseCellReference("XFD1048576", row, column));
  EXPECT_EQ(row, 1048575u);
  EXPECT_EQ(column, 16383u);
  // A reference needs letters and then digits, with nothing before, between or after them. Rows
  // start at 1, so A0 fails, and so do the first column and row past the limits and the absolute
  // form with dollar signs.
  for (const char* bad : {"", "A", "1", "A0", "XFE1", "A1048577", "AAAAA1", "A1B", "$A$1"})
    EXPECT_FALSE(parseCellReference(bad, row, column)) << bad;
  EXPECT_EQ(columnName(0), "A");
  EXPECT_EQ(columnName(25), "Z");
  // The letters have no zero digit, so Z is followed by AA and not by BA.
  EXPECT_EQ(columnName(26), "AA");
  EXPECT_EQ(columnName(16383), "XFD");
}

}  // namespace
}  // namespace docs
