#pragma once
// The pharmacy's records as the client holds them: the master data (medicine profiles, batches, insurers
// and their price agreements, patient covers, prescribers, facilities, employers, services) and the daily
// work (prescriptions with their lines, claims, prior authorisations, refill requests, the two registers,
// the dashboard figures and one patient's history).
//
// The records are immutable values built only by their `fromJson` from the server's JSON (an answer, a
// saved copy of it, or a provisional record made from a request body while offline); request bodies are
// built by their callers, so nothing here writes JSON. The readers are stricter than the module's shared
// ones and never fail:
//
//  - an integer is a JSON integer or a text holding one (" 12 "); a JSON real reads as 0 (7.0 gives 0);
//  - a number is a JSON number or a text holding one ("1250.50", "1e3"); "1 250.50" reads as 0;
//  - a flag is true only for the JSON boolean true (1, "true" and "yes" are false);
//  - a time is an ISO 8601 text (without a zone: local time; with one: that instant); a missing or
//    unreadable one is the time of the read, an optional one is none;
//  - a text takes any scalar in its JSON form (12 gives "12"); an enumeration falls back to its fallback.
//
//   const DrugProfile profile = DrugProfile::fromJson(answer);
//   profile.displayName();                     // "Brand (generic)"
//   if (profile.dosageForm == DosageForm::tablet) ...
//   for (DosageForm form : DosageForm::members()) chooser.add(form.value(), form.label());

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/enum_table.hpp"
#include "core/utils/json.hpp"

// An enumeration of a coded pharmacy field: each member has the wire value the server sends (`value`) and
// a label to show (`label`). `Members` declares the members (`enum Member`) and their table (`kTable`, in the
// order choosers offer them); `kHasFallback` says whether an unknown wire value reads as the table's
// fallback member or as none.
template <typename Members>
struct PharmacyEnumeration : Members {
  using Member = typename Members::Member;

  Member member = Members::kTable.fallback();
  // NOLINTNEXTLINE: a member reads as the value
  constexpr PharmacyEnumeration(Member m = Members::kTable.fallback()) : member(m) {}

  constexpr std::string_view value() const { return Members::kTable.wire(member); }
  constexpr std::string_view label() const { return Members::kTable.label(member); }

  // The member whose wire value is exactly `text` (letter case counts, blanks are not trimmed); for an
  // unknown text the fallback member, or none when the enumeration has no fallback.
  static constexpr auto fromValue(std::string_view text) {
    const std::optional<Member> found = Members::kTable.find(text);
    if constexpr (Members::kHasFallback) {
      return PharmacyEnumeration(found.value_or(Members::kTable.fallback()));
    } else {
      return found ? std::optional<PharmacyEnumeration>(*found) : std::nullopt;
    }
  }

  // Every member in the order of the table.
  static constexpr auto members() {
    std::array<PharmacyEnumeration, Members::kTable.entries().size()> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = Members::kTable.entries()[i].value;
    return all;
  }

  constexpr bool operator==(const PharmacyEnumeration& other) const { return member == other.member; }
};

template <typename Members>
std::size_t hashValue(const PharmacyEnumeration<Members>& value) {
  return std::hash<int>{}(static_cast<int>(value.member));
}

// ---- Enumerations of the master records -------------------------------------------------------------

struct DosageFormMembers {
  enum Member { tablet, capsule, syrup, injection, cream, ointment, drops, inhaler, patch, suppository, other };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(other, {
      {tablet, "tablet", "Tablet"},
      {capsule, "capsule", "Capsule"},
      {syrup, "syrup", "Syrup"},
      {injection, "injection", "Injection"},
      {cream, "cream", "Cream"},
      {ointment, "ointment", "Ointment"},
      {drops, "drops", "Drops"},
      {inhaler, "inhaler", "Inhaler"},
      {patch, "patch", "Patch"},
      {suppository, "suppository", "Suppository"},
      {other, "other", "Other"},
  });
};
using DosageForm = PharmacyEnumeration<DosageFormMembers>;

