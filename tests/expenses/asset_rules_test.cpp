// The fixed-asset dialogs' rules without their views: category codes from names, the asset form's checks
// and request body for new, unbooked and booked assets, the form's choices, the added cost's amount and
// the lines already added, and the disposal's gain or loss preview.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/local_time.hpp"
#include "screens/expenses/asset_rules.hpp"

namespace {

using json = nlohmann::json;

// Letters are lower-cased and a run of other characters becomes one hyphen, so " / " in the
// furniture name gives "office-furniture". Spaces at the ends are trimmed, but a hyphen made from
// punctuation stays, as "tools-" shows. The two UTF-8 bytes of the accented letter and the space
// after it form one run, hence "caf-2".
TEST(AssetRules, CategoryCodesFromNames) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Production equipment", "production-equipment"},
      {"IT Equipment", "it-equipment"},
      {"Tools!", "tools-"},
      {"  Office / Furniture  ", "office-furniture"},
      {"Caf\xc3\xa9 2", "caf-2"},
      {"", ""},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(assetCategoryCode(name), code) << name;
}

// Built through fromJson so the edit cases start from parsed server data. Only the booking flag
// varies. The payment method "cheque_old" must come back unchanged in the request body, and the
// salvage of 100 lies below the cost of 1000.
Asset storedAsset(bool booked) {
  return Asset::fromJson({{"id", 9}, {"name", "Delivery van"}, {"category", 2}, {"category_name", "Vehicles"},
                          {"purchase_date", "2025-06-01"}, {"purchase_cost", 1000}, {"salvage_value", 100},
                          {"depreciation_method", "straight_line"}, {"useful_life_years", 5},
                          {"ledger_booked", booked}, {"payment_method", "cheque_old"}, {"status", "under_maintenance"}});
}

