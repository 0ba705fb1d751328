/*
 * Answers the prescription list's and dispense dialog's questions from records passed in, without
 * changing them or keeping state. Filtering runs each prescription through prescriptionPasses, and
 * the filter options are drawn from the same raw status values it compares with. For dispensing,
 * eligibleBatches narrows the stock, preselectedBatch picks from that result, and dispenseMaximum
 * gives the limit that dispenseQuantity enforces. The remaining functions choose labels and colors
 * and decide which sale, claim or verification steps apply.
 */
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"
#include "providers/current_session_provider.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"

namespace pharmacy {

// Each comparison adds 1 when its filter is set; "all" is the unset value for status and billing.
// Status "expired" with an insurer chosen gives 2.
int PrescriptionFilters::activeCount() const {
  return (status != "all") + (billing != "all") + insurer.has_value() + issued.has_value() + unpaidClaims;
}

// A claim of 100 with 60 paid counts as unpaid unless its status is paid, which settles it
// whatever the amounts say. If no claim decides it, the billing status does. Prescriptions without
// an insurer never count.
bool hasUnpaidClaim(const RxPrescription& prescription) {
  if (!prescription.insurer) return false;
  for (const InsuranceClaim& claim : prescription.claims) {
    if (claim.amountPaid < claim.amountClaimed && claim.status != ClaimStatus::paid) return true;
  }
  return prescription.billingStatus == "claim_submitted" || prescription.billingStatus == "partially_paid";
}

// All fields are joined into one lowercase string, so a search has to match a continuous stretch
// of it; two words from fields far apart do not match together.
std::string prescriptionSearchText(const RxPrescription& prescription) {
  std::string text = prescription.patientName + " " + prescription.referenceNumber.value_or("") + " " +
                     prescription.prescriberName + " " + prescription.insurerName + " " + prescription.memberNumber;
  for (const PrescriptionItem& item : prescription.items) {
    text += " " + item.medicineName() + " " + item.diagnosisCode + " " + item.diagnosisDescription;
  }
  return lowerText(text);
}

namespace {

// Both ends of the range are whole local days. The upper bound is the midnight after the last day
// and is excluded, so a prescription issued at 23:30 on that day still passes.
bool issuedWithin(Timestamp issued, const ui::DateRange& range) {
  const Timestamp from = localMidnight(range.start);
  // The day is added through sys_days so that month and year ends carry over: 31 January becomes 1
  // February.
  const Timestamp until = localMidnight(std::chrono::year_month_day{std::chrono::sys_days(range.end) + std::chrono::days(1)});
  return issued >= from && issued < until;
}

}  // namespace

// All set filters must hold. The search text is built last because it is the costliest test, and
// only for prescriptions that passed the others and a query that is not blank.
bool prescriptionPasses(const RxPrescription& prescription, const PrescriptionFilters& filters, std::string_view search) {
  if (filters.status != "all" && filters.status != prescription.status.value()) return false;
  if (filters.billing != "all" && filters.billing != prescription.billingStatus) return false;
  // Compares two optionals, so a prescription without an insurer fails whenever an insurer is
  // chosen.
  if (filters.insurer && prescription.insurer != filters.insurer) return false;
  if (filters.issued && !issuedWithin(prescription.issuedOn, *filters.issued)) return false;
  if (filters.unpaidClaims && !hasUnpaidClaim(prescription)) return false;
  const std::string query = lowerText(trimText(search));
  return query.empty() || prescriptionSearchText(prescription).find(query) != std::string::npos;
}

std::vector<RxPrescription> filterPrescriptions(const std::vector<RxPrescription>& prescriptions,
                                                const PrescriptionFilters& filters, std::string_view search) {
  std::vector<RxPrescription> kept;
  for (const RxPrescription& prescription : prescriptions) {
    if (prescriptionPasses(prescription, filters, search)) kept.push_back(prescription);
  }
  return kept;
}

namespace {

// `value` may return a view, which is copied into a string at once. Blank values are dropped, but
// the others are kept untrimmed, because prescriptionPasses compares them exactly. The set removes
// duplicates and sorts.
template <typename Value>
std::vector<std::string> distinctSorted(const std::vector<RxPrescription>& prescriptions, Value value) {
  std::set<std::string> values;
  for (const RxPrescription& prescription : prescriptions) {
    std::string text(value(prescription));
    if (!trimText(text).empty()) values.insert(std::move(text));
  }
  return {values.begin(), values.end()};
}

}  // namespace

std::vector<std::string> prescriptionStatusOptions(const std::vector<RxPrescription>& prescriptions) {
  return distinctSorted(prescriptions, [](const RxPrescription& p) { return p.status.value(); });
}

std::vector<std::string> prescriptionBillingOptions(const std::vector<RxPrescription>& prescriptions) {
  return distinctSorted(prescriptions, [](const RxPrescription& p) { return std::string_view(p.billingStatus); });
}

std::string prescriptionStatusLabel(std::string_view value) { return std::string(PrescriptionStatus::fromValue(value).label()); }
std::string prescriptionBillingLabel(std::string_view value) { return std::string(BillingStatus::fromValue(value).label()); }

// Uses the local calendar date of the instant, so the key agrees with the day boundaries
// issuedWithin applies.
std::string dateKey(Timestamp instant) { return formatIsoDate(localDateOf(instant)); }

// Statuses without a case of their own, including ones added later, take the default blue.
ui::Color prescriptionStatusColor(PrescriptionStatus status) {
  switch (status.member) {
    case PrescriptionStatus::dispensed:
      return kGreen;
    case PrescriptionStatus::expired:
    case PrescriptionStatus::cancelled:
      return kSlate;
    case PrescriptionStatus::awaitingAuth:
      return kAmber;
    default:
      return kBlue;
  }
}

ui::Color prescriptionBillingColor(std::string_view billingStatus) {
  if (billingStatus == "paid" || billingStatus == "claim_paid") return kGreen;
  if (billingStatus == "billed" || billingStatus == "claim_submitted") return kBlue;
  if (billingStatus == "partially_paid") return kAmber;
  if (billingStatus == "cancelled") return kSlate;
  return kLightSlate;
}

// One item with a dispensed quantity is enough, so a partly dispensed prescription can already be
// sold. Billing must not have happened yet, which makes this and canSubmitClaim exclude each
// other.
bool canCreateSale(const RxPrescription& prescription) {
  const bool dispensed = std::ranges::any_of(prescription.items, [](const PrescriptionItem& item) { return item.quantityDispensed > 0; });
  return dispensed && !prescription.isBilled();
}

// Needs a billed prescription with an insurer, no claim waiting, and a billing status that is not
// already submitted or paid. A "partially_paid" status alone does not rule a claim out.
bool canSubmitClaim(const RxPrescription& prescription) {
  const std::string& billing = prescription.billingStatus;
  return prescription.isBilled() && prescription.insurer.has_value() && !prescription.claimWaiting &&
         billing != "claim_submitted" && billing != "claim_paid" && billing != "paid";
}

std::string diagnosisFor(const PrescriptionItem& item) {
  std::string description = trimText(item.diagnosisDescription);
  return description.empty() ? trimText(item.diagnosisCode) : description;
}

// Both the quantity on hand and the available quantity must be above 0, so stock that is present
// but not available is left out. The order of `batches` is kept.
std::vector<DrugBatch> eligibleBatches(const std::vector<DrugBatch>& batches, std::int64_t drug) {
  std::vector<DrugBatch> eligible;
  for (const DrugBatch& batch : batches) {
    if (batch.drug == drug && batch.quantityOnHand > 0 && batch.availableQuantity > 0 && !batch.isExpired &&
        batch.status == BatchStatus::active) {
      eligible.push_back(batch);
    }
  }
  return eligible;
}

// Picks the batch that expires first, so older stock is used up before newer. The strict
// comparison keeps the earlier one in the list on equal dates; an empty list gives none.
std::optional<std::int64_t> preselectedBatch(const std::vector<DrugBatch>& eligible) {
  const DrugBatch* first = nullptr;
  for (const DrugBatch& batch : eligible) {
    if (!first || batch.expiryDate < first->expiryDate) first = &batch;
  }
  return first ? std::optional(first->id) : std::nullopt;
}

// With 10 remaining and 6 available in the batch the limit is 6; without a batch it is 10.
// Negative figures count as 0.
double dispenseMaximum(const PrescriptionItem& item, const DrugBatch* batch) {
  const double remaining = std::max(item.remainingQuantity, 0.0);
  return batch ? std::min(remaining, std::max(batch->availableQuantity, 0.0)) : remaining;
}

// The maximum itself is allowed. Text that does not read becomes 0 and is refused with the other
// quantities not above 0, and a maximum of 0 refuses everything.
std::optional<double> dispenseQuantity(std::string_view text, double maximum) {
  const double quantity = readTypedNumber(trimText(text)).value_or(0);
  if (quantity <= 0 || quantity > maximum) return std::nullopt;
  return quantity;
}

std::string oneDecimal(double value) { return PriceFormatter::formatWithoutSymbol(value, 1); }

std::string dispenseQuantityMessage(double maximum) { return "Enter a valid quantity (max " + oneDecimal(maximum) + ")."; }

// Errs towards verification: a list not loaded, or one without the medicine, gives true. Only a
// profile known not to be controlled lifts it, the same test createAndDispense applies.
bool lineNeedsVerification(const PrescriptionItem& item, const std::vector<DrugProfile>* medicines) {
  if (!medicines) return true;
  for (const DrugProfile& medicine : *medicines) {
    if (medicine.id == item.drug) return !medicine.knownNotControlled;
  }
  return true;
}

// A session counts only if it has an id and its status is exactly "open"; otherwise there is none
// to attach a sale to.
std::optional<std::int64_t> saleSessionId(const CurrentSessionState& current) {
  if (!current.session || !current.session->id || current.session->status != "open") return std::nullopt;
  return current.session->id;
}

}  // namespace pharmacy