// No fallback: an unknown or empty schedule reads as none (no schedule).
struct ControlledScheduleMembers {
  enum Member { scheduleII, scheduleIII, scheduleIV, scheduleV };
  static constexpr bool kHasFallback = false;
  static constexpr auto kTable = makeEnumTable(scheduleII, {
      {scheduleII, "II", "Schedule II"},
      {scheduleIII, "III", "Schedule III"},
      {scheduleIV, "IV", "Schedule IV"},
      {scheduleV, "V", "Schedule V"},
  });
};
using ControlledSchedule = PharmacyEnumeration<ControlledScheduleMembers>;

struct BatchStatusMembers {
  enum Member { active, quarantined, recalled, expired, damaged, returned };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(active, {
      {active, "active", "Active"},
      {quarantined, "quarantined", "Quarantined"},
      {recalled, "recalled", "Recalled"},
      {expired, "expired", "Expired"},
      {damaged, "damaged", "Damaged"},
      {returned, "returned", "Returned to Supplier"},
  });
};
using BatchStatus = PharmacyEnumeration<BatchStatusMembers>;

struct PayerTypeMembers {
  enum Member { insurer, government, employer, healthSystem, thirdParty, other };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(other, {
      {insurer, "insurer", "Commercial Insurance"},
      {government, "government", "Government Program"},
      {employer, "employer", "Self-Insured Employer"},
      {healthSystem, "health_system", "Health System"},
      {thirdParty, "third_party", "Third Party Administrator"},
      {other, "other", "Other"},
  });
};
using PayerType = PharmacyEnumeration<PayerTypeMembers>;

// The vocabulary of an insurer's "claim_submission_method"; no record keeps it.
struct ClaimSubmissionMethodMembers {
  enum Member { paper, electronic, portal, email };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(electronic, {
      {paper, "paper", "Paper Claim"},
      {electronic, "electronic", "Electronic (EDI)"},
      {portal, "portal", "Provider Portal"},
      {email, "email", "Email"},
  });
};
using ClaimSubmissionMethod = PharmacyEnumeration<ClaimSubmissionMethodMembers>;

// The vocabulary of a service's "service_type"; no record keeps it.
struct ServiceTypeMembers {
  enum Member { consultation, screening, counselling, admin, clinical, vaccination, medicationReview, other };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(other, {
      {consultation, "consultation", "Consultation"},
      {screening, "screening", "Screening"},
      {counselling, "counselling", "Counselling"},
      {admin, "admin", "Administration"},
      {clinical, "clinical", "Clinical Service"},
      {vaccination, "vaccination", "Vaccination"},
      {medicationReview, "medication_review", "Medication Review"},
      {other, "other", "Other"},
  });
};
using ServiceType = PharmacyEnumeration<ServiceTypeMembers>;

// ---- Enumerations of the daily records --------------------------------------------------------------

struct PrescriptionStatusMembers {
  enum Member { pending, partiallyDispensed, dispensed, expired, cancelled, onHold, awaitingAuth };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(pending, {
      {pending, "pending", "Pending"},
      {partiallyDispensed, "partial", "Partially Dispensed"},
      {dispensed, "dispensed", "Dispensed"},
      {expired, "expired", "Expired"},
      {cancelled, "cancelled", "Cancelled"},
      {onHold, "on_hold", "On Hold"},
      {awaitingAuth, "awaiting_auth", "Awaiting Prior Authorization"},
  });
};
using PrescriptionStatus = PharmacyEnumeration<PrescriptionStatusMembers>;

// The billing states choosers and filters offer; a prescription keeps its billing state as text.
struct BillingStatusMembers {
  enum Member { unbilled, billed, claimSubmitted, claimPaid, partiallyPaid, paid, cancelled };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(unbilled, {
      {unbilled, "unbilled", "Unbilled"},
      {billed, "billed", "Billed"},
      {claimSubmitted, "claim_submitted", "Claim Submitted"},
      {claimPaid, "claim_paid", "Claim Paid"},
      {partiallyPaid, "partially_paid", "Partially Paid"},
      {paid, "paid", "Paid"},
      {cancelled, "cancelled", "Cancelled"},
  });
};
using BillingStatus = PharmacyEnumeration<BillingStatusMembers>;

