#pragma once
// The fixed list of countries the forms offer, the reading of whatever a user or the server gives as a
// country (an ISO code, a name or a common alias), and the per-country labels of address and tax fields.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Country {
  std::string_view code;  // ISO 3166 alpha-2, upper case
  std::string_view name;
  std::string_view dialCode;  // digits, without the plus
  std::string_view currencyCode;
  std::string_view currencyName;
  std::string_view currencySymbol;
  int currencyDecimals = 2;
  std::string_view timeZone;  // IANA name
  std::string_view taxName;
  std::optional<double> taxRate;  // percentage

  // "+265 ..." for Malawi.
  std::string phoneHint() const;
};

// Every country, in the list's fixed order (the order names are looked up in).
std::span<const Country> allCountries();
// The same records sorted by name.
std::vector<const Country*> countriesByName();

// The ISO code that `value` reads as: a code of the list, an alias ("UK", "UAE", "Ivory Coast" ...) or a
// country's name, in any letter case and with blanks around it; none otherwise.
std::optional<std::string> countryCodeOf(std::optional<std::string_view> value);
// The record of `countryCodeOf(value)`; null when it reads as no country.
const Country* countryOf(std::optional<std::string_view> value);

// The labels of a country's address and tax fields; a label that is absent means the country has no such
// field.
struct CountryForm {
  std::optional<std::string_view> regionLabel;
  std::optional<std::string_view> postalLabel;
  std::string_view taxLabel;
  std::string_view registrationLabel;

  // A field stays visible while it holds a value, even where the country has none, so stored data is
  // never hidden; such a field takes the default form's label.
  bool showsRegion(std::string_view currentText) const;
  bool showsPostal(std::string_view currentText) const;
  std::string_view regionLabelOrDefault() const;
  std::string_view postalLabelOrDefault() const;

  bool operator==(const CountryForm&) const = default;
};

// "State / Region", "Postal code", "Tax number", "Business registration number".
const CountryForm& defaultCountryForm();
// The form of the country `value` reads as; the default form for any other value.
const CountryForm& countryFormOf(std::optional<std::string_view> value);

// The country rules of an address form: `Form` holds the `country`, `state` and `postalCode` texts.
template <typename Form>
class CountryAddressForm {
 public:
  const CountryForm& countryForm() const { return countryFormOf(form().country); }
  // The region and postal fields show while the country has them or they hold text.
  bool showsRegion() const { return countryForm().showsRegion(form().state); }
  bool showsPostal() const { return countryForm().showsPostal(form().postalCode); }
  std::string regionLabel() const { return std::string(countryForm().regionLabelOrDefault()); }
  std::string postalLabel() const { return std::string(countryForm().postalLabelOrDefault()); }
  std::string taxLabel() const { return std::string(countryForm().taxLabel); }

  bool operator==(const CountryAddressForm&) const = default;

 private:
  const Form& form() const { return static_cast<const Form&>(*this); }
};
