/*
 * Pins how the business configuration records turn JSON into typed fields and back. Each field
 * kind has its own tolerance: some fall back to a default, some become absent, and strict ones
 * throw `JsonReadError` and lose the whole record. The later tests feed `toJson` output back into
 * `fromJson`, so a field that is written under a key or in a form the reader doesn't accept shows
 * up as an unequal record. Table rows print their JSON on failure.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/currency_configuration.hpp"
#include "data/models/tenant/integration_config.hpp"
#include "data/models/tenant/notification_config.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "data/models/tenant/store_location.hpp"
#include "data/models/tenant/tax_configuration.hpp"
#include "data/models/tenant/tenant_branding.hpp"
#include "data/models/tenant/tenant_configuration.hpp"

namespace {

using nlohmann::json;

TEST(ConfigurationRecords, FlagsAreTrueOrTheTextTrueAndOtherKindsKeepTheDefault) {
  // Text is compared without regard to case but is not trimmed, so "TrUe" is on while " true" is
  // off. Numbers, arrays and null are not flags here and leave the default, which is true for this
  // field; that is why even 0 reads as active.
  const struct {
    json value;
    bool active;
  } cases[] = {
      {true, true}, {false, false}, {"TrUe", true}, {"true", true}, {"yes", false}, {" true", false},
      {"", false},  {1, true},      {0, true},      {json::array(), true}, {nullptr, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StoreLocation::fromJson({{"is_active", c.value}}).isActive, c.active) << c.value.dump();
  }
  // The same rule seen from both defaults: 1 can't switch on a flag that starts off, and 0 can't
  // switch off one that starts on. Module records differ, as they do read numbers as flags.
  EXPECT_FALSE(TenantConfiguration::fromJson({{"loyalty_enabled", 1}}).loyaltyEnabled);
  EXPECT_TRUE(PaymentMethodConfig::fromJson({{"use_at_till", 0}}).useAtTill);
}

TEST(ConfigurationRecords, NumberKinds) {
  // count: integers and integer texts; a real number or other text gives the default.
  EXPECT_EQ(CurrencyConfiguration::fromJson({{"decimal_places", "3"}}).decimalPlaces, 3);
  // The JSON library keeps 3.0 as a real number, so it is no count even though its value is whole,
  // and the default 2 stands.
  EXPECT_EQ(CurrencyConfiguration::fromJson({{"decimal_places", 3.0}}).decimalPlaces, 2);
  EXPECT_EQ(CurrencyConfiguration::fromJson({{"decimal_places", "x"}}).decimalPlaces, 2);
  EXPECT_EQ(NotificationConfig::fromJson({{"smtp_port", 465}}).smtpPort, 465);
  // strict count: integers only.
  EXPECT_EQ(TenantConfiguration::fromJson({{"number_decimal_places", 3}}).numberDecimalPlaces, 3);
  // The text "3" that a tolerant count accepts fails the read here, so moving a field between the
  // two kinds changes what stored data can be loaded.
  EXPECT_THROW(TenantConfiguration::fromJson({{"number_decimal_places", "3"}}), JsonReadError);
  EXPECT_THROW(BusinessHours::fromJson({{"weekday", 2.0}}), JsonReadError);
  EXPECT_EQ(TenantConfiguration::fromJson(json::object()).loyaltyExpiryDays, std::nullopt);
  // amount: numbers and number texts; other text gives the default.
  EXPECT_DOUBLE_EQ(TaxConfiguration::fromJson({{"rate", "16.5"}}).rate, 16.5);
  EXPECT_DOUBLE_EQ(TaxConfiguration::fromJson({{"rate", "VAT"}}).rate, 0);
  // A boolean is not taken as 1; the default tolerance of 5 stays.
  EXPECT_DOUBLE_EQ(TenantConfiguration::fromJson({{"cash_variance_tolerance", true}}).cashVarianceTolerance, 5);
  EXPECT_DOUBLE_EQ(CurrencyConfiguration::fromJson({{"exchange_rate", 1700}}).exchangeRate, 1700);
  // optional amount: absent when missing or null, 0 for what is no number.
  EXPECT_EQ(StoreLocation::fromJson({{"latitude", nullptr}}).latitude, std::nullopt);
  // Text that is no number gives a present 0.0, not an absent value, so a latitude of 0 doesn't
  // prove that one was stored.
  EXPECT_EQ(StoreLocation::fromJson({{"latitude", "north"}}).latitude, 0.0);
  EXPECT_EQ(StoreLocation::fromJson({{"longitude", "-13.96"}}).longitude, -13.96);
  // identifiers: integers, truncated reals, integer texts; anything else absent.
  EXPECT_EQ(TaxConfiguration::fromJson({{"id", 4.9}}).id, 4);
  EXPECT_EQ(TaxConfiguration::fromJson({{"id", "12"}}).id, 12);
  EXPECT_EQ(TaxConfiguration::fromJson({{"id", "twelve"}}).id, std::nullopt);
}

TEST(ConfigurationRecords, StrictKeysFailTheWholeRead) {
  // Each row breaks one strict key. A list is strict about its elements too: a text or a real
  // number among the tip percentages fails, and so does a 1 where a record of opening hours
  // belongs.
  const json unreadable[] = {
      {{"timezone", 3}},
      {{"extra", "none"}},
      {{"color_palette", json::array()}},
      {{"iso_code", 454}},
      {{"accepted_currencies", "MWK"}},
      {{"tip_percentages", {5, "10"}}},
      {{"tip_percentages", {5, 10.5}}},
      {{"config", "on"}},
      {{"webhook_events", "order"}},
      {{"business_hours", json::object()}},
      {{"business_hours", {1}}},
      {{"tax_override_details", "VAT"}},
      {{"is_open_now", "yes"}},
  };
  // Passes the same object through eight readers, because each row's key matters to only some of
  // them. A row passes as soon as one reader throws; it doesn't tell which one did.
  const auto readAll = [](const json& object) {
    TenantConfiguration::fromJson(object);
    TenantBranding::fromJson(object);
    CurrencyConfiguration::fromJson(object);
    PaymentMethodConfig::fromJson(object);
    IntegrationConfig::fromJson(object);
    NotificationConfig::fromJson(object);
    StoreLocation::fromJson(object);
    BusinessHours::fromJson(object);
  };
  for (const auto& object : unreadable) EXPECT_THROW(readAll(object), JsonReadError) << object.dump();
  // Tax records are not part of `readAll`, so their check for a non-object stands alone.
  EXPECT_THROW(TaxConfiguration::fromJson(json::array()), JsonReadError);
  // No key is required: an empty object reads everywhere, so the throws above come from the bad
  // values and not from missing ones.
  EXPECT_NO_THROW(readAll(json::object()));
}

TEST(ConfigurationRecords, NamesAndTextLists) {
  EXPECT_EQ(TaxConfiguration::fromJson({{"name", 16}}).name, "16");
  // A null name counts as missing, and `display_name` is tried before `label`.
  EXPECT_EQ(TaxConfiguration::fromJson({{"name", nullptr}, {"display_name", "VAT"}, {"label", "x"}}).name, "VAT");
  EXPECT_EQ(PaymentMethodConfig::fromJson({{"label", "Airtel Money"}}).name, "Airtel Money");
  // Whatever key the name came from, it is written back as `name`.
  EXPECT_EQ(PaymentMethodConfig::fromJson({{"label", "Cash"}}).toJson()["name"], "Cash");
  // Numeric elements become text, so 840 is read as "840"; the list itself must be a list, as the
  // strict rows show.
  EXPECT_EQ(PaymentMethodConfig::fromJson({{"accepted_currencies", {"MWK", 840}}}).acceptedCurrencies,
            (std::vector<std::string>{"MWK", "840"}));
  // The order is kept as given, not sorted.
  EXPECT_EQ(PaymentMethodConfig::fromJson({{"tip_percentages", {10, 5, 15}}}).tipPercentages,
            (std::vector<std::int64_t>{10, 5, 15}));
  // Text in place of the list gives an empty list, while a real list with a wrong element throws.
  EXPECT_TRUE(PaymentMethodConfig::fromJson({{"tip_percentages", "10,15"}}).tipPercentages.empty());
  EXPECT_EQ(PaymentMethodConfig::fromJson(json::object()).toJson()["tip_percentages"], json::array());
}

TEST(ConfigurationRecords, StoreDefaultWarehouseAndItsParts) {
  // Null hands over to `default_warehouse_id`, whose text "9" reads as 9. The value true in the
  // third check does not: a value that is present but unusable ends the search and leaves the
  // warehouse absent.
  EXPECT_EQ(StoreLocation::fromJson({{"default_warehouse", nullptr}, {"default_warehouse_id", "9"}}).defaultWarehouse, 9);
  EXPECT_EQ(StoreLocation::fromJson({{"default_warehouse", 3}, {"default_warehouse_id", 9}}).defaultWarehouse, 3);
  EXPECT_EQ(StoreLocation::fromJson({{"default_warehouse", true}, {"default_warehouse_id", 9}}).defaultWarehouse,
            std::nullopt);

  const json stored = {
      {"id", 2},
      {"name", "Main"},
      {"default_warehouse", 3},
      {"default_warehouse_name", "Central"},
      {"default_warehouse_code", "C1"},
      {"tax_override_details", {{"name", "VAT"}, {"rate", 16.5}, {"external_rate_id", ""}}},
      {"business_hours", {{{"store", 2}, {"weekday", 1}, {"open_time", "08:00"}, {"is_open_now", true}}}},
      {"created_at", "2024-01-15T08:30:00Z"},
  };
  const StoreLocation store = StoreLocation::fromJson(stored);
  EXPECT_EQ(store.defaultWarehouseName, "Central");
  // Stops the test here if the hours are missing, since the next lines dereference them.
  ASSERT_TRUE(store.businessHours && store.businessHours->size() == 1);
  EXPECT_EQ(store.businessHours->front().openTime, "08:00");
  EXPECT_EQ(store.businessHours->front().isOpenNow, true);

  // The warehouse's name and code are read but never written back, so a stored copy keeps only its
  // identifier. An absent latitude is left out instead of being written as null, and times gain
  // milliseconds: 08:30:00Z becomes 08:30:00.000Z.
  const json written = store.toJson();
  EXPECT_FALSE(written.contains("default_warehouse_name"));
  EXPECT_FALSE(written.contains("default_warehouse_code"));
  EXPECT_FALSE(written.contains("latitude"));
  EXPECT_FALSE(written["tax_override_details"].contains("external_rate_id"));
  EXPECT_EQ(written["default_warehouse"], 3);
  EXPECT_EQ(written["created_at"], "2024-01-15T08:30:00.000Z");
}

// The offline copies hold `toJson` output, read back with `fromJson`: the round trip keeps every field.
TEST(ConfigurationRecords, WrittenRecordsReadBackEqual) {
  const auto expectRoundTrip = [](const auto& record) {
    using Record = std::decay_t<decltype(record)>;
    // Compares records and not JSON, as the first read may already have converted values: the
    // radius "7.5" needn't be written as text again.
    const Record again = Record::fromJson(record.toJson());
    EXPECT_TRUE(again == record) << record.toJson().dump();
  };
  // Fixed times keep the clock out of the comparison, because a record may otherwise take the time
  // of reading. The second one shows that a bare date is accepted.
  const json times = {{"created_at", "2024-03-01T10:00:00Z"}, {"updated_at", "2024-03-02"}};
  // Works on its own copy and overwrites times already present; it also serves the nested opening
  // hours.
  auto with = [&](json object) {
    object.update(times);
    return object;
  };
  expectRoundTrip(TenantConfiguration::fromJson(with({{"id", 1}, {"locale", "en-US"}, {"loyalty_expiry_days", 90},
                                                      {"default_delivery_radius_km", "7.5"},
                                                      {"extra", {{"theme", {1, 2}}}}, {"enable_reports", "true"}})));
  expectRoundTrip(TenantBranding::fromJson(with({{"business_name", "Acme"}, {"logo_url", "/media/l.png"},
                                                 {"color_palette", {{"primary", "#000000"}}}, {"receipt_copies", "2"}})));
  // Midnight at +02:00 is 22:00 UTC on 31 January, and the written text must still name that
  // instant.
  expectRoundTrip(CurrencyConfiguration::fromJson(with({{"iso_code", "MWK"}, {"display_name", "Kwacha"},
                                                        {"rate_updated_at", "2024-02-01T00:00:00+02:00"}})));
  expectRoundTrip(TaxConfiguration::fromJson(with({{"name", "VAT"}, {"external_rate_id", "A"}, {"rate", 16.5},
                                                   {"effective_from", "2024-01-01"}, {"calculated_tax", 1.25}})));
  expectRoundTrip(StoreLocation::fromJson(with({{"name", "Main"}, {"latitude", -13.9}, {"custom_fields", {{"a", 1}}},
                                                {"business_hours", {with({{"weekday", 6}, {"is_closed", true}})}}})));
  expectRoundTrip(PaymentMethodConfig::fromJson(with({{"name", "Card"}, {"accepted_currencies", {"MWK"}},
                                                      {"minimum_amount", 100}, {"provider_config", {{"k", "v"}}},
                                                      {"tip_percentages", {10, 15}}})));
  // The 789 milliseconds must survive, so writing whole seconds would break this row.
  expectRoundTrip(IntegrationConfig::fromJson(with({{"name", "EIS"}, {"integration_type", "mra_eis"},
                                                    {"is_enabled", true}, {"config", {{"tin", "1"}}},
                                                    {"last_tested_at", "2024-02-03T04:05:06.789Z"}})));
  expectRoundTrip(NotificationConfig::fromJson(with({{"smtp_host", "mail"}, {"webhook_events", {"order.created"}},
                                                     {"notify_low_stock", true}, {"daily_summary_time", "18:00"}})));
}

TEST(ConfigurationRecords, DefaultsAndEquality) {
  const TenantConfiguration config = TenantConfiguration::fromJson(json::object());
  EXPECT_EQ(config.timezone, "Africa/Blantyre");
  EXPECT_EQ(config.dateFormat, "%d/%m/%Y");
  EXPECT_EQ(config.lowStockAlertThreshold, 10);
  EXPECT_EQ(config.toJson()["extra"], json::object());
  // An absent identifier is omitted, whereas the empty `extra` above is still written as an
  // object.
  EXPECT_FALSE(config.toJson().contains("id"));
  // Without "created_at" the time of reading stands, and is written.
  const auto before = currentTimestamp();
  const TaxConfiguration tax = TaxConfiguration::fromJson(json::object());
  EXPECT_GE(tax.createdAt, before);
  EXPECT_EQ(tax.toJson()["created_at"], formatIsoTimestamp(tax.createdAt));

  // Given times make the two reads comparable; the time of reading could differ between them.
  const json object = {{"name", "Card"}, {"created_at", "2024-01-01T00:00:00Z"}, {"updated_at", "2024-01-01"}};
  const PaymentMethodConfig a = PaymentMethodConfig::fromJson(object);
  PaymentMethodConfig b = PaymentMethodConfig::fromJson(object);
  EXPECT_EQ(a, b);
  // One added percentage must be enough to make the records unequal, so lists take part in the
  // comparison.
  b.tipPercentages.push_back(5);
  EXPECT_NE(a, b);
  const TenantBranding branding = TenantBranding::fromJson(json::object());
  EXPECT_EQ(branding.colorPrimary, "#2563EB");
  EXPECT_EQ(branding.customerDisplayMessage, "Welcome! Thank you for shopping with us.");
  EXPECT_EQ(branding.receiptPaperWidthMm, 80);
}

}  // namespace
