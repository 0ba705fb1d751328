// The ledger workspace's pieces: record equality, the figures the charts derive (breakdown rows and
// percentages, bars below zero, stacks, tooltips, subtitles, empty states), the texts of the banners and
// list rows, the grid shapes, and the summary and account list laid out on the headless tester.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/models/accounting/accounting_report_request.hpp"
#include "data/services/local_time.hpp"
#include "screens/accounting/accounting_ledger_views.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/accounting/accounting_report_charts.hpp"
#include "screens/accounting/accounting_statements.hpp"
#include "support/typed_amounts.hpp"
#include "testing/tester.hpp"
#include "ui/lists.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using namespace accounting;

std::string compact(double v) { return PriceFormatter::formatCompact(v); }

// Goes through fromJson, so the charts get a statement read the way a report is. The total is
// passed separately from its two parts, which lets a case make it larger or smaller than their
// sum. There are no income or expense lines, only the summary.
AccountingIncomeStatement statementOf(double income, double cogs, double running, double total, double net, double margin = 0) {
  return AccountingIncomeStatement::fromJson(
      {{"summary", {{"total_income", income}, {"cost_of_goods_sold", cogs}, {"operating_expenses", running},
                    {"total_expenses", total}, {"net_profit", net}, {"net_margin_percent", margin}}}});
}

TEST(AccountingRecordEquality, PairsCompareByEveryField) {
  const json statement{{"period", {{"start_date", "2025-03-01"}, {"end_date", "2025-03-31"}}},
                       {"summary", {{"total_income", 1000}}},
                       {"operating_expenses", {{{"code", "6100"}, {"name", "Rent"}, {"amount", 300}}}}};
  // Each unequal twin in this test starts as a copy of the JSON and differs in one place, here an
  // amount inside a nested line, so a comparison that skipped the lists would fail.
  json otherLine = statement;
  otherLine["operating_expenses"][0]["amount"] = 301;
  EXPECT_EQ(AccountingIncomeStatement::fromJson(statement), AccountingIncomeStatement::fromJson(statement));
  EXPECT_NE(AccountingIncomeStatement::fromJson(statement), AccountingIncomeStatement::fromJson(otherLine));

  const json row{{"party", "Banda Stores"}, {"total", 900}, {"current", 400}};
  EXPECT_EQ(AgingRow::fromJson(row), AgingRow::fromJson(row));  // both without party_id
  // A missing id equals another missing id but not a present one, so two parties with the same
  // name and figures stay apart once one has an id.
  json withId = row;
  withId["party_id"] = 7;
  EXPECT_NE(AgingRow::fromJson(row), AgingRow::fromJson(withId));

  const json cash{{"summary", {{"opening_balance", 10}, {"closing_balance", 20}}},
                  {"series", {{{"date", "2025-03-01"}, {"balance", 10}}}}};
  json longer = cash;
  longer["series"].push_back({{"date", "2025-03-02"}, {"balance", 20}});
  EXPECT_EQ(CashPositionReport::fromJson(cash), CashPositionReport::fromJson(cash));
  EXPECT_NE(CashPositionReport::fromJson(cash), CashPositionReport::fromJson(longer));

  const json entry{{"id", 4}, {"entry_number", "JE-4"}, {"lines", {{{"id", 1}, {"debit", 50}}}}};
  json otherCredit = entry;
  // The original line has no credit key; operator[] on the JSON object adds it. The entries then
  // differ only in a field that the first one left at its default.
  otherCredit["lines"][0]["credit"] = 1;
  EXPECT_EQ(JournalEntry::fromJson(entry), JournalEntry::fromJson(entry));
  EXPECT_NE(JournalEntry::fromJson(entry), JournalEntry::fromJson(otherCredit));

  const json summary{{"total_entries", 3}, {"by_status", {{{"status", "posted"}, {"count", 2}}}}};
  json otherCount = summary;
  otherCount["by_status"][0]["count"] = 3;
  EXPECT_EQ(AccountingSummary::fromJson(summary), AccountingSummary::fromJson(summary));
  EXPECT_NE(AccountingSummary::fromJson(summary), AccountingSummary::fromJson(otherCount));
}