struct ClaimStatusMembers {
  enum Member { draft, submitted, pending, approved, partial, paid, rejected, appealed };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(draft, {
      {draft, "draft", "Draft"},
      {submitted, "submitted", "Submitted to Insurer"},
      {pending, "pending", "Pending Review"},
      {approved, "approved", "Approved"},
      {partial, "partial", "Partially Paid"},
      {paid, "paid", "Fully Paid"},
      {rejected, "rejected", "Rejected"},
      {appealed, "appealed", "Appealed"},
  });
};
using ClaimStatus = PharmacyEnumeration<ClaimStatusMembers>;

struct AuthStatusMembers {
  enum Member { requested, inProgress, approved, denied, expired, appealed };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(requested, {
      {requested, "requested", "Requested"},
      {inProgress, "in_progress", "In Progress"},
      {approved, "approved", "Approved"},
      {denied, "denied", "Denied"},
      {expired, "expired", "Expired"},
      {appealed, "appealed", "Appealed"},
  });
};
using AuthStatus = PharmacyEnumeration<AuthStatusMembers>;

struct RefillStatusMembers {
  enum Member { pending, approved, denied, partial, completed };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(pending, {
      {pending, "pending", "Pending"},
      {approved, "approved", "Approved"},
      {denied, "denied", "Denied"},
      {partial, "partial", "Partially Dispensed"},
      {completed, "completed", "Completed"},
  });
};
using RefillStatus = PharmacyEnumeration<RefillStatusMembers>;

struct ControlledTransactionTypeMembers {
  enum Member { dispense, received, returned, destroyed, transfer, theft };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(dispense, {
      {dispense, "dispense", "Dispensed to Patient"},
      {received, "received", "Received from Supplier"},
      {returned, "returned", "Returned to Supplier"},
      {destroyed, "destroyed", "Destroyed"},
      {transfer, "transfer", "Transferred"},
      {theft, "theft", "Theft/Loss"},
  });
};
using ControlledTransactionType = PharmacyEnumeration<ControlledTransactionTypeMembers>;

struct ServiceStatusMembers {
  enum Member { planned, provided, billed, cancelled };
  static constexpr bool kHasFallback = true;
  static constexpr auto kTable = makeEnumTable(provided, {
      {planned, "planned", "Planned"},
      {provided, "provided", "Provided"},
      {billed, "billed", "Billed"},
      {cancelled, "cancelled", "Cancelled"},
  });
};
using ServiceStatus = PharmacyEnumeration<ServiceStatusMembers>;

// ---- Master records ---------------------------------------------------------------------------------

// The medicine profile of one catalogue product.
struct DrugProfile {
  std::int64_t id = 0;
  std::int64_t productId = 0;
  std::string genericName;
  std::string brandName;
  std::string strength;  // as written, "500 mg"
  DosageForm dosageForm = DosageForm::other;
  std::string dispensingUomName;
  std::string defaultDosageInstructions;
  bool requiresPrescription = false;
  // Shown and filtered on: true only when the server sent the boolean true.
  bool controlledSubstance = false;
  // Whether the server sent the boolean false. Only such a medicine may be dispensed without a
  // pharmacist's check: a value of 1, "true" or none at all is not proof that it is not controlled.
  bool knownNotControlled = false;
  std::optional<ControlledSchedule> controlledSchedule;
  bool requiresPriorAuthorization = false;
  std::string storageConditions;
  bool requiresRefrigeration = false;
  std::string manufacturer;
  bool isActive = false;
  bool isMarketed = false;
  std::string notes;
  std::string sideEffects;
  std::string contraindications;
  double stockOnHand = 0;
  std::int64_t expiringBatchCount = 0;
  std::optional<double> currentSellingPrice;

