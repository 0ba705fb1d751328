/*
 * Pins the CSV reader and writer against literal text. The first test feeds small texts to readCsv
 * and compares the rows, the second checks the error for an open quote, and the third sends rows
 * through writeCsv and back, so reader and writer must agree on quoting.
 */
#include "docs/csv.hpp"

#include <gtest/gtest.h>

#include "docs/error.hpp"

namespace docs {
namespace {

TEST(Csv, ReadsRfc4180Records) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<CsvRow> rows;
  };
  const Case cases[] = {
      {"plain", "a,b,c\r\n1,2,3\r\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
      {"LF endings and no final break", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
      {"quoted delimiter", "\"Tea, black\",2\n", {{"Tea, black", "2"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
      {"embedded line breaks", "\"line one\r\nline two\",2\n3,4\n", {{"line one\r\nline two", "2"}, {"3", "4"}}},
      {"empty fields", ",,\n", {{"", "", ""}}},
      {"trailing delimiter", "a,\n", {{"a", ""}}},
      {"empty quoted field", "\"\",b\n", {{"", "b"}}},
      {"blanks are kept", " a , b \n", {{" a ", " b "}}},
      {"empty line", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
      {"byte order mark", "\xEF\xBB\xBFName,Qty\n", {{"Name", "Qty"}}},
      {"UTF-8", "Ünïcødé,“q”\n", {{"Ünïcødé", "“q”"}}},
      {"lone CR", "a\rb\r", {{"a"}, {"b"}}},
      {"quote inside an unquoted field", "ab\"c,d\n", {{"ab\"c", "d"}}},
      {"text after a closing quote", "\"ab\"c,d\n", {{"abc", "d"}}},
      {"empty text", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(readCsv(c.text), c.rows) << c.name;
  EXPECT_EQ(readCsv("a;b\n", {.delimiter = ';'}), (std::vector<CsvRow>{{"a", "b"}}));
}

TEST(Csv, AQuoteThatIsNeverClosedFailsNamingItsLine) {
  try {
    readCsv("a,b\n1,2\n\"open,3\n4,5\n");
    FAIL() << "read";
  } catch (const DocumentError& error) {
    EXPECT_STREQ(error.what(), "The CSV has a quote on line 3 that is never closed");
  }
}

TEST(Csv, WritesWhatItReadsBackAndGuardsFormulas) {
  const std::vector<CsvRow> rows = {{"Name", "Note"}, {"Tea, black", "say \"hi\""}, {"two\nlines", ""}, {""}, {"Ünï"}};
  const std::string text = writeCsv(rows);
  // A comma, a quote or a line break puts a field in quotes. The empty field after "two\nlines"
  // stays bare, but a row of one empty field is written as "".
  EXPECT_EQ(text, "Name,Note\r\n\"Tea, black\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",\r\n\"\"\r\nÜnï\r\n");
  EXPECT_EQ(readCsv(text), rows);

  // Found by fuzzing: a first field that begins with a byte order mark.
  const std::vector<CsvRow> bom = readCsv("\"\xEF\xBB\xBFm\"");
  EXPECT_EQ(bom, (std::vector<CsvRow>{{"\xEF\xBB\xBFm"}}));
  EXPECT_EQ(readCsv(writeCsv(bom)), bom);

  CsvWriter guarded({.lineEnd = "\n", .byteOrderMark = true, .guardFormulaText = true});
  guarded.writeRow({"=SUM(A1)", "+1", "-2", "@x", "a=b", "=1,2"});
  // Only the first character counts, so a=b stays as it is. The apostrophe goes inside the quotes
  // that the comma in =1,2 calls for.
  EXPECT_EQ(guarded.take(), "\xEF\xBB\xBF'=SUM(A1),'+1,'-2,'@x,a=b,\"'=1,2\"\n");
}

}  // namespace
}  // namespace docs
