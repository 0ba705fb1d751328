// The budget screens' rules: the new plan's default period and name, the ranges and growths it takes, the
// spread of a total and the month texts read back, the list of lines sent after a change, the buttons of each
// status, the export name and the labels of flags and events; and the plan's grid and header on the
// headless tester.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/accounting/budget_rules.hpp"
#include "screens/accounting/budget_views.hpp"
#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using namespace accounting;
using std::chrono::year;

// Arguments go year, month, day. The chrono operators do not check the result, so an impossible
// date such as day(2026, 2, 30) is not refused at this point; pass real calendar dates.
Date day(int y, unsigned m, unsigned d) { return year{y} / m / d; }

// The code is 4000 plus the account id, so account 2 gets code "4002" and name "Account 2". The
// grid test finds and taps its row by exactly those texts, so changing either format here breaks
// it.
BudgetPlanLine lineOf(std::int64_t account, std::vector<double> amounts, std::string type = "expense") {
  return BudgetPlanLine{.account = account, .accountCode = std::to_string(4000 + account), .accountName = "Account " + std::to_string(account),
                        .accountType = std::move(type), .amounts = std::move(amounts)};
}

// Every case starts from today, and the end, the name and the month count are then derived from
// the computed start. A wrong start therefore shows up in several expectations of the same case.
TEST(BudgetRules, OpeningDatesGiveTheDefaultPeriodAndName) {
  struct Case {
    Date today, start, end;
    const char* name;
  };
  // The cases sit on both sides of the switch: 30 September 2026 still proposes 2026, while 1
  // October 2026 already proposes 2027. The first and last day of the year check that nothing else
  // shifts the proposal.
  const std::vector<Case> cases{
      {day(2026, 9, 30), day(2026, 1, 1), day(2026, 12, 31), "Budget 2026"},
      {day(2026, 10, 1), day(2027, 1, 1), day(2027, 12, 31), "Budget 2027"},
      {day(2026, 1, 1), day(2026, 1, 1), day(2026, 12, 31), "Budget 2026"},
      {day(2026, 12, 31), day(2027, 1, 1), day(2027, 12, 31), "Budget 2027"},
  };
  for (const auto& c : cases) {
    const Date start = _defaultStart(c.today);
    EXPECT_EQ(start, c.start) << _mediumDate(c.today);
    EXPECT_EQ(_defaultEnd(start), c.end) << _mediumDate(c.today);
    EXPECT_EQ(_budgetNameFor(start), c.name);
    EXPECT_EQ(_monthCount(start, _defaultEnd(start)), 12);
  }
  // The end is the last day of the month before the start's month, one year on. The start's day
  // does not count: 15 March 2026 gives 28 February 2027, not 14 March 2027.
  EXPECT_EQ(_defaultEnd(day(2026, 3, 15)), day(2027, 2, 28));
  // Calendar months touched are counted, not full months passed. 15 January to 14 February is less
  // than a month long but touches two months, so it counts 2; the 24 month limit below is counted
  // the same way.
  EXPECT_EQ(_monthCount(day(2026, 1, 15), day(2026, 2, 14)), 2);
}

// A name counts as untouched while it still equals the one generated for the old start. "Budget
// 2026" with a 2026 start is therefore replaced, and "Shop plan" stays whatever start is picked.
TEST(BudgetRules, ThePickedStartRenamesOnlyAnUntouchedName) {
  NewBudgetDraft draft{.name = "Budget 2026", .start = day(2026, 1, 1), .end = day(2026, 12, 31)};
  _applyPickedStart(draft, day(2027, 1, 1));
  EXPECT_EQ(draft.name, "Budget 2027");
  // The draft now starts on 1 January 2027 and ends on 31 December 2026. That order is allowed
  // while the user is still editing; _checkNewBudget refuses it when the plan is sent.
  EXPECT_EQ(draft.end, day(2026, 12, 31)) << "the end is not moved";
  draft.name = "Shop plan";
  _applyPickedStart(draft, day(2028, 1, 1));
  EXPECT_EQ(draft.name, "Shop plan");

  // The first argument tells the start picker (true) from the end picker (false). The start picker
  // ignores the end: it opens on the current start even though the end passed here lies before it.
  const auto start = _budgetPickerBounds(true, day(2026, 1, 1), day(2025, 6, 1));
  EXPECT_EQ(start.first, day(1900, 1, 1));
  EXPECT_EQ(start.last, day(9998, 12, 31));
  EXPECT_EQ(start.initial, day(2026, 1, 1));
  // The end picker cannot go before the start, so the start is its first day. An end of 1 June
  // 2025 lies outside that range and is raised to 1 January 2026; an end inside the range is kept.
  const auto endBeforeStart = _budgetPickerBounds(false, day(2026, 1, 1), day(2025, 6, 1));
  EXPECT_EQ(endBeforeStart.first, day(2026, 1, 1));
  EXPECT_EQ(endBeforeStart.initial, day(2026, 1, 1));
  EXPECT_EQ(_budgetPickerBounds(false, day(2026, 1, 1), day(2026, 12, 31)).initial, day(2026, 12, 31));
}

