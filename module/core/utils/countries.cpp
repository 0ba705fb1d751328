/*
 * Resolves free text to a country and hands out that country's record and field labels, all from
 * tables fixed at build time. countryCodeOf is the one place that interprets text; countryOf and
 * countryFormOf both go through it and then look up the code it returns, so the same input cannot
 * lead them to different countries. The tables are tied together by the two-letter code alone. The
 * pointers, references and views handed out refer to static data, so callers need not free them or
 * copy the records.
 */
#include "core/utils/countries.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "core/utils/text.hpp"

namespace {

// The codes are the keys of every lookup and must be unique and in upper case. Other columns may
// repeat: the United States and Canada share dial code 1, and Senegal and Côte d'Ivoire share XOF,
// so neither a dial code nor a currency identifies a country. An absent tax rate means there is no
// single rate to offer, which differs from a rate of 0. The array size must follow the rows: too
// small does not compile, too large leaves blank records at the end.
constexpr std::array<Country, 58> kCountries{{
    {"MW", "Malawi", "265", "MWK", "Malawian Kwacha", "MK", 2, "Africa/Blantyre", "VAT", 16.5},
    {"ZM", "Zambia", "260", "ZMW", "Zambian Kwacha", "K", 2, "Africa/Lusaka", "VAT", 16.0},
    {"ZW", "Zimbabwe", "263", "USD", "US Dollar", "$", 2, "Africa/Harare", "VAT", 15.0},
    {"MZ", "Mozambique", "258", "MZN", "Mozambican Metical", "MT", 2, "Africa/Maputo", "VAT", 16.0},
    {"TZ", "Tanzania", "255", "TZS", "Tanzanian Shilling", "TSh", 2, "Africa/Dar_es_Salaam", "VAT", 18.0},
    {"KE", "Kenya", "254", "KES", "Kenyan Shilling", "KSh", 2, "Africa/Nairobi", "VAT", 16.0},
    {"UG", "Uganda", "256", "UGX", "Ugandan Shilling", "USh", 0, "Africa/Kampala", "VAT", 18.0},
    {"RW", "Rwanda", "250", "RWF", "Rwandan Franc", "FRw", 0, "Africa/Kigali", "VAT", 18.0},
    {"BI", "Burundi", "257", "BIF", "Burundian Franc", "FBu", 0, "Africa/Bujumbura", "VAT", 18.0},
    {"ET", "Ethiopia", "251", "ETB", "Ethiopian Birr", "Br", 2, "Africa/Addis_Ababa", "VAT", 15.0},
    {"ZA", "South Africa", "27", "ZAR", "South African Rand", "R", 2, "Africa/Johannesburg", "VAT", 15.0},
    {"BW", "Botswana", "267", "BWP", "Botswana Pula", "P", 2, "Africa/Gaborone", "VAT", 14.0},
    {"NA", "Namibia", "264", "NAD", "Namibian Dollar", "N$", 2, "Africa/Windhoek", "VAT", 15.0},
    {"LS", "Lesotho", "266", "LSL", "Lesotho Loti", "L", 2, "Africa/Maseru", "VAT", 15.0},
    {"SZ", "Eswatini", "268", "SZL", "Swazi Lilangeni", "E", 2, "Africa/Mbabane", "VAT", 15.0},
    {"AO", "Angola", "244", "AOA", "Angolan Kwanza", "Kz", 2, "Africa/Luanda", "VAT", 14.0},
    {"CD", "DR Congo", "243", "CDF", "Congolese Franc", "FC", 2, "Africa/Kinshasa", "VAT", 16.0},
    {"MG", "Madagascar", "261", "MGA", "Malagasy Ariary", "Ar", 0, "Indian/Antananarivo", "VAT", 20.0},
    {"MU", "Mauritius", "230", "MUR", "Mauritian Rupee", "Rs", 2, "Indian/Mauritius", "VAT", 15.0},
    {"NG", "Nigeria", "234", "NGN", "Nigerian Naira", "₦", 2, "Africa/Lagos", "VAT", 7.5},
    {"GH", "Ghana", "233", "GHS", "Ghanaian Cedi", "GH₵", 2, "Africa/Accra", "VAT", 15.0},
    {"SN", "Senegal", "221", "XOF", "West African CFA Franc", "CFA", 0, "Africa/Dakar", "VAT", 18.0},
    {"CI", "Côte d'Ivoire", "225", "XOF", "West African CFA Franc", "CFA", 0, "Africa/Abidjan", "VAT", 18.0},
    {"CM", "Cameroon", "237", "XAF", "Central African CFA Franc", "FCFA", 0, "Africa/Douala", "VAT", 19.25},
    {"EG", "Egypt", "20", "EGP", "Egyptian Pound", "E£", 2, "Africa/Cairo", "VAT", 14.0},
    {"MA", "Morocco", "212", "MAD", "Moroccan Dirham", "DH", 2, "Africa/Casablanca", "VAT", 20.0},
    {"TN", "Tunisia", "216", "TND", "Tunisian Dinar", "DT", 3, "Africa/Tunis", "VAT", 19.0},
    {"GB", "United Kingdom", "44", "GBP", "Pound Sterling", "£", 2, "Europe/London", "VAT", 20.0},
    {"IE", "Ireland", "353", "EUR", "Euro", "€", 2, "Europe/Dublin", "VAT", 23.0},
    {"DE", "Germany", "49", "EUR", "Euro", "€", 2, "Europe/Berlin", "VAT", 19.0},
    {"FR", "France", "33", "EUR", "Euro", "€", 2, "Europe/Paris", "VAT", 20.0},
    {"NL", "Netherlands", "31", "EUR", "Euro", "€", 2, "Europe/Amsterdam", "VAT", 21.0},
    {"BE", "Belgium", "32", "EUR", "Euro", "€", 2, "Europe/Brussels", "VAT", 21.0},
    {"ES", "Spain", "34", "EUR", "Euro", "€", 2, "Europe/Madrid", "VAT", 21.0},
    {"PT", "Portugal", "351", "EUR", "Euro", "€", 2, "Europe/Lisbon", "VAT", 23.0},
    {"IT", "Italy", "39", "EUR", "Euro", "€", 2, "Europe/Rome", "VAT", 22.0},
    {"SE", "Sweden", "46", "SEK", "Swedish Krona", "kr", 2, "Europe/Stockholm", "VAT", 25.0},
    {"NO", "Norway", "47", "NOK", "Norwegian Krone", "kr", 2, "Europe/Oslo", "VAT", 25.0},
    {"DK", "Denmark", "45", "DKK", "Danish Krone", "kr", 2, "Europe/Copenhagen", "VAT", 25.0},
    {"CH", "Switzerland", "41", "CHF", "Swiss Franc", "CHF", 2, "Europe/Zurich", "VAT", 8.1},
    {"PL", "Poland", "48", "PLN", "Polish Zloty", "zł", 2, "Europe/Warsaw", "VAT", 23.0},
    {"US", "United States", "1", "USD", "US Dollar", "$", 2, "America/New_York", "Sales tax", std::nullopt},
    {"CA", "Canada", "1", "CAD", "Canadian Dollar", "$", 2, "America/Toronto", "GST", 5.0},
    {"MX", "Mexico", "52", "MXN", "Mexican Peso", "$", 2, "America/Mexico_City", "IVA", 16.0},
    {"BR", "Brazil", "55", "BRL", "Brazilian Real", "R$", 2, "America/Sao_Paulo", "Tax", std::nullopt},
    {"AE", "United Arab Emirates", "971", "AED", "UAE Dirham", "AED", 2, "Asia/Dubai", "VAT", 5.0},
    {"SA", "Saudi Arabia", "966", "SAR", "Saudi Riyal", "SAR", 2, "Asia/Riyadh", "VAT", 15.0},
    {"IN", "India", "91", "INR", "Indian Rupee", "₹", 2, "Asia/Kolkata", "GST", 18.0},
    {"PK", "Pakistan", "92", "PKR", "Pakistani Rupee", "Rs", 2, "Asia/Karachi", "Sales tax", 18.0},
    {"BD", "Bangladesh", "880", "BDT", "Bangladeshi Taka", "৳", 2, "Asia/Dhaka", "VAT", 15.0},
    {"CN", "China", "86", "CNY", "Chinese Yuan", "¥", 2, "Asia/Shanghai", "VAT", 13.0},
    {"JP", "Japan", "81", "JPY", "Japanese Yen", "¥", 0, "Asia/Tokyo", "Consumption tax", 10.0},
    {"SG", "Singapore", "65", "SGD", "Singapore Dollar", "S$", 2, "Asia/Singapore", "GST", 9.0},
    {"MY", "Malaysia", "60", "MYR", "Malaysian Ringgit", "RM", 2, "Asia/Kuala_Lumpur", "Sales tax", 10.0},
    {"PH", "Philippines", "63", "PHP", "Philippine Peso", "₱", 2, "Asia/Manila", "VAT", 12.0},
    {"ID", "Indonesia", "62", "IDR", "Indonesian Rupiah", "Rp", 0, "Asia/Jakarta", "VAT", 11.0},
    {"AU", "Australia", "61", "AUD", "Australian Dollar", "$", 2, "Australia/Sydney", "GST", 10.0},
    {"NZ", "New Zealand", "64", "NZD", "New Zealand Dollar", "$", 2, "Pacific/Auckland", "GST", 15.0},
}};

// The left side is compared with text already put in upper case, so an alias written here in lower
// case would never match. The right side must be a code of kCountries, because countryOf looks it
// up with at(), which throws for an unknown key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kAliases{{
    {"UK", "GB"},
    {"USA", "US"},
    {"UNITED STATES OF AMERICA", "US"},
    {"UAE", "AE"},
    {"DRC", "CD"},
    {"CONGO", "CD"},
    {"IVORY COAST", "CI"},
    {"SWAZILAND", "SZ"},
}};

