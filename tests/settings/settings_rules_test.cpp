// The rules of the business settings page that need no screen: which section and title a "tab" text opens,
// the codes made from names, the optional e-mail check of the branch dialog and the head office of a list.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/utils/validators.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/route_params.hpp"

namespace {

// Text that is no number becomes 0 through value_or, and numbers outside the range are pulled to
// its ends: "-3" gives 0 and "25" gives 11. Tabs 2 and 9 keep their number but show the profile
// section, so the number and the section must be checked apart.
TEST(SettingsTabs, TheTabTextChoosesTheSectionAndTheTitle) {
  struct Case {
    const char* text;
    int tab;
    SettingsSection section;
    const char* title;
  };
  const std::vector<Case> cases{
      {"abc", 0, SettingsSection::profile, "Business Settings"},
      {"-3", 0, SettingsSection::profile, "Business Settings"},
      {"0", 0, SettingsSection::profile, "Business Settings"},
      {"2", 2, SettingsSection::profile, "Business Settings"},  // no section of its own
      {"5", 5, SettingsSection::branches, "Business Settings"},
      {"8", 8, SettingsSection::accessLinks, "HR & Access"},
      {"9", 9, SettingsSection::profile, "Business Settings"},
      {"10", 10, SettingsSection::workflows, "Workflow Settings"},
      {"11", 11, SettingsSection::adjustments, "Stock Adjustment Settings"},
      {"25", 11, SettingsSection::adjustments, "Stock Adjustment Settings"},
  };
  for (const auto& c : cases) {
    const int tab = clampSettingsTab(route_params::wholeNumber(c.text).value_or(0));
    EXPECT_EQ(tab, c.tab) << c.text;
    EXPECT_EQ(settingsTabOf(tab), (SettingsTab{c.section, c.title})) << c.text;
  }
}

// A run of characters other than plain letters and digits becomes one underscore, and those at the
// edges go: "Café & Bar 24" loses "é & " as one run and gives "CAF_BAR_24".
TEST(SettingsCodes, CodesComeFromNamesAndBranchCodesAreCutAfterTheEdgeUnderscores) {
  // The profile's first branch: the business name with the fallback "MAIN", not cut.
  EXPECT_EQ(_codeFromLabel("Café & Bar 24"), "CAF_BAR_24");
  EXPECT_EQ(_codeFromLabel("  &&& !! "), "MAIN");
  EXPECT_EQ(_codeFromLabel("__a very long business name indeed__"), "A_VERY_LONG_BUSINESS_NAME_INDEED");
  struct Case {
    const char* code;
    const char* name;
    const char* sent;
  };
  // Branch codes hold at most 20 characters. "LILONGWE_CITY_CENTRE_BRANCH" is cut right after
  // "CENTRE", its twentieth character. A typed code goes through the same cleaning and wins over
  // the name; a blank one counts as not typed, so the name is used.
  const std::vector<Case> branches{
      {"", "Lilongwe City Centre Branch", "LILONGWE_CITY_CENTRE"},
      {"", "Zomba Market Street 7", "ZOMBA_MARKET_STREET_"},  // the cut leaves the inner "_" at the end
      {"  north-1  ", "Ignored Name", "NORTH_1"},
      {"   ", "Café Nord", "CAF_NORD"},
      {"", "#@!", "BRANCH"},
  };
  for (const auto& c : branches) EXPECT_EQ(branchCode(c.code, c.name), c.sent) << c.name;
  EXPECT_EQ(WarehouseRepository::reasonCode("Damaged Goods"), "DAMAGED_GOODS");
  // Reason codes share the limit of 20, which here falls inside a word: "EXPIRED_PERISHABLE_" is
  // 19 characters, leaving room for the "G". Text with nothing usable falls back to "REASON".
  EXPECT_EQ(WarehouseRepository::reasonCode("Expired perishable goods returned"), "EXPIRED_PERISHABLE_G");
  EXPECT_EQ(WarehouseRepository::reasonCode("--"), "REASON");
}

TEST(SettingsValidators, AnOptionalEmailNeedsOneAtSignAndADottedHost) {
  // Blank and missing values pass because the field is optional. Spaces around the address are
  // ignored, but one inside it is refused, and the host needs text on both sides of its dot.
  const std::vector<std::pair<std::optional<std::string>, bool>> cases{
      {std::nullopt, true}, {"", true}, {"   ", true}, {"ann@shop.mw", true}, {"  ann@shop.co.mw  ", true},
      {"ann@shop", false},  {"ann@shop.", false}, {"ann@.mw", false}, {"@shop.mw", false},
      {"ann@@shop.mw", false}, {"an n@shop.mw", false}, {"ann@sh op.mw", false},
  };
  for (const auto& [value, valid] : cases) {
    const auto message = Validators::optionalEmailValidator(value);
    if (valid) {
      EXPECT_FALSE(message) << value.value_or("(none)");
    } else {
      EXPECT_EQ(message, "Enter a valid email") << value.value_or("(none)");
    }
  }
}

// Two stores carry the flag in the second check, and the earlier one, id 2, must win. With no flag
// the first store stands in, and an empty list gives no store, so callers must test the result
// before using it.
TEST(SettingsStores, TheHeadOfficeIsTheFirstFlaggedStoreElseTheFirst) {
  const auto store = [](std::int64_t id, bool hq) {
    StoreLocation s;
    s.id = id;
    s.isHeadquarters = hq;
    return s;
  };
  EXPECT_FALSE(_findBusinessStore({}));
  EXPECT_EQ(_findBusinessStore({store(1, false), store(2, true), store(3, true)})->id, 2);
  EXPECT_EQ(_findBusinessStore({store(1, false), store(2, false)})->id, 1);
}

}  // namespace
