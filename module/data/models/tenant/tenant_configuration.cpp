/*
 * Converts the business's working settings, from locale and number format to sales, loyalty and
 * module switches, between JSON and the struct. One table names the key, member and reader of each
 * setting, and both directions walk it. fromJson first makes sure it has an object, then hands the
 * table the time of reading along with the record. To add a setting, give it a member in the
 * struct and a row here; the two functions at the end need no change.
 */
#include "data/models/tenant/tenant_configuration.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;

namespace {

namespace rd = config_read;
using Config = TenantConfiguration;

// The choice of reader sets how a bad value is treated, so keep it when copying a row. The week
// start, the fiscal month, the decimal places and the loyalty expiry go through rd::strictInteger,
// whereas the stock threshold and the minimum redeem points go through rd::count, which leaves the
// default where a number does not read. The switches fall back to false. "extra" has its own
// reader, which turns a missing object into an empty one, so that code using it finds an object
// and not an absent value.
const auto kTenantConfigurationFields = std::tuple{
    jsonField("id", &Config::id, rd::optInteger, Put::ifSet),
    jsonField("timezone", &Config::timezone, rd::optText),
    jsonField("locale", &Config::locale, rd::optText),
    jsonField("date_format", &Config::dateFormat, rd::optText),
    jsonField("time_format", &Config::timeFormat, rd::optText),
    jsonField("week_starts_on", &Config::weekStartsOn, rd::strictInteger),
    jsonField("fiscal_year_start_month", &Config::fiscalYearStartMonth, rd::strictInteger),
    jsonField("accounting_method", &Config::accountingMethod, rd::optText),
    jsonField("cost_of_goods_account", &Config::costOfGoodsAccount, rd::optText, Put::ifSet),
    jsonField("enable_double_entry", &Config::enableDoubleEntry, rd::flag(false)),
    jsonField("number_decimal_separator", &Config::numberDecimalSeparator, rd::optText),
    jsonField("number_thousands_separator", &Config::numberThousandsSeparator, rd::optText),
    jsonField("number_decimal_places", &Config::numberDecimalPlaces, rd::strictInteger),
    jsonField("prices_include_tax", &Config::pricesIncludeTax, rd::flag(false)),
    jsonField("default_tax_display", &Config::defaultTaxDisplay, rd::optText),
    jsonField("tax_rounding_method", &Config::taxRoundingMethod, rd::optText),
    jsonField("require_customer_for_sale", &Config::requireCustomerForSale, rd::flag(false)),
    jsonField("allow_negative_stock_sales", &Config::allowNegativeStockSales, rd::flag(false)),
    jsonField("auto_print_receipt", &Config::autoPrintReceipt, rd::flag(false)),
    jsonField("prompt_email_receipt", &Config::promptEmailReceipt, rd::flag(false)),
    jsonField("default_order_type", &Config::defaultOrderType, rd::optText),
    jsonField("session_requires_manager_approval", &Config::sessionRequiresManagerApproval, rd::flag(false)),
    jsonField("cash_variance_tolerance", &Config::cashVarianceTolerance, rd::optNumber),
    jsonField("low_stock_alert_threshold", &Config::lowStockAlertThreshold, rd::count),
    jsonField("barcode_scanner_enabled", &Config::barcodeScannerEnabled, rd::flag(false)),
    jsonField("customer_display_enabled", &Config::customerDisplayEnabled, rd::flag(false)),
    jsonField("enable_delivery", &Config::enableDelivery, rd::flag(false)),
    jsonField("enable_takeaway", &Config::enableTakeaway, rd::flag(false)),
    jsonField("enable_table_service", &Config::enableTableService, rd::flag(false)),
    jsonField("default_delivery_radius_km", &Config::defaultDeliveryRadiusKm, rd::amount, Put::ifSet),
    jsonField("loyalty_enabled", &Config::loyaltyEnabled, rd::flag(false)),
    jsonField("loyalty_points_per_currency_unit", &Config::loyaltyPointsPerCurrencyUnit, rd::optNumber),
    jsonField("loyalty_points_value", &Config::loyaltyPointsValue, rd::optNumber),
    jsonField("loyalty_minimum_redeem_points", &Config::loyaltyMinimumRedeemPoints, rd::count),
    jsonField("loyalty_expiry_days", &Config::loyaltyExpiryDays, rd::strictInteger, Put::ifSet),
    jsonField("enable_multi_warehouse", &Config::enableMultiWarehouse, rd::flag(false)),
    jsonField("enable_purchase_orders", &Config::enablePurchaseOrders, rd::flag(false)),
    jsonField("enable_staff_module", &Config::enableStaffModule, rd::flag(false)),
    jsonField("enable_reports", &Config::enableReports, rd::flag(false)),
    jsonField("enable_api_access", &Config::enableApiAccess, rd::flag(false)),
    jsonField("extra", &Config::extra,
              [](const json& object, const char* key) { return rd::object(object, key).value_or(json::object()); }),
    jsonField("created_at", &Config::createdAt, rd::stamp),
    jsonField("updated_at", &Config::updatedAt, rd::stamp),
};

}  // namespace

TenantConfiguration TenantConfiguration::fromJson(const json& object) {
  requireObject(object, "tenant configuration");
  // The current time is taken once, before any row is read, so that a record lacking both
  // "created_at" and "updated_at" gets the same instant for the two.
  return readFields<TenantConfiguration>(object, kTenantConfigurationFields, currentTimestamp());
}

// The JSON library sorts an object's keys, so the order of the rows above does not show in the
// result and may be changed without altering what is written.
json TenantConfiguration::toJson() const { return writeFields<json>(*this, kTenantConfigurationFields); }
