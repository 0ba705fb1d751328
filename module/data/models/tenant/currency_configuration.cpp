#include "data/models/tenant/currency_configuration.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

CurrencyConfiguration CurrencyConfiguration::fromJson(const json& object) {
  requireObject(object, "currency");
  const JsonFields fields(object);
  const Timestamp now = currentTimestamp();
  CurrencyConfiguration c;
  c.id = fields.optInteger("id");
  c.isoCode = fields.strictText("iso_code");
  c.name = config_fields::name(fields);
  c.symbol = fields.strictText("symbol");
  c.symbolPosition = fields.strictText("symbol_position", c.symbolPosition);
  c.decimalPlaces = count(fields, "decimal_places", c.decimalPlaces);
  c.thousandsSeparator = fields.strictText("thousands_separator", c.thousandsSeparator);
  c.decimalSeparator = fields.strictText("decimal_separator", c.decimalSeparator);
  c.isDefault = flag(fields, "is_default", false);
  c.isActive = flag(fields, "is_active", false);
  c.exchangeRate = fields.number("exchange_rate", c.exchangeRate);
  c.exchangeRateDisplay = fields.strictOptText("exchange_rate_display");
  c.rateUpdatedAt = optionalTimestamp(fields, "rate_updated_at", now);
  c.autoUpdateRate = flag(fields, "auto_update_rate", false);
  c.rateSource = fields.strictOptText("rate_source");
  c.formattedExample = fields.strictOptText("formatted_example");
  c.createdAt = timestamp(fields, "created_at", now);
  c.updatedAt = timestamp(fields, "updated_at", now);
  return c;
}

json CurrencyConfiguration::toJson() const {
  json out = json::object();
  putIfPresent(out, "id", id);
  out["iso_code"] = isoCode;
  out["name"] = name;
  out["symbol"] = symbol;
  out["symbol_position"] = symbolPosition;
  out["decimal_places"] = decimalPlaces;
  out["thousands_separator"] = thousandsSeparator;
  out["decimal_separator"] = decimalSeparator;
  out["is_default"] = isDefault;
  out["is_active"] = isActive;
  out["exchange_rate"] = exchangeRate;
  putIfPresent(out, "exchange_rate_display", exchangeRateDisplay);
  putIfPresent(out, "rate_updated_at", rateUpdatedAt);
  out["auto_update_rate"] = autoUpdateRate;
  putIfPresent(out, "rate_source", rateSource);
  putIfPresent(out, "formatted_example", formattedExample);
  putTimestamp(out, "created_at", createdAt);
  putTimestamp(out, "updated_at", updatedAt);
  return out;
}