TEST(AccountingRecordEquality, AReportRequestWhoseStartIsAfterItsEndIsStillAKey) {
  // Both requests cover the same two days at different hours, 09:00 against 17:00 and 00:00
  // against 00:30, so equality has to rest on the day and not on the time.
  const AccountingReportRequest backwards(localMidnight(std::chrono::year{2025} / 3 / 15) + std::chrono::hours(9),
                                          localMidnight(std::chrono::year{2025} / 3 / 1));
  const AccountingReportRequest evening(localMidnight(std::chrono::year{2025} / 3 / 15) + std::chrono::hours(17),
                                        localMidnight(std::chrono::year{2025} / 3 / 1) + std::chrono::minutes(30));
  EXPECT_EQ(backwards, evening);
  // Equal keys must hash alike, or a hashed lookup would miss an entry stored under the other
  // request.
  EXPECT_EQ(backwards.hashCode(), evening.hashCode());
  // The reversed range is kept as given: the two ends are neither swapped nor rejected.
  EXPECT_GT(backwards.startKey(), backwards.endKey());
}

TEST(AccountingBreakdown, WhereTheIncomeWent) {
  const ui::Color neutral = ui::Color::argb(0xFF94A3B8);
  struct Case {
    const char* name;
    AccountingIncomeStatement statement;
    std::vector<std::string> labels;
    std::vector<std::string> percents;
    std::vector<double> fills;
    std::string subtitle;
  };
  // Percentages are shares of income, while fills are shares of the scale. With income 500 and
  // running costs 800, the text says 160% but the bar is full, and the loss of 300 fills 300 / 800
  // = 0.375. Other costs are what the total holds beyond its parts: 650 - 200 - 300 = 150, or 15%.
  // When the total is below its parts, 400 against 500, no such row appears, and a part of zero
  // gets no row either.
  const std::vector<Case> cases{
      {"net loss", statementOf(1000, 400, 700, 1100, -100), {"Cost of sales", "Running costs", "Net loss"},
       {"40%", "70%", "10%"}, {0.4, 0.7, 0.1}, "Spent " + compact(100) + " more than came in"},
      {"costs past income", statementOf(500, 0, 800, 800, -300), {"Running costs", "Net loss"}, {"160%", "60%"},
       {1.0, 0.375}, "Spent " + compact(300) + " more than came in"},
      {"profit", statementOf(1000, 200, 300, 500, 500, 50), {"Cost of sales", "Running costs", "Net profit"},
       {"20%", "30%", "50%"}, {0.2, 0.3, 0.5}, "Kept 50% of income as profit"},
      {"other costs", statementOf(1000, 200, 300, 650, 350, 35), {"Cost of sales", "Running costs", "Other costs", "Net profit"},
       {"20%", "30%", "15%", "35%"}, {0.2, 0.3, 0.15, 0.35}, "Kept 35% of income as profit"},
      {"expenses below their parts", statementOf(1000, 200, 300, 400, 600, 60), {"Cost of sales", "Running costs", "Net profit"},
       {"20%", "30%", "60%"}, {0.2, 0.3, 0.6}, "Kept 60% of income as profit"},
      {"no income", statementOf(0, 0, 100, 100, -100), {"Running costs", "Net loss"}, {"0%", "0%"}, {1.0, 1.0},
       "Share of income taken by each cost"},
  };
  for (const auto& c : cases) {
    const auto rows = _revenueAllocationRows(c.statement, neutral);
    // The scale is the larger of income and the biggest row, which keeps each fill at 1 or below.
    // With no income it comes from the rows alone, so two rows of 100 both fill fully while their
    // percentages read 0% instead of dividing by zero.
    const double scale = _rankedScale(rows, c.statement.totalIncome);
    // The loop indexes the expected vectors by row, so a differing count has to end the test
    // first.
    ASSERT_EQ(rows.size(), c.labels.size()) << c.name;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].label, c.labels[i]) << c.name;
      EXPECT_EQ(_rankedPercent(rows[i], c.statement.totalIncome), c.percents[i]) << c.name << " " << rows[i].label;
      EXPECT_DOUBLE_EQ(_rankedFill(rows[i], scale), c.fills[i]) << c.name << " " << rows[i].label;
    }
    // The profit or loss row comes last whatever its size, and its note and colour follow the sign
    // of the net profit.
    EXPECT_TRUE(rows.back().highlighted) << c.name;
    EXPECT_EQ(rows.back().note, c.statement.netProfit < 0 ? "costs went past income" : "") << c.name;
    EXPECT_EQ(rows.back().color, c.statement.netProfit < 0 ? kRed : kGreen) << c.name;
    EXPECT_EQ(_revenueAllocationSubtitle(c.statement), c.subtitle) << c.name;
  }
}

