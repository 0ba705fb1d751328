/*
 * Builds the farm forms and the record sources their pickers draw from, all as plain data that the
 * form sheet interprets. Small builders make the fields, and a form function puts these into
 * steps. A record field carries a source, and that source names the form that can add a missing
 * record, so forms and sources refer to each other. Fields also depend on each other through the
 * shared value map: a condition or a query filter looks up another field by its key, so renaming a
 * key means changing the lambdas that read it too.
 */
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"

#include "core/utils/json_fields.hpp"
#include "screens/verticals/agribusiness/agribusiness_mushroom_records.hpp"

namespace {

using json = nlohmann::json;
using AgriKind = AgriFieldKind;

// The row's value under `key` as text; empty when missing.
std::string agriFormsText(const AgriRow& row, const char* key) { return agriText(JsonFields(row).value(key)); }

// Captures nothing, so the returned label function can be kept in a static source for as long as
// the program runs.
AgriRowText agriFormsName() {
  return [](const AgriRow& row) { return agriFormsText(row, "name"); };
}

// Shared by the farm pickers of the field, planting and work forms, so that the wording stays the
// same.
constexpr const char* kOnlyFarmHint = "Leave empty if you have only one farm.";

}  // namespace

// The two flags are easy to swap, as both are bool: `pickFirst` comes before `required`, so
// `"units", true, true` sets both and `"grades", false` turns off only the preselection.
AgriField agriListed(std::string key, std::string label, std::string list, bool pickFirst, bool required) {
  return {.key = std::move(key), .label = std::move(label), .kind = AgriFieldKind::listed, .required = required,
          .list = std::move(list), .pickFirst = pickFirst};
}

// Has no parameter for a list, a step, `today`, `showWhen` or modules. A form that needs one of
// these takes the field into a local, sets it there and then moves it into its step.
AgriField agriInput(std::string key, std::string label, AgriFieldKind kind, bool required, std::optional<std::string> hint) {
  return {.key = std::move(key), .label = std::move(label), .kind = kind, .required = required, .hint = std::move(hint)};
}

// Takes no `required` flag, so a record field keeps the default of `AgriField` unless the caller
// sets it afterwards.
AgriField agriRecord(std::string key, std::string label, const AgriRecordSource& source, std::optional<std::string> hint) {
  return {.key = std::move(key), .label = std::move(label), .kind = AgriFieldKind::record, .hint = std::move(hint),
          .source = source};
}

AgriField agriNotes() { return agriInput("notes", "Notes", AgriFieldKind::multiline); }

// True when the form holds no answer for `key`: the key is missing, its value is null, or it is an
// empty string. Nothing is trimmed, so " " counts as an answer, and so do 0 and false. The
// conditions that show or hide fields here rest on this test.
bool _no(const AgriValues& values, const std::string& key) {
  const auto found = values.find(key);
  if (found == values.end() || found->second.is_null()) return true;
  // The type check has to come first: `get_ref` throws when the value is not a string, and a
  // picked record may be held as a number.
  return found->second.is_string() && found->second.get_ref<const std::string&>().empty();
}

// The source is built on the first call and the same object is returned from then on. `farmForm`
// is stored as a function and not called here, so making the source builds no form.
const AgriRecordSource& farmsSource() {
  static const AgriRecordSource source{
      .resource = "farms",
      .label = agriFormsName(),
      .filter = [](const AgriValues&) -> std::optional<json> { return json{{"active", "true"}}; },
      .form = farmForm,
      .addLabel = "New farm"};
  return source;
}

const AgriRecordSource& fieldsSource() {
  // The label adds the farm, as two farms may each have a field of the same name: "Top field (Home
  // farm)".
  static const AgriRecordSource source{
      .resource = "fields",
      .label = [](const AgriRow& row) { return agriFormsText(row, "name") + " (" + agriFormsText(row, "farm_name") + ")"; },
      .filter =
          [](const AgriValues& values) -> std::optional<json> {
            json query{{"active", "true"}};
            // Narrows the list to the farm chosen in the same form: with farm 4 the query is
            // {"active": "true", "farm": 4}, without one it has only `active`. The test guards
            // `at`, which throws on a missing key, and keeps a null or empty farm out of the
            // query.
            if (!_no(values, "farm")) query["farm"] = values.at("farm");
            return query;
          },
      .form = fieldForm,
      .addLabel = "New field"};
  return source;
}

// Sets no filter, so unlike farms and fields this source does not ask for active rows only.
const AgriRecordSource& seasonsSource() {
  static const AgriRecordSource source{
      .resource = "seasons", .label = agriFormsName(), .form = seasonForm, .addLabel = "New season"};
  return source;
}

const AgriRecordSource& plantingsSource() {
  static const AgriRecordSource source{
      .resource = "crop-cycles",
      .label =
          [](const AgriRow& row) {
            // The field names the place best, and the farm stands in when the row has no field
            // name. "Maize" on "Top field" reads "Maize - Top field"; with neither place the label
            // is just "Maize", without a dangling dash.
            std::string place = agriFormsText(row, "field_name");
            if (place.empty()) place = agriFormsText(row, "farm_name");
            const std::string crop = agriFormsText(row, "crop_name");
            return place.empty() ? crop : crop + " - " + place;
          },
      .form = plantingForm,
      .addLabel = "New planting"};
  return source;
}

