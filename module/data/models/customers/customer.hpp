#pragma once
// The customer records: the full customer of the business with the records that hang below it
// (addresses, contact persons, notes, interactions, loyalty movements), the lighter row of customer lists
// and pickers, and the coded fields' enumerations. All are values compared over every field in
// declaration order.
//
// Readers follow one set of rules (see customer.cpp): texts take any scalar's text form, "strict" texts
// accept only a text or null and make the reader fail otherwise, numbers may come as text, flags are true
// for true, a number other than 0, "true" or "1" only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/customers/vocabularies.hpp"

// The member whose wire value equals the text lower-cased (no trimming); the table's fall-back otherwise.
template <typename Table>
auto enumFromValue(const Table& table, std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return table.fromWire(lower);
}

// A drop-down entry of a coded field: the member's label shown, the member held.
template <typename E>
struct EnumDropdownItem {
  E value;
  std::string label = {};
  bool operator==(const EnumDropdownItem&) const = default;
};

// One per member, in the table's order.
template <typename Table>
auto enumDropdownItems(const Table& table) {
  using E = decltype(table.fallback());
  std::vector<EnumDropdownItem<E>> items = {};
  for (const auto& entry : table.entries()) items.push_back({entry.value, std::string(entry.label)});
  return items;
}

// "CustomerType.vip": the enumeration's name, a point and the member's.
std::string enumText(CustomerType value);
std::string enumText(Gender value);
std::string enumText(MaritalStatus value);
std::string enumText(IdentificationType value);

// The wire value of an identification type ("drivers_license").
std::string identificationTypeValue(IdentificationType type);

struct LoyaltyTransaction {
  std::int64_t id = 0;
  std::int64_t customerId = 0;
  std::optional<std::int64_t> orderId = {};
  LoyaltyTransactionType transactionType = LoyaltyTransactionType::earn;
  std::int64_t points = 0;
  std::int64_t pointsBefore = 0;
  std::int64_t pointsAfter = 0;
  std::string description = {};
  std::optional<std::string> reference = {};
  std::string status = {};
  std::optional<Timestamp> expiresAt = {};
  Timestamp createdAt{};

  static LoyaltyTransaction fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const LoyaltyTransaction&) const = default;
};

struct CustomerInteraction {
  std::int64_t id = 0;
  std::int64_t customerId = 0;
  InteractionType interactionType = InteractionType::other;
  Sentiment sentiment = Sentiment::neutral;
  std::optional<std::string> notes = {};
  nlohmann::json metadata = nlohmann::json::object();
  std::optional<std::int64_t> performedBy = {};
  std::optional<std::string> performedByName = {};
  Timestamp createdAt{};

  static CustomerInteraction fromJson(const nlohmann::json& json);
  bool operator==(const CustomerInteraction&) const = default;
};

struct CustomerNote {
  std::int64_t id = 0;
  std::int64_t customerId = 0;
  NoteType noteType = NoteType::general;
  std::string content = {};
  std::optional<std::int64_t> createdBy = {};
  std::optional<std::string> createdByName = {};
  bool isPrivate = false;
  Timestamp createdAt{};

  static CustomerNote fromJson(const nlohmann::json& json);
  bool operator==(const CustomerNote&) const = default;
};

struct CustomerContact {
  std::optional<std::int64_t> id = {};
  std::int64_t customerId = 0;
  std::string name = {};
  std::string relationship = {};
  std::optional<std::string> phone = {};
  std::optional<std::string> email = {};
  bool isEmergencyContact = false;
  std::optional<std::string> notes = {};
  Timestamp createdAt{};

  static CustomerContact fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const CustomerContact&) const = default;
};

struct CustomerAddress {
  std::optional<std::int64_t> id = {};
  std::int64_t customerId = 0;
  std::string addressLine1 = {};
  std::optional<std::string> addressLine2 = {};
  std::string city = {};
  std::string state = {};
  std::string country = {};
  std::string postalCode = {};
  AddressType addressType = AddressType::both;
  bool isDefault = false;
  std::optional<double> latitude = {};
  std::optional<double> longitude = {};
  std::optional<std::string> notes = {};
  Timestamp createdAt{};
  Timestamp updatedAt{};

  static CustomerAddress fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  // "line 1, line 2, city, state postal code, country"; line 2 only when not empty.
  std::string fullAddress() const;
  bool operator==(const CustomerAddress&) const = default;
};

struct Customer;

