// The record lists of buying from farmers: farmers and groups (the farmers workspace), deliveries,
// gradings, payments and centres (buying from farmers) and produce batches.

#include "core/utils/json_fields.hpp"
#include "screens/verticals/agribusiness/agribusiness_buying.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"

namespace {

using json = nlohmann::json;
using BuyColumn = AgriColumn;

// Reads one field of a row as text for cells and status tests. It sits in the unnamed namespace,
// so it is private to these lists.
std::string buyCell(const AgriRow& row, const char* key) { return agriText(JsonFields(row).value(key)); }

// An amount that cannot be read as a number counts as 0, so a row without one is treated as owing
// nothing. Exactly 0 is not owed either.
bool buyOwes(const AgriRow& row, const char* key) { return agriNumber(JsonFields(row).value(key)).value_or(0) > 0; }

// The returned function owns its set of statuses, so it can outlive the call that made it. With
// {"open", "graded"}, a row with status "graded" passes and one with "in_storage" does not.
std::function<bool(const AgriRow&)> buyStatusIn(std::set<std::string> statuses) {
  return [statuses = std::move(statuses)](const AgriRow& row) { return statuses.contains(buyCell(row, "status")); };
}

// The start values of a form opened from a row: form key → the row's key ("id" for the record itself).
std::function<AgriValues(const AgriRow&)> buyStartFrom(std::vector<std::pair<std::string, std::string>> keys) {
  // The pairs are moved into the returned function, which runs later, when a row is at hand. For a
  // delivery with id 7, farmer 3 and balance 1500, the pairs farmer/farmer, delivery/id and
  // amount/balance_due give farmer 3, delivery 7 and amount 1500.
  return [keys = std::move(keys)](const AgriRow& row) {
    AgriValues start;
    // The form key is set even when the row holds null there. If a form key is named twice, the
    // later pair wins.
    for (const auto& [formKey, rowKey] : keys) start[formKey] = JsonFields(row).value(rowKey);
    return start;
  };
}

// The status is kept as a bare pointer and read when the action runs, so pass a string literal or
// other text that lives as long as the action. The condition gets the row and decides by its
// present status.
AgriAction buyStatusAction(std::string label, std::string icon, const char* status, std::function<bool(const AgriRow&)> when) {
  return _patchAction(
      std::move(label), std::move(icon), "produce-batches", [status] { return json{{"status", status}}; }, std::move(when));
}

}  // namespace

AgriList farmersList() {
  // Receiving a delivery has no condition, while paying needs an amount owed above 0. The payment
  // starts with the farmer's whole debt and no delivery picked, unlike the one opened from a
  // delivery, which starts with that delivery's balance. The texts in tableTitles repeat column
  // titles word for word, here and in the lists below, so rename both together.
  return {.title = "Farmers",
          .icon = "person_pin_circle",
          .resource = "farmers",
          .model = "farmer",
          .query = {{"active", "true"}},
          .columns = {BuyColumn::text("Farmer", "full_name"), BuyColumn::text("Phone", "phone"),
                      BuyColumn::text("Group", "group_name"),
                      BuyColumn::of("Where",
                                    [](const AgriRow& row) {
                                      std::string where;
                                      // Goes from the smaller place to the larger, giving
                                      // "village, district".
                                      for (const char* key : {"village", "district"}) {
                                        const std::string part = buyCell(row, key);
                                        // Skipped before any comma is added, so a farmer with only
                                        // a district shows just that, without a leading comma.
                                        if (part.empty()) continue;
                                        // True only from the second filled part on, which puts the
                                        // comma between parts and not before the first.
                                        if (!where.empty()) where += ", ";
                                        where += part;
                                      }
                                      return where;
                                    }),
                      BuyColumn::count("Deliveries", "delivery_count"), BuyColumn::money("We owe", "amount_owed")},
          .form = farmerForm,
          .addLabel = "New farmer",
          .emptyText = "Add each farmer once and use them everywhere.",
          .actions = {_formAction("Receive delivery", "scale", deliveryForm, "add_farmerdelivery", buyStartFrom({{"farmer", "id"}})),
                      _formAction("Pay this farmer", "payments", paymentForm, "add_farmerpayment",
                                  buyStartFrom({{"farmer", "id"}, {"amount", "amount_owed"}}),
                                  [](const AgriRow& row) { return buyOwes(row, "amount_owed"); })},
          .children =
              [](const AgriRow& row) {
                const json& id = JsonFields(row).value("id");
                // Built when a farmer's row is given, not when the list is made. All three lists
                // are narrowed by the same "farmer" key, the one the delivery and payment forms
                // save under.
                return std::vector<AgriList>{deliveriesList().under("farmer", id), paymentsList().under("farmer", id),
                                             visitsList().under("farmer", id)};
              },
          .moreColumns = {BuyColumn::text("Traditional authority", "traditional_authority"),
                          BuyColumn::count("Paid after (days)", "payment_terms_days"),
                          BuyColumn::money("Paid so far", "payment_total"), BuyColumn::text("Notes", "notes")},
          .tableTitles = {"Farmer", "Phone", "Where", "We owe"},
          .analysis = [](const AgriRow& row) -> std::optional<std::pair<std::string, json>> {
            // Passes the id of this row's farmer, so the analysis asked for concerns one farmer.
            // The result is optional, but here every row gives one.
            return std::pair<std::string, json>{"aggregation", json{{"farmer", JsonFields(row).value("id")}}};
          }};
}

