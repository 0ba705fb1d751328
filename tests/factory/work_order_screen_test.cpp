// The work order page: the next stage's button by status and stages, the labour dialog's first stage, the
// stage and labour lines, the variance lines and the finish form's checks and costs; then the page on the
// headless tester against the loopback server, stepped through its stages, booked and finished, a booking
// whose answer was lost kept open and booked once, and shown read-only to a user without the right to change
// production.

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/production/manufacturing/manufacturing_shared.hpp"
#include "screens/production/manufacturing/work_order_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/open_stock_lines.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Checks the work order rules on orders built from JSON, then drives the real page against a small
// simulated server. That server keeps one JSON order, changes it as requests arrive and answers
// with the whole order, so what the page shows next follows from what it sent. The tests tap and
// type by widget key, wait for the result to appear, and compare the recorded write requests. The
// order and the record are shared between the request handler and the test, which is why a mutex
// guards them.
json stageJson(int id, const char* status) { return {{"id", id}, {"name", "Stage " + std::to_string(id)}, {"status", status}}; }

TEST(WorkOrderRules, NextStageByStatusAndStages) {
  // The expected step holds the position of a stage, counted from 0, and whether the button marks
  // it done or starts it.
  struct Case {
    const char* status;
    std::vector<const char*> stages;
    std::optional<StageStep> step;
  };
  // The first stage that is not done decides. In the first case stage 0 is done and stage 1 runs,
  // so the step is to finish index 1; in the second, stage 0 has not started and comes before the
  // running one. Statuses other than planned and in_progress give no step, whatever their stages
  // say.
  const std::vector<Case> cases{
      {"in_progress", {"done", "in_progress", ""}, StageStep{.index = 1, .done = true}},
      {"planned", {"", "in_progress"}, StageStep{.index = 0, .done = false}},
      {"in_progress", {"done", "done"}, std::nullopt},
      {"planned", {}, std::nullopt},
      {"completed", {"", ""}, std::nullopt},
      {"cancelled", {"in_progress"}, std::nullopt},
      {"on_hold", {""}, std::nullopt},
  };
  for (const Case& c : cases) {
    json stages = json::array();
    int id = 1;
    for (const char* s : c.stages) stages.push_back(stageJson(id++, s));
    const WorkOrder order = WorkOrder::fromJson({{"id", 5}, {"status", c.status}, {"stages", stages}});
    EXPECT_EQ(nextStageStep(order), c.step) << c.status << " " << stages.dump();
  }
  // The result is a stage id, not a position. A running stage wins over an earlier one that has
  // not started, as the second check shows with 3; failing that, the first stage not yet done is
  // taken, and none if all are done.
  const auto firstStage = [](json stages) { return defaultLabourStage(WorkOrder::fromJson({{"stages", stages}})); };
  EXPECT_EQ(firstStage({stageJson(1, "done"), stageJson(2, "in_progress"), stageJson(3, "in_progress")}), 2);
  EXPECT_EQ(firstStage({stageJson(1, "done"), stageJson(2, ""), stageJson(3, "in_progress")}), 3);
  EXPECT_EQ(firstStage({stageJson(1, "done"), stageJson(2, "")}), 2);
  EXPECT_EQ(firstStage({stageJson(1, "done")}), std::nullopt);
}

