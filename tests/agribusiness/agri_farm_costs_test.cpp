// Farm inputs, labour and mushroom records as data: where an input use or a labour record belongs (the
// planting, the mushroom batch and the farm exclude one another), the labour form's start values and wage
// note, the row rules, the cells, and a batch's texts read from the server's figures and money.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agribusiness/agri_kind_checks.hpp"
#include "screens/verticals/agribusiness/agribusiness_input_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "screens/verticals/agribusiness/agribusiness_mushroom_records.hpp"

namespace {

using json = nlohmann::json;
using Labels = std::vector<std::string>;

// The keys of one step's fields that the values show, for a business with every submodule on.
Labels stepShows(const AgriFormStep& step, const AgriValues& values, const AgriSettings& settings = {}) {
  // Keys are kept in the order of the step's fields, so the expected lists check the order as well
  // as the visibility.
  Labels keys;
  for (const auto& field : step.fields) {
    if (agriFieldVisible(field, values, settings, std::nullopt)) keys.push_back(field.key);
  }
  return keys;
}

TEST(AgriFarmCosts, APlantingABatchAndAFarmExcludeOneAnother) {
  struct Case {
    AgriValues values;
    Labels inputUse;
    Labels labour;
  };
  // Each case gives the values, then what the input form shows, then what the labour form shows. A
  // planting hides the batch and the farm but keeps the field. A batch hides everything else. In
  // the last case a farm is chosen and the planting is an empty text, which counts as not chosen,
  // so the pickers all stay.
  const std::vector<Case> cases{
      {{}, {"crop_cycle", "mushroom_batch", "farm", "field"}, {"crop_cycle", "mushroom_batch", "farm"}},
      {{{"crop_cycle", 5}, {"farm", 2}}, {"crop_cycle", "field"}, {"crop_cycle"}},
      {{{"mushroom_batch", 12}, {"field", 3}}, {"mushroom_batch"}, {"mushroom_batch"}},
      {{{"farm", 2}, {"crop_cycle", ""}}, {"crop_cycle", "mushroom_batch", "farm", "field"}, {"crop_cycle", "mushroom_batch", "farm"}},
  };
  const AgriForm inputUse = inputUseForm();
  const AgriForm labour = labourForm();
  // Index 1 is the step that asks where the record belongs in both forms; moving that step means
  // changing the index here.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(stepShows(inputUse.steps[1], cases[i].values), cases[i].inputUse) << "case " << i;
    EXPECT_EQ(stepShows(labour.steps[1], cases[i].values), cases[i].labour) << "case " << i;
  }
  // A batch chosen: the planting, farm and field picked before are not sent.
  const AgriValues onBatch{{"farm_input", 4}, {"quantity", "2"}, {"unit", "kg"}, {"mushroom_batch", 12},
                           {"crop_cycle", nullptr}, {"farm", 2}, {"field", 3}, {"applied_on", "2026-03-05"}};
  // What is hidden is left out of the body even when it holds a value: farm 2 and field 3 do not
  // appear. The null planting is left out too, and the quantity "2" is sent as "2.0".
  EXPECT_EQ(agriBodyFor(inputUse, onBatch, false),
            (json{{"farm_input", 4}, {"quantity", "2.0"}, {"unit", "kg"}, {"mushroom_batch", 12}, {"applied_on", "2026-03-05"}}));

  // Each picker only for its submodule (unless it already holds a value); the field behind its step.
  const AgriSettings noFields = AgriSettings::fromJson({{"steps", {{"crop_fields", false}}}});
  EXPECT_EQ(stepShows(inputUse.steps[1], {}, noFields), (Labels{"crop_cycle", "mushroom_batch", "farm"}));
  const std::set<std::string> cropsOnly{"agribusiness_crops"};
  const AgriField& batch = agriFieldNamed(labour, "mushroom_batch");
  EXPECT_FALSE(agriFieldVisible(batch, {}, {}, cropsOnly));
  // With crops as the one submodule the batch picker is hidden while empty, but shown when it
  // holds 12. An older record can then still show its batch after the submodule is switched off.
  EXPECT_TRUE(agriFieldVisible(batch, {{"mushroom_batch", 12}}, {}, cropsOnly));
  EXPECT_FALSE(agriFieldVisible(agriFieldNamed(inputUse, "crop_cycle"), {}, {}, std::set<std::string>{"agribusiness_mushrooms"}));
  EXPECT_EQ(batch.source->resource, "mushroom-batches");
  EXPECT_EQ(agriFieldNamed(inputUse, "crop_cycle").label, "On which planting?");
  EXPECT_EQ(agriFieldNamed(labour, "crop_cycle").label, "For which planting?");
}

