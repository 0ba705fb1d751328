// The herd, pond and hive record kinds as data: per species group, the workspace tabs, a herd's child
// lists, the fields a daily record shows for its type and the body it sends (the unit rule); pond record
// types and their bodies; the hive and check bodies; labels of the record sources and cells.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/services/local_time.hpp"
#include "screens/verticals/agribusiness/agribusiness_animal_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_form_sheet.hpp"
#include "screens/verticals/agribusiness/agribusiness_hive_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "screens/verticals/agribusiness/agribusiness_pond_records.hpp"

namespace {

using json = nlohmann::json;

std::vector<std::string> kindTitles(const std::vector<AgriList>& lists) {
  std::vector<std::string> titles;
  for (const auto& list : lists) titles.push_back(list.title);
  return titles;
}

std::vector<std::string> kindColumnTitles(const std::vector<AgriColumn>& columns) {
  std::vector<std::string> titles;
  for (const auto& column : columns) titles.push_back(column.title);
  return titles;
}

// Returns a copy because callers pass lists built on the spot, which are gone once the statement
// ends. A missing title throws and names the column, so the test fails there instead of comparing
// an empty one.
AgriColumn kindColumn(const AgriList& list, const std::string& title) {
  for (const auto& column : list.allColumns()) {
    if (column.title == title) return column;
  }
  throw std::runtime_error("no column " + title);
}

// Several fields may share a key, as the two quantity fields of a pond record do; the first in
// step order is returned. The throw for a missing key is also used on purpose, to show that a form
// lacks a field.
AgriField kindField(const AgriForm& form, const std::string& key) {
  for (const auto& step : form.steps) {
    for (const auto& field : step.fields) {
      if (field.key == key) return field;
    }
  }
  throw std::runtime_error("no field " + key);
}

// A new record filled in as the sheet does: each key's start value (the first field of a key holds it),
// then what the user changed.
AgriValues kindFilledIn(const AgriForm& form, const AgriValues& changes, const AgriValues& initial = {}) {
  AgriValues values;
  for (const auto& step : form.steps) {
    for (const auto& field : step.fields) {
      // A later field with the same key must not overwrite the start value of the first, so a key
      // already present is skipped.
      if (!values.contains(field.key)) values[field.key] = agriStartValue(field, std::nullopt, initial);
    }
  }
  // Changes are put in last and win over the start values. They are not checked against the form,
  // so a value for a field that is hidden can be set too; several cases below rely on that.
  for (const auto& [key, value] : changes) values[key] = value;
  return values;
}

// "key: label" of the fields shown for the values, step by step (settings aside).
std::vector<std::string> kindShown(const AgriForm& form, const AgriValues& values, std::size_t step) {
  std::vector<std::string> shown;
  // Steps count from 0, and the record tests ask for step 1, the "How much" step. A step the form
  // lacks throws instead of giving an empty list. The label is kept with the key because two
  // fields of one key differ in nothing else here.
  for (const auto& field : form.steps.at(step).fields) {
    if (field.shown(values)) shown.push_back(field.key + ": " + field.label);
  }
  return shown;
}

json kindBody(const AgriForm& form, const AgriValues& values, bool editing = false, const AgriValues& initial = {}) {
  // The predicate tells the body which fields are shown for these values. A hidden field's value
  // is left out even when it was typed; the unit is the exception, as the record tests show,
  // because it may be sent from a rule rather than from the field.
  return agriFormBody(form, values, values, [&](const AgriField& field) { return field.shown(values); }, editing, initial,
                      wallClockNow());
}

TEST(AgriAnimalGroups, EachGroupHasItsTabsChildTabsWordsAndAnalysis) {
  struct Case {
    // The group code runs through the whole case: it filters the herds, narrows the child lists,
    // names the analysis and builds the name of the products list. A group with a different code
    // in one of these places fails here.
    std::string group;
    std::vector<std::string> tabs;
    std::vector<std::string> children;
    std::vector<std::string> herdColumns;
    std::string herdLabel;   // the herd field of a daily record
    std::string addHerd;     // the herd source's add button
    std::string emptyHerds;
  };
  // The differences between groups are intended: poultry has no tab for single animals, and the
  // herd's columns include "Animals" for livestock alone. The tabs under a herd also follow
  // another order than the workspace tabs.
  const std::vector<Case> cases{
      {"livestock", {"Herds", "Animals", "Daily records", "Health"}, {"Daily records", "Health", "Animals"},
       {"Name", "Animals", "Breed", "How many", "Farm", "Last record", "Status", "Notes"}, "Which herd?", "New herd",
       "Add your first herd. Then write down each day."},
      {"poultry", {"Flocks", "Eggs and daily", "Health"}, {"Eggs and daily", "Health"},
       {"Name", "Type", "How many", "Farm", "Last record", "Status", "Notes"}, "Which flock?", "New flock",
       "Add your first flock. Then write down each day."},
      {"dairy", {"Herds", "Cows", "Milk and daily", "Health"}, {"Milk and daily", "Health", "Cows"},
       {"Name", "Breed", "How many", "Farm", "Last record", "Status", "Notes"}, "Which dairy herd?", "New herd",
       "Add your first dairy herd. Then write down each day."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    const auto workspace = agriWorkspaceFor(c.group, {"agribusiness_" + c.group});
    // Stops the test here, since the lines below read through the workspace, and the herds
    // reference points into it.
    ASSERT_TRUE(workspace);
    EXPECT_EQ(kindTitles(workspace->lists), c.tabs);
    const AgriList& herds = workspace->lists.front();
    EXPECT_EQ(herds.query, (json{{"species_group", c.group}}));
    EXPECT_EQ(kindColumnTitles(herds.allColumns()), c.herdColumns);
    // The short table is the same for the three groups, although their full column sets differ.
    EXPECT_EQ(kindColumnTitles(herds.tableColumns()), (std::vector<std::string>{"Name", "How many", "Last record", "Status"}));
    EXPECT_EQ(herds.emptyText, c.emptyHerds);

    // The two record lists of a herd share one kind of record and are kept apart by type: the
    // daily types in the first, the health types in the second. No type stands in both, so a
    // record does not show up twice.
    const auto children = herds.children({{"id", 8}});
    EXPECT_EQ(kindTitles(children), c.children);
    EXPECT_EQ(children[0].query, (json{{"herd", 8}, {"record_types", "production,feed,mortality,added,sold"}, {"species_group", c.group}}));
    EXPECT_EQ(children[1].query, (json{{"herd", 8}, {"record_types", "vaccination,treatment,breeding,other"}, {"species_group", c.group}}));
    // The herd is also the start value for new records, so one added under herd 8 belongs to it
    // without being asked for again.
    for (const auto& child : children) EXPECT_EQ(child.initial, (json{{"herd", 8}})) << child.title;
    // The pair holds the group and the filter, so the analysis opens for this one herd.
    const auto analysis = herds.analysis({{"id", 8}});
    ASSERT_TRUE(analysis);
    EXPECT_EQ(*analysis, (std::pair<std::string, json>{c.group, json{{"herd", 8}}}));

    // The herd's row actions open the group's forms on the herd.
    ASSERT_EQ(herds.actions.size(), 2u);
    for (const auto& action : herds.actions) EXPECT_EQ(action.permission, "add_livestockhealthrecord") << action.label;

    const AgriForm daily = dailyRecordForm(c.group);
    EXPECT_EQ(kindField(daily, "herd").label, c.herdLabel);
    EXPECT_EQ(kindField(daily, "herd").source->addLabelText(), c.addHerd);
    // The form's own values are passed in with another group on purpose. The filter must ignore
    // them and keep to the form's group, or a poultry record could offer herds of other animals.
    EXPECT_EQ(kindField(daily, "herd").source->filter({{"species_group", "other"}}), (json{{"species_group", c.group}}));
    EXPECT_EQ(kindField(daily, "description").list, c.group + "_products");
  }
  // Single animals are behind a settings step, in the workspace and under a herd alike.
  EXPECT_EQ(agriWorkspaceFor("dairy", {})->lists[1].step, "individual_animals");
  // Index 2 is the livestock herd's "Animals" tab, while in the dairy workspace above "Cows"
  // stands at index 1. Changing the order of either list means changing these indexes.
  EXPECT_EQ(herdsList("livestock", "Herds").children({{"id", 8}})[2].step, "individual_animals");
}

TEST(AgriAnimalGroups, ANewFlockOrDairyHerdCarriesItsSpeciesAndALivestockHerdAsksForIt) {
  // The quantity is typed as text but the body carries the number 1200. The daily records below
  // differ: they send their quantities as decimal text such as "30.0".
  const AgriValues flock{{"name", "Layers house 1"}, {"breed", "Layers"}, {"quantity", "1200"}};
  EXPECT_EQ(kindBody(herdForm("poultry"), kindFilledIn(herdForm("poultry"), flock)),
            (json{{"name", "Layers house 1"}, {"breed", "Layers"}, {"quantity", 1200}, {"status", "active"}, {"species", "poultry"}}));
  // The species is added to a new record and left out of an edit, so saving changes to a flock
  // does not touch the stored species.
  EXPECT_EQ(kindBody(herdForm("poultry"), kindFilledIn(herdForm("poultry"), flock), /*editing=*/true).contains("species"), false);
  EXPECT_EQ(kindBody(herdForm("dairy"), kindFilledIn(herdForm("dairy"), flock)).at("species"), "dairy");
  EXPECT_EQ(kindField(herdForm("poultry"), "breed").label, "Type of bird");
  EXPECT_EQ(herdForm("poultry").title, "New flock");
  EXPECT_EQ(herdForm("dairy").editTitle, "Edit dairy herd");

  const AgriForm herd = herdForm("livestock");
  // A livestock herd can be any of several animals, so the species has to be asked for and comes
  // from the values, here "goat". The other two groups fix it themselves.
  EXPECT_TRUE(kindField(herd, "species").required);
  EXPECT_EQ(kindField(herd, "species").list, "animal_kinds");
  AgriValues goats = flock;
  goats["species"] = "goat";
  EXPECT_EQ(kindBody(herd, kindFilledIn(herd, goats)).at("species"), "goat");
  // The throw shows that the poultry form has no species field, so the "poultry" in the body above
  // comes from the form's group and not from a value.
  EXPECT_THROW(kindField(herdForm("poultry"), "species"), std::runtime_error);
}

TEST(AgriDailyRecords, TheTypeDecidesTheFieldsAndTheUnitRuleTheBody) {
  // A new record's date starts on today, and none of the cases changes it, so each expected body
  // carries this date.
  const std::string today = agriToday();
  struct Case {
    std::string group;
    AgriValues changes;
    std::vector<std::string> shown;  // the "How much" step
    json body;
  };
  // The first case leaves the type alone, so it also shows what a form opens on: poultry and dairy
  // on production with Eggs or Milk filled in, livestock on feed. Blank notes are left out of a
  // new record. In the second dairy value set "kg" was chosen, but the hidden unit field loses to
  // the rule and "litres" is sent. The wool case has a visible unit left blank, so no unit is sent
  // at all. The sold case drops its cost of 90 because that field is hidden, and "1,500" is sent
  // as "1500.0".
  const std::vector<Case> cases{
      // Eggs and milk are counted in their own unit; "Counted in" stays hidden.
      {"poultry",
       {{"herd", 3}, {"quantity", "30"}},
       {"description: What was collected?", "quantity: How many?", "notes: Notes"},
       {{"herd", 3}, {"record_type", "production"}, {"record_date", today}, {"description", "Eggs"}, {"quantity", "30.0"}, {"unit", "eggs"}}},
      {"dairy",
       {{"herd", 3}, {"quantity", "41.5"}, {"unit", "kg"}},
       {"description: What was collected?", "quantity: How many?", "notes: Notes"},
       {{"herd", 3}, {"record_type", "production"}, {"record_date", today}, {"description", "Milk"}, {"quantity", "41.5"}, {"unit", "litres"}}},
      // Other produce is counted in what the form says.
      {"poultry",
       {{"herd", 3}, {"description", "Manure"}, {"quantity", "4"}, {"unit", "bags"}},
       {"description: What was collected?", "quantity: How many?", "unit: Counted in", "notes: Notes"},
       {{"herd", 3}, {"record_type", "production"}, {"record_date", today}, {"description", "Manure"}, {"quantity", "4.0"}, {"unit", "bags"}}},
      {"livestock",
       {{"herd", 3}, {"record_type", "production"}, {"description", "Wool"}, {"quantity", "4"}},
       {"description: What was collected?", "quantity: How many?", "unit: Counted in", "notes: Notes"},
       {{"herd", 3}, {"record_type", "production"}, {"record_date", today}, {"description", "Wool"}, {"quantity", "4.0"}}},
      // A livestock record opens on feed: the feed amount, its unit, the stock product and the cost.
      {"livestock",
       {{"herd", 3}, {"quantity", "12"}, {"unit", "kg"}, {"product_id", 55}, {"cost", "1,500"}},
       {"quantity: How much feed?", "unit: Counted in", "product_id: From your stock", "cost: Cost", "notes: Notes"},
       {{"herd", 3}, {"record_type", "feed"}, {"record_date", today}, {"quantity", "12.0"}, {"unit", "kg"}, {"product_id", 55}, {"cost", "1500.0"}}},
      // Counts carry no unit, whatever was chosen before the type changed.
      {"dairy",
       {{"herd", 3}, {"record_type", "sold"}, {"quantity", "2"}, {"unit", "litres"}, {"cost", "90"}},
       {"quantity: How many?", "notes: Notes"},
       {{"herd", 3}, {"record_type", "sold"}, {"record_date", today}, {"quantity", "2.0"}, {"unit", ""}}},
      {"livestock",
       {{"herd", 3}, {"record_type", "mortality"}, {"quantity", "1"}, {"unit", "kg"}, {"notes", "Old age"}},
       {"quantity: How many?", "notes: Notes"},
       {{"herd", 3}, {"record_type", "mortality"}, {"record_date", today}, {"quantity", "1.0"}, {"notes", "Old age"}, {"unit", ""}}},
      {"poultry",
       {{"herd", 3}, {"record_type", "added"}, {"quantity", "50"}},
       {"quantity: How many?", "notes: Notes"},
       {{"herd", 3}, {"record_type", "added"}, {"record_date", today}, {"quantity", "50.0"}, {"unit", ""}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The index is part of the trace because several cases share a group and could not be told
    // apart by it alone.
    SCOPED_TRACE("case " + std::to_string(i) + " " + cases[i].group);
    const AgriForm form = dailyRecordForm(cases[i].group);
    const AgriValues values = kindFilledIn(form, cases[i].changes);
    // Shown fields and body are checked from the same values, so a field that is hidden but still
    // sent, or shown but lost, is caught.
    EXPECT_EQ(kindShown(form, values, 1), cases[i].shown);
    EXPECT_EQ(kindBody(form, values), cases[i].body);
  }
  // An edit into a count clears the stored unit as well.
  const AgriForm eggs = dailyRecordForm("poultry");
  // These are a stored record's values after the type was changed, so the old "Eggs" and "eggs"
  // are still in them. The hidden description is left out, while the unit is sent as an empty text
  // to clear it. The blank notes are sent as well, unlike in a new record, so that an edit can
  // empty them.
  const AgriValues edited{{"herd", 3}, {"record_type", "mortality"}, {"record_date", "2026-03-01"}, {"description", "Eggs"},
                          {"quantity", "3"}, {"unit", "eggs"}, {"notes", ""}};
  EXPECT_EQ(kindBody(eggs, edited, /*editing=*/true),
            (json{{"herd", 3}, {"record_type", "mortality"}, {"record_date", "2026-03-01"}, {"quantity", "3.0"}, {"notes", ""}, {"unit", ""}}));
}

TEST(AgriDailyRecords, WhatCellsAndHerdLabels) {
  const AgriColumn what = kindColumn(dailyRecordsList("poultry"), "What");
  // For collected and feed records the type is followed by a colon and the description. The feed
  // row has no description, so the colon and the space stay at the end; a sold row shows the type
  // alone even when a description is stored.
  EXPECT_EQ(what.textOf({{"record_type", "feed"}, {"record_type_display", "Feed"}}), "Feed: ");
  EXPECT_EQ(what.textOf({{"record_type", "production"}, {"record_type_display", "Collected"}, {"description", "Eggs"}}),
            "Collected: Eggs");
  EXPECT_EQ(what.textOf({{"record_type", "sold"}, {"record_type_display", "Sold"}, {"description", "x"}}), "Sold");
  EXPECT_EQ(kindColumn(dailyRecordsList("poultry"), "How many").textOf({{"quantity", "30"}, {"unit", "eggs"}}), "30 eggs");
  EXPECT_EQ(kindColumn(herdsList("poultry", "Flocks"), "Status").textOf({{"status", "quarantine"}}), "Quarantine");

  const AgriRecordSource herds = herdsSource("livestock");
  // A whole number is grouped in thousands, and a quantity that arrives as text keeps its
  // decimals. A herd without a quantity still gets the brackets, empty.
  EXPECT_EQ(herds.label({{"name", "Top kraal"}, {"quantity", 1250}}), "Top kraal (1,250)");
  EXPECT_EQ(herds.label({{"name", "Top kraal"}, {"quantity", "12.5"}}), "Top kraal (12.5)");
  EXPECT_EQ(herds.label({{"name", "Top kraal"}}), "Top kraal ()");
  EXPECT_EQ(dailyRecordsList("livestock").filter->options.size(), 5u);
}

TEST(AgriPondRecords, EachTypeShowsItsFieldsAndSendsItsUnit) {
  const std::string today = agriToday();
  const AgriForm form = pondRecordForm();
  struct Case {
    AgriValues changes;
    std::vector<std::string> shown;
    json body;
  };
  // Holds a value for nearly every field and no type, so it opens on feed. The other cases reuse
  // it with another type, which shows that typed values of hidden fields are dropped.
  const AgriValues typed{{"pond", 2}, {"quantity", "25"}, {"average_weight", "180"}, {"product_id", 9}, {"cost", "40"}};
  // Works on a copy, so the base values stay without a type for the feed case.
  auto with = [&](const char* type) {
    AgriValues values = typed;
    values["record_type"] = type;
    return values;
  };
  // Feed sends "kg" although nobody chose a unit, and the other types send an empty unit. Taking
  // the sample case: 25, product 9 and the cost of 40 are all typed but hidden, so only the
  // average weight of "180.0" goes along. Water shows nothing but notes and drops both amounts.
  const std::vector<Case> cases{
      {typed,
       {"quantity: How much feed? (kg)", "product_id: From your stock", "cost: Cost", "notes: Notes"},
       {{"pond", 2}, {"record_type", "feed"}, {"record_date", today}, {"quantity", "25.0"}, {"product_id", 9}, {"cost", "40.0"}, {"unit", "kg"}}},
      // The feed amount typed stays as the death count.
      {with("deaths"),
       {"quantity: How many died?", "notes: Notes"},
       {{"pond", 2}, {"record_type", "deaths"}, {"record_date", today}, {"quantity", "25.0"}, {"unit", ""}}},
      {with("sample"),
       {"average_weight: Average weight (grams)", "notes: Notes"},
       {{"pond", 2}, {"record_type", "sample"}, {"record_date", today}, {"average_weight", "180.0"}, {"unit", ""}}},
      {{{"pond", 2}, {"record_type", "water"}, {"notes", "Green"}, {"quantity", "25"}, {"cost", "40"}},
       {"notes: Notes"},
       {{"pond", 2}, {"record_type", "water"}, {"record_date", today}, {"notes", "Green"}, {"unit", ""}}},
      {with("treatment"),
       {"cost: Cost", "notes: Notes"},
       {{"pond", 2}, {"record_type", "treatment"}, {"record_date", today}, {"cost", "40.0"}, {"unit", ""}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const AgriValues values = kindFilledIn(form, cases[i].changes);
    EXPECT_EQ(kindShown(form, values, 1), cases[i].shown);
    EXPECT_EQ(kindBody(form, values), cases[i].body);
  }
  // A feed record edited into a treatment drops its unit and keeps its cost.
  const json edited = kindBody(form, {{"pond", 2}, {"record_type", "treatment"}, {"record_date", "2026-02-01"}, {"cost", "40"},
                                    {"unit", "kg"}, {"notes", ""}}, /*editing=*/true);
  // The unit is sent as an empty text rather than left out; left out, an edit would give the
  // stored "kg" no new value.
  EXPECT_EQ(edited.at("unit"), "");
  EXPECT_EQ(edited.at("cost"), "40.0");
  EXPECT_FALSE(edited.contains("quantity"));

  // No treatment chip: treatments show under "All" only.
  std::vector<std::string> chips;
  // The list is kept in a variable because the loop below runs over options that belong to it.
  // Looping straight over a list built in the loop header could leave the options without their
  // owner.
  const AgriList pondRecords = pondRecordsList();
  for (const auto& option : pondRecords.filter->options) chips.push_back(option.value);
  EXPECT_EQ(chips, (std::vector<std::string>{"feed", "deaths", "sample", "water"}));
  // The quantity key has two fields in this form, one for feed and one for deaths. The lookup
  // returns the first, so this also fixes that the feed field comes before the other.
  EXPECT_TRUE(kindField(form, "quantity").shown({{"record_type", "feed"}}));
  EXPECT_EQ(kindColumn(pondsList(), "Status").textOf({{"status", "maintenance"}}), "Maintenance");
  // The stored "25.0" is shown as "25", without the trailing zero.
  EXPECT_EQ(kindColumn(pondRecordsList(), "How much").textOf({{"quantity", "25.0"}, {"unit", "kg"}}), "25 kg");

  // A harvest without a fish count leaves it out; the pond's children are narrowed to it.
  const AgriForm harvest = fishHarvestForm();
  // The date is filled in by the form, and the missing count has no key in the body at all,
  // neither a zero nor an empty text.
  EXPECT_EQ(kindBody(harvest, kindFilledIn(harvest, {{"pond", 2}, {"quantity", "80"}})),
            (json{{"pond", 2}, {"quantity", "80.0"}, {"harvest_date", today}}));
  const auto children = pondsList().children({{"id", 2}});
  EXPECT_EQ(kindTitles(children), (std::vector<std::string>{"Stocking", "Feed and checks", "Harvests"}));
  EXPECT_EQ(children[0].initial, (json{{"pond", 2}}));
  EXPECT_EQ(pondsList().analysis({{"id", 2}})->second, (json{{"pond", 2}}));
}

TEST(AgriHiveRecords, BodiesSendTheWordsAsTheyStandAndTheQueenAlways) {
  const std::string today = agriToday();
  const AgriForm check = inspectionForm();
  // The hive comes in as an initial value, as it does when a check is added under a hive, and is
  // given to both the filling in and the body. The queen was not touched, yet false is sent, so
  // "not seen" is recorded as an answer.
  EXPECT_EQ(kindBody(check, kindFilledIn(check, {{"colony_strength", "Strong"}, {"honey_stores", "Half"}}, {{"hive", 4}}), false,
                   {{"hive", 4}}),
            (json{{"hive", 4}, {"inspection_date", today}, {"colony_strength", "Strong"}, {"queen_seen", false}, {"honey_stores", "Half"}}));
  // Here the hive is chosen in the form instead, and a ticked queen is sent as true.
  EXPECT_EQ(kindBody(check, kindFilledIn(check, {{"hive", 4}, {"queen_seen", true}})).at("queen_seen"), true);

  // A hive starts with nothing: no day, no kind; one saved without a number is numbered by the server.
  const AgriForm hive = hiveForm();
  const AgriValues started = kindFilledIn(hive, {});
  // Covers every field of the form, so a new field with a start value of its own fails here and
  // names its key.
  for (const auto& [key, value] : started) EXPECT_TRUE(value.is_null()) << key;
  // A code of one space counts as blank and is left out of the body, so it is not stored as a
  // hive's number.
  EXPECT_EQ(kindBody(hive, kindFilledIn(hive, {{"apiary", 1}, {"hive_code", " "}, {"colony_status", "Strong"}})),
            (json{{"apiary", 1}, {"colony_status", "Strong"}}));

  const AgriForm honey = honeyForm();
  EXPECT_TRUE(kindField(honey, "unit").pickFirst);
  EXPECT_FALSE(kindField(honey, "quality_grade").pickFirst);
  EXPECT_TRUE(kindField(honey, "harvest_date").today);

  const AgriColumn queen = kindColumn(inspectionsList(), "Queen");
  EXPECT_EQ(queen.textOf({{"queen_seen", true}}), "Seen");
  // Only a real JSON true reads as seen. A missing key, the text "true" and the number 1 all read
  // as "Not seen", so a value of the wrong type cannot pass for a sighting.
  for (const json& row : {json::object(), json{{"queen_seen", false}}, json{{"queen_seen", "true"}}, json{{"queen_seen", 1}}}) {
    EXPECT_EQ(queen.textOf(row), "Not seen") << row.dump();
  }
  // An empty unit adds nothing, not even a space after the number.
  EXPECT_EQ(kindColumn(honeyList(), "How much").textOf({{"quantity", "12.5"}, {"unit", ""}}), "12.5");
  EXPECT_EQ(hivesSource().label({{"hive_code", "H-3"}, {"apiary_name", "Forest edge"}}), "H-3 (Forest edge)");
  // As with the herds, the brackets stay when the name between them is missing.
  EXPECT_EQ(hivesSource().label({{"hive_code", "H-3"}}), "H-3 ()");
  EXPECT_EQ(kindTitles(hivesList().children({{"id", 4}})), (std::vector<std::string>{"Checks", "Honey"}));
  // The hive's lists are narrowed by the hive, and an apiary's by the apiary, so each level passes
  // on its own id as the filter.
  EXPECT_EQ(hivesList().children({{"id", 4}})[1].query, (json{{"hive", 4}}));
  EXPECT_EQ(apiariesList().children({{"id", 1}})[0].query, (json{{"apiary", 1}}));
  // An apiary has no analysis, so this has to be tested before it is called; the hive, one level
  // down, has one.
  EXPECT_FALSE(apiariesList().analysis);
  EXPECT_EQ(hivesList().analysis({{"id", 4}})->first, "beekeeping");
  // The second argument is empty here, unlike in the livestock groups' test, and the full set of
  // tabs still comes back in order.
  EXPECT_EQ(kindTitles(agriWorkspaceFor("beekeeping", {})->lists), (std::vector<std::string>{"Apiaries", "Hives", "Checks", "Honey"}));
  EXPECT_EQ(kindTitles(agriWorkspaceFor("aquaculture", {})->lists),
            (std::vector<std::string>{"Ponds", "Stocking", "Feed and checks", "Harvests"}));
}

}  // namespace
