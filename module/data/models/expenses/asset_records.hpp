#pragma once
// The records of the fixed-asset register as the server sends them: an asset with the costs added to it
// after purchase, an asset category, and the register's totals with the rows its charts read. The server
// computes every figure; the client only reads them. Each `fromJson` is tolerant (a missing, null or badly
// typed field takes its default) and never fails.
//
//   const Asset asset = Asset::fromJson(answer);
//   if (!asset.purchaseDateKnown) ...   // the server's date did not read: `purchaseDateText` holds it
//   if (asset.status == AssetStatus::disposed) ...

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// How an asset loses value: its wire value goes to and comes from the server, its label is shown.
struct DepreciationMethod {
  enum Member { straightLine, none };
  static constexpr std::array<Member, 2> kMembers{straightLine, none};

  Member member = none;
  constexpr DepreciationMethod(Member m = none) : member(m) {}  // NOLINT: a member reads as the method

  std::string_view value() const;
  std::string_view label() const;
  // The member whose wire value is exactly `text`; `none` for none or no match.
  static DepreciationMethod fromValue(const std::optional<std::string>& text);
  bool operator==(const DepreciationMethod&) const = default;
};

// Where an asset stands; the member's index picks the register's status colour.
struct AssetStatus {
  enum Member { active, underMaintenance, disposed };
  static constexpr std::array<Member, 3> kMembers{active, underMaintenance, disposed};

  Member member = active;
  constexpr AssetStatus(Member m = active) : member(m) {}  // NOLINT: a member reads as the status

  int index() const { return static_cast<int>(member); }
  std::string_view value() const;
  std::string_view label() const;
  // The member whose wire value is exactly `text`; `active` for none or no match.
  static AssetStatus fromValue(const std::optional<std::string>& text);
  bool operator==(const AssetStatus&) const = default;
};

// A cost added to an asset after purchase (duty, clearing, transport, installation).
struct AssetCostLine {
  std::int64_t id = 0;
  std::string description;
  double amount = 0;

  static AssetCostLine fromJson(const nlohmann::json& json);
};

struct Asset {
  std::int64_t id = 0;
  std::string assetNumber;
  std::string name;
  std::int64_t category = 0;
  std::string categoryName;
  Timestamp purchaseDate{};  // the reading time when the server sent no readable date
  double purchaseCost = 0;   // includes every cost line added later
  DepreciationMethod depreciationMethod;
  std::optional<std::int64_t> usefulLifeYears;
  double salvageValue = 0;
  double currentBookValue = 0;  // the purchase cost when the server sent none
  double accumulatedDepreciation = 0;
  bool ledgerBooked = true;
  std::optional<Timestamp> disposedOn;
  double disposalProceeds = 0;
  std::string location;
  std::string paymentMethod;
  AssetStatus status;
  std::string notes;
  std::optional<std::string> createdByEmail;
  std::vector<AssetCostLine> costs;

  // What the server sent as "purchase_date" (none when absent or null), and whether it read as a date. A
  // form must not send `purchaseDate` back as fact when it did not.
  std::optional<std::string> purchaseDateText;
  bool purchaseDateKnown = false;

  static Asset fromJson(const nlohmann::json& json);

  // Every member from `id` to `createdByEmail`: the cost lines and the date's source text are left out.
  auto valueFields() const {
    return std::tie(id, assetNumber, name, category, categoryName, purchaseDate, purchaseCost, depreciationMethod,
                    usefulLifeYears, salvageValue, currentBookValue, accumulatedDepreciation, ledgerBooked, disposedOn,
                    disposalProceeds, location, paymentMethod, status, notes, createdByEmail);
  }
  bool operator==(const Asset& other) const { return valueFields() == other.valueFields(); }
};

#define TAVRIN_ASSET_CATEGORY_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", rd::integer) \
  F(R, std::string, name, {}, "name", rd::text) \
  F(R, std::string, code, {}, "code", rd::text) \
  F(R, std::string, description, {}, "description", rd::text) \
  F(R, bool, isActive, true, "is_active", rd::flagOrTrue) \
  F(R, std::int64_t, displayOrder, 0, "display_order", rd::integer) \
  F(R, std::int64_t, assetCount, 0, "asset_count", rd::integer)
struct AssetCategory {
  TAVRIN_ASSET_CATEGORY_FIELDS(TAVRIN_RECORD_MEMBER, AssetCategory)

  static AssetCategory fromJson(const nlohmann::json& json);
  bool operator==(const AssetCategory&) const = default;
};

// The register's totals and its chart rows, kept as the server's objects: a "by_status" row has "status"
// and "count"; a "by_category" row "category", "purchase_cost" and "book_value"; a "by_year" row "year"
// and "purchase_cost". A default-made one is the empty summary.
struct AssetSummary {
  std::int64_t totalAssets = 0;
  double totalPurchaseCost = 0;
  double totalBookValue = 0;
  double totalAccumulatedDepreciation = 0;
  std::int64_t unbookedCount = 0;
  std::vector<nlohmann::json> byStatus;
  std::vector<nlohmann::json> byCategory;
  std::vector<nlohmann::json> byYear;

  static AssetSummary fromJson(const nlohmann::json& json);
  bool operator==(const AssetSummary&) const = default;
};
