// The record sources and forms of buying from farmers: who brings produce, where, what it weighs and is
// worth, how it is graded, kept in batches and paid for.

#include <algorithm>

#include "core/utils/pack_units.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "screens/verticals/agribusiness/agribusiness_buying.hpp"
#include "screens/verticals/agribusiness/agribusiness_field_kit.hpp"
#include "screens/verticals/agribusiness/agribusiness_forms.hpp"

namespace {

using json = nlohmann::json;
using BuyKind = AgriFieldKind;

// Reads the field through JsonFields and turns it into text with agriText, so the labels below can
// join fields without handling JSON types themselves.
std::string buyText(const AgriRow& row, const char* key) { return agriText(JsonFields(row).value(key)); }

// A key that is not in the form counts as no match, because find neither adds it nor throws. The
// comparison is with a JSON string, so a null or a number does not match either.
bool buyValueIs(const AgriValues& values, const char* key, const char* wanted) {
  const auto found = values.find(key);
  return found != values.end() && found->second == wanted;
}

// Makes a required day or time field and sets its today flag, which agriInput is not given here.
// The kind stays with the caller: deliveries and gradings pass dateTime, payments pass date.
AgriField buyOnToday(std::string key, std::string label, BuyKind kind) {
  AgriField field = agriInput(std::move(key), std::move(label), kind, true);
  field.today = true;
  return field;
}

// The record pickers here are made without a required flag, so it is set on the finished field.
// Pickers made with plain agriRecord, such as the delivery of a payment, are left as they come.
AgriField buyRequiredPick(std::string key, std::string label, const AgriRecordSource& source) {
  AgriField field = agriRecord(std::move(key), std::move(label), source);
  field.required = true;
  return field;
}

// The form's values are ignored, so the filter is the same whatever has been filled in. "true" is
// sent as text, not as a JSON boolean, like the {"active", "true"} query of the lists.
std::function<std::optional<json>(const AgriValues&)> buyActiveOnly() {
  return [](const AgriValues&) -> std::optional<json> { return json{{"active", "true"}}; };
}

// Fits any record kind that keeps its name under "name"; farmers do not, which is why they use
// _farmerName instead.
AgriRowText buyNameLabel() {
  return [](const AgriRow& row) { return buyText(row, "name"); };
}

// "D-0012 - Mary Banda, Maize".
std::string buyDeliveryLabel(const AgriRow& row) {
  return buyText(row, "delivery_number") + " - " + buyText(row, "farmer_name") + ", " + buyText(row, "commodity_name");
}

// The net weight and what is owed for it; none while nothing lies on the scale above the bags.
struct BuyPreview {
  // Above 0 in every preview that buyPreviewOf hands out, since it returns none otherwise.
  double net = 0;
  // Empty when there is no price above 0. It may be negative, and agriDeliveryWarning depends on
  // that, so it must not be raised to 0.
  std::optional<double> owed;
};

// Works out the figures shared by the preview line and the warning, so the two cannot disagree.
// With 102.5 on the scale, 2.5 of bags, a price of 400 and 1000 taken off, net is 100 and owed is
// 100 * 400 - 1000 = 39000.
std::optional<BuyPreview> buyPreviewOf(const AgriValues& values) {
  BuyPreview preview;
  // Bags heavier than the whole load give 0 instead of a negative weight: 2 on the scale with 5 of
  // bags is 0, not -3.
  preview.net = std::max(0.0, agriKitAmount(values, "gross_weight") - agriKitAmount(values, "tare_weight"));
  if (preview.net <= 0) return std::nullopt;
  const double price = agriKitAmount(values, "price_per_unit");
  // Deductions count only once there is a price. Without this test a form with deductions but no
  // price yet would show a debt below 0 and set off the warning too early.
  if (price > 0) preview.owed = preview.net * price - agriKitAmount(values, "deductions");
  return preview;
}

// A missing key and an empty value both end as "kg", so the preview line and the price label have
// a unit to show before one is chosen.
std::string buyUnitOf(const AgriValues& values) {
  const auto found = values.find("unit");
  const std::string unit = found == values.end() ? std::string() : agriText(found->second);
  return unit.empty() ? "kg" : unit;
}

// Shared by the farmer and the group pickers, so a change of wording here shows in both.
constexpr const char* kBuyNoFarmersYet = "None yet: add them on the Farmers page";

}  // namespace