TEST(WorkOrderRules, LinesOfStagesLabourAndVariances) {
  PriceFormatter::configure();
  // Minutes become hours with one decimal, so 90 gives 1.5, and the booked part appears when the
  // stage has hours.
  EXPECT_EQ(stageDetailLine(WorkStage::fromJson({{"standard_minutes", 90}, {"hours", 2.5}})), "standard 1.5 h · 2.5 h booked");
  EXPECT_EQ(stageDetailLine(WorkStage::fromJson({{"standard_minutes", 120}})), "standard 2.0 h");
  // A standard of 0 minutes leaves the line empty instead of showing 0.0 h.
  EXPECT_EQ(stageDetailLine(WorkStage::fromJson({{"standard_minutes", 0}})), "");
  EXPECT_EQ(labourEntryLine(LabourEntry::fromJson({{"hours", 2.5}, {"rate", 12.5}})), "2.5 h at " + PriceFormatter::format(12.5));
  // Date and stage come before the hours when present; the entry above has neither and starts with
  // its hours.
  EXPECT_EQ(labourEntryLine(LabourEntry::fromJson({{"hours", 1}, {"rate", 10}, {"stage_name", "Mixing"}, {"work_date", "2026-03-05"}})),
            "5 Mar · Mixing · 1 h at " + PriceFormatter::format(10));
  const WorkOrder order = WorkOrder::fromJson(
      {{"inputs", json::array({{{"product_name", "Flour"}, {"variance", 0.0004}, {"stock_unit", "kg"}},
                               {{"product_name", "Sugar"}, {"variance", -1.25}, {"stock_unit", "kg"}},
                               {{"product_name", "Salt"}, {"variance", 0.5}, {"stock_unit", "g"}}})}});
  // The 0.0004 of flour is too small to report. The flag is true where more was used than the bill
  // of materials asks for, and the text then carries a plus sign.
  EXPECT_EQ(varianceLines(order), (std::vector<VarianceLine>{{"Sugar: -1.25 kg against the bill of materials", false},
                                                            {"Salt: +0.5 g against the bill of materials", true}}));
}

TEST(WorkOrderRules, FinishChecksAndCosts) {
  // Flour uses 10.0004 of 10 on hand, which passes as a rounding difference, while 10.001 below
  // does not. Water does not track stock, so using 50 with none on hand is no shortage.
  const std::vector<FinishInputRow> rows{{.product = 1, .name = "Flour", .unitCost = 2, .onHand = 10, .used = "10.0004"},
                                         {.product = 2, .name = "Water", .unitCost = 0, .onHand = 0, .tracksStock = false, .used = "50"}};
  EXPECT_EQ(finishProblem(10, 0, rows), std::nullopt);
  EXPECT_EQ(finishProblem(-1, 0, rows), "Enter how many good units came out (0 if none).");
  std::vector<FinishInputRow> over = rows;
  over[0].used = "10.001";
  over.push_back({.product = 3, .name = "Yeast", .onHand = 0, .used = "1"});
  // All short products are named in one message, in the order of their rows.
  EXPECT_EQ(finishProblem(10, 0, over), "Not enough in stock: Flour, Yeast.");
  // Typed text that does not read is refused, never finished as 0.
  EXPECT_EQ(finishProblem(std::nullopt, 0, rows), "Enter how many good units came out (0 if none).");
  EXPECT_EQ(finishProblem(10, std::nullopt, rows), "Enter how many good units came out (0 if none).");
  std::vector<FinishInputRow> unreadable = rows;
  // Water is exempt from the stock check, yet its amount must still be readable.
  unreadable[1].used = "fifty";
  EXPECT_EQ(finishProblem(10, 0, unreadable), "Enter how much Water was used.");

  const WorkOrder order = WorkOrder::fromJson({{"labour", json::array({{{"hours", 2}, {"cost", 40}}})}});
  const FactorySettings settings{.overheadPerLabourHour = 50, .overheadPerUnit = 3};
  // Overhead is 2 labour hours at 50 plus 10 units at 3, which makes 130. Materials are 10 at 2,
  // so 20. With 40 for labour the total is 190, or 19 for each of the 10 good units.
  const FinishCosts costs = finishCosts(order, {{.unitCost = 2, .used = "10"}}, 10, settings);
  EXPECT_DOUBLE_EQ(costs.overhead, 130);
  EXPECT_DOUBLE_EQ(costs.materials, 20);
  EXPECT_DOUBLE_EQ(*costs.eachGoodUnit, 19);
  // With no good units there is nothing to divide by, so the unit cost is absent; missing settings
  // are accepted as well.
  EXPECT_EQ(finishCosts(order, {}, 0, std::nullopt).eachGoodUnit, std::nullopt);
  EXPECT_EQ(qty(2.0001), "2");
  EXPECT_EQ(qty(0.1004), "0.1");
}

