// The processing pages: a run's JSON to its card's lines, a saved process to its subtitle lines, the finish
// page's lines and waste to its problem or body; then the runs page on the headless tester against the
// loopback server: its two groups and the actions by right, a cancel asked first and sent again after a 503
// under one key (the runs read again), and the saved processes started into the form and removed after a question.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <optional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/production/processing/processing_finish_screen.hpp"
#include "screens/production/processing/processing_screen.hpp"
#include "screens/production/processing/saved_processes_screen.hpp"
#include "support/losing_transport.hpp"
#include "support/open_stock_lines.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Builds one row of a run's inputs, outputs or waste. The keys of `extra` are laid over the name,
// so a `product_name` in `extra` would replace `name`, and without `extra` the row holds the name
// alone.
json line(const char* name, json extra = json::object()) {
  json row{{"product_name", name}};
  row.update(extra);
  return row;
}

// Each case compares the whole card at once. A field its initialiser leaves out, such as `waste`
// or `balance` in the second case, is expected at its default, so a new line on the card fails
// here until the cases name it.
TEST(ProcessingRunCard, LinesOfARunByItsState) {
  PriceFormatter::configure();
  // The expected money texts come from the same formatter, set up just before. The cases therefore
  // check where an amount stands and not how the currency is written.
  const auto money = [](double value) { return PriceFormatter::format(value); };
  struct Case {
    const char* name;
    json run;
    ProcessingRunCardText card;
  };
  // What the cases share. The input cost of 100 is the first amount of the cost line in each of
  // them; a key that a case names itself wins over the one here.
  const json base{{"id", 4}, {"run_number", "PR-0004"}, {"status_label", "Completed"}, {"process_type_label", "Drying"},
                  {"source_warehouse_name", "Main"}, {"output_warehouse_name", "Main"}, {"input_cost", 100}};
  // Works on a copy of `base`, so one case cannot leak into the next. `update` replaces whole
  // top-level keys: a case that gives `inputs` gives the full list.
  const auto with = [&](json extra) {
    json run = base;
    run.update(extra);
    return run;
  };
  // In the first case 100 in, 25 out and 4 of waste leave 71 lost, and 25 of 100 is the 25%. Peel
  // has a quantity and a cost of 0, so its cost is shown, per "unit" because it names no product
  // unit; Seeds has quantity 0 and shows no cost. A single `line(...)` in its own braces becomes
  // an array of one, because it is not a list of key and value pairs.
  const std::vector<Case> cases{
      {"a completed run: unit costs on lines with a quantity, waste, balance and processing costs",
       with({{"status", "completed"},
             {"started_at", "2026-03-05T10:00:00Z"},
             {"inputs", {line("Mango", {{"display", "100 kg"}, {"quantity", 100}, {"unit_cost", 1}, {"product_unit", "kg"}})}},
             {"outputs", {line("Dried mango", {{"display", "20 kg"}, {"quantity", 20}, {"unit_cost", 6.5}, {"product_unit", "kg"}}),
                          line("Peel", {{"display", "5 kg"}, {"quantity", 5}, {"unit_cost", 0}, {"kind", "by_product"}}),
                          line("Seeds", {{"display", "0"}, {"quantity", 0}})}},
             {"waste", {line("Mango", {{"display", "3 kg"}}), line("Mango skin", {{"display", "1 kg"}})}},
             {"waste_cost", 4},
             {"mass_balance", {{"unit", "kg"}, {"input", 100}, {"output", 25}, {"waste", 4}, {"process_loss", 71}, {"yield_percent", 25}}},
             {"extra_cost", 30},
             {"notes", "Sunny day"}}),
       {.title = "Mango → Dried mango, Peel, Seeds",
        .status = "Completed",
        .facts = "Drying · PR-0004 · 5 Mar 2026 · Main → Main",
        .inputs = {"100 kg Mango · " + money(1) + " per kg"},
        .outCaption = "Out",
        .outputs = {"20 kg Dried mango · " + money(6.5) + " per kg", "5 kg Peel (by-product) · " + money(0) + " per unit", "0 Seeds"},
        .waste = "Thrown away: 3 kg Mango, 1 kg Mango skin (" + money(4) + " written off)",
        .balance = "100 kg in → 25 kg out (25%) · 4 kg thrown away · 71 kg lost in the process",
        .cost = "Cost " + money(100) + " + " + money(30) + " processing costs",
        .notes = "Sunny day"}},
      {"in progress: expected amounts, no unit costs, no balance; no start time leaves the date out",
       with({{"status", "in_progress"}, {"status_label", "Being processed"}, {"process_name", "Mango drying"},
             {"inputs", {line("Mango", {{"display", "50 kg"}, {"quantity", 50}, {"unit_cost", 1}})}},
             {"outputs", {line("Dried mango", {{"expected_display", "10 kg"}}), line("Peel", {{"kind", "by_product"}})}},
             {"mass_balance", {{"unit", "kg"}, {"input", 50}}},
             {"extra_cost", 12}, {"extra_cost_note", "gas"}, {"output_warehouse_name", "Store"}}),
       {.title = "Mango drying",
        .status = "Being processed",
        .facts = "Drying · PR-0004 · Main → Store",
        .inputs = {"50 kg Mango"},
        .outCaption = "Expected out",
        .outputs = {"about 10 kg Dried mango", "Peel (by-product)"},
        .cost = "Cost " + money(100) + " + " + money(12) + " gas"}},
      {"completed without outputs: nothing usable; the warehouse pair stays without names",
       with({{"status", "completed"}, {"process_type_label", ""}, {"run_number", ""}, {"source_warehouse_name", ""},
             {"output_warehouse_name", ""}, {"inputs", {line("Mango", {{"display", "5 kg"}})}}}),
       {.title = "Mango", .status = "Completed", .facts = " → ", .inputs = {"5 kg Mango"}, .outCaption = "Out",
        .outputs = {"Nothing usable"}, .cost = "Cost " + money(100)}},
  };
  // `EXPECT_EQ` lets the remaining cases run after one fails, and the name in the message tells
  // which one it was. The JSON goes through `ProcessingRun::fromJson`, so the reading of the keys
  // is tested together with the texts.
  for (const Case& c : cases) {
    EXPECT_EQ(processingRunCardText(ProcessingRun::fromJson(c.run)), c.card) << c.name;
  }
}

