#include "data/models/pharmacy/pharmacy.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "state/hashing.hpp"

namespace {

// The readers of every pharmacy record. They are stricter than the module's shared readers (see the
// header) and never fail: a value of an unexpected kind gives the field's default.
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

// Only the boolean true is true.
bool toFlag(const json& value) { return value.is_boolean() && value.get<bool>(); }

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

// A nested object, or an empty object for any other value.
json toMap(const json& value) { return value.is_object() ? value : json::object(); }

// A view of one record's object, by the kinds of field the records have. Anything but an object reads
// as an empty object.
class PharmacyFields {
 public:
  explicit PharmacyFields(const json& object) : object_(object) {}

  const json& at(std::string_view key) const { return jsonMember(object_, key); }
  bool given(std::string_view key) const { return !at(key).is_null(); }

  std::int64_t integer(std::string_view key) const { return toInt(at(key)); }
  std::optional<std::int64_t> optInteger(std::string_view key) const {
    return given(key) ? std::optional<std::int64_t>(toInt(at(key))) : std::nullopt;
  }
  double number(std::string_view key) const { return toDouble(at(key)); }
  std::optional<double> optNumber(std::string_view key) const {
    return given(key) ? std::optional<double>(toDouble(at(key))) : std::nullopt;
  }
  std::string text(std::string_view key) const { return toText(at(key)); }
  std::string textOr(std::string_view key, std::string_view whenEmpty) const {
    std::string value = text(key);
    return value.empty() ? std::string(whenEmpty) : value;
  }
  std::optional<std::string> optText(std::string_view key) const { return toOptText(at(key)); }
  bool flag(std::string_view key) const { return toFlag(at(key)); }
  Timestamp time(std::string_view key) const { return toDateTime(at(key)); }
  std::optional<Timestamp> optTime(std::string_view key) const { return toNullableDateTime(at(key)); }

  template <typename Enumeration>
  auto choice(std::string_view key) const {
    return Enumeration::fromValue(text(key));
  }

  // The elements of a list that are objects, each read by `Record::fromJson`, in order; anything but a
  // list gives an empty list.
  template <typename Record>
  std::vector<Record> records(std::string_view key) const {
    std::vector<Record> out;
    forEachObject(at(key), [&](const json& element) { out.push_back(Record::fromJson(element)); });
    return out;
  }
  // The elements of a list that are objects, copied, in order.
  std::vector<json> objects(std::string_view key) const {
    std::vector<json> out;
    forEachObject(at(key), [&](const json& element) { out.push_back(element); });
    return out;
  }
  json object(std::string_view key) const { return toMap(at(key)); }

 private:
  template <typename Visit>
  static void forEachObject(const json& list, Visit&& visit) {
    if (!list.is_array()) return;
    for (const json& element : list) {
      if (element.is_object()) visit(element);
    }
  }

  const json& object_;
};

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

using pharmacy_read::PharmacyFields;

}  // namespace

// ---- Master records ---------------------------------------------------------------------------------

DrugProfile DrugProfile::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  DrugProfile r;
  r.id = f.integer("id");
  r.productId = f.integer("product_id");
  r.genericName = f.text("generic_name");
  r.brandName = f.text("brand_name");
  r.strength = f.text("strength");
  r.dosageForm = f.choice<DosageForm>("dosage_form");
  r.dispensingUomName = f.text("dispensing_uom_name");
  r.defaultDosageInstructions = f.text("default_dosage_instructions");
  r.requiresPrescription = f.flag("requires_prescription");
  r.controlledSubstance = f.flag("controlled_substance");
  const nlohmann::json& controlled = f.at("controlled_substance");
  r.knownNotControlled = controlled.is_boolean() && !controlled.get<bool>();
  r.controlledSchedule = f.choice<ControlledSchedule>("controlled_schedule");
  r.requiresPriorAuthorization = f.flag("requires_prior_authorization");
  r.storageConditions = f.text("storage_conditions");
  r.requiresRefrigeration = f.flag("requires_refrigeration");
  r.manufacturer = f.text("manufacturer");
  r.isActive = f.flag("is_active");
  r.isMarketed = f.flag("is_marketed");
  r.notes = f.text("notes");
  r.sideEffects = f.text("side_effects");
  r.contraindications = f.text("contraindications");
  r.stockOnHand = f.number("stock_on_hand");
  r.expiringBatchCount = f.integer("expiring_batch_count");
  r.currentSellingPrice = f.optNumber("current_selling_price");
  return r;
}

std::string DrugProfile::displayName() const { return pharmacy_read::brandedName(brandName, genericName); }

