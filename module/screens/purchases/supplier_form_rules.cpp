/*
 * Holds the supplier form's rules: it cleans typed text, checks it field by field, and turns it
 * into the JSON body to send. Fields are addressed by string keys, which tie together the member
 * table, the rule lookup and the list of steps. A check runs either for one key through fieldError
 * or across the steps in order through firstValidationIssue, and both end in ruleOf. The payload
 * uses the same phone and website cleaning as the checks, so what was checked is what is sent.
 * changedFields compares two payloads, and SupplierFormValues::of fills the form from an existing
 * record.
 */
#include "screens/purchases/supplier_form_rules.hpp"

#include <cmath>
#include <regex>

#include <fmt/format.h>

#include "core/utils/countries.hpp"
#include "core/utils/text.hpp"
#include "core/utils/text_values.hpp"
#include "core/utils/typed_number.hpp"
#include "core/utils/validators.hpp"

namespace supplier_form {
namespace {

using ordered = nlohmann::ordered_json;

bool blank(std::string_view text) { return trimView(text).empty(); }

// The prefix must already be lower case, because only the text is lowered before the comparison.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lowerText(text.substr(0, prefix.size())) == prefix;
}


// Pairs a key with a pointer to member, so one table serves any SupplierFormValues object without
// holding a reference to one.
struct TextField {
  const char* key;
  std::string SupplierFormValues::*member;
};

const std::vector<TextField>& textFields() {
  // Built once on first use and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<TextField> kFields{
      {"name", &SupplierFormValues::name},
      {"contact_person", &SupplierFormValues::contactPerson},
      {"email", &SupplierFormValues::email},
      {"phone", &SupplierFormValues::phone},
      {"alternate_phone", &SupplierFormValues::alternatePhone},
      {"fax", &SupplierFormValues::fax},
      {"tax_id", &SupplierFormValues::taxId},
      {"registration_number", &SupplierFormValues::registrationNumber},
      {"website", &SupplierFormValues::website},
      {"account_password", &SupplierFormValues::accountPassword},
      {"address_line1", &SupplierFormValues::addressLine1},
      {"address_line2", &SupplierFormValues::addressLine2},
      {"city", &SupplierFormValues::city},
      {"state", &SupplierFormValues::state},
      {"country", &SupplierFormValues::country},
      {"postal_code", &SupplierFormValues::postalCode},
      {"payment_terms", &SupplierFormValues::paymentTerms},
      {"credit_limit", &SupplierFormValues::creditLimit},
      {"notes", &SupplierFormValues::notes},
      {"internal_notes", &SupplierFormValues::internalNotes},
      {"bank_name", &SupplierFormValues::bankName},
      {"bank_account_name", &SupplierFormValues::bankAccountName},
      {"bank_account_number", &SupplierFormValues::bankAccountNumber},
      {"bank_routing_number", &SupplierFormValues::bankRoutingNumber},
      {"iban", &SupplierFormValues::iban},
      {"swift_code", &SupplierFormValues::swiftCode},
  };
  return kFields;
}

// The rule of a field; `shownLabels` picks the labels the field shows (the country's) over the fixed ones
// the whole-form check uses for the region and postal code.
Result ruleOf(const SupplierFormValues& v, std::string_view key, bool shownLabels) {
  // Keys are matched by exact text. One without a line here, such as "payment_terms" or "notes",
  // reaches the final return and counts as valid, so a misspelt key passes silently instead of
  // failing.
  if (key == "name") return Validators::validateRequired(v.name, "Supplier name");
  if (key == "contact_person") return Validators::validateRequired(v.contactPerson, "Contact person");
  if (key == "email") return emailRule(v.email, v.creatingPortalLogin());
  if (key == "phone") return requiredPhone(v.phone);
  if (key == "alternate_phone") return optionalPhone(v.alternatePhone);
  if (key == "fax") return optionalPhone(v.fax);
  if (key == "tax_id") return maxLength(v.taxId, v.taxLabel(), 50);
  if (key == "registration_number") return maxLength(v.registrationNumber, "Registration number", 100);
  if (key == "website") return websiteRule(v.website);
  if (key == "account_password") return passwordRule(v);
  if (key == "address_line1") return maxLength(v.addressLine1, "Address line 1", 255);
  if (key == "address_line2") return maxLength(v.addressLine2, "Address line 2", 255);
  if (key == "city") return maxLength(v.city, "City", 100);
  // A region that is too long is reported under the country's own label beside the field, but
  // under the fixed wording in the whole-form check.
  if (key == "state") return maxLength(v.state, shownLabels ? v.regionLabel() : "State or province", 100);
  if (key == "country") return Validators::validateRequired(v.country, "Country");
  if (key == "postal_code") return maxLength(v.postalCode, shownLabels ? v.postalLabel() : "Postal code", 20);
  if (key == "credit_limit") return zeroOrPositiveAmount(v.creditLimit);
  if (key == "bank_name") return maxLength(v.bankName, "Bank name", 100);
  if (key == "bank_account_name") return maxLength(v.bankAccountName, "Bank account name", 100);
  if (key == "bank_account_number") return maxLength(v.bankAccountNumber, "Bank account number", 50);
  if (key == "bank_routing_number") return maxLength(v.bankRoutingNumber, "Bank routing number", 50);
  if (key == "iban") return maxLength(v.iban, "IBAN", 50);
  if (key == "swift_code") return maxLength(v.swiftCode, "SWIFT / BIC", 20);
  return std::nullopt;
}

