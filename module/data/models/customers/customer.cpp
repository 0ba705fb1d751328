/*
 * Reads customer records and their companions (contacts, addresses, notes, interactions, loyalty
 * data) from JSON, writes some of them back, and derives display texts such as initials and
 * addresses. Most records go through field tables built from macros: readFields and writeFields
 * walk a table, and its entries call conversions that mostly lead to Reader. LoyaltyStats is read
 * by hand instead, because it merges repeated tiers and rejects a wrongly shaped customer list.
 * Ages are worked out from local calendar days, not from elapsed time.
 */
#include "data/models/customers/customer.hpp"

#include <algorithm>
#include <cstdio>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_optional.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"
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
  // Booleans are turned away before the conversion, so true gives none here and 0 through
  // integer(), whatever json_value::integer makes of a boolean.
  std::optional<std::int64_t> optInt(std::string_view key) const {
    const json& v = value(key);
    if (v.is_boolean()) return std::nullopt;
    return json_value::integer(v);
  }
  std::int64_t integer(std::string_view key) const { return optInt(key).value_or(0); }
  // Missing, boolean and unreadable values all end as 0, so a caller that must tell "absent" from
  // zero has to test for null first, as degrees does.
  double number(std::string_view key) const {
    const json& v = value(key);
    if (v.is_boolean()) return 0;
    return json_value::number(v).value_or(0);
  }
  bool flag(std::string_view key) const { return json_value::isTrue(value(key), kCustomerFlag); }
  // A missing or unreadable time is none: never the time of reading, which would show as a real date.
  std::optional<Timestamp> optTime(std::string_view key) const { return json_value::timestamp(value(key)); }
  // Takes a list or one comma-separated text. List elements become text untrimmed; a blank text or
  // any other kind of value gives an empty list.
  std::vector<std::string> textList(std::string_view key) const {
    const json& v = value(key);
    std::vector<std::string> texts;
    if (v.is_array()) {
      for (const auto& item : v) texts.push_back(textOf(item));
    } else if (v.is_string() && !trimView(v.get_ref<const std::string&>()).empty()) {
      const std::string& whole = v.get_ref<const std::string&>();
      std::size_t start = 0;
      // The piece after the last comma is taken before the loop ends, and empty pieces are kept:
      // "a, b,,c" gives "a", "b", "" and "c", and a trailing comma adds a final empty text.
      while (true) {
        const auto comma = whole.find(',', start);
        texts.push_back(trimText(whole.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
    return texts;
  }
  // Returns a copy, and an empty object for anything that is not an object, so callers can look up
  // members without testing the kind first.
  json map(std::string_view key) const {
    const json& v = value(key);
    return v.is_object() ? v : json::object();
  }
  // Matches by text form, so a value that is not text is converted before the table sees it.
  template <typename Table>
  auto enumeration(const Table& table, std::string_view key) const {
    return enumFromValue(table, text(key));
  }
  // Elements that are not objects are dropped without an error, so the result can be shorter than
  // the JSON list. An exception from Record::fromJson is not caught here.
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

  static std::string textOf(const json& v) { return jsonText(v); }

 private:
  JsonFields fields_;
};

// Table readers by the rules above.
template <auto Method>
constexpr auto by = readerBy<Reader, Method>;
// The table is passed as a reference template argument, so it needs static storage duration. The
// lambda captures nothing and builds a fresh Reader for each field read.
template <const auto& Table>
constexpr auto enumBy = [](const json& object, const char* key) { return Reader(object).enumeration(Table, key); };
template <typename Record>
constexpr auto recordsBy = [](const json& object, const char* key) { return Reader(object).records<Record>(key); };


// None when the key is missing, null or an empty text (nobody chose one), else the member by the table.
template <const auto& Table>
constexpr auto optEnumBy = [](const json& object, const char* key) {
  // The member type comes from the table's own fallback value, decayed because an optional cannot
  // hold a reference.
  std::optional<std::decay_t<decltype(Table.fallback())>> member;
  const json& value = jsonMember(object, key);
  // Text made only of blanks counts as empty too. Testing this before the lookup keeps an unchosen
  // value from being given a member by the table.
  if (value.is_null() || (value.is_string() && trimView(value.get_ref<const std::string&>()).empty())) return member;
  member = Reader(object).enumeration(Table, key);
  return member;
};

// One tuple serves both fromJson and toJson, so a key and its member cannot drift apart between
// reading and writing.
const auto kLoyaltyTransactionFields = std::tuple{TAVRIN_LOYALTY_TRANSACTION_FIELDS(TAVRIN_RECORD_FIELD, LoyaltyTransaction)};

const auto kInteractionFields = std::tuple{TAVRIN_CUSTOMER_INTERACTION_FIELDS(TAVRIN_RECORD_FIELD, CustomerInteraction)};

const auto kNoteFields = std::tuple{TAVRIN_CUSTOMER_NOTE_FIELDS(TAVRIN_RECORD_FIELD, CustomerNote)};

const auto kContactFields = std::tuple{TAVRIN_CUSTOMER_CONTACT_FIELDS(TAVRIN_RECORD_FIELD, CustomerContact)};

// Degrees: none for a missing or null value, else the number (0 when unreadable).
constexpr auto degrees = [](const json& object, const char* key) -> std::optional<double> {
  // Tested first because number() turns null into 0, and 0 degrees is a real position.
  if (jsonMember(object, key).is_null()) return std::nullopt;
  return Reader(object).number(key);
};

const auto kAddressFields = std::tuple{TAVRIN_CUSTOMER_ADDRESS_FIELDS(TAVRIN_RECORD_FIELD, CustomerAddress)};

const auto kListItemFields = std::tuple{TAVRIN_CUSTOMER_LIST_ITEM_FIELDS(TAVRIN_RECORD_FIELD, CustomerListItem)};

// The customer's keys in the order it is written; keys it only reads stand where they read best.
const auto kCustomerFields = std::tuple{TAVRIN_CUSTOMER_FIELDS(TAVRIN_RECORD_FIELD, Customer)};

// The first character may span several bytes, hence the loop. Only ASCII a to z are raised; the
// bytes of a multibyte UTF-8 letter stay as they are, so an accented small letter keeps its case.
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
    // The arithmetic holds only for a to z, so each underscore in a wire value must be followed by
    // a lower-case letter: "ab_cd" gives "abCd".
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

// Relies on the formatted local time starting with year, month and day joined by hyphens:
// "2024-03-09 …" gives 2024, 3 and 9, and the rest is ignored. A part that cannot be read stays 0.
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

// The bare wire value, unlike enumText, which puts the type name and a dot before the camel-case
// member.
std::string identificationTypeValue(IdentificationType type) { return std::string(identificationTypeTable.wire(type)); }

// Uses the first two words, not the first and last: "ann bea cole" gives "AB". One word gives one
// letter, and an empty or blank name gives "?".
std::string customerNameInitials(std::string_view name) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < name.size()) {
    while (i < name.size() && blank(name[i])) ++i;
    const std::size_t start = i;
    while (i < name.size() && !blank(name[i])) ++i;
    // After trailing blanks both scans stop at the end with nothing between them; this test keeps
    // that empty word out.
    if (i > start) words.push_back(name.substr(start, i - start));
  }
  if (words.empty()) return "?";
  if (words.size() == 1) return upperFirst(words[0]);
  return upperFirst(words[0]) + upperFirst(words[1]);
}

// ---- companions ----

LoyaltyTransaction LoyaltyTransaction::fromJson(const json& object) {
  return readFields<LoyaltyTransaction>(object, kLoyaltyTransactionFields);
}

ordered_json LoyaltyTransaction::toJson() const { return writeFields(*this, kLoyaltyTransactionFields); }

CustomerInteraction CustomerInteraction::fromJson(const json& object) {
  return readFields<CustomerInteraction>(object, kInteractionFields);
}

CustomerNote CustomerNote::fromJson(const json& object) { return readFields<CustomerNote>(object, kNoteFields); }

CustomerContact CustomerContact::fromJson(const json& object) {
  return readFields<CustomerContact>(object, kContactFields);
}

ordered_json CustomerContact::toJson() const { return writeFields(*this, kContactFields); }

CustomerAddress CustomerAddress::fromJson(const json& object) {
  return readFields<CustomerAddress>(object, kAddressFields);
}

ordered_json CustomerAddress::toJson() const { return writeFields(*this, kAddressFields); }

// Only the second address line is left out when absent or empty; the other parts are always
// joined. "1 Main St", no second line, "Ayr", "KA", "12" and "UK" give "1 Main St, Ayr, KA 12,
// UK".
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
  return readFields<CustomerListItem>(object, kListItemFields);
}

