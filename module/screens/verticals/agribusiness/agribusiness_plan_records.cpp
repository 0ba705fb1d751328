/*
 * Describes the farm plan screens as data: the lists, their row actions and tabs, the forms behind
 * them and the record pickers those forms use. A plan holds planned items, and an item holds
 * inputs and jobs, so each list opens the next one down by passing the row's id to `under`. The
 * chosen farming kind drives the item form: it decides which pickers show, and the kinds on offer
 * depend on the submodules passed in. Totals in the lists are read from the rows, while the forms
 * multiply the typed amounts themselves for a running note. Lambdas that outlive the call keep
 * their own copy of the submodules.
 */
#include "screens/verticals/agribusiness/agribusiness_plan_records.hpp"

#include "screens/verticals/agribusiness/agribusiness_animal_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_field_kit.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_hive_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_pond_records.hpp"

namespace {

using json = nlohmann::json;
using PlanKind = AgriFieldKind;

// The status is moved into the returned test, which then owns its text and can be kept by a list
// long after this call ends. It compares the stored code, such as "planned", not the translated
// "status_display".
std::function<bool(const AgriRow&)> planStatusIs(std::string status) {
  return [status = std::move(status)](const AgriRow& row) { return agriKitText(row, "status") == status; };
}

// Passes every status but the given one, so a code this file does not know still shows the action.
// Use `planStatusIs` where an action fits a single state.
std::function<bool(const AgriRow&)> planStatusIsNot(std::string status) {
  return [status = std::move(status)](const AgriRow& row) { return agriKitText(row, "status") != status; };
}

// `lead` and the amount in the business's money while the amount is above 0; else no note.
std::optional<std::string> planAmountNote(const char* lead, double amount) {
  // Written as a negated "greater than" so that NaN is refused too; a test for `amount <= 0` would
  // let NaN through to the money text.
  if (!(amount > 0)) return std::nullopt;
  return lead + agriMoney(amount);
}

// A form with no "kind" value yet answers false rather than failing, so fields that depend on a
// kind stay hidden until one is set.
bool planKindIs(const AgriValues& values, const char* kind) {
  const auto found = values.find("kind");
  return found != values.end() && found->second == kind;
}

// The test keeps the bare pointer, not a copy of the text, so pass a string literal or something
// that lives as long as the form. The result is never empty here: it is plainly true or false.
std::function<std::optional<bool>(const AgriValues&)> planForKind(const char* kind) {
  return [kind](const AgriValues& values) -> std::optional<bool> { return planKindIs(values, kind); };
}

// Ties together the code saved as the item's "kind", the words shown for it, and the submodule
// that must be present for the kind to be offered.
struct PlanFarmingKind {
  const char* value;
  const char* label;
  const char* submodule;
};

// The order matters: options appear in this order, and the first one available becomes the start
// choice in `planItemForm`. The codes in the first column must match those given to `planForKind`
// and `planHerdField`, or the fields for that kind would never show.
constexpr PlanFarmingKind kPlanFarmingKinds[] = {
    {"crop", "Crops", "agribusiness_crops"},          {"livestock", "Livestock", "agribusiness_livestock"},
    {"poultry", "Poultry", "agribusiness_poultry"},   {"dairy", "Dairy", "agribusiness_dairy"},
    {"fish", "Fish", "agribusiness_aquaculture"},     {"bees", "Bees", "agribusiness_beekeeping"},
};

// The herd picker of one species group; the three share the key "herd", and only the chosen kind's shows.
AgriField planHerdField(const std::string& group, std::string label) {
  // The group does two jobs: it chooses which herds are offered and is compared with the form's
  // "kind". It must therefore be spelled exactly like a kind code in `kPlanFarmingKinds`, such as
  // "poultry".
  AgriField field = agriKitRecord("herd", std::move(label), herdsSource(group));
  field.hint = "Its records show how the plan is going.";
  // Captures the group as its own string, so the pointer from `c_str()` is valid whenever the form
  // runs the test.
  field.showWhen = [group](const AgriValues& values) -> std::optional<bool> { return planKindIs(values, group.c_str()); };
  return field;
}

// The item picker of the input and job forms.
AgriField planItemField() { return agriKitRecord("item", "For what?", planItemsSource(), true); }

// The start values of a record made for a plan item: the item and its plan.
AgriValues planItemStart(const AgriRow& row) {
  const JsonFields fields(row);
  // The plan goes along with the item because `planItemsSource` reads "plan" to narrow its picker.
  // A row with id 7 in plan 3 starts the form with item 7 and plan 3, so the picker offers the
  // items of plan 3.
  return {{"item", fields.value("id")}, {"plan", fields.value("plan")}};
}

}  // namespace