// The order a save checks the fields in, step by step.
const std::vector<std::vector<std::string>>& checkedFields() {
  // The position in the outer list is the step number that stepFields takes and Issue carries, so
  // moving a group changes which step an error points to. Within a group, the order decides which
  // of several errors is reported first.
  static const std::vector<std::vector<std::string>> kSteps{
      {"name", "contact_person", "email", "phone", "alternate_phone", "fax", "tax_id", "registration_number", "website",
       "account_password"},
      {"address_line1", "address_line2", "city", "state", "country", "postal_code"},
      {"credit_limit"},
      {"bank_name", "bank_account_name", "bank_account_number", "bank_routing_number", "iban", "swift_code"},
  };
  return kSteps;
}

}  // namespace

// Drops blanks, brackets, dots and hyphens but keeps everything else, so a letter survives and
// later fails the pattern. "+265 (0)99-123.4567" becomes "+2650991234567".
std::string normalizePhone(std::string_view text) {
  std::string out;
  for (const char c : trimView(text)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == '(' || c == ')' || c == '.' || c == '-') continue;
    out += c;
  }
  return out;
}

std::string normalizeWebsite(std::string_view text) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return trimmed;
  if (startsWithNoCase(trimmed, "http://") || startsWithNoCase(trimmed, "https://")) return trimmed;
  return "https://" + trimmed;
}

Result requiredPhone(std::string_view text) {
  const std::string phone = normalizePhone(text);
  if (phone.empty()) return "Phone is required";
  // An optional plus and then 7 to 15 digits, tested after cleaning: "123-4567" passes with 7
  // digits, "123-456" fails with 6.
  static const std::regex kPhone(R"(^\+?\d{7,15}$)");
  if (!std::regex_match(phone, kPhone)) return "Enter a valid phone number";
  return std::nullopt;
}

Result optionalPhone(std::string_view text) {
  // Emptiness is judged after cleaning, so text made only of separators, such as "( ) -", counts
  // as not filled in.
  if (normalizePhone(text).empty()) return std::nullopt;
  return requiredPhone(text);
}

// A blank email is accepted unless a portal login is being created; any other text goes through
// the shared email check in both cases.
Result emailRule(std::string_view text, bool creatingPortalLogin) {
  if (blank(text)) {
    if (creatingPortalLogin) return "Email is required when creating a portal login";
    return std::nullopt;
  }
  return Validators::validateEmail(text);
}

Result websiteRule(std::string_view text) {
  const std::string address = normalizeWebsite(text);
  if (address.empty()) return std::nullopt;
  // scheme "://" authority [path] [?query] [#fragment], with the characters RFC 3986 allows.
  static const std::regex kUri(
      R"(^([A-Za-z][A-Za-z0-9+.\-]*)://(([A-Za-z0-9\-._~!$&'()*+,;=:]|%[0-9A-Fa-f]{2})*@)?(\[[0-9A-Fa-f:.]+\]|([A-Za-z0-9\-._~!$&'()*+,;=]|%[0-9A-Fa-f]{2})*)(:[0-9]*)?(/([A-Za-z0-9\-._~!$&'()*+,;=:@/]|%[0-9A-Fa-f]{2})*)?(\?([A-Za-z0-9\-._~!$&'()*+,;=:@/?]|%[0-9A-Fa-f]{2})*)?(#([A-Za-z0-9\-._~!$&'()*+,;=:@/?]|%[0-9A-Fa-f]{2})*)?$)");
  // The match results point into the address string, so it has to stay alive and unchanged while
  // the parts are read.
  std::smatch parts;
  if (!std::regex_match(address, parts, kUri)) return "Enter a valid website address";
  const std::string scheme = lowerText(parts[1].str());
  if ((scheme != "http" && scheme != "https") || blank(parts[4].str())) return "Enter a valid website address";
  return std::nullopt;
}

