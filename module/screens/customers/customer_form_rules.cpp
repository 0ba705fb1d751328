/*
 * Turns a customer record into editable text, checks that text one field at a time or as a whole,
 * and builds the JSON body of a create or an update. Values start in `of` or `forNew`, are edited
 * in place, pass through fieldError or firstCustomerValidationIssue, and end in customerPayload or
 * customerUpdateBody. The rules and the body builders use the same trimming and phone helpers, so
 * a text is measured in the form in which it is sent. The body builders check nothing themselves,
 * so the whole-form check has to come first.
 */
#include "screens/customers/customer_form_rules.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <regex>

#include "core/utils/countries.hpp"
#include "core/utils/text.hpp"
#include "core/utils/whole_numbers.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

std::string optionalOr(const std::optional<std::string>& text) { return text.value_or(std::string()); }

// Text made only of white space counts as empty throughout the rules, in line with the trimming
// done before it is sent.
bool blank(std::string_view text) { return trimView(text).empty(); }

// Changes only the bytes A to Z and ignores the locale, so the bytes of a multi-byte UTF-8
// character pass through untouched.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower;
}

std::string customerFormRulesTooLong(std::string_view label, std::size_t limit) {
  return std::string(label) + " must be " + std::to_string(limit) + " characters or fewer";
}

std::string required(std::string_view label) { return std::string(label) + " is required"; }

// The trimmed text as a whole number (an optional sign and digits that fit).
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  return parseWholeNumber(text);
}

// Starting from json::array() makes an empty list come out as [] and not null, so removing the
// last tag is sent as an empty list.
json textList(const std::vector<std::string>& items) {
  json list = json::array();
  for (const auto& item : items) list.push_back(item);
  return list;
}

}  // namespace

// ---- the working values ----

CustomerFormValues CustomerFormValues::forNew(std::string businessCountryCode) {
  CustomerFormValues values;
  values.country = std::move(businessCountryCode);
  return values;
}

// Absent optional texts become empty strings, which the rules treat as not filled in. The
// portal-login switch and the temporary password keep their defaults, off and empty, because the
// record supplies neither. An update compares a snapshot made here with the edited values, so a
// conversion added here must give the same result for the same record.
CustomerFormValues CustomerFormValues::of(const Customer& customer, const std::string& businessCountryCode) {
  CustomerFormValues values;
  values.firstName = customer.firstName;
  values.lastName = customer.lastName;
  values.middleName = customer.middleName;
  values.email = customer.email;
  values.phone = customer.phone;
  values.preferredName = customer.preferredName;
  values.dateOfBirth = customer_form::datePart(customer.dateOfBirth);
  values.nationality = optionalOr(customer.nationality);
  values.identificationNumber = optionalOr(customer.identificationNumber);
  values.idExpiryDate = customer_form::datePart(customer.idExpiryDate);
  values.addressLine1 = optionalOr(customer.addressLine1);
  values.addressLine2 = optionalOr(customer.addressLine2);
  values.city = optionalOr(customer.city);
  values.state = optionalOr(customer.state);
  const std::string country = trimText(optionalOr(customer.country));
  if (country.empty()) {
    values.country = businessCountryCode;
  } else {
    // A country that has no known code is kept as its trimmed text, so opening and saving the form
    // does not lose it.
    values.country = countryCodeOf(country).value_or(country);
  }
  values.postalCode = optionalOr(customer.postalCode);
  values.companyName = optionalOr(customer.companyName);
  values.taxId = optionalOr(customer.taxId);
  values.businessRegistration = optionalOr(customer.businessRegistration);
  // The number is held as text while it is edited; customerPayload parses it back, so 42 becomes
  // "42" here and 42 again in the body.
  values.employerId = customer.employerId ? std::to_string(*customer.employerId) : std::string();
  values.employeeId = optionalOr(customer.employeeId);
  values.department = optionalOr(customer.department);
  values.notes = optionalOr(customer.notes);
  values.alternativePhone = optionalOr(customer.alternativePhone);
  values.customerType = customer.customerType;
  values.gender = customer.gender;
  values.maritalStatus = customer.maritalStatus;
  values.identificationType = customer.identificationType;
  values.isActive = customer.isActive;
  values.isBlacklisted = customer.isBlacklisted;
  values.hasUserAccount = customer.hasUserAccount;
  values.marketingOptIn = customer.marketingOptIn;
  values.smsOptIn = customer.smsOptIn;
  values.emailOptIn = customer.emailOptIn;
  values.preferredCommunication = customer.preferredCommunication;
  values.tags = customer.tags;
  return values;
}

