// The factory records from their JSON forms: integers as text, as whole reals and as fractions; texts and
// numbers of other kinds; dates with a time and a zone; the fallbacks of missing keys; a list key of the
// wrong kind, which fails the order; the plan's readiness map; the derived values; `readAmount`; and the
// status and priority vocabulary.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/models/production/manufacturing_records.hpp"
#include "data/services/local_time.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// One row of a table: `what` names it in failure output, `body` is JSON text, and `check` gets the
// parsed value. `check` is a `std::function` so that a row's lambda may capture, as the overview
// row does with `today`.
struct RecordCase {
  const char* what;
  const char* body;
  std::function<void(const json&)> check;
};

// Parses and checks the rows in order. A body that is not valid JSON throws here and ends the
// calling test, so the rows after it do not run; a failed ASSERT inside a check leaves just that
// lambda, and the next row still runs.
void runCases(const std::vector<RecordCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(json::parse(c.body));
  }
}

// The first row gives numbers partly as JSON numbers and partly as text, since both must give the
// same fields; the later rows cover missing and unusable values.
TEST(FactoryRecords, WorkOrderFromItsJsonForms) {
  runCases({
      {"a full order, numbers as text",
       R"({"id": "12", "recipe": 3, "status": "in_progress", "planned_quantity": "40", "number": "WO-0012",
           "product": "31", "product_name": "Bread", "unit": "loaves", "priority": "urgent",
           "due_date": "2026-03-05T23:30:00-05:00", "lot_number": "LOT-7", "rejected_quantity": "2.5",
           "labour_cost": 1200, "overhead_cost": "300.50", "is_late": true,
           "progress": {"done": "1", "current": "Baking"},
           "stages": [{"id": 4, "name": "Mixing", "standard_minutes": "30", "status": "done",
                       "completed_at": "2026-03-04T10:00:00Z", "hours": "1.5"}, 7, "x",
                      {"id": "5", "name": "Baking", "status": "in_progress", "completed_at": "soon"}],
           "labour": [{"id": 9, "stage_name": "Mixing", "worker_name": "Amos", "work_date": "2026-03-04",
                       "hours": "1.5", "rate": "800", "cost": 1200}, {"worker_name": "Ruth", "hours": 2, "cost": "400"}]})",
       [](const json& j) {
         const WorkOrder order = WorkOrder::fromJson(j);
         EXPECT_EQ(order.id(), 12);
         EXPECT_EQ(order.batch.recipe, 3);
         EXPECT_EQ(order.batch.plannedQuantity, 40);
         EXPECT_EQ(order.number, "WO-0012");
         EXPECT_EQ(order.product, 31);
         EXPECT_EQ(order.unit, "loaves");
         EXPECT_EQ(order.priority, "urgent");
         // The date as written: neither the time nor the zone moves it.
         EXPECT_EQ(order.dueDate, Date(2026y / March / 5));
         EXPECT_EQ(order.rejectedQuantity, 2.5);
         EXPECT_EQ(order.overheadCost, 300.5);
         EXPECT_TRUE(order.isLate);
         // Taken from `progress.done`, not counted from the stages. Here both would give 1; the
         // row with a text for `progress` tells them apart.
         EXPECT_EQ(order.stagesDone, 1);
         EXPECT_EQ(order.currentStage, "Baking");
         // Four entries come in, but 7 and "x" are no objects and are dropped without failing the
         // order. An ASSERT, because the lines below index into the list.
         ASSERT_EQ(order.stages.size(), 2u);
         EXPECT_EQ(order.stages[0].standardMinutes, 30);
         EXPECT_EQ(order.stages[0].completedAt, sys_days(2026y / March / 4) + 10h);
         EXPECT_EQ(order.stages[0].hours, 1.5);
         EXPECT_TRUE(order.stages[0].isDone());
         EXPECT_EQ(order.stages[1].id, 5);
         EXPECT_TRUE(order.stages[1].isActive());
         // "soon" is no time, so the field stays empty; an unreadable time neither fails the stage
         // nor drops it.
         EXPECT_EQ(order.stages[1].completedAt, std::nullopt);
         ASSERT_EQ(order.labour.size(), 2u);
         EXPECT_EQ(order.labour[0].stageName, "Mixing");
         EXPECT_EQ(order.labour[0].workDate, Date(2026y / March / 4));
         EXPECT_EQ(order.labour[1].stageName, std::nullopt);
         EXPECT_EQ(order.labour[1].workDate, std::nullopt);
         // The sum over the labour lines: 1.5 as text plus 2 as a number.
         EXPECT_EQ(order.labourHours(), 3.5);
         // Adds the lines' `cost`: 1200 + 400. The second line has no rate, so hours times rate
         // could not give its 400.
         EXPECT_EQ(order.loggedLabourCost(), 1600);
         EXPECT_TRUE(order.isOpen());
         // Mixing is done, but Baking is still in progress, and one unfinished stage is enough to
         // make this false.
         EXPECT_FALSE(order.stagesComplete());
       }},
      {"the fallbacks of an empty object", "{}",
       [](const json& j) {
         const WorkOrder order = WorkOrder::fromJson(j);
         EXPECT_EQ(order.id(), 0);
         EXPECT_EQ(order.status(), "planned");
         EXPECT_EQ(order.unit, "units");
         EXPECT_EQ(order.priority, "normal");
         EXPECT_EQ(order.product, std::nullopt);
         EXPECT_EQ(order.dueDate, std::nullopt);
         EXPECT_EQ(order.stagesDone, 0);
         EXPECT_EQ(order.currentStage, std::nullopt);
         EXPECT_EQ(order.labourHours(), 0);
         EXPECT_TRUE(order.isOpen());
         // An order without stages counts as complete, so this cannot be taken as proof that any
         // stage was done.
         EXPECT_TRUE(order.stagesComplete());
       }},
      {"empty unit and priority, a progress that is no object, a late flag as text",
       R"({"unit": "", "priority": "", "progress": "2 of 3", "is_late": "true", "status": "completed",
           "stages": [{"status": "done"}], "due_date": "next week"})",
       [](const json& j) {
         const WorkOrder order = WorkOrder::fromJson(j);
         EXPECT_EQ(order.unit, "units");
         EXPECT_EQ(order.priority, "normal");
         // One stage is done, yet this is 0: without a usable `progress` object the count is not
         // worked out from the stages.
         EXPECT_EQ(order.stagesDone, 0);
         EXPECT_EQ(order.currentStage, std::nullopt);
         // A late flag must be a JSON boolean; the text "true" does not count as one.
         EXPECT_FALSE(order.isLate);
         EXPECT_EQ(order.dueDate, std::nullopt);
         // "completed" closes the order, while "in_progress" and the fallback "planned" above
         // leave it open.
         EXPECT_FALSE(order.isOpen());
         EXPECT_TRUE(order.stagesComplete());
       }},
      {"integers: a whole real and a text with a fraction are none; 0 where the field falls back to it",
       R"({"product": 12.0, "stages": [{"id": 12.0, "standard_minutes": "12.5"}], "labour": [{"id": "12.5"}],
           "progress": {"done": 2.0}})",
       [](const json& j) {
         const WorkOrder order = WorkOrder::fromJson(j);
         // The parser holds 12.0 as a real, which is not read as an integer even though it is
         // whole. `product` is optional, so it stays empty; the ids and counts below have no empty
         // state and become 0.
         EXPECT_EQ(order.product, std::nullopt);
         EXPECT_EQ(order.stages[0].id, 0);
         EXPECT_EQ(order.stages[0].standardMinutes, 0);
         EXPECT_EQ(order.labour[0].id, 0);
         EXPECT_EQ(order.stagesDone, 0);
       }},
  });
  // A list key of another kind fails the whole order, as the batch's own list does.
  EXPECT_THROW(WorkOrder::fromJson(json{{"stages", "Mixing, Baking"}}), JsonReadError);
  // The inner braces build the object {"hours": 1}, not a list holding it. A single record where a
  // list belongs is refused as well.
  EXPECT_THROW(WorkOrder::fromJson(json{{"labour", {{"hours", 1}}}}), JsonReadError);
  EXPECT_THROW(WorkOrder::fromJson(json{{"inputs", 5}}), JsonReadError);
  // A null list is treated like a missing key, unlike a value of another kind.
  EXPECT_NO_THROW(WorkOrder::fromJson(json{{"stages", nullptr}, {"labour", nullptr}}));
}