TEST(AccountingBreakdown, ExpensesByCategory) {
  // Names each line after its position in the input, so a label such as E1 tells which amount
  // ended up in a row after ranking.
  const auto statementWith = [](std::vector<double> amounts) {
    json lines = json::array();
    for (std::size_t i = 0; i < amounts.size(); ++i) lines.push_back({{"name", "E" + std::to_string(i)}, {"amount", amounts[i]}});
    return AccountingIncomeStatement::fromJson({{"operating_expenses", lines}});
  };
  const ui::Color neutral = ui::Color::argb(0xFF94A3B8);
  // The zero is dropped, leaving seven categories ranked by size: 70, 60, 50, 40, 30, 20, 10. The
  // first five keep their own rows and the last two merge into the sixth.
  const auto seven = _expenseCategories(statementWith({10, -70, 0, 30, 20, 60, 40, 50}), neutral);
  ASSERT_EQ(seven.rows.size(), 6u);
  EXPECT_EQ(seven.rows[0].label, "E1");  // -70 ranks by its size
  EXPECT_DOUBLE_EQ(seven.rows[0].value, 70);
  EXPECT_EQ(seven.rows[5].label, "Other (2)");
  EXPECT_DOUBLE_EQ(seven.rows[5].value, 30);  // 20 + 10
  EXPECT_EQ(seven.rows[5].color, neutral);
  // The count is taken before the merge, so the subtitle speaks of 7 categories although 6 rows
  // are drawn. Its sum also uses sizes: 280 counts the -70 as 70.
  EXPECT_EQ(seven.count, 7u);
  EXPECT_EQ(_expenseCategorySubtitle(seven), compact(280) + " across 7 categories");

  // Exactly five categories fit as they are; the merged row comes only with a sixth.
  EXPECT_EQ(_expenseCategories(statementWith({1, 2, 3, 4, 5}), neutral).rows.size(), 5u);
  EXPECT_EQ(_expenseCategorySubtitle(_expenseCategories(statementWith({250}), neutral)), compact(250) + " across 1 category");
  // A single zero amount leaves no category at all, so the subtitle falls back to its general
  // text.
  EXPECT_EQ(_expenseCategorySubtitle(_expenseCategories(statementWith({0}), neutral)), "Where operating expenses went this period");
}

