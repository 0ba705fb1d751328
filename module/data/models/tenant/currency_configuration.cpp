/*
 * Converts a currency record from and to JSON through one table that ties each JSON key to a
 * member and its reader. Reading first makes sure the input is an object and then fills the
 * members from the table; writing goes through the same table, so a key added there serves both
 * directions.
 */
#include "data/models/tenant/currency_configuration.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;

namespace {

namespace rd = config_read;
using Currency = CurrencyConfiguration;

// Where a reader finds nothing, the member keeps the default from the struct: "decimal_places"
// given as the text "3" reads as 3, but 3.0 is a real number and leaves 2. Entries marked
// Put::ifSet are left out of the output while empty.
const auto kCurrencyConfigurationFields = std::tuple{
    jsonField("id", &Currency::id, rd::optInteger, Put::ifSet),
    jsonField("iso_code", &Currency::isoCode, rd::text),
    jsonField("name", &Currency::name, rd::name),
    jsonField("symbol", &Currency::symbol, rd::text),
    jsonField("symbol_position", &Currency::symbolPosition, rd::optText),
    jsonField("decimal_places", &Currency::decimalPlaces, rd::count),
    jsonField("thousands_separator", &Currency::thousandsSeparator, rd::optText),
    jsonField("decimal_separator", &Currency::decimalSeparator, rd::optText),
    jsonField("is_default", &Currency::isDefault, rd::flag(false)),
    jsonField("is_active", &Currency::isActive, rd::flag(false)),
    jsonField("exchange_rate", &Currency::exchangeRate, rd::optNumber),
    jsonField("exchange_rate_display", &Currency::exchangeRateDisplay, rd::optText, Put::ifSet),
    jsonField("rate_updated_at", &Currency::rateUpdatedAt, rd::optStamp, Put::ifSet),
    jsonField("auto_update_rate", &Currency::autoUpdateRate, rd::flag(false)),
    jsonField("rate_source", &Currency::rateSource, rd::optText, Put::ifSet),
    jsonField("formatted_example", &Currency::formattedExample, rd::optText, Put::ifSet),
    jsonField("created_at", &Currency::createdAt, rd::stamp),
    jsonField("updated_at", &Currency::updatedAt, rd::stamp),
};

}  // namespace

CurrencyConfiguration CurrencyConfiguration::fromJson(const json& object) {
  requireObject(object, "currency");
  // The clock is read once per record, so "created_at" and "updated_at" come out equal when both
  // are missing.
  return readFields<CurrencyConfiguration>(object, kCurrencyConfigurationFields, currentTimestamp());
}

json CurrencyConfiguration::toJson() const { return writeFields<json>(*this, kCurrencyConfigurationFields); }