// Rows are found by code, not by position, so the order need not follow kCountries. An absent
// label hides the field while it is blank: Denmark and Singapore have no region, Malawi and Uganda
// no postal code. A country added to kCountries without a row here still works, with the default
// form.
const std::array<std::pair<std::string_view, CountryForm>, 58> kForms{{
    {"MW", {"District", std::nullopt, "TPIN", "Business registration number"}},
    {"ZM", {"Province", "Postal code", "TPIN", "PACRA number"}},
    {"ZW", {"Province", std::nullopt, "TIN", "Business registration number"}},
    {"MZ", {"Province", "Postal code", "NUIT", "Business registration number"}},
    {"TZ", {"Region", "Postcode", "TIN", "BRELA number"}},
    {"KE", {"County", "Postal code", "KRA PIN", "Business registration number"}},
    {"UG", {"District", std::nullopt, "TIN", "URSB number"}},
    {"RW", {"District", std::nullopt, "TIN", "Business registration number"}},
    {"BI", {"Province", std::nullopt, "NIF", "Business registration number"}},
    {"ET", {"Region", std::nullopt, "TIN", "Business registration number"}},
    {"ZA", {"Province", "Postal code", "Income tax number", "CIPC number"}},
    {"BW", {"District", std::nullopt, "TIN", "Business registration number"}},
    {"NA", {"Region", std::nullopt, "TIN", "Business registration number"}},
    {"LS", {"District", "Postal code", "TIN", "Business registration number"}},
    {"SZ", {"Region", "Postal code", "TIN", "Business registration number"}},
    {"AO", {"Province", std::nullopt, "NIF", "Business registration number"}},
    {"CD", {"Province", std::nullopt, "NIF", "Business registration number"}},
    {"MG", {"Region", "Postal code", "NIF", "Business registration number"}},
    {"MU", {"District", "Postal code", "TAN", "Business registration number"}},
    {"NG", {"State", "Postal code", "TIN", "CAC number"}},
    {"GH", {"Region", "Digital address", "TIN", "Business registration number"}},
    {"SN", {"Region", "Postal code", "NINEA", "Business registration number"}},
    {"CI", {"District", std::nullopt, "NCC", "Business registration number"}},
    {"CM", {"Region", std::nullopt, "NIU", "Business registration number"}},
    {"EG", {"Governorate", "Postal code", "Tax number", "Business registration number"}},
    {"MA", {"Region", "Postal code", "ICE", "Business registration number"}},
    {"TN", {"Governorate", "Postal code", "Matricule fiscal", "Business registration number"}},
    {"GB", {"County", "Postcode", "UTR", "Company number"}},
    {"IE", {"County", "Eircode", "Tax number", "Business registration number"}},
    {"DE", {"State", "Postal code", "Tax number", "Business registration number"}},
    {"FR", {"Region", "Postal code", "Tax number", "SIRET"}},
    {"NL", {"Province", "Postal code", "Tax number", "KVK number"}},
    {"BE", {"Province", "Postal code", "Tax number", "Business registration number"}},
    {"ES", {"Province", "Postal code", "NIF", "Business registration number"}},
    {"PT", {"District", "Postal code", "NIF", "Business registration number"}},
    {"IT", {"Province", "Postal code", "Tax number", "Business registration number"}},
    {"SE", {"County", "Postal code", "Tax number", "Business registration number"}},
    {"NO", {"County", "Postal code", "Tax number", "Business registration number"}},
    {"DK", {std::nullopt, "Postal code", "Tax number", "CVR number"}},
    {"CH", {"Canton", "Postal code", "Tax number", "Business registration number"}},
    {"PL", {"Voivodeship", "Postal code", "NIP", "Business registration number"}},
    {"US", {"State", "ZIP code", "EIN", "Business registration number"}},
    {"CA", {"Province", "Postal code", "Business number", "Business registration number"}},
    {"MX", {"State", "Postal code", "RFC", "Business registration number"}},
    {"BR", {"State", "CEP", "CNPJ", "Business registration number"}},
    {"AE", {"Emirate", std::nullopt, "TRN", "Business registration number"}},
    {"SA", {"Region", "Postal code", "Tax number", "Business registration number"}},
    {"IN", {"State", "PIN code", "GSTIN", "Business registration number"}},
    {"PK", {"Province", "Postal code", "NTN", "Business registration number"}},
    {"BD", {"Division", "Postal code", "BIN", "Business registration number"}},
    {"CN", {"Province", "Postal code", "Tax number", "Business registration number"}},
    {"JP", {"Prefecture", "Postal code", "Tax number", "Business registration number"}},
    {"SG", {std::nullopt, "Postal code", "UEN", "Business registration number"}},
    {"MY", {"State", "Postcode", "TIN", "Business registration number"}},
    {"PH", {"Province", "ZIP code", "TIN", "Business registration number"}},
    {"ID", {"Province", "Postal code", "NPWP", "Business registration number"}},
    {"AU", {"State", "Postcode", "ABN", "Business registration number"}},
    {"NZ", {"Region", "Postcode", "IRD number", "Business registration number"}},
}};

