// The onboarding wizard's rules over its choices, without a screen.
#include <gtest/gtest.h>

#include "screens/business/onboarding_catalogue.hpp"

using namespace onboarding;
using Keys = std::set<std::string>;

// The base set for no industry is people and purchases, and an industry adds its own key to it.
// Hospitality also adds accounting, while agribusiness swaps people for accounting. A key the
// catalogue does not know is still added as it stands, so "unknown" ends up in the set beside the
// two base modules.
TEST(OnboardingChoices, IndustryDefaultsAndFocusAreas) {
  EXPECT_EQ(verticalDefaults(std::nullopt), (Keys{"people", "purchases"}));
  EXPECT_EQ(verticalDefaults("hospitality"), (Keys{"people", "purchases", "accounting", "hospitality"}));
  EXPECT_EQ(verticalDefaults("unknown"), (Keys{"people", "purchases", "unknown"}));

  Keys keys = verticalDefaults("agribusiness");
  EXPECT_EQ(keys, (Keys{"purchases", "accounting", "agribusiness"}));
  // Purchases is switched off before livestock is switched on, so its presence afterwards shows
  // that livestock needs it. Switching livestock off again removes just that focus area: purchases
  // stays, as it may be wanted for itself.
  setModuleEnabled(keys, "purchases", false);
  setModuleEnabled(keys, "agribusiness_livestock", true);
  EXPECT_TRUE(keys.contains("purchases"));
  setModuleEnabled(keys, "agribusiness_livestock", false);
  EXPECT_TRUE(keys.contains("purchases"));
  EXPECT_FALSE(keys.contains("agribusiness_livestock"));
}

TEST(OnboardingChoices, ReviewListsIndustryFocusAreasAndOptionalModulesInCatalogueOrder) {
  EXPECT_EQ(enabledModuleLabels(std::nullopt, verticalDefaults(std::nullopt)),
            (std::vector<EnabledModuleLabel>{{"HR & Payroll", "groups", false}, {"Purchasing", "shopping_cart", false}}));
  Keys hotel = verticalDefaults("hospitality");
  hotel.insert("restaurant");  // an add-on: neither listed nor counted
  const auto labels = enabledModuleLabels("hospitality", hotel);
  // The set holds five keys, and restaurant is the one left out. The industry's own label leads
  // the list and accounting closes it.
  ASSERT_EQ(labels.size(), 4u);
  EXPECT_EQ(labels[0].label, "Hotel, Lodge & Guest House");
  EXPECT_TRUE(labels[0].industry);
  EXPECT_EQ(labels[3].label, "Accounting");

  // Keys is a sorted set, so the order in which the keys are written here is lost. Focus areas
  // follow their industry and carry its flag too.
  Keys farm{"agribusiness", "agribusiness_dairy", "agribusiness_crops"};
  const auto farmLabels = enabledModuleLabels("agribusiness", farm);
  ASSERT_EQ(farmLabels.size(), 3u);
  EXPECT_EQ(farmLabels[1].label, "Crops");
  EXPECT_EQ(farmLabels[2].label, "Dairy");
  EXPECT_TRUE(farmLabels[2].industry);
}

TEST(OnboardingChoices, CardsPerRowFollowTheWidth) {
  // The pairs sit on the steps: 459 still gives two cards and 460 gives three, while 680 already
  // gives four.
  for (const auto& [width, cards] : std::vector<std::pair<double, int>>{{400, 2}, {459, 2}, {460, 3}, {500, 3}, {680, 4}, {700, 4}}) {
    EXPECT_EQ(cardsPerRow(width), cards) << width;
  }
}

TEST(OnboardingChoices, CreationBodiesAndSwitchOns) {
  // Outer spaces are trimmed, and a blank address is sent as an empty string instead of being
  // dropped. The one name fills both business_name and name.
  const auto payload = creationPayload({.name = "  Blue Lodge ", .email = " a@b.mw ", .phone = "", .address = " ",
                                        .country = "MW", .industry = "pharmacy"});
  EXPECT_EQ(payload, (nlohmann::json{{"business_name", "Blue Lodge"}, {"name", "Blue Lodge"}, {"email", "a@b.mw"},
                                     {"phone", ""}, {"address", ""}, {"country", "MW"},
                                     {"primary_vertical_key", "pharmacy"}}));
  // Without an industry the key is absent, not null or empty.
  EXPECT_FALSE(creationPayload({.name = "Shop", .country = "MW"}).contains("primary_vertical_key"));

  // Cheque is given first yet comes back second, so the result does not keep the order of the
  // choices.
  const auto methods = chosenPaymentMethods({"cheque", "tnm_mpamba"});
  ASSERT_EQ(methods.size(), 2u);
  EXPECT_EQ(methods[0].name, "TNM Mpamba");
  EXPECT_EQ(paymentMethodBody(methods[1]),
            (nlohmann::json{{"name", "Cheque"}, {"method_type", "cheque"}, {"provider", ""}, {"is_default", false},
                            {"is_active", true}, {"requires_reference", false}, {"reference_label", "Reference"}}));
  // A type without a label of its own is shown as its raw key.
  EXPECT_EQ(paymentMethodTypeLabel("credit"), "Store credit");
  EXPECT_EQ(paymentMethodTypeLabel("voucher"), "voucher");

  EXPECT_EQ(modulesToSwitchOn({"pos", "products", "inventory", "sales", "system", "people", "pharmacy"}),
            (std::vector<std::string>{"people", "pharmacy"}));
}

// The new business is the one the server named, or the one namesake that was not listed before; an
// existing namesake is never taken for it.
TEST(OnboardingChoices, CreatedBusinessIsNeverAnExistingNamesake) {
  const std::vector<ListedBusiness> listed{{1, "Blue Lodge", "blue"}, {2, "blue lodge ", "blue2"}, {3, "Other", "other"}};
  struct Case {
    CreatedBusinessLookup lookup;
    std::optional<std::int64_t> id;
  };
  // A named id wins even when the list lacks it, as 9 does. A named schema picks id 2 although id
  // 1 bears the same name. Otherwise names are compared without case or outer spaces: "BLUE LODGE"
  // matches 1 and 2, and as 1 was there before, 2 is the new one.
  const std::vector<Case> cases{
      {{.namedId = 9, .name = "Blue Lodge"}, 9},
      {{.namedSchema = "blue2", .name = "Blue Lodge"}, 2},
      {{.idsBefore = {1, 3}, .name = "BLUE LODGE"}, 2},
      {{.idsBefore = {1, 2, 3}, .name = "Blue Lodge"}, std::nullopt},  // only the namesake that existed
      {{.idsBefore = {3}, .name = "Blue Lodge"}, std::nullopt},        // two new namesakes
  };
  for (const auto& c : cases) EXPECT_EQ(createdBusinessId(c.lookup, listed), c.id) << c.lookup.name;
}