TEST(AgriFarmCosts, TheLabourFormStartsAndPreviewsWhatIsToPay) {
  const AgriForm labour = labourForm();
  EXPECT_EQ(agriFieldNamed(labour, "number_of_workers").initial, "1");
  EXPECT_TRUE(agriFieldNamed(labour, "work_date").today);
  EXPECT_EQ(agriFieldNamed(labour, "engagement_unit").initial, "per_day");
  EXPECT_EQ(agriFieldNamed(labour, "payment_status").initial, "unpaid");
  const AgriField& method = agriFieldNamed(labour, "payment_method");
  EXPECT_EQ(method.initial, "cash");
  EXPECT_TRUE(method.payMethods);
  // How the work is counted and how the money went carry labels of their own.
  EXPECT_EQ(agriFieldNamed(labour, "engagement_unit").label, "Paid per");
  EXPECT_EQ(method.label, "Paid by");

  const AgriValues unpaid{{"worker_group_name", "Zavuna and team"}, {"number_of_workers", "3"}, {"work_date", "2026-03-05"},
                          {"engagement_unit", "per_day"},           {"units", "2"},             {"rate", "1500"},
                          {"payment_status", "unpaid"},             {"payment_method", "cash"}};
  // The form starts with "cash", so the method is filled in even for unpaid work. It must not be
  // sent until the status is "paid".
  EXPECT_FALSE(agriBodyFor(labour, unpaid, false).contains("payment_method"));
  AgriValues paid = unpaid;
  paid["payment_status"] = "paid";
  EXPECT_EQ(agriBodyFor(labour, paid, false)["payment_method"], "cash");

  struct Case {
    AgriValues values;
    std::optional<std::string> note;
  };
  // The note is workers times units times rate: 3 x 2 x 1,500 gives 9000, and the comma in the
  // rate is accepted. A rate of 0, a word in place of a number, or missing values give no note at
  // all, not a note of zero.
  const std::vector<Case> cases{
      {{{"number_of_workers", "2"}, {"units", "3"}, {"rate", "0"}}, std::nullopt},
      {{{"number_of_workers", "1"}, {"units", "1"}, {"rate", "250.5"}}, "To pay: " + agriMoney(250.5)},
      {{{"number_of_workers", "3"}, {"units", "2"}, {"rate", "1,500"}}, "To pay: " + agriMoney(9000)},
      {{{"number_of_workers", "3"}, {"units", "two"}, {"rate", "1500"}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(labour.note(cases[i].values), cases[i].note) << "case " << i;
}

TEST(AgriFarmCosts, RowRulesAndCellsOfInputsUsesAndLabour) {
  const AgriList labour = labourList();
  EXPECT_EQ(agriOffered(labour, {{"id", 5}, {"payment_status", "unpaid"}}), Labels{"Mark as paid"});
  // The action is offered for the exact text "unpaid" and nothing else. A capital letter, an empty
  // text or null counts as not payable from the row.
  for (const json& status : {json("paid"), json(""), json(nullptr), json("Unpaid")}) {
    EXPECT_EQ(agriOffered(labour, {{"id", 5}, {"payment_status", status}}), Labels{}) << status;
  }
  EXPECT_EQ(labour.actions[0].permission, std::nullopt);
  // A row that names both a planting and a batch shows the planting; the batch code is used when
  // there is no planting name.
  EXPECT_EQ(agriCell(labour, "For", {{"crop_cycle_name", "Maize - Top field"}, {"mushroom_batch_code", "B-7"}}), "Maize - Top field");
  EXPECT_EQ(agriCell(labour, "For", {{"mushroom_batch_code", "B-7"}}), "B-7");
  EXPECT_EQ(agriCell(labour, "For", json::object()), "");

  const AgriList inputs = inputsList();
  // The JSON value true is the one that counts. The text "true" and the number 1 leave the cell
  // empty, so a server that sent either would not show the permit.
  for (const json& restricted : {json(false), json("true"), json(1), json(nullptr)}) {
    EXPECT_EQ(agriCell(inputs, "Permit", {{"is_restricted", restricted}}), "") << restricted;
  }
  EXPECT_EQ(agriCell(inputs, "Permit", {{"is_restricted", true}}), "Needed");
  EXPECT_EQ(agriOffered(inputs, {{"id", 4}}), Labels{"Use this"});
  EXPECT_EQ(inputs.actions[0].permission, "add_inputapplication");
  const auto used = inputs.children({{"id", 4}});
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0].title, "Used on farm");
  // The same pair serves twice: as the query it limits the list to this input, and as the start
  // values it fills the input into a new use added from there.
  EXPECT_EQ(used[0].query, (json{{"farm_input", 4}}));
  EXPECT_EQ(used[0].initial, (json{{"farm_input", 4}}));

  // An input use is added and removed, never edited.
  const AgriList uses = inputUsesList();
  EXPECT_FALSE(uses.editable);
  EXPECT_TRUE(uses.removable);
  // The two names are joined with a comma, and an empty field name is skipped, so no stray comma
  // is left before the farm.
  EXPECT_EQ(agriCell(uses, "Where", {{"field_name", "Top field"}, {"farm_name", "Home farm"}}), "Top field, Home farm");
  EXPECT_EQ(agriCell(uses, "Where", {{"field_name", ""}, {"farm_name", "Home farm"}}), "Home farm");
  EXPECT_EQ(inputsSource().emptyLabelText(), "None yet");
  EXPECT_EQ(inputsSource().addLabelText(), "New input");
  EXPECT_EQ(agriFieldNamed(inputForm(), "is_restricted").initial, false);
}

TEST(AgriMushrooms, BatchTextsComeFromTheServersFiguresAndMoney) {
  const AgriList batches = mushroomBatchesList();
  struct Case {
    std::string column;
    json row;
    std::string text;
  };
  // "figures" is a text and "money" is null, where objects are expected. The cells must treat both
  // as missing and not throw.
  const json noObjects{{"id", 12}, {"figures", "x"}, {"money", nullptr}};
  const std::vector<Case> cases{
      {"Picked", {{"figures", {{"picked_kg", "1250.5"}}}}, "1,250.5 kg"},
      {"Picked", noObjects, ""},
      {"Efficiency", {{"figures", {{"biological_efficiency", 62.5}}}}, "62.5%"},
      {"Efficiency", {{"figures", {{"biological_efficiency", nullptr}}}}, ""},
      {"Bags lost", {{"figures", {{"bags_lost", 3}, {"loss_percent", 2.5}}}}, "3 (2.5%)"},
      {"Bags lost", {{"figures", {{"bags_lost", 0}, {"loss_percent", 2.5}}}}, "None"},
      {"Bags lost", {{"figures", {{"bags_lost", 3}}}}, "3"},
      {"Bags lost", noObjects, "None"},
      {"Still to sell", {{"money", {{"left_kg", 12.5}}}}, "12.5 kg (give it a selling price in Products to value it)"},
      {"Still to sell", {{"money", {{"left_kg", 1500}, {"left_worth", 45000}}}}, "1,500 kg, about " + agriMoney(45000)},
      {"Still to sell", {{"money", {{"left_kg", "0"}, {"left_worth", 10}}}}, "Nothing"},
      {"Still to sell", noObjects, "Nothing"},
      {"Per bag (kg)", {{"figures", {{"yield_per_bag_kg", 0.8}}}}, "0.8"},
      {"Picking rounds", {{"figures", {{"flushes", 2}}}}, "2"},
      {"Profit", {{"money", {{"profit", "1500.00"}}}}, agriMoney(1500)},
      {"Profit", noObjects, ""},
      {"Labour", {{"money", {{"costs", {{"labour", 900}}}}}}, agriMoney(900)},
      {"Labour", {{"money", {{"costs", 900}}}}, ""},
      {"Share of room costs", {{"money", {{"costs", {{"labour", 900}}}}}}, ""},
      {"Batch", {{"batch_code", "B-007"}, {"species", "Oyster"}}, "B-007 Oyster"},
      {"Batch", {{"batch_code", "B-007"}}, "B-007 "},
      {"Status", {{"status", "failed"}}, "Lost"},
  };
  for (const auto& c : cases) EXPECT_EQ(agriCell(batches, c.column, c.row), c.text) << c.column << " " << c.row.dump();
  // The names are followed one inside the other, here "costs" and then "bought". A 0 found there
  // is a value and is returned, while a missing name gives nullopt, so the caller can tell free
  // from unknown.
  EXPECT_EQ(_batchMoney({{"money", {{"costs", {{"bought", 0}}}}}}, "costs", "bought"), json(0));
  EXPECT_EQ(_batchMoney({{"money", json::object()}}, "profit"), std::nullopt);

  // The sources' texts.
  EXPECT_EQ(mushroomBatchesSource().label({{"batch_code", "B-007"}, {"species", "Oyster"}, {"bags", 40}}), "B-007 Oyster (40 bags)");
  // Missing parts read as an empty text and as 0 bags. The spaces around the species stay, which
  // is why there are two before the bracket.
  EXPECT_EQ(mushroomBatchesSource().label({{"batch_code", "B-007"}}), "B-007  (0 bags)");
  // The filter does not use the values it is given: batch 3 leaves no trace, and the query asks
  // for running batches, with "true" as a text.
  EXPECT_EQ(mushroomBatchesSource().filter({{"batch", 3}}), (json{{"running", "true"}}));
  EXPECT_EQ(mushroomBatchesSource().emptyLabelText(), "No batches growing");
  // This source covers finished batches too, so it has no filter, and its label leaves out the
  // number of bags.
  EXPECT_EQ(mushroomAllBatchesSource().label({{"batch_code", "B-007"}, {"species", "Oyster"}, {"bags", 40}}), "B-007 Oyster");
  EXPECT_FALSE(mushroomAllBatchesSource().filter);
}

TEST(AgriMushrooms, StatusGivesTheBatchActionsAndTheirStart) {
  const AgriList batches = mushroomBatchesList();
  const Labels always{"Work on it", "Pay for work", "Use an input", "Other spending"};
  // Picking and throwing out bags make sense while a batch is growing, so they are added to the
  // four actions that every status here offers.
  Labels growing = always;
  growing.insert(growing.end(), {"Pick mushrooms", "Bags thrown out"});
  struct Case {
    const char* status;
    Labels offered;
  };
  for (const auto& c : std::vector<Case>{{"incubating", growing}, {"fruiting", growing}, {"finished", always}, {"failed", always}}) {
    EXPECT_EQ(agriOffered(batches, {{"id", 12}, {"status", c.status}}), c.offered) << c.status;
    // Six offered actions means the growing set, so this checks that _growing() agrees with the
    // actions shown for the same status.
    EXPECT_EQ(_growing({{"status", c.status}}), c.offered.size() == 6) << c.status;
  }
  Labels rights;
  // The rights are listed in the order of the actions. An action without a right would show as an
  // empty text here and fail the comparison.
  for (const auto& action : batches.actions) rights.push_back(action.permission.value_or(""));
  EXPECT_EQ(rights, (Labels{"add_farmactivity", "add_labourlog", "add_inputapplication", "add_expense", "add_mushroomharvest",
                            "add_mushroomloss"}));

  // The tabs of a batch's page, each asking with the batch's id.
  Labels tabs;
  // The query is compared as text with its keys sorted. Work, work done and uses look the batch up
  // as "mushroom_batch", but pickings and losses as "batch"; the wrong name would leave the tab
  // without its limit.
  for (const auto& child : batches.children({{"id", 12}})) tabs.push_back(child.title + " " + child.query.dump());
  EXPECT_EQ(tabs, (Labels{R"(Work {"mushroom_batch":12,"mushrooms":"true"})", R"(Work done {"mushroom_batch":12})",
                          R"(Used on farm {"mushroom_batch":12})", R"(Picked {"batch":12})", R"(Losses {"batch":12})"}));
  const auto analysis = batches.analysis({{"id", 12}});
  // The pair is checked before it is read, as the result may be empty. It names the analysis to
  // ask for and the query that narrows it to this batch.
  ASSERT_TRUE(analysis);
  EXPECT_EQ(analysis->first, "mushrooms");
  EXPECT_EQ(analysis->second, (json{{"batch", 12}}));
  const AgriList rooms = mushroomRoomsList();
  Labels shown;
  for (const auto& column : rooms.tableColumns()) shown.push_back(column.title);
  EXPECT_EQ(shown, (Labels{"Room", "Batches growing", "Bags in it", "Fits", "Used for"}));
  EXPECT_EQ(rooms.children({{"id", 2}})[0].query, (json{{"room", 2}}));
  EXPECT_EQ(agriOffered(rooms, {{"id", 2}}), Labels{"Room cost"});
}

TEST(AgriMushrooms, PickingsAreInKilogramsAndNewWorkIsDone) {
  const AgriValues picking{{"batch", 12}, {"quantity", "4.5"}, {"harvest_date", "2026-03-05"}};
  for (const bool editing : {false, true}) {
    // The values hold no unit, so "kg" is added by the form itself, for a new picking as well as
    // for an edited one.
    EXPECT_EQ(agriBodyFor(mushroomHarvestForm(), picking, editing)["unit"], "kg") << editing;
  }
  const AgriValues work{{"mushroom_batch", 12}, {"activity_type", "boiling"}, {"title", "Boiled"}, {"scheduled_date", "2026-03-05"}};
  // New work is recorded as already done. An edit sends no status, so it cannot set one by
  // accident.
  EXPECT_EQ(agriBodyFor(mushroomWorkForm(), work, false)["status"], "done");
  EXPECT_FALSE(agriBodyFor(mushroomWorkForm(), work, true).contains("status"));
  EXPECT_EQ(mushroomWorkList().query, (json{{"mushrooms", "true"}}));
  EXPECT_TRUE(agriClosedList(*agriFieldNamed(mushroomWorkForm(), "activity_type").list));
}

TEST(AgriFarmCosts, TheWorkspacesShowTheirLists) {
  auto titles = [](const std::string& key, const AgriSubmodules& submodules) {
    Labels shown;
    const auto workspace = agriWorkspaceFor(key, submodules);
    for (const auto& list : workspace->lists) shown.push_back(list.title);
    return shown;
  };
  // An empty set of submodules still gives these lists in full. The titles are compared in order,
  // so moving or renaming a list shows here.
  EXPECT_EQ(titles("planning", {}), (Labels{"Plans", "What is planned", "Inputs needed", "What to buy", "Jobs"}));
  EXPECT_EQ(titles("mushrooms", {}), (Labels{"Batches", "Rooms", "Work", "Picked", "Losses"}));
  EXPECT_EQ(titles("farm-inputs", {}), (Labels{"Inputs", "Used on farm"}));
  EXPECT_EQ(titles("labour", {}), (Labels{"Work done"}));
  // The plan lists are built for the business's submodules.
  const auto planning = agriWorkspaceFor("planning", {"agribusiness_dairy"});
  // Index 1 is "What is planned". With dairy as the one submodule, a new item starts with the kind
  // "dairy", which shows that the form was built for the submodules passed in.
  const AgriForm item = planning->lists[1].form();
  EXPECT_EQ(agriFieldNamed(item, "kind").initial, "dairy");
}

}  // namespace
