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
#include "data/models/pharmacy/vocabularies.hpp"
#include "data/models/record_fields.hpp"

// ---- Master records ---------------------------------------------------------------------------------

// The medicine profile of one catalogue product.
#define TAVRIN_DRUG_PROFILE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::int64_t, productId, 0, "product_id", pr::integer) \
  F(R, std::string, genericName, {}, "generic_name", pr::text) \
  F(R, std::string, brandName, {}, "brand_name", pr::text) \
  F(R, std::string, strength, {}, "strength", pr::text) /* as written, "500 mg" */ \
  F(R, DosageForm, dosageForm, DosageForm::other, "dosage_form", pr::choice<DosageForm>) \
  F(R, std::string, dispensingUomName, {}, "dispensing_uom_name", pr::text) \
  F(R, std::string, defaultDosageInstructions, {}, "default_dosage_instructions", pr::text) \
  F(R, bool, requiresPrescription, false, "requires_prescription", pr::flag) \
  /* Shown and filtered on: true only when the server sent the boolean true. */ \
  F(R, bool, controlledSubstance, false, "controlled_substance", pr::flag) \
  /* Whether the server sent the boolean false. Only such a medicine may be dispensed without a */ \
  /* pharmacist's check: a value of 1, "true" or none at all is not proof that it is not controlled. */ \
  F(R, bool, knownNotControlled, false, "controlled_substance", pr::isFalse) \
  F(R, std::optional<ControlledSchedule>, controlledSchedule, {}, "controlled_schedule", pr::choice<ControlledSchedule>) \
  F(R, bool, requiresPriorAuthorization, false, "requires_prior_authorization", pr::flag) \
  F(R, std::string, storageConditions, {}, "storage_conditions", pr::text) \
  F(R, bool, requiresRefrigeration, false, "requires_refrigeration", pr::flag) \
  F(R, std::string, manufacturer, {}, "manufacturer", pr::text) \
  F(R, bool, isActive, false, "is_active", pr::flag) \
  F(R, bool, isMarketed, false, "is_marketed", pr::flag) \
  F(R, std::string, notes, {}, "notes", pr::text) \
  F(R, std::string, sideEffects, {}, "side_effects", pr::text) \
  F(R, std::string, contraindications, {}, "contraindications", pr::text) \
  F(R, double, stockOnHand, 0, "stock_on_hand", pr::number) \
  F(R, std::int64_t, expiringBatchCount, 0, "expiring_batch_count", pr::integer) \
  F(R, std::optional<double>, currentSellingPrice, {}, "current_selling_price", pr::optNumber)
struct DrugProfile {
  TAVRIN_DRUG_PROFILE_FIELDS(TAVRIN_RECORD_MEMBER, DrugProfile)

  static DrugProfile fromJson(const nlohmann::json& json);

  // "Brand (generic)", or the generic name alone without a brand.
  std::string displayName() const;

  auto identity() const { return std::tie(id, productId, genericName, brandName, strength); }
  bool operator==(const DrugProfile& other) const { return identity() == other.identity(); }
};

// One received lot of a medicine.
#define TAVRIN_DRUG_BATCH_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::int64_t, drug, 0, "drug", pr::integer) \
  F(R, std::string, drugName, {}, "drug_name", pr::text) \
  F(R, std::string, brandName, {}, "brand_name", pr::text) \
  F(R, std::string, batchNumber, {}, "batch_number", pr::text) \
  F(R, Timestamp, expiryDate, {}, "expiry_date", pr::time) /* the time of the read when the server sent none: such a batch expires now */ \
  F(R, double, quantityOnHand, 0, "quantity_on_hand", pr::number) \
  F(R, std::string, unit, {}, "unit", pr::text) \
  F(R, std::string, supplierName, {}, "supplier_name", pr::text) \
  F(R, std::string, warehouseName, {}, "warehouse_name", pr::text) \
  F(R, std::string, warehouseCode, {}, "warehouse_code", pr::text) \
  F(R, std::string, stockLocationName, {}, "stock_location_name", pr::text) \
  F(R, std::string, stockLocationCode, {}, "stock_location_code", pr::text) \
  F(R, std::string, stockLocationPath, {}, "stock_location_path", pr::text) \
  F(R, std::string, location, {}, "location", pr::text) /* free text */ \
  F(R, BatchStatus, status, BatchStatus::active, "status", pr::choice<BatchStatus>) \
  F(R, bool, isActive, false, "is_active", pr::flag) \
  F(R, std::int64_t, daysToExpiry, 0, "days_to_expiry", pr::integer) \
  F(R, double, availableQuantity, 0, "available_quantity", pr::number) \
  F(R, bool, isExpired, false, "is_expired", pr::flag) \
  F(R, bool, isLowStock, false, "is_low_stock", pr::flag)
