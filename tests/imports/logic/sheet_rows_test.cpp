#include "core/utils/sheet_rows.hpp"

#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<std::string>>;

const std::vector<SheetColumn> kColumns = {
    {.key = "name", .label = "Name", .required = true},
    {.key = "date_paid", .label = "Date paid", .aliases = {"purchase date"}, .required = true, .isDate = true},
    {.key = "cost", .label = "Cost", .aliases = {"Name"}},
    {.key = "note", .label = "Note"},
};

TEST(ReadSheetRows, MatchesHeadersByLabelKeyOrAliasAndNumbersRowsFromTheFile) {
  const Rows rows = {{}, {"", "  "}, {"NAME", "Purchase_Date", "Extra"}, {"Desk", "45306", "x"},
                     {"", "", "only unknown"}, {"Chair ", "15/01/2024"}};
  const SheetReadResult read = readSheetRows(kColumns, rows);
  EXPECT_TRUE(read.problems.empty());
  ASSERT_EQ(read.rows.size(), 2u);
  // Cost has no header of its own: its alias names the Name column, so both read the same cell.
  EXPECT_EQ(read.rows[0].dump(),
            R"({"row":4,"name":"Desk","date_paid":"2024-01-15","cost":"Desk","note":"","import_key":")" +
                sheetImportKey({"Desk", "2024-01-15", "Desk", ""}, 1) + R"("})");
  EXPECT_EQ(read.rows[1]["row"], 6);
  EXPECT_EQ(read.rows[1]["name"], "Chair");
}

TEST(ReadSheetRows, LeavesOutRowsWithProblemsAndSaysWhy) {
  const Rows rows = {{"Name", "Date paid", "Cost"}, {"Desk", "31/02/2024", "1"}, {"", "01/02/2024", "2"},
                     {"Lamp", "", "3"}, {"Shelf", "2024-03-01", "4"}};
  const SheetReadResult read = readSheetRows(kColumns, rows);
  EXPECT_EQ(read.problems, (std::vector<std::string>{"Row 2: Date paid \"31/02/2024\" is not a date.",
                                                     "Row 3: Name is empty.", "Row 4: Date paid is empty."}));
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0]["row"], 5);
}

TEST(ReadSheetRows, ReportsFilesItCannotUse) {
  EXPECT_EQ(readSheetRows(kColumns, Rows{{" "}, {}}).problems, std::vector<std::string>{"The file is empty."});
  EXPECT_EQ(readSheetRows(kColumns, Rows{{"Cost", "Note"}, {"1", "x"}}).problems,
            std::vector<std::string>{"Missing column(s): Name, Date paid. Use the template."});
  EXPECT_EQ(readSheetRows(kColumns, Rows{{"Name", "Date paid"}, {"", ""}}).problems,
            std::vector<std::string>{"No rows to import."});
}

TEST(ReadSheetRows, ImportKeysAreStableAndTellIdenticalRowsApart) {
  const Rows rows = {{"Name", "Date paid"}, {"Desk", "2026-03-15"}, {"Desk", "15/03/2026"}, {"Desk", "2026-03-16"}};
  const auto first = readSheetRows(kColumns, rows);
  const auto again = readSheetRows(kColumns, rows);
  ASSERT_EQ(first.rows.size(), 3u);
  EXPECT_NE(first.rows[0]["import_key"], first.rows[1]["import_key"]);
  EXPECT_NE(first.rows[0]["import_key"], first.rows[2]["import_key"]);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(first.rows[i]["import_key"], again.rows[i]["import_key"]);
  // Cost reads the Name cell through its alias.
  EXPECT_EQ(first.rows[1]["import_key"], sheetImportKey({"Desk", "2026-03-15", "Desk", ""}, 2));
  // SHA-1 of the text ["Desk","2026-03-15","Desk",""]#1.
  EXPECT_EQ(first.rows[0]["import_key"], "a2895278bd4499ff9f03f77acb409166dcae236f");
}

// Keys of files imported before must not change: each is the SHA-1 of the values as compact JSON (quotes,
// backslashes and control characters escaped, text that is no UTF-8 replaced), "#" and the occurrence.
TEST(ReadSheetRows, ImportKeysOfEveryKindOfTextAreTheSHA1OfTheirJson) {
  struct Case {
    std::vector<std::string> values;
    int occurrence;
    const char* key;  // of the text in the comment
  };
  const Case cases[] = {
      // ["Desk","2026-03-15","Desk",""]#12
      {{"Desk", "2026-03-15", "Desk", ""}, 12, "2e1d1c5a8c2fced7a752e649e54be9f024e88c1e"},
      // ["Say \"hi\"","C:\\dir","two\nlines"]#1
      {{"Say \"hi\"", "C:\\dir", "two\nlines"}, 1, "8573c85edc181f03b3fcfbff9b2dea794c5c5dd6"},
      // ["café","\u0001","tab\there"]#1
      {{"caf\xC3\xA9", std::string("\x01", 1), "tab\there"}, 1, "59d79fe7b528da15551afb06b3468d0cd109af6a"},
      // ["bad\uFFFD" as UTF-8, DEL as it is]#1
      {{"bad\xFF", "\x7F"}, 1, "240877150847546b25f100c018a571610d7eb19f"},
  };
  for (const Case& c : cases) EXPECT_EQ(sheetImportKey(c.values, c.occurrence), c.key) << c.values[0];
}

TEST(SheetRowResult, ReadsTheServersVerdictTolerantly) {
  const auto result = SheetRowResult::fromJson({{"row", 7.9}, {"status", "error"}, {"message", "Bad cost"}});
  EXPECT_EQ(result.row, 7);
  EXPECT_TRUE(result.isError());
  const auto empty = SheetRowResult::fromJson(nlohmann::json::array());
  EXPECT_EQ(empty.row, 0);
  EXPECT_EQ(empty.status, "");
  EXPECT_FALSE(empty.isError());
}

}  // namespace
