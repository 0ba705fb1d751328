// Budget records (defaults, amounts, strict fields, the line as sent) and the budget operations against the
// loopback server: the plan read again after its details change, the export's guards, and the budget
// check that never fails but tells "no answer" from "no budget".

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "contracts/contract_fixture.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/models/accounting/budget_records.hpp"
#include "data/repositories/modules/accounting_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;
using namespace std::chrono;

// The extra keys replace those of the same name and add the rest; a nested value is replaced
// whole, not merged. The argument must be an object, as update throws on anything else.
json planJson(json extra = json::object()) {
  json plan{{"id", 7}, {"name", "2025"}, {"start_date", "2025-01-01"}, {"end_date", "2025-12-31"}, {"status", "draft"}};
  plan.update(extra);
  return plan;
}

TEST(BudgetRecordsTest, PlanDefaultsAndStrictFlags) {
  // The text "true" is no JSON boolean and leaves the flag false. An event whose time cannot be
  // read is kept without its time.
  const BudgetPlan plan = BudgetPlan::fromJson(planJson({{"has_revision_in_progress", "true"},
                                                         {"months", {"2025-01-01", "2025-02-01"}},
                                                         {"lines", json::array({5, {{"account", 40}}})},
                                                         {"events", {{{"action", "created"}, {"created_at", "soon"}}}}}));
  EXPECT_EQ(plan.version, 1);
  EXPECT_EQ(plan.lineCount, 0);
  EXPECT_FALSE(plan.revisionOf);
  EXPECT_FALSE(plan.hasRevisionInProgress);
  EXPECT_EQ(plan.startDate, 2025y / January / 1d);
  EXPECT_EQ(plan.months, (std::vector<Date>{2025y / January / 1d, 2025y / February / 1d}));
  ASSERT_EQ(plan.lines.size(), 1u);  // the item that is no object is skipped
  EXPECT_EQ(plan.lines[0].account, 40);
  ASSERT_EQ(plan.events.size(), 1u);
  EXPECT_FALSE(plan.events[0].createdAt);
  EXPECT_TRUE(BudgetPlan::fromJson(planJson({{"has_revision_in_progress", true}, {"version", 3.9}})).hasRevisionInProgress);
  // A fractional version is cut, not rounded: 3.9 gives 3.
  EXPECT_EQ(BudgetPlan::fromJson(planJson({{"version", 3.9}, {"revision_of", 5}})).version, 3);

  // A rejected plan can be edited again like a draft; from submission on, the other states listed
  // here are closed to changes.
  for (const auto& [status, editable] : std::vector<std::pair<std::string, bool>>{
           {"draft", true}, {"rejected", true}, {"submitted", false}, {"approved", false}, {"closed", false}}) {
    EXPECT_EQ(BudgetPlan::fromJson(planJson({{"status", status}})).isEditable(), editable) << status;
  }
}

TEST(BudgetRecordsTest, RecordsThatCannotBeRead) {
  json noId = planJson();
  noId.erase("id");
  // Ids, versions and the plan's dates are strict: "7" and "2" as texts are refused although they
  // look like numbers. One bad month or one line without an account fails the whole plan, so a
  // damaged record is not shown with parts missing.
  const std::vector<std::pair<const char*, std::function<void()>>> cases{
      {"plan without id", [&] { BudgetPlan::fromJson(noId); }},
      {"plan id as text", [] { BudgetPlan::fromJson(planJson({{"id", "7"}})); }},
      {"version as text", [] { BudgetPlan::fromJson(planJson({{"version", "2"}})); }},
      {"start date that does not parse", [] { BudgetPlan::fromJson(planJson({{"start_date", "31/12/2025"}})); }},
      {"month that does not parse", [] { BudgetPlan::fromJson(planJson({{"months", {"2025-01-01", "soon"}}})); }},
      {"line without account", [] { BudgetPlan::fromJson(planJson({{"lines", {{{"account_name", "Rent"}}}}})); }},
      {"row without account id", [] { BudgetVsActual::fromJson({{"rows", {{{"code", "5000"}}}}}); }},
      {"attention that is no number", [] { BudgetVsActual::fromJson({{"attention", {{"over", "2"}}}}); }},
      {"month figure without month", [] { BudgetMonthTotals::fromJson({{"expense_budget", 10}}); }},
  };
  // Naming the exception type matters: an error thrown straight from the JSON library would fail
  // the test, as callers are to meet one kind of read error.
  for (const auto& [name, read] : cases) EXPECT_THROW(read(), JsonReadError) << name;
}