// The subtitle is compared as a list of lines, so their order and their number count too: a count
// of batches that should be absent fails the case just as a wrong text does.
TEST(SavedProcessSubtitle, LinesAndTheBatchCount) {
  // The three quantities cover the number format: 1200 gets a thousands separator, 2.5 keeps its
  // one decimal and 0.125 keeps all three. The last line also carries the kind that adds
  // "(by-product)".
  const json lines = json::array({{{"side", "input"}, {"product_name", "Maize"}, {"quantity", 1200}, {"unit_label", "kg"}},
                                  {{"side", "output"}, {"product_name", "Flour"}, {"quantity", 2.5}, {"unit_label", "bag"}},
                                  {{"side", "output"}, {"product_name", "Bran"}, {"quantity", 0.125}, {"unit_label", "kg"}, {"kind", "by_product"}}});
  struct Case {
    json process;
    std::vector<std::string> subtitle;
  };
  // The runs go 0, 1, 2: no batch line, the singular, the plural. The second case passes only the
  // input line and the third has no `lines` key; the "In: " and "Out: " lines stay, with their
  // trailing space, when they have nothing to name.
  const std::vector<Case> cases{
      {{{"process_type_label", "Milling / grinding"}, {"lines", lines}, {"runs", 0}},
       {"Milling / grinding", "In: 1,200 kg Maize", "Out: 2.5 bag Flour, 0.125 kg Bran (by-product)"}},
      {{{"process_type_label", "Milling / grinding"}, {"lines", {lines[0]}}, {"runs", 1}},
       {"Milling / grinding", "In: 1,200 kg Maize", "Out: ", "1 batch"}},
      {{{"process_type_label", "Other"}, {"runs", 2}}, {"Other", "In: ", "Out: ", "2 batches"}},
  };
  for (const Case& c : cases) EXPECT_EQ(savedProcessSubtitle(SavedProcess::fromJson(c.process)), c.subtitle) << c.process.dump();
}

