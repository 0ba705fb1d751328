#pragma once
// The rules of the fixed-asset register, its category list, its charts and its import, apart from their
// screens: what an asset's menu offers, what a search keeps, the lines of an asset's tile, the series of
// the three charts cut from the summary's lists, and how the import's rows are put into batches.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/expenses/asset_records.hpp"

// ---- the register ----

struct AssetMenuEntry {
  std::string value;  // "edit", "book", "cost", "dispose", "delete"
  std::string label;
  bool operator==(const AssetMenuEntry&) const = default;
};

// The entries of an asset's actions menu, in menu order.
std::vector<AssetMenuEntry> assetMenuEntries(const Asset& asset);

// The assets whose name, number or category name holds the trimmed, lower-cased query; all for none.
std::vector<Asset> filterAssets(const std::vector<Asset>& assets, std::string_view search);

// The categories whose name or code holds the trimmed, lower-cased query; all for none.
std::vector<AssetCategory> filterAssetCategories(const std::vector<AssetCategory>& categories, std::string_view search);

// The notice about `count` assets that are not in the accounts.
std::string unbookedNoticeText(std::int64_t count);

// The lines under an asset's name on its tile.
std::vector<std::string> assetTileLines(const Asset& asset);

// What "Depreciation" reports for the number of entries the server created.
std::string depreciationMessage(int entries);

// "1 asset", "0 assets", "12 assets".
std::string assetCountText(std::int64_t count);

// ---- the charts ----

// A category or year label under a bar: longer than 9 characters is cut to 8 and "…".
std::string assetChartLabel(std::string_view text);

// A chart's width in a row `width` wide: three across from 1200, two from 760, else the full width.
double assetChartWidth(double width);

// A number of a summary list: a number as it is, text read as a decimal, anything else 0.
double summaryNumber(const nlohmann::json& value);

struct AssetBarSeries {
  std::vector<std::string> labels;                // the category or year, whole
  std::vector<std::vector<double>> values;        // per series, one per label
  double top = 0;                                 // where the value axis ends: 1.18 times the largest
};

// Cost against book value of the first six categories; none when there is nothing above 0 to draw.
std::optional<AssetBarSeries> costVsBookSeries(const std::vector<nlohmann::json>& byCategory);
// Purchase cost of the last six years; none when there is nothing above 0 to draw.
std::optional<AssetBarSeries> valueByYearSeries(const std::vector<nlohmann::json>& byYear);

struct AssetStatusCount {
  AssetStatus status;
  double count = 0;
  bool operator==(const AssetStatusCount&) const = default;
};
// The statuses with a count above 0, in the server's order (an unknown status is active); empty when
// their total is not above 0.
std::vector<AssetStatusCount> statusCounts(const std::vector<nlohmann::json>& byStatus);

// ---- the import ----

// The rows in batches of at most `batchSize`, the rows of one asset (by its trimmed, lower-cased "asset")
// always in one batch: an asset's rows are gathered where its first row stands, and a batch is closed
// before an asset whose rows would not all fit. An asset with more rows than a batch holds goes alone.
std::vector<std::vector<nlohmann::ordered_json>> assetImportBatches(const std::vector<nlohmann::ordered_json>& rows,
                                                                    int batchSize);