// Counterpart of `agriMushroomBatchField`: each is shown only while the other has no answer. With
// both blank the user can pick either; picking one hides the other, and clearing it brings the
// other back. As hidden fields are not sent, work is tied to a planting or to a batch through this
// pair, not to both.
AgriField _plantingField(std::string label) {
  AgriField field = agriRecord("crop_cycle", std::move(label), plantingsSource());
  field.showWhen = [](const AgriValues& values) -> std::optional<bool> { return _no(values, "mushroom_batch"); };
  field.modules = {"agribusiness_crops"};
  return field;
}

// The condition reads `crop_cycle`, the key set by `_plantingField` and by the harvest form, so
// the keys must stay in step.
AgriField agriMushroomBatchField() {
  AgriField field = agriRecord("mushroom_batch", "For which mushroom batch?", mushroomAllBatchesSource());
  field.showWhen = [](const AgriValues& values) -> std::optional<bool> { return _no(values, "crop_cycle"); };
  field.modules = {"agribusiness_mushrooms"};
  return field;
}

// Asks for the farm only when neither a planting nor a batch is chosen. Once either is picked the
// field hides and `farm` is left out of the body.
AgriField agriOtherwiseFarmField() {
  AgriField farm = agriRecord("farm", "Farm", farmsSource(), kOnlyFarmHint);
  farm.showWhen = [](const AgriValues& values) -> std::optional<bool> {
    return _no(values, "crop_cycle") && _no(values, "mushroom_batch");
  };
  return farm;
}

// Only the name is explicitly required here, so a farm can be saved first and its size, position
// and contacts filled in later.
AgriForm farmForm() {
  return {.title = "New farm",
          .editTitle = "Edit farm",
          .resource = "farms",
          .steps = {{.title = "The farm",
                     .fields = {agriInput("name", "Farm name", AgriKind::text, true, "e.g. Home farm"),
                                agriListed("farm_type", "Whose farm is it?", "farm_kinds")}},
                    {.title = "Where",
                     .fields = {agriInput("location", "Village or area", AgriKind::text), agriInput("size", "Size", AgriKind::number),
                                agriListed("size_unit", "Measured in", "area_units"),
                                agriInput("gps_latitude", "GPS latitude", AgriKind::number, false,
                                          "Only if you have it, e.g. -13.96"),
                                agriInput("gps_longitude", "GPS longitude", AgriKind::number)}},
                    {.title = "Who looks after it",
                     .fields = {agriInput("manager_name", "Manager", AgriKind::text), agriInput("contact_phone", "Phone", AgriKind::text),
                                agriNotes()}}},
          .savedMessage = "Farm saved."};
}

AgriForm fieldForm() {
  return {.title = "New field",
          .editTitle = "Edit field",
          .resource = "fields",
          .steps = {{.title = "The field",
                     .fields = {agriInput("name", "Field name", AgriKind::text, true, "e.g. Top field, Plot 3, Greenhouse"),
                                agriRecord("farm", "On which farm?", farmsSource(), kOnlyFarmHint)}},
                    {.title = "About the land",
                     .fields = {agriInput("area", "Size", AgriKind::number), agriListed("area_unit", "Measured in", "area_units"),
                                agriListed("irrigation_type", "How is it watered?", "watering"),
                                agriInput("soil_type", "Soil", AgriKind::text, false, "e.g. Clay, sandy, loam")}}},
          .savedMessage = "Field saved."};
}

// With a single step the sheet adds no check page, so saving follows directly from this one.
AgriForm seasonForm() {
  // `today` gives a new season the current day as its start; an edit keeps the row's own date.
  AgriField starts = agriInput("start_date", "Starts", AgriKind::date, true);
  starts.today = true;
  return {.title = "New season",
          .editTitle = "Edit season",
          .resource = "seasons",
          .steps = {{.title = "The season",
                     .fields = {agriInput("name", "Season name", AgriKind::text, true, "e.g. Rainy season 2026/27"),
                                std::move(starts), agriInput("end_date", "Ends", AgriKind::date)}}},
          .savedMessage = "Season saved."};
}