// Built once, on the first call, and shared from then on, so the returned reference stays valid
// until the program ends. `form` is given the function itself, not a finished form.
const AgriRecordSource& plansSource() {
  static const AgriRecordSource source{.resource = "farm-plans",
                                       .label = [](const AgriRow& row) { return agriKitText(row, "name"); },
                                       .form = planForm,
                                       .addLabel = "New plan"};
  return source;
}

// The label adds the plan's name because two plans can hold the same produce: "Maize (Rainy
// season)" and "Maize (Dry season)" stay apart. No form is set here, so the empty text tells the
// user to plan an item first.
const AgriRecordSource& planItemsSource() {
  static const AgriRecordSource source{
      .resource = "plan-items",
      .label = [](const AgriRow& row) { return agriKitText(row, "commodity_name") + " (" + agriKitText(row, "plan_name") + ")"; },
      .filter = [](const AgriValues& values) -> std::optional<json> {
        // A job added from a plan's tab knows the plan only as "item__plan".
        if (!_no(values, "item__plan")) return json{{"plan", values.at("item__plan")}};
        // This is the case for a form opened from an item, where `planItemStart` has set "plan".
        // The `_no` test has to come before `at`, which throws on a missing key. With plan 3 the
        // filter is the object {"plan": 3}.
        if (!_no(values, "plan")) return json{{"plan", values.at("plan")}};
        // Neither key names a plan, so there is nothing to narrow by and no filter is given.
        return std::nullopt;
      },
      .emptyText = "None yet: say what you will grow or raise first"};
  return source;
}

// Returns an empty list when none of the submodules is present, so callers must check before
// taking the first option.
std::vector<AgriOption> planFarmingKinds(const AgriSubmodules& submodules) {
  std::vector<AgriOption> kinds;
  for (const auto& kind : kPlanFarmingKinds) {
    // The table sets the order, not the submodules: with dairy and crops present the result is
    // Crops, then Dairy.
    if (submodules.contains(kind.submodule)) kinds.push_back({kind.value, kind.label});
  }
  return kinds;
}