struct DrugBatch {
  TAVRIN_DRUG_BATCH_FIELDS(TAVRIN_RECORD_MEMBER, DrugBatch)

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
#define TAVRIN_INSURER_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::string, name, {}, "name", pr::text) \
  F(R, std::string, code, {}, "code", pr::text) \
  F(R, std::string, schemeName, {}, "scheme_name", pr::text) \
  F(R, PayerType, payerType, PayerType::other, "payer_type", pr::choice<PayerType>) \
  F(R, std::string, phone, {}, "phone", pr::text) \
  F(R, std::string, billingEmail, {}, "billing_email", pr::text) \
  F(R, std::int64_t, claimSubmissionDeadlineDays, 0, "claim_submission_deadline_days", pr::integer) \
  F(R, std::int64_t, claimReimbursementDays, 0, "claim_reimbursement_days", pr::integer) \
  F(R, bool, requiresPriorAuthorization, false, "requires_prior_authorization", pr::flag) \
  F(R, double, defaultCoveragePercent, 0, "default_coverage_percent", pr::number) /* 0 to 100 */ \
  F(R, double, creditLimit, 0, "credit_limit", pr::number) \
  F(R, std::string, notes, {}, "notes", pr::text) \
  F(R, bool, isActive, false, "is_active", pr::flag) \
  F(R, std::int64_t, drugPriceCount, 0, "drug_price_count", pr::integer) \
  F(R, double, outstandingClaimsTotal, 0, "outstanding_claims_total", pr::number)
struct Insurer {
  TAVRIN_INSURER_FIELDS(TAVRIN_RECORD_MEMBER, Insurer)

  static Insurer fromJson(const nlohmann::json& json);
};

// An insurer's price agreement for one medicine.
#define TAVRIN_INSURER_DRUG_PRICE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::int64_t, insurer, 0, "insurer", pr::integer) \
  F(R, std::string, insurerName, {}, "insurer_name", pr::text) \
  F(R, std::int64_t, drug, 0, "drug", pr::integer) \
  F(R, std::string, drugName, {}, "drug_name", pr::text) \
  F(R, std::string, brandName, {}, "brand_name", pr::text) \
  F(R, std::int64_t, productId, 0, "product_id", pr::integer) \
  F(R, double, agreedPrice, 0, "agreed_price", pr::number) \
  F(R, std::optional<double>, coveragePercent, {}, "coverage_percent", pr::optNumber) /* none: the insurer's default applies */ \
  F(R, double, effectiveCoveragePercent, 0, "effective_coverage_percent", pr::number) \
  F(R, Timestamp, effectiveFrom, {}, "effective_from", pr::time) \
  F(R, bool, isActive, false, "is_active", pr::flag) \
  F(R, bool, isCurrent, false, "is_current", pr::flag)
struct InsurerDrugPrice {
  TAVRIN_INSURER_DRUG_PRICE_FIELDS(TAVRIN_RECORD_MEMBER, InsurerDrugPrice)

  static InsurerDrugPrice fromJson(const nlohmann::json& json);

  // "Brand (medicine)", or the medicine's name alone without a brand.
  std::string medicineName() const;

  auto identity() const { return std::tie(id, insurer, drug, agreedPrice); }
  bool operator==(const InsurerDrugPrice& other) const { return identity() == other.identity(); }
};

// The link of a patient (a customer of the business) to an insurer, with its last cover check.
#define TAVRIN_CUSTOMER_INSURER_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::int64_t, customerId, 0, "customer_id", pr::integer) \
  F(R, std::int64_t, insurer, 0, "insurer", pr::integer) \
  F(R, std::string, memberNumber, {}, "member_number", pr::text) \
  F(R, std::string, groupNumber, {}, "group_number", pr::text) \
  F(R, bool, isPrimary, false, "is_primary", pr::flag) \
  F(R, std::string, verificationStatus, {}, "verification_status", pr::textOr("unknown")) /* "unknown" when the server sent none */ \
  F(R, std::string, verificationStatusDisplay, {}, "verification_status_display", pr::textOr("Not Checked")) /* "Not Checked" when the server sent none */ \
  F(R, std::optional<Timestamp>, lastVerifiedAt, {}, "last_verified_at", pr::optTime) \
  F(R, std::string, verificationMethod, {}, "verification_method", pr::text) \
  F(R, std::string, verificationReference, {}, "verification_reference", pr::text) \
  F(R, bool, verificationIsStale, true, "verification_is_stale", pr::isNotFalse) /* fresh only when the server sent the boolean false */ \
  F(R, bool, isActive, false, "is_active", pr::flag)
struct CustomerInsurer {
  TAVRIN_CUSTOMER_INSURER_FIELDS(TAVRIN_RECORD_MEMBER, CustomerInsurer)

