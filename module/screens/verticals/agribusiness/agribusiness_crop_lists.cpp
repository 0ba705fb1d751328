// The record lists of crop farming: farms, fields and seasons (the farms workspace), plantings, field work
// and harvests (the crops workspace).

#include "core/utils/json_fields.hpp"
#include "screens/verticals/agribusiness/agribusiness_buying.hpp"
#include "screens/verticals/agribusiness/agribusiness_field_kit.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_input_records.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"
#include "screens/verticals/agribusiness/farm_profit_loss_screen.hpp"

namespace {

using json = nlohmann::json;
using CropColumn = AgriColumn;

// Reads the raw code under "status" and not the words in "status_display", so the conditions built
// on it do not depend on wording.
std::string cropListText(const AgriRow& row, const char* key) { return agriText(JsonFields(row).value(key)); }

// The returned function owns its set, so it stays valid after this call and can be copied into
// several actions. A status nobody listed passes here, whereas it fails in cropStatusIn.
std::function<bool(const AgriRow&)> cropStatusNotIn(std::set<std::string> statuses) {
  return [statuses = std::move(statuses)](const AgriRow& row) { return !statuses.contains(cropListText(row, "status")); };
}

// Accepts only the statuses named, so a row with an unfamiliar status does not get the action.
std::function<bool(const AgriRow&)> cropStatusIn(std::set<std::string> statuses) {
  return [statuses = std::move(statuses)](const AgriRow& row) { return statuses.contains(cropListText(row, "status")); };
}

// The row's id under `key`: the start values of a record made for it.
std::function<AgriValues(const AgriRow&)> cropStartWithId(std::string key) {
  // The id is passed on as the JSON value it is, without turning it into text: with the key
  // "crop_cycle", a row whose id is 7 gives {"crop_cycle": 7}.
  return [key = std::move(key)](const AgriRow& row) { return AgriValues{{key, JsonFields(row).value("id")}}; };
}

// Used twice by plantingsList, for the filter and for the words in the status column, so both name
// a status alike. The first text of each pair is the stored code; "active" and "completed" are
// also written by the actions there, and must be spelled the same.
const std::vector<AgriOption>& plantingStatuses() {
  static const std::vector<AgriOption> statuses{
      {"planned", "Planned"}, {"active", "Growing"}, {"harvesting", "Harvesting"}, {"completed", "Finished"}};
  return statuses;
}

// The same double use for field work. "done" is also the code that finishWork sets and that hides
// the "Mark as done" action.
const std::vector<AgriOption>& workStatuses() {
  static const std::vector<AgriOption> statuses{{"planned", "To do"}, {"in_progress", "Started"}, {"done", "Done"}};
  return statuses;
}

// Opens the finishing form on a row already marked as done. The row is this coroutine's own copy,
// so the list keeps showing the old status if the form is closed without saving.
async::Task<void> finishWork(ui::StatefulView& opener, AgriRow row) {
  row["status"] = "done";
  // Empty, because what the form should show comes from the row and not from start values.
  AgriValues noStart;
  co_await showAgriForm(opener, finishWorkForm(), std::move(noStart), std::move(row));
}

}  // namespace

// Field work can belong to a planting or to a mushroom batch. The planting's name wins when there
// is one, and the batch code is used only when that name is null.
std::string agriPlantingOrBatch(const AgriRow& row) {
  const JsonFields fields(row);
  if (!fields.value("crop_cycle_name").is_null()) return agriText(fields.value("crop_cycle_name"));
  return agriText(fields.value("mushroom_batch_code"));
}

// Builds the place from the smaller to the larger and leaves out what is empty: "North, Hill Farm"
// with both names, "Hill Farm" with the farm alone, and an empty text with neither.
std::string agriFieldAndFarm(const AgriRow& row) {
  std::string place;
  for (const char* key : {"field_name", "farm_name"}) {
    const std::string name = cropListText(row, key);
    if (name.empty()) continue;
    // Looks at what has been gathered so far and not at the position in the loop, so a row without
    // a field does not start with a comma.
    if (!place.empty()) place += ", ";
    place += name;
  }
  return place;
}

