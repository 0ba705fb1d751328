// The rules of the medicines, batches and insurer prices screens: batch tabs and expiry colours by days
// left, the medicine bodies (the edit sends the product link only when it changed), optional typed
// numbers and the coverage override's range, the receipt and price bodies, and the local price search.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/verticals/pharmacy/screens/medicine_rules.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// The batch is built with fromJson, as from a server answer, and the days and the expired flag are
// set apart from each other. A case can therefore pair 31 days left with an expired flag, or -12
// days without one.
DrugBatch batchWith(std::int64_t days, bool expired) {
  return DrugBatch::fromJson({{"id", 1}, {"days_to_expiry", days}, {"is_expired", expired}});
}

TEST(MedicineRules, DaysToExpiryDecideTheTabsTheColourAndTheBadge) {
  struct Case {
    std::int64_t days;
    bool expired;
    bool expiring;
    ui::Color color;
    const char* text;
  };
  const ui::Color red = ui::Color::rgb(0xEF4444), amber = ui::Color::rgb(0xF59E0B), green = ui::Color::rgb(0x10B981);
  const std::vector<Case> cases{
      {-12, true, false, red, "Expired 12d ago"},
      {-12, false, true, red, "-12d remaining"},  // not yet marked expired by the server
      {7, false, true, red, "7d remaining"},
      {8, false, true, amber, "8d remaining"},
      {30, false, true, amber, "30d remaining"},
      {31, false, false, green, "31d remaining"},
      {31, true, false, red, "Expired 31d ago"},  // expired wins over days left
      {7, true, false, red, "Expired 7d ago"},
  };
  // Both limits are tried from each side: 7 days is red and 8 amber, 30 days is amber and still
  // expiring, 31 is green and not.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.days) + (c.expired ? " expired" : ""));
    const DrugBatch batch = batchWith(c.days, c.expired);
    EXPECT_TRUE(pharmacy::batchInTab(batch, pharmacy::BatchTab::all));
    // Expiring has no lower limit of zero: -12 days without the expired flag still counts, while 7
    // days with the flag does not.
    EXPECT_EQ(pharmacy::batchInTab(batch, pharmacy::BatchTab::expiring), c.expiring);
    // This tab follows the flag alone, never the sign of the days left.
    EXPECT_EQ(pharmacy::batchInTab(batch, pharmacy::BatchTab::expired), c.expired);
    EXPECT_EQ(pharmacy::batchExpiryColor(batch), c.color);
    // The "ago" text drops the sign, so -12 and 31 days give "12d" and "31d" once the flag is set;
    // without the flag the sign stays, as in "-12d remaining".
    EXPECT_EQ(pharmacy::batchExpiryText(batch), c.text);
  }
}

// The values are chosen to show what the bodies do with them: spaces around the name and note, a
// blank brand, and a schedule set while the controlled box is off. Fields not named here keep
// their defaults, and the tests alter a fresh copy.
pharmacy::MedicineProfileEntries medicineEntries() {
  return {.productId = 12,
          .genericName = "  Amoxicillin ",
          .brandName = "",
          .strength = "500 mg",
          .dosageForm = DosageForm::capsule,
          .controlledSubstance = false,
          .controlledSchedule = ControlledSchedule::scheduleII,
          .notes = " note "};
}

TEST(MedicineRules, TheEditSendsTheProductLinkOnlyWhenItChanged) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> before;
    std::optional<std::int64_t> now;
    // Three outcomes need telling apart: no key at all (nullopt), a key sent as null to remove the
    // link (json(nullptr)), and a key with the new id (json(12)).
    std::optional<json> sent;  // none: no "product_id" at all
  };
  const std::vector<Case> cases{
      {"unchanged, beyond the offered products", 900, 900, std::nullopt},
      {"changed", 900, 12, json(12)},
      {"removed", 900, std::nullopt, json(nullptr)},
      {"linked where there was none", std::nullopt, 12, json(12)},
      {"still none", std::nullopt, std::nullopt, std::nullopt},
      {"an id of 0 counts as no link", 0, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pharmacy::MedicineProfileEntries entries = medicineEntries();
    entries.productId = c.now;
    // False differs from the default, which the register body shows to be true, so the check on
    // "is_active" proves that the edit carries the entered value.
    entries.isActive = false;
    const json body = pharmacy::medicineEditBody(entries, c.before);
    EXPECT_EQ(body.contains("product_id"), c.sent.has_value());
    // The body is const, and operator[] on a const json must not be asked for a key that is
    // absent, so the value is read only where a key is expected.
    if (c.sent) {
      EXPECT_EQ(body["product_id"], *c.sent);
    }
    EXPECT_EQ(body["is_active"], false);
    EXPECT_FALSE(body.contains("is_marketed"));
    EXPECT_EQ(body["generic_name"], "Amoxicillin");
  }
}

TEST(MedicineRules, TheRegisterBodyTrimsAndSendsTheScheduleOnlyWhileControlled) {
  pharmacy::MedicineProfileEntries entries = medicineEntries();
  const json plain = pharmacy::medicineCreateBody(entries);
  // The whole object is compared, so one key too many fails as surely as one missing; that is how
  // the absent "controlled_schedule" is proved. The extra parentheses keep the commas inside the
  // braces from splitting the macro's arguments.
  EXPECT_EQ(plain, (json{{"product_id", 12},
                         {"generic_name", "Amoxicillin"},
                         {"brand_name", ""},
                         {"strength", "500 mg"},
                         {"dosage_form", "capsule"},
                         {"manufacturer", ""},
                         {"storage_conditions", ""},
                         {"default_dosage_instructions", ""},
                         {"requires_prescription", false},
                         {"controlled_substance", false},
                         {"requires_prior_authorization", false},
                         {"requires_refrigeration", false},
                         {"notes", "note"},
                         {"is_active", true},
                         {"is_marketed", true}}))
      << "a schedule chosen and then unticked is not sent";
  entries.controlledSubstance = true;
  EXPECT_EQ(pharmacy::medicineCreateBody(entries)["controlled_schedule"], "II");
  // A controlled medicine may have no schedule chosen: the flag still goes as true and the
  // schedule key is left out, not sent as null.
  entries.controlledSchedule.reset();
  const json noSchedule = pharmacy::medicineCreateBody(entries);
  EXPECT_EQ(noSchedule["controlled_substance"], true);
  EXPECT_FALSE(noSchedule.contains("controlled_schedule"));
}

