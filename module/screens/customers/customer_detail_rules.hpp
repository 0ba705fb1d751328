#pragma once
// The checks and bodies of the customer details page's dialogs, apart from how they are shown: the text
// rules with their messages, the points entry, a contact's phone and e-mail, the body a contact or an
// address form sends, the country an address form starts from and which of its place fields show.
//
//   if (auto message = customer_detail::requiredText(name, "Contact name", 200)) showError(*message);
//   json body = customer_detail::contactBody(entries);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/customers/customer.hpp"

namespace customer_detail {

// The value trimmed (none counts as empty): empty gives label + " is required"; longer than `limit`
// characters gives label + " must be " + limit + " characters or fewer".
std::optional<std::string> requiredText(const std::optional<std::string>& value, std::string_view label, std::size_t limit = 255);
// The same length rule; an empty value passes.
std::optional<std::string> optionalText(const std::optional<std::string>& value, std::string_view label, std::size_t limit = 255);

// The points of the add-points dialog: the trimmed text as a whole number of at least 1; none otherwise.
std::optional<std::int64_t> pointsOf(std::string_view text);
inline constexpr const char* kPointsMessage = "Enter a whole number greater than 0";

// The phone as sent: trimmed, without spaces, "-", "(" and ")"; every other character stays.
std::string normalizePhone(std::string_view phone);
// Empty (after normalising) passes; otherwise an optional "+", an optional "1" and 9 to 15 digits.
std::optional<std::string> optionalPhone(const std::optional<std::string>& phone);
// Empty (after trimming) passes; otherwise a local part, "@", a domain with a dot and a last part of two or
// more letters, in any letter case.
std::optional<std::string> optionalEmail(const std::optional<std::string>& email);

// The relationships a contact can have, in the order the form offers them.
struct Relationship {
  const char* key;
  const char* label;
};
extern const Relationship kRelationships[6];
// The label of a relationship key; the stored text itself when it is not a key of the table.
std::string relationshipLabel(const std::string& relationship);

struct ContactEntries {
  std::string name = {}, phone = {}, email = {}, notes = {};
  std::string relationship = "other";
  bool emergency = false;

  static ContactEntries of(const CustomerContact& contact);
};
// The first message of the contact form's fields, in their order; none when all pass.
std::optional<std::string> contactFieldError(const ContactEntries& entries, std::string_view field);
// Every key, blank entries as empty text: "name", "relationship", "phone" (normalised), "email" (lower
// case), "is_emergency_contact", "notes".
nlohmann::json contactBody(const ContactEntries& entries);

// The country an address form works with: the trimmed text; when empty the business's code; otherwise the
// code the text reads as, or the trimmed text itself.
std::string addressCountryCode(std::string_view country, std::string_view businessCode);

struct AddressEntries {
  std::string line1 = {}, line2 = {}, city = {}, state = {}, country = {}, postalCode = {}, notes = {};
  AddressType type = AddressType::both;
  bool isDefault = false;

  static AddressEntries of(const CustomerAddress& address, std::string_view businessCode);
  static AddressEntries forNew(std::string_view businessCode);

  // The region field shows for a country that has a region or while it holds text; its label is the
  // country's with " *" (and then it is required), else "State / Region".
  bool showsRegion() const;
  std::string regionLabel() const;
  bool showsPostal() const;
  std::string postalLabel() const;
};
// The message of one of the address form's fields ("address_line1", "address_line2", "city", "state",
// "postal_code"); none when it passes or is not shown.
std::optional<std::string> addressFieldError(const AddressEntries& entries, std::string_view field);
// "address_line1", "address_line2", "city", "state", "country", "postal_code" (trimmed), "address_type",
// "is_default", "notes".
nlohmann::json addressBody(const AddressEntries& entries);

// ---- the overview and the activity lists ----

// "10/6/1990": the day, month and year as the record carries them, without leading zeros.
std::string dateText(Timestamp at);
// "10/6/2026 09:05": the date, then the hour and minute with two digits each.
std::string dateTimeText(Timestamp at);
// Nothing for a time the record does not hold.
inline std::string dateTimeText(std::optional<Timestamp> at) { return at ? dateTimeText(*at) : std::string(); }

struct InfoRow {
  std::string label;
  std::string value;
  bool operator==(const InfoRow&) const = default;
};
struct InfoPanel {
  std::string title;
  std::vector<InfoRow> rows;
};
// The overview's titled panels of the record, in their order ("Customer activity", "Personal Information",
// "Identification", "Business", "Employment", "Preferences", "Status"); rows without a value that are
// only shown when present are left out. `today` gives the age.
std::vector<InfoPanel> overviewPanels(const Customer& customer, Timestamp today);

// How a loyalty transaction reads: a gain ("+", green) or a deduction ("-", amber) and the points
// without their own sign. Earn and bonus gain, an adjustment takes the sign of its points, every other
// kind deducts.
struct LoyaltyFigure {
  bool gain = false;
  std::string text;  // "+50 pts"
};
LoyaltyFigure loyaltyFigure(LoyaltyTransactionType type, std::int64_t points);

}  // namespace customer_detail