TEST(AccountingCharts, BarsGoBelowZeroAndStack) {
  const ui::Size size{400, 240};
  // Financing is left at its default of zero, which supplies the third bar with the case of no
  // height.
  CashFlowReport flow;
  flow.operating.total = 5000;
  flow.investing.total = -2000;
  flow.netChange = 3000;
  const auto bars = _cashFlowBars(flow);
  ASSERT_TRUE(bars);
  EXPECT_LT(bars->axis.min(), 0);
  const double zero = bars->yOf(size, 0);
  // Pieces are indexed by group, then bar, then stacked part. Screen y grows downwards, so a
  // positive bar has its bottom on the zero line and a negative one its top.
  const auto pieces = bars->pieces(size);
  EXPECT_NEAR(pieces[0][0][0].bottom(), zero, 1e-9);  // Business above 0
  EXPECT_NEAR(pieces[1][0][0].top(), zero, 1e-9);     // Assets hangs below
  EXPECT_GT(pieces[1][0][0].height, 0);
  EXPECT_DOUBLE_EQ(pieces[2][0][0].height, 0);  // Owner & loans at zero height
  // Colour follows the sign for the first three groups, with zero counted as positive, so the
  // empty third group is green. The fourth, the net change, is blue although it is positive.
  const std::vector<ui::Color> colours{bars->groups[0].bars[0].parts[0].color, bars->groups[1].bars[0].parts[0].color,
                                       bars->groups[2].bars[0].parts[0].color, bars->groups[3].bars[0].parts[0].color};
  EXPECT_EQ(colours, (std::vector<ui::Color>{kGreen, kRed, kGreen, kBlue}));
  EXPECT_EQ(bars->groups[1].bars[0].tooltip, "Assets\n" + compact(-2000));
  // A report with nothing but zeros gives no chart, so callers have to test the result before
  // using it.
  EXPECT_FALSE(_cashFlowBars(CashFlowReport{}));

  BalanceSheet sheet;
  // Assets of 10000 equal 4000 + 6000, so the single bar and the two-part stack must reach the
  // same height.
  sheet.totalAssets = 10000, sheet.totalLiabilities = 4000, sheet.totalEquity = 6000;
  const auto stacked = _balanceSheetBars(sheet)->pieces(size);
  EXPECT_NEAR(stacked[0][0][0].top(), stacked[1][0][1].top(), 1e-9);  // equal heights
  EXPECT_NEAR(stacked[1][0][0].top(), stacked[1][0][1].bottom(), 1e-9);  // green on amber
  // Negative equity cannot be stacked, so only the liabilities part remains. At 8000 it rises
  // above the assets of 5000, which on screen means a smaller top.
  sheet.totalAssets = 5000, sheet.totalLiabilities = 8000, sheet.totalEquity = -3000;
  const auto owing = _balanceSheetBars(sheet);
  EXPECT_EQ(owing->groups[1].bars[0].parts.size(), 1u);
  EXPECT_LT(owing->pieces(size)[1][0][0].top(), owing->pieces(size)[0][0][0].top());
  EXPECT_EQ(_balanceSheetSubtitle(sheet), "Owes " + compact(3000) + " more than it owns");
  EXPECT_FALSE(_balanceSheetBars(BalanceSheet{}));
  EXPECT_EQ(_balanceSheetSubtitle(BalanceSheet{}), "What the business owns vs who funded it");

  AgingRow late;
  // One amount in the last bucket is enough for a chart. The other buckets are still drawn as
  // groups, so the first has a tooltip that shows zero.
  late.over90 = 1200;
  const auto aging = _agingBars(late);
  ASSERT_TRUE(aging);
  EXPECT_EQ(aging->groups[4].bars[0].parts[0].color, kRed);
  EXPECT_EQ(aging->groups[0].bars[0].tooltip, "Not due days\n" + compact(0));
  EXPECT_FALSE(_agingBars(AgingRow{}));
}

TEST(AccountingCharts, MonthlyTrendAndCashPosition) {
  // Sets only the month and the two amounts; the tooltip has to work out profit or loss from them.
  const auto month = [](int m, double income, double expenses) {
    MonthlyTrendPoint p;
    p.month = localMidnight(std::chrono::year{2025} / m / 1);
    p.income = income;
    p.expenses = expenses;
    return p;
  };
  EXPECT_FALSE(_monthlyTrendBars({}));
  // Months without any amounts count as no data, the same as an empty list, however many there
  // are.
  EXPECT_FALSE(_monthlyTrendBars({month(1, 0, 0), month(2, 0, 0), month(3, 0, 0)}));
  // A single month with expenses alone is enough to draw the chart.
  const auto one = _monthlyTrendBars({month(3, 0, 250)});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->groups[0].label, "Mar");
  // The flag picks the side being described, income for true and expenses for false. The last line
  // is the difference: 3000 - 3500 is -500, shown as a loss of 500 without a minus because the
  // word carries the sign. A difference of exactly zero reads as a profit.
  EXPECT_EQ(_monthlyTrendTooltip(month(4, 3000, 3500), true), "Apr 2025\nIncome " + compact(3000) + "\nLoss " + compact(500));
  EXPECT_EQ(_monthlyTrendTooltip(month(4, 3000, 3000), false), "Apr 2025\nExpenses " + compact(3000) + "\nProfit " + compact(0));

  CashPositionReport flat;
  flat.openingBalance = flat.closingBalance = 800;
  // No change is written without a sign.
  EXPECT_EQ(_cashPositionSubtitle(&flat), "Now " + compact(800) + " (" + compact(0) + " over the period)");
  CashPositionReport down;
  down.openingBalance = 900, down.closingBalance = 400;
  // 400 - 900 is -500. The minus is put in front of the formatted size, so the expected text joins
  // it to a positive amount.
  EXPECT_EQ(_cashPositionSubtitle(&down), "Now " + compact(400) + " (-" + compact(500) + " over the period)");
  EXPECT_EQ(_cashPositionSubtitle(nullptr), "Cash and bank balance over the period");

  CashPositionReport rich;
  // Thirty daily balances rise evenly from 10000 on the 1st to 12000 on the 30th; dividing by 29
  // makes the last point land on the end value.
  for (int d = 1; d <= 30; ++d) rich.series.push_back({localMidnight(std::chrono::year{2025} / 3 / d), 10000.0 + 2000.0 * (d - 1) / 29});
  const _MoneyLineChart line = _cashPositionLine(rich);
  EXPECT_GT(line.axis.min(), 0);  // all above 0: no forced zero
  std::vector<std::size_t> labelled;
  // The line keeps one label slot per point and leaves the hidden ones blank, so gathering the
  // filled slots shows which indexes are labelled.
  for (std::size_t i = 0; i < line.labels.size(); ++i) {
    if (!line.labels[i].empty()) labelled.push_back(i);
  }
  // Thirty points get a stride of 8, and the last point, 29, is added after 24.
  EXPECT_EQ(labelled, (std::vector<std::size_t>{0, 8, 16, 24, 29}));
  EXPECT_EQ(line.labels[29], "30 Mar");
  // The tooltip gives the exact amount, not the compact form that the subtitles use.
  EXPECT_EQ(line.tooltips[0], "1 Mar 2025\n" + PriceFormatter::format(10000));
  CashPositionReport crossing;
  crossing.series = {{localMidnight(std::chrono::year{2025} / 3 / 1), -500}, {localMidnight(std::chrono::year{2025} / 3 / 2), 2000}};
  // With balances on both sides of zero, the axis has to reach down at least to the lowest one.
  EXPECT_LE(_cashPositionLine(crossing).axis.min(), -500);
}

