/*
 * Describes the farm's inputs, their use and its labour as lists, forms and one record source. An
 * input row leads to its uses through `under`, and the use form picks its input from
 * `inputsSource`, so both sides meet in the key "farm_input". Uses and labour can each be tied to
 * a planting, a mushroom batch or a farm, and their forms hide the choices that no longer apply as
 * values change. The small helpers at the top read the labour form's current values to preview the
 * wage and to decide whether the payment method is asked.
 */
#include "screens/verticals/agribusiness/agribusiness_input_records.hpp"

#include "screens/verticals/agribusiness/agribusiness_field_kit.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"

namespace {

using json = nlohmann::json;
using InputKind = AgriFieldKind;

// "To pay: " and people × units × pay for each, while that is above 0.
std::optional<std::string> labourWageNote(const AgriValues& values) {
  // The three keys must match those of the labour form's fields, or the preview loses a factor. 4
  // people at 2.5 units and 200 each give 4 × 2.5 × 200 = 2000. The total is only turned into text
  // here and is not put among the values.
  const double total = agriKitAmount(values, "number_of_workers") * agriKitAmount(values, "units") * agriKitAmount(values, "rate");
  // Written as a negation so that a total that is not a number is dropped too, since every
  // comparison with it is false. One factor of 0 is enough to leave the note out.
  if (!(total > 0)) return std::nullopt;
  return "To pay: " + agriMoney(total);
}

// A form without the key counts as not paid, and so does a value other than the exact text "paid".
// The lookup uses `find` because the values are const and `operator[]` would have to insert.
bool inputIsPaid(const AgriValues& values) {
  const auto found = values.find("payment_status");
  return found != values.end() && found->second == "paid";
}

}  // namespace

const AgriRecordSource& inputsSource() {
  // Holds `inputForm` as a function, so making the source does not build the form. The reference
  // returned stays valid until the program ends.
  static const AgriRecordSource source{.resource = "farm-inputs",
                                       .label = [](const AgriRow& row) { return agriKitText(row, "name"); },
                                       .form = inputForm,
                                       .addLabel = "New input"};
  return source;
}

// The table shows the kind by its display text, while the filter works on the wire value under
// "category"; a new kind needs its wire value in the filter options to be selectable there. Usage
// advice and the permit are outside `tableTitles` and so appear through `allColumns` instead.
AgriList inputsList() {
  return {.title = "Inputs",
          .icon = "grass",
          .resource = "farm-inputs",
          .model = "farminput",
          .columns = {AgriColumn::text("Input", "name"), AgriColumn::text("Kind", "category_display"),
                      AgriColumn::count("In stock", "in_stock"), AgriColumn::text("How much to use", "application_rate"),
                      AgriColumn::of("Permit",
                                     [](const AgriRow& row) {
                                       // Only a real JSON true counts. A missing value, the number
                                       // 1 or the text "true" is not equal to it, so the cell
                                       // stays empty, as it does for false.
                                       return JsonFields(row).value("is_restricted") == json(true) ? "Needed" : "";
                                     })},
          .filter = AgriFilter{"category",
                               {{"seed", "Seed"},
                                {"fertilizer", "Fertilizer"},
                                {"chemical", "Chemicals"},
                                {"equipment", "Tools"},
                                {"other", "Other"}}},
          .form = inputForm,
          .addLabel = "New input",
          .emptyText = "List what you use: seed, fertilizer, chemicals, feed.",
          .actions = {_formAction("Use this", "play_circle", inputUseForm, "add_inputapplication",
                                  agriKitStartUnder("farm_input"))},
          .children =
              [](const AgriRow& row) {
                // For input 5 the uses are asked with farm_input=5, and a use added from there
                // starts with that input already chosen.
                return std::vector<AgriList>{inputUsesList().under("farm_input", JsonFields(row).value("id"))};
              },
          .moreColumns = {AgriColumn::text("Active ingredient", "active_ingredient"),
                          AgriColumn::text("Made by", "manufacturer")},
          .tableTitles = {"Input", "Kind", "In stock"},
          .analysis = [](const AgriRow& row) -> std::optional<std::pair<std::string, json>> {
            // Input 5 gives the analysis "farm-inputs" with the parameters {"farm_input": 5}.
            return std::pair<std::string, json>{"farm-inputs", json{{"farm_input", JsonFields(row).value("id")}}};
          }};
}

