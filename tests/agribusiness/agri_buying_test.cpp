// Buying from farmers and advice to farmers as data: which row actions each row offers and what they
// start with, which form fields the values show, the delivery preview, the record-picker texts and
// queries, the computed cells, and waiting payments laid over what farmers and deliveries are owed.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/repositories/modules/agri_repository.hpp"
#include "screens/verticals/agribusiness/agribusiness_buying.hpp"
#include "screens/verticals/agribusiness/agribusiness_form_sheet.hpp"
#include "screens/verticals/agribusiness/agribusiness_modules.hpp"

namespace {

using json = nlohmann::json;
using Labels = std::vector<std::string>;

// Asks each action's own rule about the row and keeps the labels in list order, so comparisons
// against this result pin the order of the menu too. An action's settings step and permission are
// not consulted here, which is why the tests check those separately through actionOf.
Labels offeredBy(const AgriList& list, const json& row) {
  Labels labels;
  for (const auto& action : list.actions) {
    if (action.offeredFor(row)) labels.push_back(action.label);
  }
  return labels;
}

// Returns a reference into the list passed in, so that list must outlive the use of the result. A
// missing label throws, which fails the test with the label's name instead of reading a wrong
// action.
const AgriAction& actionOf(const AgriList& list, const std::string& label) {
  for (const auto& action : list.actions) {
    if (action.label == label) return action;
  }
  throw std::runtime_error("no action " + label);
}

// Asks only the rule that depends on the values. A field tied to a settings step is still listed,
// so a missing key means that the values hid it. Keys come out step by step, in form order.
Labels shownKeys(const AgriForm& form, const AgriValues& values) {
  Labels keys;
  for (const auto& step : form.steps) {
    for (const auto& field : step.fields) {
      if (field.shown(values)) keys.push_back(field.key);
    }
  }
  return keys;
}

// The reference points into the form. Calling this on a temporary form works inside a single
// expectation, because the temporary lives until that full expression ends; to keep the reference
// longer, store the form in a local first, as the price label checks do.
const AgriField& fieldIn(const AgriForm& form, const std::string& key) {
  for (const auto& step : form.steps) {
    for (const auto& field : step.fields) {
      if (field.key == key) return field;
    }
  }
  throw std::runtime_error("no field " + key);
}

// Looks through allColumns() rather than the columns of the table view, so a column can be tested
// by title wherever it is displayed. The text is returned by value and does not depend on the list
// staying alive.
std::string cell(const AgriList& list, const std::string& title, const json& row) {
  for (const auto& column : list.allColumns()) {
    if (column.title == title) return column.textOf(row);
  }
  throw std::runtime_error("no column " + title);
}

// What a new record's save sends for the values, hidden fields left out (settings steps all on).
json newBody(const AgriForm& form, const AgriValues& values) {
  // The same visibility rule that shownKeys uses decides here which values are sent. Only the
  // values passed in take part: a field's start value is not added, so a message body without a
  // channel stays without one although the form starts it at "sms".
  return agriFormBody(form, values, {}, [&values](const AgriField& field) { return field.shown(values); }, false, {},
                      Timestamp{});
}

// Payment is offered when the amount owed reads as a number above zero. Receiving a delivery does
// not depend on the amount.
TEST(AgriBuyingRows, WhatAFarmerIsOwedDecidesPayThisFarmer) {
  const AgriList farmers = farmersList();
  struct Case {
    json owed;
    bool pay;
  };
  // Amounts may come as numbers or as text. "1,250" must be read with its thousands comma and 0.5
  // must not be rounded down to nothing, while null, "abc", zero in either form and a negative
  // balance leave the payment out.
  const std::vector<Case> cases{{nullptr, false}, {0, false},     {"0.00", false}, {-20, false},
                                {"abc", false},   {"1,250", true}, {0.5, true}};
  for (const auto& c : cases) {
    json row{{"id", 5}, {"amount_owed", c.owed}};
    const Labels expected = c.pay ? Labels{"Receive delivery", "Pay this farmer"} : Labels{"Receive delivery"};
    EXPECT_EQ(offeredBy(farmers, row), expected) << c.owed;
  }
  // A row without the key behaves like one with a null amount.
  EXPECT_EQ(offeredBy(farmers, {{"id", 5}}), Labels{"Receive delivery"});
  EXPECT_EQ(actionOf(farmers, "Pay this farmer").permission, "add_farmerpayment");
  EXPECT_EQ(actionOf(farmers, "Receive delivery").permission, "add_farmerdelivery");

  const json farmer{{"id", 5}, {"full_name", "Mary Banda"}, {"village", "Chitedze"}, {"district", ""}};
  // An empty district is dropped together with its comma, so the cell reads "Chitedze" and not
  // "Chitedze, ".
  EXPECT_EQ(cell(farmers, "Where", farmer), "Chitedze");
  EXPECT_EQ(cell(farmers, "Where", {{"village", "Chitedze"}, {"district", "Lilongwe"}}), "Chitedze, Lilongwe");
  Labels tabs;
  // Dumping the query pins the type of the id as well: the farmer is sent as the number 5, not as
  // the text "5".
  for (const auto& child : farmers.children(farmer)) tabs.push_back(child.title + " " + child.query.dump());
  EXPECT_EQ(tabs, (Labels{R"(Deliveries {"farmer":5})", R"(Payments {"farmer":5})", R"(Visits {"farmer":5})"}));
  EXPECT_EQ(farmers.analysis(farmer)->second, (json{{"farmer", 5}}));
}

// Three independent facts shape the menu: the status, whether the delivery is already in a batch,
// and whether money is still due.
TEST(AgriBuyingRows, ADeliveryOffersWhatItsStatusBatchAndBalanceAllow) {
  const AgriList deliveries = deliveriesList();
  struct Case {
    json row;
    Labels offered;
  };
  // Delivery 2 has no batch key at all and can still be batched, so missing equals null. Its zero
  // balance removes the payment, and being graded removes "Grade it". Delivery 3 is in batch 8 but
  // 10 is still due, so paying is what remains. Delivery 4 shows that an empty batch is not
  // enough: a rejected delivery offers nothing.
  const std::vector<Case> cases{
      {{{"id", 1}, {"status", "weighed"}, {"batch", nullptr}, {"balance_due", "34,000.00"}},
       {"Pay the farmer", "Grade it", "Put in a batch", "Reject it"}},
      {{{"id", 2}, {"status", "graded"}, {"balance_due", 0}}, {"Put in a batch", "Reject it"}},
      {{{"id", 3}, {"status", "batched"}, {"batch", 8}, {"balance_due", "10"}}, {"Pay the farmer"}},
      {{{"id", 4}, {"status", "rejected"}, {"batch", nullptr}}, {}},
      {{{"id", 5}, {"status", "paid"}, {"batch", 8}, {"balance_due", "0.00"}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(offeredBy(deliveries, c.row), c.offered) << c.row.dump();
  // The settings steps the row menu holds them to, and the rights.
  EXPECT_EQ(actionOf(deliveries, "Grade it").step, "buying_grading");
  EXPECT_EQ(actionOf(deliveries, "Put in a batch").step, "buying_batches");
  // This action names no right of its own, unlike the action with the same label on harvests,
  // which asks for add_producebatch.
  EXPECT_EQ(actionOf(deliveries, "Put in a batch").permission, std::nullopt);
  EXPECT_EQ(actionOf(deliveries, "Grade it").permission, "add_producegrading");
  EXPECT_EQ(gradingsList().step, "buying_grading");
  // The delivery list brings no filter of its own, so narrowing it to a parent leaves exactly the
  // parent's key in the query.
  EXPECT_EQ(deliveriesList().under("batch", 8).query, (json{{"batch", 8}}));
  // Records added under a centre start with that centre filled in, so the new row belongs to the
  // list it was added from.
  EXPECT_EQ(centresList().children({{"id", 2}})[0].initial, (json{{"aggregation_centre", 2}}));
}

// Processed, sold and spoiled are end states with no way on from the menu. A batch in store loses
// only the action that would put it there again.
TEST(AgriBuyingRows, BatchStatusActionsAndTheirSource) {
  const AgriList batches = batchesList();
  const Labels all{"Put in store", "All sold", "Processed", "Spoiled"};
  struct Case {
    const char* status;
    Labels offered;
  };
  for (const auto& c : std::vector<Case>{{"open", all},
                                         {"graded", all},
                                         {"in_storage", {"All sold", "Processed", "Spoiled"}},
                                         {"processed", {}},
                                         {"sold", {}},
                                         {"spoiled", {}}}) {
    EXPECT_EQ(offeredBy(batches, {{"id", 1}, {"status", c.status}}), c.offered) << c.status;
  }
  // The farm name stands in when the farmer's name is missing.
  EXPECT_EQ(cell(batches, "From", {{"farmer_name", "Mary"}, {"farm_name", "Home"}}), "Mary");
  EXPECT_EQ(cell(batches, "From", {{"farm_name", "Home"}}), "Home");
  // A farmer name that is present but empty still counts as found, so "Home" is passed over and
  // the cell falls back to the text of the source type. Replacing the null check with an emptiness
  // check would change this result.
  EXPECT_EQ(cell(batches, "From", {{"farmer_name", ""}, {"farm_name", "Home"}, {"source_type_display", "A farmer"}}), "A farmer");
  EXPECT_EQ(cell(batches, "From", json::object()), "");
}

// Same reading of amounts as for money owed: null, zero, "0.0" and text that is no number mean
// nothing is left, while "1,250.5" is read with its comma.
TEST(AgriBuyingRows, AHarvestWithSomethingLeftGoesIntoABatch) {
  const AgriList harvests = harvestsList();
  for (const json& left : {json(nullptr), json(0), json("0.0"), json("x")}) {
    EXPECT_EQ(offeredBy(harvests, {{"id", 3}, {"left_to_batch", left}}), Labels{}) << left;
  }
  EXPECT_EQ(offeredBy(harvests, {{"id", 3}, {"left_to_batch", "1,250.5"}}), Labels{"Put in a batch"});
  EXPECT_EQ(actionOf(harvests, "Put in a batch").permission, "add_producebatch");
}

TEST(AgriAdviceRows, MessagesSalesAndTheirCells) {
  const AgriList messages = messagesList();
  EXPECT_EQ(offeredBy(messages, {{"id", 1}, {"status", "sent"}}), Labels{});
  EXPECT_EQ(offeredBy(messages, {{"id", 1}, {"status", "draft"}}), Labels{"Mark as sent"});
  // A missing status is treated as not yet sent, so the rule is "anything but sent" rather than
  // "equals draft".
  EXPECT_EQ(offeredBy(messages, {{"id", 1}}), Labels{"Mark as sent"});
  EXPECT_EQ(cell(messages, "To", {{"target_type", "all"}}), "Everyone");
  EXPECT_EQ(cell(messages, "To", {{"target_type", "farmer"}}), "");
  // A null farmer name gives way to the group's name, whereas the visits list below shows that an
  // empty one does not: with "" as the farmer, "Club" is not used and the cell stays blank.
  EXPECT_EQ(cell(messages, "To", {{"farmer_name", nullptr}, {"farmer_group_name", "Club"}}), "Club");
  EXPECT_EQ(cell(messages, "Status", {{"status", "draft"}}), "Draft");
  EXPECT_EQ(cell(visitsList(), "Who", {{"farmer_name", "Mary"}, {"farmer_group_name", "Club"}}), "Mary");
  EXPECT_EQ(cell(visitsList(), "Who", {{"farmer_name", ""}, {"farmer_group_name", "Club"}}), "");
  EXPECT_EQ(cell(visitsList(), "Who", json::object()), "");
  EXPECT_EQ(messages.step, "advice_messages");
  EXPECT_EQ(weatherList().step, "advice_weather");
  // Visits are not tied to a settings step, so unlike messages and weather they carry none.
  EXPECT_EQ(visitsList().step, std::nullopt);

  // Part payment still leaves something to collect, so "partial" is handled like "unpaid". Without
  // a form, and neither editable nor removable, these sales can change only through that one row
  // action.
  const AgriList sales = salesList();
  for (const char* status : {"unpaid", "partial"}) {
    EXPECT_EQ(offeredBy(sales, {{"id", 1}, {"payment_status", status}}), Labels{"They have paid"}) << status;
  }
  EXPECT_EQ(offeredBy(sales, {{"id", 1}, {"payment_status", "paid"}}), Labels{});
  EXPECT_FALSE(sales.form);
  EXPECT_FALSE(sales.editable);
  EXPECT_FALSE(sales.removable);
}

// Once a source record is picked, the facts it already holds are no longer asked for. The quality
// fields stay in every case, so they are kept apart as a common tail.
TEST(AgriBuyingForms, TheBatchSourceDecidesWhatIsAsked) {
  const AgriForm batch = batchForm();
  const Labels quality{"grade", "moisture_pct", "traceability_code", "notes"};
  // The list is taken by value, so appending to it changes only the local copy.
  auto with = [&quality](Labels first) {
    first.insert(first.end(), quality.begin(), quality.end());
    return first;
  };
  struct Case {
    AgriValues values;
    Labels shown;
  };
  // A picked harvest hides the farm, produce and unit but keeps the quantity, which can be
  // changed. A picked delivery hides the quantity as well. Processing and other have no record to
  // pick, so they ask for produce, quantity and unit directly.
  const std::vector<Case> cases{
      {{{"source_type", "own_farm"}}, with({"source_type", "harvest_record", "farm", "commodity_name", "quantity", "unit"})},
      {{{"source_type", "own_farm"}, {"harvest_record", 3}, {"quantity", "1250.5"}},
       with({"source_type", "harvest_record", "quantity"})},
      {{{"source_type", "farmer_delivery"}}, with({"source_type", "delivery", "commodity_name", "quantity", "unit"})},
      {{{"source_type", "farmer_delivery"}, {"delivery", 31}}, with({"source_type", "delivery"})},
      {{{"source_type", "processing"}}, with({"source_type", "commodity_name", "quantity", "unit"})},
      {{{"source_type", "other"}}, with({"source_type", "commodity_name", "quantity", "unit"})},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(shownKeys(batch, cases[i].values), cases[i].shown) << "case " << i;
  // A delivery picked: only the source and the delivery are sent from the first step.
  EXPECT_EQ(newBody(batch, {{"source_type", "farmer_delivery"}, {"delivery", 31}, {"commodity_name", "Maize"}, {"quantity", "5"}}),
            (json{{"source_type", "farmer_delivery"}, {"delivery", 31}}));
  // The key is the form's field and the value is the field of the picked row: choosing a harvest
  // with 1250.5 left puts that amount into quantity.
  EXPECT_EQ(unbatchedHarvestsSource().fill, (std::map<std::string, std::string>{{"quantity", "left_to_batch"}}));
  EXPECT_EQ(fieldIn(batch, "source_type").initial, "own_farm");
}

TEST(AgriBuyingForms, PickersNarrowAndLabelTheirRows) {
  // The payment's delivery picker follows the chosen farmer.
  EXPECT_EQ(deliveriesSource().filter({}), std::nullopt);
  // No farmer yet, whether missing or empty text, gives nullopt and not an empty query. The two
  // must stay distinct, since an empty query would ask for everybody's deliveries.
  EXPECT_EQ(deliveriesSource().filter({{"farmer", ""}}), std::nullopt);
  EXPECT_EQ(deliveriesSource().filter({{"farmer", 5}}), (json{{"farmer", 5}}));
  EXPECT_EQ(fieldIn(paymentForm(), "delivery").source->resource, "farmer-deliveries");

  EXPECT_EQ(unbatchedHarvestsSource().label(
                {{"commodity_name", "Maize"}, {"left_to_batch", 1250.5}, {"unit", "bags"}, {"field_name", "North field"}}),
            "Maize, 1,250.5 bags - North field");
  // The farm stands in for a missing field name. The space before the unit is fixed, so a row
  // without a unit shows two spaces; these expectations pin the exact text.
  EXPECT_EQ(unbatchedHarvestsSource().label({{"commodity_name", "Maize"}, {"left_to_batch", 4}, {"farm_name", "Home"}}),
            "Maize, 4  - Home");
  EXPECT_EQ(unbatchedDeliveriesSource().label(
                {{"delivery_number", "D-1"}, {"farmer_name", "Mary"}, {"commodity_name", "Soya"}, {"net_weight", 100}, {"unit", "kg"}}),
            "D-1 - Mary, Soya, 100 kg");
  EXPECT_EQ(deliveriesSource().label({{"farmer_name", "Mary"}}), " - Mary, ");
  // The brackets appear only when there is a phone number to put in them.
  EXPECT_EQ(customersSource().label({{"name", "Chipiku"}, {"phone", "0999"}}), "Chipiku (0999)");
  EXPECT_EQ(customersSource().label({{"name", "Chipiku"}, {"phone", ""}}), "Chipiku");
  EXPECT_EQ(customersSource().label({{"name", "Chipiku"}}), "Chipiku");

  struct Name {
    json row;
    std::string name;
  };
  // A full name that is present wins, even when empty, so the first name is not used in the fourth
  // row. Only a missing or null one leads to joining first and last name, and a single part gets
  // no stray space.
  for (const auto& c : std::vector<Name>{{{{"full_name", "Mary Banda"}, {"first_name", "M"}}, "Mary Banda"},
                                         {{{"first_name", "Mary"}}, "Mary"},
                                         {{{"last_name", "Banda"}}, "Banda"},
                                         {{{"full_name", ""}, {"first_name", "Mary"}}, ""},
                                         {{{"full_name", nullptr}, {"first_name", "Mary"}, {"last_name", "Banda"}}, "Mary Banda"}}) {
    EXPECT_EQ(_farmerName(c.row), c.name) << c.row.dump();
  }
  EXPECT_EQ(farmersSource().emptyText, "None yet: add them on the Farmers page");
  EXPECT_EQ(farmersSource().filter({}), (json{{"active", "true"}}));
  // Empty text and null both mean no source, but 0 counts as a picked record. A plain truth test
  // on the id would merge these cases.
  EXPECT_TRUE(_batchHasNoSource({{"harvest_record", ""}, {"delivery", nullptr}}));
  EXPECT_FALSE(_batchHasNoSource({{"harvest_record", 0}}));
}

TEST(AgriBuyingForms, TheDeliveryPreviewAndItsWarning) {
  struct Case {
    AgriValues values;
    std::optional<std::string> line;
    bool warns;
  };
  // Net weight is gross less tare, and 80 - 100 is below zero, so nothing is shown. A tare of
  // "abc" counts as none. The fourth case gives 102.5 - 2.5 = 100, then 100 x 350 = 35,000, less
  // 1,000 is 34,000. The last gives 10 x 5 - 80 = -30: the line still appears, and the warning
  // joins it.
  const std::vector<Case> cases{
      {{{"gross_weight", "80"}, {"tare_weight", "100"}}, std::nullopt, false},
      {{{"gross_weight", "50"}}, "Weight: 50 kg", false},
      {{{"gross_weight", "50"}, {"tare_weight", "abc"}, {"unit", "bags"}}, "Weight: 50 bags", false},
      {{{"gross_weight", "102.5"}, {"tare_weight", 2.5}, {"price_per_unit", "350"}, {"deductions", "1,000"}},
       "Weight: 100 kg. Owed to the farmer: " + agriMoney(34000), false},
      {{{"gross_weight", "10"}, {"price_per_unit", "5"}, {"deductions", "80"}}, "Weight: 10 kg. Owed to the farmer: " + agriMoney(-30),
       true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(agriDeliveryPreview(cases[i].values), cases[i].line) << "case " << i;
    EXPECT_EQ(agriDeliveryWarning(cases[i].values).has_value(), cases[i].warns) << "case " << i;
  }
  const AgriForm delivery = deliveryForm();
  EXPECT_EQ(delivery.warning({{"gross_weight", "10"}, {"price_per_unit", "5"}, {"deductions", "80"}}),
            "Deductions are more than the produce is worth.");
  const AgriField& price = fieldIn(delivery, "price_per_unit");
  // The label names one unit, so the plural "bags" becomes "bag", and kg is assumed until a unit
  // is chosen.
  EXPECT_EQ(price.labelFor({}), "Price for each kg");
  EXPECT_EQ(price.labelFor({{"unit", "bags"}}), "Price for each bag");
  EXPECT_EQ(price.labelFor({{"unit", "crates"}}), "Price for each crate");
  // A new delivery is saved as weighed, which is the status that makes grading, batching and
  // rejecting available on its row.
  EXPECT_EQ(delivery.fixed, (json{{"status", "weighed"}}));
  EXPECT_EQ(fieldIn(delivery, "aggregation_centre").step, "buying_centres");
}

TEST(AgriAdviceForms, AMessageSendsOnlyThePickerOfItsTarget) {
  const AgriForm message = messageForm();
  EXPECT_EQ(shownKeys(message, {{"target_type", "farmer"}}), (Labels{"target_type", "farmer", "crop", "message", "channel", "status"}));
  // Farmer 5 is left over from an earlier choice of target. It must not reach the server, so the
  // body is built from the fields shown for "group".
  const AgriValues toGroup{{"target_type", "group"}, {"farmer", 5}, {"farmer_group", 2}, {"message", "Plant now"}};
  EXPECT_EQ(newBody(message, toGroup), (json{{"target_type", "group"}, {"farmer_group", 2}, {"message", "Plant now"}}));
  EXPECT_EQ(newBody(message, {{"target_type", "all"}, {"farmer", 5}, {"farmer_group", 2}}), (json{{"target_type", "all"}}));
  // Start values: one farmer by SMS, not yet sent; weather advice today and low.
  EXPECT_EQ(fieldIn(message, "target_type").initial, "farmer");
  EXPECT_EQ(fieldIn(message, "channel").initial, "sms");
  EXPECT_EQ(fieldIn(message, "status").initial, "draft");
  // The date is a flag and not a stored value, so it can follow the day on which the form is
  // opened.
  EXPECT_TRUE(fieldIn(weatherForm(), "advisory_date").today);
  EXPECT_EQ(fieldIn(weatherForm(), "risk_level").initial, "low");
}

TEST(AgriWaitingPayments, AreTakenOffWhatIsOwedUntilTheServerHasThem) {
  // A negative id marks a payment the server does not have yet. One whose sync failed still
  // counts, a deleted one does not, and an amount that cannot be read adds nothing.
  const std::vector<json> payments{
      {{"id", -1}, {"farmer", 5}, {"delivery", 31}, {"amount", "300"}, {"_pending", true}},
      {{"id", -2}, {"farmer", 5}, {"amount", 50}, {"_pending", true}, {"_sync_failed", true}},
      {{"id", -3}, {"farmer", 5}, {"amount", 999}, {"_deleted", true}},
      {{"id", 40}, {"farmer", 5}, {"amount", 700}, {"_pending", true}},  // an edit: the server counted it
      {{"id", -4}, {"farmer", 6}, {"amount", "abc"}},
  };
  const std::vector<json> farmers{{{"id", 5}, {"amount_owed", "1,000.00"}, {"payment_total", "200"}},
                                  {{"id", 6}, {"amount_owed", 80}},
                                  {{"id", 7}, {"amount_owed", 10}}};
  // The resource name chooses both the link to follow and the fields to adjust: payments are
  // matched by farmer here and by delivery further down.
  const auto laid = AgriRepository::_lessWaitingPayments(farmers, "farmers", payments);
  // Farmer 5 has 300 + 50 = 350 waiting, so 1,000 owed becomes 650 and 200 paid becomes 550. The
  // amounts come back as numbers even where they arrived as text.
  EXPECT_EQ(laid[0], (json{{"id", 5}, {"amount_owed", 650.0}, {"payment_total", 550.0}}));
  EXPECT_EQ(laid[1], farmers[1]);
  EXPECT_EQ(laid[2], farmers[2]);

  const std::vector<json> deliveries{{{"id", 31}, {"balance_due", 1000}, {"amount_paid", nullptr}}, {{"id", 5}, {"balance_due", 9}}};
  const auto deliveriesLaid = AgriRepository::_lessWaitingPayments(deliveries, "farmer-deliveries", payments);
  // Only the 300 names delivery 31; the 50 has no delivery and lowers just the farmer's total. A
  // null amount paid starts from zero. Delivery 5 stays as it was although its id equals the
  // farmer's, which would fail if the wrong link were followed.
  EXPECT_EQ(deliveriesLaid[0], (json{{"id", 31}, {"balance_due", 700.0}, {"amount_paid", 300.0}}));
  EXPECT_EQ(deliveriesLaid[1], deliveries[1]);
  // A resource that payments do not touch comes back unchanged.
  EXPECT_EQ(AgriRepository::_lessWaitingPayments(farmers, "farms", payments), farmers);
}

TEST(AgriBuyingCatalogue, WorkspacesAndTheSourcesKeptOnTheDevice) {
  // No submodules are passed, so these are the tabs the workspace itself defines.
  auto titles = [](const std::string& key) {
    Labels shown;
    const auto workspace = agriWorkspaceFor(key, {});
    for (const auto& list : workspace->lists) shown.push_back(list.title);
    return shown;
  };
  EXPECT_EQ(titles("farmers"), (Labels{"Farmers", "Groups"}));
  EXPECT_EQ(titles("aggregation"), (Labels{"Deliveries", "Grading", "Payments", "Centres"}));
  EXPECT_EQ(titles("produce"), (Labels{"Batches"}));
  EXPECT_EQ(titles("extension"), (Labels{"Visits", "Messages", "Weather"}));
  EXPECT_EQ(titles("sales"), (Labels{"Historical sales"}));
  Labels reads;
  for (const auto& source : agriChoiceSources()) {
    // Three answers are told apart: "-" for a source with no filter function, null for a filter
    // that gives no query until something is chosen, and otherwise the query itself.
    reads.push_back(source.resource + " " + (source.filter ? source.filter({}).value_or(json(nullptr)).dump() : "-"));
  }
  // Order matters. Deliveries appear twice and herds three times under the same resource, so a
  // source is identified by its resource together with its filter.
  EXPECT_EQ(reads, (Labels{R"(farms {"active":"true"})", R"(fields {"active":"true"})", "seasons -", "crop-cycles -",
                           R"(farmers {"active":"true"})", R"(farmer-groups {"active":"true"})",
                           R"(aggregation-centres {"active":"true"})", "farm-inputs -", "customers -",
                           R"(harvests {"unbatched":"true"})", R"(farmer-deliveries {"unbatched":"true"})", "farm-plans -",
                           "plan-items null", "aquaculture-ponds -", "apiaries -", "hives -",
                           "farmer-deliveries null", R"(livestock-herds {"species_group":"livestock"})",
                           R"(livestock-herds {"species_group":"poultry"})", R"(livestock-herds {"species_group":"dairy"})"}));
}

}  // namespace