  static DrugProfile fromJson(const nlohmann::json& json);

  // "Brand (generic)", or the generic name alone without a brand.
  std::string displayName() const;

  auto identity() const { return std::tie(id, productId, genericName, brandName, strength); }
  bool operator==(const DrugProfile& other) const { return identity() == other.identity(); }
};

// One received lot of a medicine.
struct DrugBatch {
  std::int64_t id = 0;
  std::int64_t drug = 0;
  std::string drugName;
  std::string brandName;
  std::string batchNumber;
  Timestamp expiryDate{};  // the time of the read when the server sent none: such a batch expires now
  double quantityOnHand = 0;
  std::string unit;
  std::string supplierName;
  std::string warehouseName;
  std::string warehouseCode;
  std::string stockLocationName;
  std::string stockLocationCode;
  std::string stockLocationPath;
  std::string location;  // free text
  BatchStatus status = BatchStatus::active;
  bool isActive = false;
  std::int64_t daysToExpiry = 0;
  double availableQuantity = 0;
  bool isExpired = false;
  bool isLowStock = false;

  static DrugBatch fromJson(const nlohmann::json& json);

  // Where the batch is kept: the location's path; else "code - name" of the stock location; else that of
  // the warehouse (the name alone without a code); else the free-text location.
  std::string storageLabel() const;
  // "Brand (medicine)", or the medicine's name alone without a brand.
  std::string medicineName() const;

  auto identity() const { return std::tie(id, drug, batchNumber, expiryDate); }
  bool operator==(const DrugBatch& other) const { return identity() == other.identity(); }
};

// An insurer or insurance scheme; never compared by value.
struct Insurer {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::string schemeName;
  PayerType payerType = PayerType::other;
  std::string phone;
  std::string billingEmail;
  std::int64_t claimSubmissionDeadlineDays = 0;
  std::int64_t claimReimbursementDays = 0;
  bool requiresPriorAuthorization = false;
  double defaultCoveragePercent = 0;  // 0 to 100
  double creditLimit = 0;
  std::string notes;
  bool isActive = false;
  std::int64_t drugPriceCount = 0;
  double outstandingClaimsTotal = 0;

  static Insurer fromJson(const nlohmann::json& json);
};

// An insurer's price agreement for one medicine.
struct InsurerDrugPrice {
  std::int64_t id = 0;
  std::int64_t insurer = 0;
  std::string insurerName;
  std::int64_t drug = 0;
  std::string drugName;
  std::string brandName;
  std::int64_t productId = 0;
  double agreedPrice = 0;
  std::optional<double> coveragePercent;  // none: the insurer's default applies
  double effectiveCoveragePercent = 0;
  Timestamp effectiveFrom{};
  bool isActive = false;
  bool isCurrent = false;

  static InsurerDrugPrice fromJson(const nlohmann::json& json);

  // "Brand (medicine)", or the medicine's name alone without a brand.
  std::string medicineName() const;

  auto identity() const { return std::tie(id, insurer, drug, agreedPrice); }
  bool operator==(const InsurerDrugPrice& other) const { return identity() == other.identity(); }
};

// The link of a patient (a customer of the business) to an insurer, with its last cover check.
struct CustomerInsurer {
  std::int64_t id = 0;
  std::int64_t customerId = 0;
  std::int64_t insurer = 0;
  std::string memberNumber;
  std::string groupNumber;
  bool isPrimary = false;
  std::string verificationStatus;         // "unknown" when the server sent none
  std::string verificationStatusDisplay;  // "Not Checked" when the server sent none
  std::optional<Timestamp> lastVerifiedAt;
  std::string verificationMethod;
  std::string verificationReference;
  bool verificationIsStale = true;  // fresh only when the server sent the boolean false
  bool isActive = false;

  static CustomerInsurer fromJson(const nlohmann::json& json);

