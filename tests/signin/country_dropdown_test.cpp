/*
 * Covers how the country field turns stored text into a selectable value: the text resolves to a
 * code, the option list is built around that code, and the built widget carries it in its key.
 */
#include "core/widgets/country_dropdown_field.hpp"

#include <gtest/gtest.h>

#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;

TEST(CountryDropdownField, ValueReadsAsACodeAndKeepsUnreadableTextAsAnOption) {
  EXPECT_EQ(CountryDropdownField::resolvedValue("Malawi"), "MW");
  EXPECT_EQ(CountryDropdownField::resolvedValue("uk"), "GB");
  EXPECT_EQ(CountryDropdownField::resolvedValue("  "), std::nullopt);
  EXPECT_EQ(CountryDropdownField::resolvedValue(std::nullopt), std::nullopt);
  EXPECT_EQ(CountryDropdownField::resolvedValue("Atlantis"), "Atlantis");

  // The options come in name order, so Angola leads.
  const auto known = CountryDropdownField::options("MW");
  ASSERT_EQ(known.size(), 58u);
  EXPECT_EQ(known.front().label, "Angola");
  EXPECT_EQ(known.front().subtitle, "+244 · AOA");
  // Text that resolves to no country is put first as an extra option, 58 + 1 = 59, so the field
  // can still show it.
  const auto unknown = CountryDropdownField::options("Atlantis");
  ASSERT_EQ(unknown.size(), 59u);
  EXPECT_EQ(unknown.front().value, "Atlantis");

  // Searchable by dialling code and currency name as well as by name.
  EXPECT_EQ(ui::filterOptions(known, "265").size(), 1u);
  EXPECT_EQ(ui::filterOptions(known, "kwacha").size(), 2u);  // Malawi, Zambia
}

TEST(CountryDropdownField, IsKeyedByTheResolvedCode) {
  ui::testing::Tester tester({800, 600});
  tester.pumpView(CountryDropdownField{.value = "Kenya", .labelText = "Country"});
  EXPECT_TRUE(tester.exists(find::key("country-KE")));
  EXPECT_TRUE(tester.exists(find::text("Kenya")));
}

}  // namespace
