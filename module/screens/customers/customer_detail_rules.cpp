#include "screens/customers/customer_detail_rules.hpp"

#include <charconv>
#include <regex>

#include "core/utils/countries.hpp"
#include "core/utils/text.hpp"

namespace customer_detail {

namespace {

using json = nlohmann::json;

// Built once: compiling a pattern on every keystroke would cost more than the check.
const std::regex& emailPattern() {
  static const std::regex pattern("^[A-Z0-9._%+-]+@[A-Z0-9.-]+\\.[A-Z]{2,}$", std::regex::icase);
  return pattern;
}
const std::regex& phonePattern() {
  static const std::regex pattern("^\\+?1?\\d{9,15}$");
  return pattern;
}

std::optional<std::string> tooLong(const std::string& trimmed, std::string_view label, std::size_t limit) {
  if (characterCount(trimmed) <= limit) return std::nullopt;
  return std::string(label) + " must be " + std::to_string(limit) + " characters or fewer";
}

const CountryForm& formOf(const AddressEntries& entries) { return countryFormOf(entries.country); }

}  // namespace

std::optional<std::string> requiredText(const std::optional<std::string>& value, std::string_view label, std::size_t limit) {
  const std::string trimmed = trimText(value.value_or(""));
  if (trimmed.empty()) return std::string(label) + " is required";
  return tooLong(trimmed, label, limit);
}

std::optional<std::string> optionalText(const std::optional<std::string>& value, std::string_view label, std::size_t limit) {
  return tooLong(trimText(value.value_or("")), label, limit);
}

std::optional<std::int64_t> pointsOf(std::string_view text) {
  const std::string trimmed = trimText(text);
  std::int64_t points = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), points);
  if (trimmed.empty() || error != std::errc{} || end != trimmed.data() + trimmed.size() || points < 1) return std::nullopt;
  return points;
}

std::string normalizePhone(std::string_view phone) {
  std::string bare;
  for (const char c : trimText(phone)) {
    if (c != ' ' && c != '-' && c != '(' && c != ')') bare += c;
  }
  return bare;
}

std::optional<std::string> optionalPhone(const std::optional<std::string>& phone) {
  const std::string bare = normalizePhone(phone.value_or(""));
  if (bare.empty() || std::regex_match(bare, phonePattern())) return std::nullopt;
  return "Use 9 to 15 digits, optionally starting with +";
}

std::optional<std::string> optionalEmail(const std::optional<std::string>& email) {
  const std::string trimmed = trimText(email.value_or(""));
  if (trimmed.empty() || std::regex_match(trimmed, emailPattern())) return std::nullopt;
  return "Enter a valid email address";
}

const Relationship kRelationships[6] = {{"spouse", "Spouse"}, {"child", "Child"},   {"parent", "Parent"},
                                        {"sibling", "Sibling"}, {"emergency", "Emergency Contact"}, {"other", "Other"}};

std::string relationshipLabel(const std::string& relationship) {
  for (const auto& entry : kRelationships) {
    if (relationship == entry.key) return entry.label;
  }
  return relationship;
}

ContactEntries ContactEntries::of(const CustomerContact& contact) {
  return {.name = contact.name, .phone = contact.phone.value_or(""), .email = contact.email.value_or(""),
          .notes = contact.notes.value_or(""), .relationship = contact.relationship.empty() ? "other" : contact.relationship,
          .emergency = contact.isEmergencyContact};
}

std::optional<std::string> contactFieldError(const ContactEntries& entries, std::string_view field) {
  if (field == "name") return requiredText(entries.name, "Contact name", 200);
  if (field == "phone") return optionalPhone(entries.phone);
  if (field == "email") return optionalEmail(entries.email);
  return std::nullopt;
}

json contactBody(const ContactEntries& entries) {
  return {{"name", trimText(entries.name)},
          {"relationship", entries.relationship},
          {"phone", normalizePhone(entries.phone)},
          {"email", lowerText(trimText(entries.email))},
          {"is_emergency_contact", entries.emergency},
          {"notes", trimText(entries.notes)}};
}

std::string addressCountryCode(std::string_view country, std::string_view businessCode) {
  const std::string trimmed = trimText(country);
  if (trimmed.empty()) return std::string(businessCode);
  return countryCodeOf(trimmed).value_or(trimmed);
}

AddressEntries AddressEntries::of(const CustomerAddress& address, std::string_view businessCode) {
  return {.line1 = address.addressLine1, .line2 = address.addressLine2.value_or(""), .city = address.city, .state = address.state,
          .country = addressCountryCode(address.country, businessCode), .postalCode = address.postalCode,
          .notes = address.notes.value_or(""), .type = address.addressType, .isDefault = address.isDefault};
}

AddressEntries AddressEntries::forNew(std::string_view businessCode) {
  return {.country = addressCountryCode("", businessCode)};
}

bool AddressEntries::showsRegion() const { return formOf(*this).showsRegion(state); }
std::string AddressEntries::regionLabel() const {
  const CountryForm& form = formOf(*this);
  return form.regionLabel ? std::string(*form.regionLabel) + " *" : std::string(form.regionLabelOrDefault());
}
bool AddressEntries::showsPostal() const { return formOf(*this).showsPostal(postalCode); }
std::string AddressEntries::postalLabel() const {
  const CountryForm& form = formOf(*this);
  return form.postalLabel ? std::string(*form.postalLabel) : "Postal code";
}

std::optional<std::string> addressFieldError(const AddressEntries& entries, std::string_view field) {
  if (field == "address_line1") return requiredText(entries.line1, "Address line 1");
  if (field == "address_line2") return optionalText(entries.line2, "Address line 2");
  if (field == "city") return requiredText(entries.city, "City", 100);
  if (field == "state") {
    const auto& label = formOf(entries).regionLabel;
    if (!entries.showsRegion() || !label) return std::nullopt;
    return requiredText(entries.state, *label, 100);
  }
  if (field == "postal_code") {
    if (!entries.showsPostal()) return std::nullopt;
    return optionalText(entries.postalCode, entries.postalLabel(), 20);
  }
  return std::nullopt;
}

json addressBody(const AddressEntries& entries) {
  return {{"address_line1", trimText(entries.line1)},
          {"address_line2", trimText(entries.line2)},
          {"city", trimText(entries.city)},
          {"state", trimText(entries.state)},
          {"country", trimText(entries.country)},
          {"postal_code", trimText(entries.postalCode)},
          {"address_type", std::string(addressTypeTable.wire(entries.type))},
          {"is_default", entries.isDefault},
          {"notes", trimText(entries.notes)}};
}

}  // namespace customer_detail
