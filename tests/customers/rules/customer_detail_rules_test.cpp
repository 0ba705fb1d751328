// The checks and bodies of the customer details page's dialogs: text limits, the points entry, a contact's
// phone and e-mail as typed and as sent, the address form's fields by country, the overview's panels and
// the activity cards' signs and times.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/customers/customer_detail_rules.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
namespace cd = customer_detail;

// Lengths are measured after trimming and the limit itself is allowed: 4000 letters with two
// spaces on either side pass, and 4001 letters fail.
TEST(CustomerDetailRulesTest, TextsAreCheckedTrimmedAgainstTheirLimits) {
  EXPECT_EQ(cd::requiredText("   ", "Note content", 4000), "Note content is required");
  // An absent value gets the same message as a blank one.
  EXPECT_EQ(cd::requiredText(std::nullopt, "Contact name", 200), "Contact name is required");
  EXPECT_EQ(cd::requiredText("  " + std::string(4000, 'a') + "  ", "Note content", 4000), std::nullopt);
  EXPECT_EQ(cd::requiredText(std::string(4001, 'a'), "Note content", 4000), "Note content must be 4000 characters or fewer");
  EXPECT_EQ(cd::requiredText(std::string(201, 'a'), "Contact name", 200), "Contact name must be 200 characters or fewer");
  // No limit is passed here: 255 applies by default, and blank text is accepted.
  EXPECT_EQ(cd::optionalText(std::string(255, 'a'), "Description"), std::nullopt);
  EXPECT_EQ(cd::optionalText(std::string(256, 'a'), "Description"), "Description must be 255 characters or fewer");
  EXPECT_EQ(cd::optionalText("", "Description"), std::nullopt);
  // Characters, not bytes: 255 two-byte letters are within the limit.
  std::string letters;
  // The string ends up 510 bytes long, so a check on size() would refuse it.
  for (int i = 0; i < 255; ++i) letters += "é";
  EXPECT_EQ(cd::optionalText(letters, "Description"), std::nullopt);
}

TEST(CustomerDetailRulesTest, PointsAreAWholeNumberOfAtLeastOne) {
  EXPECT_EQ(cd::pointsOf(" 7 "), 7);
  // The last entry has twenty digits, more than a signed 64-bit number can hold (nineteen at
  // most), so it has to be refused and not wrapped or cut to the largest value.
  for (const char* bad : {"0", "-3", "2.5", "", "  ", "7a", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(cd::pointsOf(bad), std::nullopt);
  }
  using namespace typed_amounts;
  // The points entry has to read numbers the way the active convention does, so the shared cases
  // are repeated under every entry of kConventions.
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    for (const Case& c : wholeCases()) {
      const std::optional<double> read = c.under(convention);
      // The expected value comes from the case itself: the number it stands for under this
      // convention, cast to an integer, or nothing where the text is not accepted.
      EXPECT_EQ(cd::pointsOf(c.text), read ? std::optional<std::int64_t>(static_cast<std::int64_t>(*read)) : std::nullopt)
          << c.text << " under " << nameOf(convention);
    }
  }
}

TEST(CustomerDetailRulesTest, PhonesAreSentBareAndEmailsLowerCase) {
  struct Phone {
    const char* typed;
    bool passes;
  };
  // Eight digits are too few and nine are enough. The "+1" entry has sixteen digits in all and
  // passes, because a 1 after the plus may stand before the fifteen. Dots are not stripped as
  // spaces, hyphens and parentheses are, so "0999.123.456" fails although it has ten digits.
  for (const auto& [typed, passes] : std::vector<Phone>{{"+265 (999) 123-456", true}, {"12345678", false}, {"123456789", true},
                                                         {"+1" "123456789012345", true}, {"0999.123.456", false}, {"", true}}) {
    SCOPED_TRACE(typed);
    // The rule returns an error text or nothing, so an empty result means the entry passes.
    EXPECT_EQ(!cd::optionalPhone(std::string(typed)), passes);
  }
  EXPECT_EQ(cd::optionalPhone("12345678"), "Use 9 to 15 digits, optionally starting with +");
  for (const auto& [typed, passes] : std::vector<std::pair<const char*, bool>>{
           {"Ann.Banda@Example.COM", true}, {"ann@example", false}, {"ann@example.c", false}, {"  ", true}}) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(!cd::optionalEmail(std::string(typed)), passes);
  }
  cd::ContactEntries entries{.name = "  Joe ", .phone = "+265 (999) 123-456", .email = " Joe@Example.COM ", .relationship = "spouse"};
  // The flag and the notes were not filled in, yet they are sent as false and as empty text, so
  // the body has the same keys either way.
  EXPECT_EQ(cd::contactBody(entries), (json{{"name", "Joe"}, {"relationship", "spouse"}, {"phone", "+265999123456"},
                                            {"email", "joe@example.com"}, {"is_emergency_contact", false}, {"notes", ""}}));
  EXPECT_EQ(cd::relationshipLabel("emergency"), "Emergency Contact");
  // A relationship without a label of its own is shown as stored.
  EXPECT_EQ(cd::relationshipLabel("neighbour"), "neighbour");
}

