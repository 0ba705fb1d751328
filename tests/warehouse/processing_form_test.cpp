// The processing run form on the headless tester over the real session and providers, against the loopback
// server: a run done at once with waste and extra cost, the checks in their order, a saved process and its
// scaling, a start whose answer was lost or held no run sent again under the same key, and a failed product read.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "screens/production/processing/processing_form_screen.hpp"
#include "support/losing_transport.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/open_stock_lines.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;

// Factor 1 and base unit: an amount typed in a product's own unit is already its stock quantity,
// so the tests' sums need no conversion until a pack unit is picked.
json kilograms() {
  return {{"id", 1}, {"name", "Kilogram"}, {"code", "kg"}, {"symbol", "kg"}, {"category", "weight"}, {"conversion_factor", 1},
          {"is_base_unit", true}};
}

// The stock is a parameter because the same product is served with a different figure for each
// warehouse: Maize is 40 at warehouse 3 and 0 in the list read without a warehouse. `packs` stays
// an empty array unless a pack is needed.
json productJson(int id, const std::string& name, double cost, double stock, json packs = json::array()) {
  return {{"id", id},         {"name", name},           {"cost_price", cost}, {"selling_price", 0}, {"stock_quantity", stock},
          {"is_active", true}, {"unit_details", kilograms()}, {"pack_sizes", std::move(packs)}};
}

// The line names no unit, so `quantity` counts in the product's own unit. `side` decides whether
// the line fills an input or an output, and `kind` tells a main line from a by-product.
SavedProcessLine savedLine(std::string side, std::int64_t product, double quantity, std::string kind = "main") {
  return SavedProcessLine{.side = std::move(side), .kind = std::move(kind), .product = product, .quantity = quantity};
}

