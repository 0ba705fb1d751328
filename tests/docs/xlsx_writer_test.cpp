/*
 * Builds workbooks with XlsxWriter, reads the finished bytes back and compares the cells with what
 * went in. Two readers judge the result: openpyxl, run in a python3 child process that answers in
 * JSON, and readXlsx from the same library. A test adds sheets, appends rows through the returned
 * references and then calls finish(), which can be done once per writer. Refused input is tried
 * between good calls, so the later read also shows that the refusal left no trace.
 */
#include "docs/xlsx_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "docs/docs_test_support.hpp"
#include "docs/error.hpp"
#include "docs/xlsx_reader.hpp"

namespace docs {
namespace {

using testing::quote;
using testing::run;

// What openpyxl sees in a workbook: per sheet, every cell's value (typed), number format, boldness, font
// colour, solid fill and vertical alignment.
nlohmann::json readWithOpenpyxl(const std::filesystem::path& file) {
  // Cells without a value are skipped, so a cell that has a style but no value is missing from the
  // JSON just like one that was not written. Python's datetime is a subclass of date, so the
  // isinstance test covers both; isoformat() turns them into strings, as json.dumps cannot take
  // them. The type name is taken before that change.
  const std::string script = R"(
import datetime, json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = []
for sheet in book.worksheets:
    cells = []
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            value = cell.value
            kind = type(value).__name__
            if isinstance(value, (datetime.date, datetime.time)):
                value = value.isoformat()
            cells.append({"ref": cell.coordinate, "type": kind, "value": value,
                          "format": cell.number_format, "bold": bool(cell.font.b),
                          "literal": bool(cell.quotePrefix),
                          "color": cell.font.color.rgb if cell.font.color is not None and cell.font.color.type == "rgb" else None,
                          "fill": cell.fill.fgColor.rgb if cell.fill.fill_type == "solid" else None,
                          "valign": cell.alignment.vertical})
    widths = {key: dim.width for key, dim in sheet.column_dimensions.items() if dim.width}
    out.append({"name": sheet.title, "cells": cells, "freeze": sheet.freeze_panes, "widths": widths,
                "rows": sheet.max_row})
print(json.dumps(out))
)";
  testing::TempDir dir;
  const auto scriptFile = dir.write("read.py", script);
  const auto result = run(fmt::format("/usr/bin/python3 {} {}", quote(scriptFile.string()), quote(file.string())));
  // A failed run does not stop here: the parse below then throws on output that is not JSON, and
  // the message printed here tells the cause.
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return nlohmann::json::parse(result.output);
}

// Gives JSON null when the sheet has no such cell. Reading a key from a const null value throws in
// nlohmann::json, so the loops below assert that the cell exists before they look at its fields.
nlohmann::json cellAt(const nlohmann::json& sheet, const std::string& ref) {
  for (const auto& cell : sheet["cells"])
    if (cell["ref"] == ref) return cell;
  return nullptr;
}

TEST(XlsxWriter, WorkbooksWeWriteReadBackInOpenpyxl) {
  // With this option, text starting with =, -, @ or + comes back as plain text with the quote
  // prefix set; the "literal" flags below check that.
  XlsxWriter book({.guardFormulaText = true});
  XlsxSheet& sheet = book.addSheet();
  sheet.setColumnWidth(1, 30);
  sheet.freezeRows(1);
  sheet.appendRow({"Line", "Product", "Counted"}, {.bold = true});
  sheet.appendRow({XlsxCell(12, "0"), "Tea \"Earl Grey\" & <milk>", XlsxCell(2.5, "0.00")});
  // The empty first cell holds the place of column A, so the text lands in B3 though A3 itself is
  // not written.
  sheet.appendRow({XlsxCell(), "=HYPERLINK(\"http://x\")", XlsxCell(true)});
  // Takes up row 4, which is why the next row is checked as A5 to G5 and the sheet ends at row 5.
  sheet.appendEmptyRow();
  // The date and the time carry no format and get yyyy-mm-dd and hh:mm:ss. The formula is not
  // guarded like the text beside it: openpyxl returns "=A2*C2" without the quote prefix. Its 30 is
  // 12 * 2.5 from row 2.
  sheet.appendRow({XlsxCell(Date{2024, 1, 15}), XlsxCell(DateTime{{2024, 1, 15}, {10, 30, 0, 0}}, "d mmm yyyy hh:mm"),
                   XlsxCell(TimeOfDay{8, 15, 30, 0}), XlsxCell(XlsxFormula{"=A2*C2", 30}), "-3", "@home", "+1"});
  XlsxSheet& second = book.addSheet("Summary");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it survives only if it is written
  // as an integer. The spaces at the ends and the carriage return test the XML text, since a
  // parser turns a bare CR LF into LF.
  second.appendRow({"Ünïcødé — “quotes”", XlsxCell(int64_t{9007199254740993LL}), " padded ", "a\r\nb"});
  // The same amount as a double and as an int: the written form has to keep them apart, as float
  // and int are expected below.
  second.appendRow({XlsxCell(1453330.0), XlsxCell(1453330)});
  EXPECT_THROW(book.addSheet("Summary"), DocumentError);  // duplicate names are refused

  testing::TempDir dir;
  const auto file = dir.write("written.xlsx", book.finish());
  const nlohmann::json sheets = readWithOpenpyxl(file);
  // Two, not three: the refused second "Summary" added no sheet.
  ASSERT_EQ(sheets.size(), 2u);
  const auto& first = sheets[0];
  EXPECT_EQ(first["name"], "Sheet1");
  // openpyxl names the first cell that still scrolls, so one frozen row reads as A2.
  EXPECT_EQ(first["freeze"], "A2");
  EXPECT_EQ(first["rows"], 5);
  // Columns count from zero in setColumnWidth, so column 1 is B. The width may differ a little
  // from the number asked for.
  EXPECT_NEAR(first["widths"]["B"].get<double>(), 30, 1);

  struct Expect {
    const char* ref;
    const char* type;
    nlohmann::json value;
    const char* format;
    bool bold;
    bool literal = false;  // marked as text typed after an apostrophe
  };
  const Expect expected[] = {
      {"A1", "str", "Line", "General", true},
      {"C1", "str", "Counted", "General", true},
      {"A2", "int", 12, "0", false},
      {"B2", "str", "Tea \"Earl Grey\" & <milk>", "General", false},
      {"C2", "float", 2.5, "0.00", false},
      {"B3", "str", "=HYPERLINK(\"http://x\")", "General", false, true},
      {"C3", "bool", true, "General", false},
      {"A5", "datetime", "2024-01-15T00:00:00", "yyyy-mm-dd", false},
      {"B5", "datetime", "2024-01-15T10:30:00", "d mmm yyyy hh:mm", false},
      {"C5", "time", "08:15:30", "hh:mm:ss", false},
      {"D5", "str", "=A2*C2", "General", false},
      {"E5", "str", "-3", "General", false, true},
      {"F5", "str", "@home", "General", false, true},
      {"G5", "str", "+1", "General", false, true},
  };
  for (const Expect& e : expected) {
    const nlohmann::json cell = cellAt(first, e.ref);
    ASSERT_FALSE(cell.is_null()) << e.ref;
    // The type is compared on its own because JSON numbers compare by value: 12 and 12.0 would
    // count as equal.
    EXPECT_EQ(cell["type"], e.type) << e.ref;
    EXPECT_EQ(cell["value"], e.value) << e.ref;
    EXPECT_EQ(cell["format"], e.format) << e.ref;
    EXPECT_EQ(cell["bold"], e.bold) << e.ref;
    EXPECT_EQ(cell["literal"], e.literal) << e.ref;
  }
  EXPECT_TRUE(cellAt(first, "A3").is_null());  // no cell where nothing was written
  EXPECT_EQ(sheets[1]["name"], "Summary");
  EXPECT_EQ(cellAt(sheets[1], "A1")["value"], "Ünïcødé — “quotes”");
  EXPECT_EQ(cellAt(sheets[1], "B1")["value"], 9007199254740993LL);
  EXPECT_EQ(cellAt(sheets[1], "C1")["value"], " padded ");
  EXPECT_EQ(cellAt(sheets[1], "D1")["value"], "a\r\nb");
  EXPECT_EQ(cellAt(sheets[1], "A2")["type"], "float");
  EXPECT_EQ(cellAt(sheets[1], "B2")["type"], "int");
}

TEST(XlsxWriter, CellsCarryFontColoursSolidFillsAndVerticalCentring) {
  XlsxWriter book;
  XlsxSheet& sheet = book.addSheet("Styled");
  XlsxCell header("Order ID");
  header.bold = true;
  header.fontColor = "FFFFFFFF";
  // Lower-case digits are accepted and read back in capitals, as FF263B53.
  header.fill = "ff263b53";
  header.centerVertically = true;
  XlsxCell mark(int64_t{4});
  mark.fontColor = "155B3B";  // six digits: opaque
  mark.fill = "FFDDF4E5";
  // It has a fill but no value, so the script leaves it out and its fill is not compared here. It
  // still takes column C, which puts "plain" in D1.
  XlsxCell emptyFilled;
  emptyFilled.fill = "FFDDF4E5";
  sheet.appendRow({header, mark, emptyFilled, "plain"});
  XlsxCell wrong("x");
  // A leading # is not part of the accepted form, so the whole row is refused.
  wrong.fill = "#263B53";
  EXPECT_THROW(sheet.appendRow({wrong}), DocumentError);
  sheet.appendRow({header});  // the failed row left nothing behind

  testing::TempDir dir;
  const nlohmann::json sheets = readWithOpenpyxl(dir.write("styled.xlsx", book.finish()));
  ASSERT_EQ(sheets.size(), 1u);
  struct Expect {
    const char* ref;
    nlohmann::json color;
    nlohmann::json fill;
    nlohmann::json valign;
    bool bold;
  };
  // A null stands for no RGB font colour, no solid fill or no vertical alignment.
  const Expect expected[] = {
      {"A1", "FFFFFFFF", "FF263B53", "center", true},
      {"B1", "FF155B3B", "FFDDF4E5", nullptr, false},
      {"D1", nullptr, nullptr, nullptr, false},
      {"A2", "FFFFFFFF", "FF263B53", "center", true},
  };
  for (const Expect& e : expected) {
    const nlohmann::json cell = cellAt(sheets[0], e.ref);
    ASSERT_FALSE(cell.is_null()) << e.ref;
    EXPECT_EQ(cell["color"], e.color) << e.ref;
    EXPECT_EQ(cell["fill"], e.fill) << e.ref;
    EXPECT_EQ(cell["valign"], e.valign) << e.ref;
    EXPECT_EQ(cell["bold"], e.bold) << e.ref;
  }
  EXPECT_EQ(sheets[0]["rows"], 2);
}

TEST(XlsxWriter, RoundTripsThroughOurReader) {
  XlsxWriter book;
  XlsxSheet& sheet = book.addSheet();
  sheet.appendRow({"Stock take report", "ST-7"});
  sheet.appendRow({"Net value", XlsxCell(-1200.5, "0.00")});
  sheet.appendRow({XlsxCell(Date{2026, 3, 5}, "d mmm yyyy"), XlsxCell(TimeOfDay{14, 7, 0, 0}), XlsxCell(false)});
  // The two dates lie on either side of 29 February 1900, a day that Excel's calendar counts
  // though it did not exist: their serial numbers are 1 and 61. The text holds a literal _x000D_,
  // which is also the format's escape for a carriage return, next to a real one and a control
  // character that XML 1.0 forbids. The two must not be confused on reading.
  sheet.appendRow({XlsxCell(Date{1900, 1, 1}), XlsxCell(Date{1900, 3, 1}), XlsxCell(1453330.0), XlsxCell(1453330),
                   "a_x000D_b\r\x01"});
  const Workbook read = readXlsx(book.finish());
  ASSERT_EQ(read.sheets.size(), 1u);
  const Sheet& s = read.sheets[0];
  // The reader counts rows and columns from zero, so this is B1.
  EXPECT_EQ(s.cell(0, 1).text(), "ST-7");
  EXPECT_DOUBLE_EQ(s.cell(1, 1).decimal(), -1200.5);
  EXPECT_EQ(s.cell(2, 0).date(), (Date{2026, 3, 5}));
  EXPECT_EQ(s.cell(2, 1).time(), (TimeOfDay{14, 7, 0, 0}));
  EXPECT_EQ(s.cell(2, 2).type(), CellType::boolean);
  EXPECT_EQ(s.cell(3, 0).date(), (Date{1900, 1, 1}));
  EXPECT_EQ(s.cell(3, 1).date(), (Date{1900, 3, 1}));
  EXPECT_EQ(s.cell(3, 2).type(), CellType::decimal);
  EXPECT_EQ(s.cell(3, 3).type(), CellType::integer);
  EXPECT_EQ(s.cell(3, 4).text(), "a_x000D_b\r\x01");
}

// Rows are compressed as they come, so a long sheet spills to a temporary file; sheets filled by turns,
// and widths and frozen rows set after the rows, still come out whole, whether the archive goes to a
// string or streams into an output.
TEST(XlsxWriter, StreamsLongSheetsFilledByTurnsIntoOneArchive) {
  constexpr int rows = 12000;
  // Text that hardly compresses: the first sheet's rows pass the in-memory limit many times over.
  auto noise = [](int row) {
    std::string text;
    // The text depends on the row number alone, so the checks can compute it again instead of
    // storing it. The start value is not zero for these rows, which matters because the shifts
    // below would keep a zero at zero.
    uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(row + 1);
    for (int i = 0; i < 12; ++i) {
      x ^= x >> 12, x ^= x << 25, x ^= x >> 27;
      text += fmt::format("{:016x}", x * 0x2545F4914F6CDD1Dull);
    }
    return text;
  };
  XlsxWriter book;
  XlsxSheet& data = book.addSheet("Data");
  // The reference to the first sheet is used again after this call, so adding a sheet must not
  // move the ones before it.
  XlsxSheet& notes = book.addSheet("Notes");
  data.appendRow({"Row", "Noise"}, {.bold = true});
  for (int i = 1; i <= rows; ++i) {
    data.appendRow({XlsxCell(i), noise(i)});
    // Runs at rows 3000, 6000, 9000 and 12000, which gives the four note rows checked below.
    if (i % 3000 == 0) notes.appendRow({fmt::format("after row {}", i)});
  }
  data.freezeRows(1);
  data.setColumnWidth(1, 40);
  std::string streamed;
  size_t pieces = 0;
  book.finish([&](std::string_view bytes) {
    // The bytes are copied at once, since a string_view does not own what it points to.
    streamed.append(bytes);
    ++pieces;
  });
  // Shows that the archive arrives in parts and not as one large string.
  EXPECT_GT(pieces, 10u);

  const Workbook read = readXlsx(streamed);
  ASSERT_EQ(read.sheets.size(), 2u);
  const Sheet& first = read.sheets[0];
  ASSERT_EQ(first.rows().size(), static_cast<size_t>(rows + 1));
  // Row 0 is the heading, so data row i is found at index i. The samples are the first two rows,
  // the middle and the last.
  for (int i : {1, 2, rows / 2, rows}) {
    EXPECT_EQ(first.cell(static_cast<size_t>(i), 0).integer(), i);
    EXPECT_EQ(first.cell(static_cast<size_t>(i), 1).text(), noise(i));
  }
  ASSERT_EQ(read.sheets[1].rows().size(), 4u);
  EXPECT_EQ(read.sheets[1].cell(3, 0).text(), "after row 12000");

  testing::TempDir dir;
  const nlohmann::json sheets = readWithOpenpyxl(dir.write("streamed.xlsx", streamed));
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0]["rows"], rows + 1);
  EXPECT_EQ(sheets[0]["freeze"], "A2");
  EXPECT_NEAR(sheets[0]["widths"]["B"].get<double>(), 40, 1);
  // Index 12000 from zero is row 12001 in the sheet's own numbering.
  EXPECT_EQ(cellAt(sheets[0], "B12001")["value"], noise(rows));
  EXPECT_EQ(cellAt(sheets[1], "A1")["value"], "after row 3000");
}

