// The rules of the tax, currency and branding tabs that need no screen: the currency presets made from the
// country table, the currency picker's options, the threshold, rate and code checks of the tax tab, the
// tax profile menu, and the brand colour texts.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "screens/settings/settings_branding.hpp"
#include "screens/settings/settings_tax.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;

// Sets four fields and leaves the rest at the struct's own defaults. Most callers want an active
// currency, so only the inactive case passes the last argument.
CurrencyConfiguration currency(const std::string& code, const std::string& name, const std::string& symbol, bool active = true) {
  CurrencyConfiguration c;
  c.isoCode = code;
  c.name = name;
  c.symbol = symbol;
  c.isActive = active;
  return c;
}

// An option without a value becomes an empty text instead of being left out, so positions in the
// result match positions in the options.
std::vector<std::string> valuesOf(const std::vector<ui::DropdownOption>& options) {
  std::vector<std::string> values;
  for (const auto& option : options) values.push_back(option.value.value_or(""));
  return values;
}

// The result points into the vector passed in, so that vector must outlive it. An option without a
// value never equals a code, and a code that is not found gives nullptr.
const ui::DropdownOption* optionOf(const std::vector<ui::DropdownOption>& options, const std::string& code) {
  for (const auto& option : options) {
    if (option.value == code) return &option;
  }
  return nullptr;
}

TEST(CurrencyPresets, EachCountryCurrencyIsTakenOnceInTableOrder) {
  const auto& presets = _currencyPresets();
  // Fatal on purpose: the lines below index up to 48, which would be out of range in a shorter
  // list.
  ASSERT_EQ(presets.size(), 49u);
  EXPECT_EQ(presets[0], (_CurrencyPreset{"MWK", "Malawian Kwacha", "MK", 2}));
  EXPECT_EQ(presets[1], (_CurrencyPreset{"ZMW", "Zambian Kwacha", "K", 2}));
  EXPECT_EQ(presets[2], (_CurrencyPreset{"USD", "US Dollar", "$", 2}));
  EXPECT_EQ(presets[48], (_CurrencyPreset{"NZD", "New Zealand Dollar", "$", 2}));
  struct Spot {
    std::size_t index;
    const char* code;
    int decimals;
  };
  // Positions are part of the check. A preset inserted ahead of one of these moves its index, and
  // the total of 49 changes with it. The decimals cover currencies with 0, 2 and 3 places.
  for (const Spot& spot : {Spot{6, "UGX", 0}, Spot{21, "XOF", 0}, Spot{25, "TND", 3}, Spot{27, "EUR", 2}, Spot{42, "JPY", 0}}) {
    EXPECT_EQ(presets[spot.index].code, spot.code) << spot.index;
    EXPECT_EQ(presets[spot.index].decimalPlaces, spot.decimals) << spot.code;
  }
  // Several countries share each of these codes, yet each code may appear once.
  for (const char* code : {"USD", "XOF", "EUR"}) {
    EXPECT_EQ(std::count_if(presets.begin(), presets.end(), [&](const auto& p) { return p.code == code; }), 1) << code;
  }
  EXPECT_EQ(presets[1].toCreatePayload(),
            (json{{"iso_code", "ZMW"}, {"name", "Zambian Kwacha"}, {"symbol", "K"}, {"symbol_position", "before"},
                  {"decimal_places", 2}, {"thousands_separator", ","}, {"decimal_separator", "."}, {"is_default", false},
                  {"is_active", true}, {"exchange_rate", 1.0}, {"auto_update_rate", false}, {"rate_source", ""}}));
  // The preset lookup is exact; the business list forgives case and blanks.
  EXPECT_NE(_findCurrencyPreset("ZMW"), nullptr);
  EXPECT_EQ(_findCurrencyPreset("zmw"), nullptr);
  const std::vector<CurrencyConfiguration> business{currency(" zmw ", "Kwacha", "K")};
  ASSERT_TRUE(findBusinessCurrency(business, "ZMW").has_value());
  // The match ignores case and blanks but returns the record as stored, so the code comes back as
  // " zmw " and not in the spelling searched for.
  EXPECT_EQ(findBusinessCurrency(business, "ZMW")->isoCode, " zmw ");
  EXPECT_FALSE(findBusinessCurrency(business, "MWK").has_value());
}