std::string _farmerName(const AgriRow& row) {
  const JsonFields fields(row);
  if (!fields.value("full_name").is_null()) return trimText(agriText(fields.value("full_name")));
  // The trim matters when one name is empty: "Mary" with no last name is joined as "Mary " and
  // comes out as "Mary".
  return trimText(buyText(row, "first_name") + " " + buyText(row, "last_name"));
}

// Used as the condition of the actions that end a batch in the batches list. Once the status is
// "sold", "processed" or "spoiled" this turns false, so a finished batch does not meet the
// condition again.
bool _batchIsLive(const AgriRow& row) {
  const std::string status = buyText(row, "status");
  return status == "open" || status == "graded" || status == "in_storage";
}

// One picked source is enough to make this false. The batch form uses it to decide whether to ask
// for the produce and its unit.
bool _batchHasNoSource(const AgriValues& values) { return _no(values, "harvest_record") && _no(values, "delivery"); }

// The weight comes first and the debt is added only when a price is known. At 100 kg and a price
// of 400 the line reads "Weight: 100 kg. Owed to the farmer: " followed by 40000 as agriMoney
// writes it.
std::optional<std::string> agriDeliveryPreview(const AgriValues& values) {
  const auto preview = buyPreviewOf(values);
  if (!preview) return std::nullopt;
  std::string line = "Weight: " + agriQty(preview->net) + " " + buyUnitOf(values);
  if (preview->owed) line += ". Owed to the farmer: " + agriMoney(*preview->owed);
  return line;
}

std::optional<std::string> agriDeliveryWarning(const AgriValues& values) {
  const auto preview = buyPreviewOf(values);
  // Three cases stay quiet: nothing weighed, no price yet, and an amount of 0 or more. 100 kg at 5
  // with 500 taken off comes to exactly 0 and gives no warning; 501 taken off gives -1 and does.
  if (!preview || !preview->owed || *preview->owed >= 0) return std::nullopt;
  return "Deductions are more than the produce is worth.";
}

// ---- record sources ----

const AgriRecordSource& farmersSource() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid for the fields and forms that use it. The same holds for the other sources below.
  static const AgriRecordSource source{
      .resource = "farmers", .label = _farmerName, .filter = buyActiveOnly(), .emptyText = kBuyNoFarmersYet};
  return source;
}

const AgriRecordSource& groupsSource() {
  static const AgriRecordSource source{
      .resource = "farmer-groups", .label = buyNameLabel(), .filter = buyActiveOnly(), .emptyText = kBuyNoFarmersYet};
  return source;
}

const AgriRecordSource& centresSource() {
  // Unlike farmers and groups, this source carries a form and an add label in place of an empty
  // text. centreForm is passed as a function and not called here, so building the source does not
  // build the form.
  static const AgriRecordSource source{.resource = "aggregation-centres",
                                       .label = buyNameLabel(),
                                       .filter = buyActiveOnly(),
                                       .form = centreForm,
                                       .addLabel = "New centre"};
  return source;
}

const AgriRecordSource& deliveriesSource() {
  static const AgriRecordSource source{.resource = "farmer-deliveries",
                                       .label = buyDeliveryLabel,
                                       .filter = [](const AgriValues& values) -> std::optional<json> {
                                         // Without a farmer there is nothing to narrow by. The
                                         // grading form has no farmer field and so meets this
                                         // case, while the payment form has one and gets that
                                         // farmer's deliveries.
                                         if (_no(values, "farmer")) return std::nullopt;
                                         // Reached only when a farmer is filled in; at() would
                                         // throw on a missing key, so the test above has to stay
                                         // first.
                                         return json{{"farmer", values.at("farmer")}};
                                       }};
  return source;
}