// One error is reported at a time, and a request comes back exactly when the error is empty. Both
// halves are checked for each case, so a refused draft can never carry a request along.
TEST(BudgetRules, TheNewPlanChecksInOrder) {
  const char* range = "Choose an ordered date range covering up to 24 calendar months.";
  const char* growth = "Enter a valid adjustment of at least -100%.";
  struct Case {
    const char* what;
    NewBudgetDraft draft;
    std::string error;  // empty: accepted
    // Compared for accepted drafts alone; for the refused cases it keeps its default and means
    // nothing.
    double sentGrowth = 0;
  };
  // The spaces around the name are deliberate. Each accepted case expects "Budget 2026" in the
  // request, which shows that the name is trimmed before it is sent.
  const NewBudgetDraft base{.name = " Budget 2026 ", .start = day(2026, 1, 1), .end = day(2026, 12, 31)};
  // Each case changes its own copy of the base, so a change made for one case cannot reach the
  // next.
  auto with = [&](auto change) {
    NewBudgetDraft d = base;
    change(d);
    return d;
  };
  // January 2026 to December 2027 touches 24 months; one day more, 1 January 2028, touches a 25th
  // and is refused. "The name first" breaks three rules at once and must report the name. Growth
  // is accepted from -100 to 99999.99 with both ends included, is trimmed, and is refused with a
  // separator or as "inf". A blank plan does not read the growth at all, so "ten" passes and 0 is
  // sent.
  const std::vector<Case> cases{
      {"24 months", with([](auto& d) { d.end = day(2027, 12, 31); }), ""},
      {"25 months", with([](auto& d) { d.end = day(2028, 1, 1); }), range},
      {"an end before the start", with([](auto& d) { d.end = day(2025, 12, 31); }), range},
      {"one day", with([](auto& d) { d.end = d.start; }), ""},
      {"a blank name", with([](auto& d) { d.name = "   "; }), "Give the budget a name."},
      {"a copy of nothing", with([](auto& d) { d.source = "copy"; }), "Choose the budget to copy."},
      {"the name first", with([](auto& d) { d.name = ""; d.source = "copy"; d.end = day(2030, 1, 1); }), "Give the budget a name."},
      {"growth -100", with([](auto& d) { d.source = "actuals"; d.growth = "-100"; }), "", -100},
      {"growth 99999.99", with([](auto& d) { d.source = "actuals"; d.growth = " 99999.99 "; }), "", 99999.99},
      {"growth -100.01", with([](auto& d) { d.source = "actuals"; d.growth = "-100.01"; }), growth},
      {"growth above the top", with([](auto& d) { d.source = "actuals"; d.growth = "100000"; }), growth},
      {"growth no number", with([](auto& d) { d.source = "actuals"; d.growth = "ten"; }), growth},
      {"growth with a separator", with([](auto& d) { d.source = "actuals"; d.growth = "1,000"; }), growth},
      {"growth not finite", with([](auto& d) { d.source = "actuals"; d.growth = "inf"; }), growth},
      {"a blank plan ignores growth", with([](auto& d) { d.growth = "ten"; }), "", 0},
  };
  for (const auto& c : cases) {
    const NewBudgetCheck check = _checkNewBudget(c.draft);
    EXPECT_EQ(check.error, c.error) << c.what;
    EXPECT_EQ(check.request.has_value(), c.error.empty()) << c.what;
    // EXPECT does not stop the test, so the request is tested again before it is read. Without
    // this a wrongly refused draft would dereference an empty optional.
    if (check.request) {
      EXPECT_EQ(check.request->name, "Budget 2026") << c.what;
      EXPECT_DOUBLE_EQ(check.request->growth, c.sentGrowth) << c.what;
    }
  }
  // The plan to copy goes only with a copy.
  const auto copy = _checkNewBudget(with([](auto& d) { d.source = "copy"; d.planToCopy = 4; d.growth = "5"; }));
  ASSERT_TRUE(copy.request);
  EXPECT_EQ(copy.request->sourcePlan, 4);
  EXPECT_DOUBLE_EQ(copy.request->growth, 5);
  // A plan chosen for an earlier "copy" may still stand in the draft after the source is changed.
  // It must not travel with an actuals request, so plan 4 is dropped here.
  const auto actuals = _checkNewBudget(with([](auto& d) { d.source = "actuals"; d.planToCopy = 4; }));
  ASSERT_TRUE(actuals.request);
  EXPECT_FALSE(actuals.request->sourcePlan);

  // Where the business writes decimals with a comma, the growth is typed so; a thousands separator is
  // still not taken out.
  PriceFormatter::configure({.thousandsSeparator = " ", .decimalSeparator = ","});
  // An empty optional means the text is refused with the growth error. With a comma as decimal
  // mark "2.5" is no longer a number, and "1 000" is refused although the space is the configured
  // thousands separator.
  const std::vector<std::pair<std::string, std::optional<double>>> commaGrowths{
      {"2,5", 2.5}, {" -12,75 ", -12.75}, {"2.5", std::nullopt}, {"1 000", std::nullopt}};
  for (const auto& [typed, sent] : commaGrowths) {
    const auto check = _checkNewBudget(with([&](auto& d) { d.source = "actuals"; d.growth = typed; }));
    EXPECT_EQ(check.error, sent ? "" : growth) << typed;
    if (sent && check.request) {
      EXPECT_DOUBLE_EQ(check.request->growth, *sent) << typed;
    }
  }
  // The separators are shared by the whole program, not held by this test. Without going back to
  // the defaults, the tests below would read texts such as "1,000" with the comma as a decimal
  // mark.
  PriceFormatter::configure();
}