  static CustomerInsurer fromJson(const nlohmann::json& json);

  auto identity() const { return std::tie(id, customerId, insurer, isPrimary, verificationStatus, lastVerifiedAt); }
  bool operator==(const CustomerInsurer& other) const { return identity() == other.identity(); }
};

// A prescribing practitioner.
#define TAVRIN_PRESCRIBER_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::string, firstName, {}, "first_name", pr::text) \
  F(R, std::string, lastName, {}, "last_name", pr::text) \
  F(R, std::string, prescriberType, {}, "prescriber_type", pr::text) /* "doctor", ... */ \
  F(R, std::string, prescriberTypeDisplay, {}, "prescriber_type_display", pr::text) \
  F(R, std::optional<std::int64_t>, primaryFacility, {}, "primary_facility", pr::optInteger) \
  F(R, std::optional<std::string>, primaryFacilityName, {}, "primary_facility_name", pr::optText) \
  F(R, std::string, licenseNumber, {}, "license_number", pr::text) \
  F(R, std::string, deaNumber, {}, "dea_number", pr::text) \
  F(R, std::string, npiNumber, {}, "npi_number", pr::text) \
  F(R, std::string, phone, {}, "phone", pr::text) \
  F(R, bool, isActive, false, "is_active", pr::flag)
struct Prescriber {
  TAVRIN_PRESCRIBER_FIELDS(TAVRIN_RECORD_MEMBER, Prescriber)

  static Prescriber fromJson(const nlohmann::json& json);

  // "Dr. First Last" for a doctor, "First Last" for anyone else; trimmed at the ends only, so a doctor
  // without a first name reads "Dr.  Last".
  std::string fullName() const;

  auto identity() const { return std::tie(id, firstName, lastName, licenseNumber); }
  bool operator==(const Prescriber& other) const { return identity() == other.identity(); }
};

// A health facility prescriptions come from; never compared by value.
#define TAVRIN_FACILITY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::string, name, {}, "name", pr::text) \
  F(R, std::string, code, {}, "code", pr::text) \
  F(R, std::string, facilityTypeDisplay, {}, "facility_type_display", pr::text) \
  F(R, std::string, phone, {}, "phone", pr::text) \
  F(R, bool, isActive, false, "is_active", pr::flag) \
  F(R, std::int64_t, prescriberCount, 0, "prescriber_count", pr::integer)
struct Facility {
  TAVRIN_FACILITY_FIELDS(TAVRIN_RECORD_MEMBER, Facility)

  static Facility fromJson(const nlohmann::json& json);
};

// An employer whose staff are insured through it; never compared by value.
#define TAVRIN_EMPLOYER_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::string, name, {}, "name", pr::text) \
  F(R, std::string, groupNumber, {}, "group_number", pr::text) \
  F(R, std::string, contactPerson, {}, "contact_person", pr::text) \
  F(R, bool, isActive, false, "is_active", pr::flag)
struct Employer {
  TAVRIN_EMPLOYER_FIELDS(TAVRIN_RECORD_MEMBER, Employer)

  static Employer fromJson(const nlohmann::json& json);
};

// A billable service of the pharmacy; never compared by value.
#define TAVRIN_PHARMACY_SERVICE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::string, name, {}, "name", pr::text) \
  F(R, std::string, code, {}, "code", pr::text) \
  F(R, std::optional<std::int64_t>, productId, {}, "product_id", pr::optInteger) \
  F(R, bool, isActive, false, "is_active", pr::flag)
struct PharmacyService {
  TAVRIN_PHARMACY_SERVICE_FIELDS(TAVRIN_RECORD_MEMBER, PharmacyService)