AgriForm plantingForm() {
  AgriField crop = agriInput("crop_name", "What are you planting?", AgriKind::commodity, true, "e.g. Maize");
  // Names the settings list behind the commodity picker; the harvest form uses the same "crops"
  // list.
  crop.list = "crops";
  AgriField season = agriRecord("season", "Season", seasonsSource());
  // Ties the field to a step that the business can switch off in its settings. The same is done
  // for `field` below, while the farm picker has no such step and stays.
  season.step = "crop_seasons";
  // Its source filters by the value under "farm", which this form asks for just before it, so the
  // farm picked there shortens this list.
  AgriField field = agriRecord("field", "Field", fieldsSource());
  field.step = "crop_fields";
  return {.title = "New planting",
          .editTitle = "Edit planting",
          .resource = "crop-cycles",
          .steps = {{.title = "The crop",
                     .fields = {std::move(crop), agriInput("variety", "Variety", AgriKind::text, false, "e.g. SC 719"),
                                std::move(season)}},
                    {.title = "Where",
                     .fields = {agriRecord("farm", "Farm", farmsSource(), kOnlyFarmHint), std::move(field),
                                agriInput("area_planted", "Area planted", AgriKind::number),
                                agriListed("area_unit", "Measured in", "area_units")}},
                    {.title = "Dates and yield",
                     .fields = {agriInput("planting_date", "Planting day", AgriKind::date, false,
                                          "Leave empty if it is still only a plan."),
                                agriInput("expected_harvest_date", "Expected harvest", AgriKind::date),
                                agriInput("expected_yield_qty", "Expected harvest amount", AgriKind::number),
                                agriListed("expected_yield_unit", "In", "units"), agriNotes()}}},
          .savedMessage = "Planting saved."};
}

// Three steps, followed by the check page. The planting, batch and farm fields of the first step
// work as a group, in which a chosen planting or batch hides the remaining two.
AgriForm fieldWorkForm() {
  AgriField when = agriInput("scheduled_date", "When", AgriKind::date, true);
  when.today = true;
  AgriField status{.key = "status",
                   .label = "Is it done?",
                   .kind = AgriKind::choice,
                   .options = {{"planned", "Planned"}, {"in_progress", "Started"}, {"done", "Done"}},
                   .initial = "planned"};
  AgriField cost = agriInput("actual_cost", "What it cost", AgriKind::number, false, "Goes to this farm's costs.");
  // The real cost is asked for only once the work is done. A new record starts as "planned", so
  // the field is hidden and `actual_cost` is not sent; choosing "Done" shows it. A missing status
  // hides it as well.
  cost.showWhen = [](const AgriValues& values) -> std::optional<bool> {
    const auto found = values.find("status");
    return found != values.end() && found->second == "done";
  };
  return {.title = "New field work",
          .editTitle = "Edit field work",
          .resource = "activities",
          .steps = {{.title = "The work",
                     .fields = {agriListed("activity_type", "What work?", "work_types", true, true),
                                agriInput("title", "Describe it", AgriKind::text, true, "e.g. First weeding"),
                                _plantingField("For which planting?"), agriMushroomBatchField(),
                                agriOtherwiseFarmField()}},
                    {.title = "When and who",
                     .fields = {std::move(when), std::move(status), agriInput("assigned_to", "Who does it?", AgriKind::text)}},
                    {.title = "Cost",
                     .fields = {agriInput("estimated_cost", "What it should cost", AgriKind::number), std::move(cost),
                                agriNotes()}}},
          .savedMessage = "Field work saved."};
}

// A short form on the same `activities` resource as the full work form. It has no status field, so
// `beforeSave` writes "done" into the finished body; without that, saving would record the cost
// and leave the status as it was.
AgriForm finishWorkForm() {
  return {.title = "Finish the work",
          .editTitle = "Finish the work",
          .resource = "activities",
          .steps = {{.title = "Finish",
                     .fields = {agriInput("actual_cost", "What did it cost?", AgriKind::number, false,
                                          "Goes to this farm's costs. Leave empty if nothing.")}}},
          .savedMessage = "Marked as done.",
          .beforeSave = [](json& body) { body["status"] = "done"; }};
}

AgriForm harvestForm() {
  AgriField what = agriInput("commodity_name", "What was harvested?", AgriKind::commodity, true,
                             "Only needed when it is not from a planting.");
  what.list = "crops";
  // The crop is asked for only when no planting is chosen. With a planting picked the field is
  // hidden, and `commodity_name` stays out of the body even if something was typed before.
  what.showWhen = [](const AgriValues& values) -> std::optional<bool> { return _no(values, "crop_cycle"); };
  // The sheet holds only the day of a `dateTime` field, and the time is added when the body is
  // built. An edit that leaves the day alone does not send it, so the stored time of day survives.
  AgriField day = agriInput("received_at", "Harvest day", AgriKind::dateTime, true);
  day.today = true;
  AgriField grade = agriListed("grade", "Grade", "grades", false);
  // Grade and moisture share one settings step, so they are switched off together. The notes on
  // the same page have no step, so the page still has something to show.
  grade.step = "crop_quality";
  AgriField moisture = agriInput("moisture_pct", "Moisture %", AgriKind::number);
  moisture.step = "crop_quality";
  return {.title = "New harvest",
          .editTitle = "Edit",
          .resource = "harvests",
          .steps = {{.title = "What was harvested",
                     .fields = {agriRecord("crop_cycle", "From which planting?", plantingsSource(),
                                           "The crop and field are filled in for you."),
                                std::move(what)}},
                    {.title = "How much",
                     .fields = {agriInput("quantity", "How much?", AgriKind::number, true),
                                agriListed("unit", "In", "units", true, true), std::move(day)}},
                    {.title = "Quality", .fields = {std::move(grade), std::move(moisture), agriNotes()}}},
          .savedMessage = "Harvest saved and added to stock."};
}