TEST(BudgetRules, SpreadsAndMonthTextsGiveAmounts) {
  struct Spread {
    const char* total;
    std::size_t months;
    std::vector<std::string> fields;  // empty with refused: the spread is refused
    bool refused = false;
  };
  // 1000 over 12 months is 83.333..., rounded to 83.33. Eleven of those make 916.63, so the last
  // month takes the remaining 83.37 and the fields add up to the typed total again.
  std::vector<std::string> thousand(11, "83.33");
  thousand.push_back("83.37");
  // 0.05 over 12 rounds to 0.00 a month, so the whole amount lands in the last month rather than
  // being lost.
  std::vector<std::string> nickel(11, "0.00");
  nickel.push_back("0.05");
  // Unlike the growth, a total may hold thousands separators, so " 1,200 " is read as 1200. The
  // 0.125 case fixes the rounding: half a cent goes up to 0.13, where rounding half to even would
  // give 0.12. Zero is a valid total, but blank, negative, non-numeric and infinite totals are
  // refused.
  const std::vector<Spread> spreads{
      {"1000", 12, thousand},
      {" 1,200 ", 12, std::vector<std::string>(12, "100.00")},
      {"0.125", 1, {"0.13"}},
      {"0.05", 12, nickel},
      {"0", 3, {"0.00", "0.00", "0.00"}},
      {"", 12, {}, true},
      {"abc", 12, {}, true},
      {"-5", 12, {}, true},
      {"inf", 12, {}, true},
  };
  for (const auto& s : spreads) {
    const auto fields = _spreadTotal(s.total, s.months);
    EXPECT_EQ(!fields, s.refused) << s.total;
    if (fields) {
      EXPECT_EQ(*fields, s.fields) << s.total;
    }
  }

  struct Months {
    std::vector<std::string> fields;
    std::vector<double> amounts;
    std::string error;
  };
  // A blank month counts as zero, also when it holds spaces, so a wholly blank line is valid. One
  // bad month refuses the line, with different messages for a negative amount and for a text that
  // is no number.
  const std::vector<Months> months{
      {{"1,000", "   ", "12.5"}, {1000, 0, 12.5}, ""},
      {{"", "", ""}, {0, 0, 0}, ""},
      {{"100", "-5", ""}, {}, "Amounts cannot be negative."},
      {{"100", "ten", ""}, {}, "Enter each month as a number."},
  };
  for (const auto& m : months) {
    const LineAmounts read = _lineAmounts(m.fields);
    EXPECT_EQ(read.error, m.error);
    // After an error the amounts are not compared, so callers should look at the error first.
    if (m.error.empty()) {
      EXPECT_EQ(read.amounts, m.amounts);
    }
  }
  // The running sum is more lenient than _lineAmounts: "ten" is skipped instead of refused, giving
  // 1000 + 5 = 1005. It can be shown while the user is still typing.
  EXPECT_DOUBLE_EQ(_monthlySum({"1,000", "ten", " 5 "}), 1005);
}