// A two-stage order the server steps as the page asks.
class WorkOrderPageTest : public LoopbackScreenTest {
 protected:
  // The rights are a parameter so that a derived fixture can open the same page for another user.
  // The formatter is shared by all tests, so it is set afresh before each one.
  explicit WorkOrderPageTest(const std::vector<std::string>& rights = {"change_productionbatch"}) : LoopbackScreenTest(rights) {
    PriceFormatter::configure();
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      // The lock covers the whole handler, because the test body reads and changes the same order,
      // flags and record.
      std::lock_guard lock(mutex);
      const std::string base = "/api/production/work-orders/5/";
      // Writes are recorded before any answer is chosen, so an attempt answered with an error
      // counts too. A request without a body leaves a trailing space in its entry.
      if (req.method != "GET") sent.push_back(req.method + " " + req.path + " " + req.body);
      if (req.path == base && req.method == "GET") return answer(res, 200, order);
      // Starting the first stage also moves the order itself from planned to in_progress.
      if (req.path == base + "stages/1/start/") {
        order["stages"][0]["status"] = "in_progress";
        order["status"] = "in_progress";
      }
      if (req.path == base + "stages/1/done/") order["stages"][0]["status"] = "done";
      if (req.path == base + "stages/2/start/") order["stages"][1]["status"] = "in_progress";
      if (req.path == base + "stages/2/done/") order["stages"][1]["status"] = "done";
      if (req.path == base + "labour/") {
        // One booking per key, as the server keeps them; `loseLabour` answers the first with a gateway time-out.
        const std::string key = req.get_header_value("X-Idempotency-Key");
        // The insertion succeeds once per key, so a repeated key adds no second labour line but
        // still gets an answer.
        if (bookedKeys.insert(key).second) {
          const json booked = json::parse(req.body);
          // The key is already in the set here, so the first booking gets id 7 + 1 = 8, the number
          // the tests look for. The hours arrive as text; rate and cost are fixed whatever was
          // booked.
          order["labour"].push_back({{"id", 7 + static_cast<int>(bookedKeys.size())}, {"worker_name", booked.value("worker_name", "")},
                                     {"hours", std::stod(booked.value("hours", "0"))}, {"rate", 10}, {"cost", 25}});
        }
        // This comes after the booking is stored, so the time is recorded although the page sees a
        // failure. Clearing the flag lets the next attempt through.
        if (loseLabour) {
          loseLabour = false;
          return answer(res, 504, json{{"detail", "Gateway Timeout"}});
        }
      }
      if (req.path == "/api/warehouse/stock-items/") {
        const json line{{"id", 740}, {"warehouse", 1}, {"warehouse_name", "Main"}, {"product", 40}, {"product_name", "Bread"},
                        {"quantity_on_hand", breadOnHand}, {"quantity_reserved", 0}, {"quantity_available", breadOnHand}};
        return answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({line})}});
      }
      if (req.path == base + "finish/") {
        // The stock must be raised before the status changes, since the old status is what keeps a
        // repeated finish from adding another 10.
        if (order["status"] != "completed") breadOnHand += 10;
        order["status"] = "completed";
        order["actual_quantity"] = 10;
        order["unit_cost"] = 4.5;
      }
      if (req.path == base + "cancel/") order["status"] = "cancelled";
      // Every order path not answered above ends here, after its change was applied, so the page
      // receives the updated order.
      if (req.path.rfind(base, 0) == 0) return answer(res, 200, order);
      if (req.path == "/api/production/recipes/7/standard/") {
        // The recipe number matches the one in the order. The flour amount comes from a member so
        // a test can set it, and 20 on hand is enough for the amounts used.
        return answer(res, 200, {{"inputs", json::array({{{"product", 31}, {"product_name", "Flour"}, {"quantity", standardFlour}, {"unit_label", "kg"},
                                                           {"on_hand", 20}, {"unit_cost", 2}}})}});
      }
      if (req.path == "/api/production/manufacturing/workers/") return answer(res, 200, json::array());
      if (req.path == "/api/production/manufacturing/settings/") return answer(res, 200, json::object());
      // Other lists the page may ask for come back empty.
      return answer(res, 200, json::array());
    };
    // One handler serves all three methods and tells them apart itself where it matters.
    server.get(".*", reply);
    server.post(".*", reply);
    server.del(".*", reply);
  }
  // The screen is ended in the destructor body, while the members that the handler uses still
  // exist.
  ~WorkOrderPageTest() override { endScreen(); }

  // The builder passes a fixed id of 5 and ignores the one in the path, so both must agree with
  // the path the server answers on. A test that needs another starting order changes it before
  // calling this.
  void show() {
    startRouter({Route{.path = "/verticals/manufacturing/work-orders/:id", .builder = [](const router::RouteState&) -> ui::Node {
                   return ui::view<WorkOrderScreen>(WorkOrderScreenProps{.id = 5});
                 }}},
                "/verticals/manufacturing/work-orders/5");
  }
  // A copy is returned under the lock, so a test can compare it while further requests come in. A
  // caller must not already hold the mutex.
  std::vector<std::string> writes() {
    std::lock_guard lock(mutex);
    return sent;
  }
  bool finishReads(const char* label) {
    // The button may not be there yet while the page loads, so its presence is checked before its
    // label is read.
    return pumpUntil([&] { return tester.exists(find::key("order-finish")) && tester.one(find::key("order-finish")).node().as<ui::Button>().label == label; });
  }

  std::mutex mutex;
  json order{{"id", 5},       {"recipe", 7},          {"number", "WO-0005"}, {"product_name", "Bread"}, {"unit", "loaves"},
             {"status", "planned"}, {"planned_quantity", 10}, {"stages", json::array({stageJson(1, ""), stageJson(2, "")})},
             {"labour", json::array()}};
  std::vector<std::string> sent;
  std::set<std::string> bookedKeys;
  bool loseLabour = false;
  double standardFlour = 4;
  double breadOnHand = 0;  // the server's stock line of what the order makes
};