// Sets only the id and the name and leaves the other fields as `Product` makes them. The tests
// below need the id to tell products apart and the name for the problem text.
Product product(std::int64_t id, const char* name) {
  Product made;
  made.id = id;
  made.name = name;
  return made;
}

// Makes a line as a user would leave it: a product chosen or not, and the amount as raw text, so
// that the reading of the number is part of what is tested. The caller owns the line and moves it
// into a list.
std::unique_ptr<ProcessingLine> typed(std::optional<Product> chosen, const char* amount, const char* kind = "main",
                                      std::optional<std::int64_t> unitId = std::nullopt) {
  auto made = std::make_unique<ProcessingLine>(kind, std::move(chosen), unitId);
  made->amount.setText(amount);
  return made;
}

// Checks the two halves of finishing a run: first whether the typed lines give a problem, then the
// body built from such lines. Both look at the same run, with product 9 as its input and warehouse
// 2 for its output.
TEST(ProcessingFinish, LinesAndWasteGiveAProblemOrTheBody) {
  const ProcessingRun run = ProcessingRun::fromJson({{"id", 40}, {"output_warehouse", 2}, {"inputs", {{{"product", 9}, {"product_name", "Mango"}}}}});
  const Product mango = product(9, "Mango");
  const Product dried = product(11, "Dried mango");
  struct Case {
    const char* name;
    std::vector<std::tuple<std::optional<Product>, const char*>> outputs;
    std::vector<std::tuple<std::optional<Product>, const char*>> waste;
    // Empty when the lines can be sent; otherwise the exact sentence the user reads.
    std::optional<std::string> problem;
  };
  // A line counts only with both a product and an amount above 0. "Nothing typed" has a product
  // without an amount, an amount without a product and a waste of 0, so none of its three lines
  // counts. Waste of an input product is allowed, as the case with 3 of Mango shows, while the
  // same product as an output is a problem.
  const std::vector<Case> cases{
      {"an input product coming out", {{dried, "20"}, {mango, "1"}}, {}, "Mango went in - what comes out must be a different product."},
      {"one product twice", {{dried, "20"}, {dried, "1"}}, {}, "Each product can come out only once."},
      {"nothing typed", {{dried, ""}, {std::nullopt, "5"}}, {{mango, "0"}}, "Enter how much came out."},
      {"a text that is no number counts as none", {{dried, "abc"}}, {}, "Enter how much came out."},
      {"waste without a product counts as none", {{std::nullopt, ""}}, {{std::nullopt, "3"}}, "Enter how much came out."},
      {"waste alone is enough", {{std::nullopt, ""}, {dried, "0"}}, {{mango, "3"}}, std::nullopt},
      {"an output", {{dried, "20"}}, {}, std::nullopt},
  };
  // The lines are made inside the loop because a `unique_ptr` cannot be copied, and a vector
  // copies its elements out of an initialiser list. The table therefore holds only the product and
  // the text.
  for (const Case& c : cases) {
    ProcessingLineList outputs;
    ProcessingLineList waste;
    for (const auto& [chosen, amount] : c.outputs) outputs.push_back(typed(chosen, amount));
    for (const auto& [chosen, amount] : c.waste) waste.push_back(typed(chosen, amount));
    EXPECT_EQ(processingFinishProblem(run, outputs, waste), c.problem) << c.name;
  }

  // Only lines with a product and an amount above 0 go out; the run's own warehouse is not sent.
  ProcessingLines lines;
  lines.wasteLines.push_back(typed(mango, "3"));
  lines.wasteLines.push_back(typed(std::nullopt, "2"));
  // The spaces around the note are typed on purpose: the body below holds "gas" without them.
  lines.extraCostNote.setText("  gas ");
  lines.costSplit = "value";
  ProcessingLineList outputs;
  // Four outputs of which two are sent. Peel is the one with a unit, so `unit_id` appears in its
  // row only; the line without a product and the one with 0 are dropped.
  outputs.push_back(typed(dried, "20"));
  outputs.push_back(typed(product(12, "Peel"), "2.5", "by_product", 4));
  outputs.push_back(typed(std::nullopt, "7"));
  outputs.push_back(typed(product(13, "Seeds"), "0"));
  // Compares text, so the order of the keys matters as well as the values. Warehouse 2 is the
  // run's own, hence no `output_warehouse_id`. The processing costs were never typed and go as
  // 0.0, and amounts are sent as decimals, so "20" becomes 20.0.
  EXPECT_EQ(processingFinishBody(run, lines, outputs, 2).dump(),
            R"({"outputs":[{"product_id":11,"quantity":20.0,"kind":"main"},{"product_id":12,"quantity":2.5,"unit_id":4,"kind":"by_product"}],)"
            R"("waste":[{"product_id":9,"quantity":3.0,"kind":"main"}],"extra_cost":0.0,"extra_cost_note":"gas","cost_split":"value"})");
  // Untouched lines show the defaults: an empty note and a split by quantity. Building the body
  // does not ask whether the lines have a problem, so empty lists go out as empty arrays.
  ProcessingLines plain;
  plain.processingCosts.setText("12.5");
  ProcessingLineList none;
  // Warehouse 3 differs from the run's 2, so this time its id is added at the end of the body.
  EXPECT_EQ(processingFinishBody(run, plain, none, 3).dump(),
            R"({"outputs":[],"waste":[],"extra_cost":12.5,"extra_cost_note":"","cost_split":"quantity","output_warehouse_id":3})");
}