Result passwordRule(const SupplierFormValues& values) {
  if (!values.creatingPortalLogin()) return std::nullopt;
  // The length is counted on the trimmed text because payload sends it trimmed: seven characters
  // with a blank on each side are still too short.
  const std::string trimmed = trimText(values.accountPassword);
  if (trimmed.empty()) return "Password is required";
  if (characterCount(trimmed) < 8) return "Password must be at least 8 characters";
  return std::nullopt;
}

// The limit is inclusive and surrounding blanks do not count towards it.
Result maxLength(std::string_view text, std::string_view label, std::size_t limit) {
  if (trimText(text).size() > limit) return fmt::format("{} cannot exceed {} characters", label, limit);
  return std::nullopt;
}

Result zeroOrPositiveAmount(std::string_view text) {
  if (blank(text)) return std::nullopt;
  // Text that cannot be read as a number and a negative number give the same message; 0 is
  // accepted.
  const auto value = readTypedNumber(text);
  if (!value || *value < 0) return "Enter zero or a positive amount";
  return std::nullopt;
}

const std::vector<std::string>& textKeys() {
  // Derived from the member table, so a field added there appears here too, in the same order.
  static const std::vector<std::string> kKeys = [] {
    std::vector<std::string> keys;
    for (const auto& field : textFields()) keys.emplace_back(field.key);
    return keys;
  }();
  return kKeys;
}

// The pointer leads into the given object: writing through it edits the form, and it is valid only
// as long as that object lives. An unknown key gives null, which the caller must check.
std::string* textOf(SupplierFormValues& values, std::string_view key) {
  for (const auto& field : textFields()) {
    if (key == field.key) return &(values.*field.member);
  }
  return nullptr;
}

Result fieldError(const SupplierFormValues& values, std::string_view key) { return ruleOf(values, key, true); }

std::vector<std::string> stepFields(const SupplierFormValues& values, int step) {
  // Guards the index below; kLastStep has to stay equal to the last position in checkedFields.
  if (step < 0 || step > kLastStep) return {};
  std::vector<std::string> keys;
  for (const auto& key : checkedFields()[static_cast<std::size_t>(step)]) {
    // These three keys depend on the current values, so the list for a step can change while the
    // form is being edited.
    if (key == "account_password" && !values.creatingPortalLogin()) continue;
    if (key == "state" && !values.showsRegion()) continue;
    if (key == "postal_code" && !values.showsPostal()) continue;
    keys.push_back(key);
  }
  return keys;
}

// Walks the full step lists rather than stepFields, so region and postal code are checked even
// when the country hides them. The password needs no such filter, as its rule passes when no login
// is being created.
std::optional<Issue> firstValidationIssue(const SupplierFormValues& values) {
  const auto& steps = checkedFields();
  for (std::size_t step = 0; step < steps.size(); ++step) {
    for (const auto& key : steps[step]) {
      if (auto message = ruleOf(values, key, false)) return Issue{static_cast<int>(step), std::move(*message)};
    }
  }
  return std::nullopt;
}