// A row that cannot be written leaves nothing behind, and an output that fails stops the archive with
// its failure.
TEST(XlsxWriter, ARefusedRowOrAFailingOutputLosesNothingAndReportsTheFailure) {
  XlsxWriter book;
  XlsxSheet& sheet = book.addSheet();
  sheet.appendRow({"Name", "Price"});
  // The refused value comes second, after a valid "Tea", so a row given up halfway must take its
  // first cell with it.
  EXPECT_THROW(sheet.appendRow({"Tea", XlsxCell(std::nan(""))}), DocumentError);
  sheet.appendRow({"Coffee", XlsxCell(2.5)});
  EXPECT_EQ(sheet.rowCount(), 2u);
  const Workbook read = readXlsx(book.finish());
  ASSERT_EQ(read.sheets[0].rows().size(), 2u);
  EXPECT_EQ(read.sheets[0].cell(1, 0).text(), "Coffee");
  EXPECT_DOUBLE_EQ(read.sheets[0].cell(1, 1).decimal(), 2.5);

  XlsxWriter full;
  full.addSheet().appendRow({"Coffee"});
  size_t written = 0;
  auto diskFull = [&](std::string_view bytes) {
    // Throws before counting the piece, so the total stays at 600 bytes or less. The same
    // exception has to come out of finish().
    if (written + bytes.size() > 600) throw std::runtime_error("No space left on device");
    written += bytes.size();
  };
  EXPECT_THROW(full.finish(diskFull), std::runtime_error);
}