TEST_F(WorkOrderPageTest, StepsThroughItsStagesBooksTimeAndFinishesIntoTheResult) {
  show();
  ASSERT_TRUE(waitFor(find::key("stage-start-1"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Flour")));
  // One stage is offered at a time; the second gets its button after the first is done.
  EXPECT_FALSE(tester.exists(find::key("stage-start-2")));
  ASSERT_TRUE(finishReads("Finish the stages first"));
  EXPECT_FALSE(tester.one(find::key("order-finish")).node().as<ui::Button>().enabled);

  // Each key appears once the answer to the previous tap has reached the page, so the waits keep
  // the four requests in order.
  for (const char* step : {"stage-start-1", "stage-done-1", "stage-start-2", "stage-done-2"}) {
    ASSERT_TRUE(waitFor(find::key(step))) << step << ": " << shownTexts();
    tester.tap(find::key(step));
  }
  ASSERT_TRUE(finishReads("Finish")) << shownTexts();

  tester.tap(find::key("order-book"));
  ASSERT_TRUE(waitFor(find::key("labour-hours")));
  // The spaces around the name must be gone from the body compared at the end.
  tester.enterText(find::key("labour-name"), " Ruth ");
  tester.enterText(find::key("labour-hours"), "2.5");
  tester.tap(find::key("labour-book"));
  ASSERT_TRUE(waitFor(find::text("Time booked"))) << shownTexts();
  // The id is the server's, so this line proves that the page shows the order it got back.
  ASSERT_TRUE(waitFor(find::key("labour-8")));

  tester.tap(find::key("order-finish"));
  ASSERT_TRUE(waitFor(find::key("finish-used-31"))) << shownTexts();
  // The form is scrolled down to reach its send button before the tap.
  tester.scroll(find::key("finish-form"), {0, 2000});
  tester.tap(find::key("finish-send"));
  ASSERT_TRUE(waitFor(find::text("10 loaves added to stock"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("order-result"))) << shownTexts();
  // A completed order offers no more actions, and the booked time can no longer be removed.
  EXPECT_FALSE(tester.exists(find::key("order-bottom-bar")));
  EXPECT_FALSE(tester.exists(find::key("labour-remove-8")));

  const std::string b = "/api/production/work-orders/5/";
  // The full list is compared, so a repeated or additional write fails as well. The finish form
  // was sent as offered: the planned 10 and the standard 4 of flour, both as text with a decimal.
  const std::vector<std::string> expected{"POST " + b + "stages/1/start/ ", "POST " + b + "stages/1/done/ ", "POST " + b + "stages/2/start/ ",
                                          "POST " + b + "stages/2/done/ ", "POST " + b + R"(labour/ {"hours":"2.5","worker_name":"Ruth"})",
                                          "POST " + b + R"(finish/ {"good":"10.0","inputs":[{"product":31,"quantity":"4.0"}],"rejected":"0.0"})"};
  EXPECT_EQ(writes(), expected);
}

// A finished order's output shows in the stock lines open elsewhere, as the server holds it.
TEST_F(WorkOrderPageTest, AFinishedOrdersOutputShowsInTheOpenStockLines) {
  // The order is prepared before the page opens, so its first load already finds all stages done
  // and offers the finish.
  for (auto& stage : order["stages"]) stage["status"] = "done";
  order["status"] = "in_progress";
  show();
  testsupport::OpenStockLines stock(providers());
  const auto bread = [&stock] { return stock.onHand(40); };
  // The lines must have loaded with 0 before the finish. Otherwise a first load afterwards would
  // show 10 by itself and prove nothing about the refresh.
  ASSERT_TRUE(pumpUntil([&] { return bread() == 0.0; })) << "the stock lines never loaded";
  ASSERT_TRUE(finishReads("Finish")) << shownTexts();
  tester.tap(find::key("order-finish"));
  ASSERT_TRUE(waitFor(find::key("finish-used-31"))) << shownTexts();
  tester.scroll(find::key("finish-form"), {0, 2000});
  tester.tap(find::key("finish-send"));
  ASSERT_TRUE(waitFor(find::text("10 loaves added to stock"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return bread() == 10.0; })) << "the stock lines still show the stock before the finish";
}

// In a business that writes decimals with a comma, the finish form offers the planned 12,5 and the standard
// 2,5 of flour as it writes them, and sends them unchanged as the numbers they are.
TEST_F(WorkOrderPageTest, TheFinishFormOffersItsFiguresInTheBusinessesDecimals) {
  PriceFormatter::configure({.thousandsSeparator = " ", .decimalSeparator = ","});
  {
    // The block releases the lock before the page opens, as the handler needs the same mutex to
    // answer.
    std::lock_guard lock(mutex);
    order["status"] = "in_progress";
    order["planned_quantity"] = 12.5;
    order["stages"] = json::array({stageJson(1, "done"), stageJson(2, "done")});
    standardFlour = 2.5;
  }
  show();
  ASSERT_TRUE(finishReads("Finish")) << shownTexts();
  tester.tap(find::key("order-finish"));
  ASSERT_TRUE(waitFor(find::key("finish-used-31"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("12,5").inside(find::key("finish-good")))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("2,5").inside(find::key("finish-used-31")))) << shownTexts();
  tester.scroll(find::key("finish-form"), {0, 2000});
  tester.tap(find::key("finish-send"));
  // The wait is for the request itself, since its body is what this test is about.
  ASSERT_TRUE(pumpUntil([&] { return !writes().empty(); })) << shownTexts();
  // The default format is put back here because the formatter outlives the test.
  PriceFormatter::configure();
  // The comma belongs to the display: 12,5 on the form travels as "12.5".
  EXPECT_EQ(writes().back(),
            R"(POST /api/production/work-orders/5/finish/ {"good":"12.5","inputs":[{"product":31,"quantity":"2.5"}],"rejected":"0.0"})");
}

TEST_F(WorkOrderPageTest, ABookingWhoseAnswerWasLostStaysWithItsHoursAndIsBookedOnce) {
  {
    std::lock_guard lock(mutex);
    // The server will store the first booking and then answer it with a 504.
    loseLabour = true;
  }
  show();
  ASSERT_TRUE(waitFor(find::key("stage-start-1"))) << shownTexts();
  tester.tap(find::key("order-book"));
  ASSERT_TRUE(waitFor(find::key("labour-hours")));
  tester.enterText(find::key("labour-name"), "Ruth");
  tester.enterText(find::key("labour-hours"), "9");
  tester.tap(find::key("labour-book"));
  // The dialog stays with what was typed and says the time may be booked.
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again")))
      << shownTexts();
  // The typed values are read from the fields' controllers, which shows that the dialog was not
  // rebuilt empty.
  EXPECT_EQ(tester.one(find::key("labour-hours")).node().as<ui::TextField>().controller->text(), "9");
  EXPECT_EQ(tester.one(find::key("labour-name")).node().as<ui::TextField>().controller->text(), "Ruth");
  // The second tap must carry the same idempotency key, or the server would add a labour line with
  // id 9.
  tester.tap(find::key("labour-book"));
  ASSERT_TRUE(waitFor(find::text("Time booked"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("labour-dialog")));
  ASSERT_TRUE(waitFor(find::key("labour-8")));
  EXPECT_FALSE(tester.exists(find::key("labour-9")));
  // The members are read directly under this lock; calling writes() here would try to lock the
  // same mutex again.
  std::lock_guard lock(mutex);
  EXPECT_EQ(order["labour"].size(), 1u);
  EXPECT_EQ(bookedKeys.size(), 1u);
  // Both attempts reached the server, yet they left one key and one labour line.
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(WorkOrderPageTest, CancelAsksFirstAndThenShowsTheCancelledOrder) {
  show();
  ASSERT_TRUE(waitFor(find::key("stage-start-1")));
  tester.tap(find::tooltip("More"));
  ASSERT_TRUE(waitFor(find::text("Cancel the work order")));
  tester.tap(find::text("Cancel the work order"));
  ASSERT_TRUE(waitFor(find::key("order-cancel-keep")));
  tester.tap(find::key("order-cancel-keep"));
  // The pause gives a request sent by mistake time to arrive before the record is checked for
  // being empty.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(writes().empty());
  tester.tap(find::tooltip("More"));
  ASSERT_TRUE(waitFor(find::text("Cancel the work order")));
  tester.tap(find::text("Cancel the work order"));
  ASSERT_TRUE(waitFor(find::key("order-cancel-confirm")));
  tester.tap(find::key("order-cancel-confirm"));
  ASSERT_TRUE(waitFor(find::text("Cancelled"))) << shownTexts();
  // Just the confirmed attempt was sent, with no body, hence the trailing space.
  EXPECT_EQ(writes(), (std::vector<std::string>{"POST /api/production/work-orders/5/cancel/ "}));
  // The reloaded order, which may land after the message, is no longer open.
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("order-bottom-bar")); })) << shownTexts();
}

// Runs the same server and page with the right to view in place of the right to change.
class WorkOrderReadOnlyTest : public WorkOrderPageTest {
 protected:
  WorkOrderReadOnlyTest() : WorkOrderPageTest({"view_productionbatch"}) {}
};

TEST_F(WorkOrderReadOnlyTest, AUserWithoutTheRightSeesNoAction) {
  // With a labour entry and an unstarted stage, the order has something for each of these actions
  // to act on, so their absence comes from the rights.
  order["labour"] = json::array({{{"id", 8}, {"worker_name", "Ruth"}, {"hours", 1}, {"cost", 10}}});
  show();
  // Waiting for the entry first makes sure the page has loaded; on a page still loading, the
  // buttons would be missing anyway.
  ASSERT_TRUE(waitFor(find::key("labour-8"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("stage-1")));
  for (const char* key : {"stage-start-1", "order-bottom-bar", "labour-remove-8", "labour-book-header"}) {
    EXPECT_FALSE(tester.exists(find::key(key))) << key;
  }
}

}  // namespace