// The submodules are captured by copy in the action and in `children`, because both run after this
// function has returned and the caller's set may be gone. Both row actions test for "closed", so a
// draft or active plan offers them and a finished plan offers neither.
AgriList plansList(const AgriSubmodules& submodules) {
  return {.title = "Plans",
          .icon = "event_note",
          .resource = "farm-plans",
          .model = "farmplan",
          .columns = {AgriColumn::text("Plan", "name"), AgriColumn::money("Expected income", "expected_income"),
                      AgriColumn::money("Planned cost", "planned_cost"), AgriColumn::money("Expected profit", "expected_profit"),
                      AgriColumn::status("Status", "status", "status_display")},
          .filter = AgriFilter{"status", {{"draft", "Being written"}, {"active", "Under way"}, {"closed", "Finished"}}},
          .form = planForm,
          .addLabel = "New plan",
          .emptyText = "Make a plan for the season: what you will grow or raise, what it needs and what you hope to earn.",
          .actions = {_formAction("Add to the plan", "add_task", [submodules] { return planItemForm(submodules); },
                                  "add_planitem", agriKitStartUnder("plan"), planStatusIsNot("closed")),
                      _patchAction("Finished", "check_circle_outline", "farm-plans",
                                   [] { return json{{"status", "closed"}}; }, planStatusIsNot("closed"))},
          .children =
              [submodules](const AgriRow& row) {
                // Items and needs are found by "plan", but a job is tied to an item, so its plan
                // is reached through "item__plan". That same key is what `planItemsSource` looks
                // for first, so the two spellings must stay alike.
                const json& id = JsonFields(row).value("id");
                return std::vector<AgriList>{planItemsList(submodules).under("plan", id), planNeedsList().under("plan", id),
                                             planJobsList().under("item__plan", id)};
              },
          .moreColumns = {AgriColumn::text("Season", "season_name"), AgriColumn::date("Starts", "start_date"),
                          AgriColumn::date("Ends", "end_date"), AgriColumn::money("Income so far", "actual_income"),
                          AgriColumn::money("Spent so far", "actual_cost"), AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Plan", "Expected income", "Planned cost", "Status"},
          .analysis = [](const AgriRow& row) -> std::optional<std::pair<std::string, json>> {
            // The optional is filled for every row, whatever the plan's status. Plan 3 gives the
            // name "plan" with {"plan": 3}.
            return std::pair<std::string, json>{"plan", json{{"plan", JsonFields(row).value("id")}}};
          }};
}

// The status decides the actions. A planned item offers starting, inputs and jobs; a started one
// offers sending new jobs, inputs, jobs and finishing; a done one offers none. Starting and
// sending jobs call the same server action, "start", but only the first supplies new status
// values, since a started item keeps its status. Those values set both the code and its label,
// because the tests read the code and the column shows the label.
AgriList planItemsList(const AgriSubmodules& submodules) {
  return {.title = "What is planned",
          .icon = "checklist",
          .resource = "plan-items",
          .model = "planitem",
          .columns = {AgriColumn::text("What", "commodity_name"), AgriColumn::text("Kind", "kind_display"),
                      AgriColumn::money("Expected income", "expected_income"), AgriColumn::money("Planned cost", "planned_cost"),
                      AgriColumn::status("Status", "status", "status_display")},
          .filter = AgriFilter{"status", {{"planned", "Planned"}, {"started", "Started"}, {"done", "Finished"}}},
          .form = [submodules] { return planItemForm(submodules); },
          .addLabel = "Add to the plan",
          .emptyText = "Say what you will grow or raise, and what you hope from it.",
          .actions = {_serverAction("Start the work", "play_circle_outline", "plan-items", "start", planStatusIs("planned"),
                                    {{"status", "started"}, {"status_display", "Started (waiting to sync)"}}),
                      _serverAction("Send new jobs to Field work", "send", "plan-items", "start", planStatusIs("started")),
                      _formAction("What it will need", "grass", planInputForm, "add_planinput", planItemStart,
                                  planStatusIsNot("done")),
                      _formAction("A job to plan", "task_alt", planJobForm, "add_planjob", planItemStart,
                                  planStatusIsNot("done")),
                      _serverAction("Finished", "check_circle_outline", "plan-items", "finish", planStatusIs("started"),
                                    {{"status", "done"}, {"status_display", "Finished (waiting to sync)"}})},
          .children =
              [](const AgriRow& row) {
                // Here the parent is the item itself, so the shared jobs list is placed under
                // "item" instead of the "item__plan" used in a plan's tab.
                const json& id = JsonFields(row).value("id");
                return std::vector<AgriList>{planInputsList().under("item", id), planJobsList().under("item", id)};
              },
          .moreColumns = {AgriColumn::text("Plan", "plan_name"),
                          AgriColumn::text("Farm", "farm_name"),
                          AgriColumn::text("Field", "field_name"),
                          AgriColumn::text("Herd or flock", "herd_name"),
                          AgriColumn::text("Pond", "pond_name"),
                          AgriColumn::text("Apiary", "apiary_name"),
                          AgriColumn::count("Area", "area", "area_unit"),
                          AgriColumn::count("Expected", "expected_quantity", "unit"),
                          AgriColumn::count("So far", "actual_quantity", "unit"),
                          AgriColumn::money("Expected price", "expected_price"),
                          AgriColumn::money("Expected profit", "expected_profit"),
                          AgriColumn::money("Income so far", "actual_income"),
                          AgriColumn::money("Spent so far", "actual_cost"),
                          AgriColumn::date("Starts", "start_date"),
                          AgriColumn::date("Harvest or finish", "finish_date"),
                          AgriColumn::text("Notes", "notes")},
          .tableTitles = {"What", "Kind", "Expected income", "Planned cost", "Status"}};
}

// The same form also opens from an item's "What it will need" action. The table titles repeat
// column titles letter for letter and leave out "Cost of each"; rename a column in both places.
AgriList planInputsList() {
  return {.title = "Inputs needed",
          .icon = "grass",
          .resource = "plan-inputs",
          .model = "planinput",
          .columns = {AgriColumn::text("Input", "name"), AgriColumn::text("For", "item_name"),
                      AgriColumn::count("How much", "quantity", "unit"), AgriColumn::money("Cost of each", "unit_cost"),
                      AgriColumn::money("Cost", "total_cost")},
          .form = planInputForm,
          .addLabel = "Add an input",
          .emptyText = "Add the seed, fertilizer, feed or chemicals each line needs.",
          .tableTitles = {"Input", "For", "How much", "Cost"}};
}

// The rows are figures to read, not records to type in: there is no form, and editing and removing
// are off. Stock has its own unit key, "stocked_in", while the other amounts use "unit", so do not
// subtract the columns from each other; the shortfall comes ready in "short".
AgriList planNeedsList() {
  return {.title = "What to buy",
          .icon = "shopping_cart",
          .resource = "plan-needs",
          .model = "farmplan",
          .columns = {AgriColumn::text("Input", "name"), AgriColumn::count("Needed", "needed", "unit"),
                      AgriColumn::count("In stock", "in_stock", "stocked_in"), AgriColumn::count("To buy", "short", "unit"),
                      AgriColumn::status("Status", "status", "status_display")},
          .filter = AgriFilter{"short", {{"true", "Only what is short"}}},
          .emptyText = "Add what your plan needs, and this shows what you must buy.",
          .editable = false,
          .removable = false,
          .moreColumns = {AgriColumn::count("Used so far", "used", "unit"), AgriColumn::money("Cost to buy", "cost_to_buy")},
          .tableTitles = {"Input", "Needed", "In stock", "To buy", "Status"}};
}

// Shown under a plan and under a single item, with the parent key chosen by the caller. The filter
// works on "state" while the column shows "status", so these are two separate keys. "Done" is
// offered for any "is_done" other than a real true, including false and null. The action's values
// set "is_done" as well as the status, since "is_done" is what that test reads.
AgriList planJobsList() {
  return {.title = "Jobs",
          .icon = "task_alt",
          .resource = "plan-jobs",
          .model = "planjob",
          .columns = {AgriColumn::text("Job", "title"), AgriColumn::text("For", "item_name"),
                      AgriColumn::date("When", "planned_date"), AgriColumn::money("Cost", "total_cost"),
                      AgriColumn::status("Status", "status", "status_display")},
          .filter = AgriFilter{"state", {{"to_do", "To do"}, {"late", "Late"}, {"done", "Done"}}},
          .form = planJobForm,
          .addLabel = "Add a job",
          .emptyText = "Plan the work: when, how many people and what it will cost.",
          .actions = {_serverAction("Done", "check_circle_outline", "plan-jobs", "done",
                                    [](const AgriRow& row) { return JsonFields(row).value("is_done") != json(true); },
                                    {{"is_done", true}, {"status", "done"}, {"status_display", "Done (waiting to sync)"}})},
          .moreColumns = {AgriColumn::text("Work", "activity_type_display"), AgriColumn::text("Plan", "plan_name"),
                          AgriColumn::count("People", "workers"), AgriColumn::count("Days each", "days"),
                          AgriColumn::count("Person-days", "person_days"), AgriColumn::money("Pay for each day", "rate"),
                          AgriColumn::money("Other costs", "other_cost"), AgriColumn::date("Done on", "done_on"),
                          AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Job", "For", "When", "Status"}};
}

// Takes no arguments, so lists and sources can hold the function directly; `planItemForm` needs
// the submodules and has to be wrapped in a lambda.
AgriForm planForm() {
  AgriField season = agriKitRecord("season", "Season", seasonsSource());
  // Set before the field is moved into the step below, since `season` must not be relied on after
  // that.
  season.step = "crop_seasons";
  return {.title = "New plan",
          .editTitle = "Edit plan",
          .resource = "farm-plans",
          .steps = {{.title = "The plan",
                     .fields = {agriKitField("name", "Name", PlanKind::text, true, "e.g. Rainy season 2026/27"),
                                std::move(season), agriKitDay("start_date", "Starts", true, true),
                                agriKitDay("end_date", "Ends", false, false), agriKitNotes()}}},
          .savedMessage = "Plan saved. Now say what you will grow or raise."};
}

// "kind" decides what the second step asks. Choosing "poultry" leaves the farm and the flock
// picker; choosing "crop" shows the farm, the field, the area and its unit, and also the variety
// in the first step. Three herd pickers are listed under one key, and as their tests exclude each
// other at most one shows.
AgriForm planItemForm(const AgriSubmodules& submodules) {
  std::vector<AgriOption> kinds = planFarmingKinds(submodules);
  // Read before `kinds` is moved into the choice field, as the vector's contents cannot be relied
  // on afterwards. The empty check is needed because `front()` on an empty vector is undefined;
  // "crop" is then the start value.
  const json firstKind = kinds.empty() ? json("crop") : json(kinds.front().value);
  AgriField produce = agriKitField("commodity_name", "What will it produce?", PlanKind::commodity, true,
                                   "e.g. Maize, Eggs, Milk, Tilapia, Honey");
  produce.list = "crops";
  AgriField variety = agriKitField("variety", "Variety", PlanKind::text);
  variety.showWhen = planForKind("crop");
  AgriField field = agriKitRecord("field", "Which field?", fieldsSource());
  field.showWhen = planForKind("crop");
  field.step = "crop_fields";
  AgriField area = agriKitField("area", "Area", PlanKind::number);
  area.showWhen = planForKind("crop");
  AgriField areaUnit = agriKitListed("area_unit", "Measured in", "area_units", true);
  // Carries the same test as the area, so the number and its unit appear and disappear together.
  areaUnit.showWhen = planForKind("crop");
  // Has no `showWhen`, unlike the other pickers in this step, so the farm is asked for whatever
  // the kind.
  AgriField farm = agriKitRecord("farm", "Which farm?", farmsSource());
  farm.hint = "Leave empty if you have only one farm.";
  AgriField pond = agriKitRecord("pond", "Which pond?", pondsSource());
  pond.hint = "Its harvests show how the plan is going.";
  pond.showWhen = planForKind("fish");
  AgriField apiary = agriKitRecord("apiary", "Which apiary?", apiariesSource());
  apiary.hint = "Its honey shows how the plan is going.";
  apiary.showWhen = planForKind("bees");
  return {.title = "Add to the plan",
          .editTitle = "Edit what is planned",
          .resource = "plan-items",
          .steps = {{.title = "What",
                     .fields = {agriKitRecord("plan", "Which plan?", plansSource(), true),
                                agriKitChoice("kind", "What kind of farming?", std::move(kinds), firstKind, true),
                                std::move(produce), std::move(variety)}},
                    {.title = "Where",
                     .fields = {std::move(farm), std::move(field), std::move(area), std::move(areaUnit),
                                planHerdField("livestock", "Which herd?"), planHerdField("poultry", "Which flock?"),
                                planHerdField("dairy", "Which herd?"), std::move(pond), std::move(apiary)}},
                    {.title = "What you hope for",
                     .fields = {agriKitField("expected_quantity", "How much do you expect?", PlanKind::number),
                                agriKitListed("unit", "In", "units", true),
                                agriKitField("expected_price", "Price you expect for each", PlanKind::number),
                                agriKitDay("start_date", "Starts", false, false),
                                agriKitDay("finish_date", "Harvest or finish", false, false), agriKitNotes()}}},
          .note =
              [](const AgriValues& values) {
                // Worked out from the values in the form: 500 expected at a price of 20 gives a
                // note for 10,000. If either amount is 0 the product is 0 and no note appears.
                return planAmountNote("Expected income: ",
                                      agriKitAmount(values, "expected_quantity") * agriKitAmount(values, "expected_price"));
              },
          .savedMessage = "Added to the plan."};
}

// Reached from an item's action, where `planItemStart` fills in the item and plan, and from the
// inputs list.
AgriForm planInputForm() {
  return {.title = "What it will need",
          .editTitle = "Edit what it will need",
          .resource = "plan-inputs",
          .steps = {{.title = "The input",
                     .fields = {planItemField(),
                                agriKitField("name", "Which product?", PlanKind::commodity, true,
                                             "Seed, fertilizer, feed, chemicals: from your products."),
                                agriKitField("quantity", "How much?", PlanKind::number, true),
                                agriKitListed("unit", "In", "units", true, true),
                                agriKitField("unit_cost", "Cost of each", PlanKind::number, false,
                                             "Leave empty to use what the product costs.")}}},
          .note =
              [](const AgriValues& values) {
                // Uses just the cost typed in the form: 12 at 350 gives 4,200. The product's own
                // cost is not looked up here, so a unit cost of 0 shows no note.
                return planAmountNote("Cost: ", agriKitAmount(values, "quantity") * agriKitAmount(values, "unit_cost"));
              },
          .savedMessage = "Saved. It now counts in What to buy."};
}

// Serves both the item's "A job to plan" action and the add button of the jobs list. People are a
// whole number, while days are a plain number and can hold a part day.
AgriForm planJobForm() {
  return {.title = "A job to plan",
          .editTitle = "Edit the job",
          .resource = "plan-jobs",
          .steps = {{.title = "The job",
                     .fields = {planItemField(), agriKitListed("activity_type", "What work?", "work_types", true),
                                agriKitField("title", "Describe it", PlanKind::text, true,
                                             "e.g. First weeding, Vaccinate the flock"),
                                agriKitDay("planned_date", "When", true, true)}},
                    {.title = "People and money",
                     .fields = {agriKitField("workers", "How many people?", PlanKind::integer),
                                agriKitField("days", "How many days each?", PlanKind::number),
                                agriKitField("rate", "Pay for each day", PlanKind::number),
                                agriKitField("other_cost", "Other costs", PlanKind::number, false, "e.g. Hiring a tractor."),
                                agriKitNotes()}}},
          .note =
              [](const AgriValues& values) {
                // Pay needs all three amounts: 4 people for 2.5 days at 300 a day is 3,000. If one
                // of them is 0, the pay part is 0.
                const double people = agriKitAmount(values, "workers") * agriKitAmount(values, "days") * agriKitAmount(values, "rate");
                // Other costs are added before the check for an amount above 0, so they show even
                // without pay: 3,000 plus 500 gives 3,500, and 500 alone still gives a note.
                return planAmountNote("Cost: ", people + agriKitAmount(values, "other_cost"));
              },
          .savedMessage = "Job added to the plan."};
}