TEST(BudgetRecordsTest, LineAmountsTotalsAndTheFormSent) {
  // Amounts are lenient where ids are not: "83.5" is read as a number, and "n/a" and null become
  // 0. They keep their places, so the later amounts do not move forward. The total is 1000 + 83.5
  // = 1083.5.
  const BudgetPlanLine line = BudgetPlanLine::fromJson(
      {{"account", 40}, {"account_code", "6100"}, {"account_type", "expense"}, {"amounts", {1000, "83.5", "n/a", nullptr}}});
  EXPECT_EQ(line.amounts, (std::vector<double>{1000, 83.5, 0, 0}));
  EXPECT_DOUBLE_EQ(line.total(), 1083.5);
  EXPECT_FALSE(line.isIncome());
  EXPECT_EQ(BudgetPlanLine::fromJson({{"account", 1}}).total(), 0);

  // The copy takes new amounts and notes and keeps everything else. The code and type stay on the
  // record but are left out of the JSON, which holds just the account, notes and amounts.
  const BudgetPlanLine changed = line.copyWith({1000, 83.333, 0.125, -0.001}, "Rent and service charge");
  EXPECT_EQ(changed.accountCode, "6100");
  EXPECT_EQ(changed.toJson(), (json{{"account", 40},
                                    {"notes", "Rent and service charge"},
                                    {"amounts", {"1000.00", "83.33", "0.13", "0.00"}}}));

  // 0.125 is exact in binary, so it is a true half and rounds away from zero to "0.13". 1.005 is
  // stored slightly below its written value and gives "1.00". -0.004 rounds to zero and must lose
  // its minus sign.
  for (const auto& [amount, text] : std::vector<std::pair<double, std::string>>{
           {0.125, "0.13"}, {12.5, "12.50"}, {1.005, "1.00"}, {-2.5, "-2.50"}, {-0.004, "0.00"}, {1250, "1250.00"}}) {
    EXPECT_EQ(twoDecimalText(amount), text) << amount;
  }
}

