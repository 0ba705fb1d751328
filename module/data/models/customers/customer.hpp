/*
 * Keeps each customer record's fields in one macro list of rows, which its struct expands to
 * declare the members. A row also carries the JSON key, the reader and, where given, the rule for
 * writing, so the C++ side and the wire side of a field change together. Data comes in through the
 * static fromJson functions, with a Customer reading its nested records along with its own fields,
 * and goes out through toJson on the records that declare one. The list row has its own shorter
 * table and can be built from JSON or from a whole Customer.
 */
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
#include "data/models/record_fields.hpp"

// The member whose wire value equals the text lower-cased (no trimming); the table's fall-back otherwise.
template <typename Table>
auto enumFromValue(const Table& table, std::string_view text) {
  // Works on a copy, so the caller's text is untouched. "VIP" is looked up as "vip", while " vip"
  // keeps its blank and therefore matches no entry spelled without one.
  std::string lower(text);
  // Only A to Z are shifted, independent of the locale, so the bytes of a multi-byte UTF-8 letter
  // pass through unchanged. The arithmetic is done in int, hence the cast back to char.
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return table.fromWire(lower);
}

// A drop-down entry of a coded field: the member's label shown, the member held.
template <typename E>
struct EnumDropdownItem {
  // The order of these two members matters: enumDropdownItems fills an entry by position, value
  // first and label second.
  E value;
  std::string label = {};
  bool operator==(const EnumDropdownItem&) const = default;
};