// Both optional labels must stay present here, since regionLabelOrDefault and postalLabelOrDefault
// dereference them without a check.
const CountryForm kDefaultForm{"State / Region", "Postal code", "Tax number", "Business registration number"};

// Upper case for ASCII letters and for the accented Latin letters of two-byte UTF-8 (so "côte" and
// "CÔTE" meet); other bytes unchanged.
std::string upperText(std::string_view text) {
  // The text keeps its length, because each change replaces one byte with one byte; that is what
  // allows the work to be done in place.
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    auto byte = static_cast<unsigned char>(out[i]);
    // The ranges are compared directly instead of calling toupper, so the result does not depend
    // on the process locale.
    if (byte >= 'a' && byte <= 'z') {
      out[i] = static_cast<char>(byte - 'a' + 'A');
    } else if (byte == 0xC3 && i + 1 < out.size()) {
      // After the lead byte 0xC3, the small letters à to þ lie 0x20 above their capitals: ô is C3
      // B4 and becomes C3 94, which is Ô. B7 is the division sign, not a letter, and BF (ÿ) has
      // its capital under another lead byte, so both are left as they are.
      auto next = static_cast<unsigned char>(out[i + 1]);
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = static_cast<char>(next - 0x20);
      // Steps over the second byte of the pair, which has been dealt with.
      ++i;
    }
  }
  return out;
}

