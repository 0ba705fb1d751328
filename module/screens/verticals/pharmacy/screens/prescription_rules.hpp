#pragma once
// The rules of the prescriptions list and its cards, apart from drawing: which prescriptions the search
// and the five filters keep, which claims are still unpaid, what a card offers (sale, claim), which batches
// a line may be dispensed from with how much at most, whether a line needs the pharmacist's check first,
// and whether the current cash session takes a sale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/models/pharmacy/pharmacy.hpp"
#include "ui/geometry.hpp"
#include "ui/pickers.hpp"

struct CurrentSessionState;

namespace pharmacy {

// ---- the list's filters ----

struct PrescriptionFilters {
  std::string status = "all";   // a prescription status wire value, or "all"
  std::string billing = "all";  // a billing status text, or "all"
  std::optional<std::int64_t> insurer = {};
  std::optional<ui::DateRange> issued = {};  // both days included, local time
  bool unpaidClaims = false;

  // How many of the five are set (the search is no filter).
  int activeCount() const;
  // Every filter back to none; the search is not touched.
  void clear() { *this = PrescriptionFilters{}; }
  bool operator==(const PrescriptionFilters&) const = default;
};

// An insurer's share still to be paid: a claim paid below its claimed amount that is not "paid", or, with
// no such claim, a billing status of "claim_submitted" or "partially_paid". Never without an insurer.
bool hasUnpaidClaim(const RxPrescription& prescription);

// The lower-case text the search looks in: patient, reference, prescriber, insurer, member number, and
// each line's medicine and diagnosis code and description.
std::string prescriptionSearchText(const RxPrescription& prescription);

// Whether the prescription passes the search (trimmed, any letter case, any part of the text) and the
// filters.
bool prescriptionPasses(const RxPrescription& prescription, const PrescriptionFilters& filters, std::string_view search);
std::vector<RxPrescription> filterPrescriptions(const std::vector<RxPrescription>& prescriptions,
                                                const PrescriptionFilters& filters, std::string_view search);

// The distinct non-blank status values, and billing texts, of the prescriptions, sorted.
std::vector<std::string> prescriptionStatusOptions(const std::vector<RxPrescription>& prescriptions);
std::vector<std::string> prescriptionBillingOptions(const std::vector<RxPrescription>& prescriptions);
// Their labels: a value that is no status (billing status) takes "Pending" ("Unbilled").
std::string prescriptionStatusLabel(std::string_view value);
std::string prescriptionBillingLabel(std::string_view value);

// "2026-12-01": the local date of an instant.
std::string dateKey(Timestamp instant);

// ---- the card ----

ui::Color prescriptionStatusColor(PrescriptionStatus status);
ui::Color prescriptionBillingColor(std::string_view billingStatus);

// Something dispensed and not billed yet.
bool canCreateSale(const RxPrescription& prescription);
// Billed, with an insurer, and no claim submitted, paid or waiting on this device yet.
bool canSubmitClaim(const RxPrescription& prescription);
// The line's diagnosis description, else its code, trimmed.
std::string diagnosisFor(const PrescriptionItem& item);

// ---- dispensing ----

// The batches a line of `drug` may be dispensed from, in list order: that medicine's active, unexpired
// batches with stock on hand and some of it available.
std::vector<DrugBatch> eligibleBatches(const std::vector<DrugBatch>& batches, std::int64_t drug);
// The eligible batch that expires first (the first in list order among equals); none without one.
std::optional<std::int64_t> preselectedBatch(const std::vector<DrugBatch>& eligible);
// The most that may be dispensed: the line's remaining quantity, and no more than the batch has available.
double dispenseMaximum(const PrescriptionItem& item, const DrugBatch* batch);
// The typed quantity when it is above 0 and at most `maximum`; none otherwise.
std::optional<double> dispenseQuantity(std::string_view text, double maximum);
// "Enter a valid quantity (max 4.0)."
std::string dispenseQuantityMessage(double maximum);
// Whether dispensing the line needs the tick "Prescription verified": unless its medicine is among the
// loaded medicines and known not to be controlled.
bool lineNeedsVerification(const PrescriptionItem& item, const std::vector<DrugProfile>* medicines);

// One decimal: "2.0".
std::string oneDecimal(double value);

// ---- the sale ----

// The session a prescription sale goes into: the current session's id when it is there and open.
std::optional<std::int64_t> saleSessionId(const CurrentSessionState& current);

}  // namespace pharmacy