TEST(AccountingPanels, TextsOfBannersHeadersAndTitles) {
  TrialBalanceSummary out;
  // The difference is debit less credit, 5000 - 6250 = -1250. The title states its size only,
  // since "out by" needs no sign.
  out.isBalanced = false, out.difference = -1250, out.totalDebit = 5000, out.totalCredit = 6250;
  // A ledger's figures are exact.
  EXPECT_EQ(_TrialBalanceBanner::titleOf(out), "Trial balance is out by MK 1,250.00");
  EXPECT_EQ(_TrialBalanceBanner::subtitleOf(out), "Debits MK 5,000.00  |  Credits MK 6,250.00");
  EXPECT_EQ(_TrialBalanceBanner::titleOf(TrialBalanceSummary{}), "Trial balance is balanced");
  EXPECT_EQ(_PostingFailuresBanner::textOf(1), "1 transaction did not reach your accounts, so your reports may be off.");
  EXPECT_EQ(_PostingFailuresBanner::textOf(2), "2 transactions did not reach your accounts, so your reports may be off.");
  EXPECT_EQ(_AccountingPageHeader::subtitleOf(kAccountingTabs[3]), "Reports - Cash flow and who owes what");
  // The limit belongs to the compact side: 130 is compact and 131 is not.
  EXPECT_TRUE(_LoadingPanel::isCompact(130));
  EXPECT_FALSE(_LoadingPanel::isCompact(131));

  // Four labels occupy the positions 0 to 3. A position between two of them, past the last or
  // below zero gets no title, so the label function is not asked for an index outside its range.
  const auto titles = _reportTitles(ui::Theme::light(), NiceAxis::of({1, 2}, true), 4, [](int i) { return "L" + std::to_string(i); });
  for (const double at : {0.0, 1.0, 2.0, 3.0}) EXPECT_EQ(titles.bottom.title(at)->text, "L" + std::to_string(int(at)));
  EXPECT_FALSE(titles.bottom.title(3.5));
  EXPECT_FALSE(titles.bottom.title(4));
  EXPECT_FALSE(titles.bottom.title(-1));
  EXPECT_FALSE(titles.showTop || titles.showRight);
}