DrugBatch DrugBatch::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  DrugBatch r;
  r.id = f.integer("id");
  r.drug = f.integer("drug");
  r.drugName = f.text("drug_name");
  r.brandName = f.text("brand_name");
  r.batchNumber = f.text("batch_number");
  r.expiryDate = f.time("expiry_date");
  r.quantityOnHand = f.number("quantity_on_hand");
  r.unit = f.text("unit");
  r.supplierName = f.text("supplier_name");
  r.warehouseName = f.text("warehouse_name");
  r.warehouseCode = f.text("warehouse_code");
  r.stockLocationName = f.text("stock_location_name");
  r.stockLocationCode = f.text("stock_location_code");
  r.stockLocationPath = f.text("stock_location_path");
  r.location = f.text("location");
  r.status = f.choice<BatchStatus>("status");
  r.isActive = f.flag("is_active");
  r.daysToExpiry = f.integer("days_to_expiry");
  r.availableQuantity = f.number("available_quantity");
  r.isExpired = f.flag("is_expired");
  r.isLowStock = f.flag("is_low_stock");
  return r;
}

std::string DrugBatch::storageLabel() const {
  if (!stockLocationPath.empty()) return stockLocationPath;
  if (!stockLocationName.empty()) return pharmacy_read::codedName(stockLocationCode, stockLocationName);
  if (!warehouseName.empty()) return pharmacy_read::codedName(warehouseCode, warehouseName);
  return location;
}

Insurer Insurer::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  Insurer r;
  r.id = f.integer("id");
  r.name = f.text("name");
  r.code = f.text("code");
  r.schemeName = f.text("scheme_name");
  r.payerType = f.choice<PayerType>("payer_type");
  r.phone = f.text("phone");
  r.billingEmail = f.text("billing_email");
  r.claimSubmissionDeadlineDays = f.integer("claim_submission_deadline_days");
  r.claimReimbursementDays = f.integer("claim_reimbursement_days");
  r.requiresPriorAuthorization = f.flag("requires_prior_authorization");
  r.defaultCoveragePercent = f.number("default_coverage_percent");
  r.creditLimit = f.number("credit_limit");
  r.notes = f.text("notes");
  r.isActive = f.flag("is_active");
  r.drugPriceCount = f.integer("drug_price_count");
  r.outstandingClaimsTotal = f.number("outstanding_claims_total");
  return r;
}

InsurerDrugPrice InsurerDrugPrice::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  InsurerDrugPrice r;
  r.id = f.integer("id");
  r.insurer = f.integer("insurer");
  r.insurerName = f.text("insurer_name");
  r.drug = f.integer("drug");
  r.drugName = f.text("drug_name");
  r.brandName = f.text("brand_name");
  r.productId = f.integer("product_id");
  r.agreedPrice = f.number("agreed_price");
  r.coveragePercent = f.optNumber("coverage_percent");
  r.effectiveCoveragePercent = f.number("effective_coverage_percent");
  r.effectiveFrom = f.time("effective_from");
  r.isActive = f.flag("is_active");
  r.isCurrent = f.flag("is_current");
  return r;
}

std::string DrugBatch::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

std::string InsurerDrugPrice::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

CustomerInsurer CustomerInsurer::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  CustomerInsurer r;
  r.id = f.integer("id");
  r.customerId = f.integer("customer_id");
  r.insurer = f.integer("insurer");
  r.memberNumber = f.text("member_number");
  r.groupNumber = f.text("group_number");
  r.isPrimary = f.flag("is_primary");
  r.verificationStatus = f.textOr("verification_status", "unknown");
  r.verificationStatusDisplay = f.textOr("verification_status_display", "Not Checked");
  r.lastVerifiedAt = f.optTime("last_verified_at");
  r.verificationMethod = f.text("verification_method");
  r.verificationReference = f.text("verification_reference");
  const nlohmann::json& stale = f.at("verification_is_stale");
  r.verificationIsStale = !(stale.is_boolean() && !stale.get<bool>());
  r.isActive = f.flag("is_active");
  return r;
}

Prescriber Prescriber::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  Prescriber r;
  r.id = f.integer("id");
  r.firstName = f.text("first_name");
  r.lastName = f.text("last_name");
  r.prescriberType = f.text("prescriber_type");
  r.prescriberTypeDisplay = f.text("prescriber_type_display");
  r.primaryFacility = f.optInteger("primary_facility");
  r.primaryFacilityName = f.optText("primary_facility_name");
  r.licenseNumber = f.text("license_number");
  r.deaNumber = f.text("dea_number");
  r.npiNumber = f.text("npi_number");
  r.phone = f.text("phone");
  r.isActive = f.flag("is_active");
  return r;
}

std::string Prescriber::fullName() const {
  const std::string title = prescriberType == "doctor" ? "Dr." : "";
  return std::string(trimView(title + " " + firstName + " " + lastName));
}

