#include "data/models/pharmacy/pharmacy.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
#include "state/hashing.hpp"

namespace {

// The readers of every pharmacy record, as field-table readers (see data/models/json_field_table.hpp).
// They are stricter than the module's shared readers (see the header) and never fail: a value of an
// unexpected kind gives the field's default.
namespace pharmacy_read {

using nlohmann::json;

// A JSON integer, or a text holding a decimal integer; a JSON real, a boolean or anything else is 0.
std::int64_t toInt(const json& value) {
  if (value.is_number_float() || !(value.is_number() || value.is_string())) return 0;
  return json_value::integer(value).value_or(0);
}

// A JSON number, or a text holding a decimal number (exponent allowed); anything else is 0.
double toDouble(const json& value) {
  if (!(value.is_number() || value.is_string())) return 0;
  return json_value::number(value).value_or(0);
}

// A text as it stands; any other value but null in its JSON form (12 gives "12", true "true").
std::optional<std::string> toOptText(const json& value) {
  if (value.is_null()) return std::nullopt;
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string toText(const json& value) { return toOptText(value).value_or(std::string()); }

// The value's text form as an ISO 8601 date or time: without a zone in local time, with one that instant.
std::optional<Timestamp> toNullableDateTime(const json& value) {
  if (value.is_null()) return std::nullopt;
  return parseIsoTimestamp(trimView(toText(value)));
}

// As above; the time of the read when the value gives none.
Timestamp toDateTime(const json& value) {
  if (auto time = toNullableDateTime(value)) return *time;
  return currentTimestamp();
}

// A value read by `read` when the key holds one that is not null; none otherwise.
template <auto Read>
auto given(const json& value) {
  using Value = decltype(Read(value));
  return value.is_null() ? std::optional<Value>() : std::optional<Value>(Read(value));
}

// The elements of a list that are objects, in order; anything but a list gives an empty list.
template <typename Visit>
void forEachObject(const json& list, Visit&& visit) {
  if (!list.is_array()) return;
  for (const json& element : list) {
    if (element.is_object()) visit(element);
  }
}

inline constexpr auto integer = onValue(toInt);
inline constexpr auto optInteger = onValue(given<toInt>);
inline constexpr auto number = onValue(toDouble);
inline constexpr auto optNumber = onValue(given<toDouble>);
inline constexpr auto text = onValue(toText);
inline constexpr auto optText = onValue(toOptText);
// Only the boolean true is true.
inline constexpr auto flag = field_read::flag(false, FlagRule::booleanOnly());
inline constexpr auto time = onValue(toDateTime);
inline constexpr auto optTime = onValue(toNullableDateTime);

// The text, or `whenEmpty` when it is empty.
constexpr auto textOr(const char* whenEmpty) {
  return onValue([whenEmpty](const json& value) {
    std::string read = toText(value);
    return read.empty() ? std::string(whenEmpty) : read;
  });
}

// The member of an enumeration whose wire value is the text.
template <typename Enumeration>
inline constexpr auto choice = onValue([](const json& value) { return Enumeration::fromValue(toText(value)); });

// The elements of a list that are objects, each read by `Record::fromJson`.
template <typename Record>
inline constexpr auto records = onValue([](const json& list) {
  std::vector<Record> out;
  forEachObject(list, [&](const json& element) { out.push_back(Record::fromJson(element)); });
  return out;
});

// The elements of a list that are objects, copied.
inline constexpr auto objects = onValue([](const json& list) {
  std::vector<json> out;
  forEachObject(list, [&](const json& element) { out.push_back(element); });
  return out;
});

// A nested object, or an empty object for any other value.
inline constexpr auto object = onValue([](const json& value) { return value.is_object() ? value : json::object(); });

// Whether the key holds the boolean false.
inline constexpr auto isFalse = onValue([](const json& value) { return value.is_boolean() && !value.get<bool>(); });
// Anything but the boolean false.
inline constexpr auto isNotFalse =
    onValue([](const json& value) { return !(value.is_boolean() && !value.get<bool>()); });
// Whether the key holds a readable time.
inline constexpr auto timeGiven = onValue([](const json& value) { return toNullableDateTime(value).has_value(); });

// The value of a medicine line's nested "drug_detail" (anything but an object reads as an empty one).
const json& detailOf(const json& line, const char* key) { return jsonMember(jsonMember(line, "drug_detail"), key); }

// The line's integer, or when it has none (null) that of its "drug_detail".
inline constexpr auto optIntegerOrDetail = [](const json& line, const char* key) {
  const json& own = jsonMember(line, key);
  return given<toInt>(own.is_null() ? detailOf(line, key) : own);
};

// The line's text, or when it is empty the text under `detailKey` of its "drug_detail".
constexpr auto textOrDetail(const char* detailKey) {
  return [detailKey](const json& line, const char* key) {
    std::string read = toText(jsonMember(line, key));
    return read.empty() ? toText(detailOf(line, detailKey)) : read;
  };
}

// "Brand (name)", or the name alone without a brand.
std::string brandedName(const std::string& brand, const std::string& name) {
  return brand.empty() ? name : brand + " (" + name + ")";
}

// "code - name", or the name alone without a code.
std::string codedName(const std::string& code, const std::string& name) {
  return code.empty() ? name : code + " - " + name;
}

template <typename Tuple>
std::size_t hashOfTuple(const Tuple& members) {
  return std::apply([](const auto&... member) { return state::hashOf(member...); }, members);
}

}  // namespace pharmacy_read

namespace pr = pharmacy_read;

}  // namespace

// ---- Master records ---------------------------------------------------------------------------------

namespace {

const auto kDrugProfileFields = std::tuple{
    jsonField("id", &DrugProfile::id, pr::integer),
    jsonField("product_id", &DrugProfile::productId, pr::integer),
    jsonField("generic_name", &DrugProfile::genericName, pr::text),
    jsonField("brand_name", &DrugProfile::brandName, pr::text),
    jsonField("strength", &DrugProfile::strength, pr::text),
    jsonField("dosage_form", &DrugProfile::dosageForm, pr::choice<DosageForm>),
    jsonField("dispensing_uom_name", &DrugProfile::dispensingUomName, pr::text),
    jsonField("default_dosage_instructions", &DrugProfile::defaultDosageInstructions, pr::text),
    jsonField("requires_prescription", &DrugProfile::requiresPrescription, pr::flag),
    jsonField("controlled_substance", &DrugProfile::controlledSubstance, pr::flag),
    jsonField("controlled_substance", &DrugProfile::knownNotControlled, pr::isFalse),
    jsonField("controlled_schedule", &DrugProfile::controlledSchedule, pr::choice<ControlledSchedule>),
    jsonField("requires_prior_authorization", &DrugProfile::requiresPriorAuthorization, pr::flag),
    jsonField("storage_conditions", &DrugProfile::storageConditions, pr::text),
    jsonField("requires_refrigeration", &DrugProfile::requiresRefrigeration, pr::flag),
    jsonField("manufacturer", &DrugProfile::manufacturer, pr::text),
    jsonField("is_active", &DrugProfile::isActive, pr::flag),
    jsonField("is_marketed", &DrugProfile::isMarketed, pr::flag),
    jsonField("notes", &DrugProfile::notes, pr::text),
    jsonField("side_effects", &DrugProfile::sideEffects, pr::text),
    jsonField("contraindications", &DrugProfile::contraindications, pr::text),
    jsonField("stock_on_hand", &DrugProfile::stockOnHand, pr::number),
    jsonField("expiring_batch_count", &DrugProfile::expiringBatchCount, pr::integer),
    jsonField("current_selling_price", &DrugProfile::currentSellingPrice, pr::optNumber),
};

}  // namespace

DrugProfile DrugProfile::fromJson(const nlohmann::json& json) {
  return readFields<DrugProfile>(json, kDrugProfileFields);
}

std::string DrugProfile::displayName() const { return pharmacy_read::brandedName(brandName, genericName); }

namespace {

const auto kDrugBatchFields = std::tuple{
    jsonField("id", &DrugBatch::id, pr::integer),
    jsonField("drug", &DrugBatch::drug, pr::integer),
    jsonField("drug_name", &DrugBatch::drugName, pr::text),
    jsonField("brand_name", &DrugBatch::brandName, pr::text),
    jsonField("batch_number", &DrugBatch::batchNumber, pr::text),
    jsonField("expiry_date", &DrugBatch::expiryDate, pr::time),
    jsonField("quantity_on_hand", &DrugBatch::quantityOnHand, pr::number),
    jsonField("unit", &DrugBatch::unit, pr::text),
    jsonField("supplier_name", &DrugBatch::supplierName, pr::text),
    jsonField("warehouse_name", &DrugBatch::warehouseName, pr::text),
    jsonField("warehouse_code", &DrugBatch::warehouseCode, pr::text),
    jsonField("stock_location_name", &DrugBatch::stockLocationName, pr::text),
    jsonField("stock_location_code", &DrugBatch::stockLocationCode, pr::text),
    jsonField("stock_location_path", &DrugBatch::stockLocationPath, pr::text),
    jsonField("location", &DrugBatch::location, pr::text),
    jsonField("status", &DrugBatch::status, pr::choice<BatchStatus>),
    jsonField("is_active", &DrugBatch::isActive, pr::flag),
    jsonField("days_to_expiry", &DrugBatch::daysToExpiry, pr::integer),
    jsonField("available_quantity", &DrugBatch::availableQuantity, pr::number),
    jsonField("is_expired", &DrugBatch::isExpired, pr::flag),
    jsonField("is_low_stock", &DrugBatch::isLowStock, pr::flag),
};

}  // namespace

DrugBatch DrugBatch::fromJson(const nlohmann::json& json) { return readFields<DrugBatch>(json, kDrugBatchFields); }

std::string DrugBatch::storageLabel() const {
  if (!stockLocationPath.empty()) return stockLocationPath;
  if (!stockLocationName.empty()) return pharmacy_read::codedName(stockLocationCode, stockLocationName);
  if (!warehouseName.empty()) return pharmacy_read::codedName(warehouseCode, warehouseName);
  return location;
}

namespace {

const auto kInsurerFields = std::tuple{
    jsonField("id", &Insurer::id, pr::integer),
    jsonField("name", &Insurer::name, pr::text),
    jsonField("code", &Insurer::code, pr::text),
    jsonField("scheme_name", &Insurer::schemeName, pr::text),
    jsonField("payer_type", &Insurer::payerType, pr::choice<PayerType>),
    jsonField("phone", &Insurer::phone, pr::text),
    jsonField("billing_email", &Insurer::billingEmail, pr::text),
    jsonField("claim_submission_deadline_days", &Insurer::claimSubmissionDeadlineDays, pr::integer),
    jsonField("claim_reimbursement_days", &Insurer::claimReimbursementDays, pr::integer),
    jsonField("requires_prior_authorization", &Insurer::requiresPriorAuthorization, pr::flag),
    jsonField("default_coverage_percent", &Insurer::defaultCoveragePercent, pr::number),
    jsonField("credit_limit", &Insurer::creditLimit, pr::number),
    jsonField("notes", &Insurer::notes, pr::text),
    jsonField("is_active", &Insurer::isActive, pr::flag),
    jsonField("drug_price_count", &Insurer::drugPriceCount, pr::integer),
    jsonField("outstanding_claims_total", &Insurer::outstandingClaimsTotal, pr::number),
};

}  // namespace

Insurer Insurer::fromJson(const nlohmann::json& json) { return readFields<Insurer>(json, kInsurerFields); }

namespace {

const auto kInsurerDrugPriceFields = std::tuple{
    jsonField("id", &InsurerDrugPrice::id, pr::integer),
    jsonField("insurer", &InsurerDrugPrice::insurer, pr::integer),
    jsonField("insurer_name", &InsurerDrugPrice::insurerName, pr::text),
    jsonField("drug", &InsurerDrugPrice::drug, pr::integer),
    jsonField("drug_name", &InsurerDrugPrice::drugName, pr::text),
    jsonField("brand_name", &InsurerDrugPrice::brandName, pr::text),
    jsonField("product_id", &InsurerDrugPrice::productId, pr::integer),
    jsonField("agreed_price", &InsurerDrugPrice::agreedPrice, pr::number),
    jsonField("coverage_percent", &InsurerDrugPrice::coveragePercent, pr::optNumber),
    jsonField("effective_coverage_percent", &InsurerDrugPrice::effectiveCoveragePercent, pr::number),
    jsonField("effective_from", &InsurerDrugPrice::effectiveFrom, pr::time),
    jsonField("is_active", &InsurerDrugPrice::isActive, pr::flag),
    jsonField("is_current", &InsurerDrugPrice::isCurrent, pr::flag),
};

}  // namespace

InsurerDrugPrice InsurerDrugPrice::fromJson(const nlohmann::json& json) {
  return readFields<InsurerDrugPrice>(json, kInsurerDrugPriceFields);
}

std::string DrugBatch::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

std::string InsurerDrugPrice::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

namespace {

const auto kCustomerInsurerFields = std::tuple{
    jsonField("id", &CustomerInsurer::id, pr::integer),
    jsonField("customer_id", &CustomerInsurer::customerId, pr::integer),
    jsonField("insurer", &CustomerInsurer::insurer, pr::integer),
    jsonField("member_number", &CustomerInsurer::memberNumber, pr::text),
    jsonField("group_number", &CustomerInsurer::groupNumber, pr::text),
    jsonField("is_primary", &CustomerInsurer::isPrimary, pr::flag),
    jsonField("verification_status", &CustomerInsurer::verificationStatus, pr::textOr("unknown")),
    jsonField("verification_status_display", &CustomerInsurer::verificationStatusDisplay, pr::textOr("Not Checked")),
    jsonField("last_verified_at", &CustomerInsurer::lastVerifiedAt, pr::optTime),
    jsonField("verification_method", &CustomerInsurer::verificationMethod, pr::text),
    jsonField("verification_reference", &CustomerInsurer::verificationReference, pr::text),
    jsonField("verification_is_stale", &CustomerInsurer::verificationIsStale, pr::isNotFalse),
    jsonField("is_active", &CustomerInsurer::isActive, pr::flag),
};

}  // namespace

CustomerInsurer CustomerInsurer::fromJson(const nlohmann::json& json) {
  return readFields<CustomerInsurer>(json, kCustomerInsurerFields);
}

namespace {

const auto kPrescriberFields = std::tuple{
    jsonField("id", &Prescriber::id, pr::integer),
    jsonField("first_name", &Prescriber::firstName, pr::text),
    jsonField("last_name", &Prescriber::lastName, pr::text),
    jsonField("prescriber_type", &Prescriber::prescriberType, pr::text),
    jsonField("prescriber_type_display", &Prescriber::prescriberTypeDisplay, pr::text),
    jsonField("primary_facility", &Prescriber::primaryFacility, pr::optInteger),
    jsonField("primary_facility_name", &Prescriber::primaryFacilityName, pr::optText),
    jsonField("license_number", &Prescriber::licenseNumber, pr::text),
    jsonField("dea_number", &Prescriber::deaNumber, pr::text),
    jsonField("npi_number", &Prescriber::npiNumber, pr::text),
    jsonField("phone", &Prescriber::phone, pr::text),
    jsonField("is_active", &Prescriber::isActive, pr::flag),
};

}  // namespace

Prescriber Prescriber::fromJson(const nlohmann::json& json) { return readFields<Prescriber>(json, kPrescriberFields); }

std::string Prescriber::fullName() const {
  const std::string title = prescriberType == "doctor" ? "Dr." : "";
  return std::string(trimView(title + " " + firstName + " " + lastName));
}

namespace {

const auto kFacilityFields = std::tuple{
    jsonField("id", &Facility::id, pr::integer),
    jsonField("name", &Facility::name, pr::text),
    jsonField("code", &Facility::code, pr::text),
    jsonField("facility_type_display", &Facility::facilityTypeDisplay, pr::text),
    jsonField("phone", &Facility::phone, pr::text),
    jsonField("is_active", &Facility::isActive, pr::flag),
    jsonField("prescriber_count", &Facility::prescriberCount, pr::integer),
};

}  // namespace

Facility Facility::fromJson(const nlohmann::json& json) { return readFields<Facility>(json, kFacilityFields); }

namespace {

const auto kEmployerFields = std::tuple{
    jsonField("id", &Employer::id, pr::integer),
    jsonField("name", &Employer::name, pr::text),
    jsonField("group_number", &Employer::groupNumber, pr::text),
    jsonField("contact_person", &Employer::contactPerson, pr::text),
    jsonField("is_active", &Employer::isActive, pr::flag),
};

}  // namespace

Employer Employer::fromJson(const nlohmann::json& json) { return readFields<Employer>(json, kEmployerFields); }

namespace {

const auto kPharmacyServiceFields = std::tuple{
    jsonField("id", &PharmacyService::id, pr::integer),
    jsonField("name", &PharmacyService::name, pr::text),
    jsonField("code", &PharmacyService::code, pr::text),
    jsonField("product_id", &PharmacyService::productId, pr::optInteger),
    jsonField("is_active", &PharmacyService::isActive, pr::flag),
};

}  // namespace

PharmacyService PharmacyService::fromJson(const nlohmann::json& json) {
  return readFields<PharmacyService>(json, kPharmacyServiceFields);
}

// ---- Daily records ----------------------------------------------------------------------------------

namespace {

const auto kInsuranceClaimFields = std::tuple{
    jsonField("id", &InsuranceClaim::id, pr::integer),
    jsonField("prescription", &InsuranceClaim::prescription, pr::integer),
    jsonField("prescription_reference", &InsuranceClaim::prescriptionReference, pr::text),
    jsonField("patient_name", &InsuranceClaim::patientName, pr::text),
    jsonField("insurer_name", &InsuranceClaim::insurerName, pr::text),
    jsonField("claim_number", &InsuranceClaim::claimNumber, pr::text),
    jsonField("insurer_claim_number", &InsuranceClaim::insurerClaimNumber, pr::text),
    jsonField("amount_claimed", &InsuranceClaim::amountClaimed, pr::number),
    jsonField("amount_approved", &InsuranceClaim::amountApproved, pr::optNumber),
    jsonField("amount_paid", &InsuranceClaim::amountPaid, pr::number),
    jsonField("patient_responsibility", &InsuranceClaim::patientResponsibility, pr::number),
    jsonField("submission_date", &InsuranceClaim::submissionDate, pr::time),
    jsonField("payment_date", &InsuranceClaim::paymentDate, pr::optTime),
    jsonField("expected_payment_date", &InsuranceClaim::expectedPaymentDate, pr::optTime),
    jsonField("status", &InsuranceClaim::status, pr::choice<ClaimStatus>),
    jsonField("rejection_reason", &InsuranceClaim::rejectionReason, pr::text),
    jsonField("appeal_reason", &InsuranceClaim::appealReason, pr::text),
    jsonField("submitted_via", &InsuranceClaim::submittedVia, pr::text),
    jsonField("payment_reference", &InsuranceClaim::paymentReference, pr::text),
    jsonField("notes", &InsuranceClaim::notes, pr::text),
    jsonField("is_fully_paid", &InsuranceClaim::isFullyPaid, pr::flag),
    jsonField("outstanding_amount", &InsuranceClaim::outstandingAmount, pr::number),
};

}  // namespace

InsuranceClaim InsuranceClaim::fromJson(const nlohmann::json& json) {
  return readFields<InsuranceClaim>(json, kInsuranceClaimFields);
}

namespace {

const auto kPrescriptionItemFields = std::tuple{
    jsonField("id", &PrescriptionItem::id, pr::integer),
    jsonField("drug", &PrescriptionItem::drug, pr::integer),
    jsonField("product_id", &PrescriptionItem::productId, pr::optIntegerOrDetail),
    jsonField("drug_name", &PrescriptionItem::drugName, pr::textOrDetail("generic_name")),
    jsonField("brand_name", &PrescriptionItem::brandName, pr::textOrDetail("brand_name")),
    jsonField("quantity_prescribed", &PrescriptionItem::quantityPrescribed, pr::number),
    jsonField("quantity_dispensed", &PrescriptionItem::quantityDispensed, pr::number),
    jsonField("remaining_quantity", &PrescriptionItem::remainingQuantity, pr::number),
    jsonField("offline_pending_dispensed", &PrescriptionItem::waitingDispensed, pr::number),
    jsonField("unit", &PrescriptionItem::unit, pr::text),
    jsonField("diagnosis_code", &PrescriptionItem::diagnosisCode, pr::text),
    jsonField("diagnosis_description", &PrescriptionItem::diagnosisDescription, pr::text),
    jsonField("line_total", &PrescriptionItem::lineTotal, pr::number),
    jsonField("insurer_covered_total", &PrescriptionItem::insurerCoveredTotal, pr::number),
    jsonField("patient_payable_total", &PrescriptionItem::patientPayableTotal, pr::number),
};

}  // namespace

PrescriptionItem PrescriptionItem::fromJson(const nlohmann::json& json) {
  return readFields<PrescriptionItem>(json, kPrescriptionItemFields);
}

std::string PrescriptionItem::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

namespace {

const auto kRxPrescriptionFields = std::tuple{
    jsonField("id", &RxPrescription::id, pr::integer),
    jsonField("customer_id", &RxPrescription::customerId, pr::optInteger),
    jsonField("patient_name", &RxPrescription::patientName, pr::text),
    jsonField("member_number", &RxPrescription::memberNumber, pr::text),
    jsonField("prescriber_name", &RxPrescription::prescriberName, pr::text),
    jsonField("insurer", &RxPrescription::insurer, pr::optInteger),
    jsonField("insurer_name", &RxPrescription::insurerName, pr::text),
    jsonField("issued_on", &RxPrescription::issuedOn, pr::time),
    jsonField("status", &RxPrescription::status, pr::choice<PrescriptionStatus>),
    jsonField("billing_status", &RxPrescription::billingStatus, pr::text),
    jsonField("related_order_id", &RxPrescription::relatedOrderId, pr::optInteger),
    jsonField("related_order_number", &RxPrescription::relatedOrderNumber, pr::text),
    jsonField("total_amount", &RxPrescription::totalAmount, pr::number),
    jsonField("insurer_covered_amount", &RxPrescription::insurerCoveredAmount, pr::number),
    jsonField("patient_payable_amount", &RxPrescription::patientPayableAmount, pr::number),
    jsonField("patient_paid_amount", &RxPrescription::patientPaidAmount, pr::number),
    jsonField("reference_number", &RxPrescription::referenceNumber, pr::optText),
    jsonField("refills_authorized", &RxPrescription::refillsAuthorized, pr::integer),
    jsonField("refills_remaining", &RxPrescription::refillsRemaining, pr::integer),
    jsonField("items", &RxPrescription::items, pr::records<PrescriptionItem>),
    jsonField("claims", &RxPrescription::claims, pr::records<InsuranceClaim>),
};

}  // namespace

RxPrescription RxPrescription::fromJson(const nlohmann::json& json) {
  return readFields<RxPrescription>(json, kRxPrescriptionFields);
}

bool RxPrescription::isBilled() const {
  return relatedOrderId.has_value() || billingStatus == "billed" || billingStatus == "paid" ||
         billingStatus == "partially_paid";
}

std::string RxPrescription::billingStatusDisplay() const {
  if (auto known = BillingStatus::kTable.find(billingStatus)) return std::string(BillingStatus::kTable.label(*known));
  return billingStatus;
}

namespace {

const auto kPriorAuthorizationFields = std::tuple{
    jsonField("id", &PriorAuthorization::id, pr::integer),
    jsonField("prescription", &PriorAuthorization::prescription, pr::integer),
    jsonField("insurer_name", &PriorAuthorization::insurerName, pr::text),
    jsonField("drug_name", &PriorAuthorization::drugName, pr::text),
    jsonField("auth_number", &PriorAuthorization::authNumber, pr::text),
    jsonField("status", &PriorAuthorization::status, pr::choice<AuthStatus>),
    jsonField("offline_pending", &PriorAuthorization::waitingToSync, pr::flag),
};

}  // namespace

PriorAuthorization PriorAuthorization::fromJson(const nlohmann::json& json) {
  return readFields<PriorAuthorization>(json, kPriorAuthorizationFields);
}

namespace {

const auto kRefillRequestFields = std::tuple{
    jsonField("id", &RefillRequest::id, pr::integer),
    jsonField("prescription", &RefillRequest::prescription, pr::integer),
    jsonField("prescription_reference", &RefillRequest::prescriptionReference, pr::text),
    jsonField("patient_name", &RefillRequest::patientName, pr::text),
    jsonField("requested_quantity", &RefillRequest::requestedQuantity, pr::number),
    jsonField("requested_by", &RefillRequest::requestedBy, pr::text),
    jsonField("status", &RefillRequest::status, pr::choice<RefillStatus>),
};

}  // namespace

RefillRequest RefillRequest::fromJson(const nlohmann::json& json) {
  return readFields<RefillRequest>(json, kRefillRequestFields);
}

namespace {

const auto kControlledSubstanceLogFields = std::tuple{
    jsonField("id", &ControlledSubstanceLog::id, pr::integer),
    jsonField("drug", &ControlledSubstanceLog::drug, pr::integer),
    jsonField("drug_name", &ControlledSubstanceLog::drugName, pr::text),
    jsonField("transaction_type", &ControlledSubstanceLog::transactionTypeText, pr::text),
    jsonField("transaction_type", &ControlledSubstanceLog::transactionType, pr::choice<ControlledTransactionType>),
    jsonField("quantity", &ControlledSubstanceLog::quantity, pr::number),
    jsonField("patient_name", &ControlledSubstanceLog::patientName, pr::text),
    jsonField("created_at", &ControlledSubstanceLog::createdAtGiven, pr::timeGiven),
    jsonField("created_at", &ControlledSubstanceLog::createdAt, pr::time),
};

}  // namespace

ControlledSubstanceLog ControlledSubstanceLog::fromJson(const nlohmann::json& json) {
  return readFields<ControlledSubstanceLog>(json, kControlledSubstanceLogFields);
}

bool ControlledSubstanceLog::transactionTypeKnown() const {
  return ControlledTransactionType::kTable.find(transactionTypeText).has_value();
}

std::string ControlledSubstanceLog::transactionTypeDisplay() const {
  if (transactionTypeKnown()) return std::string(transactionType.label());
  return transactionTypeText.empty() ? "-" : transactionTypeText;
}

namespace {

const auto kDispensaryLogFields = std::tuple{
    jsonField("id", &DispensaryLog::id, pr::integer),
    jsonField("patient_name", &DispensaryLog::patientName, pr::text),
    jsonField("drug", &DispensaryLog::drug, pr::integer),
    jsonField("drug_name", &DispensaryLog::drugName, pr::text),
    jsonField("brand_name", &DispensaryLog::brandName, pr::text),
    jsonField("batch_number", &DispensaryLog::batchNumber, pr::optText),
    jsonField("quantity_dispensed", &DispensaryLog::quantityDispensed, pr::number),
    jsonField("unit", &DispensaryLog::unit, pr::text),
    jsonField("created_at", &DispensaryLog::createdAtGiven, pr::timeGiven),
    jsonField("created_at", &DispensaryLog::createdAt, pr::time),
};

}  // namespace

DispensaryLog DispensaryLog::fromJson(const nlohmann::json& json) {
  return readFields<DispensaryLog>(json, kDispensaryLogFields);
}

std::string DispensaryLog::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

namespace {

const auto kPharmacyDashboardFields = std::tuple{
    jsonField("drug_count", &PharmacyDashboard::drugCount, pr::integer),
    jsonField("service_count", &PharmacyDashboard::serviceCount, pr::integer),
    jsonField("insurer_count", &PharmacyDashboard::insurerCount, pr::integer),
    jsonField("facility_count", &PharmacyDashboard::facilityCount, pr::integer),
    jsonField("active_price_agreement_count", &PharmacyDashboard::activePriceAgreementCount, pr::integer),
    jsonField("controlled_drug_count", &PharmacyDashboard::controlledDrugCount, pr::integer),
    jsonField("open_prescription_count", &PharmacyDashboard::openPrescriptionCount, pr::integer),
    jsonField("pending_prescription_count", &PharmacyDashboard::pendingPrescriptionCount, pr::integer),
    jsonField("dispensed_today_count", &PharmacyDashboard::dispensedTodayCount, pr::integer),
    jsonField("expiring_batch_count", &PharmacyDashboard::expiringBatchCount, pr::integer),
    jsonField("stock_on_hand", &PharmacyDashboard::stockOnHand, pr::number),
    jsonField("pending_claims", &PharmacyDashboard::pendingClaims, pr::integer),
    jsonField("approved_claims", &PharmacyDashboard::approvedClaims, pr::integer),
    jsonField("pending_auth_count", &PharmacyDashboard::pendingAuthCount, pr::integer),
    jsonField("insurer_balances", &PharmacyDashboard::insurerBalances, pr::objects),
    jsonField("monthly_dispenses", &PharmacyDashboard::monthlyDispenses, pr::objects),
    jsonField("revenue_split_30d", &PharmacyDashboard::revenueSplit30d, pr::object),
    jsonField("expiring_batches", &PharmacyDashboard::expiringBatches, pr::records<DrugBatch>),
    jsonField("recent_dispenses", &PharmacyDashboard::recentDispenses, pr::records<DispensaryLog>),
};

}  // namespace

PharmacyDashboard PharmacyDashboard::fromJson(const nlohmann::json& json) {
  return readFields<PharmacyDashboard>(json, kPharmacyDashboardFields);
}

namespace {

const auto kPatientServiceRecordFields = std::tuple{
    jsonField("id", &PatientServiceRecord::id, pr::integer),
    jsonField("service", &PatientServiceRecord::service, pr::integer),
    jsonField("service_name", &PatientServiceRecord::serviceName, pr::text),
    jsonField("customer_id", &PatientServiceRecord::customerId, pr::optInteger),
    jsonField("patient_name", &PatientServiceRecord::patientName, pr::text),
    jsonField("line_total", &PatientServiceRecord::lineTotal, pr::number),
    jsonField("status", &PatientServiceRecord::status, pr::choice<ServiceStatus>),
};

}  // namespace

PatientServiceRecord PatientServiceRecord::fromJson(const nlohmann::json& json) {
  return readFields<PatientServiceRecord>(json, kPatientServiceRecordFields);
}

namespace {

const auto kPharmacyPatientHistoryFields = std::tuple{
    jsonField("customer_id", &PharmacyPatientHistory::customerId, pr::optInteger),
    jsonField("patient_name", &PharmacyPatientHistory::patientName, pr::text),
    jsonField("prescriptions", &PharmacyPatientHistory::prescriptions, pr::records<RxPrescription>),
    jsonField("dispenses", &PharmacyPatientHistory::dispenses, pr::records<DispensaryLog>),
    jsonField("services", &PharmacyPatientHistory::services, pr::records<PatientServiceRecord>),
    jsonField("claims", &PharmacyPatientHistory::claims, pr::records<InsuranceClaim>),
};

}  // namespace

PharmacyPatientHistory PharmacyPatientHistory::fromJson(const nlohmann::json& json) {
  return readFields<PharmacyPatientHistory>(json, kPharmacyPatientHistoryFields);
}

// ---- Hashes -----------------------------------------------------------------------------------------

std::size_t hashValue(const DrugProfile& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const DrugBatch& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const InsurerDrugPrice& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const CustomerInsurer& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const Prescriber& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const InsuranceClaim& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const PrescriptionItem& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const RxPrescription& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const PriorAuthorization& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const RefillRequest& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const ControlledSubstanceLog& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const DispensaryLog& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const PharmacyDashboard& record) { return pharmacy_read::hashOfTuple(record.identity()); }
std::size_t hashValue(const PatientServiceRecord& record) {
  return pharmacy_read::hashOfTuple(record.identity());
}