TEST(CustomerDetailRulesTest, TheAddressFormsPlaceFieldsFollowTheCountry) {
  // A business without a country starts on Malawi: a required district, no postal code.
  cd::AddressEntries fresh = cd::AddressEntries::forNew("MW");
  EXPECT_EQ(fresh.country, "MW");
  EXPECT_TRUE(fresh.showsRegion());
  EXPECT_EQ(fresh.regionLabel(), "District *");
  // The star belongs to the label alone; the message uses the bare name.
  EXPECT_EQ(cd::addressFieldError(fresh, "state"), "District is required");
  EXPECT_FALSE(fresh.showsPostal());
  EXPECT_EQ(cd::addressFieldError(fresh, "postal_code"), std::nullopt);
  // Assigning the country is enough: the shown fields and labels are worked out from the current
  // values when asked for, with no refresh call.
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
  // The stored country is a name, and the form turns it into its code, which is also what the body
  // sends.
  EXPECT_EQ(denmark.country, "DK");
  EXPECT_TRUE(denmark.showsRegion());
  EXPECT_EQ(denmark.regionLabel(), "State / Region");
  denmark.state.clear();
  EXPECT_EQ(cd::addressFieldError(denmark, "state"), std::nullopt);
  // A country that is not recognised is kept as trimmed text; the fallback "MW" does not replace
  // it.
  EXPECT_EQ(cd::addressCountryCode("  Atlantis ", "MW"), "Atlantis");

  // The entries are built afresh from the stored address because the state in denmark was cleared
  // above. The stored address names no type, and the body then says "both".
  EXPECT_EQ(cd::addressBody(cd::AddressEntries::of(stored, "MW")),
            (json{{"address_line1", "Vej 1"}, {"address_line2", ""}, {"city", "Aarhus"}, {"state", "Midtjylland"}, {"country", "DK"},
                  {"postal_code", ""}, {"address_type", "both"}, {"is_default", false}, {"notes", ""}}));
}

// ---- the overview and the activity cards ----

Timestamp at(const char* iso) { return *parseIsoTimestamp(iso); }

// Finds a panel by its title and returns a copy of its rows. A missing panel marks the test as
// failed, so the empty result cannot pass for a panel that is there but has no rows, which some
// checks below expect.
std::vector<cd::InfoRow> panel(const std::vector<cd::InfoPanel>& panels, const std::string& title) {
  for (const auto& p : panels) {
    if (p.title == title) return p.rows;
  }
  ADD_FAILURE() << "no panel " << title;
  return {};
}

// Compares labels and ignores values, so it can show that a row is absent whatever its value would
// have been.
bool hasRow(const std::vector<cd::InfoRow>& rows, const std::string& label) {
  return std::any_of(rows.begin(), rows.end(), [&](const cd::InfoRow& row) { return row.label == label; });
}

