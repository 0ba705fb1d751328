/*
 * Works out what the register shows and offers, as plain functions that keep no state and touch no
 * view. Assets and categories come in as typed records, while the chart functions take the
 * summary's raw JSON lists and read each field through textOf and numberOf, so a missing or null
 * field becomes an empty label or 0 instead of an exception. The import's batching is done in two
 * passes: rows are first gathered by asset, then whole groups are laid into batches.
 */
#include "screens/expenses/asset_register_rules.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"

using json = nlohmann::json;

namespace {

// Only `text` is lower-cased here; the caller has to pass a query that is lower-cased already, or
// capitals in it would never match.
bool holds(std::string_view text, const std::string& query) { return lowerText(text).find(query) != std::string::npos; }

// A label can arrive as text or as a number: "2026" and 2026 both give 2026 without quotes, as
// dump() is used only for values that are not strings.
std::string textOf(const json& entry, const char* key) {
  const auto found = entry.find(key);
  if (found == entry.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

double numberOf(const json& entry, const char* key) {
  const auto found = entry.find(key);
  return found == entry.end() ? 0 : summaryNumber(*found);
}

}  // namespace

// An active asset that is not booked gets all five entries; a disposed one gets only "edit" and
// "delete". The values are the words AssetsScreen::runAction compares against, so a new entry
// needs a branch there.
std::vector<AssetMenuEntry> assetMenuEntries(const Asset& asset) {
  const bool disposed = asset.status == AssetStatus::disposed;
  std::vector<AssetMenuEntry> entries{{"edit", "Edit"}};
  if (!asset.ledgerBooked && !disposed) entries.push_back({"book", "Add to accounts"});
  if (!disposed) {
    entries.push_back({"cost", "Add duty, clearing or other cost"});
    entries.push_back({"dispose", "Sell or write off"});
  }
  entries.push_back({"delete", "Delete"});
  return entries;
}

std::vector<Asset> filterAssets(const std::vector<Asset>& assets, std::string_view search) {
  const std::string query = lowerText(trimText(search));
  // The test comes after trimming, so a search of nothing but spaces keeps the whole list.
  if (query.empty()) return assets;
  std::vector<Asset> kept;
  for (const auto& asset : assets) {
    if (holds(asset.name, query) || holds(asset.assetNumber, query) || holds(asset.categoryName, query)) kept.push_back(asset);
  }
  return kept;
}

std::vector<AssetCategory> filterAssetCategories(const std::vector<AssetCategory>& categories, std::string_view search) {
  const std::string query = lowerText(trimText(search));
  if (query.empty()) return categories;
  std::vector<AssetCategory> kept;
  for (const auto& category : categories) {
    if (holds(category.name, query) || holds(category.code, query)) kept.push_back(category);
  }
  return kept;
}

std::string unbookedNoticeText(std::int64_t count) {
  if (count == 1) {
    return "1 asset is not in your accounts yet, so it is not depreciated. Use \"Add to accounts\" on it.";
  }
  return fmt::format("{} assets are not in your accounts yet, so they are not depreciated. Use \"Add to accounts\" on each.",
                     count);
}

std::vector<std::string> assetTileLines(const Asset& asset) {
  std::vector<std::string> lines{asset.assetNumber + " · " + asset.categoryName + " · " +
                                 formatLocalMediumDate(asset.purchaseDate)};
  if (!asset.costs.empty()) {
    std::string what;
    for (const auto& line : asset.costs) what += (what.empty() ? "" : ", ") + line.description;
    lines.push_back("Cost " + PriceFormatter::format(asset.purchaseCost) + " incl. " + what);
  }
  const bool disposed = asset.status == AssetStatus::disposed;
  // A disposed asset without a disposal date gets no line about it, which also keeps the optional
  // from being read while empty.
  if (disposed && asset.disposedOn) {
    lines.push_back("Disposed " + formatLocalMediumDate(*asset.disposedOn) + " for " +
                    PriceFormatter::format(asset.disposalProceeds));
  }
  if (!asset.ledgerBooked && !disposed) lines.push_back("Not in your accounts yet");
  return lines;
}

std::string depreciationMessage(int entries) {
  if (entries == 0) return "Depreciation is already up to date";
  return fmt::format("Depreciation recorded for {} month(s)", entries);
}

std::string assetCountText(std::int64_t count) { return fmt::format("{} asset{}", count, count == 1 ? "" : "s"); }

std::string assetChartLabel(std::string_view text) {
  // Nine characters still pass whole, since cutting to 8 and adding "…" would save nothing:
  // "Furniture" stays, "Production equipment" becomes "Producti…".
  if (characterCount(text) <= 9) return std::string(text);
  return firstCharacters(text, 8) + "…";
}

double assetChartWidth(double width) {
  // The gaps between the charts come off before dividing: at 1200 each of three is 392 wide (3 ×
  // 392 + 24), and at 760 each of two is 374.
  if (width >= 1200) return (width - 24) / 3;
  if (width >= 760) return (width - 12) / 2;
  return width;
}

double summaryNumber(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return 0;
  const std::string text = trimText(value.get<std::string>());
  if (text.empty()) return 0;
  try {
    std::size_t used = 0;
    const double read = std::stod(text, &used);
    // stod stops at the first character it can't use, so the whole text has to be consumed:
    // "1500.50" is read, but "1,500" would otherwise pass as 1 and gives 0. Text that is no number
    // or is out of range throws and also ends as 0.
    return used == text.size() ? read : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::optional<AssetBarSeries> costVsBookSeries(const std::vector<json>& byCategory) {
  AssetBarSeries series;
  series.values.resize(2);
  double largest = 0;
  for (std::size_t i = 0; i < byCategory.size() && i < 6; ++i) {
    const json& entry = byCategory[i];
    series.labels.push_back(textOf(entry, "category"));
    const double cost = numberOf(entry, "purchase_cost");
    const double book = numberOf(entry, "book_value");
    series.values[0].push_back(cost);
    series.values[1].push_back(book);
    largest = std::max({largest, cost, book});
  }
  if (series.labels.empty() || largest <= 0) return std::nullopt;
  // The headroom keeps the tallest bar below the end of the axis: a largest value of 200000 gives
  // a top of 236000.
  series.top = largest * 1.18;
  return series;
}

std::optional<AssetBarSeries> valueByYearSeries(const std::vector<json>& byYear) {
  AssetBarSeries series;
  series.values.resize(1);
  double largest = 0;
  // Takes the end of the list as it was given: 8 entries start at index 2. The size is compared
  // first because subtracting 6 from a smaller unsigned size would wrap to a huge index.
  const std::size_t from = byYear.size() > 6 ? byYear.size() - 6 : 0;
  for (std::size_t i = from; i < byYear.size(); ++i) {
    series.labels.push_back(textOf(byYear[i], "year"));
    const double cost = numberOf(byYear[i], "purchase_cost");
    series.values[0].push_back(cost);
    largest = std::max(largest, cost);
  }
  if (series.labels.empty() || largest <= 0) return std::nullopt;
  series.top = largest * 1.18;
  return series;
}

std::vector<AssetStatusCount> statusCounts(const std::vector<json>& byStatus) {
  std::vector<AssetStatusCount> kept;
  double total = 0;
  for (const auto& entry : byStatus) {
    const double count = numberOf(entry, "count");
    if (count <= 0) continue;
    const auto status = entry.find("status");
    // A status that is missing or not text leaves this empty, and the entry is still counted.
    std::optional<std::string> value;
    if (status != entry.end() && status->is_string()) value = status->get<std::string>();
    kept.push_back({AssetStatus::fromValue(value), count});
    total += count;
  }
  if (total <= 0) return {};
  return kept;
}

std::vector<std::vector<nlohmann::ordered_json>> assetImportBatches(const std::vector<nlohmann::ordered_json>& rows,
                                                                    int batchSize) {
  // Held to at least 1 before the cast, as a negative number would turn into an enormous size and
  // put all rows in one batch.
  const std::size_t size = static_cast<std::size_t>(std::max(1, batchSize));
  // The rows of each asset, in the order its first row stands.
  std::vector<std::vector<std::size_t>> groups;
  std::map<std::string, std::size_t> groupOf;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string name;
    if (const auto found = rows[i].find("asset"); found != rows[i].end() && found->is_string()) {
      name = lowerText(trimText(found->get<std::string>()));
    }
    if (name.empty()) {  // a row without a name stands alone: the server refuses it on its own
      groups.push_back({i});
      continue;
    }
    // `groups.size()` is the index the new group is about to get. For a name seen before,
    // try_emplace changes nothing and `place` holds the earlier index, so rows A, B, A form the
    // groups A, A and B.
    const auto [place, added] = groupOf.try_emplace(name, groups.size());
    if (added) groups.emplace_back();
    groups[place->second].push_back(i);
  }
  std::vector<std::vector<nlohmann::ordered_json>> batches;
  for (const auto& group : groups) {
    // Only the last batch is tried, so groups keep their order and earlier batches are not filled
    // up later. With a size of 4 and groups of 3, 2 and 1 rows, 3 + 2 is too many and opens a
    // second batch, where the group of 1 still fits: 3 and 3 rows.
    if (batches.empty() || batches.back().size() + group.size() > size) batches.emplace_back();
    for (const std::size_t i : group) batches.back().push_back(rows[i]);
  }
  return batches;
}