TEST(CurrencyPicker, PinnedFirstThenByCodeWithBusinessCurrenciesOverPresets) {
  // ZMW is also a preset, so it tests replacement; BTC is in no preset, so it tests addition: 49 +
  // 1 = 50.
  const std::vector<CurrencyConfiguration> business{currency("ZMW", "Kwacha of Zambia", "ZK", false), currency("BTC", "Bitcoin", "B")};
  // The second argument is the code pinned to the top and the third the chosen one. The chosen ZMW
  // gets no special place in the order.
  const auto options = currencyPickerOptions(business, "USD", "ZMW");
  ASSERT_EQ(options.size(), 50u);  // 49 presets, ZMW replaced, BTC added
  const auto values = valuesOf(options);
  EXPECT_EQ(values.front(), "USD");
  EXPECT_EQ(values[1], "AED");
  // The sort check starts at the second value, because the pinned USD stands before AED and would
  // break the order.
  EXPECT_TRUE(std::is_sorted(values.begin() + 1, values.end()));
  EXPECT_EQ(std::count(values.begin(), values.end(), "ZMW"), 1);
  const auto* zambia = optionOf(options, "ZMW");
  ASSERT_NE(zambia, nullptr);
  EXPECT_EQ(zambia->label, "ZMW - Kwacha of Zambia (ZK)");
  EXPECT_EQ(zambia->subtitle, "Inactive");
  // A business currency is searched by name, code and symbol and shows its symbol in the label. A
  // preset, like the euro below, puts the code first in its search text and leaves the symbol out
  // of the label.
  EXPECT_EQ(zambia->searchText, "Kwacha of Zambia ZMW ZK");
  const auto* euro = optionOf(options, "EUR");
  ASSERT_NE(euro, nullptr);
  EXPECT_EQ(euro->label, "EUR - Euro");
  EXPECT_EQ(euro->subtitle, "");
  EXPECT_EQ(euro->searchText, "EUR Euro €");
  EXPECT_EQ(optionOf(options, "BTC")->subtitle, "");

  // A chosen code that neither list knows is offered on its own, so the field still shows it.
  const auto odd = currencyPickerOptions({}, "MWK", "XYZ");
  ASSERT_NE(optionOf(odd, "XYZ"), nullptr);
  EXPECT_EQ(optionOf(odd, "XYZ")->label, "XYZ");
  EXPECT_EQ(valuesOf(odd).front(), "MWK");
}

TEST(TaxChecks, ThresholdRateAndCode) {
  struct Threshold {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // Zero is a valid threshold and blanks around the number are dropped. "12a" must fail as a whole
  // instead of being read as 12.
  for (const Threshold& c : {Threshold{"0", 0}, Threshold{" 25 ", 25}, Threshold{"1000000", 1000000}, Threshold{"-1", std::nullopt},
                             Threshold{"2.5", std::nullopt}, Threshold{"", std::nullopt}, Threshold{"12a", std::nullopt}}) {
    EXPECT_EQ(parseLowStockThreshold(c.text), c.value) << c.text;
  }
  struct Rate {
    const char* text;
    std::optional<double> value;
  };
  // Both ends of the range, 0 and 100, are allowed. "nan" needs its own case: every comparison
  // with a NaN is false, so a check for below 0 or above 100 alone would not catch it.
  for (const Rate& c : {Rate{"0", 0.0}, Rate{"100", 100.0}, Rate{" 16.5 ", 16.5}, Rate{"100.5", std::nullopt},
                        Rate{"-1", std::nullopt}, Rate{"", std::nullopt}, Rate{"ten", std::nullopt}, Rate{"nan", std::nullopt}}) {
    EXPECT_EQ(parseTaxRate(c.text), c.value) << c.text;
  }
  EXPECT_EQ(_formatTaxRate(16), "16%");
  // A whole rate prints without decimals, any other with two, so 16.5 becomes 16.50%.
  EXPECT_EQ(_formatTaxRate(16.5), "16.50%");
  EXPECT_EQ(_formatTaxRate(0), "0%");
  {
    // The braces end the comma convention before the field text is checked below, which expects a
    // point.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(_formatTaxRate(16.5), "16,50%") << "as the business writes decimals";
    EXPECT_EQ(_formatTaxRate(16), "16%");
  }
  EXPECT_EQ(taxRateFieldText(16), "16.0");
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    const ScopedConvention scoped(convention);
    for (const Case& c : decimalCases()) {
      const std::optional<double> read = c.under(convention);
      // The shared cases know nothing of the rate's upper limit, so it is applied here: a text
      // that reads as 250 is expected to give no rate.
      EXPECT_EQ(parseTaxRate(c.text), read && *read <= 100 ? read : std::nullopt) << c.text << " under " << nameOf(convention);
    }
    for (const Case& c : wholeCases()) {
      const std::optional<double> read = c.under(convention);
      // The shared cases hold doubles; the cast brings the expected number to the integer type the
      // threshold parser returns.
      EXPECT_EQ(parseLowStockThreshold(c.text), read ? std::optional<std::int64_t>(static_cast<std::int64_t>(*read)) : std::nullopt)
          << c.text << " under " << nameOf(convention);
    }
    // A stored rate goes into the field in the form the business types it.
    EXPECT_EQ(parseTaxRate(taxRateFieldText(16.5)), 16.5) << nameOf(convention);
  }
  EXPECT_EQ(taxRateFieldText(16.5), "16.5");
  struct Code {
    const char* code;
    const char* name;
    const char* sent;
  };
  // A given code wins over the name. Otherwise the name is put in capitals, each run of other
  // characters becomes one underscore and none is left at the end. The two UTF-8 bytes of "é"
  // therefore give a single underscore, and a name with nothing usable gives TAX.
  for (const Code& c : {Code{"", "Standard VAT 16.5%", "STANDARD_VAT_16_5"}, Code{"  ", "%%% !!", "TAX"},
                        Code{"zero-rated", "Ignored", "ZERO_RATED"}, Code{"", "Taxe réduite", "TAXE_R_DUITE"}}) {
    EXPECT_EQ(taxProfileCode(c.code, c.name), c.sent) << c.name;
  }
  // The derived code is not cut to fit: MUNICIPAL_SERVICES_LEVY_2026 has 28 characters. The dialog
  // has to report the length itself.
  EXPECT_GT(taxProfileCode("", "Municipal services levy 2026").size(), kTaxCodeLength);
}