TEST(AccountingStatements, EmptinessPeriodMetricsAndShapes) {
  EXPECT_TRUE(isEmpty(AccountingIncomeStatement{}));
  AccountingIncomeStatement grossOnly;
  // Gross profit and total expenses alone do not make a statement worth showing, but one line
  // does, even a blank one as below.
  grossOnly.grossProfit = 50, grossOnly.totalExpenses = 20;
  EXPECT_TRUE(isEmpty(grossOnly));
  AccountingIncomeStatement oneLine;
  oneLine.income.push_back({});
  EXPECT_FALSE(isEmpty(oneLine));
  EXPECT_EQ(_statementPeriodLine(AccountingIncomeStatement{}), "Current period");
  AccountingIncomeStatement march;
  march.startDate = localMidnight(std::chrono::year{2025} / 3 / 1);
  march.endDate = localMidnight(std::chrono::year{2025} / 3 / 31);
  EXPECT_EQ(_statementPeriodLine(march), "1 Mar 2025 - 31 Mar 2025");

  AccountingIncomeStatement s;
  // Values chosen at the edges: a net profit of exactly zero, and a gross profit only just below
  // it.
  s.otherIncome = 2500, s.netProfit = 0, s.grossProfit = -0.01, s.grossMarginPercent = 12.5;
  auto metrics = _statementMetrics(s);
  EXPECT_EQ(metrics[0].caption, "Other " + compact(2500));
  EXPECT_EQ(metrics[1].caption, "12.50% margin");
  {
    // The convention holds for this inner block only. The metrics are built again inside it
    // because the ones above already carry text written with a dot.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(_statementMetrics(s)[1].caption, "12,50% margin") << "as the business writes decimals";
  }
  EXPECT_EQ(metrics[1].color, kRed);
  EXPECT_EQ(metrics[3].color, kGreen);  // exactly 0 is a profit
  // Without other income the first caption falls back to its plain wording.
  s.otherIncome = 0;
  EXPECT_EQ(_statementMetrics(s)[0].caption, "Sales income");

  // The columns step up at 960: 959 gives two and 960 gives three. The card width there is what
  // remains after two gaps of 10, (960 - 20) / 3, about 313.3.
  EXPECT_EQ(_summaryShape(959).columns, 2);
  EXPECT_EQ(_summaryShape(960), (_GridShape{3, (960 - 20) / 3.0}));
  EXPECT_EQ(_summaryShape(639).columns, 1);
  EXPECT_EQ(_chartGridShape(1320).columns, 3);
  EXPECT_EQ(_chartGridShape(1319).columns, 2);
  EXPECT_EQ(_chartGridShape(699).columns, 1);
  // From 760 the metrics stand four to a row with three gaps of 10: (760 - 30) / 4 = 182.5. One
  // unit narrower, each takes the full width.
  EXPECT_DOUBLE_EQ(_statementMetricWidth(760), 182.5);
  EXPECT_DOUBLE_EQ(_statementMetricWidth(759), 759);

  const std::vector<BalanceSheetRow> none;
  BalanceSheetRow tiny, edge, below;
  // Rows are hidden by size, not by sign. The cut lies at half a hundredth: 0.004 is left out,
  // while 0.005 and -0.005 are both shown.
  tiny.amount = 0.004, edge.amount = 0.005, below.amount = -0.005;
  EXPECT_TRUE(_balanceSheetRowsShown(none, {tiny}).empty());
  EXPECT_EQ(_balanceSheetRowsShown(none, {edge, below}).size(), 2u);
  BalanceSheetRow named;
  named.name = "Cash";
  EXPECT_EQ(_balanceSheetRowLabel(named), "Cash");
  named.code = "1000";
  EXPECT_EQ(_balanceSheetRowLabel(named), "1000  Cash");

  AgingRow row;
  // Overdue is the total less the part not yet due: 900 - 900 leaves nothing, and 900 - 400 leaves
  // 500.
  row.total = 900, row.current = 900;
  EXPECT_EQ(_agingOverdueText(row), "Nothing overdue");
  row.current = 400;
  EXPECT_EQ(_agingOverdueText(row), "MK 500.00 overdue");
}