// The runs and saved processes of a business on the loopback server, which records every write.
class ProcessingPagesTest : public LoopbackScreenTest {
 protected:
  // The rights go to the base class, which lets a derived fixture open the same pages for another
  // user. The default is the right under which the pages offer their actions.
  explicit ProcessingPagesTest(const std::vector<std::string>& rights = {"manage_stock"}) : LoopbackScreenTest(rights) {
    PriceFormatter::configure();
    // Wraps the base's transport, and `ApiService` is reset to use the wrapper, so the pages'
    // requests pass through it. A test can then lose an answer by setting `losesNext`, without
    // changing the server.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    // One function answers the three methods registered below. It returns at the first branch that
    // matches, so a narrower condition has to stand before a wider one on the same path, as with
    // the two for the products.
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      // Held for the whole answer, because the handlers change `runs`, `writes`, `onHand` and the
      // failure counts, and the test's own thread reads or sets some of them.
      std::lock_guard lock(mutex);
      // Records a write before it is answered, so a cancel refused with 503 is in the list too.
      // Method, path, body and key are joined into one text: two equal entries mean the same
      // request under the same key.
      if (req.method != "GET") writes.push_back(req.method + " " + req.path + " " + req.body + " " + req.get_header_value("X-Idempotency-Key"));
      if (req.path == "/api/warehouse/processing-runs/") return answer(res, 200, {{"results", runs}});
      if (req.path == "/api/warehouse/processing-runs/5/cancel/") {
        // A refused cancel leaves the run as it was, so the runs read again after it still show it
        // in progress.
        if (cancelFailures > 0) {
          --cancelFailures;
          return answer(res, 503, {{"detail", "Service unavailable"}});
        }
        // Index 0 is run 5 and index 2 below is run 6. The branches depend on the order of the
        // array in `runs`, so a run added there has to go at the end.
        runs[0]["status"] = "cancelled";
        runs[0]["status_label"] = "Cancelled";
        return answer(res, 200, runs[0]);
      }
      if (req.path == "/api/warehouse/stock-items/") {
        // Builds the stock lines from `onHand` at the time of the request, so a read after a
        // finish or a cancel gives the moved stock. Product 11 gets line id 711 and product 14
        // gets 714; nothing is reserved, so available equals on hand.
        json lines = json::array();
        for (const auto& [product, quantity] : onHand) {
          lines.push_back({{"id", 700 + product}, {"warehouse", 1}, {"warehouse_name", "Main"}, {"product", product},
                           {"product_name", "P" + std::to_string(product)}, {"quantity_on_hand", quantity},
                           {"quantity_reserved", 0}, {"quantity_available", quantity}});
        }
        return answer(res, 200, {{"count", lines.size()}, {"next", nullptr}, {"results", lines}});
      }
      if (req.path == "/api/warehouse/processing-runs/6/cancel/") {
        onHand[14] += 8;  // the cassava goes back
        runs[2]["status"] = "cancelled";
        runs[2]["status_label"] = "Cancelled";
        return answer(res, 200, runs[2]);
      }
      if (req.path == "/api/warehouse/processing-runs/5/finish/") {
        // The amount is fixed and not read from the body. It matches the "9.5" the tests type, and
        // the two have to change together. A finish sent twice adds it twice, as the key is not
        // looked at here.
        onHand[11] += 9.5;  // the dried mango made
        runs[0]["status"] = "completed";
        runs[0]["status_label"] = "Completed";
        return answer(res, 200, runs[0]);
      }
      if (req.path == "/api/products/" && productFailures > 0) {
        --productFailures;
        return answer(res, 500, {{"detail", "The products are not available."}});
      }
      if (req.path == "/api/products/") return answer(res, 200, {{"count", 2}, {"results", products}});
      if (req.path == "/api/warehouse/processes/" && req.method == "GET") return answer(res, 200, {{"results", processes}});
      // Erases the first process, which is process 2 as long as the list starts with it. A 204 has
      // no body, so the status is set directly and `answer` is not used.
      if (req.path == "/api/warehouse/processes/2/" && req.method == "DELETE") {
        processes.erase(processes.begin());
        res.status = 204;
        return;
      }
      // A path with no branch of its own gets an empty list and a 200, so other reads the
      // application makes do not fail.
      return answer(res, 200, json::array());
    };
    server.get(".*", reply);
    server.post(".*", reply);
    server.del(".*", reply);
  }
  // The members declared here are destroyed before the base's destructor runs, and the handlers
  // use them through `this`. The screen is therefore ended while they still exist.
  ~ProcessingPagesTest() override { endScreen(); }

  void show() {
    startRouter({Route{.path = "/warehouse/processing",
                       .builder = [](const router::RouteState&) -> ui::Node { return ui::view<ProcessingScreen>(); }},
                  // The form stands in as a page that names the process it was opened with.
                  Route{.path = "/warehouse/processing/new",
                        .builder = [](const router::RouteState& state) -> ui::Node {
                          // The pointer form of `any_cast` gives null when `extra` is empty or
                          // holds another type. The page then reads "form for none" instead of
                          // throwing, and a test waiting for the process name fails with a clear
                          // text.
                          const auto* process = std::any_cast<SavedProcess>(&state.extra);
                          return ui::Text{.text = "form for " + (process ? process->name : std::string("none"))};
                        }}},
                "/warehouse/processing");
  }
  // Returns a copy made under the lock, so a test can look at the writes while the server goes on
  // recording.
  std::vector<std::string> sent() {
    std::lock_guard lock(mutex);
    return writes;
  }

  std::shared_ptr<testsupport::LosingTransport> losing;
  std::mutex mutex;
  // Two runs in progress (5 and 6) and one completed (4) give the "Being processed (2)" the tests
  // wait for. Run 5 has a process name, an output warehouse and an expected output, which the
  // finish page shows; run 6 is there for the cancel that moves stock.
  json runs = json::array(
      {{{"id", 5}, {"run_number", "PR-0005"}, {"status", "in_progress"}, {"status_label", "Being processed"},
        {"source_warehouse_name", "Main"}, {"output_warehouse", 1}, {"process_name", "Mango drying"},
        {"inputs", {line("Mango", {{"product", 9}, {"display", "50 kg"}, {"quantity", 50}, {"cost", 50}})}},
        {"outputs", {line("Dried mango", {{"product", 11}, {"expected_display", "10 kg"}})}}},
       {{"id", 4}, {"run_number", "PR-0004"}, {"status", "completed"}, {"status_label", "Completed"},
        {"inputs", {line("Maize", {{"display", "10 kg"}})}}},
       {{"id", 6}, {"run_number", "PR-0006"}, {"status", "in_progress"}, {"status_label", "Being processed"},
        {"inputs", {line("Cassava", {{"display", "8 kg"}})}}}});
  json products = json::array({{{"id", 9}, {"name", "Mango"}, {"is_active", true}}, {{"id", 11}, {"name", "Dried mango"}, {"is_active", true}}});
  // The 3 runs show as "3 batches" on the page of saved processes.
  json processes = json::array({{{"id", 2}, {"name", "Mango drying"}, {"process_type_label", "Drying"}, {"runs", 3}}});
  std::vector<std::string> writes;
  std::map<int, double> onHand{{11, 0}, {14, 0}};  // the server's stock lines, by product
  int productFailures = 0;  // reads of the products refused before they are answered
  int cancelFailures = 0;   // cancels answered 503 (and not recorded) before one is taken
  // Counts the reads of the list so far. The tests take the number before an action and wait for
  // it to grow, since a list read again with the same content looks no different on the screen.
  std::size_t runReads() {
    std::size_t reads = 0;
    for (const auto& request : server.requestsTo("/api/warehouse/processing-runs/")) reads += request.method == "GET";
    return reads;
  }
};