Facility Facility::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  Facility r;
  r.id = f.integer("id");
  r.name = f.text("name");
  r.code = f.text("code");
  r.facilityTypeDisplay = f.text("facility_type_display");
  r.phone = f.text("phone");
  r.isActive = f.flag("is_active");
  r.prescriberCount = f.integer("prescriber_count");
  return r;
}

Employer Employer::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  Employer r;
  r.id = f.integer("id");
  r.name = f.text("name");
  r.groupNumber = f.text("group_number");
  r.contactPerson = f.text("contact_person");
  r.isActive = f.flag("is_active");
  return r;
}

PharmacyService PharmacyService::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  PharmacyService r;
  r.id = f.integer("id");
  r.name = f.text("name");
  r.code = f.text("code");
  r.productId = f.optInteger("product_id");
  r.isActive = f.flag("is_active");
  return r;
}

// ---- Daily records ----------------------------------------------------------------------------------

InsuranceClaim InsuranceClaim::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  InsuranceClaim r;
  r.id = f.integer("id");
  r.prescription = f.integer("prescription");
  r.prescriptionReference = f.text("prescription_reference");
  r.patientName = f.text("patient_name");
  r.insurerName = f.text("insurer_name");
  r.claimNumber = f.text("claim_number");
  r.insurerClaimNumber = f.text("insurer_claim_number");
  r.amountClaimed = f.number("amount_claimed");
  r.amountApproved = f.optNumber("amount_approved");
  r.amountPaid = f.number("amount_paid");
  r.patientResponsibility = f.number("patient_responsibility");
  r.submissionDate = f.time("submission_date");
  r.paymentDate = f.optTime("payment_date");
  r.expectedPaymentDate = f.optTime("expected_payment_date");
  r.status = f.choice<ClaimStatus>("status");
  r.rejectionReason = f.text("rejection_reason");
  r.appealReason = f.text("appeal_reason");
  r.submittedVia = f.text("submitted_via");
  r.paymentReference = f.text("payment_reference");
  r.notes = f.text("notes");
  r.isFullyPaid = f.flag("is_fully_paid");
  r.outstandingAmount = f.number("outstanding_amount");
  return r;
}

PrescriptionItem PrescriptionItem::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  const PharmacyFields detail(f.at("drug_detail"));  // anything but an object reads as an empty one
  PrescriptionItem r;
  r.id = f.integer("id");
  r.drug = f.integer("drug");
  r.productId = f.given("product_id") ? f.optInteger("product_id") : detail.optInteger("product_id");
  r.drugName = f.text("drug_name");
  if (r.drugName.empty()) r.drugName = detail.text("generic_name");
  r.brandName = f.text("brand_name");
  if (r.brandName.empty()) r.brandName = detail.text("brand_name");
  r.quantityPrescribed = f.number("quantity_prescribed");
  r.quantityDispensed = f.number("quantity_dispensed");
  r.remainingQuantity = f.number("remaining_quantity");
  r.waitingDispensed = f.number("offline_pending_dispensed");
  r.unit = f.text("unit");
  r.diagnosisCode = f.text("diagnosis_code");
  r.diagnosisDescription = f.text("diagnosis_description");
  r.lineTotal = f.number("line_total");
  r.insurerCoveredTotal = f.number("insurer_covered_total");
  r.patientPayableTotal = f.number("patient_payable_total");
  return r;
}

std::string PrescriptionItem::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

RxPrescription RxPrescription::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  RxPrescription r;
  r.id = f.integer("id");
  r.customerId = f.optInteger("customer_id");
  r.patientName = f.text("patient_name");
  r.memberNumber = f.text("member_number");
  r.prescriberName = f.text("prescriber_name");
  r.insurer = f.optInteger("insurer");
  r.insurerName = f.text("insurer_name");
  r.issuedOn = f.time("issued_on");
  r.status = f.choice<PrescriptionStatus>("status");
  r.billingStatus = f.text("billing_status");
  r.relatedOrderId = f.optInteger("related_order_id");
  r.relatedOrderNumber = f.text("related_order_number");
  r.totalAmount = f.number("total_amount");
  r.insurerCoveredAmount = f.number("insurer_covered_amount");
  r.patientPayableAmount = f.number("patient_payable_amount");
  r.patientPaidAmount = f.number("patient_paid_amount");
  r.referenceNumber = f.optText("reference_number");
  r.refillsAuthorized = f.integer("refills_authorized");
  r.refillsRemaining = f.integer("refills_remaining");
  r.items = f.records<PrescriptionItem>("items");
  r.claims = f.records<InsuranceClaim>("claims");
  return r;
}

bool RxPrescription::isBilled() const {
  return relatedOrderId.has_value() || billingStatus == "billed" || billingStatus == "paid" ||
         billingStatus == "partially_paid";
}

std::string RxPrescription::billingStatusDisplay() const {
  if (auto known = BillingStatus::kTable.find(billingStatus)) return std::string(BillingStatus::kTable.label(*known));
  return billingStatus;
}