// One per member, in the table's order.
template <typename Table>
auto enumDropdownItems(const Table& table) {
  using E = decltype(table.fallback());
  // E comes from the return type of the table's fallback(), which is named only inside decltype
  // and so is not called here. Each label is copied into a string, so the entries do not depend on
  // the table's text storage.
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

// One row per field: C++ type, member, initial value, JSON key, reader, then optionally when the
// field is written and how its value is turned into wire form. F is the macro applied to each row
// and R the record type, so one list can serve several expansions. The preprocessor splits
// arguments at bare commas, so a type such as a pair cannot stand in a row unprotected. Remarks
// between rows must use the slash-star form, because a line comment would swallow the continued
// rows after it. Names such as Reader are looked up where the list is expanded, not here.
#define TAVRIN_LOYALTY_TRANSACTION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Reader::integer>) \
  F(R, std::int64_t, customerId, 0, "customer_id", by<&Reader::integer>) \
  F(R, std::optional<std::int64_t>, orderId, {}, "order_id", by<&Reader::optInt>, Put::ifSet) \
  F(R, LoyaltyTransactionType, transactionType, LoyaltyTransactionType::earn, "transaction_type", enumBy<loyaltyTransactionTypeTable>, Put::always, wireOf(loyaltyTransactionTypeTable)) \
  F(R, std::int64_t, points, 0, "points", by<&Reader::integer>) \
  F(R, std::int64_t, pointsBefore, 0, "points_before", by<&Reader::integer>) \
  F(R, std::int64_t, pointsAfter, 0, "points_after", by<&Reader::integer>) \
  F(R, std::string, description, {}, "description", by<&Reader::text>) \
  F(R, std::optional<std::string>, reference, {}, "reference", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::string, status, {}, "status", by<&Reader::text>) \
  F(R, std::optional<Timestamp>, expiresAt, {}, "expires_at", by<&Reader::optTime>, Put::ifSet) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", by<&Reader::optTime>, Put::ifSet)
struct LoyaltyTransaction {
  // The row order becomes the member order, and with it the order of comparison and of positional
  // initialisation. Moving a row therefore changes more than the look of the table.
  TAVRIN_LOYALTY_TRANSACTION_FIELDS(TAVRIN_RECORD_MEMBER, LoyaltyTransaction)

  static LoyaltyTransaction fromJson(const nlohmann::json& json);
  // Returns ordered_json, which keeps keys in the order they were inserted; plain nlohmann::json
  // would sort them by name.
  nlohmann::ordered_json toJson() const;
  bool operator==(const LoyaltyTransaction&) const = default;
};

// The initial values (other, neutral, an empty JSON object) are what an interaction built in code
// starts with. The metadata starts as an object rather than null, so code that walks its keys or
// adds one meets the expected type.
#define TAVRIN_CUSTOMER_INTERACTION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Reader::integer>) \
  F(R, std::int64_t, customerId, 0, "customer_id", by<&Reader::integer>) \
  F(R, InteractionType, interactionType, InteractionType::other, "interaction_type", enumBy<interactionTypeTable>) \
  F(R, Sentiment, sentiment, Sentiment::neutral, "sentiment", enumBy<sentimentTable>) \
  F(R, std::optional<std::string>, notes, {}, "notes", by<&Reader::strictText>) \
  F(R, nlohmann::json, metadata, nlohmann::json::object(), "metadata", by<&Reader::map>) \
  F(R, std::optional<std::int64_t>, performedBy, {}, "performed_by", by<&Reader::optInt>) \
  F(R, std::optional<std::string>, performedByName, {}, "performed_by_name", by<&Reader::strictText>) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", by<&Reader::optTime>, Put::ifSet)
// Declares fromJson but no toJson, as CustomerNote below does: these two are read with a customer
// and have no writer of their own in this header.
struct CustomerInteraction {
  TAVRIN_CUSTOMER_INTERACTION_FIELDS(TAVRIN_RECORD_MEMBER, CustomerInteraction)

  static CustomerInteraction fromJson(const nlohmann::json& json);
  bool operator==(const CustomerInteraction&) const = default;
};

// The content takes a number in its text form, but created_by_name is a strict text. A note with
// "created_by_name": 7 therefore fails to read, and because a nested failure passes upwards, the
// whole Customer holding that note fails with it.
#define TAVRIN_CUSTOMER_NOTE_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Reader::integer>) \
  F(R, std::int64_t, customerId, 0, "customer_id", by<&Reader::integer>) \
  F(R, NoteType, noteType, NoteType::general, "note_type", enumBy<noteTypeTable>) \
  F(R, std::string, content, {}, "content", by<&Reader::text>) \
  F(R, std::optional<std::int64_t>, createdBy, {}, "created_by", by<&Reader::optInt>) \
  F(R, std::optional<std::string>, createdByName, {}, "created_by_name", by<&Reader::strictText>) \
  F(R, bool, isPrivate, false, "is_private", by<&Reader::flag>) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", by<&Reader::optTime>, Put::ifSet)
struct CustomerNote {
  TAVRIN_CUSTOMER_NOTE_FIELDS(TAVRIN_RECORD_MEMBER, CustomerNote)

  static CustomerNote fromJson(const nlohmann::json& json);
  bool operator==(const CustomerNote&) const = default;
};

// The id is optional, so a contact that has none yet can be written without an "id" key. The
// creation time is read but marked Put::never, so it does not go back out with the contact.
#define TAVRIN_CUSTOMER_CONTACT_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", by<&Reader::optInt>, Put::ifSet) \
  F(R, std::int64_t, customerId, 0, "customer_id", by<&Reader::integer>) \
  F(R, std::string, name, {}, "name", by<&Reader::text>) \
  F(R, std::string, relationship, {}, "relationship", by<&Reader::text>) \
  F(R, std::optional<std::string>, phone, {}, "phone", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<std::string>, email, {}, "email", by<&Reader::strictText>, Put::ifSet) \
  F(R, bool, isEmergencyContact, false, "is_emergency_contact", by<&Reader::flag>) \
  F(R, std::optional<std::string>, notes, {}, "notes", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", by<&Reader::optTime>, Put::never)
struct CustomerContact {
  TAVRIN_CUSTOMER_CONTACT_FIELDS(TAVRIN_RECORD_MEMBER, CustomerContact)

  static CustomerContact fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  bool operator==(const CustomerContact&) const = default;
};

// The coordinates use a reader of their own, degrees, instead of the plain number reader that
// amounts use elsewhere in this header. Both timestamps are read and not written, so an address
// that has them does not compare equal to the one obtained by writing it and reading it back.
// Compare single fields when checking whether an edit arrived.
#define TAVRIN_CUSTOMER_ADDRESS_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", by<&Reader::optInt>, Put::ifSet) \
  F(R, std::int64_t, customerId, 0, "customer_id", by<&Reader::integer>) \
  F(R, std::string, addressLine1, {}, "address_line1", by<&Reader::text>) \
  F(R, std::optional<std::string>, addressLine2, {}, "address_line2", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::string, city, {}, "city", by<&Reader::text>) \
  F(R, std::string, state, {}, "state", by<&Reader::text>) \
  F(R, std::string, country, {}, "country", by<&Reader::text>) \
  F(R, std::string, postalCode, {}, "postal_code", by<&Reader::text>) \
  F(R, AddressType, addressType, AddressType::both, "address_type", enumBy<addressTypeTable>, Put::always, wireOf(addressTypeTable)) \
  F(R, bool, isDefault, false, "is_default", by<&Reader::flag>) \
  F(R, std::optional<double>, latitude, {}, "latitude", degrees, Put::ifSet) \
  F(R, std::optional<double>, longitude, {}, "longitude", degrees, Put::ifSet) \
  F(R, std::optional<std::string>, notes, {}, "notes", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", by<&Reader::optTime>, Put::never) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", by<&Reader::optTime>, Put::never)
struct CustomerAddress {
  TAVRIN_CUSTOMER_ADDRESS_FIELDS(TAVRIN_RECORD_MEMBER, CustomerAddress)

  static CustomerAddress fromJson(const nlohmann::json& json);
  nlohmann::ordered_json toJson() const;
  // "line 1, line 2, city, state postal code, country"; line 2 only when not empty.
  std::string fullAddress() const;
  bool operator==(const CustomerAddress&) const = default;
};

// Declared ahead because CustomerListItem::fromCustomer takes a Customer by reference, for which
// an incomplete type is enough. Customer itself must come after the nested records it holds in
// vectors.
struct Customer;

// There is no strict-text row in this table, and that is what lets fromJson keep its promise
// below. Adding one would let a single odd value make the row fail, for instance a number where a
// text is expected.
#define TAVRIN_CUSTOMER_LIST_ITEM_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", by<&Reader::integer>) \
  F(R, std::string, fullName, {}, "full_name", by<&Reader::text>) /* `full_name` */ \
  F(R, std::string, email, {}, "email", by<&Reader::text>) \
  F(R, std::string, phone, {}, "phone", by<&Reader::text>) \
  F(R, CustomerType, customerType, CustomerType::regular, "customer_type", enumBy<customerTypeTable>) \
  F(R, double, totalSpent, 0, "total_spent", by<&Reader::number>) \
  F(R, std::int64_t, loyaltyPoints, 0, "loyalty_points", by<&Reader::integer>) \
  F(R, std::string, loyaltyTier, {}, "loyalty_tier", by<&Reader::text>) \
  F(R, bool, isActive, false, "is_active", by<&Reader::flag>) \
  F(R, bool, hasUserAccount, false, "has_user_account", by<&Reader::flag>) \
  F(R, bool, hasInsurance, false, "has_insurance", by<&Reader::flag>) \
  F(R, std::optional<Timestamp>, lastPurchaseDate, {}, "last_purchase_date", by<&Reader::optTime>) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", by<&Reader::optTime>, Put::ifSet)
struct CustomerListItem {
  TAVRIN_CUSTOMER_LIST_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, CustomerListItem)

  // Never fails on odd values.
  static CustomerListItem fromJson(const nlohmann::json& json);
  // Not a plain field-by-field copy: hasInsurance and fullName have no data member of the same
  // name in Customer, so they have to be worked out from what the customer does hold.
  static CustomerListItem fromCustomer(const Customer& customer);
  std::string initials() const;
  bool operator==(const CustomerListItem&) const = default;
};

// Spelled out by hand instead of through a row table. The pair type of tierBreakdown contains a
// bare comma, which the preprocessor would take for the end of a macro argument.
struct LoyaltyStats {
  std::int64_t totalCustomers = 0;
  std::int64_t totalLoyaltyPoints = 0;
  double avgPointsPerCustomer = 0;
  std::vector<CustomerListItem> topCustomers = {};
  // Tier name to number of customers, in the order the tiers first appear.
  std::vector<std::pair<std::string, std::int64_t>> tierBreakdown;

  static LoyaltyStats fromJson(const nlohmann::json& json);
  // The breakdown is a vector, so its order counts: Gold 2 then Bronze 1 is not equal to Bronze 1
  // then Gold 2.
  bool operator==(const LoyaltyStats&) const = default;
};

// The Put column decides what an edit can send. Points, tier, totals, language, opt-ins, custom
// fields and the nested lists are Put::never, so changing them on this object has no effect on
// toJson. An optional text that holds "" is still written under ifSet but left out under
// ifNotEmpty. The reader matters too: a numeric insurer_member_number or employee_id is accepted
// as text, while a numeric tax_id is a strict-text failure. The orKey rows name a second key under
// which the same id may arrive.
#define TAVRIN_CUSTOMER_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", by<&Reader::optInt>, Put::ifSet) \
  F(R, std::optional<std::int64_t>, userId, {}, "user_id", by<&Reader::optInt>, Put::ifSet) \
  F(R, bool, hasUserAccount, false, "has_user_account", by<&Reader::flag>, Put::never) \
  F(R, std::string, firstName, {}, "first_name", by<&Reader::text>) \
  F(R, std::string, lastName, {}, "last_name", by<&Reader::text>) \
  F(R, std::string, middleName, {}, "middle_name", by<&Reader::text>, Put::ifNotEmpty) \
  F(R, std::string, preferredName, {}, "preferred_name", by<&Reader::text>, Put::ifNotEmpty) \
  F(R, std::string, email, {}, "email", by<&Reader::text>) \
  F(R, std::string, phone, {}, "phone", by<&Reader::text>) \
  F(R, std::optional<std::string>, alternativePhone, {}, "alternative_phone", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<Timestamp>, dateOfBirth, {}, "date_of_birth", by<&Reader::optTime>, Put::ifSet) \
  F(R, Gender, gender, Gender::preferNotToSay, "gender", enumBy<genderTable>, Put::always, wireOf(genderTable)) \
  F(R, std::optional<MaritalStatus>, maritalStatus, {}, "marital_status", optEnumBy<maritalStatusTable>, Put::ifSet, wireOf(maritalStatusTable)) /* none when nobody chose one */ \
  F(R, std::optional<std::string>, nationality, {}, "nationality", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<IdentificationType>, identificationType, {}, "identification_type", optEnumBy<identificationTypeTable>, Put::ifSet, wireOf(identificationTypeTable)) \
  F(R, std::optional<std::string>, identificationNumber, {}, "identification_number", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<Timestamp>, idExpiryDate, {}, "id_expiry_date", by<&Reader::optTime>, Put::ifSet) \
  F(R, std::optional<std::string>, addressLine1, {}, "address_line1", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<std::string>, addressLine2, {}, "address_line2", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<std::string>, city, {}, "city", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<std::string>, state, {}, "state", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<std::string>, country, {}, "country", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<std::string>, postalCode, {}, "postal_code", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<std::string>, companyName, {}, "company_name", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<std::string>, taxId, {}, "tax_id", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::optional<std::string>, businessRegistration, {}, "business_registration", by<&Reader::strictText>, Put::ifSet) \
  F(R, CustomerType, customerType, CustomerType::regular, "customer_type", enumBy<customerTypeTable>, Put::always, wireOf(customerTypeTable)) \
  F(R, std::optional<std::int64_t>, primaryInsurerId, {}, "primary_insurer_id", orKey("primary_insurer", by<&Reader::optInt>), Put::ifSet) \
  F(R, std::optional<std::string>, insurerName, {}, "insurer_name", by<&Reader::strictText>, Put::never) \
  F(R, std::optional<std::string>, insurerMemberNumber, {}, "insurer_member_number", by<&Reader::text>, Put::ifNotEmpty) \
  F(R, std::optional<std::string>, insurerGroupNumber, {}, "insurer_group_number", by<&Reader::text>, Put::ifNotEmpty) \
  F(R, std::optional<std::int64_t>, employerId, {}, "employer_id", orKey("employer", by<&Reader::optInt>), Put::ifSet) \
  F(R, std::optional<std::string>, employerName, {}, "employer_name", by<&Reader::strictText>, Put::never) \
  F(R, std::optional<std::string>, employeeId, {}, "employee_id", by<&Reader::text>, Put::ifNotEmpty) \
  F(R, std::optional<std::string>, department, {}, "department", by<&Reader::text>, Put::ifNotEmpty) \
  F(R, std::int64_t, loyaltyPoints, 0, "loyalty_points", by<&Reader::integer>, Put::never) \
  F(R, std::string, loyaltyTier, "Bronze", "loyalty_tier", by<&Reader::text>, Put::never) \
  F(R, double, totalSpent, 0, "total_spent", by<&Reader::number>, Put::never) \
  F(R, std::int64_t, totalOrders, 0, "total_orders", by<&Reader::integer>, Put::never) \
  F(R, std::int64_t, totalVisits, 0, "total_visits", by<&Reader::integer>, Put::never) \
  F(R, std::optional<Timestamp>, lastVisitDate, {}, "last_visit_date", by<&Reader::optTime>, Put::never) \
  F(R, std::optional<Timestamp>, lastPurchaseDate, {}, "last_purchase_date", by<&Reader::optTime>, Put::never) \
  F(R, std::vector<std::string>, preferredCommunication, {}, "preferred_communication", by<&Reader::textList>, Put::never) \
  F(R, std::string, preferredLanguage, "en", "preferred_language", by<&Reader::text>, Put::never) \
  F(R, std::string, preferredCurrency, "MWK", "preferred_currency", by<&Reader::text>, Put::never) \
  F(R, bool, marketingOptIn, false, "marketing_opt_in", by<&Reader::flag>, Put::never) \
  F(R, bool, smsOptIn, false, "sms_opt_in", by<&Reader::flag>, Put::never) \
  F(R, bool, emailOptIn, false, "email_opt_in", by<&Reader::flag>, Put::never) \
  F(R, std::optional<std::string>, notes, {}, "notes", by<&Reader::strictText>, Put::ifSet) \
  F(R, std::vector<std::string>, tags, {}, "tags", by<&Reader::textList>, Put::ifNotEmpty) \
  F(R, nlohmann::json, customFields, nlohmann::json::object(), "custom_fields", by<&Reader::map>, Put::never) \
  F(R, bool, isActive, true, "is_active", by<&Reader::flag>) \
  F(R, bool, isBlacklisted, false, "is_blacklisted", by<&Reader::flag>) \
  F(R, std::optional<std::string>, blacklistReason, {}, "blacklist_reason", by<&Reader::strictText>, Put::never) \
  F(R, std::optional<Timestamp>, blacklistedAt, {}, "blacklisted_at", by<&Reader::optTime>, Put::never) \
  F(R, std::vector<CustomerAddress>, addresses, {}, "addresses", recordsBy<CustomerAddress>, Put::never) \
  F(R, std::vector<CustomerContact>, contacts, {}, "contacts", recordsBy<CustomerContact>, Put::never) \
  F(R, std::vector<CustomerNote>, customerNotes, {}, "customer_notes", recordsBy<CustomerNote>, Put::never) \
  F(R, std::vector<CustomerInteraction>, interactions, {}, "interactions", recordsBy<CustomerInteraction>, Put::never) \
  F(R, std::vector<LoyaltyTransaction>, loyaltyTransactions, {}, "loyalty_transactions", recordsBy<LoyaltyTransaction>, Put::never) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", by<&Reader::optTime>, Put::never) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", by<&Reader::optTime>, Put::never)
// A plain value that owns its nested records, so copying one copies all its addresses, contacts,
// notes, interactions and loyalty movements. Pass it by reference where no copy is wanted.
struct Customer {
  TAVRIN_CUSTOMER_FIELDS(TAVRIN_RECORD_MEMBER, Customer)

  // Fails (JsonReadError) only for a strict-text field holding another type, or a nested record that fails.
  static Customer fromJson(const nlohmann::json& json);
  // Not the inverse of fromJson, since the Put::never rows are missing from the result. Keep the
  // original object if those values are still needed after a save.
  nlohmann::ordered_json toJson() const;

  std::string fullName() const;
  std::string displayName() const;
  std::string initials() const;
  // Whole years on the local calendar of `today`; none without a birth date.
  std::optional<int> age(Timestamp today) const;
  std::optional<int> age() const;

  // Compares deeply, the nested lists in their order included. Two readings of one customer that
  // differ only in updatedAt are unequal.
  bool operator==(const Customer&) const = default;
};

// The initials of a name: "?" for none, one word's first letter, else the first letters of the first two
// words, upper-cased.
std::string customerNameInitials(std::string_view name);