  static PharmacyService fromJson(const nlohmann::json& json);
};

// ---- Daily records ----------------------------------------------------------------------------------

// A claim to an insurer for a prescription.
#define TAVRIN_INSURANCE_CLAIM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::int64_t, prescription, 0, "prescription", pr::integer) \
  F(R, std::string, prescriptionReference, {}, "prescription_reference", pr::text) \
  F(R, std::string, patientName, {}, "patient_name", pr::text) \
  F(R, std::string, insurerName, {}, "insurer_name", pr::text) \
  F(R, std::string, claimNumber, {}, "claim_number", pr::text) \
  F(R, std::string, insurerClaimNumber, {}, "insurer_claim_number", pr::text) \
  F(R, double, amountClaimed, 0, "amount_claimed", pr::number) \
  F(R, std::optional<double>, amountApproved, {}, "amount_approved", pr::optNumber) /* none until the insurer decides */ \
  F(R, double, amountPaid, 0, "amount_paid", pr::number) \
  F(R, double, patientResponsibility, 0, "patient_responsibility", pr::number) \
  F(R, Timestamp, submissionDate, {}, "submission_date", pr::time) \
  F(R, std::optional<Timestamp>, paymentDate, {}, "payment_date", pr::optTime) \
  F(R, std::optional<Timestamp>, expectedPaymentDate, {}, "expected_payment_date", pr::optTime) \
  F(R, ClaimStatus, status, ClaimStatus::draft, "status", pr::choice<ClaimStatus>) \
  F(R, std::string, rejectionReason, {}, "rejection_reason", pr::text) \
  F(R, std::string, appealReason, {}, "appeal_reason", pr::text) \
  F(R, std::string, submittedVia, {}, "submitted_via", pr::text) \
  F(R, std::string, paymentReference, {}, "payment_reference", pr::text) \
  F(R, std::string, notes, {}, "notes", pr::text) \
  F(R, bool, isFullyPaid, false, "is_fully_paid", pr::flag) \
  F(R, double, outstandingAmount, 0, "outstanding_amount", pr::number)
struct InsuranceClaim {
  TAVRIN_INSURANCE_CLAIM_FIELDS(TAVRIN_RECORD_MEMBER, InsuranceClaim)

  static InsuranceClaim fromJson(const nlohmann::json& json);

  auto identity() const {
    return std::tie(id, prescriptionReference, patientName, claimNumber, status, amountClaimed, amountPaid);
  }
  bool operator==(const InsuranceClaim& other) const { return identity() == other.identity(); }
};

// One medicine line of a prescription. The names and the product fall back to those of the line's
// nested medicine profile ("drug_detail") when the line itself gives none.
#define TAVRIN_PRESCRIPTION_ITEM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::int64_t, drug, 0, "drug", pr::integer) \
  F(R, std::optional<std::int64_t>, productId, {}, "product_id", pr::optIntegerOrDetail) \
  F(R, std::string, drugName, {}, "drug_name", pr::textOrDetail("generic_name")) \
  F(R, std::string, brandName, {}, "brand_name", pr::textOrDetail("brand_name")) \
  F(R, double, quantityPrescribed, 0, "quantity_prescribed", pr::number) \
  F(R, double, quantityDispensed, 0, "quantity_dispensed", pr::number) \
  F(R, double, remainingQuantity, 0, "remaining_quantity", pr::number) \
  /* Of `quantityDispensed`, what this device dispensed and has not yet sent. */ \
  F(R, double, waitingDispensed, 0, "offline_pending_dispensed", pr::number) \
  F(R, std::string, unit, {}, "unit", pr::text) \
  F(R, std::string, diagnosisCode, {}, "diagnosis_code", pr::text) \
  F(R, std::string, diagnosisDescription, {}, "diagnosis_description", pr::text) \
  F(R, double, lineTotal, 0, "line_total", pr::number) \
  F(R, double, insurerCoveredTotal, 0, "insurer_covered_total", pr::number) \
  F(R, double, patientPayableTotal, 0, "patient_payable_total", pr::number)
struct PrescriptionItem {
  TAVRIN_PRESCRIPTION_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, PrescriptionItem)

  static PrescriptionItem fromJson(const nlohmann::json& json);

  // "Brand (medicine)", or the medicine's name alone without a brand.
  std::string medicineName() const;