// Index from code to record, built on first use and shared afterwards; the language makes that
// first build happen once even when threads race for it. Keys and pointers refer to kCountries,
// which lives as long as the program, so the map owns no text.
const std::unordered_map<std::string_view, const Country*>& byCode() {
  static const auto index = [] {
    std::unordered_map<std::string_view, const Country*> map;
    // emplace keeps the first entry for a repeated key, so a second row with the same code would
    // be unreachable through the index.
    for (const Country& country : kCountries) map.emplace(country.code, &country);
    return map;
  }();
  return index;
}

}  // namespace

std::string Country::phoneHint() const { return "+" + std::string(dialCode) + " ..."; }

// A view of the table itself with no copy made, so it stays valid for the whole run.
std::span<const Country> allCountries() { return kCountries; }

// Sorts pointers to the table's records, so the table keeps its order and a pointer from here
// equals the one countryOf gives for the same country. The vector is built and sorted again on
// each call, so a caller that needs it often should keep it.
std::vector<const Country*> countriesByName() {
  std::vector<const Country*> sorted;
  sorted.reserve(kCountries.size());
  for (const Country& country : kCountries) sorted.push_back(&country);
  // Names compare byte by byte, not by the rules of a language: capitals come before small
  // letters, so "DR Congo" precedes "Denmark", and the accented second letter puts "Côte d'Ivoire"
  // after "China".
  std::stable_sort(sorted.begin(), sorted.end(), [](const Country* a, const Country* b) { return a->name < b->name; });
  return sorted;
}

