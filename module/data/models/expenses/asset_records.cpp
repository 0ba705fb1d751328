/*
 * Turns the server's JSON for assets, their added costs, categories and register totals into
 * records. Assets and categories are read through tables that pair a key with a member and a
 * reader, while cost lines and totals are read key by key. `Asset::fromJson` runs its table first
 * and then settles the book value, which may depend on the purchase cost just read. Depreciation
 * methods and statuses are matched against their own wire values, with a fixed fallback for a text
 * that matches none.
 */
#include "data/models/expenses/asset_records.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace {

using json = nlohmann::json;
namespace field = accounting_read;

// Tries the members in `kMembers` order and compares each one's `value()` with the text, so
// reading and writing share one spelling. The match is exact: "disposed" gives `disposed`, while
// "Disposed" gives the fallback. A new member is found here only once it is in `kMembers` and has
// its own wire value.
template <typename Enum>
Enum fromWireValue(const std::optional<std::string>& text, Enum fallback) {
  if (!text) return fallback;
  for (const auto member : Enum::kMembers) {
    if (Enum(member).value() == *text) return Enum(member);
  }
  return fallback;
}

namespace rd = accounting_field;

// The asset's keys but its purchase date and book value, which read from more than their own key.
const auto kAssetFields = std::tuple{
    jsonField("id", &Asset::id, rd::integer),
    jsonField("asset_number", &Asset::assetNumber, rd::text),
    jsonField("name", &Asset::name, rd::text),
    jsonField("category", &Asset::category, rd::integer),
    jsonField("category_name", &Asset::categoryName, rd::text),
    jsonField("purchase_cost", &Asset::purchaseCost, rd::number),
    jsonField("depreciation_method", &Asset::depreciationMethod,
              onValue([](const json& value) { return DepreciationMethod::fromValue(field::optionalText(value)); })),
    jsonField("useful_life_years", &Asset::usefulLifeYears, rd::wholeOrNone),
    jsonField("salvage_value", &Asset::salvageValue, rd::number),
    jsonField("accumulated_depreciation", &Asset::accumulatedDepreciation, rd::number),
    jsonField("ledger_booked", &Asset::ledgerBooked, rd::flagOrTrue),
    jsonField("disposed_on", &Asset::disposedOn, rd::date),
    jsonField("disposal_proceeds", &Asset::disposalProceeds, rd::number),
    jsonField("location", &Asset::location, rd::text),
    jsonField("payment_method", &Asset::paymentMethod, rd::text),
    jsonField("status", &Asset::status,
              onValue([](const json& value) { return AssetStatus::fromValue(field::optionalText(value)); })),
    jsonField("notes", &Asset::notes, rd::text),
    jsonField("created_by_email", &Asset::createdByEmail, rd::optText),
    jsonField("costs", &Asset::costs, rd::list<AssetCostLine>),
    rd::givenDate("purchase_date", &Asset::purchaseDate, &Asset::purchaseDateKnown, &Asset::purchaseDateText),
};

// The macro's rows name their readers as `rd::...`, so the `rd` alias must stand before this line.
const auto kCategoryFields = std::tuple{TAVRIN_ASSET_CATEGORY_FIELDS(TAVRIN_RECORD_FIELD, AssetCategory)};

}  // namespace

std::string_view DepreciationMethod::value() const { return member == straightLine ? "straight_line" : "none"; }

std::string_view DepreciationMethod::label() const {
  return member == straightLine ? "Straight Line" : "No Depreciation";
}

DepreciationMethod DepreciationMethod::fromValue(const std::optional<std::string>& text) {
  return fromWireValue(text, DepreciationMethod(none));
}

// `active` is served by the default branch, so a new member without a case of its own would also
// give "active" and could not be read back as itself.
std::string_view AssetStatus::value() const {
  switch (member) {
    case underMaintenance: return "under_maintenance";
    case disposed: return "disposed";
    default: return "active";
  }
}

std::string_view AssetStatus::label() const {
  switch (member) {
    case underMaintenance: return "Under Maintenance";
    case disposed: return "Disposed";
    default: return "Active";
  }
}

AssetStatus AssetStatus::fromValue(const std::optional<std::string>& text) {
  return fromWireValue(text, AssetStatus(active));
}

AssetCostLine AssetCostLine::fromJson(const json& source) {
  const JsonFields f(source);
  return AssetCostLine{.id = field::integer(f.value("id")),
                       .description = field::text(f.value("description")),
                       .amount = field::number(f.value("amount"))};
}

Asset Asset::fromJson(const json& source) {
  const JsonFields f(source);
  auto a = readFields<Asset>(source, kAssetFields);
  // Runs after the table because it may copy `purchaseCost`. With a cost of 5000 and no book value
  // sent, the result is 5000, with no accumulated depreciation taken off; a sent 0 stays 0.
  a.currentBookValue = f.find("current_book_value") ? field::number(f.value("current_book_value")) : a.purchaseCost;
  return a;
}

AssetCategory AssetCategory::fromJson(const json& source) { return readFields<AssetCategory>(source, kCategoryFields); }

AssetSummary AssetSummary::fromJson(const json& source) {
  const JsonFields f(source);
  return AssetSummary{.totalAssets = field::integer(f.value("total_assets")),
                      .totalPurchaseCost = field::number(f.value("total_purchase_cost")),
                      .totalBookValue = field::number(f.value("total_book_value")),
                      .totalAccumulatedDepreciation = field::number(f.value("total_accumulated_depreciation")),
                      .unbookedCount = field::integer(f.value("unbooked_count")),
                      .byStatus = field::objectRows(f.value("by_status")),
                      .byCategory = field::objectRows(f.value("by_category")),
                      .byYear = field::objectRows(f.value("by_year"))};
}
