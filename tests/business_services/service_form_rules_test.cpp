// The service form and the record dialog apart from their widgets: validators, texts of amounts and codes,
// the category and tax choices, the record's tax and total, and the bodies the saves send.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/services/service_form_rules.hpp"
#include "support/typed_amounts.hpp"

namespace {

using namespace services_form;

// Typed text is run through validators, placed in a form struct, and turned by serviceFromForm or
// recordBody into the JSON a save would send, so most tests check both the verdict on the text and
// the keys that come out. Tables of cases drive the larger tests, and each failure prints the text
// or case name that caused it. The separators used to read numbers are ambient state, set through
// ScopedConvention for the length of a block. Tests of a choice pass the stored record and the
// user's pick separately, because what a field shows and what it saves can differ.
TEST(ServiceFormRules, TextsOfCodesAndAmounts) {
  EXPECT_EQ(titleCase("in_progress"), "In Progress");
  EXPECT_EQ(titleCase("BILLING_QUEUED"), "Billing Queued");
  // Underscores and blanks both separate words and empty words are dropped, so a text of
  // separators alone gives an empty title instead of stray spaces.
  EXPECT_EQ(titleCase(" _ __ "), "");
  EXPECT_EQ(decimalText(0), "0");
  EXPECT_EQ(decimalText(12), "12");
  // Whole values print without decimals and others with exactly two, so 12 stays "12" while 12.5
  // becomes "12.50".
  EXPECT_EQ(decimalText(12.5), "12.50");
  EXPECT_EQ(decimalText(1.0 / 3), "0.33");
  // A run of characters that cannot stand in a code becomes one underscore: the three characters "
  // & " give a single "_" between CUT and STYLE.
  EXPECT_EQ(codeFromLabel("Hair cut & style"), "HAIR_CUT_STYLE");
  EXPECT_EQ(codeFromLabel("svc-001"), "SVC_001");
  // The accented letter is not converted to E, and no underscore is left at the end in its place.
  EXPECT_EQ(codeFromLabel("Caf\u00e9"), "CAF");
  // Nothing usable remains of this label, so the fixed code "SVC" is returned rather than an empty
  // one.
  EXPECT_EQ(codeFromLabel(" - -"), "SVC");
}

// Every money and quantity field reads what is typed under the business's separators; a text that does not
// read is refused by the field's validator, never saved as 0.
TEST(ServiceFormRules, TypedAmountsUnderEitherConvention) {
  using namespace typed_amounts;
  for (const Convention convention : kConventions) {
    // The convention holds for one pass of the loop, so it must be declared before any text of
    // that pass is read.
    const ScopedConvention scoped(convention);
    for (const Case& c : decimalCases()) {
      // An empty result means the text must be refused under this convention; otherwise it holds
      // the number the text stands for.
      const std::optional<double> expected = c.under(convention);
      const std::string where = c.text + " under " + nameOf(convention);
      EXPECT_EQ(nonNegativeMoney(c.text), expected ? std::nullopt : Refusal("Enter a valid amount")) << where;
      EXPECT_EQ(optionalNonNegativeMoney(c.text), expected ? std::nullopt : Refusal("Enter a valid amount")) << where;
      // The quantity validator refuses zero as well, so every readable text in the shared decimal
      // cases has to stand for a number above zero. A blank text would not fit either, since these
      // validators answer it differently.
      EXPECT_EQ(positiveNumber(c.text), expected ? std::nullopt : Refusal("Quantity must be greater than zero"))
          << where;
      // Refused text stops here; the bodies below are built only from text that the validators let
      // through.
      if (!expected) continue;
      ServiceFormValues form;
      form.name = "Cut";
      form.price = c.text;
      form.cost = c.text;
      const BusinessService service = serviceFromForm(form);
      EXPECT_DOUBLE_EQ(service.price, *expected) << where;
      EXPECT_DOUBLE_EQ(service.cost, *expected) << where;
      RecordFormValues record;
      record.quantity = c.text;
      record.unitPrice = c.text;
      const auto body = recordBody(record, currentTimestamp());
      EXPECT_DOUBLE_EQ(body["quantity"].get<double>(), *expected) << where;
      EXPECT_DOUBLE_EQ(body["unit_price"].get<double>(), *expected) << where;
    }
    // Only acceptance is compared for whole numbers; the value that was read is not looked at.
    for (const Case& c : wholeCases()) {
      EXPECT_EQ(optionalWholeNumber(c.text), c.under(convention) ? std::nullopt : Refusal("Enter a valid whole number"))
          << c.text << " under " << nameOf(convention);
    }
  }
  // A stored amount goes into the field in the form the business types it, and reads back the same.
  const ScopedConvention comma(Convention::commaDecimal);
  // The comma convention above must already be in force when start() writes the price into the
  // field, since the text is formed at that moment: 12.5 becomes "12,50", and serviceFromForm
  // reads it back under the same convention.
  BusinessService stored;
  stored.price = 12.5;
  const ServiceFormValues values = ServiceFormValues::start(&stored, currentTimestamp());
  EXPECT_EQ(values.price, "12,50");
  EXPECT_EQ(nonNegativeMoney(values.price), std::nullopt);
  EXPECT_DOUBLE_EQ(serviceFromForm(values).price, 12.5);
}

TEST(ServiceFormRules, ValidatorMessages) {
  struct Case {
    // A plain function pointer lets one table cover validators that share this signature.
    Refusal (*validator)(std::string_view);
    const char* text;
    // No value means the text is accepted; otherwise this is the exact message the user sees.
    std::optional<std::string> message;
  };
  // No convention is set here, so the row with "1,250.50" relies on the default reading a comma as
  // grouping and a point as the decimal sign. Blank text is judged before it is read as a number,
  // which is why positiveNumber has its own message for "" but gives "abc" and "0" the same one.
  const std::vector<Case> cases{
      {required, "  ", "Enter the service name"},
      {required, "Cut", std::nullopt},
      {nonNegativeMoney, "", "Enter an amount"},
      {nonNegativeMoney, "-5", "Amount cannot be negative"},
      {nonNegativeMoney, "MK -5", "Amount cannot be negative"},
      {nonNegativeMoney, "MK 1,250.50", std::nullopt},
      {nonNegativeMoney, "abc", "Enter a valid amount"},
      {nonNegativeMoney, "1.2.3", "Enter a valid amount"},
      {optionalNonNegativeMoney, "", std::nullopt},
      {optionalNonNegativeMoney, "-0.5", "Amount cannot be negative"},
      {optionalWholeNumber, "", std::nullopt},
      {optionalWholeNumber, "45", std::nullopt},
      {optionalWholeNumber, "1.5", "Enter a valid whole number"},
      {optionalWholeNumber, "-3", "Enter a valid whole number"},
      {positiveNumber, "", "Enter a quantity"},
      {positiveNumber, "0", "Quantity must be greater than zero"},
      {positiveNumber, "-2", "Quantity must be greater than zero"},
      {positiveNumber, "0.5", std::nullopt},
      {positiveNumber, "abc", "Quantity must be greater than zero"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.validator(c.text), c.message) << c.text;
}

// Builds an active tax configuration without an external rate id; percent is given as a
// percentage, so 16.5 means 16.5%.
TaxConfiguration rate(std::int64_t id, std::string code, std::string name, double percent, bool inclusive = false,
                      bool isDefault = false) {
  TaxConfiguration t;
  t.id = id;
  t.code = std::move(code);
  t.name = std::move(name);
  t.rate = percent;
  t.isInclusive = inclusive;
  t.isDefault = isDefault;
  t.isActive = true;
  return t;
}

TEST(ServiceFormRules, TaxLabelsAndDefaultRate) {
  // The label is code, name and rate; in the next check the code is empty and the dash goes with
  // it.
  EXPECT_EQ(taxRateLabel(rate(1, "A", "VAT", 16.5)), "A - VAT (16.50%)");
  EXPECT_EQ(taxRateLabel(rate(2, "", "Levy", 3)), "Levy (3%)");
  auto external = rate(3, "A", "VAT", 16.5);
  // An external id takes the place of the code in the label, after its outer blanks are removed.
  external.externalRateId = " EXT ";
  EXPECT_EQ(taxRateLabel(external), "EXT - VAT (16.50%)");
  // A rate marked as default wins over its place in the list; without a marked one, as in the next
  // check, the first is taken, and an empty list gives none.
  EXPECT_EQ(defaultRate({rate(1, "A", "VAT", 16.5), rate(2, "B", "Low", 5, false, true)})->id, 2);
  EXPECT_EQ(defaultRate({rate(1, "A", "VAT", 16.5), rate(2, "B", "Low", 5)})->id, 1);
  EXPECT_FALSE(defaultRate({}));
}

TEST(ServiceFormRules, CategoryShownIsNotChosen) {
  BusinessService stored;
  stored.id = 9;
  stored.name = "Cut";
  stored.category = "repairs";
  ServiceCategory repairs;
  repairs.id = 4;
  // It differs from the stored "repairs" in case only, so the match by name has to ignore case.
  repairs.name = "Repairs";
  // A new service has no category until one is picked.
  EXPECT_FALSE(categoryValue(std::nullopt, nullptr, {repairs}));
  // Matched by name: shown, but the body names the category by its text only.
  auto values = ServiceFormValues::start(&stored, currentTimestamp());
  // Id 4 is found for display alone. If it were written into the form values, saving an untouched
  // service would link it to a category the user never picked.
  EXPECT_EQ(categoryValue(values.category, &stored, {repairs})->id, 4);
  const auto body = serviceFromForm(values).toPayload();
  EXPECT_EQ(body["category"], "repairs");
  EXPECT_FALSE(body.contains("category_id"));
  EXPECT_FALSE(body.contains("service_category_id"));
  // Not listed: the placeholder comes first, with the id the catalogue's derived categories use.
  const auto shown = categoryValue(std::nullopt, &stored, {});
  // The checks below dereference the result, so the test has to stop here if there is none.
  ASSERT_TRUE(shown);
  // A negative id marks the placeholder and keeps it apart from listed categories such as id 4.
  EXPECT_LT(shown->id, 0);
  EXPECT_EQ(shown->id, placeholderCategory(stored).id);
  // Outer blanks do not change the derived id, so the same category text keeps leading to the same
  // placeholder.
  stored.category = "  repairs ";
  EXPECT_EQ(placeholderCategory(stored).id, shown->id);
  EXPECT_EQ(placeholderCategory(stored).code, "REPAIRS");
  // A shown category missing from the list is added to it, giving two options; one already listed
  // is not repeated.
  EXPECT_EQ(categoryOptions(shown, {repairs}).size(), 2u);
  EXPECT_EQ(categoryOptions(repairs, {repairs}).size(), 1u);
}

TEST(ServiceFormRules, ChosenCategoryIds) {
  ServiceFormValues values;
  values.name = "Cut";
  ServiceCategory general;  // id 0, "General"
  values.category = general;
  auto body = serviceFromForm(values).toPayload();
  EXPECT_EQ(body["category"], "General");
  EXPECT_FALSE(body.contains("category_id"));
  EXPECT_FALSE(body.contains("service_category_id"));
  // Id 0 was left out of the body above, but a negative id is sent under both keys, so the rule is
  // "not zero" rather than "above zero".
  values.category->id = -3;
  values.category->name = "Offline";
  body = serviceFromForm(values).toPayload();
  EXPECT_EQ(body["category_id"], -3);
  EXPECT_EQ(body["service_category_id"], -3);
  EXPECT_EQ(body["category"], "Offline");
  // The form was given no code, so one is made from the name "Cut".
  EXPECT_EQ(body["code"], "CUT");
}

// Tax choice × Tax free × stored service → the tax keys of the body.
TEST(ServiceFormRules, TaxKeysOfTheBody) {
  BusinessService plain;
  plain.id = 7;
  plain.name = "Cut";
  BusinessService inclusiveByCode = plain;
  // This service has a rate code but no configuration id, so its body must not contain either id
  // key.
  inclusiveByCode.taxRateCode = "vat-a";
  inclusiveByCode.taxRateName = "VAT";
  inclusiveByCode.taxRate = 16.5;
  inclusiveByCode.taxIsInclusive = true;
  BusinessService configured = inclusiveByCode;
  configured.taxConfigurationId = 12;
  // With the name blank, the body has to fall back to "Saved tax" while keeping id 12 and the
  // stored code.
  configured.taxRateName = "";
  const auto vat = rate(12, "A", "VAT", 16.5, true);

  struct Case {
    const char* name;
    const BusinessService* stored;
    std::optional<TaxConfiguration> pick;  // set when the user picked an entry
    // Kept apart from pick because a user can also choose no tax: picked is then true while pick
    // is empty, as in the tax free case.
    bool picked;
    bool taxFree;
    nlohmann::json expected;  // the tax keys; absent ones must be missing
  };
  const std::vector<Case> cases{
      {"new, untouched", nullptr, std::nullopt, false, false,
       {{"tax_rate", 0.0}, {"tax_is_inclusive", false}, {"is_tax_exempt", false}}},
      {"new, rate picked", nullptr, vat, true, false,
       {{"tax_rate", 16.5},
        {"tax_configuration_id", 12},
        {"tax_rate_config_id", 12},
        {"tax_rate_name", "VAT"},
        {"tax_rate_code", "A"},
        {"tax_category", "A"},
        {"tax_is_inclusive", true},
        {"is_tax_exempt", false}}},
      {"tax free", &configured, std::nullopt, true, true,
       {{"tax_rate", 0.0}, {"tax_is_inclusive", false}, {"is_tax_exempt", true}}},
      {"stored by code, untouched: kept as stored", &inclusiveByCode, std::nullopt, false, false,
       {{"tax_rate", 16.5},
        {"tax_rate_name", "VAT"},
        {"tax_rate_code", "vat-a"},
        {"tax_category", "vat-a"},
        {"tax_is_inclusive", true},
        {"is_tax_exempt", false}}},
      {"stored configuration, untouched", &configured, std::nullopt, false, false,
       {{"tax_rate", 16.5},
        {"tax_configuration_id", 12},
        {"tax_rate_config_id", 12},
        {"tax_rate_name", "Saved tax"},
        {"tax_rate_code", "vat-a"},
        {"tax_category", "vat-a"},
        {"tax_is_inclusive", true},
        {"is_tax_exempt", false}}},
  };
  // Each key in this list must either equal the expected value or be missing. A tax key that is
  // added to a case but not here would not be checked at all.
  const std::vector<std::string> taxKeys{"tax_rate",      "tax_configuration_id", "tax_rate_config_id",
                                         "tax_rate_name", "tax_rate_code",        "tax_category",
                                         "tax_is_inclusive", "is_tax_exempt"};
  for (const auto& c : cases) {
    auto values = ServiceFormValues::start(c.stored, currentTimestamp());
    values.name = "Cut";
    if (c.picked) {
      values.tax = c.pick;
      // This flag tells a cleared tax from an untouched one; both leave values.tax empty, but only
      // the untouched form keeps the stored rate.
      values.taxTouched = true;
    }
    // Tax free overrides the rest: the service stored with 16.5 and configuration 12 is sent with
    // rate 0, not inclusive, and without id, name or code keys.
    values.isTaxExempt = c.taxFree;
    const auto body = serviceFromForm(values).toPayload();
    for (const auto& key : taxKeys) {
      if (c.expected.contains(key))
        EXPECT_EQ(nlohmann::json(body.value(key, nlohmann::ordered_json())), c.expected[key]) << c.name << " " << key;
      else
        EXPECT_FALSE(body.contains(key)) << c.name << " " << key;
    }
  }
}

TEST(ServiceFormRules, StoredRateMatchedByExternalIdIsShownOnly) {
  BusinessService stored;
  stored.taxRateCode = "ext-1";
  stored.taxRate = 16.5;
  auto listed = rate(5, "A", "VAT", 16.5);
  listed.externalRateId = "EXT-1";
  // The stored "ext-1" is matched to the listed "EXT-1" regardless of case. The first argument
  // says whether the user touched the field; in the next check it is true, so an empty pick stays
  // empty.
  EXPECT_EQ(taxValue(false, std::nullopt, &stored, {listed})->id, 5);
  EXPECT_FALSE(taxValue(true, std::nullopt, &stored, {listed}));
  BusinessService untaxed;
  EXPECT_FALSE(taxValue(false, std::nullopt, &untaxed, {}));
  EXPECT_EQ(taxValue(false, std::nullopt, &stored, {})->name, "Saved tax");
}

// Rate × inclusive × quantity, price and discount → the derived tax and the total.
TEST(ServiceRecordRules, TaxAndTotal) {
  struct Case {
    double rate;
    bool inclusive;
    bool exempt;
    const char *quantity, *price, *discount;
    std::string taxText;
    double total;
  };
  // The taxed base is quantity times price less discount: 2 × 100 − 10 = 190. Added on top, 16.5%
  // is 31.35 and the total 221.35. When the price includes tax, the share is 190 × 16.5 / 116.5 =
  // 26.91 and the total stays 190.
  const std::vector<Case> cases{
      {16.5, false, false, "2", "100", "10", "31.35", 221.35},
      {16.5, true, false, "2", "100", "10", "26.91", 190},
      {16.5, false, true, "2", "100", "10", "0", 190},
      {0, false, false, "2", "100", "10", "0", 190},
      {16.5, false, false, "0", "100", "0", "16.50", 116.5},  // a quantity of 0 counts as 1
      {10, false, false, "3", "0.1", "0", "0.03", 0.33},      // 0.30000000000000004 rounds to cents
  };
  for (const auto& c : cases) {
    BusinessService service;
    service.id = 3;
    service.taxRate = c.rate;
    service.taxIsInclusive = c.inclusive;
    service.isTaxExempt = c.exempt;
    RecordFormValues values;
    values.service = service;
    values.quantity = c.quantity;
    values.unitPrice = c.price;
    values.discount = c.discount;
    // The tax is put into the form as text before the total is taken, so the total is worked out
    // from a form whose tax field is filled.
    values.taxAmount = decimalText(recordTax(values));
    EXPECT_EQ(values.taxAmount, c.taxText) << c.rate << c.inclusive;
    EXPECT_DOUBLE_EQ(recordTotal(values), c.total) << c.rate << c.inclusive;
  }
  RecordFormValues over;
  over.quantity = "2";
  over.unitPrice = "100";
  over.discount = "250";
  // A result means refusal: 250 is more than the subtotal of 2 × 100. A discount equal to the
  // subtotal, as set next, is still accepted.
  EXPECT_TRUE(discountWithinSubtotal(over));
  over.discount = "200";
  EXPECT_FALSE(discountWithinSubtotal(over));
}

TEST(ServiceRecordRules, BodyKeys) {
  BusinessService service;
  service.id = 3;
  service.isBillable = false;
  RecordFormValues values;
  values.service = service;
  values.customerId = 8;
  values.walkInName = "Ann";  // a chosen customer wins
  values.quantity = "0";
  values.unitPrice = "50";
  values.sourceReference = "  REF-1 ";
  const auto now = currentTimestamp();
  auto body = recordBody(values, now);
  // The keys are compared in the order they are written, so moving one in recordBody fails this
  // test even if the values are the same.
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"service", "service_id", "customer", "customer_id", "status",
                                            "source_module", "source_reference", "quantity", "unit_price",
                                            "discount_amount", "tax_amount", "total_amount", "is_billable",
                                            "completed_at"}));
  EXPECT_EQ(body["quantity"], 0.0);  // sent as typed
  // The total counts a quantity of 0 as 1, giving 50, although the quantity itself goes out as 0.
  EXPECT_EQ(body["total_amount"], 50.0);
  EXPECT_EQ(body["source_reference"], "REF-1");
  EXPECT_EQ(body["is_billable"], false);
  // The time is sent as text without the UTC mark "Z".
  EXPECT_EQ(body["completed_at"].get<std::string>().find('Z'), std::string::npos);

  // With no customer chosen, the walk-in name entered earlier is sent.
  values.customerId.reset();
  values.status = "scheduled";
  values.scheduledDate = Date{std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{16}};
  body = recordBody(values, now);
  EXPECT_EQ(body["walk_in_customer_name"], "Ann");
  EXPECT_FALSE(body.contains("completed_at"));
  // No time of day was set, so the date alone gives midnight. Only the first 19 characters are
  // compared, which is the text up to the seconds.
  EXPECT_EQ(body["scheduled_at"].get<std::string>().substr(0, 19), "2026-12-16T00:00:00");
}

}  // namespace