TEST(MedicineRules, CoverageOverridesReadFromZeroToAHundredAndBlankIsNotSent) {
  struct Case {
    const char* text;
    bool refused;
    std::optional<double> value;
  };
  const std::vector<Case> cases{{"0", false, 0.0},      {"100", false, 100.0}, {" 42.5 ", false, 42.5},
                                {"100.5", true, {}},    {"-1", true, {}},      {"abc", true, {}},
                                {"", false, std::nullopt}, {"   ", false, std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The result has two levels: an empty outer optional means the text was refused, while an
    // empty inner one means the box was blank. For "100.5" there is no outer value; for "   "
    // there is one, holding nothing.
    const auto read = pharmacy::readCoverageOverride(c.text);
    ASSERT_EQ(!read.has_value(), c.refused);
    if (read) {
      EXPECT_EQ(*read, c.value);
    }
  }
  // The cost price has no range, and a text that does not read is refused rather than sent as null.
  EXPECT_EQ(pharmacy::readOptionalNumber("250"), std::optional<std::optional<double>>(250.0));
  // Text left over after the digits refuses the whole entry; it is not read as 12.
  EXPECT_FALSE(pharmacy::readOptionalNumber("12abc").has_value());
  // The inner optional is spelled out so that the outer one holds a value. A plain nullopt here
  // would stand for a refused text.
  EXPECT_EQ(pharmacy::readOptionalNumber(""), std::optional<std::optional<double>>(std::optional<double>()));

  // A coverage of 0 is a real override and must be sent, so the body has to test whether a value
  // is set, not whether it is zero. The end date is left unset, and its key is missing from the
  // expected body.
  const json withCover = pharmacy::insurerPriceBody({.insurer = 4, .drug = 5, .agreedPrice = 12.5, .coveragePercent = 0.0,
                                                     .effectiveFrom = 2026y / December / 1, .notes = " n "});
  EXPECT_EQ(withCover, (json{{"insurer", 4}, {"drug", 5}, {"agreed_price", 12.5}, {"coverage_percent", 0.0},
                             {"effective_from", "2026-12-01"}, {"notes", "n"}, {"is_active", true}}));
  const json blank = pharmacy::insurerPriceBody({.insurer = 4, .drug = 5, .agreedPrice = 12.5,
                                                 .effectiveFrom = 2026y / December / 1, .effectiveTo = 2027y / January / 31});
  EXPECT_FALSE(blank.contains("coverage_percent")) << "the insurer's default applies";
  EXPECT_EQ(blank["effective_to"], "2027-01-31");
}

TEST(MedicineRules, AReceiptPutsAsMuchOnHandAsItReceives) {
  // The one quantity entered, 24, fills both the received and the on-hand key.
  const json body = pharmacy::batchReceiptBody({.drug = 5, .batchNumber = " B-7 ", .expiryDate = 2027y / March / 1,
                                                .quantity = 24, .supplierName = "", .notes = ""});
  EXPECT_EQ(body, (json{{"drug", 5}, {"batch_number", "B-7"}, {"expiry_date", "2027-03-01"}, {"quantity_received", 24.0},
                        {"quantity_on_hand", 24.0}, {"supplier_name", ""}, {"notes", ""}, {"status", "active"},
                        {"is_active", true}}))
      << "no cost given: none sent";
  EXPECT_EQ(pharmacy::batchReceiptBody({.drug = 5, .quantity = 1, .costPrice = 3.5})["cost_price"], 3.5);
}

TEST(MedicineRules, ThePriceSearchMatchesInsurerOrMedicineNamesInAnyCase) {
  const std::vector<InsurerDrugPrice> prices{
      InsurerDrugPrice::fromJson({{"id", 1}, {"insurer_name", "MASM"}, {"drug_name", "Amoxicillin"}, {"brand_name", "Amoxil"}}),
      InsurerDrugPrice::fromJson({{"id", 2}, {"insurer_name", "Amox Health"}, {"drug_name", "Paracetamol"}}),
      InsurerDrugPrice::fromJson({{"id", 3}, {"insurer_name", "NHIMA"}, {"drug_name", "Ibuprofen"}}),
  };
  // The ids are collected in the order the filter returns them, so the comparisons below check the
  // order of the prices as well as which are kept.
  auto ids = [&](const std::string& query) {
    std::vector<std::int64_t> kept;
    for (const auto& price : pharmacy::filterInsurerPrices(prices, query)) kept.push_back(price.id);
    return kept;
  };
  // The query is trimmed and compared without case: "amox" finds price 1 by its medicine and price
  // 2 by its insurer, Amox Health.
  EXPECT_EQ(ids("  AMOX "), (std::vector<std::int64_t>{1, 2}));
  // This text is in neither name alone; it matches only across the joined label "Amoxil
  // (Amoxicillin)".
  EXPECT_EQ(ids("amoxil (amox"), (std::vector<std::int64_t>{1})) << "the medicine name with its brand";
  EXPECT_EQ(ids(""), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_TRUE(ids("insulin").empty());
}

}  // namespace