// The lists in this file are descriptions only: which resource to read, which JSON keys fill the
// columns, and what can be done with a row. The members have to stay in the order in which
// AgriList declares them, as C++ demands of designated initializers. The entries of tableTitles
// repeat column titles letter for letter, so a column renamed in one place needs the same change
// in the other.
AgriList farmsList() {
  return {.title = "Farms",
          .icon = "landscape",
          .resource = "farms",
          .model = "farm",
          .query = {{"active", "true"}},
          .columns = {CropColumn::text("Farm", "name"), CropColumn::text("Kind", "farm_type_display"),
                      CropColumn::text("Where", "location"), CropColumn::count("Size", "size", "size_unit"),
                      CropColumn::count("Fields", "field_count"), CropColumn::count("Plantings now", "active_cycle_count"),
                      CropColumn::status("Status", "status", "status_display")},
          .form = farmForm,
          .addLabel = "New farm",
          .emptyText = "One farm is made for you when you plant. Add others here.",
          .actions = {AgriAction{.label = "Profit and loss",
                                 .icon = "query_stats",
                                 .run = [](ui::StatefulView& opener, state::Container&, AgriRow row) -> async::Task<void> {
                                   // The profit and loss page is opened with a whole integer,
                                   // while the row holds JSON. A row whose id cannot be read as
                                   // one opens nothing.
                                   const auto farm = json_value::wholeInteger(JsonFields(row).value("id"));
                                   if (!farm) co_return;
                                   co_await openFarmProfitLoss(opener, *farm, cropListText(row, "name"));
                                 },
                                 .permission = "view_farm"}},
          .children =
              [](const AgriRow& row) {
                // Both lists are placed under the same farm. They are made inside a function
                // because the id is known only once there is a row; it also spares building every
                // list below just to describe the farms.
                const json& id = JsonFields(row).value("id");
                return std::vector<AgriList>{fieldsList().under("farm", id), plantingsList().under("farm", id)};
              },
          .moreColumns = {CropColumn::text("Manager", "manager_name"), CropColumn::text("Phone", "contact_phone"),
                          CropColumn::text("Notes", "notes")},
          .tableTitles = {"Farm", "Where", "Size", "Plantings now", "Status"}};
}

// The step "crop_fields" is the key of the switch "Keep a list of fields" in agriConfigSteps. The
// two are joined by that text alone, so neither can be renamed by itself.
AgriList fieldsList() {
  return {.title = "Fields",
          .icon = "crop_square",
          .resource = "fields",
          .model = "fieldplot",
          .query = {{"active", "true"}},
          .columns = {CropColumn::text("Field", "name"), CropColumn::text("Farm", "farm_name"),
                      CropColumn::count("Size", "area", "area_unit"), CropColumn::text("Growing now", "current_crop"),
                      CropColumn::text("Watered by", "irrigation_type_display"),
                      CropColumn::status("Status", "status", "status_display")},
          .form = fieldForm,
          .addLabel = "New field",
          .emptyText = "Name your fields so you can see what grows where.",
          .children =
              [](const AgriRow& row) {
                // The plantings of this one field: the same list as under a farm, tied to "field"
                // instead.
                return std::vector<AgriList>{plantingsList().under("field", JsonFields(row).value("id"))};
              },
          .moreColumns = {CropColumn::text("Soil", "soil_type")},
          .modules = {"agribusiness_crops"},
          .tableTitles = {"Field", "Farm", "Growing now", "Status"},
          .step = "crop_fields"};
}