// The country is left out because forNew fills it in beforehand. If it counted, each new customer
// with a business country would be asked for a full address.
bool CustomerFormValues::hasAnyAddressValue() const {
  for (const std::string* text : {&addressLine1, &addressLine2, &city, &state, &postalCode}) {
    if (!blank(*text)) return true;
  }
  return false;
}


// The list keeps the order of selection, and that order is part of the comparison for an update.
// Switching "sms" off and on again turns ["sms","email"] into ["email","sms"], which is then sent
// as a change.
void CustomerFormValues::togglePreference(const std::string& channel) {
  const auto found = std::find(preferredCommunication.begin(), preferredCommunication.end(), channel);
  if (found != preferredCommunication.end()) {
    preferredCommunication.erase(found);
  } else {
    preferredCommunication.push_back(channel);
  }
}

// Duplicates are not filtered: adding "vip" twice stores it twice, and removeTag then takes out
// one of them per call.
void CustomerFormValues::addTag(std::string_view text) {
  std::string tag = trimText(text);
  if (!tag.empty()) tags.push_back(std::move(tag));
}

void CustomerFormValues::removeTag(const std::string& tag) {
  const auto found = std::find(tags.begin(), tags.end(), tag);
  if (found != tags.end()) tags.erase(found);
}

namespace customer_form {

// ---- the rules ----

std::string normalisePhone(std::string_view text) {
  std::string normalised;
  for (char c : trimView(text)) {
    if (c == ' ' || c == '-' || c == '(' || c == ')') continue;
    normalised += c;
  }
  return normalised;
}

// The limit includes its last value: 100 characters pass and 101 fail. Blanks at either end don't
// count towards it.
Result requiredText(std::string_view text, std::string_view label) {
  const std::string_view trimmed = trimView(text);
  if (trimmed.empty()) return required(label);
  if (characterCount(trimmed) > 100) return customerFormRulesTooLong(label, 100);
  return std::nullopt;
}

Result optionalText(std::string_view text, std::string_view label, std::size_t limit) {
  const std::string_view trimmed = trimView(text);
  if (trimmed.empty()) return std::nullopt;
  if (characterCount(trimmed) > limit) return customerFormRulesTooLong(label, limit);
  return std::nullopt;
}

// One filled address text makes the others that use this rule required. With only a postal code
// entered, a blank city gives "City is required"; once the postal code is emptied again the same
// blank city passes. The result therefore depends on the other fields, and a change in one can
// alter the message of another.
Result addressRequiredWhenStarted(const CustomerFormValues& values, std::string_view text, std::string_view label,
                                  std::size_t limit) {
  if (values.hasAnyAddressValue() && blank(text)) return required(label);
  return optionalText(text, label, limit);
}

// A country with a region label treats the state as part of the address, required once the address
// is started, and uses that label in the message. Without a label the state is optional and has
// the wider limit.
Result regionRule(const CustomerFormValues& values) {
  const CountryForm& form = values.countryForm();
  if (form.regionLabel) return addressRequiredWhenStarted(values, values.state, *form.regionLabel, 100);
  return optionalText(values.state, "State / Region", 255);
}

Result phoneRule(std::string_view text) {
  // The pattern is static so that it is compiled once, on the first call, and not at each check.
  static const std::regex pattern(R"(^\+?1?\d{9,15}$)");
  // Matching runs on the normalised number, the same text customerPayload sends. "0999 123 456" is
  // tested as "0999123456", ten digits, and passes; "12345" is too short.
  const std::string normalised = normalisePhone(text);
  if (normalised.empty()) return "Phone is required";
  if (!std::regex_match(normalised, pattern)) return "Use 9 to 15 digits, optionally starting with +";
  return std::nullopt;
}

Result emailRule(std::string_view text, bool creatingPortalLogin) {
  static const std::regex pattern(R"(^[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}$)", std::regex::icase);
  const std::string trimmed = trimText(text);
  // The explicit Result gives both branches of the conditional a common type; a plain string
  // literal and nullopt have none.
  if (trimmed.empty()) return creatingPortalLogin ? Result("Email is required") : std::nullopt;
  if (!std::regex_match(trimmed, pattern)) return "Enter a valid email address";
  return std::nullopt;
}

// wholeNumber also refuses digits that don't fit in 64 bits, so a text that passes here can be put
// into the body as a number.
Result employerIdRule(std::string_view text) {
  if (blank(text)) return std::nullopt;
  if (!wholeNumber(text)) return "Use a valid employer ID";
  return std::nullopt;
}

// Type and number go together: both or neither. The length is checked last, when the pair is known
// to be consistent.
Result identificationRule(const CustomerFormValues& values) {
  const bool hasNumber = !blank(values.identificationNumber);
  if (values.identificationType && !hasNumber) return "ID number is required when ID type is selected";
  if (!values.identificationType && hasNumber) return "Select an ID type first";
  return optionalText(values.identificationNumber, "ID number", 50);
}

// Only the switch is consulted here; stepFields leaves the field out for a customer who already
// has an account. The text is not trimmed, because customerPayload sends it untrimmed and the
// length must be that of the password sent.
Result temporaryPasswordRule(const CustomerFormValues& values) {
  if (!values.createPortalLogin) return std::nullopt;
  if (values.temporaryPassword.empty()) return "Temporary password is required";
  if (characterCount(values.temporaryPassword) < 8) return "Min 8 characters";
  return std::nullopt;
}

// Keys are compared by content, so any string equal to a `field` constant works. A key without a
// rule falls through to the end and passes, which means a new field stays unchecked until it gets
// a line here. All the values are passed in because the email, password, identification and
// address rules depend on more than their own text.
Result fieldError(const CustomerFormValues& v, std::string_view key) {
  if (key == field::firstName) return requiredText(v.firstName, "First name");
  if (key == field::lastName) return requiredText(v.lastName, "Last name");
  if (key == field::middleName) return optionalText(v.middleName, "Middle name", 100);
  if (key == field::email) return emailRule(v.email, v.creatingPortalLogin());
  if (key == field::phone) return phoneRule(v.phone);
  if (key == field::preferredName) return optionalText(v.preferredName, "Preferred name", 100);
  if (key == field::temporaryPassword) return temporaryPasswordRule(v);
  if (key == field::nationality) return optionalText(v.nationality, "Nationality", 100);
  if (key == field::identificationNumber) return identificationRule(v);
  if (key == field::addressLine1) return addressRequiredWhenStarted(v, v.addressLine1, "Address line 1", 255);
  if (key == field::addressLine2) return optionalText(v.addressLine2, "Address line 2", 255);
  if (key == field::city) return addressRequiredWhenStarted(v, v.city, "City", 100);
  if (key == field::state) return regionRule(v);
  if (key == field::postalCode) return optionalText(v.postalCode, v.postalLabel(), 20);
  if (key == field::companyName) return optionalText(v.companyName, "Company name", 200);
  if (key == field::taxId) return optionalText(v.taxId, v.taxLabel(), 50);
  if (key == field::businessRegistration) return optionalText(v.businessRegistration, "Registration number", 50);
  if (key == field::employerId) return employerIdRule(v.employerId);
  if (key == field::employeeId) return optionalText(v.employeeId, "Employee ID", 50);
  if (key == field::department) return optionalText(v.department, "Department", 100);
  if (key == field::notes) return optionalText(v.notes, "Notes", 1000);
  return std::nullopt;
}

// The list depends on the current values, so it should be asked for again after the country or the
// portal-login switch changes. A step outside 0 to 3 gives an empty list.
std::vector<std::string> stepFields(const CustomerFormValues& v, int step) {
  switch (step) {
    case 0: {
      std::vector<std::string> keys{field::firstName, field::lastName, field::middleName,
                                    field::email,     field::phone,    field::preferredName};
      if (!v.hasUserAccount && v.createPortalLogin) keys.push_back(field::temporaryPassword);
      return keys;
    }
    case 1:
      return {field::nationality, field::identificationNumber};
    case 2: {
      std::vector<std::string> keys{field::addressLine1, field::addressLine2, field::city};
      // Region and postal code are listed only when the chosen country's form shows them, so a
      // field the user can't see doesn't hold up the step.
      if (v.showsRegion()) keys.push_back(field::state);
      if (v.showsPostal()) keys.push_back(field::postalCode);
      for (const char* key : {field::companyName, field::taxId, field::businessRegistration, field::employerId,
                              field::employeeId, field::department}) {
        keys.push_back(key);
      }
      return keys;
    }
    case 3:
      return {field::notes};
    default:
      return {};
  }
}

// Stops at the first problem and checks the steps in ascending order, so the step returned is the
// earliest one with a problem found here. With a bad phone and an unmatched ID number the result
// is step 0, and the ID is reported once the phone is right.
std::optional<Issue> firstCustomerValidationIssue(const CustomerFormValues& v) {
  // Pairs a rule's message with its step, and turns a passed rule into an empty result so the
  // loops can go on.
  auto at = [](int step, Result message) -> std::optional<Issue> {
    if (!message) return std::nullopt;
    return Issue{step, std::move(*message)};
  };
  // Step 0: the name, the contact and the portal login's password (checked as typed).
  for (const char* key : {field::firstName, field::lastName, field::email, field::phone}) {
    if (auto issue = at(0, fieldError(v, key))) return issue;
  }
  if (v.creatingPortalLogin()) {
    if (v.temporaryPassword.empty()) return Issue{0, "Temporary password is required"};
    if (characterCount(v.temporaryPassword) < 8) return Issue{0, "Temporary password must be at least 8 characters"};
  }
  // Step 1: the identification pair.
  const bool hasNumber = !blank(v.identificationNumber);
  if (v.identificationType && !hasNumber) return Issue{1, "ID number is required when ID type is selected"};
  if (!v.identificationType && hasNumber) return Issue{1, "Select an ID type first"};
  // Step 2: the address, the billing identity and the employer link.
  for (const char* key : {field::addressLine1, field::city}) {
    if (auto issue = at(2, fieldError(v, key))) return issue;
  }
  if (const auto& region = v.countryForm().regionLabel) {
    if (auto issue = at(2, addressRequiredWhenStarted(v, v.state, *region, 100))) return issue;
  }
  for (const char* key : {field::companyName, field::taxId, field::businessRegistration, field::employerId,
                          field::employeeId, field::department}) {
    if (auto issue = at(2, fieldError(v, key))) return issue;
  }
  // Step 3: the notes.
  return at(3, fieldError(v, field::notes));
}

// ---- the body ----

ordered customerPayload(const CustomerFormValues& v, const std::string& currencyCode) {
  // Plain texts are always written, as "" when empty, while dates, marital status, ID type and
  // employer are written only when set. customerUpdateBody relies on this difference: an emptied
  // text is sent as "", a removed optional value as null. The blacklist flag is not written, so
  // this body can't change it. Keys come out in the order of these assignments.
  ordered body;
  body["first_name"] = trimText(v.firstName);
  body["last_name"] = trimText(v.lastName);
  body["middle_name"] = trimText(v.middleName);
  body["preferred_name"] = trimText(v.preferredName);
  // Lower-casing applies to both sides of an update, so an edit that alters only the case of the
  // address is not seen as a change.
  body["email"] = lowerAscii(trimText(v.email));
  body["phone"] = normalisePhone(v.phone);
  body["alternative_phone"] = normalisePhone(v.alternativePhone);
  if (!v.dateOfBirth.empty()) body["date_of_birth"] = v.dateOfBirth;
  body["gender"] = std::string(genderTable.wire(v.gender));
  if (v.maritalStatus) body["marital_status"] = std::string(maritalStatusTable.wire(*v.maritalStatus));
  body["nationality"] = trimText(v.nationality);
  if (v.identificationType) body["identification_type"] = identificationTypeValue(*v.identificationType);
  body["identification_number"] = trimText(v.identificationNumber);
  if (!v.idExpiryDate.empty()) body["id_expiry_date"] = v.idExpiryDate;
  body["address_line1"] = trimText(v.addressLine1);
  body["address_line2"] = trimText(v.addressLine2);
  body["city"] = trimText(v.city);
  body["state"] = trimText(v.state);
  body["country"] = trimText(v.country);
  body["postal_code"] = trimText(v.postalCode);
  body["company_name"] = trimText(v.companyName);
  body["tax_id"] = trimText(v.taxId);
  body["business_registration"] = trimText(v.businessRegistration);
  body["customer_type"] = std::string(customerTypeTable.wire(v.customerType));
  body["employee_id"] = trimText(v.employeeId);
  body["department"] = trimText(v.department);
  body["preferred_communication"] = textList(v.preferredCommunication);
  body["preferred_language"] = "en";
  body["preferred_currency"] = currencyCode;
  body["marketing_opt_in"] = v.marketingOptIn;
  body["sms_opt_in"] = v.smsOptIn;
  body["email_opt_in"] = v.emailOptIn;
  body["notes"] = trimText(v.notes);
  body["tags"] = textList(v.tags);
  body["is_active"] = v.isActive;
  // Text that is not a number leaves the key out without an error. In an update that would look
  // like an emptied employer ID and clear the link, hence the need to run employerIdRule
  // beforehand.
  if (auto employer = wholeNumber(v.employerId)) body["employer"] = *employer;
  if (v.creatingPortalLogin()) {
    // Written only when the login is to be created, so for a customer opened with the switch off,
    // both login keys show up as changes in an update.
    body["create_user_account"] = true;
    // The password goes as it was typed and checked.
    if (!v.temporaryPassword.empty()) body["account_password"] = v.temporaryPassword;
  }
  return body;
}

// Compares the finished bodies and not the raw values, so edits that normalise away are not sent:
// "0999 123 456" against "0999123456" gives no change. Language and currency are the same on both
// sides and never appear. The result holds no keys when nothing changed.
ordered customerUpdateBody(const CustomerFormValues& initial, const CustomerFormValues& current,
                           const std::string& currencyCode) {
  const ordered before = customerPayload(initial, currencyCode);
  const ordered after = customerPayload(current, currencyCode);
  ordered changes;
  for (const auto& [key, value] : after.items()) {
    const auto was = before.find(key);
    // The missing-key test must come first, since the end iterator can't be dereferenced.
    if (was == before.end() || *was != value) changes[key] = value;
  }
  // A value the form took away (the ID type set back to none, the employer ID emptied) is cleared.
  for (const auto& [key, value] : before.items()) {
    if (!after.contains(key)) changes[key] = nullptr;
  }
  return changes;
}

// The local calendar decides the day: 22:30 UTC on 4 May is 5 May where local time is two hours
// ahead.
std::string datePart(const std::optional<Timestamp>& instant) {
  if (!instant) return {};
  return formatIsoDate(localDateOf(*instant));
}

}  // namespace customer_form