  auto identity() const {
    return std::tie(id, drug, quantityPrescribed, quantityDispensed, diagnosisCode, diagnosisDescription);
  }
  bool operator==(const PrescriptionItem& other) const { return identity() == other.identity(); }
};

// A prescription with its lines and the claims made for it.
#define TAVRIN_RX_PRESCRIPTION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::optional<std::int64_t>, customerId, {}, "customer_id", pr::optInteger) \
  F(R, std::string, patientName, {}, "patient_name", pr::text) \
  F(R, std::string, memberNumber, {}, "member_number", pr::text) \
  F(R, std::string, prescriberName, {}, "prescriber_name", pr::text) \
  F(R, std::optional<std::int64_t>, insurer, {}, "insurer", pr::optInteger) \
  F(R, std::string, insurerName, {}, "insurer_name", pr::text) \
  F(R, Timestamp, issuedOn, {}, "issued_on", pr::time) \
  F(R, PrescriptionStatus, status, PrescriptionStatus::pending, "status", pr::choice<PrescriptionStatus>) \
  F(R, std::string, billingStatus, {}, "billing_status", pr::text) /* as the server words it: a `BillingStatus` wire value or any other text */ \
  F(R, std::optional<std::int64_t>, relatedOrderId, {}, "related_order_id", pr::optInteger) \
  F(R, std::string, relatedOrderNumber, {}, "related_order_number", pr::text) \
  F(R, double, totalAmount, 0, "total_amount", pr::number) \
  F(R, double, insurerCoveredAmount, 0, "insurer_covered_amount", pr::number) \
  F(R, double, patientPayableAmount, 0, "patient_payable_amount", pr::number) \
  F(R, double, patientPaidAmount, 0, "patient_paid_amount", pr::number) \
  F(R, std::optional<std::string>, referenceNumber, {}, "reference_number", pr::optText) \
  F(R, std::int64_t, refillsAuthorized, 0, "refills_authorized", pr::integer) \
  F(R, std::int64_t, refillsRemaining, 0, "refills_remaining", pr::integer) \
  F(R, std::vector<PrescriptionItem>, items, {}, "items", pr::records<PrescriptionItem>) \
  F(R, std::vector<InsuranceClaim>, claims, {}, "claims", pr::records<InsuranceClaim>) \
  /* A claim of it made on this device that has not been sent yet. */ \
  F(R, bool, claimWaiting, false, "offline_pending_claim", pr::flag)
struct RxPrescription {
  TAVRIN_RX_PRESCRIPTION_FIELDS(TAVRIN_RECORD_MEMBER, RxPrescription)

  static RxPrescription fromJson(const nlohmann::json& json);

  // Billed once a sales order is linked, or when the billing state is "billed", "paid" or
  // "partially_paid" (a submitted or paid claim alone does not bill the prescription).
  bool isBilled() const;
  // The label of a known billing state; any other text as it stands.
  std::string billingStatusDisplay() const;

  auto identity() const { return std::tie(id, patientName, status, billingStatus, claims, claimWaiting); }
  bool operator==(const RxPrescription& other) const { return identity() == other.identity(); }
};

// An insurer's prior authorisation for a medicine of a prescription.
#define TAVRIN_PRIOR_AUTHORIZATION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::int64_t, prescription, 0, "prescription", pr::integer) \
  F(R, std::string, insurerName, {}, "insurer_name", pr::text) \
  F(R, std::string, drugName, {}, "drug_name", pr::text) \
  F(R, std::string, authNumber, {}, "auth_number", pr::text) \
  F(R, AuthStatus, status, AuthStatus::requested, "status", pr::choice<AuthStatus>) \
  /* A write for it waits in the outbox ("offline_pending" true), so its status is not the server's yet. */ \
  F(R, bool, waitingToSync, false, "offline_pending", pr::flag)
struct PriorAuthorization {
  TAVRIN_PRIOR_AUTHORIZATION_FIELDS(TAVRIN_RECORD_MEMBER, PriorAuthorization)

  static PriorAuthorization fromJson(const nlohmann::json& json);

  auto identity() const { return std::tie(id, prescription, status, waitingToSync); }
  bool operator==(const PriorAuthorization& other) const { return identity() == other.identity(); }
};