// Tied by the key "crop_seasons" to the switch for grouping plantings by season. Unlike farms and
// fields, this list sets no query for active records.
AgriList seasonsList() {
  return {.title = "Seasons",
          .icon = "calendar_month",
          .resource = "seasons",
          .model = "season",
          .columns = {CropColumn::text("Season", "name"), CropColumn::date("Starts", "start_date"), CropColumn::date("Ends", "end_date"),
                      CropColumn::count("Harvests", "harvest_count")},
          .form = seasonForm,
          .addLabel = "New season",
          .emptyText = "Optional: group your plantings by season to compare years.",
          .children =
              [](const AgriRow& row) {
                // Comparing seasons starts from here: a season leads to its own plantings, and
                // each of those to its work and harvests.
                return std::vector<AgriList>{plantingsList().under("season", JsonFields(row).value("id"))};
              },
          .modules = {"agribusiness_crops"},
          .step = "crop_seasons"};
}

// The status decides which actions a planting gets. While planned it offers harvest, field work
// and "Planted today"; while active or harvesting it offers harvest, field work and "Finished";
// once completed or cancelled it offers none of the four. A new status would get harvest and field
// work by default, since those two only exclude, but neither of the status changes, since those
// name what they accept.
AgriList plantingsList() {
  // True for a planned planting as well, so work such as preparing the ground can be recorded
  // before the planting date is set.
  const auto stillGrowing = cropStatusNotIn({"completed", "cancelled"});
  // The body for "Planted today" comes from a function, so agriToday() is asked when that function
  // runs and not when this description is made. A page left open past midnight is thus not tied to
  // the day it was built.
  return {.title = "Plantings",
          .icon = "eco",
          .resource = "crop-cycles",
          .model = "cropcycle",
          .columns = {CropColumn::text("Crop", "crop_name"), CropColumn::of("Where", agriFieldAndFarm),
                      CropColumn::date("Planted", "planting_date"), CropColumn::date("Harvest due", "expected_harvest_date"),
                      CropColumn::count("Harvested", "harvested_quantity", "expected_yield_unit"),
                      CropColumn::status("Status", "status", "status_display", agriKitWords(plantingStatuses()))},
          .filter = AgriFilter{"status", plantingStatuses()},
          .form = plantingForm,
          .addLabel = "New planting",
          .emptyText = "Write down what you plant, and where. It takes a minute.",
          .actions = {_formAction("Record harvest", "agriculture", harvestForm, "add_harvestrecord",
                                  cropStartWithId("crop_cycle"), stillGrowing),
                      _formAction("Add field work", "task_alt", fieldWorkForm, "add_farmactivity",
                                  cropStartWithId("crop_cycle"), stillGrowing),
                      _patchAction(
                          "Planted today", "grass", "crop-cycles",
                          [] { return json{{"status", "active"}, {"planting_date", agriToday()}}; },
                          cropStatusIn({"planned"})),
                      _patchAction(
                          "Finished", "check_circle_outline", "crop-cycles", [] { return json{{"status", "completed"}}; },
                          cropStatusIn({"active", "harvesting"}))},
          .children =
              [](const AgriRow& row) {
                // The four lists hang on "crop_cycle", the same name that the two form actions
                // above fill in through cropStartWithId. A harvest or job started from a planting
                // therefore belongs among the records shown under it.
                const json& id = JsonFields(row).value("id");
                return std::vector<AgriList>{fieldWorkList().under("crop_cycle", id), harvestsList().under("crop_cycle", id),
                                             inputUsesList().under("crop_cycle", id), labourList().under("crop_cycle", id)};
              },
          .moreColumns = {CropColumn::text("Variety", "variety"), CropColumn::text("Season", "season_name"),
                          CropColumn::count("Area", "area_planted", "area_unit"),
                          CropColumn::count("Expected", "expected_yield_qty", "expected_yield_unit"),
                          CropColumn::text("Notes", "notes")},
          .tableTitles = {"Crop", "Where", "Harvest due", "Status"},
          .analysis = [](const AgriRow& row) -> std::optional<std::pair<std::string, json>> {
            // Names the analysis and narrows it to this planting: an id of 7 gives "crops" with
            // {"crop_cycle": 7}. The optional is always filled here, whatever the status.
            return std::pair<std::string, json>{"crops", json{{"crop_cycle", JsonFields(row).value("id")}}};
          }};
}