TEST(AccountingLedgerViews, JournalsAccountsAndPeriods) {
  const auto entry = [](const char* status) {
    JournalEntry e;
    e.status = status;
    return e;
  };
  using Items = std::vector<std::pair<std::string, std::string>>;
  // Each item pairs the action's id with its menu text. A draft can only be posted and a posted
  // entry only reversed; the other statuses offer nothing.
  EXPECT_EQ(_journalActions(entry("draft")), (Items{{"post", "Post"}}));
  EXPECT_EQ(_journalActions(entry("posted")), (Items{{"reverse", "Reverse"}}));
  EXPECT_TRUE(_journalActions(entry("reversed")).empty());
  EXPECT_TRUE(_journalActions(entry("void")).empty());
  // Missing parts are left out together with their separator, so an entry with neither period nor
  // date has an empty subtitle.
  EXPECT_EQ(_journalSubtitle(entry("draft")), "");
  JournalEntry dated = entry("posted");
  dated.periodName = "FY2025";
  dated.entryDate = localMidnight(std::chrono::year{2025} / 3 / 5);
  EXPECT_EQ(_journalSubtitle(dated), "FY2025 | 5 Mar 2025");
  // Zero becomes a blank, which leaves the unused side of a debit and credit pair empty.
  EXPECT_EQ(_journalAmount(0), "");
  EXPECT_EQ(_journalAmount(-250), PriceFormatter::format(-250));
  // The line before compares with the formatter's own output, so this one makes sure that the
  // output really holds a minus.
  EXPECT_NE(_journalAmount(-250).find('-'), std::string::npos);

  struct Colours {
    const char* status;
    ui::Color chip, dot;
  };
  // The chip and the dot have separate colour tables: reversed is red on one and blue on the
  // other. An unknown status such as "held" gets the same fallback as "all", a blue chip and a
  // grey dot.
  for (const auto& c : {Colours{"all", kBlue, kGrey}, Colours{"draft", kAmber, kAmber}, Colours{"posted", kGreen, kGreen},
                        Colours{"reversed", kRed, kBlue}, Colours{"void", kSlate, kRed}, Colours{"held", kBlue, kGrey}}) {
    EXPECT_EQ(_statusChipColor(c.status), c.chip) << c.status;
    EXPECT_EQ(_statusDotColor(c.status), c.dot) << c.status;
  }
  EXPECT_EQ(_statusLabel("reversed"), "Reversed");
  EXPECT_EQ(_statusLabel("part_paid"), "Part Paid");

  Account system;
  // Being a system account outweighs being inactive: it offers no actions, not even activation.
  // "debit" in the subtitle is the record's default, as nothing here sets it.
  system.isSystem = true, system.isActive = false, system.accountTypeDisplay = "Asset";
  EXPECT_TRUE(_accountActions(system).empty());
  EXPECT_EQ(_accountSubtitle(system), "Asset | debit | System | Inactive");
  Account inactive;
  inactive.isActive = false;
  EXPECT_EQ(_accountActions(inactive), (Items{{"toggle", "Activate"}}));
  EXPECT_EQ(_accountTypeIcon("goodwill"), "account_tree");
  EXPECT_EQ(_accountTypeColor("goodwill"), kSlate);

  FinancialPeriod period;
  // A new period starts out open. Locking swaps the lock entry for reopen and keeps the other two;
  // closing removes every action.
  EXPECT_EQ(_periodActions(period), (Items{{"opening", "Opening balances"}, {"lock", "Lock"}, {"close", "Close permanently"}}));
  period.status = "locked";
  EXPECT_EQ(_periodActions(period), (Items{{"opening", "Opening balances"}, {"reopen", "Reopen"}, {"close", "Close permanently"}}));
  period.status = "closed";
  EXPECT_TRUE(_periodActions(period).empty());
  period.statusDisplay = "Closed";
  // Only the start is known, so the subtitle leaves the dates out instead of showing half a range.
  period.startsOn = localMidnight(std::chrono::year{2025} / 1 / 1);
  EXPECT_EQ(_periodSubtitle(period), "Closed");
}