// A request to dispense a prescription again.
#define TAVRIN_REFILL_REQUEST_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::int64_t, prescription, 0, "prescription", pr::integer) \
  F(R, std::string, prescriptionReference, {}, "prescription_reference", pr::text) \
  F(R, std::string, patientName, {}, "patient_name", pr::text) \
  F(R, double, requestedQuantity, 0, "requested_quantity", pr::number) \
  F(R, std::string, requestedBy, {}, "requested_by", pr::text) \
  F(R, RefillStatus, status, RefillStatus::pending, "status", pr::choice<RefillStatus>) \
  /* A decision on it waits in the outbox ("offline_pending" true), so its status is not the server's yet. */ \
  F(R, bool, waitingToSync, false, "offline_pending", pr::flag)
struct RefillRequest {
  TAVRIN_REFILL_REQUEST_FIELDS(TAVRIN_RECORD_MEMBER, RefillRequest)

  static RefillRequest fromJson(const nlohmann::json& json);

  auto identity() const { return std::tie(id, prescription, status, waitingToSync); }
  bool operator==(const RefillRequest& other) const { return identity() == other.identity(); }
};

// One entry of the controlled-substance register.
#define TAVRIN_CONTROLLED_SUBSTANCE_LOG_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::int64_t, drug, 0, "drug", pr::integer) \
  F(R, std::string, drugName, {}, "drug_name", pr::text) \
  /* For filters and counts: an unknown or missing type reads as `dispense`. */ \
  F(R, ControlledTransactionType, transactionType, ControlledTransactionType::dispense, "transaction_type", pr::choice<ControlledTransactionType>) \
  /* The type as the server sent it (empty when it sent none), so that the register never shows an */ \
  /* unknown type as a dispense. */ \
  F(R, std::string, transactionTypeText, {}, "transaction_type", pr::text) \
  F(R, double, quantity, 0, "quantity", pr::number) \
  F(R, std::string, patientName, {}, "patient_name", pr::text) \
  F(R, Timestamp, createdAt, {}, "created_at", pr::time) /* the time of the read when the server sent none */ \
  F(R, bool, createdAtGiven, false, "created_at", pr::timeGiven) /* whether "created_at" held a readable time */
struct ControlledSubstanceLog {
  TAVRIN_CONTROLLED_SUBSTANCE_LOG_FIELDS(TAVRIN_RECORD_MEMBER, ControlledSubstanceLog)

  static ControlledSubstanceLog fromJson(const nlohmann::json& json);

  // Whether the server's type is one of the known wire values.
  bool transactionTypeKnown() const;
  // The known type's label; an unknown type by its wire text; "-" when the server sent none.
  std::string transactionTypeDisplay() const;

  auto identity() const { return std::tie(id, drug, transactionType, quantity); }
  bool operator==(const ControlledSubstanceLog& other) const { return identity() == other.identity(); }
};

// One entry of the dispensary log: one dispensing of one prescription line.
#define TAVRIN_DISPENSARY_LOG_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::string, patientName, {}, "patient_name", pr::text) \
  F(R, std::int64_t, drug, 0, "drug", pr::integer) \
  F(R, std::string, drugName, {}, "drug_name", pr::text) \
  F(R, std::string, brandName, {}, "brand_name", pr::text) \
  F(R, std::optional<std::string>, batchNumber, {}, "batch_number", pr::optText) /* none when the server gave none */ \
  F(R, double, quantityDispensed, 0, "quantity_dispensed", pr::number) \
  F(R, std::string, unit, {}, "unit", pr::text) \
  F(R, Timestamp, createdAt, {}, "created_at", pr::time) /* the time of the read when the server sent none */ \
  F(R, bool, createdAtGiven, false, "created_at", pr::timeGiven) /* whether "created_at" held a readable time */
struct DispensaryLog {
  TAVRIN_DISPENSARY_LOG_FIELDS(TAVRIN_RECORD_MEMBER, DispensaryLog)

  static DispensaryLog fromJson(const nlohmann::json& json);

  // "Brand (medicine)", or the medicine's name alone without a brand.
  std::string medicineName() const;

  auto identity() const { return std::tie(id, drug, quantityDispensed, createdAt); }
  bool operator==(const DispensaryLog& other) const { return identity() == other.identity(); }
};