TEST(BudgetRecordsTest, BudgetVersusActualAndTheCheck) {
  // A summary that is a list is read as empty, and a top-level "months" that is a text is ignored.
  // The count 2.7 is cut to 2, and the variance is accepted as text.
  const BudgetVsActual report = BudgetVsActual::fromJson(
      {{"summary", json::array({1, 2})},
       {"attention", {{"over", 2.7}, {"near", 1}}},
       {"rows", {{{"account_id", 40}, {"kind", "expense"}, {"variance", "-12.5"}, {"flag", "over"},
                  {"months", {{{"month", "2025-01-01"}, {"budget", 100}}}}}}},
       {"months", "not kept"}});
  EXPECT_FALSE(report.through);
  EXPECT_TRUE(report.summary.empty());
  EXPECT_EQ(report.attention, (std::map<std::string, std::int64_t>{{"near", 1}, {"over", 2}}));
  ASSERT_EQ(report.rows.size(), 1u);
  EXPECT_EQ(report.rows[0].variance, -12.5);
  // With at(), a missing month throws and fails the test, where [] would read past the end.
  EXPECT_EQ(report.rows[0].months.at(0).budget, 100);
  const BudgetVsActual dated = BudgetVsActual::fromJson({{"through", "2025-03-31"}, {"summary", {{"net_forecast", "9.5"}}}});
  EXPECT_EQ(dated.through, 2025y / March / 31d);
  EXPECT_EQ(dated.summary.at("net_forecast"), 9.5);

  struct Flag {
    const char* flag;
    const char* label;
  };
  for (const auto& [flag, label] : std::vector<Flag>{{"over", "Over budget"}, {"ahead", "Spending ahead of plan"},
                                                     {"near", "90% used"}, {"behind", "Behind plan"},
                                                     {"unbudgeted", "Not in the budget"}, {"fine", "On track"}}) {
    // Only the flag is given; the other fields keep their defaults, so the label depends on the
    // flag alone.
    EXPECT_EQ(BudgetVsActualRow{.flag = flag}.flagLabel(), label);
  }

  struct Check {
    json answer;
    bool over;
    bool blocks;
  };
  // Blocking takes both a true "over" and the control "block". Only the JSON value true counts as
  // over: the text "true" and the number 1 are read as false, so these answers do not block even
  // under "block".
  for (const auto& c : std::vector<Check>{{{{"over", true}, {"control", "block"}}, true, true},
                                         {{{"over", true}, {"control", "warn"}}, true, false},
                                         {{{"over", "true"}, {"control", "block"}}, false, false},
                                         {{{"over", 1}, {"control", "block"}}, false, false}}) {
    const BudgetCheck check = BudgetCheck::fromJson(c.answer);
    EXPECT_EQ(check.over, c.over) << c.answer.dump();
    EXPECT_EQ(check.blocks(), c.blocks) << c.answer.dump();
  }
}

// ---- the operations against the loopback server ----

class BudgetRepositoryTest : public contract::ContractTest {
 protected:
  // The caller takes the number of requests before its call and passes it here, which leaves only
  // the requests made since, in order of arrival.
  std::vector<std::string> pathsSince(std::size_t before) {
    std::vector<std::string> paths;
    const auto all = server.requests();
    for (std::size_t i = before; i < all.size(); ++i) paths.push_back(all[i].method + " " + all[i].path);
    return paths;
  }

  AccountingRepository repository;
};

TEST_F(BudgetRepositoryTest, ChangedDetailsReadThePlanAgain) {
  answer("GET", "/api/accounting/budget-plans/7/", 200, planJson({{"name", "Read again"}}));
  answer("GET", "/api/accounting/budget-plans/9/", 200, planJson({{"id", 9}}));
  struct Case {
    const char* name;
    json patchAnswer;
    std::int64_t readId;
  };
  // The PATCH answer is used only for its id. With id 9 the plan 9 is read, and without a usable
  // id the one that was passed in, 7, is read. An answer that is a list is no error.
  for (const auto& c : std::vector<Case>{{"answer without id", {{"detail", "saved"}}, 7},
                                         {"answer naming the plan", {{"id", 9}}, 9},
                                         {"answer that is no object", json::array(), 7}}) {
    answer("PATCH", "/api/accounting/budget-plans/7/", 200, c.patchAnswer);
    const std::size_t before = server.requests().size();
    const BudgetPlan plan = loop.await(repository.updateBudgetPlan(7, std::nullopt, "block", "", "key-1"));
    EXPECT_EQ(plan.id, c.readId) << c.name;
    const std::string read = "GET /api/accounting/budget-plans/" + std::to_string(c.readId) + "/";
    EXPECT_EQ(pathsSince(before), (std::vector<std::string>{"PATCH /api/accounting/budget-plans/7/", read})) << c.name;
    // The PATCH is the first request after the count, so it sits at that index. The name passed as
    // nullopt is absent from the body, while the empty notes are sent as "", which lets a caller
    // clear them.
    EXPECT_EQ(json::parse(server.requests()[before].body), (json{{"control", "block"}, {"notes", ""}})) << c.name;
  }
}