  auto identity() const { return std::tie(id, customerId, insurer, isPrimary, verificationStatus, lastVerifiedAt); }
  bool operator==(const CustomerInsurer& other) const { return identity() == other.identity(); }
};

// A prescribing practitioner.
struct Prescriber {
  std::int64_t id = 0;
  std::string firstName;
  std::string lastName;
  std::string prescriberType;  // "doctor", ...
  std::string prescriberTypeDisplay;
  std::optional<std::int64_t> primaryFacility;
  std::optional<std::string> primaryFacilityName;
  std::string licenseNumber;
  std::string deaNumber;
  std::string npiNumber;
  std::string phone;
  bool isActive = false;

  static Prescriber fromJson(const nlohmann::json& json);

  // "Dr. First Last" for a doctor, "First Last" for anyone else; trimmed at the ends only, so a doctor
  // without a first name reads "Dr.  Last".
  std::string fullName() const;

  auto identity() const { return std::tie(id, firstName, lastName, licenseNumber); }
  bool operator==(const Prescriber& other) const { return identity() == other.identity(); }
};

// A health facility prescriptions come from; never compared by value.
struct Facility {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::string facilityTypeDisplay;
  std::string phone;
  bool isActive = false;
  std::int64_t prescriberCount = 0;

  static Facility fromJson(const nlohmann::json& json);
};

// An employer whose staff are insured through it; never compared by value.
struct Employer {
  std::int64_t id = 0;
  std::string name;
  std::string groupNumber;
  std::string contactPerson;
  bool isActive = false;

  static Employer fromJson(const nlohmann::json& json);
};

// A billable service of the pharmacy; never compared by value.
struct PharmacyService {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::optional<std::int64_t> productId;
  bool isActive = false;

  static PharmacyService fromJson(const nlohmann::json& json);
};

// ---- Daily records ----------------------------------------------------------------------------------

// A claim to an insurer for a prescription.
struct InsuranceClaim {
  std::int64_t id = 0;
  std::int64_t prescription = 0;
  std::string prescriptionReference;
  std::string patientName;
  std::string insurerName;
  std::string claimNumber;
  std::string insurerClaimNumber;
  double amountClaimed = 0;
  std::optional<double> amountApproved;  // none until the insurer decides
  double amountPaid = 0;
  double patientResponsibility = 0;
  Timestamp submissionDate{};
  std::optional<Timestamp> paymentDate;
  std::optional<Timestamp> expectedPaymentDate;
  ClaimStatus status = ClaimStatus::draft;
  std::string rejectionReason;
  std::string appealReason;
  std::string submittedVia;
  std::string paymentReference;
  std::string notes;
  bool isFullyPaid = false;
  double outstandingAmount = 0;

  static InsuranceClaim fromJson(const nlohmann::json& json);

  auto identity() const {
    return std::tie(id, prescriptionReference, patientName, claimNumber, status, amountClaimed, amountPaid);
  }
  bool operator==(const InsuranceClaim& other) const { return identity() == other.identity(); }
};

// One medicine line of a prescription. The names and the product fall back to those of the line's
// nested medicine profile ("drug_detail") when the line itself gives none.
struct PrescriptionItem {
  std::int64_t id = 0;
  std::int64_t drug = 0;
  std::optional<std::int64_t> productId;
  std::string drugName;
  std::string brandName;
  double quantityPrescribed = 0;
  double quantityDispensed = 0;
  double remainingQuantity = 0;
  // Of `quantityDispensed`, what this device dispensed and has not yet sent.
  double waitingDispensed = 0;
  std::string unit;
  std::string diagnosisCode;
  std::string diagnosisDescription;
  double lineTotal = 0;
  double insurerCoveredTotal = 0;
  double patientPayableTotal = 0;

  static PrescriptionItem fromJson(const nlohmann::json& json);

  // "Brand (medicine)", or the medicine's name alone without a brand.
  std::string medicineName() const;

  auto identity() const {
    return std::tie(id, drug, quantityPrescribed, quantityDispensed, diagnosisCode, diagnosisDescription);
  }
  bool operator==(const PrescriptionItem& other) const { return identity() == other.identity(); }
};

