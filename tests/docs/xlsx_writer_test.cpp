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

// What openpyxl sees in a workbook: per sheet, every cell's value (typed), number format and boldness.
nlohmann::json readWithOpenpyxl(const std::filesystem::path& file) {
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
                          "literal": bool(cell.quotePrefix)})
    widths = {key: dim.width for key, dim in sheet.column_dimensions.items() if dim.width}
    out.append({"name": sheet.title, "cells": cells, "freeze": sheet.freeze_panes, "widths": widths,
                "rows": sheet.max_row})
print(json.dumps(out))
)";
  testing::TempDir dir;
  const auto scriptFile = dir.write("read.py", script);
  const auto result = run(fmt::format("/usr/bin/python3 {} {}", quote(scriptFile.string()), quote(file.string())));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return nlohmann::json::parse(result.output);
}

nlohmann::json cellAt(const nlohmann::json& sheet, const std::string& ref) {
  for (const auto& cell : sheet["cells"])
    if (cell["ref"] == ref) return cell;
  return nullptr;
}

TEST(XlsxWriter, WorkbooksWeWriteReadBackInOpenpyxl) {
  XlsxWriter book({.guardFormulaText = true});
  XlsxSheet& sheet = book.addSheet();
  sheet.setColumnWidth(1, 30);
  sheet.freezeRows(1);
  sheet.appendRow({"Line", "Product", "Counted"}, {.bold = true});
  sheet.appendRow({XlsxCell(12, "0"), "Tea \"Earl Grey\" & <milk>", XlsxCell(2.5, "0.00")});
  sheet.appendRow({XlsxCell(), "=HYPERLINK(\"http://x\")", XlsxCell(true)});
  sheet.appendEmptyRow();
  sheet.appendRow({XlsxCell(Date{2024, 1, 15}), XlsxCell(DateTime{{2024, 1, 15}, {10, 30, 0, 0}}, "d mmm yyyy hh:mm"),
                   XlsxCell(TimeOfDay{8, 15, 30, 0}), XlsxCell(XlsxFormula{"=A2*C2", 30}), "-3", "@home", "+1"});
  XlsxSheet& second = book.addSheet("Summary");
  second.appendRow({"Ünïcødé — “quotes”", XlsxCell(int64_t{9007199254740993LL}), " padded ", "a\r\nb"});
  second.appendRow({XlsxCell(1453330.0), XlsxCell(1453330)});
  EXPECT_THROW(book.addSheet("Summary"), DocumentError);  // duplicate names are refused

  testing::TempDir dir;
  const auto file = dir.write("written.xlsx", book.finish());
  const nlohmann::json sheets = readWithOpenpyxl(file);
  ASSERT_EQ(sheets.size(), 2u);
  const auto& first = sheets[0];
  EXPECT_EQ(first["name"], "Sheet1");
  EXPECT_EQ(first["freeze"], "A2");
  EXPECT_EQ(first["rows"], 5);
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

TEST(XlsxWriter, RoundTripsThroughOurReader) {
  XlsxWriter book;
  XlsxSheet& sheet = book.addSheet();
  sheet.appendRow({"Stock take report", "ST-7"});
  sheet.appendRow({"Net value", XlsxCell(-1200.5, "0.00")});
  sheet.appendRow({XlsxCell(Date{2026, 3, 5}, "d mmm yyyy"), XlsxCell(TimeOfDay{14, 7, 0, 0}), XlsxCell(false)});
  sheet.appendRow({XlsxCell(Date{1900, 1, 1}), XlsxCell(Date{1900, 3, 1}), XlsxCell(1453330.0), XlsxCell(1453330),
                   "a_x000D_b\r\x01"});
  const Workbook read = readXlsx(book.finish());
  ASSERT_EQ(read.sheets.size(), 1u);
  const Sheet& s = read.sheets[0];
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

TEST(XlsxWriter, AWorkbookWithoutSheetsGetsItsDefaultSheetAndFinishesOnce) {
  XlsxWriter book;
  const Workbook read = readXlsx(book.finish());
  ASSERT_EQ(read.sheets.size(), 1u);
  EXPECT_EQ(read.sheets[0].name(), "Sheet1");
  EXPECT_THROW(book.finish(), DocumentError);
  XlsxWriter tooLong;
  XlsxSheet& sheet = tooLong.addSheet();
  EXPECT_THROW(sheet.appendRow({std::string(40000, 'x')}), DocumentError);
  EXPECT_THROW(sheet.appendRow({XlsxCell(Date{1899, 12, 31})}), DocumentError);
  EXPECT_THROW(sheet.appendRow({XlsxCell(std::nan(""))}), DocumentError);
  for (const char* bad : {"a/b", "[x]", "'quoted'", "a name longer than thirty-one chars", "sheet1"})
    EXPECT_THROW(tooLong.addSheet(bad), DocumentError) << bad;
}

}  // namespace
}  // namespace docs