TEST(TaxProfiles, LabelsAndMenuEntriesFollowTheStoredValues) {
  EXPECT_EQ(_taxTypeLabel("vat"), "VAT");
  EXPECT_EQ(_taxTypeLabel("withhold"), "Withholding Tax");
  EXPECT_EQ(_taxTypeLabel("VAT"), "VAT");  // not "vat": shown as stored
  EXPECT_EQ(_taxTypeLabel("luxury"), "luxury");
  EXPECT_EQ(_taxTypeLabel(" "), "Tax");
  EXPECT_EQ(_taxApplyToLabel("custom"), "Selected records only");
  EXPECT_EQ(_taxApplyToLabel("Services"), "Services");
  EXPECT_EQ(_taxApplyToLabel(""), "All products and services");

  TaxConfiguration tax;
  tax.id = 1;
  tax.isActive = true;
  tax.isDefault = true;
  // The default profile offers neither archiving nor being made default again, so another profile
  // must become the default first.
  EXPECT_EQ(taxProfileActions(tax), (std::vector<std::string>{"edit"}));
  tax.isDefault = false;
  EXPECT_EQ(taxProfileActions(tax), (std::vector<std::string>{"edit", "default", "archive"}));
  tax.isActive = false;
  // An archived profile has to be reactivated before it can be made the default.
  EXPECT_EQ(taxProfileActions(tax), (std::vector<std::string>{"edit", "reactivate"}));
}

TEST(BrandColors, ValidTextsParseAndNormaliseInvalidOnesAreGrey) {
  struct Case {
    const char* text;
    bool valid;
    const char* normalised;
  };
  // Six digits, or eight with the alpha in front, are valid, with or without one leading #.
  // Normalising drops the alpha, so #802563EB becomes #2563EB, and turns whatever is invalid into
  // the grey #CBD5E1.
  for (const Case& c : {Case{"#2563EB", true, "#2563EB"}, Case{" 2563eb ", true, "#2563EB"}, Case{"#802563EB", true, "#2563EB"},
                        Case{"blue", false, "#CBD5E1"}, Case{"#12345", false, "#CBD5E1"}, Case{"#1234567", false, "#CBD5E1"},
                        Case{"##2563EB", false, "#CBD5E1"}, Case{"", false, "#CBD5E1"}}) {
    EXPECT_EQ(_isValidHexColor(c.text), c.valid) << c.text;
    EXPECT_EQ(_normalizeHexColor(c.text), c.normalised) << c.text;
  }
  // Parsing keeps the alpha that normalising drops, and six digits give an opaque colour.
  EXPECT_EQ(_parseColor("#802563EB"), ui::Color::argb(0x802563EB));
  EXPECT_EQ(_parseColor("2563eb"), ui::Color::rgb(0x2563EB));
  // Small values are padded with zeros to six digits.
  EXPECT_EQ(_formatHexColor(ui::Color::rgb(0x00000A)), "#00000A");
}

}  // namespace
