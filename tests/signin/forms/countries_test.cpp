/*
 * Exercises the country table and the per-country form labels. Free text is first resolved to a
 * code, and the record and form lookups accept the same kinds of text, so a name, an alias or a
 * code leads to the same entry. Unreadable text gives no code and a null record, but the form
 * lookup still returns a default form.
 */
#include "core/utils/countries.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Countries, ReadCodesNamesAndAliasesInAnyCase) {
  const std::pair<std::optional<std::string_view>, std::optional<std::string>> cases[] = {
      {"mw", "MW"},
      {"  Malawi  ", "MW"},
      {"MALAWI", "MW"},
      {"uk", "GB"},
      {"Ivory Coast", "CI"},
      {"Côte d'Ivoire", "CI"},
      {"CÔTE D'IVOIRE", "CI"},
      {"Swaziland", "SZ"},
      {"Eswatini", "SZ"},
      {"united states of america", "US"},
      {"Congo", "CD"},
      {"Britain", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(countryCodeOf(input), expected) << (input ? std::string(*input) : "<none>");
  }
  ASSERT_NE(countryOf("DR Congo"), nullptr);
  EXPECT_EQ(countryOf("DR Congo")->code, "CD");
  EXPECT_EQ(countryOf("Atlantis"), nullptr);
}

TEST(Countries, ListHoldsEveryCountryOnceWithItsCurrencyRules) {
  // The set drops repeated codes, so 58 is the number of distinct countries, whatever the list's
  // length.
  std::set<std::string_view> codes;
  for (const Country& country : allCountries()) codes.insert(country.code);
  EXPECT_EQ(codes.size(), 58u);
  EXPECT_EQ(allCountries().front().code, "MW");

  // A country without a rate holds an empty optional rather than 0, so callers must test it before
  // reading the value.
  EXPECT_FALSE(countryOf("US")->taxRate.has_value());
  EXPECT_FALSE(countryOf("BR")->taxRate.has_value());
  EXPECT_DOUBLE_EQ(*countryOf("CM")->taxRate, 19.25);
  EXPECT_EQ(countryOf("TN")->currencyDecimals, 3);
  for (const char* code : {"UG", "RW", "BI", "MG", "SN", "CI", "CM", "JP", "ID"}) {
    EXPECT_EQ(countryOf(code)->currencyDecimals, 0) << code;
  }
  EXPECT_EQ(countryOf("MW")->phoneHint(), "+265 ...");

  const auto sorted = countriesByName();
  ASSERT_EQ(sorted.size(), 58u);
  // Strict less-than on neighbours proves the order and also rules out two countries with the same
  // name.
  for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_LT(sorted[i - 1]->name, sorted[i]->name);
}

TEST(CountryForms, LabelsAndFieldsThatStayVisibleWhileFilled) {
  const CountryForm& malawi = countryFormOf("Malawi");
  EXPECT_EQ(malawi.taxLabel, "TPIN");
  EXPECT_EQ(malawi.regionLabel, "District");
  EXPECT_FALSE(malawi.postalLabel.has_value());
  // Malawi has no postal label, so the field is hidden while blank, yet a stored "101" keeps it
  // visible under the default label.
  EXPECT_FALSE(malawi.showsPostal(""));
  EXPECT_FALSE(malawi.showsPostal("  "));
  EXPECT_TRUE(malawi.showsPostal("101"));
  EXPECT_EQ(malawi.postalLabelOrDefault(), "Postal code");
  EXPECT_TRUE(malawi.showsRegion(""));

  EXPECT_EQ(countryFormOf("Denmark").regionLabel, std::nullopt);
  EXPECT_EQ(countryFormOf("Denmark").registrationLabel, "CVR number");
  EXPECT_EQ(countryFormOf("uk").postalLabel, "Postcode");

  // An unknown country gets the default form instead of an error, so callers can use the reference
  // without a check.
  const CountryForm& unknown = countryFormOf("Atlantis");
  EXPECT_EQ(unknown, defaultCountryForm());
  EXPECT_EQ(unknown.regionLabel, "State / Region");
  EXPECT_EQ(unknown.postalLabel, "Postal code");
  EXPECT_EQ(unknown.taxLabel, "Tax number");
  EXPECT_EQ(unknown.registrationLabel, "Business registration number");
  EXPECT_EQ(countryFormOf(std::nullopt), defaultCountryForm());
}

}  // namespace