// A prescription with its lines and the claims made for it.
struct RxPrescription {
  std::int64_t id = 0;
  std::optional<std::int64_t> customerId;
  std::string patientName;
  std::string memberNumber;
  std::string prescriberName;
  std::optional<std::int64_t> insurer;
  std::string insurerName;
  Timestamp issuedOn{};
  PrescriptionStatus status = PrescriptionStatus::pending;
  std::string billingStatus;  // as the server words it: a `BillingStatus` wire value or any other text
  std::optional<std::int64_t> relatedOrderId;
  std::string relatedOrderNumber;
  double totalAmount = 0;
  double insurerCoveredAmount = 0;
  double patientPayableAmount = 0;
  double patientPaidAmount = 0;
  std::optional<std::string> referenceNumber;
  std::int64_t refillsAuthorized = 0;
  std::int64_t refillsRemaining = 0;
  std::vector<PrescriptionItem> items;
  std::vector<InsuranceClaim> claims;

  static RxPrescription fromJson(const nlohmann::json& json);

  // Billed once a sales order is linked, or when the billing state is "billed", "paid" or
  // "partially_paid" (a submitted or paid claim alone does not bill the prescription).
  bool isBilled() const;
  // The label of a known billing state; any other text as it stands.
  std::string billingStatusDisplay() const;

  auto identity() const { return std::tie(id, patientName, status, billingStatus, claims); }
  bool operator==(const RxPrescription& other) const { return identity() == other.identity(); }
};

// An insurer's prior authorisation for a medicine of a prescription.
struct PriorAuthorization {
  std::int64_t id = 0;
  std::int64_t prescription = 0;
  std::string insurerName;
  std::string drugName;
  std::string authNumber;
  AuthStatus status = AuthStatus::requested;
  // A write for it waits in the outbox ("offline_pending" true), so its status is not the server's yet.
  bool waitingToSync = false;

  static PriorAuthorization fromJson(const nlohmann::json& json);

  auto identity() const { return std::tie(id, prescription, status, waitingToSync); }
  bool operator==(const PriorAuthorization& other) const { return identity() == other.identity(); }
};

// A request to dispense a prescription again.
struct RefillRequest {
  std::int64_t id = 0;
  std::int64_t prescription = 0;
  std::string prescriptionReference;
  std::string patientName;
  double requestedQuantity = 0;
  std::string requestedBy;
  RefillStatus status = RefillStatus::pending;

  static RefillRequest fromJson(const nlohmann::json& json);

  auto identity() const { return std::tie(id, prescription, status); }
  bool operator==(const RefillRequest& other) const { return identity() == other.identity(); }
};

// One entry of the controlled-substance register.
struct ControlledSubstanceLog {
  std::int64_t id = 0;
  std::int64_t drug = 0;
  std::string drugName;
  // For filters and counts: an unknown or missing type reads as `dispense`.
  ControlledTransactionType transactionType = ControlledTransactionType::dispense;
  // The type as the server sent it (empty when it sent none), so that the register never shows an
  // unknown type as a dispense.
  std::string transactionTypeText;
  double quantity = 0;
  std::string patientName;
  Timestamp createdAt{};      // the time of the read when the server sent none
  bool createdAtGiven = false;  // whether "created_at" held a readable time

  static ControlledSubstanceLog fromJson(const nlohmann::json& json);

  // Whether the server's type is one of the known wire values.
  bool transactionTypeKnown() const;
  // The known type's label; an unknown type by its wire text; "-" when the server sent none.
  std::string transactionTypeDisplay() const;

  auto identity() const { return std::tie(id, drug, transactionType, quantity); }
  bool operator==(const ControlledSubstanceLog& other) const { return identity() == other.identity(); }
};

