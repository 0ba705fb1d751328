#include "data/models/expenses/asset_records.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/accounting/accounting_readers.hpp"

namespace {

using json = nlohmann::json;
namespace field = accounting_read;

template <typename Enum>
Enum fromWireValue(const std::optional<std::string>& text, Enum fallback) {
  if (!text) return fallback;
  for (const auto member : Enum::kMembers) {
    if (Enum(member).value() == *text) return Enum(member);
  }
  return fallback;
}

}  // namespace

std::string_view DepreciationMethod::value() const { return member == straightLine ? "straight_line" : "none"; }

std::string_view DepreciationMethod::label() const {
  return member == straightLine ? "Straight Line" : "No Depreciation";
}

DepreciationMethod DepreciationMethod::fromValue(const std::optional<std::string>& text) {
  return fromWireValue(text, DepreciationMethod(none));
}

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
  Asset a;
  a.id = field::integer(f.value("id"));
  a.assetNumber = field::text(f.value("asset_number"));
  a.name = field::text(f.value("name"));
  a.category = field::integer(f.value("category"));
  a.categoryName = field::text(f.value("category_name"));
  const json& date = f.value("purchase_date");
  a.purchaseDateText = field::optionalText(date);
  const std::optional<Timestamp> given = _date(date);
  a.purchaseDateKnown = given.has_value();
  a.purchaseDate = given.value_or(currentTimestamp());
  a.purchaseCost = field::number(f.value("purchase_cost"));
  a.depreciationMethod = DepreciationMethod::fromValue(field::optionalText(f.value("depreciation_method")));
  a.usefulLifeYears = field::wholeOrNone(f.value("useful_life_years"));
  a.salvageValue = field::number(f.value("salvage_value"));
  a.currentBookValue = f.find("current_book_value") ? field::number(f.value("current_book_value")) : a.purchaseCost;
  a.accumulatedDepreciation = field::number(f.value("accumulated_depreciation"));
  a.ledgerBooked = _bool(f.value("ledger_booked"), true);
  a.disposedOn = _date(f.value("disposed_on"));
  a.disposalProceeds = field::number(f.value("disposal_proceeds"));
  a.location = field::text(f.value("location"));
  a.paymentMethod = field::text(f.value("payment_method"));
  a.status = AssetStatus::fromValue(field::optionalText(f.value("status")));
  a.notes = field::text(f.value("notes"));
  a.createdByEmail = field::optionalText(f.value("created_by_email"));
  a.costs = readListSkipping(f.value("costs"), AssetCostLine::fromJson);
  return a;
}

AssetCategory AssetCategory::fromJson(const json& source) {
  const JsonFields f(source);
  return AssetCategory{.id = field::integer(f.value("id")),
                       .name = field::text(f.value("name")),
                       .code = field::text(f.value("code")),
                       .description = field::text(f.value("description")),
                       .isActive = _bool(f.value("is_active"), true),
                       .displayOrder = field::integer(f.value("display_order")),
                       .assetCount = field::integer(f.value("asset_count"))};
}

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