const AgriRecordSource& unbatchedDeliveriesSource() {
  static const AgriRecordSource source{
      .resource = "farmer-deliveries",
      .label =
          [](const AgriRow& row) {
            // The weight tells apart two deliveries of the same produce by one farmer, as in
            // "D-0012 - Mary Banda, Maize, 100 kg".
            return buyDeliveryLabel(row) + ", " + agriQty(JsonFields(row).value("net_weight")) + " " + buyText(row, "unit");
          },
      .filter = [](const AgriValues&) -> std::optional<json> { return json{{"unbatched", "true"}}; },
      .emptyText = "No deliveries waiting"};
  return source;
}

const AgriRecordSource& unbatchedHarvestsSource() {
  static const AgriRecordSource source{
      .resource = "harvests",
      .label =
          [](const AgriRow& row) {
            std::string text = buyText(row, "commodity_name") + ", " + agriQty(JsonFields(row).value("left_to_batch")) + " " +
                               buyText(row, "unit");
            const JsonFields fields(row);
            // The field is named when there is one, else the farm, as the closer place says more.
            // A harvest of 250 kg left on "North field" reads "Maize, 250 kg - North field"; with
            // no place at all the dash is dropped too.
            const std::string place =
                agriText(fields.value("field_name").is_null() ? fields.value("farm_name") : fields.value("field_name"));
            if (!place.empty()) text += " - " + place;
            return text;
          },
      .filter = [](const AgriValues&) -> std::optional<json> { return json{{"unbatched", "true"}}; },
      .emptyText = "No harvests waiting",
      .fill = {{"quantity", "left_to_batch"}}};
  return source;
}

// ---- forms ----

AgriForm farmerForm() {
  AgriField gender = agriInput("gender", "Gender", BuyKind::choice);
  gender.options = {{"female", "Woman"}, {"male", "Man"}};
  AgriField group = agriRecord("group", "Group", groupsSource());
  // The same step key as groupsList, so the group question and the list of groups hang on one
  // setting. Change both together.
  group.step = "buying_groups";
  AgriField terms = agriInput("payment_terms_days", "Paid how many days after delivering?", BuyKind::integer, false,
                             "0 means the same day.");
  // Refers to the default by its key, so no number of days is written into this form. 0 is a real
  // answer here, meaning the same day, and must not be treated as empty.
  terms.number = "default_payment_terms_days";
  // The adjusted fields are moved into the form, so gender, group and terms must not be read after
  // this point.
  return {.title = "New farmer",
          .editTitle = "Edit farmer",
          .resource = "farmers",
          .steps = {{.title = "The farmer",
                     .fields = {agriInput("first_name", "First name", BuyKind::text, true),
                                agriInput("last_name", "Last name", BuyKind::text), agriInput("phone", "Phone", BuyKind::text),
                                std::move(gender), std::move(group)}},
                    {.title = "Where",
                     .fields = {agriInput("district", "District", BuyKind::text),
                                agriInput("traditional_authority", "Traditional authority", BuyKind::text),
                                agriInput("village", "Village", BuyKind::text)}},
                    {.title = "Paying them",
                     .fields = {std::move(terms), agriInput("national_id", "National ID", BuyKind::text),
                                agriNotes()}}},
          .savedMessage = "Farmer saved."};
}

AgriForm groupForm() {
  // No field is adjusted after it is made, so one form is built and kept. Callers receive a copy
  // and can change it without touching the kept one.
  static const AgriForm form{
      .title = "New farmer group",
      .editTitle = "Edit group",
      .resource = "farmer-groups",
      .steps = {{.title = "The group",
                 .fields = {agriInput("name", "Group name", BuyKind::text, true),
                            agriListed("group_type", "What kind?", "group_kinds", true),
                            agriInput("district", "District", BuyKind::text),
                            agriInput("lead_farmer_name", "Lead farmer", BuyKind::text), agriInput("phone", "Phone", BuyKind::text)}}},
      .savedMessage = "Group saved."};
  return form;
}