TEST(FactoryRecords, TheOtherRecordsFromTheirJsonForms) {
  // Needed by the overview row, where a daily line with an unreadable date falls back to the
  // current local date.
  const Date today = localDateOf(wallClockNow());
  runCases({
      {"a worker and the settings", R"({"id": "7", "name": "Amos", "rate": "850.5", "lot_prefix": "BAT",
                                       "overhead_per_labour_hour": "120", "default_labour_rate": true})",
       [](const json& j) {
         // The same body is read by both record types, and each passes over the keys that belong
         // to the other.
         EXPECT_EQ(Worker::fromJson(j), (Worker{7, "Amos", 850.5}));
         // The rate is `true`, which is no number, so it reads 0, the same as the amount whose key
         // is missing here.
         EXPECT_EQ(FactorySettings::fromJson(j), (FactorySettings{120, 0, 0, "BAT"}));
       }},
      {"an empty lot prefix reads LOT", R"({"lot_prefix": ""})",
       [](const json& j) { EXPECT_EQ(FactorySettings::fromJson(j).lotPrefix, "LOT"); }},
      {"the overview with its daily and product lines",
       R"({"open": "4", "in_progress": 2, "late": 1.0, "due_this_week": "3", "made_30d": "1250.5",
           "reject_rate_30d": 0.05, "wip_labour": "300", "shortages": 2,
           "daily": [{"date": "2026-03-01", "made": "7"}, {"date": "soon", "made": 3}, 8],
           "top_products": [{"name": "Bread", "made": "40"}, {"made": 2}]})",
       [&](const json& j) {
         const FactoryOverview overview = FactoryOverview::fromJson(j);
         EXPECT_EQ(overview.open, 4);
         // Sent as 1.0: counts follow the integer rule of the work order, so a whole real gives 0.
         // Amounts such as `made_30d` are reals and do accept a fraction, also as text.
         EXPECT_EQ(overview.late, 0);
         EXPECT_EQ(overview.dueThisWeek, 3);
         EXPECT_EQ(overview.made30d, 1250.5);
         EXPECT_EQ(overview.rejectRate30d, 0.05);
         // The entry 8 is dropped for being no object, while the entry dated "soon" is kept and
         // put on today's date, so its 3 still counts.
         EXPECT_EQ(overview.daily, (std::vector<DailyOutput>{{2026y / March / 1, 7}, {today, 3}}));
         // A product line without a name is kept under an empty name.
         EXPECT_EQ(overview.topProducts, (std::vector<ProductOutput>{{"Bread", 40}, {"", 2}}));
       }},
      {"the plan: its materials and the readiness by work order",
       R"({"materials": [{"product": "5", "name": "Flour", "unit": "kg", "required": "50", "on_hand": 20,
                          "on_order": "10", "short": "20", "action": "buy", "unit_cost": "1.25"}, {"name": "Salt"}],
           "work_orders": [{"work_order": "abc", "ready": true}, {"work_order": "15", "ready": "true", "missing": ["Flour", 3]},
                           {"work_order": 16, "ready": true}, {"work_order": 16, "ready": false, "missing": ["Yeast"]}, 4]})",
       [](const json& j) {
         const MaterialPlan plan = MaterialPlan::fromJson(j);
         ASSERT_EQ(plan.materials.size(), 2u);
         EXPECT_EQ(plan.materials[0], (PlanMaterial{5, "Flour", "kg", 50, 20, 10, 20, "buy", 1.25}));
         // Salt comes with a name alone: a missing action is empty as an optional, and a missing
         // unit is an empty text, not the "units" that a work order falls back to.
         EXPECT_EQ(plan.materials[1].action, std::nullopt);
         EXPECT_EQ(plan.materials[1].unit, "");
         // Five entries leave two. "abc" gives no order id and 4 is no object, so both are
         // dropped. Order 15 has `ready` as text, which reads false, and its missing item 3
         // becomes the text "3". Order 16 comes twice, and the later entry wins.
         const std::map<std::int64_t, WorkOrderReadiness> readiness{{15, {{"Flour", "3"}, false}}, {16, {{"Yeast"}, false}}};
         EXPECT_EQ(plan.readiness, readiness);
       }},
  });
  EXPECT_THROW(MaterialPlan::fromJson(json{{"materials", "none"}}), JsonReadError);
  // Again an object where a list belongs, as with `labour` above.
  EXPECT_THROW(FactoryOverview::fromJson(json{{"daily", {{"made", 1}}}}), JsonReadError);
}

