#pragma once
// The rules of the new-prescription form, apart from its drawing: the medicine lines and their cash and
// insurer pricing, the price decision, the items and body of the create request, the customer's insurer
// links, the cover check notice, facility codes, and the save that creates the prescription and then
// dispenses its ordinary lines at once.
//
//   RxLineDraft line(drug.id, dispensingUnitFor(drug));
//   applyCashPrice(line, &drug);
//   applyInsurerPricing(lines, medicines, preview.lines);   // the preview's rows, keyed by "drug_id"
//   const nlohmann::json items = buildItemsList(lines);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/pharmacy/pharmacy.hpp"
#include "state/container.hpp"
#include "ui/controls.hpp"

namespace pharmacy {

// Which price a line is charged at; its name is the item's "price_decision".
enum class PriceDecision { pharmacy, insurer, manual };
std::string priceDecisionName(PriceDecision decision);

// One editable medicine line. The texts are the form's fields; the prices are per unit and never rounded.
struct RxLineDraft {
  RxLineDraft(std::int64_t drugId, std::string unit);
  RxLineDraft(const RxLineDraft&) = delete;
  RxLineDraft& operator=(const RxLineDraft&) = delete;

  std::int64_t drugId = 0;
  ui::TextController quantityController;
  ui::TextController unitController;
  ui::TextController instructionsController;
  ui::TextController diagnosisController;
  ui::TextController manualPriceController;
  double insurerAgreedPrice = 0;
  double pharmacyUnitPrice = 0;
  double finalUnitPrice = 0;
  double coveragePercent = 0;
  double insurerCoveredUnit = 0;
  double patientPayableUnit = 0;
  bool hasPriceAgreement = false;
  std::string pricingNote;
  PriceDecision decision = PriceDecision::pharmacy;
};
using RxLines = std::vector<std::unique_ptr<RxLineDraft>>;

// The medicine of a line among `medicines`; none when no medicine has its id (the line is then shown as
// "Unknown medicine", priced at nothing and keeps the form from saving).
const DrugProfile* lineMedicine(const RxLineDraft& line, const std::vector<DrugProfile>& medicines);
inline constexpr const char* kUnknownMedicine = "Unknown medicine";
// The medicine id of a line added and not yet given its medicine.
inline constexpr std::int64_t kNoMedicineChosen = 0;
inline constexpr const char* kNoMedicineFailure = "Choose the medicine of every line, or remove the line.";
inline constexpr const char* kUnknownMedicineFailure =
    "A medicine line has an unknown medicine. Choose its medicine again or remove the line.";

// The medicine's dispensing unit, trimmed; "each" when it has none.
std::string dispensingUnitFor(const DrugProfile& medicine);

// Patient-pay pricing at the medicine's selling price (nothing for an unknown medicine); the decision stays.
void applyCashPrice(RxLineDraft& line, const DrugProfile* medicine);
void applyCashPrices(RxLines& lines, const std::vector<DrugProfile>& medicines);
// The charged price and the two shares from the line's decision.
void applyPriceDecision(RxLineDraft& line);
// Insurer pricing of every line from the preview's rows; when several rows name one medicine the last
// one counts. Rows worked out on the device from the saved insurer prices (`estimate`, the server out of
// reach) put "Estimate (offline): " before each priced line's note.
inline constexpr const char* kRxEstimateNote = "Estimate (offline): ";
void applyInsurerPricing(RxLines& lines, const std::vector<DrugProfile>& medicines,
                         const std::vector<nlohmann::json>& rows, bool estimate = false);
// Every line after a failed preview: "Could not load insurer pricing.", charged nothing.
void applyInsurerPricingFailure(RxLines& lines, const std::vector<DrugProfile>& medicines);
// The price picker's choice: the decision, a manual price filled from the pharmacy price when empty.
void choosePriceDecision(RxLineDraft& line, PriceDecision decision);

// The charged price: the final price when above 0, else the agreed price when above 0, else 0.
double chargePrice(const RxLineDraft& line);

struct RxTotals {
  double running = 0;
  double insurer = 0;
  double patient = 0;
  // What neither the insurer nor the patient share covers: the shortfall.
  double shortfall() const { return running > insurer + patient ? running - (insurer + patient) : 0; }
};
RxTotals computeTotals(const RxLines& lines);

// The request's items, lines whose quantity is not a number above 0 left out.
nlohmann::json buildItemsList(const RxLines& lines);

// The medicines an insurer lets a line pick: those with a current price of the insurer, in the order of
// `medicines`; every medicine without an insurer.
std::vector<DrugProfile> availableMedicines(const std::vector<DrugProfile>& medicines, bool insurerSelected,
                                            const std::vector<InsurerDrugPrice>* prices);

// ---- the customer's insurer links ----

// The link to prefill from: the first primary one, else the first; none without links.
const CustomerInsurer* preferredLink(const std::vector<CustomerInsurer>& links);
// The loaded insurers the links name, link by link; links to insurers not loaded are skipped.
std::vector<Insurer> insurerChoicesFor(const std::vector<CustomerInsurer>& links, const std::vector<Insurer>& insurers);
const CustomerInsurer* linkTo(const std::vector<CustomerInsurer>& links, std::int64_t insurerId);

std::string coverageVerificationNotice(const CustomerInsurer& link);
std::uint32_t coverageVerificationColor(const std::string& status);
std::string coverageVerificationIcon(const std::string& status);

// ---- the request ----

// The form's entries as the create request takes them.
struct RxFormEntries {
  std::optional<std::int64_t> customerId;
  std::string patientName;
  std::string patientPhone;
  std::string patientIdentifier;
  std::optional<std::int64_t> prescriberId;
  std::optional<std::int64_t> facilityId;
  std::string prescriberName;
  std::optional<std::int64_t> insurerId;
  std::string memberNumber;
  std::string groupNumber;
  std::string issuedOn;  // year-month-day
  std::string expiresOn;
  std::string referenceNumber;
  std::int64_t refills = 0;
  std::string notes;
};
nlohmann::json buildPrescriptionBody(const RxFormEntries& entries, nlohmann::json items);

// Refills as typed: a whole number of 0 or more (0 for a blank field); none for a text that does not read.
std::optional<std::int64_t> readRefills(const std::string& text);

// A facility code from its name: upper case, runs of other characters than A-Z and 0-9 as one "_",
// none at the ends, at most 16 characters; "NEW" when nothing is left.
std::string quickCodeFromName(const std::string& name);

// The refusal of the save before anything is sent, if any.
std::optional<std::string> saveRefusal(const RxLines& lines, const std::vector<DrugProfile>& medicines,
                                       bool insurerSelected);

// ---- the save ----

struct RxSaveOutcome {
  RxPrescription prescription = {};
  bool queued = false;
  bool dispensing = false;
  int dispensed = 0;
  int controlled = 0;
  int manual = 0;
};
// "Prescription created." with the counts above 0; for a prescription saved offline with dispensing on,
// that its lines are dispensed from the list once it has synced.
std::string prescriptionCreatedMessage(const RxSaveOutcome& outcome);

// Creates the prescription under `key` and, when `dispense` is on, dispenses at once each item whose
// medicine is known not to be controlled (looked up in `medicines`, else over every medicine profile),
// one after another; controlled or unknown medicines are held for verification. The prescriptions,
// batches, dispensary log and dashboard are reloaded once, at the end. Fails with the create's own failure
// when nothing was created.
async::Task<RxSaveOutcome> createAndDispense(state::Container& container, nlohmann::json body, std::string key,
                                             bool dispense, std::vector<DrugProfile> medicines);

}  // namespace pharmacy