// The plan's month count decides the number of fields, not the number of amounts the line holds.
// Ten amounts in a 12 month plan leave two blank fields, which come back as zeros when read.
TEST(BudgetRules, AnExistingLineOpensWithThePlansMonths) {
  const BudgetPlanLine ten = lineOf(1, std::vector<double>(10, 50));
  const auto fields = _monthFieldsOf(&ten, 12);
  ASSERT_EQ(fields.size(), 12u);
  EXPECT_EQ(fields[0], "50.00");
  EXPECT_EQ(fields[9], "50.00");
  EXPECT_EQ(fields[10], "");
  EXPECT_EQ(fields[11], "");
  EXPECT_EQ(_lineAmounts(fields).amounts, (std::vector<double>{50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 0, 0}));

  // The other way round, 14 amounts are cut to the plan's 12 months, so the surplus is not sent
  // back after an edit.
  const BudgetPlanLine fourteen = lineOf(1, std::vector<double>(14, 7));
  EXPECT_EQ(_lineAmounts(_monthFieldsOf(&fourteen, 12)).amounts.size(), 12u);
  // A null line stands for a new one: the fields are there, one for each month, but blank.
  EXPECT_EQ(_monthFieldsOf(nullptr, 3), (std::vector<std::string>{"", "", ""}));
}

TEST(BudgetRules, TheChangedLineGoesLast) {
  const std::vector<BudgetPlanLine> lines{lineOf(1, {10}), lineOf(2, {20}), lineOf(3, {30})};
  // A changed copy is made and the list keeps the old line, so the function must drop the old one
  // itself. If it did not, account 1 would be sent twice.
  const BudgetPlanLine changed = lines[0].copyWith({99}, "more");
  const auto accounts = [](const std::vector<BudgetPlanLine>& sent) {
    std::vector<std::int64_t> ids;
    for (const auto& l : sent) ids.push_back(l.account);
    return ids;
  };
  // The second argument points at the line being edited. It is taken out and the new version is
  // appended, so 1, 2, 3 becomes 2, 3, 1.
  const auto edited = _linesAfterEdit(lines, &lines[0], _LineEdit{.line = changed});
  EXPECT_EQ(accounts(edited), (std::vector<std::int64_t>{2, 3, 1}));
  EXPECT_EQ(edited.back(), changed);
  EXPECT_EQ(accounts(_linesAfterEdit(lines, &lines[0], _LineEdit{.removed = true})), (std::vector<std::int64_t>{2, 3}));
  // Without an edited line nothing is taken out, and account 9 simply joins the end.
  EXPECT_EQ(accounts(_linesAfterEdit(lines, nullptr, _LineEdit{.line = lineOf(9, {1})})), (std::vector<std::int64_t>{1, 2, 3, 9}));
}