// A customer without an id gets 0. Designated initializers must follow the declaration order of
// CustomerListItem, so reordering its members means reordering these.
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
  // Anything but a list here is ignored and leaves the breakdown empty, while a wrong kind of
  // "top_customers" below throws.
  if (const json& tiers = r.value("tier_breakdown"); tiers.is_array()) {
    for (const auto& element : tiers) {
      requireObject(element, "tier_breakdown entry");
      // The conditional yields a temporary, which the reference keeps alive until the end of the
      // loop body. A missing tier becomes null and is counted as "Bronze" below.
      const json& tier = element.contains("loyalty_tier") ? element.at("loyalty_tier") : json();
      const std::string name = tier.is_null() ? std::string("Bronze") : Reader::textOf(tier);
      const std::int64_t count = Reader(element).optInt("count").value_or(0);
      auto found = std::find_if(stats.tierBreakdown.begin(), stats.tierBreakdown.end(),
                                [&name](const auto& entry) { return entry.first == name; });
      if (found == stats.tierBreakdown.end()) {
        stats.tierBreakdown.emplace_back(name, count);
      } else {
        // A repeated tier replaces the earlier count but keeps its place: Gold 3, Silver 2, Gold 5
        // ends as Gold 5, Silver 2. Counts are not added up.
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

Customer Customer::fromJson(const json& object) { return readFields<Customer>(object, kCustomerFields); }

ordered_json Customer::toJson() const { return writeFields(*this, kCustomerFields); }

// The middle name is tested so that its absence leaves no double blank; the trim removes the outer
// blank left by an empty first or last name.
std::string Customer::fullName() const {
  const std::string joined = middleName.empty() ? firstName + " " + lastName : firstName + " " + middleName + " " + lastName;
  return trimText(joined);
}

std::string Customer::displayName() const { return preferredName.empty() ? fullName() : preferredName; }

// Taken from the full name even when displayName() shows a preferred name.
std::string Customer::initials() const { return customerNameInitials(fullName()); }

std::optional<int> Customer::age(Timestamp today) const {
  if (!dateOfBirth) return std::nullopt;
  const LocalDay now = localDay(today);
  const LocalDay born = localDay(*dateOfBirth);
  int years = now.year - born.year;
  // Takes off the year whose birthday has not come yet. Born 2000-05-20, the age on 2024-05-19 is
  // 24 - 1 = 23, and 24 a day later. Someone born on 29 February turns a year older on 1 March in
  // common years.
  if (now.month < born.month || (now.month == born.month && now.day < born.day)) --years;
  return years;
}

// Reads the clock on each call; pass a time to the other overload for a fixed or repeatable
// result.
std::optional<int> Customer::age() const { return age(wallClockNow()); }