TEST_F(BudgetRepositoryTest, BodiesOfTheWrites) {
  answer("POST", "/api/accounting/budget-plans/", 201, planJson());
  answer("POST", "/api/accounting/budget-plans/7/approve/", 200, planJson({{"status", "approved"}}));
  answer("PUT", "/api/accounting/budget-plans/7/lines/", 200, planJson());
  struct Case {
    const char* name;
    std::function<async::Task<void>()> call;
    json body;
  };
  auto& r = repository;
  const Timestamp start = parseIsoTimestamp("2025-01-01T10:00:00").value();
  // Only the date may go out. At 23:00, a shift of one hour forward before the date is taken would
  // already turn this into 2026-01-01.
  const Timestamp end = parseIsoTimestamp("2025-12-31T23:00:00").value();
  // A blank plan has no "source_plan" key at all, not a null one, while "growth" and "notes" are
  // sent even when they are 0 and empty. A lowering keeps its sign: -2.5 goes out as "-2.50".
  const std::vector<Case> cases{
      {"blank plan",
       [&]() -> async::Task<void> { co_await r.createBudgetPlan("2025", start, end, "warn", "blank", std::nullopt, 0, "k"); },
       {{"name", "2025"}, {"start_date", "2025-01-01"}, {"end_date", "2025-12-31"}, {"control", "warn"},
        {"source", "blank"}, {"growth", "0.00"}, {"notes", ""}}},
      {"copy lowered by 2.5 percent",
       [&]() -> async::Task<void> { co_await r.createBudgetPlan("2026", start, end, "block", "copy", 7, -2.5, "k"); },
       {{"name", "2026"}, {"start_date", "2025-01-01"}, {"end_date", "2025-12-31"}, {"control", "block"},
        {"source", "copy"}, {"source_plan", 7}, {"growth", "-2.50"}, {"notes", ""}}},
      {"step without a reason", [&r]() -> async::Task<void> { co_await r.budgetPlanStep(7, "approve", "", "k"); },
       {{"reason", ""}}},
      {"lines replace the plan's lines",
       [&r]() -> async::Task<void> {
         std::vector<BudgetPlanLine> lines(2);
         lines[0] = {.account = 40, .notes = "Rent", .amounts = {1000, 83.333}};
         // A line without amounts is sent with an empty list and empty notes, so both keys are
         // present for every line.
         lines[1] = {.account = 41, .amounts = {}};
         co_await r.saveBudgetLines(7, std::move(lines), "k");
       },
       {{"lines", {{{"account", 40}, {"notes", "Rent"}, {"amounts", {"1000.00", "83.33"}}},
                   {{"account", 41}, {"notes", ""}, {"amounts", json::array()}}}}}},
  };
  for (const auto& c : cases) {
    loop.await(c.call());
    // The last request must be the write itself, so these calls, unlike a change of details, do
    // not read the plan again afterwards.
    EXPECT_EQ(json::parse(server.requests().back().body), c.body) << c.name;
  }
}

TEST_F(BudgetRepositoryTest, ExportKeepsOnlyFilesWithTheirSignature) {
  struct Case {
    const char* name;
    std::string format;
    int status;
    std::string bytes;
    std::string failure;  // empty: the bytes come back
  };
  const std::string pdf = "%PDF-1.7\n";
  // The length is given because the last byte is zero: built from the literal alone, the string
  // would end before it and hold five bytes.
  const std::string xlsx = std::string("PK\x03\x04\x14\x00", 6);
  // The bytes must match the format that was asked for, so a good workbook is refused as a PDF. A
  // 404 has its own sentence about the server, and a 500 fails even when its body starts like a
  // PDF.
  const std::vector<Case> cases{
      {"a PDF", "pdf", 200, pdf, ""},
      {"a workbook", "xlsx", 200, xlsx, ""},
      {"an HTML page", "pdf", 200, "<html>sign in</html>", "Could not export the budget (200)."},
      {"a workbook asked as PDF", "pdf", 200, xlsx, "Could not export the budget (200)."},
      {"four bytes only", "pdf", 200, "%PDF", "Could not export the budget (200)."},
      {"no export on the server", "xlsx", 404, "Not found", "The server does not offer budget exports yet - update the server."},
      {"a server failure", "pdf", 500, pdf, "Could not export the budget (500)."},
  };
  for (const auto& c : cases) {
    script([&c](const httplib::Request&) -> std::optional<Answer> {
      // Each case has the same neutral content type, so the repository can judge a file only by
      // its status and bytes.
      return Answer{.status = c.status, .raw = c.bytes, .contentType = "application/octet-stream"};
    });
    if (c.failure.empty()) {
      EXPECT_EQ(loop.await(repository.exportBudgetPlan(7, c.format)), c.bytes) << c.name;
    } else {
      EXPECT_EQ(failureOf(repository.exportBudgetPlan(7, c.format)), c.failure) << c.name;
    }
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.path, "/api/accounting/budget-plans/7/export/") << c.name;
    EXPECT_EQ(sent.params.size(), 1u);
    EXPECT_EQ(sent.params.find("as")->second, c.format) << c.name;
  }
}

