/*
 * Turns what the medicine, batch and price forms hold into JSON bodies, and turns model records
 * into dropdown choices, tab contents, expiry labels and colours. The functions share no state:
 * each works on its arguments and returns a new value, apart from the medicine loader, which reads
 * providers, and today's date, which reads the clock. The two medicine bodies go through one
 * helper for their common keys, so a field added there reaches both registering and editing.
 * Optional entries are tested for presence and not for value, so a typed 0 is still sent.
 */
#include "screens/verticals/pharmacy/screens/medicine_rules.hpp"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <utility>

#include "async/log.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/pharmacy_provider.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"

namespace pharmacy {

namespace {

using json = nlohmann::json;

// The keys both medicine bodies share, from "generic_name" to "notes".
void putMedicineFields(json& body, const MedicineProfileEntries& entries) {
  // Blank texts are sent as empty strings and not left out, so clearing a field in the edit form
  // reaches the server as a change.
  body["generic_name"] = trimText(entries.genericName);
  body["brand_name"] = trimText(entries.brandName);
  body["strength"] = trimText(entries.strength);
  body["dosage_form"] = std::string(entries.dosageForm.value());
  body["manufacturer"] = trimText(entries.manufacturer);
  body["storage_conditions"] = trimText(entries.storageConditions);
  body["default_dosage_instructions"] = trimText(entries.defaultDosageInstructions);
  body["requires_prescription"] = entries.requiresPrescription;
  body["controlled_substance"] = entries.controlledSubstance;
  // A schedule picked before the controlled switch was turned off stays in the entries; testing
  // both keeps it out of the body, where the key is then absent and not null.
  if (entries.controlledSubstance && entries.controlledSchedule) {
    body["controlled_schedule"] = std::string(entries.controlledSchedule->value());
  }
  body["requires_prior_authorization"] = entries.requiresPriorAuthorization;
  body["requires_refrigeration"] = entries.requiresRefrigeration;
  body["notes"] = trimText(entries.notes);
}

// Folds none, 0 and negative ids into one "no link" value, so that two ways of writing no link
// compare as equal in the edit body.
std::optional<std::int64_t> linkOf(std::optional<std::int64_t> id) {
  return id && *id > 0 ? id : std::nullopt;
}

}  // namespace

json medicineCreateBody(const MedicineProfileEntries& entries) {
  json body = json::object();
  // The key is present in every create body: the id as entered, or JSON null without one. The edit
  // body differs, as it leaves the key out when nothing changed.
  body["product_id"] = entries.productId ? json(*entries.productId) : json();
  putMedicineFields(body, entries);
  body["is_active"] = true;
  body["is_marketed"] = true;
  return body;
}

json medicineEditBody(const MedicineProfileEntries& entries, std::optional<std::int64_t> linkedBefore) {
  json body = json::object();
  putMedicineFields(body, entries);
  body["is_active"] = entries.isActive;
  const std::optional<std::int64_t> link = linkOf(entries.productId);
  // Both sides go through linkOf before they are compared. From 0 to none: equal, so no key. From
  // 7 to none: null, which removes the link. From 7 to 9: 9.
  if (link != linkOf(linkedBefore)) body["product_id"] = link ? json(*link) : json();
  return body;
}

std::vector<Product> linkableProducts(const std::vector<Product>& products) {
  std::vector<Product> kept;
  for (const Product& product : products) {
    if (product.id && *product.id >= 1) kept.push_back(product);
  }
  return kept;
}

ui::DropdownOption productOption(const Product& product) {
  // With a barcode the subtitle reads "Barcode: 123 - " and then the price; without one it is the
  // price alone, with no dangling separator.
  std::string subtitle;
  if (!product.barcode.empty()) subtitle = "Barcode: " + product.barcode + " - ";
  subtitle += PriceFormatter::format(product.sellingPrice);
  // A product without an id would get the value "0", which linkOf reads as no link;
  // linkableProducts drops such products beforehand.
  return {.value = std::to_string(product.id.value_or(0)),
          .label = product.name,
          .subtitle = std::move(subtitle),
          .searchText = product.name + " " + product.sku + " " + product.barcode};
}

std::optional<std::optional<double>> readOptionalNumber(const std::string& text) {
  // The outer optional says whether the text was accepted, the inner one whether it held a number.
  // Blank gives a filled outer around an empty inner, a refused text an empty outer, and "12" a
  // filled outer around 12. Callers must test the outer before looking inside.
  if (trimText(text).empty()) return std::optional<double>();
  const std::optional<double> value = readTypedNumber(text);
  if (!value) return std::nullopt;
  return value;
}

std::optional<std::optional<double>> readCoverageOverride(const std::string& text) {
  auto read = readOptionalNumber(text);
  // A refused text and an accepted blank both pass through unchanged; past this line both levels
  // are filled, so the double dereference below is valid. The bounds 0 and 100 are themselves
  // accepted.
  if (!read || !*read) return read;
  if (**read < 0 || **read > 100) return std::nullopt;
  return read;
}

bool batchInTab(const DrugBatch& batch, BatchTab tab) {
  switch (tab) {
    case BatchTab::all:
      return true;
    case BatchTab::expiring:
      // The expired flag is tested as well as the days, so a batch is never in both the expiring
      // and the expired tab. 30 days is in, 31 is out.
      return !batch.isExpired && batch.daysToExpiry <= 30;
    case BatchTab::expired:
      return batch.isExpired;
  }
  return true;
}

std::vector<DrugBatch> batchesInTab(const std::vector<DrugBatch>& batches, BatchTab tab) {
  std::vector<DrugBatch> kept;
  for (const DrugBatch& batch : batches) {
    if (batchInTab(batch, tab)) kept.push_back(batch);
  }
  return kept;
}

ui::Color batchExpiryColor(const DrugBatch& batch) {
  // The tests run from most to least urgent, and the flag wins whatever the day count says. The
  // amber limit equals that of the expiring tab, so a batch listed there is red or amber, never
  // green; change the two together.
  if (batch.isExpired || batch.daysToExpiry <= 7) return kRed;
  if (batch.daysToExpiry <= 30) return kAmber;
  return kGreen;
}

std::string batchExpiryText(const DrugBatch& batch) {
  // The absolute value makes the label independent of the sign of the count: both -12 and 12 read
  // "Expired 12d ago".
  if (batch.isExpired) return "Expired " + std::to_string(std::llabs(batch.daysToExpiry)) + "d ago";
  return std::to_string(batch.daysToExpiry) + "d remaining";
}

json batchReceiptBody(const BatchReceiptEntries& entries) {
  json body = json::object();
  body["drug"] = entries.drug;
  body["batch_number"] = trimText(entries.batchNumber);
  body["expiry_date"] = formatIsoDate(entries.expiryDate);
  body["quantity_received"] = entries.quantity;
  body["quantity_on_hand"] = entries.quantity;
  body["supplier_name"] = trimText(entries.supplierName);
  if (entries.costPrice) body["cost_price"] = *entries.costPrice;
  body["notes"] = trimText(entries.notes);
  body["status"] = "active";
  body["is_active"] = true;
  return body;
}

ui::DropdownOption medicineOption(const DrugProfile& medicine) {
  const std::string name = medicine.displayName();
  return {.value = std::to_string(medicine.id),
          .label = name,
          .subtitle = medicine.strength + " / " + std::string(medicine.dosageForm.label()),
          .searchText = name + " " + medicine.genericName + " " + medicine.brandName};
}

async::Task<std::vector<DrugProfile>> loadEveryMedicine(state::Container& container) {
  std::shared_ptr<PharmacyRepository> repository = container.read(pharmacyRepositoryProvider);
  std::exception_ptr failure;
  try {
    co_return co_await repository->getDrugProfiles();
  } catch (...) {
    // The failure is kept beyond the catch block, because it is rethrown only if the fallback list
    // turns out empty as well.
    failure = std::current_exception();
  }
  std::vector<DrugProfile> listed = container.read(drugProfilesProvider).items;
  // None read and none listed is no answer that there are none.
  if (listed.empty()) std::rethrow_exception(failure);
  co_return listed;
}

std::vector<InsurerDrugPrice> filterInsurerPrices(const std::vector<InsurerDrugPrice>& prices, const std::string& query) {
  const std::string wanted = lowerText(trimText(query));
  // Returning early hands back the whole list in its order. The query is lowered once here, and
  // each name is lowered as it is compared.
  if (wanted.empty()) return prices;
  std::vector<InsurerDrugPrice> kept;
  for (const InsurerDrugPrice& price : prices) {
    if (lowerText(price.insurerName).find(wanted) != std::string::npos ||
        lowerText(price.medicineName()).find(wanted) != std::string::npos) {
      kept.push_back(price);
    }
  }
  return kept;
}

json insurerPriceBody(const InsurerPriceEntries& entries) {
  json body = json::object();
  body["insurer"] = entries.insurer;
  body["drug"] = entries.drug;
  body["agreed_price"] = entries.agreedPrice;
  // Absent and 0 mean different things: an absent key leaves the insurer's default in force, while
  // 0 is sent as an agreed coverage of nothing. The end date is likewise left out when there is
  // none.
  if (entries.coveragePercent) body["coverage_percent"] = *entries.coveragePercent;
  body["effective_from"] = formatIsoDate(entries.effectiveFrom);
  if (entries.effectiveTo) body["effective_to"] = formatIsoDate(*entries.effectiveTo);
  body["notes"] = trimText(entries.notes);
  body["is_active"] = true;
  return body;
}

ui::Date todayDate() { return localDateOf(currentTimestamp()); }

ui::Date addDays(ui::Date date, int days) { return daysAfter(date, days); }

}  // namespace pharmacy
