#pragma once
// What the supplier form holds and checks, apart from how it is shown: the working values of its four steps
// (Essentials, Address, Terms, Banking), the rule of every field with its message, the check of the whole
// form that names the step to return to, and the body a save sends.
//
//   SupplierFormValues values = SupplierFormValues::of(supplier, "MW");
//   if (auto issue = supplier_form::firstValidationIssue(values)) showStep(issue->step, issue->message);
//   json body = supplier_form::payload(values, "MW", mraEnabled);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/countries.hpp"
#include "core/utils/json.hpp"
#include "data/models/purchases/supplier.hpp"
#include "screens/shared/form_issue.hpp"

struct SupplierFormValues : CountryAddressForm<SupplierFormValues> {
  std::string name, contactPerson, email, phone, alternatePhone, fax;
  std::string addressLine1, addressLine2, city, state, country, postalCode;
  std::string taxId, registrationNumber, website;
  std::string paymentTerms = "net_30";
  std::string creditLimit = "0";
  std::string notes, internalNotes;
  std::string bankName, bankAccountName, bankAccountNumber, bankRoutingNumber, iban, swiftCode;
  // The temporary portal password: lives only here and in its field, never in anything stored.
  std::string accountPassword;
  std::optional<std::int64_t> mraEisSupplierId = {};
  SupplierType supplierType = SupplierType::local;
  SupplierStatus status = SupplierStatus::active;
  bool isPreferred = false;
  bool hasLinkedLogin = false;
  bool createPortalLogin = false;

  // A new supplier in the business's country.
  static SupplierFormValues forNew(std::string businessCountryCode);
  // The supplier's values: the credit limit with two decimals, the country as its code when it is known (the
  // text unchanged when not, the business's code when empty).
  static SupplierFormValues of(const Supplier& supplier, const std::string& businessCountryCode);

  // The portal-login switch is on and the supplier has no login yet.
  bool creatingPortalLogin() const { return createPortalLogin && !hasLinkedLogin; }

  bool operator==(const SupplierFormValues&) const = default;
};

namespace supplier_form {

inline constexpr int kLastStep = 3;

using Result = FormFieldResult;

// Trimmed, then every run of blanks, "(", ")", "." and "-" taken out.
std::string normalizePhone(std::string_view text);
// Trimmed; a text without "http://" or "https://" (any case) gets "https://" in front; empty stays empty.
std::string normalizeWebsite(std::string_view text);

Result requiredPhone(std::string_view text);
Result optionalPhone(std::string_view text);
Result emailRule(std::string_view text, bool creatingPortalLogin);
Result websiteRule(std::string_view text);
// Checked only while a login is being created; the trimmed password is what is sent, so it is what is counted.
Result passwordRule(const SupplierFormValues& values);
Result maxLength(std::string_view text, std::string_view label, std::size_t limit);
Result zeroOrPositiveAmount(std::string_view text);

// The body keys of the form's text fields, in the order the form shows them ("account_password" for the
// temporary password).
const std::vector<std::string>& textKeys();
std::string* textOf(SupplierFormValues& values, std::string_view key);

// The message of one field under the current values, with the labels the field shows; none when it passes.
Result fieldError(const SupplierFormValues& values, std::string_view key);
// The fields of a step with a rule, in the order they are shown; hidden fields are left out.
std::vector<std::string> stepFields(const SupplierFormValues& values, int step);

using Issue = FormIssue;
// The first problem over all four steps, in the order a save checks them; none when it may be saved.
std::optional<Issue> firstValidationIssue(const SupplierFormValues& values);

// The whole body in the form's key order. `mraEnabled`: the informal-supplier id (or null) is sent.
nlohmann::ordered_json payload(const SupplierFormValues& values, const std::string& businessCountryCode, bool mraEnabled);
// The keys of the body whose value differs from the one the form was opened with (the portal login keys
// whenever asked for): what an edit sends.
nlohmann::ordered_json changedFields(const SupplierFormValues& initial, const SupplierFormValues& current,
                                     const std::string& businessCountryCode, bool mraEnabled);

}  // namespace supplier_form
