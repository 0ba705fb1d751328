#include "data/models/tenant/tenant_configuration.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

TenantConfiguration TenantConfiguration::fromJson(const json& object) {
  requireObject(object, "tenant configuration");
  const JsonFields fields(object);
  const Timestamp now = currentTimestamp();
  TenantConfiguration c;
  c.id = fields.optInteger("id");
  c.timezone = fields.strictText("timezone", c.timezone);
  c.locale = fields.strictText("locale", c.locale);
  c.dateFormat = fields.strictText("date_format", c.dateFormat);
  c.timeFormat = fields.strictText("time_format", c.timeFormat);
  c.weekStartsOn = fields.strictOptInteger("week_starts_on").value_or(c.weekStartsOn);
  c.fiscalYearStartMonth = fields.strictOptInteger("fiscal_year_start_month").value_or(c.fiscalYearStartMonth);
  c.accountingMethod = fields.strictText("accounting_method", c.accountingMethod);
  c.costOfGoodsAccount = fields.strictOptText("cost_of_goods_account");
  c.enableDoubleEntry = flag(fields, "enable_double_entry", false);
  c.numberDecimalSeparator = fields.strictText("number_decimal_separator", c.numberDecimalSeparator);
  c.numberThousandsSeparator = fields.strictText("number_thousands_separator", c.numberThousandsSeparator);
  c.numberDecimalPlaces = fields.strictOptInteger("number_decimal_places").value_or(c.numberDecimalPlaces);
  c.pricesIncludeTax = flag(fields, "prices_include_tax", false);
  c.defaultTaxDisplay = fields.strictText("default_tax_display", c.defaultTaxDisplay);
  c.taxRoundingMethod = fields.strictText("tax_rounding_method", c.taxRoundingMethod);
  c.requireCustomerForSale = flag(fields, "require_customer_for_sale", false);
  c.allowNegativeStockSales = flag(fields, "allow_negative_stock_sales", false);
  c.autoPrintReceipt = flag(fields, "auto_print_receipt", false);
  c.promptEmailReceipt = flag(fields, "prompt_email_receipt", false);
  c.defaultOrderType = fields.strictText("default_order_type", c.defaultOrderType);
  c.sessionRequiresManagerApproval = flag(fields, "session_requires_manager_approval", false);
  c.cashVarianceTolerance = fields.number("cash_variance_tolerance", c.cashVarianceTolerance);
  c.lowStockAlertThreshold = count(fields, "low_stock_alert_threshold", c.lowStockAlertThreshold);
  c.barcodeScannerEnabled = flag(fields, "barcode_scanner_enabled", false);
  c.customerDisplayEnabled = flag(fields, "customer_display_enabled", false);
  c.enableDelivery = flag(fields, "enable_delivery", false);
  c.enableTakeaway = flag(fields, "enable_takeaway", false);
  c.enableTableService = flag(fields, "enable_table_service", false);
  c.defaultDeliveryRadiusKm = optionalAmount(fields, "default_delivery_radius_km");
  c.loyaltyEnabled = flag(fields, "loyalty_enabled", false);
  c.loyaltyPointsPerCurrencyUnit = fields.number("loyalty_points_per_currency_unit", c.loyaltyPointsPerCurrencyUnit);
  c.loyaltyPointsValue = fields.number("loyalty_points_value", c.loyaltyPointsValue);
  c.loyaltyMinimumRedeemPoints = count(fields, "loyalty_minimum_redeem_points", c.loyaltyMinimumRedeemPoints);
  c.loyaltyExpiryDays = fields.strictOptInteger("loyalty_expiry_days");
  c.enableMultiWarehouse = flag(fields, "enable_multi_warehouse", false);
  c.enablePurchaseOrders = flag(fields, "enable_purchase_orders", false);
  c.enableStaffModule = flag(fields, "enable_staff_module", false);
  c.enableReports = flag(fields, "enable_reports", false);
  c.enableApiAccess = flag(fields, "enable_api_access", false);
  c.extra = config_fields::object(fields, "extra").value_or(json::object());
  c.createdAt = timestamp(fields, "created_at", now);
  c.updatedAt = timestamp(fields, "updated_at", now);
  return c;
}

json TenantConfiguration::toJson() const {
  json out = json::object();
  putIfPresent(out, "id", id);
  out["timezone"] = timezone;
  out["locale"] = locale;
  out["date_format"] = dateFormat;
  out["time_format"] = timeFormat;
  out["week_starts_on"] = weekStartsOn;
  out["fiscal_year_start_month"] = fiscalYearStartMonth;
  out["accounting_method"] = accountingMethod;
  putIfPresent(out, "cost_of_goods_account", costOfGoodsAccount);
  out["enable_double_entry"] = enableDoubleEntry;
  out["number_decimal_separator"] = numberDecimalSeparator;
  out["number_thousands_separator"] = numberThousandsSeparator;
  out["number_decimal_places"] = numberDecimalPlaces;
  out["prices_include_tax"] = pricesIncludeTax;
  out["default_tax_display"] = defaultTaxDisplay;
  out["tax_rounding_method"] = taxRoundingMethod;
  out["require_customer_for_sale"] = requireCustomerForSale;
  out["allow_negative_stock_sales"] = allowNegativeStockSales;
  out["auto_print_receipt"] = autoPrintReceipt;
  out["prompt_email_receipt"] = promptEmailReceipt;
  out["default_order_type"] = defaultOrderType;
  out["session_requires_manager_approval"] = sessionRequiresManagerApproval;
  out["cash_variance_tolerance"] = cashVarianceTolerance;
  out["low_stock_alert_threshold"] = lowStockAlertThreshold;
  out["barcode_scanner_enabled"] = barcodeScannerEnabled;
  out["customer_display_enabled"] = customerDisplayEnabled;
  out["enable_delivery"] = enableDelivery;
  out["enable_takeaway"] = enableTakeaway;
  out["enable_table_service"] = enableTableService;
  putIfPresent(out, "default_delivery_radius_km", defaultDeliveryRadiusKm);
  out["loyalty_enabled"] = loyaltyEnabled;
  out["loyalty_points_per_currency_unit"] = loyaltyPointsPerCurrencyUnit;
  out["loyalty_points_value"] = loyaltyPointsValue;
  out["loyalty_minimum_redeem_points"] = loyaltyMinimumRedeemPoints;
  putIfPresent(out, "loyalty_expiry_days", loyaltyExpiryDays);
  out["enable_multi_warehouse"] = enableMultiWarehouse;
  out["enable_purchase_orders"] = enablePurchaseOrders;
  out["enable_staff_module"] = enableStaffModule;
  out["enable_reports"] = enableReports;
  out["enable_api_access"] = enableApiAccess;
  out["extra"] = extra;
  putTimestamp(out, "created_at", createdAt);
  putTimestamp(out, "updated_at", updatedAt);
  return out;
}