TEST(BudgetRules, StatusAndRevisionGiveTheButtons) {
  struct Case {
    const char* status;
    bool revision;
    bool revisionInProgress;
    std::vector<std::string> labels;
  };
  // The button order is compared too. A rejected revision loses Delete while a draft revision
  // keeps it, and an approved plan with a revision in progress loses Revise. Closed and superseded
  // plans have no buttons.
  const std::vector<Case> cases{
      {"draft", false, false, {"Submit for approval", "Details", "Delete"}},
      {"draft", true, false, {"Submit for approval", "Details", "Delete"}},
      {"rejected", false, false, {"Submit for approval", "Details", "Delete"}},
      {"rejected", true, false, {"Submit for approval", "Details"}},
      {"submitted", false, false, {"Approve", "Send back", "Take back to draft"}},
      {"approved", false, false, {"Revise", "Notes", "Close"}},
      {"approved", false, true, {"Notes", "Close"}},
      {"closed", false, false, {}},
      {"superseded", false, false, {}},
  };
  for (const auto& c : cases) {
    BudgetPlan plan{.status = c.status, .hasRevisionInProgress = c.revisionInProgress};
    // Having a value here is what makes the plan a revision; the number 3 itself has no meaning in
    // this test.
    if (c.revision) plan.revisionOf = 3;
    std::vector<std::string> labels;
    for (const auto& b : _budgetActions(plan)) labels.push_back(b.label);
    EXPECT_EQ(labels, c.labels) << c.status << (c.revision ? " revision" : "");
  }
}

TEST(BudgetRules, TitlesMessagesAndTheExportName) {
  BudgetPlan plan{.name = "Q1/Q2 plan", .version = 2};
  // The slash and the space each become an underscore, and the version is appended even when it is
  // 1. The title differs: it shows version 2 but leaves version 1 out.
  EXPECT_EQ(_budgetFileName(plan), "budget_Q1_Q2_plan_v2");
  EXPECT_EQ(_budgetTitle(&plan), "Q1/Q2 plan (v2)");
  plan.name = "Budget 2026";
  plan.version = 1;
  EXPECT_EQ(_budgetFileName(plan), "budget_Budget_2026_v1");
  EXPECT_EQ(_budgetTitle(&plan), "Budget 2026");
  EXPECT_EQ(_budgetTitle(nullptr), "Budget");
  // The accented letter and the " -- " after it form one run and give one underscore. The "!"
  // gives another, directly before the "_v1" suffix, hence the double underscore.
  plan.name = "Caf\u00e9 -- 2026!";
  EXPECT_EQ(_budgetFileName(plan), "budget_Caf_2026__v1") << "each run of other characters is one _";

  const BudgetPlan revised{.id = 9, .version = 2};
  EXPECT_EQ(_budgetStepMessage("revise", revised), "Revision 2 started as a draft");
  EXPECT_EQ(_budgetStepMessage("send-back", revised), "Sent back to be changed");
  // A step without its own message falls back to "Done", so a new step still shows something.
  EXPECT_EQ(_budgetStepMessage("unknown", revised), "Done");
}

TEST(BudgetRules, LabelsAndColoursOfStatusesFlagsAndEvents) {
  // Without a label the raw status is shown, so the text is not blank.
  EXPECT_EQ(_budgetStatusText(BudgetPlan{.status = "draft"}), "draft");
  EXPECT_EQ(_budgetStatusText(BudgetPlan{.status = "draft", .statusLabel = "Draft"}), "Draft");
  EXPECT_EQ(_budgetStatusColor("approved"), ui::Color::argb(0xFF10B981));
  EXPECT_EQ(_budgetStatusColor("superseded"), ui::Color::argb(0xFF94A3B8));
  EXPECT_EQ(_budgetFlagColor("unbudgeted"), ui::Color::argb(0xFF3B82F6));
  // Unknown values have fallbacks: a flag takes the same green as "approved", an attention chip
  // gets an empty text, and an event shows its code with spaces for underscores and the "history"
  // icon.
  EXPECT_EQ(_budgetFlagColor("anything"), ui::Color::argb(0xFF10B981));
  EXPECT_EQ(_attentionChipText("over", 3), "3 accounts over budget");
  EXPECT_EQ(_attentionChipText("behind", 1), "1 account income behind plan");
  EXPECT_EQ(_attentionChipText("fine", 2), "");
  EXPECT_EQ(_budgetEventLabel("sent_back"), "Sent back");
  EXPECT_EQ(_budgetEventLabel("moved_to_archive"), "moved to archive");
  EXPECT_EQ(_budgetEventIcon("moved_to_archive"), "history");
  EXPECT_EQ(_budgetEventIcon("superseded"), "edit_note");

  // Both end dates belong to the period, so the plan is in force on 1 January and on 30 June but
  // not on 1 July. The dates alone are not enough: a draft is not in force in March.
  const BudgetPlan approved{.startDate = day(2026, 1, 1), .endDate = day(2026, 6, 30), .status = "approved"};
  EXPECT_TRUE(_budgetInForce(approved, day(2026, 1, 1)));
  EXPECT_TRUE(_budgetInForce(approved, day(2026, 6, 30)));
  EXPECT_FALSE(_budgetInForce(approved, day(2026, 7, 1)));
  EXPECT_FALSE(_budgetInForce(BudgetPlan{.startDate = day(2026, 1, 1), .endDate = day(2026, 6, 30), .status = "draft"}, day(2026, 3, 1)));
}