ordered payload(const SupplierFormValues& v, const std::string& businessCountryCode, bool mraEnabled) {
  // A blank country falls back to the business's own code; a typed one is trimmed and put in
  // capitals, so " mw " is sent as "MW".
  const std::string country = blank(v.country) ? businessCountryCode : upperAscii(trimText(v.country));
  ordered body = ordered::object();
  body["name"] = trimText(v.name);
  body["contact_person"] = trimText(v.contactPerson);
  body["email"] = lowerText(trimText(v.email));
  body["phone"] = normalizePhone(v.phone);
  body["alternate_phone"] = normalizePhone(v.alternatePhone);
  body["fax"] = normalizePhone(v.fax);
  body["address_line1"] = trimText(v.addressLine1);
  body["address_line2"] = trimText(v.addressLine2);
  body["city"] = trimText(v.city);
  body["state"] = trimText(v.state);
  body["country"] = country;
  body["postal_code"] = trimText(v.postalCode);
  body["tax_id"] = trimText(v.taxId);
  // With the flag off the key is left out altogether; with it on, an unset id is sent as an
  // explicit null. Both branches are wrapped in the JSON type because the conditional needs a
  // common type.
  if (mraEnabled) body["mra_eis_supplier_id"] = v.mraEisSupplierId ? ordered(*v.mraEisSupplierId) : ordered(nullptr);
  body["registration_number"] = trimText(v.registrationNumber);
  body["website"] = normalizeWebsite(v.website);
  body["supplier_type"] = std::string(supplierTypeTable.wire(v.supplierType));
  body["status"] = std::string(supplierStatusTable.wire(v.status));
  body["is_preferred"] = v.isPreferred;
  body["payment_terms"] = trimText(v.paymentTerms);
  // Text that yields no number becomes 0.0 without an error, so validation has to run before this.
  body["credit_limit"] = readTypedNumber(v.creditLimit).value_or(0.0);
  body["notes"] = trimText(v.notes);
  body["internal_notes"] = trimText(v.internalNotes);
  body["bank_name"] = trimText(v.bankName);
  body["bank_account_name"] = trimText(v.bankAccountName);
  body["bank_account_number"] = trimText(v.bankAccountNumber);
  body["bank_routing_number"] = trimText(v.bankRoutingNumber);
  body["iban"] = trimText(v.iban);
  body["swift_code"] = trimText(v.swiftCode);
  if (v.creatingPortalLogin()) {
    body["create_user_account"] = true;
    const std::string password = trimText(v.accountPassword);
    // An empty password is left out instead of being sent as an empty string.
    if (!password.empty()) body["account_password"] = password;
  }
  return body;
}

ordered changedFields(const SupplierFormValues& initial, const SupplierFormValues& current, const std::string& businessCountryCode,
                      bool mraEnabled) {
  // Comparing cleaned payloads instead of raw text means a change in formatting alone is no
  // change: "099 123 4567" and "099-123-4567" are equal. Both sides get the same country code and
  // flag, so those cannot cause a difference.
  const ordered before = payload(initial, businessCountryCode, mraEnabled);
  const ordered after = payload(current, businessCountryCode, mraEnabled);
  ordered changed = ordered::object();
  for (auto it = after.begin(); it != after.end(); ++it) {
    const bool login = it.key() == "create_user_account" || it.key() == "account_password";
    // Login keys are copied whenever the current payload has them, changed or not. The contains
    // test must come before the lookup, since indexing a const JSON object with a missing key is
    // not allowed.
    if (login || !before.contains(it.key()) || before[it.key()] != it.value()) changed[it.key()] = it.value();
  }
  return changed;
}

}  // namespace supplier_form

SupplierFormValues SupplierFormValues::forNew(std::string businessCountryCode) {
  SupplierFormValues values;
  values.country = std::move(businessCountryCode);
  return values;
}

SupplierFormValues SupplierFormValues::of(const Supplier& s, const std::string& businessCountryCode) {
  // Starts from the new-form defaults, so a record without a country keeps the business's code.
  SupplierFormValues v = forNew(businessCountryCode);
  v.name = s.name;
  v.contactPerson = s.contactPerson;
  v.email = s.email;
  v.phone = s.phone;
  v.alternatePhone = s.alternatePhone;
  v.fax = s.fax;
  v.addressLine1 = s.addressLine1;
  v.addressLine2 = s.addressLine2;
  v.city = s.city;
  v.state = s.state;
  // A country that countryCodeOf cannot resolve is kept as stored, so it is not lost when the form
  // opens.
  if (!trimView(s.country).empty()) v.country = countryCodeOf(s.country).value_or(s.country);
  v.postalCode = s.postalCode;
  v.taxId = s.taxId;
  v.mraEisSupplierId = s.mraEisSupplierId;
  v.registrationNumber = s.registrationNumber;
  v.website = s.website;
  v.supplierType = s.supplierType;
  v.status = s.status;
  v.isPreferred = s.isPreferred;
  // The form holds payment terms as their wire text, which payload later sends after trimming
  // only.
  v.paymentTerms = std::string(paymentTermsTable.wire(s.paymentTerms));
  v.creditLimit = typedNumberText(s.creditLimit, 2);
  v.notes = s.notes;
  v.internalNotes = s.internalNotes;
  v.bankName = s.bankName;
  v.bankAccountName = s.bankAccountName;
  v.bankAccountNumber = s.bankAccountNumber;
  v.bankRoutingNumber = s.bankRoutingNumber;
  v.iban = s.iban;
  v.swiftCode = s.swiftCode;
  v.hasLinkedLogin = s.hasUserAccount;
  return v;
}