// "Mark as done" goes through the finishing form, whereas "Finished" on a planting is a patch with
// a fixed body. It is hidden for work already done or cancelled. The "For" column is computed by a
// function because the name may come from either of two keys.
AgriList fieldWorkList() {
  AgriAction markDone{.label = "Mark as done",
                      .icon = "check_circle_outline",
                      .when = cropStatusNotIn({"done", "cancelled"}),
                      .run = [](ui::StatefulView& opener, state::Container&, AgriRow row) {
                        // This function is no coroutine itself; it hands on the task of
                        // finishWork. The row must be moved into that call, whose own parameter
                        // keeps it alive while the form is open.
                        return finishWork(opener, std::move(row));
                      }};
  return {.title = "Field work",
          .icon = "task_alt",
          .resource = "activities",
          .model = "farmactivity",
          .columns = {CropColumn::text("Work", "title"), CropColumn::text("Kind", "activity_type_display"),
                      CropColumn::of("For", agriPlantingOrBatch),
                      CropColumn::date("When", "scheduled_date"), CropColumn::text("Who", "assigned_to"),
                      CropColumn::money("Cost", "actual_cost"),
                      CropColumn::status("Status", "status", "status_display", agriKitWords(workStatuses()))},
          .filter = AgriFilter{"status", workStatuses()},
          .form = fieldWorkForm,
          .addLabel = "New work",
          .emptyText = "Plan the work that needs doing: weeding, spraying, fertilizer.",
          .actions = {std::move(markDone)},
          .moreColumns = {CropColumn::text("Farm", "farm_name"), CropColumn::text("Field", "field_name"),
                          CropColumn::money("Should cost", "estimated_cost"), CropColumn::text("Notes", "notes")},
          .tableTitles = {"Work", "For", "When", "Status"}};
}

// Harvests cannot be edited from this list. Their one action puts what is left into a batch, and
// it shows only while "left_to_batch" is above zero; a missing or unreadable amount counts as 0
// and hides it.
AgriList harvestsList() {
  return {.title = "Harvests",
          .icon = "agriculture",
          .resource = "harvests",
          .model = "harvestrecord",
          .columns = {CropColumn::text("Crop", "commodity_name"), CropColumn::count("How much", "quantity", "unit"),
                      CropColumn::of("Where", agriFieldAndFarm), CropColumn::date("Day", "received_at"), CropColumn::text("Grade", "grade")},
          .form = harvestForm,
          .addLabel = "New harvest",
          .emptyText = "Write down each harvest. It goes into stock, ready to sell.",
          .editable = false,
          .actions = {_formAction(
              "Put in a batch", "inventory_2", batchForm, "add_producebatch",
              [](const AgriRow& row) {
                // The batch form starts with this harvest as its source and with everything not
                // yet batched as the quantity: a row with 40 left starts at 40, whatever amount
                // was harvested.
                const JsonFields fields(row);
                return AgriValues{{"source_type", "own_farm"}, {"harvest_record", fields.value("id")},
                                  {"quantity", fields.value("left_to_batch")}};
              },
              [](const AgriRow& row) { return agriNumber(JsonFields(row).value("left_to_batch")).value_or(0) > 0; })},
          .moreColumns = {CropColumn::text("Season", "season_name"), CropColumn::text("From", "supplier_display_name"),
                          CropColumn::count("Moisture %", "moisture_pct"), CropColumn::text("Notes", "notes")},
          .tableTitles = {"Crop", "How much", "Where", "Day"}};
}