// Each case fills a form with assetFormStart, changes it with edit, then compares the messages
// and, where one is given, the whole request body.
TEST(AssetRules, FormInputsAndBookingGiveABodyOrMessages) {
  // A fixed morning, so the purchase date a new asset starts with is 2026-03-15 on whatever day
  // the test runs.
  const Timestamp now = localMidnight(std::chrono::year{2026} / 3 / 15) + std::chrono::hours(9);
  struct Case {
    const char* name;
    std::optional<Asset> asset;
    // Runs on a form that already holds its starting values, so a case sets only what differs from
    // them.
    std::function<void(AssetFormValues&)> edit;
    AssetFormErrors errors;  // all empty: the body is checked
    // Null means the body is not compared; the cases that expect a message leave it so.
    json body = nullptr;
  };
  const std::vector<Case> cases{
      {"a new asset left at no depreciation", std::nullopt,
       [](AssetFormValues& v) {
         v.name = "  Laptop ";
         v.category = 3;
         // Zero is a valid cost, and the spaces around it are ignored like those around the name.
         // With no depreciation the expected body has no useful_life_years key.
         v.costText = " 0 ";
       },
       {},
       {{"name", "Laptop"}, {"category", 3}, {"purchase_date", "2026-03-15"}, {"purchase_cost", 0.0},
        {"depreciation_method", "none"}, {"salvage_value", 0.0}, {"location", ""}, {"payment_method", ""},
        {"status", "active"}, {"notes", ""}}},
      {"nothing filled in", std::nullopt, [](AssetFormValues&) {},
       {.name = "Required", .category = "Required", .cost = "Enter a valid amount"}},
      {"a negative cost", std::nullopt,
       [](AssetFormValues& v) {
         v.name = "Desk";
         v.category = 1;
         // Name and category are filled in so that the cost is the only field left to complain
         // about.
         v.costText = "-5";
       },
       {.cost = "Enter a valid amount"}},
      {"a thousands comma reads as grouping", std::nullopt,
       [](AssetFormValues& v) {
         v.name = "Desk";
         v.category = 1;
         v.costText = "1,000";
       },
       {},
       {{"name", "Desk"}, {"category", 1}, {"purchase_date", "2026-03-15"}, {"purchase_cost", 1000.0},
        {"depreciation_method", "none"}, {"salvage_value", 0.0}, {"location", ""}, {"payment_method", ""},
        {"status", "active"}, {"notes", ""}}},
      {"a comma before fewer than three digits does not read", std::nullopt,
       [](AssetFormValues& v) {
         v.name = "Desk";
         v.category = 1;
         // Read neither as 12.5 nor as 125: a comma counts only as a thousands separator, with
         // three digits after it.
         v.costText = "12,5";
       },
       {.cost = "Enter a valid amount"}},
      {"straight line with no years", std::nullopt,
       [](AssetFormValues& v) {
         v.name = "Desk";
         v.category = 1;
         v.costText = "100";
         v.method = DepreciationMethod::straightLine;
         // The life must be at least one year once a depreciation method needs it; the untouched
         // salvage field gives no message.
         v.usefulLifeText = "0";
       },
       {.usefulLife = "Enter a valid number of years"}},
      {"straight line with 3.5 years and a salvage above the cost", std::nullopt,
       [](AssetFormValues& v) {
         v.name = "Desk";
         v.category = 1;
         v.costText = "100";
         v.method = DepreciationMethod::straightLine;
         // The years must be a whole number. The salvage is wrong as well, by 0.01 over the cost
         // of 100, and both messages are expected together: one failing field does not hide
         // another.
         v.usefulLifeText = "3.5";
         v.salvageText = "100.01";
       },
       {.usefulLife = "Enter a valid number of years", .salvage = "Salvage value cannot be more than the cost"}},
      {"straight line with a salvage that is no number", std::nullopt,
       [](AssetFormValues& v) {
         v.name = "Desk";
         v.category = 1;
         v.costText = "100";
         v.method = DepreciationMethod::straightLine;
         v.usefulLifeText = "4";
         // Text that is no number gets the amount message, not the one about exceeding the cost.
         v.salvageText = "ten";
       },
       {.salvage = "Enter a valid amount"}},
      {"an unbooked edit whose date did not read must be given one", storedAsset(false),
       [](AssetFormValues& v) { v.purchaseDate.reset(); }, {.date = "Choose the purchase date"}},
      {"an unbooked edit sends cost, date, four years and its own payment method", storedAsset(false),
       [](AssetFormValues& v) { v.usefulLifeText = "4"; },
       {},
       {{"name", "Delivery van"}, {"category", 2}, {"purchase_date", "2025-06-01"}, {"purchase_cost", 1000.0},
        {"depreciation_method", "straight_line"}, {"useful_life_years", 4}, {"salvage_value", 100.0},
        {"location", ""}, {"payment_method", "cheque_old"}, {"status", "under_maintenance"}, {"notes", ""}}},
      {"a booked edit sends neither cost nor date", storedAsset(true),
       [](AssetFormValues& v) { v.purchaseDate.reset(); },
       {},
       {{"name", "Delivery van"}, {"category", 2}, {"depreciation_method", "straight_line"},
        {"useful_life_years", 5}, {"salvage_value", 100.0}, {"location", ""}, {"payment_method", "cheque_old"},
        {"status", "under_maintenance"}, {"notes", ""}}},
      {"a booked edit holds the salvage to the stored cost", storedAsset(true),
       [](AssetFormValues& v) {
         v.costText = "5000";  // the disabled field's text is not read
         // 1000.01 would pass against the typed 5000 but is 0.01 over the stored 1000, so the
         // message shows which cost was the limit.
         v.salvageText = "1000.01";
       },
       {.salvage = "Salvage value cannot be more than the cost"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AssetFormValues values = assetFormStart(c.asset, now);
    c.edit(values);
    // A new asset has no booking and counts as unbooked; the asset is tested first because the
    // optional may be empty.
    const bool booked = c.asset && c.asset->ledgerBooked;
    // The stored cost matters only for a booked asset. Unbooked cases pass 0, yet the van's
    // salvage of 100 is accepted there, because the limit is then the cost typed in the form.
    EXPECT_EQ(assetFormErrors(values, booked, booked ? c.asset->purchaseCost : 0), c.errors);
    // Whole objects are compared, so a key too many fails as well as a missing one. That is how
    // the booked case proves that purchase_cost and purchase_date are left out.
    if (!c.body.is_null()) {
      EXPECT_EQ(assetFormBody(values, booked), c.body);
    }
  }
}

TEST(AssetRules, FormStartAndChoices) {
  // The current time is passed in, but the stored purchase date must win over it.
  const AssetFormValues edited = assetFormStart(storedAsset(true), currentTimestamp());
  // Amounts are shown with two decimals and no thousands comma; the years are shown as a whole
  // number.
  EXPECT_EQ(edited.costText, "1000.00");
  EXPECT_EQ(edited.salvageText, "100.00");
  EXPECT_EQ(edited.usefulLifeText, "5");
  EXPECT_EQ(edited.purchaseDate, localMidnight(std::chrono::year{2025} / 6 / 1));

  // Keeps the order and any duplicates, so the comparisons below check both.
  const auto labels = [](const std::vector<ui::DropdownOption>& options) {
    std::vector<std::string> out;
    for (const auto& option : options) out.push_back(option.label);
    return out;
  };
  EXPECT_EQ(labels(assetStatusOptions(AssetStatus::underMaintenance)),
            (std::vector<std::string>{"Active", "Under Maintenance"}));
  // "Disposed" is offered to an asset that already has that status, so the form can show it; the
  // asset under maintenance above does not get it.
  EXPECT_EQ(labels(assetStatusOptions(AssetStatus::disposed)),
            (std::vector<std::string>{"Active", "Under Maintenance", "Disposed"}));
  // The edited asset's category is offered while the active list lacks it, once.
  const std::vector<AssetCategory> active{AssetCategory::fromJson({{"id", 1}, {"name", "Tools"}})};
  // Category 2 is not among the active ones, so the asset's own id and name supply the option,
  // placed last.
  EXPECT_EQ(labels(assetCategoryOptions(active, std::make_pair(std::int64_t{2}, std::string("Vehicles")))),
            (std::vector<std::string>{"Tools", "Vehicles"}));
  EXPECT_EQ(labels(assetCategoryOptions(active, std::make_pair(std::int64_t{1}, std::string("Tools")))),
            (std::vector<std::string>{"Tools"}));
}

TEST(AssetRules, AddedCostLines) {
  // Without costs there is no line at all, not a bare "Already added:".
  EXPECT_FALSE(alreadyAddedLine({}));
  const Asset asset = Asset::fromJson({{"costs", json::array({{{"description", "Clearing agent"}, {"amount", 100000}},
                                                              {{"description", "MRA import duty"}, {"amount", 110000}}})}});
  // The lines keep the order of the JSON list, and whole amounts get thousands commas and two
  // decimals.
  EXPECT_EQ(alreadyAddedLine(asset.costs), "Already added: Clearing agent MK 100,000.00, MRA import duty MK 110,000.00");
}

// The result is the amount received less the book value. The sign goes into the wording and the
// colour, never into the amount: 0 received against 500 reads as a loss of 500.00. A difference of
// zero counts as a gain.
TEST(AssetRules, BookValueAndProceedsGiveAGainOrALoss) {
  struct Case {
    std::string received;
    // In doubles 0.1 + 0.2 is slightly more than 0.30, so the raw difference is a tiny negative
    // number. The preview must still report a gain of 0.00 there, not a loss.
    double bookValue;
    // A past date adds the note about the estimate and leaves the amount as it is.
    bool pastDate;
    std::string text;
    bool gain;
  };
  const std::vector<Case> cases{
      {"650", 500, false, "Gain on sale: MK 150.00", true},
      {"0", 500, false, "Loss on sale: MK 500.00", false},
      {"500", 500, false, "Gain on sale: MK 0.00", true},
      {"1,000", 500, false, "Gain on sale: MK 500.00", true},  // the comma groups thousands
      {"0.30", 0.1 + 0.2, false, "Gain on sale: MK 0.00", true},
      {"650", 500, true, "Gain on sale: MK 150.00 (estimate at today's book value)", true},
  };
  for (const auto& c : cases) {
    const DisposalPreview preview = disposalPreview(c.received, c.bookValue, c.pastDate);
    EXPECT_EQ(preview.text, c.text) << c.received;
    EXPECT_EQ(preview.gain, c.gain) << c.received;
    EXPECT_EQ(preview.color, c.gain ? ui::Color::rgb(0x10B981) : ui::Color::rgb(0xEF4444)) << c.received;
  }
}

}  // namespace
