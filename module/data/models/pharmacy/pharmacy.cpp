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

const auto kDrugProfileFields = std::tuple{TAVRIN_DRUG_PROFILE_FIELDS(TAVRIN_RECORD_FIELD, DrugProfile)};

}  // namespace

DrugProfile DrugProfile::fromJson(const nlohmann::json& json) {
  return readFields<DrugProfile>(json, kDrugProfileFields);
}

std::string DrugProfile::displayName() const { return pharmacy_read::brandedName(brandName, genericName); }

namespace {

const auto kDrugBatchFields = std::tuple{TAVRIN_DRUG_BATCH_FIELDS(TAVRIN_RECORD_FIELD, DrugBatch)};

}  // namespace

DrugBatch DrugBatch::fromJson(const nlohmann::json& json) { return readFields<DrugBatch>(json, kDrugBatchFields); }

std::string DrugBatch::storageLabel() const {
  if (!stockLocationPath.empty()) return stockLocationPath;
  if (!stockLocationName.empty()) return pharmacy_read::codedName(stockLocationCode, stockLocationName);
  if (!warehouseName.empty()) return pharmacy_read::codedName(warehouseCode, warehouseName);
  return location;
}

namespace {

const auto kInsurerFields = std::tuple{TAVRIN_INSURER_FIELDS(TAVRIN_RECORD_FIELD, Insurer)};

}  // namespace

Insurer Insurer::fromJson(const nlohmann::json& json) { return readFields<Insurer>(json, kInsurerFields); }

namespace {

const auto kInsurerDrugPriceFields = std::tuple{TAVRIN_INSURER_DRUG_PRICE_FIELDS(TAVRIN_RECORD_FIELD, InsurerDrugPrice)};

}  // namespace

InsurerDrugPrice InsurerDrugPrice::fromJson(const nlohmann::json& json) {
  return readFields<InsurerDrugPrice>(json, kInsurerDrugPriceFields);
}

std::string DrugBatch::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

std::string InsurerDrugPrice::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

namespace {

const auto kCustomerInsurerFields = std::tuple{TAVRIN_CUSTOMER_INSURER_FIELDS(TAVRIN_RECORD_FIELD, CustomerInsurer)};

}  // namespace

CustomerInsurer CustomerInsurer::fromJson(const nlohmann::json& json) {
  return readFields<CustomerInsurer>(json, kCustomerInsurerFields);
}

namespace {

const auto kPrescriberFields = std::tuple{TAVRIN_PRESCRIBER_FIELDS(TAVRIN_RECORD_FIELD, Prescriber)};

}  // namespace

Prescriber Prescriber::fromJson(const nlohmann::json& json) { return readFields<Prescriber>(json, kPrescriberFields); }

std::string Prescriber::fullName() const {
  const std::string title = prescriberType == "doctor" ? "Dr." : "";
  return std::string(trimView(title + " " + firstName + " " + lastName));
}

namespace {

const auto kFacilityFields = std::tuple{TAVRIN_FACILITY_FIELDS(TAVRIN_RECORD_FIELD, Facility)};

}  // namespace

Facility Facility::fromJson(const nlohmann::json& json) { return readFields<Facility>(json, kFacilityFields); }

namespace {

const auto kEmployerFields = std::tuple{TAVRIN_EMPLOYER_FIELDS(TAVRIN_RECORD_FIELD, Employer)};

}  // namespace

Employer Employer::fromJson(const nlohmann::json& json) { return readFields<Employer>(json, kEmployerFields); }

namespace {

const auto kPharmacyServiceFields = std::tuple{TAVRIN_PHARMACY_SERVICE_FIELDS(TAVRIN_RECORD_FIELD, PharmacyService)};

}  // namespace

PharmacyService PharmacyService::fromJson(const nlohmann::json& json) {
  return readFields<PharmacyService>(json, kPharmacyServiceFields);
}

// ---- Daily records ----------------------------------------------------------------------------------

namespace {

const auto kInsuranceClaimFields = std::tuple{TAVRIN_INSURANCE_CLAIM_FIELDS(TAVRIN_RECORD_FIELD, InsuranceClaim)};

}  // namespace

InsuranceClaim InsuranceClaim::fromJson(const nlohmann::json& json) {
  return readFields<InsuranceClaim>(json, kInsuranceClaimFields);
}

namespace {

const auto kPrescriptionItemFields = std::tuple{TAVRIN_PRESCRIPTION_ITEM_FIELDS(TAVRIN_RECORD_FIELD, PrescriptionItem)};

}  // namespace

PrescriptionItem PrescriptionItem::fromJson(const nlohmann::json& json) {
  return readFields<PrescriptionItem>(json, kPrescriptionItemFields);
}

std::string PrescriptionItem::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

namespace {

const auto kRxPrescriptionFields = std::tuple{TAVRIN_RX_PRESCRIPTION_FIELDS(TAVRIN_RECORD_FIELD, RxPrescription)};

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

const auto kPriorAuthorizationFields = std::tuple{TAVRIN_PRIOR_AUTHORIZATION_FIELDS(TAVRIN_RECORD_FIELD, PriorAuthorization)};

}  // namespace

PriorAuthorization PriorAuthorization::fromJson(const nlohmann::json& json) {
  return readFields<PriorAuthorization>(json, kPriorAuthorizationFields);
}

namespace {

const auto kRefillRequestFields = std::tuple{TAVRIN_REFILL_REQUEST_FIELDS(TAVRIN_RECORD_FIELD, RefillRequest)};

}  // namespace

RefillRequest RefillRequest::fromJson(const nlohmann::json& json) {
  return readFields<RefillRequest>(json, kRefillRequestFields);
}

namespace {

const auto kControlledSubstanceLogFields = std::tuple{TAVRIN_CONTROLLED_SUBSTANCE_LOG_FIELDS(TAVRIN_RECORD_FIELD, ControlledSubstanceLog)};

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

const auto kDispensaryLogFields = std::tuple{TAVRIN_DISPENSARY_LOG_FIELDS(TAVRIN_RECORD_FIELD, DispensaryLog)};

}  // namespace

DispensaryLog DispensaryLog::fromJson(const nlohmann::json& json) {
  return readFields<DispensaryLog>(json, kDispensaryLogFields);
}

std::string DispensaryLog::medicineName() const { return pharmacy_read::brandedName(brandName, drugName); }

namespace {

const auto kPharmacyDashboardFields = std::tuple{TAVRIN_PHARMACY_DASHBOARD_FIELDS(TAVRIN_RECORD_FIELD, PharmacyDashboard)};

}  // namespace

PharmacyDashboard PharmacyDashboard::fromJson(const nlohmann::json& json) {
  return readFields<PharmacyDashboard>(json, kPharmacyDashboardFields);
}

namespace {

const auto kPatientServiceRecordFields = std::tuple{TAVRIN_PATIENT_SERVICE_RECORD_FIELDS(TAVRIN_RECORD_FIELD, PatientServiceRecord)};

}  // namespace

PatientServiceRecord PatientServiceRecord::fromJson(const nlohmann::json& json) {
  return readFields<PatientServiceRecord>(json, kPatientServiceRecordFields);
}

namespace {

const auto kPharmacyPatientHistoryFields = std::tuple{TAVRIN_PHARMACY_PATIENT_HISTORY_FIELDS(TAVRIN_RECORD_FIELD, PharmacyPatientHistory)};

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