AgriForm centreForm() {
  // This form also opens from the centre picker through centresSource. It has no record pickers of
  // its own, so adding a centre in the middle of a delivery does not lead on to further forms.
  static const AgriForm form{
      .title = "New buying centre",
      .editTitle = "Edit centre",
      .resource = "aggregation-centres",
      .steps = {{.title = "The centre",
                 .fields = {agriInput("name", "Centre name", BuyKind::text, true), agriInput("location", "Where", BuyKind::text),
                            agriInput("manager_name", "Who runs it?", BuyKind::text), agriInput("phone", "Phone", BuyKind::text)}}},
      .savedMessage = "Centre saved."};
  return form;
}

AgriForm deliveryForm() {
  AgriField centre = agriRecord("aggregation_centre", "At which centre?", centresSource());
  // Matches the step of centresList, so the question and the list of centres depend on the same
  // key.
  centre.step = "buying_centres";
  AgriField price = agriInput("price_per_unit", "Price for each kg", BuyKind::number, true);
  // The unit is chosen on the step before the price, so the label is worked out from the current
  // values. With no unit set, buyUnitOf gives "kg", which agrees with the plain label above.
  price.labelFor = [](const AgriValues& values) { return "Price for each " + singularUnitWord(buyUnitOf(values)); };
  // The fixed status "weighed" is the one that the "Grade it" and "Reject it" actions of
  // deliveriesList look for, so renaming it would take both away from new deliveries. The note and
  // the warning read gross_weight, tare_weight, unit, price_per_unit and deductions from the
  // values, so these keys must stay as they are in buyPreviewOf.
  return {.title = "Receive a delivery",
          .editTitle = "Edit delivery",
          .resource = "farmer-deliveries",
          .steps = {{.title = "Farmer and produce",
                     .fields = {buyRequiredPick("farmer", "Which farmer?", farmersSource()),
                                agriInput("commodity_name", "What did they bring?", BuyKind::commodity, true, "e.g. Soya beans"),
                                std::move(centre)}},
                    {.title = "Weigh",
                     .fields = {agriInput("gross_weight", "Weight on the scale", BuyKind::number, true),
                                agriInput("tare_weight", "Weight of bags or crates", BuyKind::number, false,
                                         "Taken off the weight. Leave empty if none."),
                                agriListed("unit", "In", "units", true)}},
                    {.title = "Price",
                     .fields = {std::move(price),
                                agriInput("deductions", "Taken off the pay", BuyKind::number, false,
                                         "e.g. Inputs given on credit, transport."),
                                buyOnToday("received_at", "Day received", BuyKind::dateTime),
                                agriNotes()}}},
          .fixed = {{"status", "weighed"}},
          .note = agriDeliveryPreview,
          .savedMessage = "Delivery received and added to stock.",
          .warning = agriDeliveryWarning};
}

AgriForm gradingForm() {
  // When opened from a delivery, "delivery" and "quantity" are filled in by deliveriesList, the
  // quantity with the whole net weight, so these two keys must match the start values given there.
  return {.title = "Grade produce",
          .editTitle = "Edit grading",
          .resource = "produce-gradings",
          .steps = {{.title = "The grade",
                     .fields = {agriRecord("delivery", "Which delivery?", deliveriesSource()),
                                agriListed("grade", "Grade", "grades", false, true),
                                agriInput("quantity", "How much at this grade?", BuyKind::number, true),
                                agriInput("moisture_pct", "Moisture %", BuyKind::number),
                                agriInput("defects_pct", "Damaged %", BuyKind::number),
                                agriInput("grader_name", "Who graded it?", BuyKind::text),
                                buyOnToday("graded_at", "Day graded", BuyKind::dateTime)}}},
          .savedMessage = "Grade saved."};
}

