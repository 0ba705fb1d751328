/*
 * Checks that a business's free-text country resolves to a code and a country record: without a
 * readable country the code falls back on MW, while the record stays null.
 */
#include "providers/business_country.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BusinessCountry, ReadsTheBusinessesCountryAndFallsBackOnMalawi) {
  EXPECT_EQ(businessCountryCodeOf(std::nullopt), "MW");
  EXPECT_EQ(businessCountryOf(std::nullopt), nullptr);
  Tenant business;
  EXPECT_EQ(businessCountryCodeOf(business), "MW");  // no country
  business.country = "Atlantis";
  EXPECT_EQ(businessCountryCodeOf(business), "MW");
  EXPECT_EQ(businessCountryOf(business), nullptr);
  // Outer spaces and case are ignored, so " kenya " reads as KE.
  business.country = " kenya ";
  EXPECT_EQ(businessCountryCodeOf(business), "KE");
  ASSERT_NE(businessCountryOf(business), nullptr);
  EXPECT_EQ(businessCountryOf(business)->currencyCode, "KES");
}

}  // namespace