TEST_F(ProcessingPagesTest, GroupsTheRunsAndCancelsUnderOneKeyAfterA503) {
  show();
  ASSERT_TRUE(waitFor(find::text("Being processed (2)"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Done")));
  EXPECT_TRUE(tester.exists(find::key("run-cancel-5")));
  EXPECT_TRUE(tester.exists(find::key("run-cancel-6")));
  EXPECT_FALSE(tester.exists(find::key("run-cancel-4")));
  EXPECT_TRUE(tester.exists(find::key("processing-new")));

  // Kept: nothing is sent.
  tester.tap(find::key("run-cancel-5"));
  ASSERT_TRUE(waitFor(find::text("What went in goes back to Main, at the cost it left with.")));
  EXPECT_TRUE(tester.exists(find::text("Cancel PR-0005?")));
  // An answer that must not come cannot be waited for, so the screen runs on for a short while
  // before the writes are found empty.
  tester.tap(find::key("processing-cancel-keep"));
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(sent().empty());

  // The first cancel is answered 503: it may have been taken, so the runs are read again (the server still
  // holds the run in progress) and the dialog says so inside itself, keeping the reason; the second press
  // goes under the same key.
  {
    std::lock_guard lock(mutex);
    cancelFailures = 1;
  }
  tester.tap(find::key("run-cancel-5"));
  ASSERT_TRUE(waitFor(find::key("processing-cancel-field")));
  // The spaces have two uses: the body sent holds the trimmed "Rain", while the field must still
  // show the text as typed after the refusal.
  tester.enterText(find::key("processing-cancel-field"), "  Rain  ");
  for (int press = 0; press < 2; ++press) {
    // What the last press started (the cancel, the runs read again) has landed before the next one.
    ASSERT_TRUE(settle()) << press;
    // Taken before the tap. Taken after it, the count could already include the new read and the
    // wait for a higher number would time out.
    const std::size_t reads = runReads();
    tester.tap(find::key("processing-cancel-confirm"));
    ASSERT_TRUE(waitFor(find::text(press == 0 ? "It may have been recorded - check the list before trying again" : "Cancelled. The stock is back.")))
        << shownTexts();
    EXPECT_TRUE(pumpUntil([&] { return runReads() > reads; })) << press << ": the runs were not read again";
    if (press == 0) {
      EXPECT_TRUE(tester.exists(find::key("processing-cancel-failure"))) << shownTexts();
      EXPECT_TRUE(tester.exists(find::text("  Rain  "))) << "the reason typed was lost: " << shownTexts();
    }
  }
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("processing-cancel-dialog")); }));
  const std::vector<std::string> writes = sent();
  ASSERT_EQ(writes.size(), 2u);
  // The whole texts are equal, so the second press repeated both the reason and the key of the
  // first.
  EXPECT_EQ(writes[0], writes[1]);
  // Only the start is compared, because the key goes on after "processing-cancel-5-" and that rest
  // is not fixed here.
  EXPECT_TRUE(writes[0].starts_with(R"(POST /api/warehouse/processing-runs/5/cancel/ {"reason":"Rain"} processing-cancel-5-)")) << writes[0];
  // The list read again holds the cancelled run among the done ones.
  EXPECT_TRUE(waitFor(find::text("Being processed (1)"))) << shownTexts();
}