struct CustomerListItem {
  std::int64_t id = 0;
  std::string fullName = {};  // `full_name`
  std::string email = {};
  std::string phone = {};
  CustomerType customerType = CustomerType::regular;
  double totalSpent = 0;
  std::int64_t loyaltyPoints = 0;
  std::string loyaltyTier = {};
  bool isActive = false;
  bool hasUserAccount = false;
  bool hasInsurance = false;
  std::optional<Timestamp> lastPurchaseDate = {};
  Timestamp createdAt{};

  // Never fails on odd values.
  static CustomerListItem fromJson(const nlohmann::json& json);
  static CustomerListItem fromCustomer(const Customer& customer);
  std::string initials() const;
  bool operator==(const CustomerListItem&) const = default;
};

struct LoyaltyStats {
  std::int64_t totalCustomers = 0;
  std::int64_t totalLoyaltyPoints = 0;
  double avgPointsPerCustomer = 0;
  std::vector<CustomerListItem> topCustomers = {};
  // Tier name to number of customers, in the order the tiers first appear.
  std::vector<std::pair<std::string, std::int64_t>> tierBreakdown;

  static LoyaltyStats fromJson(const nlohmann::json& json);
  bool operator==(const LoyaltyStats&) const = default;
};

struct Customer {
  std::optional<std::int64_t> id = {};
  std::optional<std::int64_t> userId = {};
  bool hasUserAccount = false;
  std::string firstName = {};
  std::string lastName = {};
  std::string middleName = {};
  std::string preferredName = {};
  std::string email = {};
  std::string phone = {};
  std::optional<std::string> alternativePhone = {};
  std::optional<Timestamp> dateOfBirth = {};
  Gender gender = Gender::preferNotToSay;
  std::optional<MaritalStatus> maritalStatus = {};  // none when nobody chose one
  std::optional<std::string> nationality = {};
  std::optional<IdentificationType> identificationType = {};
  std::optional<std::string> identificationNumber = {};
  std::optional<Timestamp> idExpiryDate = {};
  std::optional<std::string> addressLine1 = {};
  std::optional<std::string> addressLine2 = {};
  std::optional<std::string> city = {};
  std::optional<std::string> state = {};
  std::optional<std::string> country = {};
  std::optional<std::string> postalCode = {};
  std::optional<std::string> companyName = {};
  std::optional<std::string> taxId = {};
  std::optional<std::string> businessRegistration = {};
  CustomerType customerType = CustomerType::regular;
  std::optional<std::int64_t> primaryInsurerId = {};
  std::optional<std::string> insurerName = {};
  std::optional<std::string> insurerMemberNumber = {};
  std::optional<std::string> insurerGroupNumber = {};
  std::optional<std::int64_t> employerId = {};
  std::optional<std::string> employerName = {};
  std::optional<std::string> employeeId = {};
  std::optional<std::string> department = {};
  std::int64_t loyaltyPoints = 0;
  std::string loyaltyTier = "Bronze";
  double totalSpent = 0;
  std::int64_t totalOrders = 0;
  std::int64_t totalVisits = 0;
  std::optional<Timestamp> lastVisitDate = {};
  std::optional<Timestamp> lastPurchaseDate = {};
  std::vector<std::string> preferredCommunication = {};
  std::string preferredLanguage = "en";
  std::string preferredCurrency = "MWK";
  bool marketingOptIn = false;
  bool smsOptIn = false;
  bool emailOptIn = false;
  std::optional<std::string> notes = {};
  std::vector<std::string> tags = {};
  nlohmann::json customFields = nlohmann::json::object();
  bool isActive = true;
  bool isBlacklisted = false;
  std::optional<std::string> blacklistReason = {};
  std::optional<Timestamp> blacklistedAt = {};
  std::vector<CustomerAddress> addresses = {};
  std::vector<CustomerContact> contacts = {};
  std::vector<CustomerNote> customerNotes = {};
  std::vector<CustomerInteraction> interactions = {};
  std::vector<LoyaltyTransaction> loyaltyTransactions = {};
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Fails (JsonReadError) only for a strict-text field holding another type, or a nested record that fails.
  static Customer fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;

  std::string fullName() const;
  std::string displayName() const;
  std::string initials() const;
  // Whole years on the local calendar of `today`; none without a birth date.
  std::optional<int> age(Timestamp today) const;
  std::optional<int> age() const;

  bool operator==(const Customer&) const = default;
};

// The initials of a name: "?" for none, one word's first letter, else the first letters of the first two
// words, upper-cased.
std::string customerNameInitials(std::string_view name);