TEST(XlsxWriter, AWorkbookWithoutSheetsGetsItsDefaultSheetAndFinishesOnce) {
  XlsxWriter book;
  const Workbook read = readXlsx(book.finish());
  ASSERT_EQ(read.sheets.size(), 1u);
  EXPECT_EQ(read.sheets[0].name(), "Sheet1");
  // The first finish() used the writer up, so a second one is refused.
  EXPECT_THROW(book.finish(), DocumentError);
  XlsxWriter tooLong;
  XlsxSheet& sheet = tooLong.addSheet();
  // Excel allows 32,767 characters in a cell.
  EXPECT_THROW(sheet.appendRow({std::string(40000, 'x')}), DocumentError);
  // One day before 1 January 1900, the earliest date that the round trip above writes.
  EXPECT_THROW(sheet.appendRow({XlsxCell(Date{1899, 12, 31})}), DocumentError);
  EXPECT_THROW(sheet.appendRow({XlsxCell(std::nan(""))}), DocumentError);
  // The fourth name has 35 characters. "sheet1" clashes with the default name "Sheet1" given
  // above, because names are compared without regard to case.
  for (const char* bad : {"a/b", "[x]", "'quoted'", "a name longer than thirty-one chars", "sheet1"})
    EXPECT_THROW(tooLong.addSheet(bad), DocumentError) << bad;
}

}  // namespace
}  // namespace docs
