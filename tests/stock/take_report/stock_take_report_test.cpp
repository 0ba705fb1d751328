// The reports of finished counts and the counting that leads to them: the readers every report screen and
// document shares, the report's line filters and sorts, the counting sheet's quantities, typed counts and
// filters, and the documents read back (PDF text through poppler, the workbook's cells), so that a
// figure reads the same everywhere.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "docs/xlsx_reader.hpp"
#include "screens/warehouse/stock_take_counting.hpp"
#include "screens/warehouse/stock_take_report_documents.hpp"
#include "screens/warehouse/stock_take_report_screen.hpp"
#include "support/pdf_text.hpp"

namespace {

using json = nlohmann::json;

// Asks for a form feed as the page mark. The long table test cuts the text into pages at that
// character, and `pages`, when given, receives the page count.
std::string pdfText(const std::string& bytes, int* pages = nullptr) { return testsupport::pdfText(bytes, pages, "\f"); }

// The text without its blanks: the reader joins and splits runs of text at its own choice.
std::string squeezed(std::string text) {
  // Only blanks and line ends go. The form feed between pages stays, so a sentence broken over two
  // pages is not found.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  return text;
}

// Both sides are squeezed, so "Page 1 of 1" is sought as "Page1of1". Differences in spacing
// therefore never fail a check made through this.
bool holds(const std::string& text, const std::string& part) { return squeezed(text).find(squeezed(part)) != std::string::npos; }

// Unlike `holds`, this compares blanks as they are. The search goes on one character after the
// last match, so overlapping matches count too: "aaa" holds "aa" twice.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// The variance and its value are taken as JSON so that a caller can give a number or a text, as an
// answer may carry either. `counted` and `after` stay 10 whatever the variance, unless the caller
// overwrites them. The unit cost is text with a thousands comma on purpose.
json line(int id, const char* name, const char* kind, json variance, json value) {
  return {{"id", id}, {"name", name}, {"variant", ""}, {"sku", std::string("SKU") + std::to_string(id)}, {"category", "Drinks"},
          {"system", 10}, {"counted", 10}, {"variance", std::move(variance)}, {"after", 10}, {"unit_cost", "1,200.00"},
          {"variance_value", std::move(value)}, {"kind", kind}};
}

// Two differences, a match, a moved line and notes with typographic quotes and dashes.
json report() {
  // The variance is a number and its value a text here; the second line has them the other way
  // round, so both forms run through the same checks.
  json short1 = line(1, "Cola Zero", "short", -3, "-3600");
  short1["sku"] = "CZ330";
  short1["variant"] = "330 ml";
  short1["notes"] = "\u201CTorn\u201D \u2013 it\u2019s gone";
  short1["counted_by"] = "Ann";
  // This flag and the `after` of 6 lead to "6 *" in the PDF and to "Yes" in the workbook's moved
  // column.
  short1["moved_during_count"] = true;
  short1["after"] = 6;
  json over = line(2, "Apple", "over", "2.5", 3000);
  over["category"] = "Fruit";
  json matched = line(3, "Banana", "matched", 0, 0);
  // The figures agree with each other: 3000 surplus less 3600 shortage is -600, 24,000 less 600 is
  // 23,400, and 1 match in 3 lines is 33.3%. Some are texts with commas and some are numbers. The
  // last element of `lines` is no map, so three lines are read from four elements.
  return {{"take_number", "ST-12"},
          {"warehouse", "7"},
          {"warehouse_name", "Main"},
          {"take_type_display", "Full count"},
          {"status_display", "Completed"},
          {"completed_at", "2026-03-05T14:07:00"},
          {"initiated_by", "Ann"},
          {"adjusted", false},
          {"summary",
           {{"counted", 3}, {"matched", 1}, {"short", 1}, {"over", 1}, {"shortage_value", "3,600.00"}, {"surplus_value", 3000},
            {"net_value", -600}, {"value_before", "24,000"}, {"value_after", 23400}, {"accuracy_percent", "33.3"},
            {"moved_during_count", 1}}},
          {"lines", json::array({short1, over, matched, "not a line"})}};
}

class StockTakeReportTest : public ::testing::Test {
 protected:
  // Runs before each test. The money texts expected below, with MK and two decimals, rest on the
  // format set here without arguments.
  void SetUp() override { PriceFormatter::configure(); }
};

TEST_F(StockTakeReportTest, ReadersNeverFailOnOddValues) {
  struct Signed {
    json value;
    bool money;
    const char* text;
  };
  // A quantity above zero gets a plus, zero gets no sign, null becomes a dash and unreadable text
  // comes back as it is. For money the sign stands before the currency, and null reads as zero
  // instead of a dash.
  for (const Signed& c : std::vector<Signed>{{"-2.5", false, "-2.5"},
                                             {"4", false, "+4"},
                                             {0, false, "0"},
                                             {5.5, false, "+5.5"},
                                             {nullptr, false, "-"},
                                             {"abc", false, "abc"},
                                             {-1200, true, "-MK 1,200.00"},
                                             {"1,200", true, "+MK 1,200.00"},
                                             {nullptr, true, "MK 0.00"}}) {
    EXPECT_EQ(reportSigned(c.value, c.money), c.text) << c.value.dump();
  }
  // Commas are taken as thousands marks. Text that is no number, or a value of another type, gives
  // 0 rather than an exception.
  EXPECT_DOUBLE_EQ(reportNumber("1,250.75"), 1250.75);
  EXPECT_DOUBLE_EQ(reportNumber("twelve"), 0);
  EXPECT_DOUBLE_EQ(reportNumber(json::array()), 0);
  EXPECT_EQ(reportMoney("2,500.5"), "MK 2,500.50");
  EXPECT_EQ(reportProduct({{"name", "Tea"}, {"variant", ""}}), "Tea");
  EXPECT_EQ(reportProduct({{"name", "Tea"}, {"variant", "Green"}}), "Tea (Green)");
  EXPECT_EQ(reportDay("2026-03-05T14:07:00"), "5 Mar 2026, 14:07");
  EXPECT_EQ(reportDay("2026-03-05T14:07:00", false), "5 Mar 2026");
  EXPECT_EQ(reportDay("yesterday"), "-");
  EXPECT_EQ(reportDay(nullptr), "-");
  EXPECT_EQ(reportOrDash(""), "-");
  // A summary that is no map reads as an empty one and rows that are no list as none, so callers
  // can go on to look up fields without checking the type first.
  EXPECT_EQ(reportSummary({{"summary", "none"}}), json::object());
  EXPECT_TRUE(reportRows({{"lines", "none"}}, "lines").empty());
  EXPECT_EQ(reportLines(report()).size(), 3u) << "elements that are no maps are skipped";
  // With the flag set only lines with a difference stay: the short and the over line, not the
  // match.
  EXPECT_EQ(reportLines(report(), true).size(), 2u);
  // Curly quotes become straight ones and both dashes a hyphen. The PDF test relies on this for
  // the note on the first line.
  EXPECT_EQ(reportPrintable("\u2018a\u2019 \u201Cb\u201D \u2013 \u2014"), "'a' \"b\" - -");
}

TEST_F(StockTakeReportTest, LinesAreFilteredByKindCategoryAndEveryWordAndSorted) {
  const std::vector<json> lines = reportLines(report());
  // Keeps the order of the result, so each comparison below checks the sort as well as the filter.
  auto names = [](const std::vector<json>& kept) {
    std::vector<std::string> out;
    for (const auto& l : kept) out.push_back(l["name"]);
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(filterReportLines(lines, std::nullopt, "differences", "", "value")), (Names{"Cola Zero", "Apple"}));
  EXPECT_EQ(names(filterReportLines(lines, std::nullopt, "matched", "", "value")), (Names{"Banana"}));
  EXPECT_EQ(names(filterReportLines(lines, std::nullopt, "moved", "", "value")), (Names{"Cola Zero"}));
  EXPECT_EQ(names(filterReportLines(lines, std::string("Fruit"), "all", "", "value")), (Names{"Apple"}));
  // The conditions must hold together: the only Fruit line is over, so asking for short ones
  // leaves nothing.
  EXPECT_EQ(names(filterReportLines(lines, std::string("Fruit"), "short", "", "value")), Names{});
  // Words may match in different fields and in any case.
  EXPECT_EQ(names(filterReportLines(lines, std::nullopt, "all", "cola 330", "value")), (Names{"Cola Zero"}));
  EXPECT_EQ(names(filterReportLines(lines, std::nullopt, "all", "COLA", "value")), (Names{"Cola Zero"}));
  // One word without a match is enough to drop the line, although "cola" is found.
  EXPECT_EQ(names(filterReportLines(lines, std::nullopt, "all", "cola 500", "value")), Names{});
  // "ann" is found in `counted_by` and "torn" in the notes, so these two fields are searched as
  // well.
  EXPECT_EQ(names(filterReportLines(lines, std::nullopt, "all", "ann torn", "value")), (Names{"Cola Zero"}));
  // -3, +2.5 and 0 by size; names by character codes, capitals first.
  EXPECT_EQ(names(filterReportLines(lines, std::nullopt, "all", "", "quantity")), (Names{"Cola Zero", "Apple", "Banana"}));
  // These lines have no value at all, so the sort by value finds them equal and keeps the given
  // order, apple first. By name the capital B comes before the small a, so the two results tell
  // the sorts apart.
  std::vector<json> mixed{{{"name", "apple"}, {"kind", "matched"}}, {{"name", "Banana"}, {"kind", "matched"}}};
  EXPECT_EQ(names(filterReportLines(mixed, std::nullopt, "all", "", "name")), (Names{"Banana", "apple"}));
  EXPECT_EQ(names(filterReportLines(mixed, std::nullopt, "all", "", "value")), (Names{"apple", "Banana"}));
}

TEST_F(StockTakeReportTest, CountsAreTypedByOneRuleAndShownWithThreeDecimalsAtMost) {
  struct Shown {
    double value;
    const char* text;
  };
  // 0.0007 rounds up to 0.001, while -0.0001 rounds to zero and must lose its minus too. Trailing
  // zeros are dropped, so 12.0 shows as 12.
  for (const Shown& c : std::vector<Shown>{{0, "0"}, {100, "100"}, {0.0007, "0.001"}, {0.5, "0.5"}, {12.0, "12"}, {-1.5, "-1.5"}, {-0.0001, "0"}}) {
    EXPECT_EQ(formatCountQuantity(c.value), c.text) << c.value;
  }
  {
    // The object lives to the end of this block, so the comma setting covers this one check. The
    // typed counts further down name their own convention.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(formatCountQuantity(-1.5), "-1,5");
  }
  struct Typed {
    const char* text;
    std::optional<double> quantity;
    const char* error;
  };
  const char* enter = "Enter the quantity you counted (0 or more).";
  // The comma groups thousands here, so "1,250" is 1250 but "2,5" is refused instead of being read
  // as 25 or 2.5. Blanks around the number are ignored. An empty field is an error and not a count
  // of zero, while a typed "0" is a real count. The error is empty exactly when there is a
  // quantity.
  for (const Typed& c : std::vector<Typed>{{"2.5", 2.5, ""},
                                           {"0", 0.0, ""},
                                           {" 12 ", 12.0, ""},
                                           {"1.2.3", std::nullopt, enter},
                                           {"", std::nullopt, enter},
                                           {"-3", std::nullopt, enter},
                                           {"2,5", std::nullopt, enter},
                                           {"1,250", 1250.0, ""}}) {
    const TypedCount typed = readTypedCount(c.text, NumberConvention{});
    EXPECT_EQ(typed.quantity, c.quantity) << c.text;
    EXPECT_EQ(typed.error, c.error) << c.text;
  }
}

TEST_F(StockTakeReportTest, TheCountingSheetSearchesByNameOrSkuThenFilters) {
  StockTakeLines lines;
  // One optional sets both the flag and the quantity. Without a count the quantity is 0, so only
  // `isCounted` tells an uncounted line from one counted as zero.
  auto add = [&lines](std::int64_t id, const char* name, const char* sku, double system, std::optional<double> counted) {
    auto item = std::make_shared<StockTakeCountItem>();
    item->id = id;
    item->productName = name;
    item->productSku = sku;
    item->systemQuantity = system;
    item->isCounted = counted.has_value();
    item->countedQuantity = counted.value_or(0);
    lines.items.push_back(item);
  };
  add(1, "Green Tea", "GT-1", 10, 10.0004);
  add(2, "Sugar", "SUG", 4, 3);
  // Not counted, with 0 against 2 in the system: it would pass as a variance if the filter looked
  // at the quantities alone.
  add(3, "Salt", "TEA-SALT", 2, std::nullopt);
  auto ids = [&lines](const std::string& search, const std::string& filter) {
    std::vector<std::int64_t> out;
    for (const auto& l : visibleCountLines(lines, search, filter)) out.push_back(l->id);
    return out;
  };
  using Ids = std::vector<std::int64_t>;
  EXPECT_EQ(ids("", "all"), (Ids{1, 2, 3}));
  EXPECT_EQ(ids("tea", "all"), (Ids{1, 3})) << "name or SKU, any case";
  EXPECT_EQ(ids("", "pending"), (Ids{3}));
  EXPECT_EQ(ids("", "counted"), (Ids{1, 2}));
  EXPECT_EQ(ids("", "variance"), (Ids{2})) << "10.0004 against 10 is no variance";
  EXPECT_EQ(ids("tea", "variance"), Ids{});

  // The ids are read as tolerantly as elsewhere: the text "4" is 4 and 5.9 is cut to 5. A note
  // that is a number becomes its text, and the element that is no map is skipped.
  const auto notes = zeroNotes({{"items", json::array({{{"id", 3}, {"notes", "Set to 0"}}, {{"id", "4"}}, {{"id", 5.9}, {"notes", 7}}, "x"})}});
  EXPECT_EQ(notes.at(3), std::optional<std::string>("Set to 0"));
  // An item without a note still has its entry, with an empty value; `at` would throw if the id
  // were absent.
  EXPECT_EQ(notes.at(4), std::nullopt);
  EXPECT_EQ(notes.at(5), std::optional<std::string>("7"));
  EXPECT_TRUE(zeroNotes({{"items", "none"}}).empty());
}

TEST_F(StockTakeReportTest, LinesReadFromTheTakeAreSearchedByNameOrSkuAlone) {
  // The third line has no name and a number for its SKU, which must still be found as the text
  // "7".
  const StockTakeLines lines = parseStockTakeItems(json::array({{{"id", 1}, {"product_name", "Green Tea"}, {"product_sku", "GT-1"}},
                                                                {{"id", 2}, {"product_name", "Sugar"}, {"product_sku", "TEA-SALT"}},
                                                                {{"id", 3}, {"product_sku", 7}}}));
  using Ids = std::vector<std::int64_t>;
  // "teagt" would match only if the name "Green Tea" ran on into the SKU "GT-1", and "1sugar" only
  // if that SKU ran on into the next line's name. Neither finds anything, so a match may not cross
  // from one field or line to the next.
  for (const auto& [search, wanted] : std::vector<std::pair<std::string, Ids>>{
           {"", {1, 2, 3}}, {"TEA", {1, 2}}, {"tea-", {2}}, {"teagt", {}}, {"7", {3}}, {"sugar", {2}}, {"1sugar", {}}}) {
    Ids found;
    for (const auto& line : visibleCountLines(lines, search, "all")) found.push_back(line->id);
    EXPECT_EQ(found, wanted) << search;
  }
  // A line added after the take was read is searched by its own key, as are the others then.
  StockTakeLines added = lines;
  // This line goes straight into `items` without passing through `parseStockTakeItems`, yet the
  // search must find it.
  auto line = std::make_shared<StockTakeCountItem>(StockTakeCountItem::fromJson({{"id", 4}, {"product_name", "Tea bags"}}));
  added.items.push_back(line);
  Ids found;
  // This variant gives positions in `items` instead of the lines, so they hold only as long as
  // that vector is not reordered or shortened.
  for (const std::size_t at : visibleCountLinePlaces(added, "tea", "all")) found.push_back(added.items[at]->id);
  EXPECT_EQ(found, (Ids{1, 2, 4}));
}

TEST_F(StockTakeReportTest, TheReportReadsTheSameInItsPdfAndWorkbook) {
  const json answer = report();
  // The time of printing is handed in, which keeps the footer's text the same on every run.
  const Timestamp printed = *parseIsoTimestamp("2026-03-06T09:30:00");
  const std::string differences = pdfText(buildStockTakeReportPdf(answer, "Acme Ltd", true, printed));
  // The summary holds the shortage without a sign, as "3,600.00", and the PDF shows it with a
  // minus; the surplus gets a plus. The torn note is expected with straight quotes and a hyphen.
  for (const char* part : {"Acme Ltd", "Stock take report ST-12", "Main  |  Full count  |  Completed 5 Mar 2026, 14:07", "Lines counted",
                           "1  (-MK 3,600.00)", "1  (+MK 3,000.00)", "-MK 600.00", "MK 24,000.00", "MK 23,400.00", "33.3%",
                           "Stock was not changed by this count: adjustments were skipped.",
                           "1 line(s) moved during the count (*): stock after differs from what was counted.", "Lines with a difference (2)",
                           "Cola Zero (330 ml)", "-3", "6 *", "MK 1,200.00", "-MK 3,600.00", "+2.5", "+MK 3,000.00", "\"Torn\" - it's gone",
                           "Checked by", "Printed 6 Mar 2026, 09:30", "Page 1 of 1"}) {
    EXPECT_TRUE(holds(differences, part)) << part << "\n" << differences;
  }
  EXPECT_EQ(differences.find("Banana"), std::string::npos) << "a matched line is left out";
  EXPECT_EQ(differences.find("\u201C"), std::string::npos);

  const std::string every = pdfText(buildStockTakeReportPdf(answer, "", false, printed));
  EXPECT_TRUE(holds(every, "All lines (3)"));
  EXPECT_NE(every.find("Banana"), std::string::npos);
  // `rfind` from position 0 can match only at the very start, so this asks whether the text begins
  // with the title.
  EXPECT_EQ(every.rfind("Stock take report ST-12", 0), 0u) << "without a business name the title comes first";

  // A copy with one matched line, stock adjusted and nothing moved, to see each notice change. Its
  // summary still counts one short and one over line, so the sentence that everything matched
  // cannot rest on those counts.
  json matchedOnly = answer;
  matchedOnly["lines"] = json::array({line(3, "Banana", "matched", 0, 0)});
  matchedOnly["adjusted"] = true;
  matchedOnly["summary"]["moved_during_count"] = 0;
  const std::string none = pdfText(buildStockTakeReportPdf(matchedOnly, "Acme Ltd", true, printed));
  EXPECT_TRUE(holds(none, "Lines with a difference (0)"));
  EXPECT_TRUE(holds(none, "Everything counted matched the system."));
  EXPECT_EQ(none.find("adjustments were skipped"), std::string::npos);
  EXPECT_EQ(none.find("moved during the count"), std::string::npos);

  // Rows and columns count from 0: the head figures fill rows 0 to 5, row 6 is blank, row 7 has
  // the titles and the lines start at row 8.
  const docs::Workbook book = docs::readXlsx(buildStockTakeReportExcel(answer));
  ASSERT_EQ(book.sheets.size(), 1u);
  const docs::Sheet& sheet = book.sheets[0];
  EXPECT_EQ(sheet.name(), "Sheet1");
  EXPECT_EQ(sheet.cell(0, 1).text(), "ST-12");
  EXPECT_EQ(sheet.cell(2, 1).text(), "5 Mar 2026, 14:07");
  // Amounts are stored as numbers a sheet can add up, even where the answer had text: "3,600.00"
  // becomes 3600. The shortage stays positive here, unlike in the PDF.
  EXPECT_DOUBLE_EQ(sheet.cell(3, 1).number(), 3600);
  EXPECT_DOUBLE_EQ(sheet.cell(4, 1).number(), 3000);
  EXPECT_DOUBLE_EQ(sheet.cell(5, 1).number(), -600);
  EXPECT_TRUE(sheet.cell(6, 0).empty());
  EXPECT_EQ(sheet.cell(7, 8).text(), "Moved during count");
  EXPECT_EQ(sheet.cell(8, 0).text(), "Cola Zero (330 ml)");
  EXPECT_DOUBLE_EQ(sheet.cell(8, 6).number(), -3);
  EXPECT_EQ(sheet.cell(8, 8).text(), "Yes");
  EXPECT_DOUBLE_EQ(sheet.cell(8, 9).number(), 1200);
  EXPECT_DOUBLE_EQ(sheet.cell(8, 10).number(), -3600);
  EXPECT_EQ(sheet.cell(8, 13).text(), "\u201CTorn\u201D \u2013 it\u2019s gone") << "the workbook keeps the note as written";
  EXPECT_DOUBLE_EQ(sheet.cell(9, 6).number(), 2.5);
  EXPECT_EQ(sheet.cell(10, 0).text(), "Banana") << "every line, matched ones too";
  // Banana has no notes and no `counted_by`; a text that is missing shows as a dash and not as an
  // empty cell.
  EXPECT_EQ(sheet.cell(10, 12).text(), "-");
}

TEST_F(StockTakeReportTest, LongTablesRepeatTheirTitlesAndTheVarianceReportListsEveryProduct) {
  json answer = report();
  json lines = json::array();
  // All the lines share one name, so only the SKU tells them apart; SKU150 marks the last.
  for (int i = 1; i <= 150; ++i) lines.push_back(line(i, "Item", "short", -1, -10));
  answer["lines"] = lines;
  int pages = 0;
  const std::string text = pdfText(buildStockTakeReportPdf(answer, "Acme Ltd", true, *parseIsoTimestamp("2026-03-06T09:30:00")), &pages);
  // More than two pages are needed so that at least one lies between the first and the last.
  ASSERT_GT(pages, 2);
  std::size_t start = 0;
  for (int page = 1; page <= pages; ++page) {
    // If no form feed follows the last page, `end` is `npos`: `substr` then takes all the rest,
    // and `end + 1` wraps to 0, which does no harm as the loop is over.
    const std::size_t end = text.find('\f', start);
    const std::string one = text.substr(start, end - start);
    start = end + 1;
    // A page without any line of the table needs no title row.
    if (one.find("SKU150") == std::string::npos && one.find("Item") == std::string::npos) continue;
    // The capital D matters: the heading "Lines with a difference" does not count as the title
    // row.
    EXPECT_NE(one.find("Difference"), std::string::npos) << "page " << page << " has lines but no title row";
  }
  // One footer for each page, neither missing nor doubled.
  EXPECT_EQ(occurrences(text, "Printed 6 Mar 2026, 09:30"), static_cast<std::size_t>(pages));
  EXPECT_TRUE(holds(text, "Page " + std::to_string(pages) + " of " + std::to_string(pages)));
  EXPECT_EQ(occurrences(text, "Stock take report ST-12"), 1u) << "the heading is on the first page only";

  json products = json::array();
  for (int i = 1; i <= 60; ++i) {
    // The amounts grow with the number, so every product has a difference and none may be left out
    // as matched.
    products.push_back({{"name", "Product " + std::to_string(i)}, {"sku", "P" + std::to_string(i)}, {"counts", 2}, {"short_times", 2},
                        {"net_quantity", -i}, {"shortage_value", 10 * i}, {"surplus_value", 0}, {"net_value", -10 * i}});
  }
  const json variances{{"summary", {{"counts", 3}, {"accuracy_percent", 91.5}, {"shortage_value", 1830}, {"surplus_value", "0"}, {"net_value", -1830}}},
                       {"products", products},
                       {"takes", json::array({{{"take_number", "ST-12"}, {"warehouse_name", "Main"}, {"completed_at", "2026-03-05T14:07:00"},
                                               {"lines", 60}, {"short", 60}, {"over", 0}, {"accuracy_percent", 0}, {"net_value", -1830}}})}};
  const std::string variance = pdfText(buildVarianceReportPdf(variances, "Acme Ltd", "All dates"));
  // Product 60 is the last one, so finding it shows that the table is not cut short. An accuracy
  // of zero must read "0%" rather than stay blank, and the surplus given as the text "0" still
  // gets its plus.
  for (const char* part : {"Stock variance report", "All dates", "91.5%", "-MK 1,830.00", "+MK 0.00", "Products with differences",
                           "Product 60", "Counts in this period", "5 Mar 2026", "0%"}) {
    EXPECT_TRUE(holds(variance, part)) << part << "\n" << variance;
  }
}

}  // namespace