// Here the server takes the finish and only its answer is lost, unlike the 503 above, which left
// the run unchanged. The page cannot know the outcome, so it must stay open and send the same
// request under the same key.
TEST_F(ProcessingPagesTest, AFinishWhoseAnswerWasLostIsSentAgainUnderItsKey) {
  show();
  ASSERT_TRUE(waitFor(find::key("run-finish-5"))) << shownTexts();
  tester.tap(find::key("run-finish-5"));
  ASSERT_TRUE(waitFor(find::text("Finish Mango drying")));
  ASSERT_TRUE(waitFor(find::text("Expected about 10 kg"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Enter how much came out.")));

  EXPECT_FALSE(tester.exists(find::key("finish-output-0-remove")));  // a single line cannot be removed
  tester.enterText(find::key("finish-output-0-amount"), "9.5");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("finish-problem")); })) << shownTexts();
  // Set only now, after the page has what it needs, so that the answer lost is the finish's and
  // not that of an earlier read.
  losing->losesNext = 1;
  const std::size_t reads = runReads();
  tester.tap(find::key("finish-button"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return runReads() > reads; })) << "the runs behind the page were not read again";
  // The message goes, and the page stays as it was with the button ready.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("It may have been recorded - check the list before trying again")); }));
  EXPECT_TRUE(tester.one(find::key("finish-button")).node().as<ui::Button>().enabled);
  tester.tap(find::key("finish-button"));
  ASSERT_TRUE(waitFor(find::text("Finished. Stock is updated."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return !tester.exists(find::key("processing-finish")); }));

  const std::vector<std::string> writes = sent();
  ASSERT_EQ(writes.size(), 2u);
  // Two writes arrived, so the first did reach the server although the page never got its answer.
  EXPECT_EQ(writes[0], writes[1]);
  // The keys stand in alphabetical order here, unlike in the text from `processingFinishBody` in
  // the earlier test. The output warehouse was not changed, so its id is absent, and the unique
  // end of the key is left out of the comparison.
  EXPECT_TRUE(writes[0].starts_with(R"(POST /api/warehouse/processing-runs/5/finish/ {"cost_split":"quantity","extra_cost":0.0,)"
                                    R"("extra_cost_note":"","outputs":[{"kind":"main","product_id":11,"quantity":9.5}],"waste":[]} processing-finish-)"))
      << writes[0];
  EXPECT_TRUE(waitFor(find::text("Being processed (1)"))) << shownTexts();
}