AgriList groupsList() {
  // The farmers of a group are the ordinary farmers list narrowed by "group", the key under which
  // farmerForm saves the choice. The step key is shared with that form's group field, so the two
  // must change together.
  return {.title = "Groups",
          .icon = "groups",
          .resource = "farmer-groups",
          .model = "farmergroup",
          .query = {{"active", "true"}},
          .columns = {BuyColumn::text("Group", "name"), BuyColumn::text("Kind", "group_type_display"),
                      BuyColumn::text("District", "district"), BuyColumn::text("Lead farmer", "lead_farmer_name"),
                      BuyColumn::text("Phone", "phone"), BuyColumn::count("Farmers", "farmer_count")},
          .form = groupForm,
          .addLabel = "New group",
          .emptyText = "Cooperatives, clubs and outgrower groups.",
          .children =
              [](const AgriRow& row) { return std::vector<AgriList>{farmersList().under("group", JsonFields(row).value("id"))}; },
          .tableTitles = {"Group", "District", "Farmers"},
          .step = "buying_groups"};
}

AgriList centresList() {
  // Asks for active centres only, as centresSource does, so the list and the picker in the
  // delivery form use the same condition. The step is also that of the centre question there.
  return {.title = "Centres",
          .icon = "warehouse",
          .resource = "aggregation-centres",
          .model = "aggregationcentre",
          .query = {{"active", "true"}},
          .columns = {BuyColumn::text("Centre", "name"), BuyColumn::text("Where", "location"),
                      BuyColumn::text("Runs it", "manager_name"), BuyColumn::text("Phone", "phone"),
                      BuyColumn::count("Deliveries", "delivery_count")},
          .form = centreForm,
          .addLabel = "New centre",
          .emptyText = "The places where you buy from farmers.",
          .children =
              [](const AgriRow& row) {
                // "aggregation_centre" is the key the delivery form saves the centre under; a
                // different key here would no longer match those deliveries.
                return std::vector<AgriList>{deliveriesList().under("aggregation_centre", JsonFields(row).value("id"))};
              },
          .tableTitles = {"Centre", "Where", "Deliveries"},
          .step = "buying_centres"};
}

