#pragma once
// The rules behind the medicines, batches and insurer prices screens, apart from their views: the
// bodies their forms send, how a typed optional number reads, the batch tabs and expiry colours, the
// medicine choices of the receive and price forms, and the local search over the price agreements.
//
//   const nlohmann::json body = pharmacy::medicineEditBody(entries, medicine.productId);
//   if (pharmacy::batchInTab(batch, pharmacy::BatchTab::expiring)) ...

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "async/task.hpp"
#include "state/container.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

namespace pharmacy {

// ---- medicine profiles ----

// What the medicine profile form holds when it saves.
struct MedicineProfileEntries {
  std::optional<std::int64_t> productId = {};
  std::string genericName = {};
  std::string brandName = {};
  std::string strength = {};
  DosageForm dosageForm = DosageForm::tablet;
  std::string manufacturer = {};
  std::string storageConditions = {};
  std::string defaultDosageInstructions = {};
  bool requiresPrescription = false;
  bool controlledSubstance = false;
  std::optional<ControlledSchedule> controlledSchedule = {};
  bool requiresPriorAuthorization = false;
  bool requiresRefrigeration = false;
  std::string notes = {};
  bool isActive = true;
};

// The register body: the product, the texts trimmed, the flags, the schedule only while controlled, and
// "is_active" and "is_marketed" true.
nlohmann::json medicineCreateBody(const MedicineProfileEntries& entries);
// The edit body: the same texts and flags, "is_active" from the switch, and "product_id" only when the
// link differs from the one the medicine had (`linkedBefore`; none or 0 and below: no link): the new
// product's id, or null when the link was removed. A link the form never offered (a product beyond the
// catalogue page it read) is therefore kept as it was.
nlohmann::json medicineEditBody(const MedicineProfileEntries& entries, std::optional<std::int64_t> linkedBefore);

// The products a medicine may be linked to: those with an id of at least 1, in their order.
std::vector<Product> linkableProducts(const std::vector<Product>& products);
// A product's choice: its name, "Barcode: …" and its selling price, searched also by name, SKU and barcode.
ui::DropdownOption productOption(const Product& product);

// ---- typed numbers ----

// An optional typed number: none when the text is refused; inside, none for a blank text.
std::optional<std::optional<double>> readOptionalNumber(const std::string& text);
// A coverage override: blank, or a number from 0 to 100; anything else is refused.
std::optional<std::optional<double>> readCoverageOverride(const std::string& text);
inline constexpr const char* kCoverageRangeMessage = "0 - 100";

// ---- batches ----

enum class BatchTab { all, expiring, expired };
// All keeps every batch; expiring those not expired with at most 30 days left; expired the expired ones.
bool batchInTab(const DrugBatch& batch, BatchTab tab);
std::vector<DrugBatch> batchesInTab(const std::vector<DrugBatch>& batches, BatchTab tab);
// Red when expired or 7 days or less remain, amber from 8 to 30, green above.
ui::Color batchExpiryColor(const DrugBatch& batch);
// "12d remaining", or "Expired 12d ago".
std::string batchExpiryText(const DrugBatch& batch);

// What the receive form holds when it saves; the quantity and cost already read.
struct BatchReceiptEntries {
  std::int64_t drug = 0;
  std::string batchNumber = {};
  ui::Date expiryDate = {};
  double quantity = 0;
  std::optional<double> costPrice = {};  // none: left blank, not sent
  std::string supplierName = {};
  std::string notes = {};
};
// The receipt: on hand as much as received, "status" "active" and "is_active" true.
nlohmann::json batchReceiptBody(const BatchReceiptEntries& entries);

// ---- the medicine choices of the receive and price forms ----

// A medicine's choice: its display name, strength and dosage form, searched also by its names.
ui::DropdownOption medicineOption(const DrugProfile& medicine);
// Every active medicine, whatever the medicines screen's search and filters; the medicine list's items
// when they cannot be read, and the read's failure when that list holds none either.
async::Task<std::vector<DrugProfile>> loadEveryMedicine(state::Container& container);

// ---- insurer prices ----

// The agreements whose insurer name or medicine name holds the trimmed query, letter case aside; all of
// them for a blank query; in their order.
std::vector<InsurerDrugPrice> filterInsurerPrices(const std::vector<InsurerDrugPrice>& prices, const std::string& query);

struct InsurerPriceEntries {
  std::int64_t insurer = 0;
  std::int64_t drug = 0;
  double agreedPrice = 0;
  std::optional<double> coveragePercent = {};  // none: the insurer's default applies, not sent
  ui::Date effectiveFrom = {};
  std::optional<ui::Date> effectiveTo = {};
  std::string notes = {};
};
nlohmann::json insurerPriceBody(const InsurerPriceEntries& entries);

// ---- dates ----

ui::Date todayDate();
ui::Date addDays(ui::Date date, int days);

}  // namespace pharmacy