// The stock lines open elsewhere show what the server holds after each run that moved stock: a finish (the
// output made) and a cancel (what went in is back).
TEST_F(ProcessingPagesTest, TheOpenStockLinesShowTheStockAFinishOrACancelMoved) {
  show();
  testsupport::OpenStockLines stock(providers());
  const auto onHandOf = [&stock](std::int64_t product) { return stock.onHand(product); };
  // Both products must be seen at 0 first. The 9.5 and 8 further down can then only come from
  // stock lines read again after the run moved stock.
  ASSERT_TRUE(pumpUntil([&] { return onHandOf(11) == 0.0 && onHandOf(14) == 0.0; })) << "the stock lines never loaded";
  ASSERT_TRUE(waitFor(find::key("run-finish-5"))) << shownTexts();

  tester.tap(find::key("run-finish-5"));
  ASSERT_TRUE(waitFor(find::text("Expected about 10 kg"))) << shownTexts();
  tester.enterText(find::key("finish-output-0-amount"), "9.5");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("finish-problem")); })) << shownTexts();
  tester.tap(find::key("finish-button"));
  ASSERT_TRUE(waitFor(find::text("Finished. Stock is updated."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return onHandOf(11) == 9.5; })) << "the finish's output is not in the stock lines";

  ASSERT_TRUE(waitFor(find::key("run-cancel-6"))) << shownTexts();
  tester.tap(find::key("run-cancel-6"));
  ASSERT_TRUE(waitFor(find::key("processing-cancel-confirm")));
  // Confirmed with the reason left empty: it is not required for a cancel.
  tester.tap(find::key("processing-cancel-confirm"));
  ASSERT_TRUE(waitFor(find::text("Cancelled. The stock is back."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return onHandOf(14) == 8.0; })) << "the cancelled run's input is not back in the stock lines";
}

