// Farm plans as data: the kinds of farming a plan item offers for the switched-on submodules and the
// fields each kind shows and sends, the three cost notes, which row actions each status offers and what
// they start with, the tabs under a plan, and the narrowing of the item picker.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "agribusiness/agri_kind_checks.hpp"
#include "screens/verticals/agribusiness/agribusiness_plan_records.hpp"

namespace {

using json = nlohmann::json;
using Labels = std::vector<std::string>;

// These tests build the form and list descriptions directly, with no screen or server, and compare
// them as "key label" texts so that a failure shows both parts. agriFieldNamed finds a field,
// field.shown decides whether given values show it, and agriBodyFor gives the JSON a save would
// send. Here a set of submodules goes in, and the options and starting value of the "kind" field
// come out.
TEST(AgriPlanItems, TheSwitchedOnSubmodulesGiveTheKindsOfFarming) {
  struct Case {
    AgriSubmodules submodules;
    Labels kinds;
    std::string first;
  };
  // Mushrooms and aggregation add no kind of farming, so alone they give the same result as
  // nothing switched on: no options, but still a start at "crop". Otherwise the start is the first
  // option offered. The options keep a fixed order whatever order the submodules are named in:
  // poultry before livestock still gives livestock first.
  const std::vector<Case> cases{
      {{}, {}, "crop"},
      {{"agribusiness_mushrooms", "agribusiness_aggregation"}, {}, "crop"},
      {{"agribusiness_poultry", "agribusiness_livestock"}, {"livestock Livestock", "poultry Poultry"}, "livestock"},
      {{"agribusiness_beekeeping", "agribusiness_aquaculture"}, {"fish Fish", "bees Bees"}, "fish"},
      {{"agribusiness_crops", "agribusiness_livestock", "agribusiness_poultry", "agribusiness_dairy",
        "agribusiness_aquaculture", "agribusiness_beekeeping"},
       {"crop Crops", "livestock Livestock", "poultry Poultry", "dairy Dairy", "fish Fish", "bees Bees"},
       "crop"},
  };
  for (const auto& c : cases) {
    const AgriForm form = planItemForm(c.submodules);
    const AgriField& kind = agriFieldNamed(form, "kind");
    Labels offered;
    for (const auto& option : kind.options) offered.push_back(option.value + " " + option.label);
    EXPECT_EQ(offered, c.kinds) << c.first;
    EXPECT_EQ(kind.initial, c.first);
    // planFarmingKinds has to agree with the options the form offers, including none for the first
    // two cases.
    EXPECT_EQ(offered.size(), planFarmingKinds(c.submodules).size());
  }
  // With none on, the form starts at crops and so shows the crop fields.
  const AgriForm none = planItemForm({});
  // Takes the starting value from the form itself, so the check follows what a user sees on
  // opening it.
  const AgriValues start{{"kind", agriFieldNamed(none, "kind").initial}};
  const Labels shown = agriShownLabels(none, start);
  // Looked for one by one, since other steps show fields too and the full list would hold more
  // than these.
  for (const char* crop : {"variety Variety", "field Which field?", "area Area", "area_unit Measured in"}) {
    EXPECT_NE(std::find(shown.begin(), shown.end(), crop), shown.end()) << crop;
  }
  // The values are passed so that a field hidden at the start is not picked. The step is a name
  // from the farm settings, like crop_seasons among the "steps" that AgriSettings reads.
  EXPECT_EQ(agriFieldNamed(none, "field", &start).step, "crop_fields");
  EXPECT_EQ(agriFieldNamed(planForm(), "season").step, "crop_seasons");
}

TEST(AgriPlanItems, OneHerdKeyBehindThreePickersAndOnlyTheChosenKindsFieldsAreSent) {
  const AgriForm form = planItemForm({"agribusiness_crops", "agribusiness_livestock", "agribusiness_poultry",
                                      "agribusiness_dairy", "agribusiness_aquaculture", "agribusiness_beekeeping"});
  struct Case {
    std::string kind;
    Labels where;
  };
  const std::vector<Case> cases{
      {"crop", {"farm Which farm?", "field Which field?", "area Area", "area_unit Measured in"}},
      {"livestock", {"farm Which farm?", "herd Which herd?"}},
      {"poultry", {"farm Which farm?", "herd Which flock?"}},
      {"dairy", {"farm Which farm?", "herd Which herd?"}},
      {"fish", {"farm Which farm?", "pond Which pond?"}},
      {"bees", {"farm Which farm?", "apiary Which apiary?"}},
  };
  for (const auto& c : cases) {
    Labels shown;
    // Index 1 is the step that asks where the work takes place. A step put in before it would move
    // these fields and break the comparison, which also checks their order.
    for (const auto& field : form.steps[1].fields) {
      if (field.shown({{"kind", c.kind}})) shown.push_back(field.key + " " + field.label);
    }
    EXPECT_EQ(shown, c.where) << c.kind;
  }
  // Each herd picker lists its own species group and makes a herd of it.
  struct Herd {
    std::string kind;
    json asked;
    std::string addLabel;
  };
  for (const auto& c : std::vector<Herd>{{"livestock", {{"species_group", "livestock"}}, "New herd"},
                                         {"poultry", {{"species_group", "poultry"}}, "New flock"},
                                         {"dairy", {{"species_group", "dairy"}}, "New herd"}}) {
    const AgriValues chosen{{"kind", c.kind}};
    // Three fields share the key "herd", and only the values tell them apart. Without them the
    // lookup would return the first in the form for every kind.
    const AgriField& herd = agriFieldNamed(form, "herd", &chosen);
    EXPECT_EQ(herd.source->resource, "livestock-herds");
    // The filter is given no values, so the species group must be fixed in each picker and not
    // read from the form.
    EXPECT_EQ(herd.source->filter({}), c.asked) << c.kind;
    EXPECT_EQ(herd.source->addLabelText(), c.addLabel) << c.kind;
  }

  // Filled in as crops, then changed to poultry: only the flock goes, the crop fields stay behind.
  const AgriValues poultry{{"plan", 7},        {"kind", "poultry"}, {"commodity_name", "Eggs"}, {"variety", "SC 719"},
                           {"field", 3},       {"area", "2"},       {"herd", 12},               {"pond", 4},
                           {"expected_quantity", "1,000"}};
  // variety, field, area and pond still have values but are hidden for poultry, so they are left
  // out. The quantity typed as "1,000" is sent as the text "1000.0", without its grouping comma.
  EXPECT_EQ(agriBodyFor(form, poultry, false), (json{{"plan", 7},
                                          {"kind", "poultry"},
                                          {"commodity_name", "Eggs"},
                                          {"herd", 12},
                                          {"expected_quantity", "1000.0"}}));
  // The other way round: a herd left from an earlier choice is dropped for crops, while the area
  // now goes, "2" becoming "2.0".
  const json crops = agriBodyFor(form, {{"plan", 7}, {"kind", "crop"}, {"commodity_name", "Maize"}, {"herd", 12}, {"area", "2"}}, false);
  EXPECT_FALSE(crops.contains("herd"));
  EXPECT_EQ(crops["area"], "2.0");
}

TEST(AgriPlanForms, CostNotesFollowTheValues) {
  // The first case works out as 3 people x 2 days x 1,500 = 9,000, plus 2,000 of other costs. The
  // comma and the spaces in its values must not stop them being read.
  const std::string money11000 = agriMoney(11000);
  struct Case {
    std::string what;
    AgriForm form;
    AgriValues values;
    std::optional<std::string> note;
  };
  // No note is given when the amount comes to 0: 3 x 2 with pay missing or "abc" is 0, and so is 0
  // x 2,500. Other costs count on their own, so 2,000 alone gives a note. The other two products
  // are 4 x 2,500 = 10,000 and 10 x 250.5 = 2,505.
  const std::vector<Case> cases{
      {"job: people, days, pay and other costs", planJobForm(),
       {{"workers", "3"}, {"days", "2"}, {"rate", "1,500"}, {"other_cost", " 2000 "}}, "Cost: " + money11000},
      {"job: other costs alone", planJobForm(), {{"other_cost", "2000"}}, "Cost: " + agriMoney(2000)},
      {"job: people and days without pay", planJobForm(), {{"workers", "3"}, {"days", "2"}}, std::nullopt},
      {"job: pay alone", planJobForm(), {{"rate", "1500"}}, std::nullopt},
      {"job: nothing", planJobForm(), {}, std::nullopt},
      {"job: unreadable pay counts as 0", planJobForm(), {{"workers", "3"}, {"days", "2"}, {"rate", "abc"}}, std::nullopt},
      {"input: quantity and cost of each", planInputForm(), {{"quantity", "4"}, {"unit_cost", "2,500"}}, "Cost: " + agriMoney(10000)},
      {"input: no cost of each", planInputForm(), {{"quantity", "4"}, {"unit_cost", ""}}, std::nullopt},
      {"input: a quantity of 0", planInputForm(), {{"quantity", "0"}, {"unit_cost", "2500"}}, std::nullopt},
      {"item: expected income", planItemForm({}), {{"expected_quantity", "10"}, {"expected_price", "250.5"}},
       "Expected income: " + agriMoney(2505)},
      {"item: no price", planItemForm({}), {{"expected_quantity", "10"}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.form.note(c.values), c.note) << c.what;
}

TEST(AgriPlanRows, StatusGivesTheRowActions) {
  const AgriList items = planItemsList({});
  struct Case {
    json row;
    Labels offered;
  };
  // Starting and finishing need an exact status, so "Planned" with a capital offers neither. The
  // two form actions stay for a status that is not known and go only when the item is done.
  const std::vector<Case> itemCases{
      {{{"id", 31}, {"status", "planned"}}, {"Start the work", "What it will need", "A job to plan"}},
      {{{"id", 31}, {"status", "started"}},
       {"Send new jobs to Field work", "What it will need", "A job to plan", "Finished"}},
      {{{"id", 31}, {"status", "done"}}, {}},
      {{{"id", 31}, {"status", "Planned"}}, {"What it will need", "A job to plan"}},
  };
  for (const auto& c : itemCases) EXPECT_EQ(agriOffered(items, c.row), c.offered) << c.row.dump();
  const AgriList plans = plansList({});
  for (const char* status : {"draft", "active"}) {
    EXPECT_EQ(agriOffered(plans, {{"id", 7}, {"status", status}}), (Labels{"Add to the plan", "Finished"})) << status;
  }
  EXPECT_EQ(agriOffered(plans, {{"id", 7}, {"status", "closed"}}), Labels{});
  const AgriList jobs = planJobsList();
  // Only the JSON value true counts as done. The text "true", the number 1 and null all leave the
  // action on offer.
  for (const json& done : {json(false), json(nullptr), json("true"), json(1)}) {
    EXPECT_EQ(agriOffered(jobs, {{"id", 90}, {"is_done", done}}), Labels{"Done"}) << done;
  }
  EXPECT_EQ(agriOffered(jobs, {{"id", 90}, {"is_done", true}}), Labels{});

  // The rights: the form actions name their own, the server actions need the change right.
  Labels rights;
  // An action without a permission of its own is written as "change" here, which keeps the five in
  // the order of the list's actions.
  for (const auto& action : items.actions) rights.push_back(action.permission.value_or("change"));
  EXPECT_EQ(rights, (Labels{"change", "change", "add_planinput", "add_planjob", "change"}));
  EXPECT_EQ(plans.actions[0].permission, "add_planitem");
  EXPECT_EQ(plans.actions[1].permission, std::nullopt);
}

TEST(AgriPlanRows, TabsUnderAPlanAndAnItemNarrowWhatTheyAskAndStart) {
  const json plan{{"id", 7}, {"name", "Rainy season"}, {"status", "active"}};
  Labels tabs;
  for (const auto& child : plansList({"agribusiness_crops"}).children(plan)) {
    tabs.push_back(child.title + " " + child.model + " " + child.query.dump() + " " + child.initial.dump());
  }
  // A job has its plan through its item, so its tab narrows by item__plan. Each tab starts new
  // records with the same pair it asks by, which is how a job added under plan 7 comes to send
  // item__plan 7.
  EXPECT_EQ(tabs, (Labels{R"(What is planned planitem {"plan":7} {"plan":7})", R"(What to buy farmplan {"plan":7} {"plan":7})",
                          R"(Jobs planjob {"item__plan":7} {"item__plan":7})"}));
  const auto analysis = plansList({}).analysis(plan);
  // Asserted, not just expected, because the next lines read through it.
  ASSERT_TRUE(analysis);
  EXPECT_EQ(analysis->first, "plan");
  EXPECT_EQ(analysis->second, (json{{"plan", 7}}));
  Labels itemTabs;
  for (const auto& child : planItemsList({}).children({{"id", 31}, {"plan", 7}})) {
    itemTabs.push_back(child.title + " " + child.query.dump());
  }
  // The row's plan is not used: the item alone narrows both tabs.
  EXPECT_EQ(itemTabs, (Labels{R"(Inputs needed {"item":31})", R"(Jobs {"item":31})"}));
  EXPECT_FALSE(planItemsList({}).analysis);

  // What to buy is read only; its one chip asks for what is short.
  const AgriList needs = planNeedsList();
  EXPECT_FALSE(needs.form);
  EXPECT_FALSE(needs.editable);
  EXPECT_FALSE(needs.removable);
  EXPECT_EQ(needs.filter->key, "short");
  EXPECT_EQ(needs.filter->options, (std::vector<AgriOption>{{"true", "Only what is short"}}));
  EXPECT_EQ(needs.model, "farmplan");

  // The item picker of the job and input forms lists the plan in hand.
  const AgriRecordSource& items = planItemsSource();
  EXPECT_EQ(items.filter({}), std::nullopt);
  // An empty text or null counts as no plan chosen and gives no filter, just like a missing key.
  EXPECT_EQ(items.filter({{"plan", ""}, {"item__plan", nullptr}}), std::nullopt);
  EXPECT_EQ(items.filter({{"plan", 7}}), (json{{"plan", 7}}));
  // Both names for the plan, "plan" and "item__plan", turn into the one parameter "plan" that plan
  // items are asked by.
  EXPECT_EQ(items.filter({{"item__plan", 8}}), (json{{"plan", 8}}));
  EXPECT_EQ(items.label({{"commodity_name", "Maize"}, {"plan_name", "Rainy season"}}), "Maize (Rainy season)");
  // The brackets stay even when the row has no plan name.
  EXPECT_EQ(items.label({{"commodity_name", "Maize"}}), "Maize ()");
  EXPECT_EQ(items.emptyLabelText(), "None yet: say what you will grow or raise first");
  EXPECT_EQ(plansSource().emptyLabelText(), "None yet");

  // A job started from an item's row carries its item and plan.
  const AgriValues start{{"item", 31}, {"plan", 7}};
  // The values hold no plan; it reaches the body from the values the form was started with.
  const json job = agriBodyFor(planJobForm(), {{"item", 31}, {"title", "First weeding"}, {"planned_date", "2026-03-05"}}, false, start);
  EXPECT_EQ(job, (json{{"item", 31}, {"plan", 7}, {"title", "First weeding"}, {"planned_date", "2026-03-05"}}));
}

}  // namespace