// The handlers act as a small server with memory: they read and change the private fields under
// `mutex_`, and a test changes those fields only through the helpers that take the same lock.
// `losing` sits between the ApiService and the real transport, so a test can make an answer
// disappear after the server has acted on the request.
class ProcessingFormTest : public LoopbackScreenTest {
 protected:
  ProcessingFormTest() : LoopbackScreenTest({"add_product"}) {
    server.get("/api/products/", [this](const httplib::Request& request, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // The count runs down with each failed read, whichever warehouse was asked for.
      // failProducts(1) therefore fails the very next read and lets the one after it succeed.
      if (failProducts_ > 0) {
        --failProducts_;
        answer(res, 500, {{"detail", "Server error"}});
        return;
      }
      json results = json::array();
      const std::string warehouse = request.has_param("in_warehouse") ? request.get_param_value("in_warehouse") : "";
      // Each warehouse holds one product, so a product chosen from the wrong warehouse shows up as
      // a wrong stock figure. Any other warehouse id gets the empty list.
      if (warehouse == "3") {
        results = {productJson(10, "Maize", 2, 40)};
      } else if (warehouse == "4") {
        // The bag of 50 kg has unit id 20, which the scaling test selects to turn 40 kg into 0.8
        // bags.
        results = {productJson(11, "Flour", 0, 5, json::array({{{"unit_id", 20}, {"unit_name", "Bag"}, {"quantity", 50}}}))};
      } else if (warehouse.empty()) {
        // The read without a warehouse lists all three products with a stock of 0. Bran appears
        // only here, so a form that needs it in warehouse 4 has to fall back on this list.
        results = {productJson(12, "Bran", 1.5, 0), productJson(11, "Flour", 0, 0, json::array({{{"unit_id", 20}, {"unit_name", "Bag"}, {"quantity", 50}}})),
                   productJson(10, "Maize", 2, 0)};
      }
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
    server.get("/api/warehouse/processes/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      answer(res, 200, {{"count", processes_.size()}, {"next", nullptr}, {"results", processes_}});
    });
    // A start is recorded once per client key, as the server does.
    server.post("/api/warehouse/processing-runs/", [this](const httplib::Request& request, httplib::Response& res) {
      const json body = json::parse(request.body);
      std::lock_guard lock(mutex_);
      // try_emplace leaves an existing entry alone, so a repeated client key gets the id of its
      // first run back with `added` false. The first run gets id 40, the next new key 41. A body
      // without a key would be filed under the empty string.
      const auto [run, added] = runs_.try_emplace(body.value("client_key", ""), static_cast<int>(runs_.size()) + 40);
      if (added) maizeOnHand_ -= 10;  // what went in has left the source
      // This comes after the run was recorded and the stock taken, so the server holds a run that
      // the answer does not mention.
      if (withoutTheRun_ > 0) {
        --withoutTheRun_;
        answer(res, 201, {{"detail", "Created."}});
        return;
      }
      // The status depends on `finish` being present in the body, not on its value.
      answer(res, 201, {{"id", run->second}, {"status", body.contains("finish") ? "completed" : "in_progress"}});
    });
    // The line is built at each request, so a reader sees the lowered maize only if it asks again
    // after the start. Nothing is reserved, which keeps available equal to on hand.
    server.get("/api/warehouse/stock-items/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      const json line{{"id", 710}, {"warehouse", 3}, {"warehouse_name", "Store"}, {"product", 10}, {"product_name", "Maize"},
                      {"quantity_on_hand", maizeOnHand_}, {"quantity_reserved", 0}, {"quantity_available", maizeOnHand_}};
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({line})}});
    });
    // The wrapper must be in place before a screen is opened, since the requests of the form go
    // through whatever transport the ApiService holds then.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  // A destructor's body runs before the members are destroyed, so the screen is ended while the
  // mutex and the maps that the handlers reach through `this` still exist.
  ~ProcessingFormTest() override { endScreen(); }

  // A failed ASSERT in this or another helper returns from the helper only, so the test body goes
  // on after it.
  void open(ProcessingFormProps props = {}) {
    tester.setWindowSize({1280, 2400});  // the four steps at once
    // The list route is a bare "Runs" text: once it shows, the form has closed after a start.
    // `props` is captured by value because the builder may run after open() has returned.
    startRouter({router::Route<ui::Node>{.path = "/warehouse/processing",
                                         .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "Runs"}; }},
                 router::Route<ui::Node>{.path = "/warehouse/processing/new",
                                         .builder = [props](const router::RouteState&) { return ui::view<ProcessingFormScreen>(props); }}},
                "/warehouse/processing/new");
    // The type check comes first because form() needs the view to exist before loading() can be
    // asked.
    ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::type<ProcessingFormScreen>()) && !form().loading(); })) << shownTexts();
  }
  ProcessingFormScreen& form() { return tester.view<ProcessingFormScreen>(); }
  // Both waits matter. Until a warehouse has been read, productById() answers with the product of
  // the general list, whose stock here is 0 and not the 40 or 5 that the tests count on.
  void chooseWarehouses() {
    form()._setSource(3);
    ASSERT_TRUE(pumpUntil([&] { return form().lines().warehouseLoaded(3); }));
    tester.loop().await(form()._setOutput(4));
    ASSERT_TRUE(pumpUntil([&] { return form().lines().warehouseLoaded(4); }));
  }
  // The product is set directly instead of through the dropdown. It is looked up for the given
  // warehouse, so it carries that warehouse's stock. The change goes through _update() so that the
  // form reacts to it, and the pump draws the result.
  void choose(ProcessingLine& line, std::int64_t productId, std::int64_t warehouse) {
    form()._update([&] { line.product = form().lines().productById(productId, warehouse); });
    tester.pump();
  }
  // Counts every start that reached the server, repeats included, whereas runCount() counts
  // distinct client keys. Two starts with one run is what a correct second press looks like.
  std::vector<testsupport::RecordedRequest> starts() { return server.requestsTo("/api/warehouse/processing-runs/"); }
  std::size_t runCount() {
    std::lock_guard lock(mutex_);
    return runs_.size();
  }
  // Call it before open(), so that the form finds the processes when it reads them.
  void serveProcesses(json processes) {
    std::lock_guard lock(mutex_);
    processes_ = std::move(processes);
  }
  void failProducts(int times) {
    std::lock_guard lock(mutex_);
    failProducts_ = times;
  }
  // The next start is recorded and answered with a success that holds no run.
  void answerWithoutTheRun() {
    std::lock_guard lock(mutex_);
    withoutTheRun_ = 1;
  }
  // A saved process started with `unknown` making the first start's outcome unknown: the form stays filled
  // in and says the run may have been recorded; the press again goes under the same key and the server
  // holds one run.
  void startTwiceUnderOneKey(const std::function<void()>& unknown) {
    SavedProcess process{.id = 7, .name = "Maize milling", .processType = "milling", .sourceWarehouse = 3, .outputWarehouse = 4,
                         .lines = {savedLine("input", 10, 10), savedLine("output", 11, 8)}};
    open({.savedProcess = process});
    // Armed only once the form has loaded, so that it is the start whose outcome becomes unknown
    // and not one of the reads before it.
    unknown();
    tester.tap(find::key("processing-bottom-bar-button"));
    // Both halves are needed: saving() is also false before the press is handled, and a request at
    // the server does not yet mean that the form has dealt with its outcome.
    ASSERT_TRUE(pumpUntil([&] { return starts().size() == 1 && !form().saving(); })) << shownTexts();
    EXPECT_TRUE(tester.exists(find::type<ProcessingFormScreen>()));  // the form stays filled in
    EXPECT_EQ(form().inputs()[0]->amount.text(), "10");
    EXPECT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();

    pumpFor(std::chrono::seconds(6));  // the error snack bar has gone
    tester.tap(find::key("processing-bottom-bar-button"));
    ASSERT_TRUE(waitFor(find::text("Runs"))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text("Started. Finish it when it is done.")));
    const auto sent = starts();
    // Stops before sent[1] is read if the second press sent nothing.
    ASSERT_EQ(sent.size(), 2u);
    const std::string first = json::parse(sent[0].body).at("client_key");
    // The key has to survive the failed attempt. With a new key the server would record a second
    // run and take the maize twice. Body and header must carry the same key.
    EXPECT_EQ(json::parse(sent[1].body).at("client_key"), first);
    EXPECT_EQ(sent[1].headers.find("X-Idempotency-Key")->second, first);
    EXPECT_EQ(runCount(), 1u);
    EXPECT_EQ(json::parse(sent[1].body).at("process_id"), 7);
  }

  // Shared with the ApiService, which uses it as its transport. A test sets `losesNext` on it just
  // before the request whose answer should vanish.
  std::shared_ptr<testsupport::LosingTransport> losing;

 private:
  // Guards all the fields below, which the handlers and the test body both use.
  std::mutex mutex_;
  // Client key to run id. Its size is the number of runs the server believes it has.
  std::map<std::string, int> runs_;
  int failProducts_ = 0;
  int withoutTheRun_ = 0;
  double maizeOnHand_ = 40;  // the server's stock line of the maize at the source
  json processes_ = json::array();
};

}  // namespace