TEST_F(ProcessingPagesTest, AFinishPageWhoseProductsCouldNotBeReadOffersToTryAgain) {
  // Used up by the first read of the products, whichever page makes it. The test holds as long as
  // the finish page is the first to read them.
  productFailures = 1;
  show();
  ASSERT_TRUE(waitFor(find::key("run-finish-5"))) << shownTexts();
  tester.tap(find::key("run-finish-5"));
  ASSERT_TRUE(waitFor(find::key("finish-retry"))) << shownTexts();
  // Without the products there is nothing to choose for an output, so the page offers the retry
  // and no way to finish.
  EXPECT_FALSE(tester.exists(find::key("finish-button")));
  tester.tap(find::key("finish-retry"));
  EXPECT_TRUE(waitFor(find::text("Expected about 10 kg"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("finish-button")));
}

TEST_F(ProcessingPagesTest, SavedProcessesStartTheFormAndAreRemovedAfterAQuestion) {
  show();
  ASSERT_TRUE(waitFor(find::key("processing-saved")));
  tester.tap(find::key("processing-saved"));
  ASSERT_TRUE(waitFor(find::key("process-2"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("3 batches")));

  tester.tap(find::key("process-start-2"));
  ASSERT_TRUE(waitFor(find::text("form for Mango drying"))) << shownTexts();
  // The value given to `pop` is the form's result: false for leaving without a batch, true further
  // down for a batch started. The page of saved processes stays or closes by it.
  appRouter->pop(false);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("form for Mango drying")); }));
  EXPECT_TRUE(tester.exists(find::key("process-2")));  // leaving the form without a batch keeps the page
  // A batch started closes the page too, back on the runs.
  tester.tap(find::key("process-start-2"));
  ASSERT_TRUE(waitFor(find::text("form for Mango drying")));
  appRouter->pop(true);
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("saved-processes")) && !tester.exists(find::text("form for Mango drying")); }))
      << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Being processed (2)")));

  tester.tap(find::key("processing-saved"));
  ASSERT_TRUE(waitFor(find::key("process-2")));
  tester.tap(find::key("process-remove-2"));
  ASSERT_TRUE(waitFor(find::text("Remove Mango drying?")));
  tester.tap(find::key("process-remove-keep"));
  pumpFor(std::chrono::milliseconds(100));
  // Also shows that opening the form twice from a saved process wrote nothing.
  EXPECT_TRUE(sent().empty());
  tester.tap(find::key("process-remove-2"));
  ASSERT_TRUE(waitFor(find::key("process-remove-confirm")));
  tester.tap(find::key("process-remove-confirm"));
  ASSERT_TRUE(waitFor(find::key("processes-empty"))) << shownTexts();
  // The removal goes as a decision, under its key.
  const std::vector<std::string> removals = sent();
  ASSERT_EQ(removals.size(), 1u);
  // `rfind` with position 0 matches only at the start of the text, so this is a prefix test. The
  // two spaces before "decision-" are the empty body between the path and the key.
  EXPECT_EQ(removals[0].rfind("DELETE /api/warehouse/processes/2/  decision-", 0), 0u) << removals[0];

  tester.tap(find::key("processes-back"));
  EXPECT_TRUE(waitFor(find::text("Being processed (2)")));
}

class ProcessingViewerTest : public ProcessingPagesTest {
 protected:
  ProcessingViewerTest() : ProcessingPagesTest({"view_inventory"}) {}
};

TEST_F(ProcessingViewerTest, AUserWithoutAStockRightSeesNoAction) {
  show();
  // Waits until the runs are shown before looking for what must be missing; on a page still
  // loading, the checks below would pass for the wrong reason.
  ASSERT_TRUE(waitFor(find::text("Being processed (2)"))) << shownTexts();
  for (const char* key : {"run-cancel-5", "run-finish-5", "processing-new"}) EXPECT_FALSE(tester.exists(find::key(key))) << key;
  // Viewing the saved processes remains open to a user who may only look.
  EXPECT_TRUE(tester.exists(find::key("processing-saved")));
}

}  // namespace
