// The farm workspaces as data: which page each route key shows for the switched-on submodules, the
// sixteen workspaces, and the crop record kinds' row rules, record sources and form rules.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "screens/verticals/agribusiness/agribusiness_screen.hpp"

namespace {

using json = nlohmann::json;
using Page = AgribusinessScreen::Page;
using Decision = AgribusinessScreen::Decision;

// Keeps tab order, so the comparisons below fail when lists are rearranged as well as when one is
// missing.
std::vector<std::string> listTitles(const std::vector<AgriList>& lists) {
  std::vector<std::string> titles;
  for (const auto& list : lists) titles.push_back(list.title);
  return titles;
}

// Evaluates the rows' own rules and nothing else; permissions are collected separately in the row
// action test.
std::vector<std::string> offered(const AgriList& list, const json& row) {
  std::vector<std::string> labels;
  for (const auto& action : list.actions) {
    if (action.offeredFor(row)) labels.push_back(action.label);
  }
  return labels;
}

// The keys of the fields a form shows for the values (settings steps and modules aside).
std::vector<std::string> shownFields(const AgriForm& form, const AgriValues& values) {
  // Walks the steps in order and flattens them, so an expected list pins the order of questions
  // across the whole form, not just which ones appear.
  std::vector<std::string> keys;
  for (const auto& step : form.steps) {
    for (const auto& field : step.fields) {
      if (field.shown(values)) keys.push_back(field.key);
    }
  }
  return keys;
}

// The result refers into the form, so a caller that keeps it must keep the form too. An unknown
// key throws and fails the test with that key in the message.
const AgriField& fieldOf(const AgriForm& form, const std::string& key) {
  for (const auto& step : form.steps) {
    for (const auto& field : step.fields) {
      if (field.key == key) return field;
    }
  }
  throw std::runtime_error("no field " + key);
}

// The checks have an order. With no submodule on, the picker wins whatever the key. Then the empty
// key, reports and configuration lead to their fixed pages, and a remaining key needs both a
// workspace and a submodule that opens it.
TEST(AgriEntryDecision, SubmodulesAndKeyGiveThePage) {
  const AgriSubmodules none;
  const AgriSubmodules crops{"agribusiness_crops"};
  const AgriSubmodules buying{"agribusiness_aggregation"};
  const AgriSubmodules processing{"agribusiness_agro_processing"};
  struct Case {
    AgriSubmodules submodules;
    std::string key;
    Decision expected;
  };
  // The flag separates two ways of reaching the dashboard: the empty key asks for it and gives
  // false, while a key that is unknown or not switched on ends there with true. Submodules open
  // more than their own page: crops also opens farms and planning, and processing opens labour,
  // produce and sales. Buying opens farmers but not farms. "Crops" fails because keys are compared
  // in exact case.
  const std::vector<Case> cases{
      {none, "crops", {Page::picker, false}},
      {none, "reports", {Page::picker, false}},
      {none, "configuration", {Page::picker, false}},
      {none, "", {Page::picker, false}},
      {crops, "", {Page::dashboard, false}},
      {crops, "reports", {Page::profitLoss, false}},
      {crops, "configuration", {Page::configuration, false}},
      {crops, "crops", {Page::workspace, false}},
      {crops, "farms", {Page::workspace, false}},
      {crops, "planning", {Page::workspace, false}},
      {crops, "farmers", {Page::dashboard, true}},
      {crops, "Crops", {Page::dashboard, true}},
      {crops, "getting-started", {Page::dashboard, true}},
      {buying, "crops", {Page::dashboard, true}},
      {buying, "farmers", {Page::workspace, false}},
      {buying, "farms", {Page::dashboard, true}},
      {processing, "labour", {Page::workspace, false}},
      {processing, "produce", {Page::workspace, false}},
      {processing, "sales", {Page::workspace, false}},
      {processing, "crops", {Page::dashboard, true}},
      {processing, "livestock", {Page::dashboard, true}},
      {processing, "farm-inputs", {Page::dashboard, true}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgribusinessScreen::decide(c.key, c.submodules), c.expected) << "key '" << c.key << "'";
  }
}

TEST(AgriEntryDecision, OnlyEnabledAgribusinessModulesCountWhateverTheirCase) {
  // Sets just the two members this rule depends on and leaves the rest of the module at its
  // defaults.
  auto module = [](std::string key, bool enabled) {
    BusinessModule made;
    made.key = std::move(key);
    made.isEnabled = enabled;
    return made;
  };
  // Keys are trimmed and lowercased before they are matched, so " Agribusiness_Crops " counts.
  // Dairy is left out because it is off, and both "pos" and the bare "agribusiness" because they
  // name no farm submodule.
  EXPECT_EQ(agriSwitchedOnSubmodules({module(" Agribusiness_Crops ", true), module("agribusiness_dairy", false),
                                      module("agribusiness", true), module("pos", true),
                                      module("AGRIBUSINESS_BEEKEEPING", true)}),
            (AgriSubmodules{"agribusiness_crops", "agribusiness_beekeeping"}));
}

// Unlike module keys, which are normalised first, workspace keys must match exactly.
TEST(AgriWorkspaces, SixteenKeysInExactCase) {
  struct Case {
    std::string key;
    std::string title;
    std::uint32_t color;
    std::optional<std::string> analysis;
    std::size_t steps;
    std::size_t links;
  };
  // Where an analysis is expected, its name equals the workspace key; the farm plan, farms and
  // farmers have none. The last two numbers are how many process steps and links the page carries.
  const std::vector<Case> cases{
      {"crops", "Crops", 0xFF16A34A, "crops", 3, 0},
      {"planning", "Farm plan", 0xFF0F766E, std::nullopt, 5, 2},
      {"farms", "Farms", 0xFF15803D, std::nullopt, 0, 0},
      {"farmers", "Farmers", 0xFFEA580C, std::nullopt, 0, 1},
      {"livestock", "Livestock", 0xFFB45309, "livestock", 3, 0},
      {"poultry", "Poultry", 0xFFD97706, "poultry", 3, 0},
      {"dairy", "Dairy", 0xFF0EA5E9, "dairy", 3, 0},
      {"aquaculture", "Fish farming", 0xFF0284C7, "aquaculture", 4, 0},
      {"beekeeping", "Beekeeping", 0xFFCA8A04, "beekeeping", 4, 0},
      {"mushrooms", "Mushrooms", 0xFF8D6E63, "mushrooms", 0, 2},
      {"aggregation", "Buying from farmers", 0xFFF59E0B, "aggregation", 3, 0},
      {"farm-inputs", "Farm inputs", 0xFF65A30D, "farm-inputs", 2, 2},
      {"labour", "Labour", 0xFF7C3AED, "labour", 0, 0},
      {"produce", "Produce batches", 0xFF2563EB, "produce", 0, 1},
      {"extension", "Advice to farmers", 0xFF7C3AED, "extension", 0, 0},
      {"sales", "Sales & customers", 0xFF2563EB, "sales", 0, 3},
  };
  // Comparing the counts first catches a workspace that was added without a row in this table,
  // which the loop alone would miss.
  ASSERT_EQ(agriWorkspaceKeys().size(), cases.size());
  for (const auto& c : cases) {
    const auto workspace = agriWorkspaceFor(c.key, {});
    // The check has to stop the test here, because the lines after it read through the optional.
    ASSERT_TRUE(workspace) << c.key;
    EXPECT_EQ(workspace->title, c.title);
    EXPECT_EQ(workspace->color, c.color) << c.key;
    EXPECT_EQ(workspace->analysisName, c.analysis) << c.key;
    EXPECT_EQ(workspace->steps.size(), c.steps) << c.key;
    EXPECT_EQ(workspace->links.size(), c.links) << c.key;
  }
  // Reports and configuration are pages of the screen and not workspaces, so the lookup refuses
  // them even though the entry decision knows them. The crops submodule is passed to show that
  // switching it on does not make "Crops" match.
  for (const char* other : {"Crops", "FARMS", "reports", "configuration", "", "seasons"}) {
    EXPECT_FALSE(agriWorkspaceFor(other, {"agribusiness_crops"})) << other;
  }
}

TEST(AgriWorkspaces, CropAndFarmTabsStepsAndLinks) {
  const auto crops = *agriWorkspaceFor("crops", {"agribusiness_crops"});
  EXPECT_EQ(listTitles(crops.lists), (std::vector<std::string>{"Plantings", "Field work", "Harvests"}));
  // The number in a process step is the zero-based position of the tab it opens: "Look after" with
  // 1 leads to field work. Reordering the tabs without changing these numbers would send people to
  // the wrong list.
  EXPECT_EQ(crops.steps, (std::vector<AgriProcessStep>{{"Plant", 0}, {"Look after", 1}, {"Harvest", 2}}));
  const auto farms = *agriWorkspaceFor("farms", {});
  EXPECT_EQ(listTitles(farms.lists), (std::vector<std::string>{"Farms", "Fields", "Seasons"}));
  EXPECT_EQ(farms.lists[1].step, "crop_fields");
  EXPECT_EQ(farms.lists[2].step, "crop_seasons");
  // The fields tab depends on the crops submodule here, a condition it loses when the same list is
  // shown under a farm.
  EXPECT_EQ(farms.lists[1].modules, (std::set<std::string>{"agribusiness_crops"}));
  // "Write down each day" opens the third tab.
  EXPECT_EQ(agriWorkspaceFor("livestock", {})->steps[1], (AgriProcessStep{"Write down each day", 2}));
  EXPECT_EQ(agriWorkspaceFor("planning", {})->links.front(),
            (AgriCoreLink{"Buy inputs", "shopping_cart", "/purchases/orders/create", "purchases"}));
  EXPECT_EQ(agriWorkspaceFor("sales", {})->links.back(),
            (AgriCoreLink{"Customers", "people_outline", "/customers/list", "sales"}));
}

// Two kinds of rule meet in this menu. Harvest and field work are offered unless the planting has
// ended, while the status changes ask for particular statuses.
TEST(AgriCropRows, StatusGivesTheRowActions) {
  const AgriList plantings = plantingsList();
  struct Case {
    std::string status;
    std::vector<std::string> actions;
  };
  // "Active" with a capital shows the difference: it is neither completed nor cancelled, so the
  // first two actions remain, but it does not equal "active", so "Finished" is not offered.
  const std::vector<Case> plantingCases{
      {"planned", {"Record harvest", "Add field work", "Planted today"}},
      {"active", {"Record harvest", "Add field work", "Finished"}},
      {"harvesting", {"Record harvest", "Add field work", "Finished"}},
      {"completed", {}},
      {"cancelled", {}},
      {"Active", {"Record harvest", "Add field work"}},
  };
  for (const auto& c : plantingCases) {
    EXPECT_EQ(offered(plantings, {{"id", 4}, {"status", c.status}}), c.actions) << c.status;
  }
  const AgriList work = fieldWorkList();
  // Work can be marked as done from planned or in progress; once done or cancelled there is
  // nothing left to offer.
  for (const auto& c : std::vector<Case>{{"planned", {"Mark as done"}}, {"in_progress", {"Mark as done"}}, {"done", {}},
                                         {"cancelled", {}}}) {
    EXPECT_EQ(offered(work, {{"id", 4}, {"status", c.status}}), c.actions) << c.status;
  }
  // The rights: a form action names its own, the others need the change right of the list's model.
  std::vector<std::optional<std::string>> rights;
  // Collected in list order, so the two empty entries belong to "Planted today" and "Finished".
  for (const auto& action : plantings.actions) rights.push_back(action.permission);
  EXPECT_EQ(rights, (std::vector<std::optional<std::string>>{"add_harvestrecord", "add_farmactivity", std::nullopt,
                                                             std::nullopt}));
  // A harvest cannot be edited afterwards, but it can be removed.
  EXPECT_FALSE(harvestsList().editable);
  EXPECT_TRUE(harvestsList().removable);
}

TEST(AgriCropRows, ColumnsAndTheRecordsUnderARow) {
  const AgriList plantings = plantingsList();
  std::vector<std::string> shown;
  // The table shows four columns while the list holds more, which is why the checks below index
  // into columns directly and reach position 5.
  for (const auto& column : plantings.tableColumns()) shown.push_back(column.title);
  EXPECT_EQ(shown, (std::vector<std::string>{"Crop", "Where", "Harvest due", "Status"}));
  const json row{{"id", 9}, {"crop_name", "Maize"}, {"field_name", "Top field"}, {"farm_name", "Home farm"}, {"status", "active"}};
  EXPECT_EQ(plantings.columns[1].textOf(row), "Top field, Home farm");
  // An empty field name disappears along with its comma, and a row with neither name gives empty
  // text.
  EXPECT_EQ(plantings.columns[1].textOf({{"farm_name", "Home farm"}, {"field_name", ""}}), "Home farm");
  EXPECT_EQ(plantings.columns[1].textOf(json::object()), "");
  // The stored status is translated for display, so rules must compare "active" and never the
  // shown word.
  EXPECT_EQ(plantings.columns[5].textOf(row), "Growing");
  EXPECT_EQ(fieldWorkList().columns[2].textOf({{"crop_cycle_name", "Maize - Top field"}, {"mushroom_batch_code", "B1"}}),
            "Maize - Top field");
  // A null planting name lets the mushroom batch code through; when both are present, as in the
  // check before, the planting wins.
  EXPECT_EQ(fieldWorkList().columns[2].textOf({{"crop_cycle_name", nullptr}, {"mushroom_batch_code", "B1"}}), "B1");

  const auto children = plantings.children(row);
  EXPECT_EQ(listTitles(children), (std::vector<std::string>{"Field work", "Harvests", "Used on farm", "Work done"}));
  // Every list under the planting is narrowed by the same key, so no other planting's records can
  // appear there.
  for (const auto& child : children) EXPECT_EQ(child.query, (json{{"crop_cycle", 9}})) << child.title;
  // The parent is also a start value for new records, so a use of inputs added here is linked to
  // planting 9 without being asked.
  EXPECT_EQ(children[2].initial, (json{{"crop_cycle", 9}}));
  const auto analysis = plantings.analysis(row);
  // Stops the test before the pair inside the optional is read.
  ASSERT_TRUE(analysis);
  EXPECT_EQ(analysis->first, "crops");
  EXPECT_EQ(analysis->second, (json{{"crop_cycle", 9}}));
  const auto farmChildren = farmsList().children({{"id", 3}});
  EXPECT_EQ(listTitles(farmChildren), (std::vector<std::string>{"Fields", "Plantings"}));
  // The fields list keeps its own active filter and gains the farm's key, so narrowing must merge
  // the two and not replace one with the other.
  EXPECT_EQ(farmChildren[0].query, (json{{"active", "true"}, {"farm", 3}}));
  EXPECT_TRUE(farmChildren[0].modules.empty());
  EXPECT_EQ(farmsList().query, (json{{"active", "true"}}));
}

TEST(AgriCropSources, LabelsAndFilters) {
  EXPECT_EQ(fieldsSource().label({{"name", "Top field"}, {"farm_name", "Home farm"}}), "Top field (Home farm)");
  // The brackets are part of the fixed text and stay even without a farm name, unlike the planting
  // label below, which drops its separator when there is no place to show.
  EXPECT_EQ(fieldsSource().label({{"name", "Top field"}}), "Top field ()");
  EXPECT_EQ(plantingsSource().label({{"crop_name", "Maize"}, {"field_name", "Top field"}, {"farm_name", "Home farm"}}),
            "Maize - Top field");
  // The place is the field when there is one and otherwise the farm, so the two are never shown
  // together.
  EXPECT_EQ(plantingsSource().label({{"crop_name", "Maize"}, {"farm_name", "Home farm"}}), "Maize - Home farm");
  EXPECT_EQ(plantingsSource().label({{"crop_name", "Maize"}}), "Maize");
  EXPECT_EQ(farmsSource().label({{"name", "Home farm"}}), "Home farm");

  // The field picker follows the chosen farm.
  EXPECT_EQ(fieldsSource().filter({}), (json{{"active", "true"}}));
  // A cleared picker leaves empty text behind. It must count as no farm, or the query would ask
  // for fields of a farm with an empty id.
  EXPECT_EQ(fieldsSource().filter({{"farm", ""}}), (json{{"active", "true"}}));
  EXPECT_EQ(fieldsSource().filter({{"farm", 4}}), (json{{"active", "true"}, {"farm", 4}}));
  EXPECT_EQ(farmsSource().filter({}), (json{{"active", "true"}}));
  // There is no filter function at all here, which differs from a filter that returns nothing.
  // Callers have to test for it before calling.
  EXPECT_FALSE(seasonsSource().filter);
  std::vector<std::string> resources;
  for (const auto& source : agriChoiceSources()) resources.push_back(source.resource);
  // A resource may be listed more than once because several pickers read the same records with
  // different filters.
  EXPECT_EQ(resources, (std::vector<std::string>{"farms", "fields", "seasons", "crop-cycles", "farmers", "farmer-groups",
                                                 "aggregation-centres", "farm-inputs", "customers", "harvests",
                                                 "farmer-deliveries", "farm-plans", "plan-items", "aquaculture-ponds",
                                                 "apiaries", "hives", "farmer-deliveries", "livestock-herds",
                                                 "livestock-herds", "livestock-herds"}));
}

// Field work belongs to one thing, so choosing a planting hides both the mushroom batch and the
// farm, and choosing a batch hides the planting and the farm.
TEST(AgriCropForms, ValuesDecideTheFieldsShown) {
  struct Case {
    AgriValues values;
    std::vector<std::string> shown;
  };
  const AgriForm work = fieldWorkForm();
  // The actual cost appears only in the second case, where the status is done. In the third, the
  // empty planting counts as not chosen, so the batch decides. In the last, 0 counts as a chosen
  // planting and hides the other two.
  const std::vector<Case> workCases{
      {{},
       {"activity_type", "title", "crop_cycle", "mushroom_batch", "farm", "scheduled_date", "status", "assigned_to",
        "estimated_cost", "notes"}},
      {{{"crop_cycle", 5}, {"status", "done"}},
       {"activity_type", "title", "crop_cycle", "scheduled_date", "status", "assigned_to", "estimated_cost", "actual_cost",
        "notes"}},
      {{{"mushroom_batch", 2}, {"crop_cycle", ""}},
       {"activity_type", "title", "mushroom_batch", "scheduled_date", "status", "assigned_to", "estimated_cost", "notes"}},
      {{{"crop_cycle", 0}}, {"activity_type", "title", "crop_cycle", "scheduled_date", "status", "assigned_to", "estimated_cost", "notes"}},
  };
  for (std::size_t i = 0; i < workCases.size(); ++i) {
    EXPECT_EQ(shownFields(work, workCases[i].values), workCases[i].shown) << "case " << i;
  }
  const AgriForm harvest = harvestForm();
  EXPECT_TRUE(fieldOf(harvest, "commodity_name").shown({}));
  // The planting already tells what was grown, so the produce name is asked for only without one.
  EXPECT_FALSE(fieldOf(harvest, "commodity_name").shown({{"crop_cycle", 7}}));
  EXPECT_EQ(fieldOf(harvest, "grade").step, "crop_quality");
  EXPECT_FALSE(fieldOf(harvest, "grade").pickFirst);
  EXPECT_TRUE(fieldOf(harvest, "received_at").today);
  EXPECT_EQ(fieldOf(plantingForm(), "field").step, "crop_fields");
  EXPECT_EQ(fieldOf(plantingForm(), "season").step, "crop_seasons");
  EXPECT_EQ(fieldOf(work, "status").initial, "planned");
  // The planting and batch questions each depend on their own submodule, a condition that
  // shownFields does not apply; both are therefore listed in the first case above.
  const AgriField& planting = fieldOf(work, "crop_cycle");
  EXPECT_EQ(planting.label, "For which planting?");
  EXPECT_EQ(planting.modules, (std::set<std::string>{"agribusiness_crops"}));
  EXPECT_EQ(planting.source->resource, "crop-cycles");
  const AgriField& batch = fieldOf(work, "mushroom_batch");
  EXPECT_EQ(batch.label, "For which mushroom batch?");
  EXPECT_EQ(batch.modules, (std::set<std::string>{"agribusiness_mushrooms"}));
  EXPECT_EQ(batch.source->resource, "mushroom-batches");
  EXPECT_EQ(batch.source->emptyText, "No batches yet");
  // This source carries no form, so the picker has none to offer when there are no batches.
  EXPECT_FALSE(batch.source->form);

  // Finishing always says "done", with or without a cost.
  json body{{"actual_cost", nullptr}};
  // The hook changes the body in place. It adds the status and leaves the null cost as it is, so
  // the row moves to done even when no cost was entered.
  finishWorkForm().beforeSave(body);
  EXPECT_EQ(body, (json{{"actual_cost", nullptr}, {"status", "done"}}));
}

// This is the rule behind the hidden fields. It looks for an absent value and not for a false one:
// 0, "0" and a single space are all present, while a missing key, null and "" are not.
TEST(AgriCropForms, NoMeansMissingNullOrEmptyText) {
  const AgriValues values{{"zero", 0}, {"blank", " "}, {"zero_text", "0"}, {"null", nullptr}, {"empty", ""}};
  for (const char* present : {"zero", "blank", "zero_text"}) EXPECT_FALSE(_no(values, present)) << present;
  for (const char* absent : {"null", "empty", "missing"}) EXPECT_TRUE(_no(values, absent)) << absent;
}

}  // namespace