TEST_F(ProcessingFormTest, ARunDoneAtOnceWithWasteAndExtraCost) {
  open();
  EXPECT_TRUE(tester.exists(find::text("New batch")));
  chooseWarehouses();
  choose(*form().inputs()[0], 10, 3);
  tester.enterText(find::key("processing-input-0-amount"), "10");
  EXPECT_TRUE(tester.exists(find::text("40 kg here at MK 2.00 per kg"))) << shownTexts();
  choose(*form().outputs()[0], 11, 4);
  EXPECT_TRUE(tester.exists(find::text("Adds to 5 kg already here")));
  tester.enterText(find::key("processing-output-0-amount"), "8");
  // "Done" is chosen before the extra cost and the waste are filled in, and it is what puts
  // `finish` into the body sent.
  tester.tap(find::text("Done"));
  tester.pump();
  tester.enterText(find::key("processing-extra-cost"), "5");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("Flour: about MK 3.13 per kg"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("10 kg in → 8 kg out (80%) · 2 kg lost in the process")));
  tester.tap(find::key("processing-add-waste"));
  tester.pump();
  // The waste takes the input's own product, so it is valued at that product's cost: 1 kg at 2.00
  // gives the 2.00 written off.
  form()._update([&] { form().lines().wasteLines[0]->product = form().inputs()[0]->product; });
  tester.enterText(find::key("processing-waste-0-amount"), "1");
  tester.enterText(find::key("processing-extra-cost-note"), " Firewood ");
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("MK 2.00 written off"))) << shownTexts();
  // Saving as a process is on from the start in a new batch, which is why a name is demanded
  // although the test never ticked the box.
  EXPECT_TRUE(tester.exists(find::text("Name the process to save it, or untick \"Save as a process\".")));
  tester.enterText(find::key("processing-name"), " Maize milling ");
  tester.pump();
  EXPECT_FALSE(form()._problem());

  tester.tap(find::key("processing-bottom-bar-button"));
  ASSERT_TRUE(waitFor(find::text("Runs"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Saved. Stock is updated.")));
  ASSERT_EQ(starts().size(), 1u);
  const json sent = json::parse(starts()[0].body);
  const std::string key = sent.at("client_key");
  EXPECT_FALSE(key.empty());
  EXPECT_EQ(starts()[0].headers.find("X-Idempotency-Key")->second, key);
  // The whole body is compared, so an unexpected field fails as surely as a missing one. Only the
  // key is copied from what was sent, since it is made at run time. The padded name and note must
  // arrive trimmed. The additional pair of braces around each line makes an array holding one
  // object.
  json expected = {{"name", "Maize milling"},
                   {"process_type", "drying"},
                   {"cost_split", "quantity"},
                   {"source_warehouse_id", 3},
                   {"output_warehouse_id", 4},
                   {"inputs", {{{"product_id", 10}, {"quantity", 10.0}, {"kind", "main"}}}},
                   {"outputs", {{{"product_id", 11}, {"quantity", 8.0}, {"kind", "main"}}}},
                   {"save_as_process", true},
                   {"notes", ""},
                   {"client_key", key},
                   {"finish", true},
                   {"waste", {{{"product_id", 10}, {"quantity", 1.0}, {"kind", "main"}}}},
                   {"extra_cost", 5.0},
                   {"extra_cost_note", "Firewood"}};
  EXPECT_EQ(sent, expected) << sent.dump();
}

// _problem() reports only the first check that fails, so each step mends one fault to uncover the
// next. Moving a check in the form changes which message appears here.
TEST_F(ProcessingFormTest, ChecksComeInTheirOrder) {
  open();
  auto& f = form();
  const auto problem = [&] { return f._problem().value_or("none"); };
  EXPECT_EQ(problem(), "Choose where it is taken from.");
  chooseWarehouses();
  EXPECT_EQ(problem(), "Add what goes in.");
  choose(*f.inputs()[0], 10, 3);
  EXPECT_EQ(problem(), "Enter how much Maize goes in.");
  // Half a kilogram above the 40 in stock is refused, while exactly 40 passes in the next step.
  f.inputs()[0]->amount.setText("40.5");
  EXPECT_EQ(problem(), "Only 40 kg of Maize is there.");
  f.inputs()[0]->amount.setText("40");
  // Stock is checked line by line: 40 and 0.5 each fit into the 40 on hand, although together they
  // do not. The repeated product is what gets reported.
  f._update([&] { f.inputs().push_back(std::make_unique<ProcessingLine>("main", f.lines().productById(10, 3))); });
  f.inputs()[1]->amount.setText("0.5");
  EXPECT_EQ(problem(), "Each product can go in only once.");  // only after both passed their amounts and stock
  f._update([&] { f.inputs().pop_back(); });
  // Maize is not held in warehouse 4, so this lookup gives a copy with a stock of 0. It must still
  // count as the product that goes in.
  f._update([&] { f.outputs()[0]->product = f.lines().productById(10, 4); });
  EXPECT_EQ(problem(), "Maize goes in - what comes out must be a different product.");
  f._update([&] {
    f.outputs()[0]->product = f.lines().productById(11, 4);
    // A different kind does not make it a different product: flour as main output and again as
    // by-product is still a duplicate.
    f.outputs().push_back(std::make_unique<ProcessingLine>("by_product", f.lines().productById(11, 4)));
  });
  EXPECT_EQ(problem(), "Each product can come out only once.");
  f._update([&] { f.outputs().pop_back(); });
  f.outputs()[0]->amount.setText("lots");
  EXPECT_EQ(problem(), "Enter the amount of Flour as a number.");  // never sent as 0
  // An empty amount differs from an unreadable one. It is reported only when the run is done at
  // once, and accepted while it is still processing.
  f.outputs()[0]->amount.clear();
  tester.tap(find::text("Done"));
  tester.pump();
  EXPECT_EQ(problem(), "Enter how much came out.");
  tester.tap(find::text("Still processing"));
  tester.pump();
  EXPECT_EQ(problem(), "Name the process to save it, or untick \"Save as a process\".");
  tester.tap(find::key("processing-save-as-process"));
  tester.pump();
  EXPECT_EQ(problem(), "none");  // still processing: the outputs may go without amounts
  EXPECT_EQ(f._start().outputs.at(0).quantity, 0);

  f._setSource(std::nullopt);
  tester.pump();
  EXPECT_FALSE(f.inputs()[0]->product);  // another source clears the inputs' products
  EXPECT_EQ(problem(), "Choose where it is taken from.");
}

// Outputs follow the first input in proportion to the saved amounts. At 50 of the saved 100 kg, 80
// becomes 40 and 15 becomes 7.5. At 20 kg the flour is 16 kg, which is 0.32 of a 50 kg bag.
TEST_F(ProcessingFormTest, ASavedProcessScalesTheUntouchedOutputs) {
  SavedProcess process{.id = 7, .name = "Maize milling", .processType = "smoking", .costSplit = "value",
                       .sourceWarehouse = 3, .outputWarehouse = 4,
                       .lines = {savedLine("input", 10, 100), savedLine("output", 11, 80), savedLine("output", 12, 15, "by_product")}};
  open({.savedProcess = process});
  auto& f = form();
  EXPECT_TRUE(tester.exists(find::text("Maize milling")));
  EXPECT_TRUE(tester.exists(find::text("From the saved process Maize milling")));
  // A form opened from a saved process offers neither the choice of another one nor saving it
  // again.
  EXPECT_FALSE(tester.exists(find::key("processing-saved-process")));
  EXPECT_FALSE(tester.exists(find::key("processing-save-as-process")));
  ASSERT_EQ(f.outputs().size(), 2u);
  EXPECT_EQ(f.outputs()[1]->kind, "by_product");
  EXPECT_EQ(f.outputs()[1]->product->stockQuantity, 0);  // not stocked in the output warehouse yet

  tester.enterText(find::key("processing-input-0-amount"), "50");
  tester.pump();
  EXPECT_EQ(f.outputs()[0]->amount.text(), "40");
  EXPECT_EQ(f.outputs()[1]->amount.text(), "7.5");
  // Changing the unit converts an amount that was filled in by scaling: the same 40 kg now reads
  // 0.8 bags.
  f._update([&] { f.outputs()[0]->unitId = 20; });  // the 50 kg bag
  EXPECT_EQ(f.outputs()[0]->amount.text(), "0.8");
  tester.enterText(find::key("processing-output-1-amount"), "9");
  tester.enterText(find::key("processing-input-0-amount"), "20");
  tester.pump();
  EXPECT_EQ(f.outputs()[0]->amount.text(), "0.32");
  EXPECT_EQ(f.outputs()[1]->amount.text(), "9");  // typed by hand: no longer follows

  const ProcessingStart start = f._start();
  EXPECT_EQ(start.processId, 7);
  // "smoking" is not kept as the type, and the start goes out as "other". The cost split is passed
  // on as saved.
  EXPECT_EQ(start.processType, "other");
  EXPECT_EQ(start.costSplit, "value");
  EXPECT_FALSE(start.saveAsProcess);
}

// Under a business that writes "1 234,5" a saved process fills its amounts in that form, so 1500 is
// "1500" (never "1,500", which reads 1.5 there) and the run starts with the saved amounts.
TEST_F(ProcessingFormTest, ASavedProcessFillsItsAmountsInUnderTheBusinesssSeparators) {
  // Has to be in force before open(), because the amounts are written as text while the form
  // loads. It ends with the test's scope.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  SavedProcess process{.id = 7, .name = "Maize milling", .processType = "smoking", .costSplit = "value",
                       .sourceWarehouse = 3, .outputWarehouse = 4,
                       .lines = {savedLine("input", 10, 1500), savedLine("output", 11, 1200.5)}};
  open({.savedProcess = process});
  auto& f = form();
  ASSERT_EQ(f.inputs().size(), 1u);
  EXPECT_EQ(f.inputs()[0]->amount.text(), "1500");
  EXPECT_EQ(f.outputs()[0]->amount.text(), "1200,5");
  // _start() reads the amounts back from their text, so this closes the circle from number to text
  // to number. It only builds the request: 1500 is far above the 40 in stock, and that is for
  // _problem() to report.
  const ProcessingStart start = f._start();
  ASSERT_EQ(start.inputs.size(), 1u);
  EXPECT_EQ(start.inputs[0].quantity, 1500);
  ASSERT_EQ(start.outputs.size(), 1u);
  EXPECT_EQ(start.outputs[0].quantity, 1200.5);
}

// Choosing "A new way" cuts the link to the saved process but keeps what it filled in: the name,
// type, warehouse and amounts stay. The process id goes, and the batch is once more offered for
// saving as a process.
TEST_F(ProcessingFormTest, ANewWayAfterASavedProcessKeepsTheForm) {
  serveProcesses(json::array({{{"id", 7}, {"name", "Maize milling"}, {"process_type", "milling"}, {"source_warehouse", 3},
                               {"output_warehouse", 4},
                               {"lines", {{{"side", "input"}, {"product", 10}, {"quantity", 10}},
                                          {{"side", "output"}, {"product", 11}, {"quantity", 8}}}}}}));
  open();
  ASSERT_TRUE(waitFor(find::key("processing-saved-process"))) << shownTexts();
  tester.tap(find::key("processing-saved-process").last());
  ASSERT_TRUE(waitFor(find::text("Maize milling")));
  tester.tap(find::text("Maize milling"));
  ASSERT_TRUE(pumpUntil([&] { return form().appliedProcess().has_value(); })) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("processing-save-as-process")));
  EXPECT_EQ(form()._start().processId, 7);

  tester.tap(find::key("processing-saved-process").last());
  ASSERT_TRUE(waitFor(find::text("A new way")));
  tester.tap(find::text("A new way"));
  ASSERT_TRUE(pumpUntil([&] { return !form().appliedProcess(); }));
  const ProcessingStart start = form()._start();
  EXPECT_FALSE(start.processId);
  EXPECT_EQ(start.name, "Maize milling");
  EXPECT_EQ(start.processType, "milling");
  EXPECT_EQ(start.sourceWarehouseId, 3);
  ASSERT_EQ(start.inputs.size(), 1u);
  EXPECT_EQ(start.inputs[0].quantity, 10);
  EXPECT_TRUE(start.saveAsProcess);
  EXPECT_TRUE(waitFor(find::key("processing-save-as-process")));
}