AgriList deliveriesList() {
  // Each action has its own condition, because paying, grading and batching do not follow one
  // fixed order. A graded delivery with 1500 still due and no batch meets those for paying,
  // batching and rejecting, but not for grading, which wants "weighed". Once it is batched, only
  // paying is left, and that lasts until balance_due is no longer above 0. Batches and centres
  // show this same list, narrowed to their own deliveries.
  return {.title = "Deliveries",
          .icon = "scale",
          .resource = "farmer-deliveries",
          .model = "farmerdelivery",
          .columns = {BuyColumn::text("Number", "delivery_number"), BuyColumn::text("Farmer", "farmer_name"),
                      BuyColumn::text("Produce", "commodity_name"), BuyColumn::count("Weight", "net_weight", "unit"),
                      BuyColumn::date("Day", "received_at"), BuyColumn::money("Still owed", "balance_due"),
                      BuyColumn::status("Status", "status", "status_display")},
          .filter = AgriFilter{"status",
                               {{"weighed", "Weighed"}, {"graded", "Graded"}, {"batched", "In a batch"}, {"paid", "Paid"},
                                {"rejected", "Rejected"}}},
          .form = deliveryForm,
          .addLabel = "Receive delivery",
          .emptyText = "When a farmer brings produce, weigh it here. It goes into stock and shows what you owe them.",
          .actions = {_formAction("Pay the farmer", "payments", paymentForm, "add_farmerpayment",
                                  buyStartFrom({{"farmer", "farmer"}, {"delivery", "id"}, {"amount", "balance_due"}}),
                                  [](const AgriRow& row) { return buyOwes(row, "balance_due"); }),
                      _formAction("Grade it", "star_outline", gradingForm, "add_producegrading",
                                  buyStartFrom({{"delivery", "id"}, {"quantity", "net_weight"}}), buyStatusIn({"weighed"}),
                                  "buying_grading"),
                      _serverAction(
                          "Put in a batch", "inventory_2", "farmer-deliveries", "create_batch",
                          [](const AgriRow& row) {
                            // The missing batch is tested, not a list of statuses, so a delivery
                            // that is already paid can still be put in a batch. A rejected one has
                            // no place in stock and is held back even though its batch is null.
                            return JsonFields(row).value("batch").is_null() && buyCell(row, "status") != "rejected";
                          },
                          json::object(), "buying_batches"),
                      _patchAction(
                          "Reject it", "block", "farmer-deliveries", [] { return json{{"status", "rejected"}}; },
                          buyStatusIn({"weighed", "graded"}))},
          .children =
              [](const AgriRow& row) { return std::vector<AgriList>{paymentsList().under("delivery", JsonFields(row).value("id"))}; },
          .moreColumns = {BuyColumn::text("Centre", "aggregation_centre_name"),
                          BuyColumn::count("On the scale", "gross_weight", "unit"),
                          BuyColumn::count("Bags or crates", "tare_weight", "unit"),
                          BuyColumn::money("Price for each", "price_per_unit"), BuyColumn::money("Taken off", "deductions"),
                          BuyColumn::money("Total to pay", "net_payable"), BuyColumn::money("Paid so far", "amount_paid"),
                          BuyColumn::date("Pay by", "due_date"), BuyColumn::text("Grade", "grade"),
                          BuyColumn::text("Batch", "batch_number"), BuyColumn::text("Notes", "notes")},
          .tableTitles = {"Farmer", "Produce", "Weight", "Still owed", "Status"}};
}

AgriList gradingsList() {
  // Opened from here, the grading form starts without a delivery, which the user picks; the "Grade
  // it" action of a delivery fills it in. Both carry the step key "buying_grading", so they depend
  // on the same setting.
  return {.title = "Grading",
          .icon = "star_outline",
          .resource = "produce-gradings",
          .model = "producegrading",
          .columns = {BuyColumn::text("Delivery", "delivery_number"), BuyColumn::text("Grade", "grade"),
                      BuyColumn::count("How much", "quantity", "unit"), BuyColumn::count("Moisture %", "moisture_pct"),
                      BuyColumn::count("Damaged %", "defects_pct"), BuyColumn::text("Graded by", "grader_name"),
                      BuyColumn::date("Day", "graded_at")},
          .form = gradingForm,
          .addLabel = "Grade produce",
          .emptyText = "Grade what farmers bring. You can do it from a delivery too.",
          .tableTitles = {"Delivery", "Grade", "How much", "Day"},
          .step = "buying_grading"};
}