TEST(FactoryRecords, ReadAmountRefusesACommaThatGroupsNoThousands) {
  // An empty optional means the text was refused; blank text is an amount of 0. A comma passes
  // when exactly three digits follow it in its group, so "1,250.5" reads 1250.5, while "1,5" and
  // "1,2345" are refused and not guessed at.
  const std::vector<std::pair<const char*, std::optional<double>>> cases{
      {"", 0.0}, {"   ", 0.0}, {" 2,000 ", 2000.0}, {"1,250.5", 1250.5}, {"1,234,567", 1234567.0}, {"12.75", 12.75},
      {"abc", std::nullopt}, {"1,5", std::nullopt}, {"12,50", std::nullopt}, {"1,2345", std::nullopt},
      {"1.5.2", std::nullopt},
  };
  for (const auto& [text, amount] : cases) {
    EXPECT_EQ(readAmount(text), amount) << '"' << text << '"';
  }
  using namespace typed_amounts;
  // The shared decimal cases are read once per convention. The expected amount is asked of the
  // case for the convention in force, so it may differ from one turn to the next.
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    for (const Case& c : decimalCases()) EXPECT_EQ(readAmount(c.text), c.under(convention)) << c.text << " under " << nameOf(convention);
  }
}

TEST(FactoryRecords, StatusAndPriorityVocabulary) {
  // The last row is a status outside the vocabulary: its label is the raw text and its colour is
  // that of "planned".
  const std::vector<std::tuple<const char*, const char*, std::uint32_t>> statuses{
      {"planned", "Waiting", 0xFF64748B},  {"in_progress", "In progress", 0xFF2564EB}, {"completed", "Done", 0xFF10B981},
      {"cancelled", "Cancelled", 0xFFEF4444}, {"on_hold", "on_hold", 0xFF64748B},
  };
  for (const auto& [status, label, color] : statuses) {
    EXPECT_EQ(workOrderStatusLabel(status), label);
    EXPECT_EQ(workOrderStatusColor(status), color) << status;
  }
  // An unknown priority is likewise shown as written, with the colour of "normal", which is also
  // the fallback priority of a work order.
  const std::vector<std::tuple<const char*, const char*, std::uint32_t>> priorities{
      {"low", "Low", 0xFF64748B}, {"normal", "Normal", 0xFF3B82F6}, {"high", "High", 0xFFF59E0B},
      {"urgent", "Urgent", 0xFFEF4444}, {"whenever", "whenever", 0xFF3B82F6},
  };
  for (const auto& [priority, label, color] : priorities) {
    EXPECT_EQ(priorityLabel(priority), label);
    EXPECT_EQ(priorityColor(priority), color) << priority;
  }
  // Compared as a list, so the order from low to urgent is fixed along with the contents.
  std::vector<std::string> offered(std::begin(kWorkOrderPriorities), std::end(kWorkOrderPriorities));
  EXPECT_EQ(offered, (std::vector<std::string>{"low", "normal", "high", "urgent"}));
}

}  // namespace
