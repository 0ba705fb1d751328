// The processing records from their JSON forms: integers as text, as reals and as words; numbers of other
// kinds; lists of the wrong kind and their non-object items; the mass balance that is no object; the saved
// process's sides; the derived values; and the start body, its keys in their order, with and without the
// finish.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/models/warehouse/processing_run.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using namespace std::chrono;

// Feeds JSON bodies to the record types and compares the fields they yield, then serialises a
// start request and compares the body it makes. The first test walks a table in which each case
// parses its own record, the second pins the type and cost split tables, and the third serialises
// one request twice, changing it in between, so its steps depend on their order. The key list
// helper keeps the order in which the object holds its keys, which for ordered_json is the order
// of insertion.
std::vector<std::string> keysOf(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(ProcessingRecords, RunsLinesAndSavedProcessesFromTheirJsonForms) {
  // The check receives the parsed JSON and not a finished record, so a case can choose which type
  // to read and can alter the body and read it again.
  struct Case {
    const char* what;
    const char* body;
    std::function<void(const json&)> check;
  };
  const std::vector<Case> cases{
      {"a finished run, numbers as text",
       R"({"id": "42", "run_number": "PR-0042", "status": "completed", "process_name": "", "process_type": "drying",
           "output_warehouse": "3", "input_cost": "12.50", "extra_cost": 4, "waste_cost": "x",
           "inputs": [{"id": 1, "product": "9", "product_name": "Mango", "quantity": "20", "unit": "2",
                       "unit_cost": "1.5", "cost": 30}, 5, "x"],
           "outputs": [{"kind": "by_product", "product_name": "Peel", "quantity": "n/a", "unit": 3.0},
                       {"product_name": "Dried mango", "kind": ""}],
           "mass_balance": {"unit": "kg", "input": "20", "output": 4, "waste": "1", "process_loss": 15, "yield_percent": "20"},
           "started_at": "2026-03-04T08:00:00Z"})",
       [](const json& j) {
         const ProcessingRun run = ProcessingRun::fromJson(j);
         EXPECT_EQ(run.id, 42);
         // The body has no cost_split, so this is the default; the next case shows that an empty
         // string gives the same.
         EXPECT_EQ(run.costSplit, "quantity");
         EXPECT_EQ(run.outputWarehouse, 3);
         EXPECT_EQ(run.inputCost, 12.5);
         // An unreadable cost counts as 0, unlike an unreadable quantity, which stays empty
         // further down.
         EXPECT_EQ(run.wasteCost, 0);
         // The list also holds 5 and "x"; items that are not objects are dropped without failing
         // the rest.
         ASSERT_EQ(run.inputs.size(), 1u);
         EXPECT_EQ(run.inputs[0].product, 9);
         EXPECT_EQ(run.inputs[0].quantity, 20.0);
         EXPECT_EQ(run.inputs[0].unit, 2);
         EXPECT_EQ(run.inputs[0].kind, "main");
         ASSERT_EQ(run.outputs.size(), 2u);
         EXPECT_TRUE(run.outputs[0].isByProduct());
         // "n/a" must stay distinguishable from a quantity of 0, so it reads as no value.
         EXPECT_EQ(run.outputs[0].quantity, std::nullopt);
         // A unit given as the real 3.0 is not taken as an integer, while the text "2" of the
         // input line above is.
         EXPECT_EQ(run.outputs[0].unit, std::nullopt);
         EXPECT_EQ(run.outputs[1].kind, "main");
         EXPECT_EQ(run.outputs[1].quantity, std::nullopt);
         // Text and plain numbers are mixed on purpose of the check: 20 in equals 4 out, 1 waste
         // and 15 lost, and 4 of 20 is the 20 percent yield.
         EXPECT_EQ(run.massBalance, (MassBalance{"kg", 20, 4, 1, 15, 20}));
         EXPECT_EQ(run.startedAt, sys_days(2026y / March / 4) + 8h);
         EXPECT_TRUE(run.finished());
         EXPECT_FALSE(run.inProgress());
         // The process name is empty, so the title is put together from the product names: inputs,
         // an arrow, then outputs joined by commas in list order.
         EXPECT_EQ(run.title(), "Mango → Peel, Dried mango");
       }},
      {"a run of odd values", R"({"id": "abc", "cost_split": "", "output_warehouse": null, "input_cost": {"a": 1},
                                  "extra_cost": true, "inputs": {"product": 1}, "mass_balance": [1],
                                  "started_at": "yesterday", "status": "in_progress"})",
       [](const json& j) {
         const ProcessingRun run = ProcessingRun::fromJson(j);
         EXPECT_EQ(run.id, 0);
         EXPECT_EQ(run.costSplit, "quantity");
         // For a run a null warehouse becomes 0, whereas a saved process keeps it as no value.
         EXPECT_EQ(run.outputWarehouse, 0);
         EXPECT_EQ(run.inputCost, 0);
         // The boolean true is not a number here and does not turn into 1.
         EXPECT_EQ(run.extraCost, 0);
         // An object where a list belongs gives an empty list, even though it looks like a single
         // line.
         EXPECT_TRUE(run.inputs.empty());
         EXPECT_EQ(run.massBalance, std::nullopt);
         EXPECT_EQ(run.startedAt, std::nullopt);
         EXPECT_TRUE(run.inProgress());
         EXPECT_EQ(run.title(), "");
         // A real is refused as an id even when it is whole, and a mass balance that is plain text
         // must not make the reading throw.
         EXPECT_EQ(ProcessingRun::fromJson(json{{"id", 3.0}, {"mass_balance", "kg"}}).id, 0);
       }},
      {"a title from the process name, or the inputs alone",
       R"({"process_name": "Mango drying", "inputs": [{"product_name": "Mango"}, {"product_name": "Sugar"}]})",
       [](const json& j) {
         EXPECT_EQ(ProcessingRun::fromJson(j).title(), "Mango drying");
         // The case gets a const body, so the name is erased from a copy. With no outputs the
         // title ends after the inputs and carries no arrow.
         json unnamed = j;
         unnamed.erase("process_name");
         EXPECT_EQ(ProcessingRun::fromJson(unnamed).title(), "Mango, Sugar");
       }},
      {"a saved process: its sides, a third side in neither, missing warehouses stay none",
       R"({"id": 2, "name": "Maize milling", "process_type": "milling", "cost_split": "value", "runs": "4",
           "lines": [{"side": "input", "product": 5, "quantity": "50", "unit": "7", "unit_label": "bag"},
                     {"side": "output", "kind": "by_product", "product": 6, "quantity": 8},
                     {"side": "waste", "product": 9}, "x"]})",
       [](const json& j) {
         const SavedProcess process = SavedProcess::fromJson(j);
         EXPECT_EQ(process.costSplit, "value");
         EXPECT_EQ(process.runs, 4);
         EXPECT_EQ(process.sourceWarehouse, std::nullopt);
         EXPECT_EQ(process.outputWarehouse, std::nullopt);
         // The waste line is kept among the lines but belongs to neither side, so three lines
         // yield one input and one output; the text item "x" is dropped.
         ASSERT_EQ(process.lines.size(), 3u);
         ASSERT_EQ(process.inputs().size(), 1u);
         // The line names no kind and gets "main", and the texts "50" and "7" arrive as numbers.
         EXPECT_EQ(process.inputs()[0], (SavedProcessLine{"input", "main", 5, "", 50, 7, "bag"}));
         ASSERT_EQ(process.outputs().size(), 1u);
         EXPECT_EQ(process.outputs()[0].kind, "by_product");
         const SavedProcess bare = SavedProcess::fromJson(json{{"source_warehouse", "3"}, {"output_warehouse", 4}});
         EXPECT_EQ(bare.costSplit, "quantity");
         EXPECT_EQ(bare.sourceWarehouse, 3);
         EXPECT_EQ(bare.outputWarehouse, 4);
         EXPECT_TRUE(bare.lines.empty());
       }},
  };
  for (const auto& c : cases) {
    // The trace names the case in a failure message. A failed ASSERT inside a check leaves only
    // that lambda, so the later cases still run.
    SCOPED_TRACE(c.what);
    c.check(json::parse(c.body));
  }
}

