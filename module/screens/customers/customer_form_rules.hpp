#pragma once
// What the customer form holds and checks, apart from how it is shown: the working values of its four
// steps, the rule of every field with its message, the check of the whole form that names the step to
// return to, the body a create sends and the changes an update sends.
//
//   CustomerFormValues values = CustomerFormValues::of(customer, "MW");
//   values.phone = "0999 123 456";
//   if (auto issue = firstCustomerValidationIssue(values)) showStep(issue->step, issue->message);
//   json changes = customerUpdateBody(CustomerFormValues::of(customer, "MW"), values, "MWK");

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/countries.hpp"
#include "core/utils/json.hpp"
#include "data/models/customers/customer.hpp"
#include "screens/shared/form_issue.hpp"

namespace customer_form {

inline constexpr int kLastStep = 3;

// The field keys: the body keys of the fields (the temporary password is "account_password", the employer
// ID "employer").
namespace field {
inline constexpr const char* firstName = "first_name";
inline constexpr const char* lastName = "last_name";
inline constexpr const char* middleName = "middle_name";
inline constexpr const char* email = "email";
inline constexpr const char* phone = "phone";
inline constexpr const char* preferredName = "preferred_name";
inline constexpr const char* temporaryPassword = "account_password";
inline constexpr const char* nationality = "nationality";
inline constexpr const char* identificationNumber = "identification_number";
inline constexpr const char* addressLine1 = "address_line1";
inline constexpr const char* addressLine2 = "address_line2";
inline constexpr const char* city = "city";
inline constexpr const char* state = "state";
inline constexpr const char* postalCode = "postal_code";
inline constexpr const char* companyName = "company_name";
inline constexpr const char* taxId = "tax_id";
inline constexpr const char* businessRegistration = "business_registration";
inline constexpr const char* employerId = "employer";
inline constexpr const char* employeeId = "employee_id";
inline constexpr const char* department = "department";
inline constexpr const char* notes = "notes";
}  // namespace field

}  // namespace customer_form

struct CustomerFormValues : CountryAddressForm<CustomerFormValues> {
  std::string firstName, lastName, middleName, email, phone, preferredName;
  std::string dateOfBirth, nationality, identificationNumber, idExpiryDate;  // dates as year-month-day
  std::string addressLine1, addressLine2, city, state, country, postalCode;
  std::string companyName, taxId, businessRegistration;
  std::string employerId, employeeId, department, notes;
  std::string temporaryPassword;
  std::string alternativePhone;  // kept from the record; the form shows no field for it
  CustomerType customerType = CustomerType::regular;
  Gender gender = Gender::preferNotToSay;
  std::optional<MaritalStatus> maritalStatus = {};  // none until chosen: nothing is sent
  std::optional<IdentificationType> identificationType = {};
  bool isActive = true;
  bool isBlacklisted = false;
  bool hasUserAccount = false;
  bool createPortalLogin = false;
  bool marketingOptIn = false, smsOptIn = false, emailOptIn = false;
  std::vector<std::string> preferredCommunication = {};
  std::vector<std::string> tags = {};

  // A new customer in the business's country.
  static CustomerFormValues forNew(std::string businessCountryCode);
  // The customer's values; the country as a code (the business's when the customer has none).
  static CustomerFormValues of(const Customer& customer, const std::string& businessCountryCode);

  // The portal-login switch is on and the customer has no login yet.
  bool creatingPortalLogin() const { return createPortalLogin && !hasUserAccount; }
  // Any of the address texts but the country holds more than blanks.
  bool hasAnyAddressValue() const;

  // Removes the channel when present, appends it otherwise.
  void togglePreference(const std::string& channel);
  // The trimmed tag, when not blank, at the end.
  void addTag(std::string_view text);
  // The first equal tag.
  void removeTag(const std::string& tag);

  bool operator==(const CustomerFormValues&) const = default;
};

namespace customer_form {

using Result = FormFieldResult;

// Trimmed, then every blank, hyphen and parenthesis taken out.
std::string normalisePhone(std::string_view text);

Result requiredText(std::string_view text, std::string_view label);
Result optionalText(std::string_view text, std::string_view label, std::size_t limit = 255);
// Required once any address text is filled, else the optional rule with `limit`.
Result addressRequiredWhenStarted(const CustomerFormValues& values, std::string_view text, std::string_view label,
                                  std::size_t limit);
Result regionRule(const CustomerFormValues& values);
Result phoneRule(std::string_view text);
// An empty address passes unless a portal login is being created.
Result emailRule(std::string_view text, bool creatingPortalLogin);
Result employerIdRule(std::string_view text);
Result identificationRule(const CustomerFormValues& values);
// The field's own rule while the switch is on; the password is counted as typed.
Result temporaryPasswordRule(const CustomerFormValues& values);

// The message of one field (a key of `field`) under the current values; none when it passes.
Result fieldError(const CustomerFormValues& values, std::string_view key);
// The fields of a step with a rule, in the order they are shown; hidden fields are left out.
std::vector<std::string> stepFields(const CustomerFormValues& values, int step);

using Issue = FormIssue;
// The first problem over all four steps, in the order the form checks them; none when it may be saved.
std::optional<Issue> firstCustomerValidationIssue(const CustomerFormValues& values);

// The whole body, keys in the form's order.
nlohmann::ordered_json customerPayload(const CustomerFormValues& values, const std::string& currencyCode);
// The keys of the body whose value differs from the one the customer was opened with: what an update sends.
nlohmann::ordered_json customerUpdateBody(const CustomerFormValues& initial, const CustomerFormValues& current,
                                          const std::string& currencyCode);

// The date part of a time stamp as year-month-day, on the local calendar; empty for none.
std::string datePart(const std::optional<Timestamp>& instant);

}  // namespace customer_form