// Editing is switched off while `removable` keeps its default of true, so a wrong entry is removed
// and entered again. "For" and "Where" are worked out from the whole row by shared functions, not
// read from one key. The first table title makes the input's name the row's title.
AgriList inputUsesList() {
  return {.title = "Used on farm",
          .icon = "play_circle",
          .resource = "input-applications",
          .model = "inputapplication",
          .columns = {AgriColumn::text("Input", "farm_input_name"), AgriColumn::count("How much", "quantity", "unit"),
                      AgriColumn::of("For", agriPlantingOrBatch), AgriColumn::of("Where", agriFieldAndFarm),
                      AgriColumn::date("Day", "applied_on"), AgriColumn::money("Cost", "cost")},
          .form = inputUseForm,
          .addLabel = "Use an input",
          .emptyText = "Write down what you use. It comes out of stock for you.",
          .editable = false,
          .moreColumns = {AgriColumn::text("Applied by", "operator"), AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Input", "How much", "Where", "Day"}};
}

// "Mark as paid" is offered only on a row whose status is exactly "unpaid". Once a row carries the
// two values given with the action, the raw status "paid" withdraws the offer, and the "Paid?"
// column reads "Paid (waiting to sync)", because display text comes before the title-cased value.
// The `tableTitles` keep "To pay" in the table, which the default choice of the first four plain
// columns would drop.
AgriList labourList() {
  return {.title = "Work done",
          .icon = "groups",
          .resource = "labour-logs",
          .model = "labourlog",
          .columns = {AgriColumn::text("Who", "worker_group_name"), AgriColumn::count("People", "number_of_workers"),
                      AgriColumn::date("Day", "work_date"), AgriColumn::of("For", agriPlantingOrBatch),
                      AgriColumn::money("To pay", "total_wage"),
                      AgriColumn::status("Paid?", "payment_status", "payment_status_display")},
          .filter = AgriFilter{"payment_status", {{"unpaid", "To pay"}, {"paid", "Paid"}}},
          .form = labourForm,
          .addLabel = "Record work",
          .emptyText = "Write down who worked and what they are owed.",
          .actions = {_serverAction(
              "Mark as paid", "payments", "labour-logs", "mark_paid",
              [](const AgriRow& row) { return agriKitText(row, "payment_status") == "unpaid"; },
              {{"payment_status", "paid"}, {"payment_status_display", "Paid (waiting to sync)"}})},
          .moreColumns = {AgriColumn::text("Farm", "farm_name"), AgriColumn::text("Field", "field_name"),
                          AgriColumn::text("Paid by", "payment_method_display"), AgriColumn::text("Notes", "notes")},
          .tableTitles = {"Who", "Day", "To pay", "Paid?"}};
}

AgriForm inputForm() {
  // Shared by all calls and copied on return. The permit toggle starts at false because a field's
  // own default is null, which would leave the answer open until someone touched it.
  static const AgriForm form{
      .title = "New input",
      .editTitle = "Edit input",
      .resource = "farm-inputs",
      .steps = {{.title = "The input",
                 .fields = {agriKitField("name", "Which product?", InputKind::commodity, true,
                                         "From your products, so buying and stock stay in one place."),
                            agriKitListed("category", "What kind?", "input_kinds", true)}},
                {.title = "Details",
                 .fields = {agriKitField("application_rate", "How much to use", InputKind::text, false,
                                         "e.g. 50 kg per hectare"),
                            agriKitField("active_ingredient", "Active ingredient", InputKind::text),
                            agriKitField("manufacturer", "Made by", InputKind::text),
                            AgriField{.key = "is_restricted",
                                      .label = "Needs a permit to buy",
                                      .kind = InputKind::toggle,
                                      .initial = false}}}},
      .savedMessage = "Input saved."};
  return form;
}

AgriForm inputUseForm() {
  // The field picker depends on the batch alone. With nothing chosen, planting, batch, farm and
  // field can all be asked; choosing a planting hides batch and farm but leaves the field;
  // choosing a batch hides planting, farm and field.
  AgriField field = agriKitRecord("field", "Field", fieldsSource());
  // Clearing the batch brings the field back, because null and the empty text count as no value.
  // The answer is wrapped in an optional to fit `showWhen`, where none would also mean shown.
  field.showWhen = [](const AgriValues& values) -> std::optional<bool> { return _no(values, "mushroom_batch"); };
  field.step = "crop_fields";
  return {.title = "Use an input",
          .editTitle = "Edit",
          .resource = "input-applications",
          .steps = {{.title = "What was used",
                     .fields = {agriKitRecord("farm_input", "Which input?", inputsSource(), true),
                                agriKitField("quantity", "How much?", InputKind::number, true),
                                agriKitListed("unit", "In", "units", true, true)}},
                    {.title = "Where",
                     .fields = {_plantingField("On which planting?"), agriMushroomBatchField(), agriOtherwiseFarmField(),
                                std::move(field)}},
                    {.title = "When and cost",
                     .fields = {agriKitDay("applied_on", "When", true, true),
                                agriKitField("operator", "Who applied it?", InputKind::text),
                                agriKitField("cost", "Cost to charge", InputKind::number, false,
                                             "Leave empty to count it at what the stock cost you."),
                                agriKitNotes()}}},
          .savedMessage = "Saved and taken out of stock."};
}

// Three steps ask who worked, what for and the pay. "Paid yet?" starts at "unpaid", so the form
// opens without the payment method, which appears when the answer changes to "paid". The wage note
// does not look at that answer: it depends on people, units and rate alone.
AgriForm labourForm() {
  AgriField workers = agriKitField("number_of_workers", "How many people?", InputKind::integer, true);
  // A text, as if typed into the box; `agriTypedNumber` reads texts and JSON numbers alike.
  workers.initial = "1";
  AgriField method = agriKitChoice("payment_method", "Paid by",
                                   {{"cash", "Cash"}, {"mobile_money", "Mobile money"}, {"bank_transfer", "Bank"},
                                    {"cheque", "Cheque"}},
                                   "cash");
  method.payMethods = true;
  // Tested against the form's current values, so switching back to "Not yet" hides the method
  // again.
  method.showWhen = [](const AgriValues& values) -> std::optional<bool> { return inputIsPaid(values); };
  return {.title = "Record work done",
          .editTitle = "Edit work done",
          .resource = "labour-logs",
          .steps = {{.title = "Who",
                     .fields = {agriKitField("worker_group_name", "Who worked?", InputKind::text, true,
                                             "A name or a group, e.g. Zavuna and team"),
                                std::move(workers), agriKitDay("work_date", "What day?", true, true)}},
                    {.title = "What for",
                     .fields = {_plantingField("For which planting?"), agriMushroomBatchField(), agriOtherwiseFarmField()}},
                    {.title = "Pay",
                     // How the work is counted; "Paid by" below is how the money went.
                     .fields = {agriKitChoice("engagement_unit", "Paid per",
                                              {{"per_day", "The day"},
                                               {"per_task", "The job"},
                                               {"per_hectare", "The hectare"},
                                               {"per_unit", "The piece"}},
                                              "per_day"),
                                agriKitField("units", "How many?", InputKind::number, true, "Days, jobs or hectares each."),
                                agriKitField("rate", "Pay for each", InputKind::number, true),
                                agriKitChoice("payment_status", "Paid yet?", {{"unpaid", "Not yet"}, {"paid", "Paid"}},
                                              "unpaid"),
                                std::move(method), agriKitNotes()}}},
          .note = labourWageNote,
          .savedMessage = "Work saved."};
}