AgriList paymentsList() {
  // Shown on its own and also under a farmer or a delivery, narrowed by that record's id. As the
  // form leaves the delivery optional, a payment may belong to a farmer and yet to no delivery, so
  // its delivery cell can be empty. There are no row actions: a payment is saved as "paid" by the
  // form's fixed status.
  return {.title = "Payments",
          .icon = "payments",
          .resource = "farmer-payments",
          .model = "farmerpayment",
          .columns = {BuyColumn::text("Number", "payment_number"), BuyColumn::text("Farmer", "farmer_name"),
                      BuyColumn::text("Delivery", "delivery_number"), BuyColumn::money("Amount", "amount"),
                      BuyColumn::text("Paid by", "payment_method_display"), BuyColumn::date("Day", "payment_date"),
                      BuyColumn::status("Status", "status", "status_display")},
          .form = paymentForm,
          .addLabel = "Pay a farmer",
          .emptyText = "Pay farmers here. What they are owed goes down for you.",
          .moreColumns = {BuyColumn::text("Reference", "reference"), BuyColumn::text("Notes", "notes")},
          .tableTitles = {"Farmer", "Amount", "Day", "Status"}};
}

AgriList batchesList() {
  // "Put in store" lists its statuses itself because _batchIsLive would also accept "in_storage",
  // where the batch already is. The other three actions accept any live batch: one that is "open"
  // can go straight to "sold" without being stored first. After that none of the four conditions
  // holds, so these actions offer no way back.
  return {.title = "Batches",
          .icon = "inventory_2",
          .resource = "produce-batches",
          .model = "producebatch",
          .columns = {BuyColumn::text("Batch", "batch_number"), BuyColumn::text("Produce", "commodity_name"),
                      BuyColumn::count("How much", "quantity", "unit"),
                      BuyColumn::of("From",
                                    [](const AgriRow& row) {
                                      const JsonFields fields(row);
                                      // A farmer's name goes before a farm's, so bought produce
                                      // shows who brought it. With no farmer and the farm "Home
                                      // farm", the cell reads "Home farm".
                                      std::string from = agriText(fields.value("farmer_name").is_null() ? fields.value("farm_name")
                                                                                                         : fields.value("farmer_name"));
                                      // Processed or other produce may have neither a farmer nor a
                                      // farm; the kind of source is shown then, so the cell still
                                      // says where the batch came from.
                                      return from.empty() ? buyCell(row, "source_type_display") : from;
                                    }),
                      BuyColumn::text("Grade", "grade"), BuyColumn::status("Status", "status", "status_display")},
          .filter = AgriFilter{"status", {{"open", "Just in"}, {"in_storage", "In store"}, {"processed", "Processed"}, {"sold", "Sold"}}},
          .form = batchForm,
          .addLabel = "New batch",
          .emptyText =
              "Start a batch from a harvest or a farmer delivery, or tap New batch for eggs, milk, honey or fish.",
          .actions = {buyStatusAction("Put in store", "warehouse", "in_storage", buyStatusIn({"open", "graded"})),
                      buyStatusAction("All sold", "check_circle", "sold", _batchIsLive),
                      buyStatusAction("Processed", "precision_manufacturing", "processed", _batchIsLive),
                      buyStatusAction("Spoiled", "warning", "spoiled", _batchIsLive)},
          .children =
              [](const AgriRow& row) { return std::vector<AgriList>{deliveriesList().under("batch", JsonFields(row).value("id"))}; },
          .moreColumns = {BuyColumn::text("Came from", "source_type_display"),
                          BuyColumn::text("Centre", "aggregation_centre_name"), BuyColumn::text("Season", "season_name"),
                          BuyColumn::text("Trace code", "traceability_code"), BuyColumn::text("Notes", "notes")},
          .tableTitles = {"Batch", "Produce", "How much", "From", "Status"}};
}
