#pragma once
// The record kinds of buying produce from farmers: farmers and their groups, buying centres, deliveries
// with their gradings and payments, and produce batches; and those of advice to farmers (visits, advice
// messages, weather advice) with the list of earlier farm sales. Pure data for the record engine: the
// server keeps the books (what is owed, paid and in stock), the client only previews and offers actions.
//
//   const AgriList deliveries = deliveriesList().under("farmer", farmer["id"]);
//   const AgriForm batch = batchForm();   // from a harvest, a delivery or elsewhere
//   agriDeliveryPreview({{"gross_weight", "102.5"}, {"tare_weight", 2.5}})   // "Weight: 100 kg"

#include <optional>
#include <string>

#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

// The row's "full_name" when it holds a value; else first and last name joined by a blank, trimmed.
std::string _farmerName(const AgriRow& row);
// The batch is still kept: "open", "graded" or "in_storage".
bool _batchIsLive(const AgriRow& row);
// A batch form with neither a harvest nor a delivery picked.
bool _batchHasNoSource(const AgriValues& values);

// The line under the delivery form: the net weight in the chosen unit ("kg" when none) and, with a price,
// what is owed to the farmer (not raised to 0). None while nothing is weighed above the bags.
std::optional<std::string> agriDeliveryPreview(const AgriValues& values);
// "Deductions are more than the produce is worth." when the preview's amount is below 0; else none.
std::optional<std::string> agriDeliveryWarning(const AgriValues& values);

// ---- record sources ----

const AgriRecordSource& farmersSource();
const AgriRecordSource& groupsSource();
const AgriRecordSource& centresSource();
// All deliveries, or the chosen farmer's.
const AgriRecordSource& deliveriesSource();
const AgriRecordSource& unbatchedDeliveriesSource();
// Harvests with some quantity not yet in a batch; picking one fills "quantity" with it.
const AgriRecordSource& unbatchedHarvestsSource();
const AgriRecordSource& customersSource();

// ---- buying from farmers ----

AgriList farmersList();
AgriList groupsList();
AgriList centresList();
AgriList deliveriesList();
AgriList gradingsList();
AgriList batchesList();
AgriList paymentsList();

AgriForm farmerForm();
AgriForm groupForm();
AgriForm centreForm();
AgriForm deliveryForm();
AgriForm gradingForm();
AgriForm batchForm();
AgriForm paymentForm();

// ---- advice to farmers and earlier sales ----

AgriList visitsList();
AgriList messagesList();
AgriList weatherList();
AgriList salesList();

AgriForm visitForm();
AgriForm messageForm();
AgriForm weatherForm();