TEST_F(BudgetRepositoryTest, TheBudgetCheckTellsNoAnswerFromNoBudget) {
  // This name hides std::chrono::day within the test. The afternoon hour shows below that the
  // query carries the date alone.
  const Timestamp day = parseIsoTimestamp("2025-05-14T16:00:00").value();
  struct Case {
    const char* name;
    std::optional<Answer> answer;  // none: the server is out of reach
    // An empty optional means that no answer was had, while a default BudgetCheck means that the
    // server answered but no budget applies. Callers need the two apart, as the first says nothing
    // about the budget.
    std::optional<BudgetCheck> check;
  };
  // Failures come back as an empty result and are not thrown, whether refused, broken or
  // unreachable. The whole record is compared: "80" must be read as 80, and "spent" has no place
  // in it.
  const std::vector<Case> cases{
      {"over a blocking budget",
       Answer{200, {{"budgeted", true}, {"plan_name", "2025"}, {"control", "block"}, {"account_name", "Rent"},
                    {"available", "80"}, {"after", -20.5}, {"over", true}, {"spent", 920}}},
       BudgetCheck{.budgeted = true, .planName = "2025", .control = "block", .accountName = "Rent", .available = 80,
                   .after = -20.5, .over = true}},
      {"an answer that is no object", Answer{200, json::array({1})}, BudgetCheck{}},
      {"refused", Answer{403, {{"detail", "You may not see budgets."}}}, std::nullopt},
      {"a server failure", Answer{500, {{"detail", "Boom"}}}, std::nullopt},
      {"out of reach", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The address stays changed for later calls, so the case out of reach has to be the last one;
    // the real address is set again after the loop.
    if (!c.answer) ApiEndpoints::setBaseUrl("http://127.0.0.1:1");
    script([&c](const httplib::Request&) { return c.answer; });
    const auto check = loop.await(repository.checkBudget(40, std::nullopt, day, 100, std::nullopt));
    EXPECT_EQ(check, c.check) << c.name;
  }

  // The amount goes out with two decimals, half away from zero.
  ApiEndpoints::setBaseUrl(server.url());
  // The call before this one failed to reach its address, so the shared connectivity state is set
  // back by hand before the next requests are expected to go out.
  connectivity().markReachable();
  script([](const httplib::Request&) { return std::optional(Answer{200, {{"budgeted", false}}}); });
  for (const auto& [amount, text] : std::vector<std::pair<double, std::string>>{{0.125, "0.13"}, {12.5, "12.50"}}) {
    loop.await(repository.checkBudget(std::nullopt, 3, day, amount, 55));
    const auto sent = server.requests().back();
    EXPECT_EQ(sent.path, "/api/accounting/budget-check/");
    std::map<std::string, std::string> query(sent.params.begin(), sent.params.end());
    // The whole query is compared, which also shows that the account passed as nullopt is left out
    // and not sent empty.
    EXPECT_EQ(query, (std::map<std::string, std::string>{
                         {"amount", text}, {"category", "3"}, {"date", "2025-05-14"}, {"expense", "55"}}));
  }
}

}  // namespace