TEST(BudgetRules, AccountTilesBarsAndVariance) {
  struct Case {
    const char* kind;
    double budget, actual, committed, variance;
    const char* flag;
    double progress;
    std::optional<std::string> fact;
  };
  const auto c = [](double v) { return PriceFormatter::formatCompact(v); };
  // For an expense the commitments count as used: (40 + 10) / 100 = 0.5. For income they do not:
  // 50 / 100 = 0.5 despite 99 committed. The bar stops at 1, and a zero budget gives 1 with
  // spending and 0 without. The variance text comes from the row as it stands, which is why 150
  // against 100 reads as 20 over here.
  const std::vector<Case> cases{
      {"expense", 0, 10, 0, -10, "unbudgeted", 1, std::nullopt},
      {"expense", 0, 0, 0, 0, "", 0, c(0) + " under"},
      {"expense", 100, 150, 0, -20, "over", 1, c(20) + " over"},
      {"expense", 100, 40, 10, 50, "", 0.5, c(50) + " under"},
      {"income", 100, 50, 99, 0, "", 0.5, c(0) + " ahead"},
      {"income", 100, 50, 0, -30, "behind", 0.5, c(30) + " behind"},
  };
  for (const auto& k : cases) {
    BudgetVsActualRow row{.kind = k.kind, .budgetTotal = k.budget, .actualTotal = k.actual, .committed = k.committed,
                          .variance = k.variance, .flag = k.flag};
    EXPECT_DOUBLE_EQ(_tileProgress(row), k.progress) << k.kind << " " << k.actual;
    const auto fact = _varianceFact(row);
    EXPECT_EQ(fact ? std::optional(fact->text) : std::nullopt, k.fact) << k.kind << " " << k.actual;
  }
  // The row has a commitment of 5, so its absence from the facts comes from the income kind and
  // not from a zero amount.
  const BudgetVsActualRow income{.kind = "income", .committed = 5};
  for (const auto& fact : _BudgetVsActualTile::factsOf(income)) {
    EXPECT_EQ(fact.find("Committed"), std::string::npos);
    EXPECT_EQ(fact.find("Left"), std::string::npos);
  }
}

TEST(BudgetViews, CardHeaderAndHistoryTexts) {
  BudgetPlan plan = BudgetPlan::fromJson({{"id", 7}, {"name", "Shop"}, {"start_date", "2026-01-01"}, {"end_date", "2026-12-31"},
                                          {"line_count", 3}, {"prepared_by_name", "Ann"}, {"approved_by_name", "Ben"},
                                          {"submitted_by_name", "Cy"}, {"version", 2}});
  EXPECT_EQ(_BudgetPlanCard::titleOf(plan), "Shop  (version 2)");
  // The approver is named here although the plan has no approval time; the header's facts below
  // leave such an approver out.
  EXPECT_EQ(_BudgetPlanCard::subtitleOf(plan), "1 Jan 2026 - 31 Dec 2026  \u00b7  3 accounts  \u00b7  Approved by Ben");
  // The submitter without a time and the approver without one are left out; the empty control label stays.
  EXPECT_EQ(_BudgetHeader::factsOf(plan), (std::vector<std::string>{"1 Jan 2026 - 31 Dec 2026", "", "Prepared by Ann"}));
  EXPECT_EQ(_BudgetHistoryTab::subtitleOf(BudgetEventItem{.action = "created", .comment = "First cut"}), "First cut");
}