TEST(ProcessingRecords, ProcessTypesAndCostSplits) {
  std::vector<std::string> keys;
  for (const auto& type : kProcessTypes) keys.emplace_back(type.key);
  // The comparison covers the order as well as the content, so adding, removing or moving a type
  // fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"drying", "milling", "sorting", "cutting", "cleaning", "roasting", "cooking",
                                            "blending", "fermenting", "pressing", "other"}));
  EXPECT_EQ(processTypeLabel("milling"), "Milling / grinding");
  // A key outside the table falls back to "other", and its label follows from that.
  EXPECT_EQ(knownProcessType("smoking"), "other");
  EXPECT_EQ(processTypeLabel("smoking"), "Other");
  EXPECT_EQ(kCostSplits[0].label, "By quantity");
  EXPECT_EQ(kCostSplits[1].key, "value");
}

TEST(ProcessingRecords, TheStartBodyInItsKeyOrder) {
  // The name and notes carry spaces to be trimmed, and the second input has product 0, which must
  // not reach the body.
  ProcessingStart start{.name = "  Mango drying ",
                        .processType = "drying",
                        .sourceWarehouseId = 1,
                        .outputWarehouseId = 1,
                        .inputs = {{.productId = 9, .quantity = 20, .unitId = 2}, {.productId = 0, .quantity = 5}},
                        .outputs = {{.productId = 11, .quantity = 0, .kind = "main"}, {.productId = 12, .quantity = 1.5, .kind = "by_product"}},
                        .saveAsProcess = true,
                        .notes = " first batch ",
                        .waste = {{.productId = 13, .quantity = 2}},
                        .extraCost = 150};
  // Waste and an extra cost are already set, but finish is not, so neither may appear in this
  // body.
  const ordered_json started = start.toJson("1718000000000000-48213");
  EXPECT_EQ(keysOf(started), (std::vector<std::string>{"name", "process_type", "cost_split", "source_warehouse_id",
                                                       "output_warehouse_id", "inputs", "outputs", "save_as_process",
                                                       "notes", "client_key"}));
  // Quantities are written as reals, so 20 becomes 20.0, while ids stay integers. The output with
  // quantity 0 remains, and unit_id is written just for the line that has a unit.
  EXPECT_EQ(started.dump(),
            R"({"name":"Mango drying","process_type":"drying","cost_split":"quantity","source_warehouse_id":1,)"
            R"("output_warehouse_id":1,"inputs":[{"product_id":9,"quantity":20.0,"unit_id":2,"kind":"main"}],)"
            R"("outputs":[{"product_id":11,"quantity":0.0,"kind":"main"},{"product_id":12,"quantity":1.5,"kind":"by_product"}],)"
            R"("save_as_process":true,"notes":"first batch","client_key":"1718000000000000-48213"})");

  // From a saved process and done at once: the process first, never saved again, the finish keys last; a
  // waste line without an amount is left out.
  start.processId = 2;
  start.finish = true;
  start.waste.push_back({.productId = 14, .quantity = 0});
  start.extraCostNote = " gas ";
  const ordered_json finished = start.toJson("k");
  EXPECT_EQ(keysOf(finished), (std::vector<std::string>{"process_id", "name", "process_type", "cost_split",
                                                        "source_warehouse_id", "output_warehouse_id", "inputs", "outputs",
                                                        "save_as_process", "notes", "client_key", "finish", "waste",
                                                        "extra_cost", "extra_cost_note"}));
  EXPECT_EQ(finished["process_id"], 2);
  // The request still has saveAsProcess set to true; the process id overrides it.
  EXPECT_EQ(finished["save_as_process"], false);
  EXPECT_EQ(finished["finish"], true);
  // Product 13 was given no kind and is written as "main".
  EXPECT_EQ(finished["waste"].dump(), R"([{"product_id":13,"quantity":2.0,"kind":"main"}])");
  EXPECT_EQ(finished["extra_cost"], 150.0);
  EXPECT_EQ(finished["extra_cost_note"], "gas");
}

}  // namespace
