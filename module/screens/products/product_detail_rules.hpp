#pragma once
// What the product detail screen shows from the product and the user's rights: the stock chip, the app
// bar's buttons and the entries of its menu, the tabs, the texts of the tabs' rows and the readers of the
// analytics answer.

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

#include "data/models/catalogue/product.hpp"
#include "ui/backend.hpp"

struct ProductDetailChip {
  std::string text;
  ui::Color colour;
};
// "Active" green or "Inactive" grey.
ProductDetailChip productDetailActiveChip(const Product& product);
// The text and the colour are decided apart: "Low Stock" when low, else "In Stock" or "Out of Stock";
// red when tracked and below 0.0005, else amber when low, else green.
ProductDetailChip productDetailStockChip(const Product& product);

struct ProductDetailRights {
  bool edit = false, create = false, remove = false, adjust = false, superuser = false;
};
struct ProductDetailActions {
  bool edit = false, duplicate = false, menu = false;
  // Menu entries in order: "stock", "status", a divider, "delete".
  bool adjustEntry = false, statusEntry = false, divider = false, deleteEntry = false;
  std::string statusLabel;  // "Deactivate" or "Reactivate"
  std::string deleteLabel;  // "Permanently delete" or "Delete"
};
// `product` is the loaded product, or null before it has loaded.
ProductDetailActions productDetailActions(const ProductDetailRights& rights, const Product* product);

struct ProductDetailTab {
  std::string key, label;
};
// Whether the arguments the page was opened with ask for a reload when it becomes the current page again:
// the boolean true, or a JSON object whose "refresh" is the boolean true.
bool productDetailArgumentsAskRefresh(const std::any& arguments);

// "details", "units", "variants", "stock", "analytics".
const std::vector<ProductDetailTab>& productDetailTabs();

// ---- the tabs: details, stock, variants ----

// A number with a fixed count of decimals, rounded half away from zero ("12.50", "3").
std::string fixedDecimals(double value, int decimals);
// A whole number without decimals, else the shortest decimal form that reads back as the number.
std::string detailCountText(double value);
// "Piece (pc)" without a unit, else the unit's name; then "1 <pack> = <quantity>" for every active pack
// in the product's order, all joined by " - ".
std::string productDetailUnitText(const Product& product);
// "Weight": the weight and its unit's code ("kg" without one); none without a weight.
std::optional<std::string> productDetailWeightText(const Product& product);
// "Dimensions": length - width - height (a missing one as 0) and the unit's code ("cm" without one);
// none when none of the three is set.
std::optional<std::string> productDetailDimensionsText(const Product& product);
// "2026-03-04 09:05": the instant as it was read, unconverted.
std::string productDetailDate(Timestamp instant);
// The profit on the price before tax as money, then " (" the margin with one decimal "%)": the same
// figures as the product form's margin preview.
std::string productDetailProfitText(const Product& product);
// "Current Stock": the quantity (whole, else two decimals) and the unit label.
std::string productDetailStockText(const Product& product);
// Amber when low (low wins); else green when untracked or at least 0.0005; else red.
ui::Color productDetailStockColour(const Product& product);
// A variant's stock: whole without decimals, else three decimals less trailing zeros and point.
std::string variantStockText(double quantity);

// ---- the analytics tab: what the server sent, read leniently ----

// An object as it stands; anything else an empty object.
nlohmann::json analyticsMap(const nlohmann::json* value);
// The elements of a list read as objects, empty ones dropped; anything else an empty list.
std::vector<nlohmann::json> analyticsList(const nlohmann::json* value);
// A number, or text read as a decimal number; anything else 0.
double analyticsNumber(const nlohmann::json* value);
// "Not available" for a missing or blank value; else the words between "_" with a capital first letter.
std::string analyticsLabel(const nlohmann::json* value);
// "healthy" green, "low_stock" amber, "out_of_stock" red, anything else slate.
ui::Color stockAnalyticsColour(const std::string& status);
// The width of one figure tile in a row of `width`: four in a line from 760, two from 500, else one.
double analyticsTileWidth(double width);
// The trend rows shown: the last 14 entries, each with its share of the largest revenue among them.
struct AnalyticsTrendRow {
  std::string date;
  double revenue = 0;
  double share = 0;  // 0..1
};
std::vector<AnalyticsTrendRow> analyticsTrendRows(const nlohmann::json* trend);
// A movement whose quantity after is at least the quantity before is inbound.
bool analyticsMovementInbound(const nlohmann::json& movement);
// The snack after a successful EIS check: with the answer's HS code when it has one.
std::string mraEisCheckCompleted(const nlohmann::json& answer);