PriorAuthorization PriorAuthorization::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  PriorAuthorization r;
  r.id = f.integer("id");
  r.prescription = f.integer("prescription");
  r.insurerName = f.text("insurer_name");
  r.drugName = f.text("drug_name");
  r.authNumber = f.text("auth_number");
  r.status = f.choice<AuthStatus>("status");
  r.waitingToSync = json.is_object() && json.value("offline_pending", nlohmann::json()) == nlohmann::json(true);
  return r;
}

RefillRequest RefillRequest::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  RefillRequest r;
  r.id = f.integer("id");
  r.prescription = f.integer("prescription");
  r.prescriptionReference = f.text("prescription_reference");
  r.patientName = f.text("patient_name");
  r.requestedQuantity = f.number("requested_quantity");
  r.requestedBy = f.text("requested_by");
  r.status = f.choice<RefillStatus>("status");
  return r;
}

ControlledSubstanceLog ControlledSubstanceLog::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  ControlledSubstanceLog r;
  r.id = f.integer("id");
  r.drug = f.integer("drug");
  r.drugName = f.text("drug_name");
  r.transactionTypeText = f.text("transaction_type");
  r.transactionType = ControlledTransactionType::fromValue(r.transactionTypeText);
  r.quantity = f.number("quantity");
  r.patientName = f.text("patient_name");
  const std::optional<Timestamp> created = f.optTime("created_at");
  r.createdAtGiven = created.has_value();
  r.createdAt = created.value_or(currentTimestamp());
  return r;
}

bool ControlledSubstanceLog::transactionTypeKnown() const {
  return ControlledTransactionType::kTable.find(transactionTypeText).has_value();
}

std::string ControlledSubstanceLog::transactionTypeDisplay() const {
  if (transactionTypeKnown()) return std::string(transactionType.label());
  return transactionTypeText.empty() ? "-" : transactionTypeText;
}

DispensaryLog DispensaryLog::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  DispensaryLog r;
  r.id = f.integer("id");
  r.patientName = f.text("patient_name");
  r.drug = f.integer("drug");
  r.drugName = f.text("drug_name");
  r.brandName = f.text("brand_name");
  r.batchNumber = f.optText("batch_number");
  r.quantityDispensed = f.number("quantity_dispensed");
  r.unit = f.text("unit");
  const std::optional<Timestamp> created = f.optTime("created_at");
  r.createdAtGiven = created.has_value();
  r.createdAt = created.value_or(currentTimestamp());
  return r;
}

std::string DispensaryLog::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

PharmacyDashboard PharmacyDashboard::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  PharmacyDashboard r;
  r.drugCount = f.integer("drug_count");
  r.serviceCount = f.integer("service_count");
  r.insurerCount = f.integer("insurer_count");
  r.facilityCount = f.integer("facility_count");
  r.activePriceAgreementCount = f.integer("active_price_agreement_count");
  r.controlledDrugCount = f.integer("controlled_drug_count");
  r.openPrescriptionCount = f.integer("open_prescription_count");
  r.pendingPrescriptionCount = f.integer("pending_prescription_count");
  r.dispensedTodayCount = f.integer("dispensed_today_count");
  r.expiringBatchCount = f.integer("expiring_batch_count");
  r.stockOnHand = f.number("stock_on_hand");
  r.pendingClaims = f.integer("pending_claims");
  r.approvedClaims = f.integer("approved_claims");
  r.pendingAuthCount = f.integer("pending_auth_count");
  r.insurerBalances = f.objects("insurer_balances");
  r.monthlyDispenses = f.objects("monthly_dispenses");
  r.revenueSplit30d = f.object("revenue_split_30d");
  r.expiringBatches = f.records<DrugBatch>("expiring_batches");
  r.recentDispenses = f.records<DispensaryLog>("recent_dispenses");
  return r;
}

PatientServiceRecord PatientServiceRecord::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  PatientServiceRecord r;
  r.id = f.integer("id");
  r.service = f.integer("service");
  r.serviceName = f.text("service_name");
  r.customerId = f.optInteger("customer_id");
  r.patientName = f.text("patient_name");
  r.lineTotal = f.number("line_total");
  r.status = f.choice<ServiceStatus>("status");
  return r;
}

PharmacyPatientHistory PharmacyPatientHistory::fromJson(const nlohmann::json& json) {
  const PharmacyFields f(json);
  PharmacyPatientHistory r;
  r.customerId = f.optInteger("customer_id");
  r.patientName = f.text("patient_name");
  r.prescriptions = f.records<RxPrescription>("prescriptions");
  r.dispenses = f.records<DispensaryLog>("dispenses");
  r.services = f.records<PatientServiceRecord>("services");
  r.claims = f.records<InsuranceClaim>("claims");
  return r;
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
