#include "data/models/customers/customer.hpp"

#include <algorithm>
#include <cstdio>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_optional.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr FlagRule kCustomerFlag{.numbers = FlagRule::Numbers::nonZero, .textTrue = true, .textOne = true};

// The reading rules shared by every customer record.
class Reader {
 public:
  explicit Reader(const json& object) : fields_(object) {}

  const json& value(std::string_view key) const { return fields_.value(key); }
  bool has(std::string_view key) const { return fields_.has(key); }

  std::string text(std::string_view key) const { return textOf(value(key)); }
  std::optional<std::string> strictText(std::string_view key) const { return fields_.strictOptText(key); }
  std::optional<std::int64_t> optInt(std::string_view key) const {
    const json& v = value(key);
    if (v.is_boolean()) return std::nullopt;
    return json_value::integer(v);
  }
  std::int64_t integer(std::string_view key) const { return optInt(key).value_or(0); }
  double number(std::string_view key) const {
    const json& v = value(key);
    if (v.is_boolean()) return 0;
    return json_value::number(v).value_or(0);
  }
  bool flag(std::string_view key) const { return json_value::isTrue(value(key), kCustomerFlag); }
  Timestamp time(std::string_view key) const { return optTime(key).value_or(wallClockNow()); }
  std::optional<Timestamp> optTime(std::string_view key) const { return json_value::timestamp(value(key)); }
  std::vector<std::string> textList(std::string_view key) const {
    const json& v = value(key);
    std::vector<std::string> texts;
    if (v.is_array()) {
      for (const auto& item : v) texts.push_back(textOf(item));
    } else if (v.is_string() && !trimView(v.get_ref<const std::string&>()).empty()) {
      const std::string& whole = v.get_ref<const std::string&>();
      std::size_t start = 0;
      while (true) {
        const auto comma = whole.find(',', start);
        texts.push_back(trimText(whole.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    return texts;
  }
  json map(std::string_view key) const {
    const json& v = value(key);
    return v.is_object() ? v : json::object();
  }
  template <typename Table>
  auto enumeration(const Table& table, std::string_view key) const {
    return enumFromValue(table, text(key));
  }
  template <typename Record>
  std::vector<Record> records(std::string_view key) const {
    std::vector<Record> list;
    const json& v = value(key);
    if (!v.is_array()) return list;
    for (const auto& element : v) {
      if (element.is_object()) list.push_back(Record::fromJson(element));
    }
    return list;
  }

  static std::string textOf(const json& v) {
    if (v.is_null()) return {};
    if (auto scalar = json_value::text(v)) return *scalar;
    return v.dump();
  }

 private:
  JsonFields fields_;
};

void putNotEmpty(ordered_json& out, const char* key, const std::optional<std::string>& value) {
  if (value && !value->empty()) out[key] = *value;
}

std::string upperFirst(std::string_view word) {
  std::string first = firstCharacters(word, 1);
  for (char& c : first) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return first;
}

template <typename Table, typename E>
std::string qualified(const char* name, const Table& table, E value) {
  // The member name as declared: the wire value in lower camel case.
  std::string member;
  bool upper = false;
  for (char c : table.wire(value)) {
    if (c == '_') {
      upper = true;
      continue;
    }
    member += upper ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return std::string(name) + "." + member;
}

struct LocalDay {
  int year = 0;
  int month = 0;
  int day = 0;
};

LocalDay localDay(Timestamp instant) {
  const std::string text = formatLocalDateTime(instant);
  LocalDay day;
  std::sscanf(text.c_str(), "%d-%d-%d", &day.year, &day.month, &day.day);
  return day;
}

}  // namespace

std::string enumText(CustomerType value) { return qualified("CustomerType", customerTypeTable, value); }
std::string enumText(Gender value) { return qualified("Gender", genderTable, value); }
std::string enumText(MaritalStatus value) { return qualified("MaritalStatus", maritalStatusTable, value); }
std::string enumText(IdentificationType value) { return qualified("IdentificationType", identificationTypeTable, value); }

std::string identificationTypeValue(IdentificationType type) { return std::string(identificationTypeTable.wire(type)); }

std::string customerNameInitials(std::string_view name) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < name.size()) {
    while (i < name.size() && blank(name[i])) ++i;
    const std::size_t start = i;
    while (i < name.size() && !blank(name[i])) ++i;
    if (i > start) words.push_back(name.substr(start, i - start));
  }
  if (words.empty()) return "?";
  if (words.size() == 1) return upperFirst(words[0]);
  return upperFirst(words[0]) + upperFirst(words[1]);
}

// ---- companions ----

LoyaltyTransaction LoyaltyTransaction::fromJson(const json& object) {
  const Reader r(object);
  return {.id = r.integer("id"),
          .customerId = r.integer("customer_id"),
          .orderId = r.optInt("order_id"),
          .transactionType = r.enumeration(loyaltyTransactionTypeTable, "transaction_type"),
          .points = r.integer("points"),
          .pointsBefore = r.integer("points_before"),
          .pointsAfter = r.integer("points_after"),
          .description = r.text("description"),
          .reference = r.strictText("reference"),
          .status = r.text("status"),
          .expiresAt = r.optTime("expires_at"),
          .createdAt = r.time("created_at")};
}

ordered_json LoyaltyTransaction::toJson() const {
  ordered_json out{{"id", id}, {"customer_id", customerId}};
  putIfSet(out, "order_id", orderId);
  out["transaction_type"] = loyaltyTransactionTypeTable.wire(transactionType);
  out["points"] = points;
  out["points_before"] = pointsBefore;
  out["points_after"] = pointsAfter;
  out["description"] = description;
  putIfSet(out, "reference", reference);
  out["status"] = status;
  putIfSet(out, "expires_at", expiresAt);
  out["created_at"] = formatIsoTimestamp(createdAt);
  return out;
}

CustomerInteraction CustomerInteraction::fromJson(const json& object) {
  const Reader r(object);
  return {.id = r.integer("id"),
          .customerId = r.integer("customer_id"),
          .interactionType = r.enumeration(interactionTypeTable, "interaction_type"),
          .sentiment = r.enumeration(sentimentTable, "sentiment"),
          .notes = r.strictText("notes"),
          .metadata = r.map("metadata"),
          .performedBy = r.optInt("performed_by"),
          .performedByName = r.strictText("performed_by_name"),
          .createdAt = r.time("created_at")};
}

CustomerNote CustomerNote::fromJson(const json& object) {
  const Reader r(object);
  return {.id = r.integer("id"),
          .customerId = r.integer("customer_id"),
          .noteType = r.enumeration(noteTypeTable, "note_type"),
          .content = r.text("content"),
          .createdBy = r.optInt("created_by"),
          .createdByName = r.strictText("created_by_name"),
          .isPrivate = r.flag("is_private"),
          .createdAt = r.time("created_at")};
}

CustomerContact CustomerContact::fromJson(const json& object) {
  const Reader r(object);
  return {.id = r.optInt("id"),
          .customerId = r.integer("customer_id"),
          .name = r.text("name"),
          .relationship = r.text("relationship"),
          .phone = r.strictText("phone"),
          .email = r.strictText("email"),
          .isEmergencyContact = r.flag("is_emergency_contact"),
          .notes = r.strictText("notes"),
          .createdAt = r.time("created_at")};
}

ordered_json CustomerContact::toJson() const {
  ordered_json out = ordered_json::object();
  putIfSet(out, "id", id);
  out["customer_id"] = customerId;
  out["name"] = name;
  out["relationship"] = relationship;
  putIfSet(out, "phone", phone);
  putIfSet(out, "email", email);
  out["is_emergency_contact"] = isEmergencyContact;
  putIfSet(out, "notes", notes);
  return out;
}

CustomerAddress CustomerAddress::fromJson(const json& object) {
  const Reader r(object);
  const auto degrees = [&r](const char* key) -> std::optional<double> {
    if (r.value(key).is_null()) return std::nullopt;
    return r.number(key);
  };
  return {.id = r.optInt("id"),
          .customerId = r.integer("customer_id"),
          .addressLine1 = r.text("address_line1"),
          .addressLine2 = r.strictText("address_line2"),
          .city = r.text("city"),
          .state = r.text("state"),
          .country = r.text("country"),
          .postalCode = r.text("postal_code"),
          .addressType = r.enumeration(addressTypeTable, "address_type"),
          .isDefault = r.flag("is_default"),
          .latitude = degrees("latitude"),
          .longitude = degrees("longitude"),
          .notes = r.strictText("notes"),
          .createdAt = r.time("created_at"),
          .updatedAt = r.time("updated_at")};
}

ordered_json CustomerAddress::toJson() const {
  ordered_json out = ordered_json::object();
  putIfSet(out, "id", id);
  out["customer_id"] = customerId;
  out["address_line1"] = addressLine1;
  putIfSet(out, "address_line2", addressLine2);
  out["city"] = city;
  out["state"] = state;
  out["country"] = country;
  out["postal_code"] = postalCode;
  out["address_type"] = addressTypeTable.wire(addressType);
  out["is_default"] = isDefault;
  putIfSet(out, "latitude", latitude);
  putIfSet(out, "longitude", longitude);
  putIfSet(out, "notes", notes);
  return out;
}

std::string CustomerAddress::fullAddress() const {
  std::vector<std::string> pieces{addressLine1};
  if (addressLine2 && !addressLine2->empty()) pieces.push_back(*addressLine2);
  pieces.push_back(city + ", " + state + " " + postalCode);
  pieces.push_back(country);
  std::string line;
  for (std::size_t i = 0; i < pieces.size(); ++i) line += (i ? ", " : "") + pieces[i];
  return line;
}

// ---- list rows and statistics ----

CustomerListItem CustomerListItem::fromJson(const json& object) {
  const Reader r(object);
  return {.id = r.integer("id"),
          .fullName = r.text("full_name"),
          .email = r.text("email"),
          .phone = r.text("phone"),
          .customerType = r.enumeration(customerTypeTable, "customer_type"),
          .totalSpent = r.number("total_spent"),
          .loyaltyPoints = r.integer("loyalty_points"),
          .loyaltyTier = r.text("loyalty_tier"),
          .isActive = r.flag("is_active"),
          .hasUserAccount = r.flag("has_user_account"),
          .hasInsurance = r.flag("has_insurance"),
          .lastPurchaseDate = r.optTime("last_purchase_date"),
          .createdAt = r.time("created_at")};
}

CustomerListItem CustomerListItem::fromCustomer(const Customer& customer) {
  return {.id = customer.id.value_or(0),
          .fullName = customer.fullName(),
          .email = customer.email,
          .phone = customer.phone,
          .customerType = customer.customerType,
          .totalSpent = customer.totalSpent,
          .loyaltyPoints = customer.loyaltyPoints,
          .loyaltyTier = customer.loyaltyTier,
          .isActive = customer.isActive,
          .hasUserAccount = customer.hasUserAccount,
          .hasInsurance = customer.primaryInsurerId.has_value(),
          .lastPurchaseDate = customer.lastPurchaseDate,
          .createdAt = customer.createdAt};
}

std::string CustomerListItem::initials() const { return customerNameInitials(fullName); }

LoyaltyStats LoyaltyStats::fromJson(const json& object) {
  const Reader r(object);
  LoyaltyStats stats;
  if (const json& tiers = r.value("tier_breakdown"); tiers.is_array()) {
    for (const auto& element : tiers) {
      requireObject(element, "tier_breakdown entry");
      const json& tier = element.contains("loyalty_tier") ? element.at("loyalty_tier") : json();
      const std::string name = tier.is_null() ? std::string("Bronze") : Reader::textOf(tier);
      const std::int64_t count = Reader(element).optInt("count").value_or(0);
      auto found = std::find_if(stats.tierBreakdown.begin(), stats.tierBreakdown.end(),
                                [&name](const auto& entry) { return entry.first == name; });
      if (found == stats.tierBreakdown.end()) {
        stats.tierBreakdown.emplace_back(name, count);
      } else {
        found->second = count;
      }
    }
  }
  if (const json& top = r.value("top_customers"); !top.is_null()) {
    if (!top.is_array()) throw JsonReadError("\"top_customers\" must be a list");
    for (const auto& element : top) {
      requireObject(element, "top customer");
      stats.topCustomers.push_back(CustomerListItem::fromJson(element));
    }
  }
  stats.totalCustomers = r.integer("total_customers");
  stats.totalLoyaltyPoints = r.integer("total_loyalty_points");
  stats.avgPointsPerCustomer = r.number("avg_points_per_customer");
  return stats;
}

// ---- the customer ----

Customer Customer::fromJson(const json& object) {
  const Reader r(object);
  Customer c;
  c.id = r.optInt("id");
  c.userId = r.optInt("user_id");
  c.hasUserAccount = r.flag("has_user_account");
  c.firstName = r.text("first_name");
  c.lastName = r.text("last_name");
  c.middleName = r.text("middle_name");
  c.preferredName = r.text("preferred_name");
  c.email = r.text("email");
  c.phone = r.text("phone");
  c.alternativePhone = r.strictText("alternative_phone");
  c.dateOfBirth = r.optTime("date_of_birth");
  c.gender = r.enumeration(genderTable, "gender");
  c.maritalStatus = r.enumeration(maritalStatusTable, "marital_status");
  c.nationality = r.strictText("nationality");
  if (!r.value("identification_type").is_null()) {
    c.identificationType = r.enumeration(identificationTypeTable, "identification_type");
  }
  c.identificationNumber = r.strictText("identification_number");
  c.idExpiryDate = r.optTime("id_expiry_date");
  c.addressLine1 = r.strictText("address_line1");
  c.addressLine2 = r.strictText("address_line2");
  c.city = r.strictText("city");
  c.state = r.strictText("state");
  c.country = r.strictText("country");
  c.postalCode = r.strictText("postal_code");
  c.companyName = r.strictText("company_name");
  c.taxId = r.strictText("tax_id");
  c.businessRegistration = r.strictText("business_registration");
  c.customerType = r.enumeration(customerTypeTable, "customer_type");
  c.primaryInsurerId = r.value("primary_insurer_id").is_null() ? r.optInt("primary_insurer") : r.optInt("primary_insurer_id");
  c.insurerName = r.strictText("insurer_name");
  c.insurerMemberNumber = r.text("insurer_member_number");
  c.insurerGroupNumber = r.text("insurer_group_number");
  c.employerId = r.value("employer_id").is_null() ? r.optInt("employer") : r.optInt("employer_id");
  c.employerName = r.strictText("employer_name");
  c.employeeId = r.text("employee_id");
  c.department = r.text("department");
  c.loyaltyPoints = r.integer("loyalty_points");
  c.loyaltyTier = r.text("loyalty_tier");
  c.totalSpent = r.number("total_spent");
  c.totalOrders = r.integer("total_orders");
  c.totalVisits = r.integer("total_visits");
  c.lastVisitDate = r.optTime("last_visit_date");
  c.lastPurchaseDate = r.optTime("last_purchase_date");
  c.preferredCommunication = r.textList("preferred_communication");
  c.preferredLanguage = r.text("preferred_language");
  c.preferredCurrency = r.text("preferred_currency");
  c.marketingOptIn = r.flag("marketing_opt_in");
  c.smsOptIn = r.flag("sms_opt_in");
  c.emailOptIn = r.flag("email_opt_in");
  c.notes = r.strictText("notes");
  c.tags = r.textList("tags");
  c.customFields = r.map("custom_fields");
  c.isActive = r.flag("is_active");
  c.isBlacklisted = r.flag("is_blacklisted");
  c.blacklistReason = r.strictText("blacklist_reason");
  c.blacklistedAt = r.optTime("blacklisted_at");
  c.addresses = r.records<CustomerAddress>("addresses");
  c.contacts = r.records<CustomerContact>("contacts");
  c.customerNotes = r.records<CustomerNote>("customer_notes");
  c.interactions = r.records<CustomerInteraction>("interactions");
  c.loyaltyTransactions = r.records<LoyaltyTransaction>("loyalty_transactions");
  c.createdAt = r.time("created_at");
  c.updatedAt = r.time("updated_at");
  return c;
}

ordered_json Customer::toJson() const {
  ordered_json out = ordered_json::object();
  putIfSet(out, "id", id);
  putIfSet(out, "user_id", userId);
  out["first_name"] = firstName;
  out["last_name"] = lastName;
  if (!middleName.empty()) out["middle_name"] = middleName;
  if (!preferredName.empty()) out["preferred_name"] = preferredName;
  out["email"] = email;
  out["phone"] = phone;
  putIfSet(out, "alternative_phone", alternativePhone);
  putIfSet(out, "date_of_birth", dateOfBirth);
  out["gender"] = genderTable.wire(gender);
  out["marital_status"] = maritalStatusTable.wire(maritalStatus);
  putIfSet(out, "nationality", nationality);
  if (identificationType) out["identification_type"] = identificationTypeTable.wire(*identificationType);
  putIfSet(out, "identification_number", identificationNumber);
  putIfSet(out, "id_expiry_date", idExpiryDate);
  putIfSet(out, "address_line1", addressLine1);
  putIfSet(out, "address_line2", addressLine2);
  putIfSet(out, "city", city);
  putIfSet(out, "state", state);
  putIfSet(out, "country", country);
  putIfSet(out, "postal_code", postalCode);
  putIfSet(out, "company_name", companyName);
  putIfSet(out, "tax_id", taxId);
  putIfSet(out, "business_registration", businessRegistration);
  out["customer_type"] = customerTypeTable.wire(customerType);
  putIfSet(out, "primary_insurer_id", primaryInsurerId);
  putNotEmpty(out, "insurer_member_number", insurerMemberNumber);
  putNotEmpty(out, "insurer_group_number", insurerGroupNumber);
  putIfSet(out, "employer_id", employerId);
  putNotEmpty(out, "employee_id", employeeId);
  putNotEmpty(out, "department", department);
  putIfSet(out, "notes", notes);
  if (!tags.empty()) out["tags"] = tags;
  out["is_active"] = isActive;
  out["is_blacklisted"] = isBlacklisted;
  return out;
}

std::string Customer::fullName() const {
  const std::string joined = middleName.empty() ? firstName + " " + lastName : firstName + " " + middleName + " " + lastName;
  return trimText(joined);
}

std::string Customer::displayName() const { return preferredName.empty() ? fullName() : preferredName; }

std::string Customer::initials() const { return customerNameInitials(fullName()); }

std::optional<int> Customer::age(Timestamp today) const {
  if (!dateOfBirth) return std::nullopt;
  const LocalDay now = localDay(today);
  const LocalDay born = localDay(*dateOfBirth);
  int years = now.year - born.year;
  if (now.month < born.month || (now.month == born.month && now.day < born.day)) --years;
  return years;
}

std::optional<int> Customer::age() const { return age(wallClockNow()); }