TEST_F(ProcessingFormTest, AStartWhoseAnswerWasLostIsSentAgainUnderItsKey) {
  startTwiceUnderOneKey([this] { losing->losesNext = 1; });
}

// A start answered {"detail": "Created."} is no run to close the form on.
TEST_F(ProcessingFormTest, AStartAnsweredWithoutItsRunIsSentAgainUnderItsKey) {
  // Here the answer does arrive, and with a success status. The form must treat it like a lost
  // one, because nothing in it proves which run was recorded.
  startTwiceUnderOneKey([this] { answerWithoutTheRun(); });
}

// A run started with the stock lines open elsewhere: they show the server's stock after it, also after a
// start whose answer was lost (the server took it).
TEST_F(ProcessingFormTest, AStartedRunShowsInTheOpenStockLinesAlsoWhenItsAnswerWasLost) {
  SavedProcess process{.id = 7, .name = "Maize milling", .processType = "milling", .sourceWarehouse = 3, .outputWarehouse = 4,
                       .lines = {savedLine("input", 10, 10), savedLine("output", 11, 8)}};
  open({.savedProcess = process});
  testsupport::OpenStockLines stock(providers());
  const auto maize = [&stock] { return stock.onHand(10); };
  // Waiting for 40 first ensures that the stock lines were read before the start, so the later 30
  // can only come from reading them again.
  ASSERT_TRUE(pumpUntil([&] { return maize() == 40.0; })) << "the stock lines never loaded";
  losing->losesNext = 1;
  tester.tap(find::key("processing-bottom-bar-button"));
  ASSERT_TRUE(pumpUntil([&] { return starts().size() == 1 && !form().saving(); })) << shownTexts();
  // The server takes a fixed 10 off for a new run, which matches the saved input of 10 kg: 40 - 10
  // = 30.
  EXPECT_TRUE(pumpUntil([&] { return maize() == 30.0; })) << "the stock lines still show the maize before the lost start";
}

// Starts the router itself instead of calling open(), since the first thing to wait for is the
// retry button and not a loaded form.
TEST_F(ProcessingFormTest, AFailedProductReadOffersTryAgain) {
  failProducts(1);
  startRouter({router::Route<ui::Node>{.path = "/warehouse/processing/new",
                                       .builder = [](const router::RouteState&) { return ui::view<ProcessingFormScreen>(); }}},
              "/warehouse/processing/new");
  ASSERT_TRUE(waitFor(find::key("processing-form-retry"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Try again")));
  tester.tap(find::key("processing-form-retry"));
  ASSERT_TRUE(waitFor(find::text("1. Process"))) << shownTexts();
  // Only one failure was set up, so the second read succeeds and brings the three products of the
  // list without a warehouse.
  EXPECT_EQ(form().lines().allProducts.size(), 3u);
}
