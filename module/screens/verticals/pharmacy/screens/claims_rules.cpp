/*
 * Turns the pharmacy's records into what its section screens show: badge colours, the actions a
 * card offers, filtered lists and lines of text. The functions keep no state and change none of
 * the records passed to them, so they can be called in any order. Claims pass through
 * filterClaims, which leans on claimUnpaid and foundInOnePiece, while the register and history
 * texts share isoDayText for their dates. Statuses without a case of their own fall to a default
 * colour or to no action, so a newly added status needs a look at each switch.
 */
#include "screens/verticals/pharmacy/screens/claims_rules.hpp"


#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "screens/verticals/pharmacy/screens/prescription_rules.hpp"
#include "screens/verticals/pharmacy/screens/prescriptions_export.hpp"
#include "screens/verticals/pharmacy/shared/pharmacy_shared.hpp"

namespace pharmacy {

// Relies on the ISO text starting with a four-digit year, month and day: "2026-12-01T09:30" is cut
// after ten characters to "2026-12-01".
std::string isoDayText(Timestamp instant) { return formatIsoTimestamp(instant).substr(0, 10); }

// The texts are searched one at a time and never joined, so "ann rx" does not find a claim with
// Ann as the patient and RX-1 as the reference, though "ann" or "rx" alone does.
bool foundInOnePiece(std::string_view query, std::initializer_list<std::string_view> texts) {
  const std::string needle = lowerText(trimText(query));
  if (needle.empty()) return true;
  for (const std::string_view text : texts) {
    if (lowerText(text).find(needle) != std::string::npos) return true;
  }
  return false;
}

// ---- claims ----

ui::Color claimStatusColor(ClaimStatus status) {
  switch (status.member) {
    case ClaimStatus::paid:
      return kGreen;
    case ClaimStatus::approved:
      return kBlue;
    case ClaimStatus::rejected:
      return kRed;
    case ClaimStatus::partial:
      return kAmber;
    // A submitted claim lands here, as does any status not named above.
    default:
      return kSlate;
  }
}

bool claimOffersAppeal(const InsuranceClaim& claim) {
  return claim.status == ClaimStatus::rejected || claim.status == ClaimStatus::partial;
}

// Overlaps with claimOffersAppeal on partial alone: a partly paid claim offers both actions, a
// rejected one only the appeal and a paid one neither.
bool claimOffersPayment(const InsuranceClaim& claim) {
  return claim.status == ClaimStatus::submitted || claim.status == ClaimStatus::approved || claim.status == ClaimStatus::partial;
}

// All three conditions must hold, so an approved claim with 0 outstanding is not unpaid. A
// rejected claim with an amount outstanding does count, although it offers no payment.
bool claimUnpaid(const InsuranceClaim& claim) {
  return !claim.isFullyPaid && claim.status != ClaimStatus::paid && claim.outstandingAmount > 0;
}

std::string claimChipLabel(std::string_view value) {
  // Returning here also keeps label[0] below from being read on an empty label.
  if (value.empty()) return "All";
  std::string label(value);
  if (label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
  return label;
}

// The filters add up: a claim must pass every one that is set. The result holds copies in the
// order of the input, and default filters let every claim through.
std::vector<InsuranceClaim> filterClaims(const std::vector<InsuranceClaim>& claims, const ClaimFilters& filters) {
  std::vector<InsuranceClaim> shown;
  for (const InsuranceClaim& claim : claims) {
    // Compares wire values exactly, so the filter must hold "partial" and not the chip's label
    // "Partial".
    if (!filters.status.empty() && claim.status.value() != filters.status) continue;
    if (filters.unpaidOnly && !claimUnpaid(claim)) continue;
    if (!foundInOnePiece(filters.search, {claim.claimNumber, claim.insurerClaimNumber, claim.patientName, claim.insurerName,
                                          claim.prescriptionReference})) {
      continue;
    }
    shown.push_back(claim);
  }
  return shown;
}

std::optional<double> claimPaymentAmount(std::string_view text) {
  const std::optional<double> value = readTypedNumber(text);
  // Written as a negated "above 0" so that a NaN is refused along with 0 and negative amounts; a
  // plain "<= 0" test would let NaN through.
  if (!value || !(*value > 0)) return std::nullopt;
  return value;
}

// Only words the question; comparing the two amounts is left to the caller.
std::string overpaymentQuestion(double amount, double outstanding) {
  return "The amount received, " + PriceFormatter::format(amount) + ", is above the outstanding amount of " +
         PriceFormatter::format(outstanding) + ". Record it anyway?";
}

// ---- authorisations and refills ----

ui::Color authStatusColor(AuthStatus status) {
  switch (status.member) {
    case AuthStatus::approved:
      return kGreen;
    case AuthStatus::denied:
      return kRed;
    case AuthStatus::inProgress:
      return kBlue;
    default:
      return kAmber;
  }
}

AuthActions authActions(const PriorAuthorization& request) {
  // Comes before the status switch because a waiting request's status may exist on this device
  // only; a requested one would otherwise still offer all three actions.
  if (request.waitingToSync) return {.waitingToSync = true};
  switch (request.status.member) {
    case AuthStatus::requested:
      return {.submit = true, .approve = true, .deny = true};
    // Submitting is no longer offered once the request is in progress; only the decision remains.
    case AuthStatus::inProgress:
      return {.approve = true, .deny = true};
    default:
      return {};
  }
}

ui::Color refillStatusColor(RefillStatus status) {
  switch (status.member) {
    case RefillStatus::approved:
    case RefillStatus::completed:
      return kGreen;
    case RefillStatus::denied:
      return kRed;
    default:
      return kAmber;
  }
}

std::string refillLine(const RefillRequest& request) {
  return "Rx " + request.prescriptionReference + " - " + oneDecimal(request.requestedQuantity) + " units - by " +
         request.requestedBy;
}

// ---- the create forms' types ----

std::vector<ui::DropdownOption> prescriberTypeOptions() {
  // Value and label can differ by more than case, as "pharmacist" is shown as "Clinical
  // Pharmacist", so code should compare values and not labels.
  return {{.value = "doctor", .label = "Doctor"},
          {.value = "nurse_practitioner", .label = "Nurse Practitioner"},
          {.value = "dentist", .label = "Dentist"},
          {.value = "pharmacist", .label = "Clinical Pharmacist"},
          {.value = "physician_assistant", .label = "Physician Assistant"},
          {.value = "other", .label = "Other"}};
}

std::vector<ui::DropdownOption> facilityTypeOptions() {
  return {{.value = "hospital", .label = "Hospital"},     {.value = "clinic", .label = "Clinic"},
          {.value = "dispensary", .label = "Dispensary"}, {.value = "pharmacy", .label = "Pharmacy"},
          {.value = "laboratory", .label = "Laboratory"}, {.value = "other", .label = "Other"}};
}

// ---- the registers ----

ui::Color transactionColor(const ControlledSubstanceLog& entry) {
  // Must come before the switch, whose default would paint an unknown type green like an ordinary
  // entry.
  if (!entry.transactionTypeKnown()) return kSlate;
  switch (entry.transactionType.member) {
    case ControlledTransactionType::theft:
    case ControlledTransactionType::destroyed:
      return kRed;
    case ControlledTransactionType::dispense:
      return kBlue;
    default:
      return kGreen;
  }
}

std::string dispenseLogSubtitle(const DispensaryLog& entry) {
  std::string line = oneDecimal(entry.quantityDispensed) + " " + entry.unit;
  // A missing batch number and an empty one are treated alike: 2 tablets for Ann without a batch
  // read "2.0 tablets - Ann".
  if (entry.batchNumber && !entry.batchNumber->empty()) line += " - batch " + *entry.batchNumber;
  if (!entry.patientName.empty()) line += " - " + entry.patientName;
  return line;
}

// When `given` is false the timestamp is ignored, so a placeholder time never shows up as a date.
std::string registerDay(Timestamp createdAt, bool given) { return given ? isoDayText(createdAt) : "-"; }

// ---- patient history ----

std::vector<std::string> historyPrescriptionLines(const RxPrescription& prescription) {
  // Without a reference number the record's id stands in, so id 42 gives "Rx 42".
  const std::string reference =
      prescription.referenceNumber ? *prescription.referenceNumber : "Rx " + std::to_string(prescription.id);
  const std::string diagnosis = prescriptionDiagnosisSummary(prescription);
  // The list has four lines in a fixed order; a missing diagnosis gets its own wording instead of
  // dropping its line.
  return {reference + " - " + std::string(prescription.status.label()),
          "Prescription given on " + isoDayText(prescription.issuedOn),
          diagnosis.empty() ? std::string("Diagnosis not recorded") : "Diagnosis: " + diagnosis,
          "Covered " + PriceFormatter::format(prescription.insurerCoveredAmount) + " - Payable " +
              PriceFormatter::format(prescription.patientPayableAmount)};
}

}  // namespace pharmacy