TEST(BudgetViews, TheGridShowsGroupsWithLinesAndTheirSubtotals) {
  ui::testing::Tester t({1280, 720});
  const std::vector<Date> months{day(2026, 1, 1), day(2026, 2, 1), day(2026, 3, 1)};
  std::vector<std::int64_t> tapped;
  // Pumps a fresh grid, so the same test can look at it with and without an edit callback.
  // Expenses has no lines, so neither its heading nor its subtotal may appear.
  const auto show = [&](std::function<void(const BudgetPlanLine&)> onEdit) {
    t.pumpView(ui::Scroll{.child = _BudgetGrid{.months = months,
                                               .groups = {{"Income", {lineOf(1, {100, 0}, "income"), lineOf(2, {0, 0, 0, 0}, "income")}},
                                                          {"Expenses", {}}},
                                               .onEdit = std::move(onEdit)}});
  };
  show([&](const BudgetPlanLine& line) { tapped.push_back(line.account); });
  EXPECT_TRUE(t.exists(find::text("INCOME")));
  EXPECT_TRUE(t.exists(find::text("Total income")));
  EXPECT_FALSE(t.exists(find::text("EXPENSES")));
  EXPECT_FALSE(t.exists(find::text("Total expenses")));
  EXPECT_TRUE(t.exists(find::text("Mar")));
  // Account 1: 100, "-" for its zero and its missing month; account 2: all "-", its total the compact zero.
  const auto row1 = find::key("budget-row-1");
  EXPECT_EQ(t.count(find::text("-").inside(row1)), 2u);
  // The amount stands twice in the row: in January and in the row total.
  EXPECT_EQ(t.count(find::text(PriceFormatter::formatCompact(100)).inside(row1)), 2u);
  // Account 2 holds four amounts for three months; the fourth gets no cell, so three dashes are
  // found and not four.
  EXPECT_EQ(t.count(find::text("-").inside(find::key("budget-row-2"))), 3u);
  EXPECT_TRUE(t.exists(find::text(PriceFormatter::formatCompact(0)).inside(find::key("budget-row-2"))));
  // The subtotal follows the same rule as the rows: January is 100, and February and March add up
  // to zero and show a dash.
  EXPECT_EQ(t.count(find::text("-").inside(find::key("budget-subtotal-income"))), 2u);
  t.tap(find::text("4002  Account 2"));
  EXPECT_EQ(tapped, (std::vector<std::int64_t>{2}));

  // Cleared so that the earlier tap on account 2 cannot be taken for a new one after the grid is
  // pumped without a callback.
  tapped.clear();
  show({});
  t.tap(find::text("4002  Account 2"));
  EXPECT_TRUE(tapped.empty()) << "without a callback rows do nothing";
}

TEST(BudgetViews, TheMonthlyChartOnlyWithSomethingToCompare) {
  const std::vector<BudgetMonthTotals> none{{.month = day(2026, 1, 1)}, {.month = day(2026, 2, 1)}};
  EXPECT_FALSE(_budgetMonthlyBars(none));
  // Spending 150 against 100 turns January's actual bar red, and 50 against 100 leaves February's
  // green. In each group bar 0 is the budget and bar 1 the actual.
  const std::vector<BudgetMonthTotals> some{{.month = day(2026, 1, 1), .expenseBudget = 100, .expenseActual = 150},
                                            {.month = day(2026, 2, 1), .expenseBudget = 100, .expenseActual = 50}};
  const auto chart = _budgetMonthlyBars(some);
  // Both checks stop the test, because the lines below dereference the chart and index its groups.
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->groups.size(), 2u);
  EXPECT_EQ(chart->groups[0].label, "Jan");
  EXPECT_EQ(chart->groups[0].bars[1].parts[0].color, ui::Color::argb(0xFFEF4444));
  EXPECT_EQ(chart->groups[1].bars[1].parts[0].color, ui::Color::argb(0xFF10B981));
  EXPECT_EQ(chart->groups[0].bars[0].tooltip, "Jan 2026 budget\n" + PriceFormatter::formatCompact(100));
  EXPECT_EQ(chart->groups[0].bars[1].tooltip, "Jan 2026 actual\n" + PriceFormatter::formatCompact(150));
}

}  // namespace