// One entry of the dispensary log: one dispensing of one prescription line.
struct DispensaryLog {
  std::int64_t id = 0;
  std::string patientName;
  std::int64_t drug = 0;
  std::string drugName;
  std::string brandName;
  std::optional<std::string> batchNumber;  // none when the server gave none
  double quantityDispensed = 0;
  std::string unit;
  Timestamp createdAt{};      // the time of the read when the server sent none
  bool createdAtGiven = false;  // whether "created_at" held a readable time

  static DispensaryLog fromJson(const nlohmann::json& json);

  // "Brand (medicine)", or the medicine's name alone without a brand.
  std::string medicineName() const;

  auto identity() const { return std::tie(id, drug, quantityDispensed, createdAt); }
  bool operator==(const DispensaryLog& other) const { return identity() == other.identity(); }
};

// The figures of the pharmacy dashboard. The three server-worded values keep the server's objects:
// an insurer balance has "insurer__name", "claim_count" and "outstanding"; a month "month" and
// "dispense_count"; the revenue split "insurer_payments" and "patient_cash".
struct PharmacyDashboard {
  std::int64_t drugCount = 0;
  std::int64_t serviceCount = 0;
  std::int64_t insurerCount = 0;
  std::int64_t facilityCount = 0;
  std::int64_t activePriceAgreementCount = 0;
  std::int64_t controlledDrugCount = 0;
  std::int64_t openPrescriptionCount = 0;
  std::int64_t pendingPrescriptionCount = 0;
  std::int64_t dispensedTodayCount = 0;
  std::int64_t expiringBatchCount = 0;
  double stockOnHand = 0;
  std::int64_t pendingClaims = 0;
  std::int64_t approvedClaims = 0;
  std::int64_t pendingAuthCount = 0;
  std::vector<nlohmann::json> insurerBalances;
  std::vector<nlohmann::json> monthlyDispenses;
  nlohmann::json revenueSplit30d = nlohmann::json::object();
  std::vector<DrugBatch> expiringBatches;
  std::vector<DispensaryLog> recentDispenses;

  static PharmacyDashboard fromJson(const nlohmann::json& json);

  auto identity() const { return std::tie(drugCount, openPrescriptionCount, stockOnHand); }
  bool operator==(const PharmacyDashboard& other) const { return identity() == other.identity(); }
};

// A pharmacy service given to a patient.
struct PatientServiceRecord {
  std::int64_t id = 0;
  std::int64_t service = 0;
  std::string serviceName;
  std::optional<std::int64_t> customerId;
  std::string patientName;
  double lineTotal = 0;
  ServiceStatus status = ServiceStatus::provided;

  static PatientServiceRecord fromJson(const nlohmann::json& json);

  auto identity() const { return std::tie(id, service, customerId, status); }
  bool operator==(const PatientServiceRecord& other) const { return identity() == other.identity(); }
};

// Everything the pharmacy holds on one patient; never compared by value.
struct PharmacyPatientHistory {
  std::optional<std::int64_t> customerId;
  std::string patientName;
  std::vector<RxPrescription> prescriptions;
  std::vector<DispensaryLog> dispenses;
  std::vector<PatientServiceRecord> services;
  std::vector<InsuranceClaim> claims;

  static PharmacyPatientHistory fromJson(const nlohmann::json& json);
};

// Hashes over the fields each record is compared by.
std::size_t hashValue(const DrugProfile& record);
std::size_t hashValue(const DrugBatch& record);
std::size_t hashValue(const InsurerDrugPrice& record);
std::size_t hashValue(const CustomerInsurer& record);
std::size_t hashValue(const Prescriber& record);
std::size_t hashValue(const InsuranceClaim& record);
std::size_t hashValue(const PrescriptionItem& record);
std::size_t hashValue(const RxPrescription& record);
std::size_t hashValue(const PriorAuthorization& record);
std::size_t hashValue(const RefillRequest& record);
std::size_t hashValue(const ControlledSubstanceLog& record);
std::size_t hashValue(const DispensaryLog& record);
std::size_t hashValue(const PharmacyDashboard& record);
std::size_t hashValue(const PatientServiceRecord& record);