// The figures of the pharmacy dashboard. The three server-worded values keep the server's objects:
// an insurer balance has "insurer__name", "claim_count" and "outstanding"; a month "month" and
// "dispense_count"; the revenue split "insurer_payments" and "patient_cash".
#define TAVRIN_PHARMACY_DASHBOARD_FIELDS(F, R) \
  F(R, std::int64_t, drugCount, 0, "drug_count", pr::integer) \
  F(R, std::int64_t, serviceCount, 0, "service_count", pr::integer) \
  F(R, std::int64_t, insurerCount, 0, "insurer_count", pr::integer) \
  F(R, std::int64_t, facilityCount, 0, "facility_count", pr::integer) \
  F(R, std::int64_t, activePriceAgreementCount, 0, "active_price_agreement_count", pr::integer) \
  F(R, std::int64_t, controlledDrugCount, 0, "controlled_drug_count", pr::integer) \
  F(R, std::int64_t, openPrescriptionCount, 0, "open_prescription_count", pr::integer) \
  F(R, std::int64_t, pendingPrescriptionCount, 0, "pending_prescription_count", pr::integer) \
  F(R, std::int64_t, dispensedTodayCount, 0, "dispensed_today_count", pr::integer) \
  F(R, std::int64_t, expiringBatchCount, 0, "expiring_batch_count", pr::integer) \
  F(R, double, stockOnHand, 0, "stock_on_hand", pr::number) \
  F(R, std::int64_t, pendingClaims, 0, "pending_claims", pr::integer) \
  F(R, std::int64_t, approvedClaims, 0, "approved_claims", pr::integer) \
  F(R, std::int64_t, pendingAuthCount, 0, "pending_auth_count", pr::integer) \
  F(R, std::vector<nlohmann::json>, insurerBalances, {}, "insurer_balances", pr::objects) \
  F(R, std::vector<nlohmann::json>, monthlyDispenses, {}, "monthly_dispenses", pr::objects) \
  F(R, nlohmann::json, revenueSplit30d, nlohmann::json::object(), "revenue_split_30d", pr::object) \
  F(R, std::vector<DrugBatch>, expiringBatches, {}, "expiring_batches", pr::records<DrugBatch>) \
  F(R, std::vector<DispensaryLog>, recentDispenses, {}, "recent_dispenses", pr::records<DispensaryLog>)
struct PharmacyDashboard {
  TAVRIN_PHARMACY_DASHBOARD_FIELDS(TAVRIN_RECORD_MEMBER, PharmacyDashboard)

  static PharmacyDashboard fromJson(const nlohmann::json& json);

  auto identity() const { return std::tie(drugCount, openPrescriptionCount, stockOnHand); }
  bool operator==(const PharmacyDashboard& other) const { return identity() == other.identity(); }
};

// A pharmacy service given to a patient.
#define TAVRIN_PATIENT_SERVICE_RECORD_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", pr::integer) \
  F(R, std::int64_t, service, 0, "service", pr::integer) \
  F(R, std::string, serviceName, {}, "service_name", pr::text) \
  F(R, std::optional<std::int64_t>, customerId, {}, "customer_id", pr::optInteger) \
  F(R, std::string, patientName, {}, "patient_name", pr::text) \
  F(R, double, lineTotal, 0, "line_total", pr::number) \
  F(R, ServiceStatus, status, ServiceStatus::provided, "status", pr::choice<ServiceStatus>)
struct PatientServiceRecord {
  TAVRIN_PATIENT_SERVICE_RECORD_FIELDS(TAVRIN_RECORD_MEMBER, PatientServiceRecord)

  static PatientServiceRecord fromJson(const nlohmann::json& json);

  auto identity() const { return std::tie(id, service, customerId, status); }
  bool operator==(const PatientServiceRecord& other) const { return identity() == other.identity(); }
};

// Everything the pharmacy holds on one patient; never compared by value.
#define TAVRIN_PHARMACY_PATIENT_HISTORY_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, customerId, {}, "customer_id", pr::optInteger) \
  F(R, std::string, patientName, {}, "patient_name", pr::text) \
  F(R, std::vector<RxPrescription>, prescriptions, {}, "prescriptions", pr::records<RxPrescription>) \
  F(R, std::vector<DispensaryLog>, dispenses, {}, "dispenses", pr::records<DispensaryLog>) \
  F(R, std::vector<PatientServiceRecord>, services, {}, "services", pr::records<PatientServiceRecord>) \
  F(R, std::vector<InsuranceClaim>, claims, {}, "claims", pr::records<InsuranceClaim>)
struct PharmacyPatientHistory {
  TAVRIN_PHARMACY_PATIENT_HISTORY_FIELDS(TAVRIN_RECORD_MEMBER, PharmacyPatientHistory)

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