TEST(CustomerDetailRulesTest, TheOverviewLeavesOutAbsentRowsButKeepsItsPanels) {
  Customer bare;
  bare.firstName = "Ann";
  bare.lastName = "Banda";
  bare.blacklistReason = "Old reason";  // not blacklisted: never shown
  const auto panels = cd::overviewPanels(bare, at("2026-06-10T12:00:00Z"));
  std::vector<std::string> titles;
  for (const auto& p : panels) titles.push_back(p.title);
  // Comparing whole vectors fixes the order as well as the titles. Identification and Employment
  // are in the list although their rows are empty.
  EXPECT_EQ(titles, (std::vector<std::string>{"Customer activity", "Personal Information", "Identification", "Business", "Employment",
                                              "Preferences", "Status"}));
  EXPECT_TRUE(panel(panels, "Identification").empty());
  EXPECT_TRUE(panel(panels, "Employment").empty());
  EXPECT_EQ(panel(panels, "Business"), (std::vector<cd::InfoRow>{{"Customer Type", "Regular Customer"}}));
  EXPECT_EQ(panel(panels, "Preferences")[0], (cd::InfoRow{"Communication", "None"}));
  EXPECT_FALSE(hasRow(panel(panels, "Personal Information"), "Age"));
  // No display name was set, so the row falls back to the first and last name.
  EXPECT_EQ(panel(panels, "Personal Information")[1], (cd::InfoRow{"Display Name", "Ann Banda"}));
  // Comparing the full list also proves that the leftover blacklist reason adds no row.
  EXPECT_EQ(panel(panels, "Status"), (std::vector<cd::InfoRow>{{"Status", "Active"}, {"Blacklisted", "No"}, {"Loyalty Tier", "Bronze"},
                                                                {"Total Visits", "0"}}));

  // Blacklisted without a reason: no reason row; with one, it shows.
  Customer listed = bare;
  listed.isBlacklisted = true;
  // A reason made of spaces counts as no reason.
  listed.blacklistReason = " ";
  EXPECT_FALSE(hasRow(panel(cd::overviewPanels(listed, at("2026-06-10T12:00:00Z")), "Status"), "Blacklist Reason"));
  listed.blacklistReason = "Cheques bounced";
  // The reason comes straight after the Status and Blacklisted rows, hence index 2.
  EXPECT_EQ(panel(cd::overviewPanels(listed, at("2026-06-10T12:00:00Z")), "Status")[2], (cd::InfoRow{"Blacklist Reason", "Cheques bounced"}));

  // A birthday gives the age on its day and not the day before; dates are in the business's one form.
  Customer born = bare;
  born.dateOfBirth = at("1990-06-10T00:00:00Z");
  born.identificationNumber = "AB12";
  born.idExpiryDate = at("2030-01-05T00:00:00Z");
  born.preferredCommunication = {"sms", "email"};
  const auto onTheDay = cd::overviewPanels(born, at("2026-06-10T12:00:00Z"));
  const auto personal = panel(onTheDay, "Personal Information");
  EXPECT_EQ(personal[4], (cd::InfoRow{"Date of Birth", "10 Jun 1990"}));
  // 2026 less 1990 is 36, reached on 10 June; on 9 June the birthday is still ahead, so the age is
  // 35. The row directly follows the date of birth.
  EXPECT_EQ(personal[5], (cd::InfoRow{"Age", "36"}));
  EXPECT_EQ(panel(cd::overviewPanels(born, at("2026-06-09T12:00:00Z")), "Personal Information")[5], (cd::InfoRow{"Age", "35"}));
  EXPECT_EQ(panel(onTheDay, "Identification"), (std::vector<cd::InfoRow>{{"ID Number", "AB12"}, {"ID Expiry", "5 Jan 2030"}}));
  // The stored values are joined in their order, without labels.
  EXPECT_EQ(panel(onTheDay, "Preferences")[0], (cd::InfoRow{"Communication", "sms, email"}));
}

TEST(CustomerDetailRulesTest, LoyaltyFiguresTakeTheKindsSignAndAnAdjustmentItsOwn) {
  struct Case {
    LoyaltyTransactionType type;
    std::int64_t points;
    bool gain;
    const char* text;
  };
  // The kind decides the sign and the stored sign is dropped, so redeeming 30 and -30 both read
  // "-30 pts". A refund counts as a loss of points. An adjustment can go either way, so there the
  // stored sign decides both the text and the gain flag.
  const Case cases[] = {
      {LoyaltyTransactionType::earn, 50, true, "+50 pts"},      {LoyaltyTransactionType::bonus, 5, true, "+5 pts"},
      {LoyaltyTransactionType::redeem, 30, false, "-30 pts"},   {LoyaltyTransactionType::redeem, -30, false, "-30 pts"},
      {LoyaltyTransactionType::expire, 10, false, "-10 pts"},   {LoyaltyTransactionType::refund, 4, false, "-4 pts"},
      {LoyaltyTransactionType::adjust, 20, true, "+20 pts"},    {LoyaltyTransactionType::adjust, -20, false, "-20 pts"},
  };
  for (const Case& c : cases) {
    const auto figure = cd::loyaltyFigure(c.type, c.points);
    EXPECT_EQ(figure.gain, c.gain) << c.text;
    EXPECT_EQ(figure.text, c.text);
  }
}

TEST(CustomerDetailRulesTest, CardTimesHaveTwoDigitHoursAndMinutes) {
  // Seconds are cut off, not rounded: 09:07:59 stays 09:07. The day has no leading zero, unlike
  // the hour.
  EXPECT_EQ(cd::dateTimeText(at("2026-03-05T09:07:59Z")), "5 Mar 2026 09:07");
  EXPECT_EQ(cd::dateTimeText(at("2026-12-25T23:30:00Z")), "25 Dec 2026 23:30");
}

}  // namespace