AgriForm paymentForm() {
  AgriField method = agriInput("payment_method", "Paid by", BuyKind::choice);
  method.payMethods = true;
  method.options = {{"cash", "Cash"}, {"mobile_money", "Mobile money"}, {"bank", "Bank"}, {"offset", "Against what they owe"}};
  // Has to be the key of one of the options above, not its label.
  method.initial = "cash";
  // The farmer is asked before the delivery because deliveriesSource narrows its choices by the
  // "farmer" value. The delivery itself is optional, so a payment can be made to a farmer without
  // naming one.
  return {.title = "Pay a farmer",
          .editTitle = "Edit payment",
          .resource = "farmer-payments",
          .steps = {{.title = "Who and how much",
                     .fields = {buyRequiredPick("farmer", "Which farmer?", farmersSource()),
                                agriRecord("delivery", "For which delivery?", deliveriesSource(), "What they are owed on it goes down."),
                                agriInput("amount", "How much?", BuyKind::number, true)}},
                    {.title = "How",
                     .fields = {std::move(method), agriInput("reference", "Receipt or transaction number", BuyKind::text),
                                buyOnToday("payment_date", "Day paid", BuyKind::date),
                                agriNotes()}}},
          .fixed = {{"status", "paid"}},
          .savedMessage = "Payment saved."};
}

AgriForm batchForm() {
  // The answer decides which of the fields below are shown; their rules compare it with the option
  // keys, so a renamed key must be changed in those rules as well.
  AgriField source = agriInput("source_type", "Where did it come from?", BuyKind::choice, true);
  source.options = {{"own_farm", "Our farm"}, {"farmer_delivery", "A farmer"}, {"processing", "We processed it"}, {"other", "Elsewhere"}};
  // Makes the harvest and farm questions show as soon as a blank form opens.
  source.initial = "own_farm";
  AgriField harvest = agriRecord("harvest_record", "Which harvest?", unbatchedHarvestsSource(),
                                 "Leave empty for eggs, milk, honey or fish.");
  harvest.showWhen = [](const AgriValues& values) -> std::optional<bool> { return buyValueIs(values, "source_type", "own_farm"); };
  AgriField delivery = agriRecord("delivery", "Which delivery?", unbatchedDeliveriesSource(),
                                  "What it is, how much and the farmer come with it.");
  // Takes the place of the harvest question when the produce came from a farmer; the two rules
  // test different answers, so both pickers are not shown at once.
  delivery.showWhen = [](const AgriValues& values) -> std::optional<bool> {
    return buyValueIs(values, "source_type", "farmer_delivery");
  };
  AgriField farm = agriRecord("farm", "Which farm?", farmsSource());
  // Asked only for own produce without a harvest, such as eggs or milk. Picking a harvest hides it
  // again.
  farm.showWhen = [](const AgriValues& values) -> std::optional<bool> {
    return buyValueIs(values, "source_type", "own_farm") && _no(values, "harvest_record");
  };
  AgriField what = agriInput("commodity_name", "What is it?", BuyKind::commodity, true);
  // Does not look at source_type: for all four answers the produce is asked for until a harvest or
  // delivery is picked. "Elsewhere" offers neither picker, so there the question stays.
  what.showWhen = [](const AgriValues& values) -> std::optional<bool> { return _batchHasNoSource(values); };
  AgriField quantity = agriInput("quantity", "How much?", BuyKind::number, true, "All of what is left, unless you change it.");
  // Stays visible for a harvest, unlike the produce and unit, because the harvest source fills it
  // with what is left and the user may batch less. With 250 left, entering 100 batches only part.
  // A delivery hides it.
  quantity.showWhen = [](const AgriValues& values) -> std::optional<bool> { return _no(values, "delivery"); };
  AgriField unit = agriListed("unit", "In", "units", true, true);
  // Copies the rule, so produce and unit appear and vanish together. This must come before what is
  // moved into the form below, since a moved-from function may be empty.
  unit.showWhen = what.showWhen;
  return {.title = "New batch",
          .editTitle = "Edit batch",
          .resource = "produce-batches",
          .steps = {{.title = "The produce",
                     .fields = {std::move(source), std::move(harvest), std::move(delivery), std::move(farm), std::move(what),
                                std::move(quantity), std::move(unit)}},
                    {.title = "Quality",
                     .fields = {agriListed("grade", "Grade", "grades", false),
                                agriInput("moisture_pct", "Moisture %", BuyKind::number),
                                agriInput("traceability_code", "Trace code", BuyKind::text, false,
                                         "The label on the bags, if any. One is made if left empty."),
                                agriNotes()}}},
          .savedMessage = "Batch saved."};
}