// Tries the cheapest and most exact reading first: code, then alias, then full name. For example "
// uk " becomes "UK", is not a code of the list, and matches the alias for "GB"; "kenya" passes
// both steps and is found by name as "KE".
std::optional<std::string> countryCodeOf(std::optional<std::string_view> value) {
  // An absent value is treated as blank text, and both give no country.
  const std::string wanted = upperText(trimView(value.value_or(std::string_view{})));
  if (wanted.empty()) return std::nullopt;
  // The normalised text is itself the code here, so "mw" returns "MW".
  if (byCode().contains(wanted)) return wanted;
  for (const auto& [alias, code] : kAliases) {
    if (alias == wanted) return std::string(code);
  }
  for (const Country& country : kCountries) {
    // The stored name goes through upperText as well, so both sides are folded alike. The match is
    // otherwise exact: "côte d'ivoire" is found, while "Cote d'Ivoire" without the accent is not,
    // and neither is a part of a name.
    if (upperText(country.name) == wanted) return std::string(country.code);
  }
  return std::nullopt;
}

const Country* countryOf(std::optional<std::string_view> value) {
  const auto code = countryCodeOf(value);
  if (!code) return nullptr;
  // at() finds an entry for whatever countryCodeOf returns, as long as the alias targets are codes
  // of the list.
  return byCode().at(*code);
}

// Text of blanks alone counts as empty. For Denmark, which has no region label, the field is
// hidden for " " and shown for "Zealand".
bool CountryForm::showsRegion(std::string_view currentText) const {
  return regionLabel.has_value() || !trimView(currentText).empty();
}

// The same rule for the postal field: Malawi hides it when blank, yet an address that already
// holds a code there keeps showing it.
bool CountryForm::showsPostal(std::string_view currentText) const {
  return postalLabel.has_value() || !trimView(currentText).empty();
}

// Needed when a field shows only because it holds text: Denmark with a stored region gets "State /
// Region". The default is read even when the country has its own label, since value_or evaluates
// its argument first.
std::string_view CountryForm::regionLabelOrDefault() const { return regionLabel.value_or(*kDefaultForm.regionLabel); }

// Gives "Postal code" where the country has no label of its own.
std::string_view CountryForm::postalLabelOrDefault() const { return postalLabel.value_or(*kDefaultForm.postalLabel); }

const CountryForm& defaultCountryForm() { return kDefaultForm; }

// Never fails: blank text, an unknown country and a country without a row all give the default
// form. Because it accepts what countryCodeOf accepts, "UK", "gb" and "United Kingdom" lead to the
// same labels.
const CountryForm& countryFormOf(std::optional<std::string_view> value) {
  const auto code = countryCodeOf(value);
  if (!code) return kDefaultForm;
  // The binding must stay a reference: the function returns a reference to the form, and a copied
  // row would be gone by the time the caller reads it.
  for (const auto& [formCode, form] : kForms) {
    if (formCode == *code) return form;
  }
  return kDefaultForm;
}