TEST(AccountingLayout, SummaryCardsPerRowAndTheAccountTableFrom860) {
  for (const auto& [width, perRow] : {std::pair{959.0, 2}, std::pair{960.0, 3}}) {
    // The window is 32 wider than the width under test because the box takes 16 of padding on each
    // side, so the panel gets exactly 959 or 960.
    ui::testing::Tester tester{{width + 32, 800}};
    AccountingSummary summary;
    summary.totalEntries = 12;
    tester.pumpView(ui::Box{.padding = ui::EdgeInsets::all(16), .child = ui::Column{.children = {_AccountingSummaryPanel{.summary = summary}}}});
    const ui::Rect first = tester.rectOf(find::key("accounting-summary-entries"));
    const ui::Rect second = tester.rectOf(find::key("accounting-summary-ledger"));
    const ui::Rect third = tester.rectOf(find::key("accounting-summary-accounts"));
    EXPECT_NEAR(first.top(), second.top(), 0.5) << width;
    // The first two cards share a row at both widths. The third has the same top only with three
    // columns; with two it wraps to the next row.
    EXPECT_EQ(std::abs(third.top() - first.top()) < 0.5, perRow == 3) << width;
  }
  Account cash;
  cash.id = 1, cash.code = "1000", cash.name = "Cash", cash.accountType = "asset", cash.accountTypeDisplay = "Asset";
  // 860 itself already gives the table. Below it, code and name are joined into one text, which is
  // why the text searched for differs.
  for (const auto& [width, table] : {std::pair{860.0, true}, std::pair{859.0, false}}) {
    ui::testing::Tester tester{{width, 700}};
    tester.pumpView(ui::Scroll{.child = _AccountList{.accounts = {cash}}});
    EXPECT_EQ(tester.exists(find::key("accounting-accounts-table")), table) << width;
    EXPECT_TRUE(tester.exists(find::text(table ? "Cash" : "1000 - Cash"))) << width;
  }
}

// A chart of 2,000 accounts, table or panels: the list keeps within the window and builds only the rows in
// view, the last account comes by scrolling the list, and a tap on a row opens that account.
TEST(AccountingLayout, ALongChartBuildsOnlyTheRowsInViewAndScrollsToItsLast) {
  std::vector<Account> chart;
  for (int i = 0; i < 2000; ++i) {
    Account a;
    // Ids start at 1 and codes at 1000, so the account at index 1999 has id 2000 and code 2999.
    a.id = i + 1, a.code = std::to_string(1000 + i), a.name = "Account " + std::to_string(i), a.accountType = "asset";
    a.accountTypeDisplay = "Asset";
    chart.push_back(std::move(a));
  }
  for (const bool table : {true, false}) {
    SCOPED_TRACE(table ? "table" : "panels");
    ui::testing::Tester tester{{table ? 1280.0 : 700.0, 720}};
    std::vector<std::int64_t> opened;
    tester.pumpView(ui::Scroll{.child = _AccountList{.accounts = chart, .onOpen = [&](const Account& a) { opened.push_back(a.id); }}});
    // Looks for an account by the text its layout gives it, the bare name in the table and the
    // code with the name in the panels.
    const auto shown = [&](int i) {
      return tester.exists(find::text(table ? "Account " + std::to_string(i) : std::to_string(1000 + i) + " - Account " + std::to_string(i)));
    };
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1999));
    // Account 100 is far below a window 720 high, so finding it would mean that rows out of view
    // are being built.
    EXPECT_FALSE(shown(100));
    // The table key exists only in the wide layout, so the panels' list is found by its type.
    const auto list = table ? find::key("accounting-accounts-table") : find::type<ui::LazyList>();
    ASSERT_TRUE(tester.exists(list));
    EXPECT_LE(tester.rectOf(list).bottom(), 720);
    // The distance is meant to exceed the whole list, so the view has to stop at its end instead
    // of running past it.
    tester.scroll(list.first(), {0, 500000});
    // The rows at the new position have to be built before they can be looked up.
    tester.pump();
    EXPECT_TRUE(shown(1999));
    EXPECT_FALSE(shown(0));
    tester.tap(find::text(table ? "Account 1999" : "2999 - Account 1999"));
    // Comparing the whole vector shows that the tap opened one account, once, and that scrolling
    // opened none.
    EXPECT_EQ(opened, std::vector<std::int64_t>{2000});
  }
}

TEST(AccountingLayout, AJournalLineShowsANegativeAmountWithItsSign) {
  JournalEntry entry;
  entry.entryNumber = "JE-9";
  entry.debitTotal = 100;
  entry.creditTotal = 100;
  JournalLine refund;
  refund.accountCode = "4000";
  refund.accountName = "Sales";
  // The line is negative on the debit side while both totals stay at 100, so the text with the
  // minus can come only from the line.
  refund.debit = -40;
  entry.lines = {refund};
  ui::testing::Tester tester{{720, 600}};
  tester.pumpView(_JournalDetail{.entry = entry});
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(-40))));
  EXPECT_TRUE(tester.exists(find::text("4000 - Sales")));
  EXPECT_TRUE(tester.exists(find::text("Total")));
}

}  // namespace
