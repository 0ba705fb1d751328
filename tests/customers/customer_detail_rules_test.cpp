// The checks and bodies of the customer details page's dialogs: text limits, the points entry, a contact's
// phone and e-mail as typed and as sent, and the address form's fields by country.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "screens/customers/customer_detail_rules.hpp"

namespace {

using json = nlohmann::json;
namespace cd = customer_detail;

// The checks return the message to show, or nothing when the text passes. Length is measured after
// trimming: 4000 letters with two spaces on either side are 4004 characters as typed and still
// pass a limit of 4000.
TEST(CustomerDetailRulesTest, TextsAreCheckedTrimmedAgainstTheirLimits) {
  EXPECT_EQ(cd::requiredText("   ", "Note content", 4000), "Note content is required");
  EXPECT_EQ(cd::requiredText(std::nullopt, "Contact name", 200), "Contact name is required");
  EXPECT_EQ(cd::requiredText("  " + std::string(4000, 'a') + "  ", "Note content", 4000), std::nullopt);
  EXPECT_EQ(cd::requiredText(std::string(4001, 'a'), "Note content", 4000), "Note content must be 4000 characters or fewer");
  EXPECT_EQ(cd::requiredText(std::string(201, 'a'), "Contact name", 200), "Contact name must be 200 characters or fewer");
  // Without a limit of its own, an optional text may hold 255 characters, and an empty one passes.
  EXPECT_EQ(cd::optionalText(std::string(255, 'a'), "Description"), std::nullopt);
  EXPECT_EQ(cd::optionalText(std::string(256, 'a'), "Description"), "Description must be 255 characters or fewer");
  EXPECT_EQ(cd::optionalText("", "Description"), std::nullopt);
  // Characters, not bytes: 255 two-byte letters are within the limit.
  std::string letters;
  // In UTF-8 these letters take 510 bytes, so a limit counted in bytes would refuse them.
  for (int i = 0; i < 255; ++i) letters += "é";
  EXPECT_EQ(cd::optionalText(letters, "Description"), std::nullopt);
}

TEST(CustomerDetailRulesTest, PointsAreAWholeNumberOfAtLeastOne) {
  EXPECT_EQ(cd::pointsOf(" 7 "), 7);
  // Zero, negatives, fractions, blanks and trailing letters give no value. The last entry has
  // twenty digits, more than a 64-bit integer holds, and must be refused rather than wrapped
  // round.
  for (const char* bad : {"0", "-3", "2.5", "", "  ", "7a", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(cd::pointsOf(bad), std::nullopt);
  }
}

TEST(CustomerDetailRulesTest, PhonesAreSentBareAndEmailsLowerCase) {
  struct Phone {
    const char* typed;
    bool passes;
  };
  // Spaces, brackets and hyphens are tolerated but dots are not. Eight digits are too few and nine
  // are enough. An empty phone passes, since the field is optional.
  for (const auto& [typed, passes] : std::vector<Phone>{{"+265 (999) 123-456", true}, {"12345678", false}, {"123456789", true},
                                                         {"+1" "123456789012345", true}, {"0999.123.456", false}, {"", true}}) {
    SCOPED_TRACE(typed);
    // The check returns an error text or nothing, so the negation reads as "passes".
    EXPECT_EQ(!cd::optionalPhone(std::string(typed)), passes);
  }
  EXPECT_EQ(cd::optionalPhone("12345678"), "Use 9 to 15 digits, optionally starting with +");
  // The domain needs a dot and at least two letters after it. Capitals pass here, because lowering
  // them is left to the building of the body.
  for (const auto& [typed, passes] : std::vector<std::pair<const char*, bool>>{
           {"Ann.Banda@Example.COM", true}, {"ann@example", false}, {"ann@example.c", false}, {"  ", true}}) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(!cd::optionalEmail(std::string(typed)), passes);
  }
  cd::ContactEntries entries{.name = "  Joe ", .phone = "+265 (999) 123-456", .email = " Joe@Example.COM ", .relationship = "spouse"};
  // Cleaning happens when the body is built: the name is trimmed, the phone keeps only its plus
  // and digits, and the e-mail is trimmed and lowered. Fields left alone go out with their
  // defaults.
  EXPECT_EQ(cd::contactBody(entries), (json{{"name", "Joe"}, {"relationship", "spouse"}, {"phone", "+265999123456"},
                                            {"email", "joe@example.com"}, {"is_emergency_contact", false}, {"notes", ""}}));
  EXPECT_EQ(cd::relationshipLabel("emergency"), "Emergency Contact");
  // A relationship without a label is shown as stored, so an unfamiliar value stays readable.
  EXPECT_EQ(cd::relationshipLabel("neighbour"), "neighbour");
}

TEST(CustomerDetailRulesTest, TheAddressFormsPlaceFieldsFollowTheCountry) {
  // A business without a country starts on Malawi: a required district, no postal code.
  cd::AddressEntries fresh = cd::AddressEntries::forNew("MW");
  EXPECT_EQ(fresh.country, "MW");
  EXPECT_TRUE(fresh.showsRegion());
  EXPECT_EQ(fresh.regionLabel(), "District *");
  EXPECT_EQ(cd::addressFieldError(fresh, "state"), "District is required");
  EXPECT_FALSE(fresh.showsPostal());
  EXPECT_EQ(cd::addressFieldError(fresh, "postal_code"), std::nullopt);
  // Labels and requirements are worked out from the current country, so changing it on the same
  // entries is enough to switch the form.
  fresh.country = "US";
  EXPECT_TRUE(fresh.showsPostal());
  EXPECT_EQ(fresh.postalLabel(), "ZIP code");
  fresh.postalCode = std::string(21, '1');
  EXPECT_EQ(cd::addressFieldError(fresh, "postal_code"), "ZIP code must be 20 characters or fewer");
  fresh.city = std::string(101, 'c');
  EXPECT_EQ(cd::addressFieldError(fresh, "city"), "City must be 100 characters or fewer");

  // A stored state in a country without a region stays visible, unstarred and optional.
  CustomerAddress stored{.addressLine1 = "Vej 1", .city = "Aarhus", .state = "Midtjylland", .country = "Denmark"};
  cd::AddressEntries denmark = cd::AddressEntries::of(stored, "MW");
  // The stored country name is turned into its code, and the body below sends the code too.
  EXPECT_EQ(denmark.country, "DK");
  EXPECT_TRUE(denmark.showsRegion());
  EXPECT_EQ(denmark.regionLabel(), "State / Region");
  denmark.state.clear();
  // The region was shown because a state was stored, not because the country asks for one, so
  // clearing it is no error.
  EXPECT_EQ(cd::addressFieldError(denmark, "state"), std::nullopt);
  // An unknown country is trimmed and kept. The fallback MW must not replace what was stored.
  EXPECT_EQ(cd::addressCountryCode("  Atlantis ", "MW"), "Atlantis");

  EXPECT_EQ(cd::addressBody(cd::AddressEntries::of(stored, "MW")),
            (json{{"address_line1", "Vej 1"}, {"address_line2", ""}, {"city", "Aarhus"}, {"state", "Midtjylland"}, {"country", "DK"},
                  {"postal_code", ""}, {"address_type", "both"}, {"is_default", false}, {"notes", ""}}));
}

}  // namespace
