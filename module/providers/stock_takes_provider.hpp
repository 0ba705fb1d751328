#pragma once
// The stock takes of the current business as the stock take screens share them: the paged list with its
// filters (`StockTakesNotifier`, `stockTakesProvider`), and the take being counted with its lines
// (`currentStockTakeProvider`, `stockTakeItemsProvider`), which live only in memory. All three are made
// anew on every business switch and sign-out.
//
// A stock take travels as the server's JSON map; each reader takes the keys it needs with its own
// fallbacks. The lines being counted are `StockTakeCountItem`s, shared so that a counting screen changes
// one in place and publishes a new list holding the same lines.
//
//   read(stockTakesProvider.notifier()).applyFilters(filters.with({.status = std::optional<std::string>("draft")}));
//   setCurrentStockTake(container(), take);

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/safe_state_notifier.hpp"
#include "state/provider.hpp"

// A map's value as an integer: none or null give 0, a number is truncated toward zero, a text that is a
// whole number gives it, anything else 0.
std::int64_t stockTakeInt(const nlohmann::json& value);
// A map's value as a decimal: none or null give 0, a number as it is, a text that is a number gives it,
// anything else 0.
double stockTakeDouble(const nlohmann::json& value);
// The value of `key` in a map, null when the map lacks it or is no map.
const nlohmann::json& stockTakeField(const nlohmann::json& map, const char* key);
// A text field: its text when it is one (a number in its text form), else the fallback.
std::string stockTakeText(const nlohmann::json& map, const char* key, const std::string& fallback = {});

// "in_progress", "counting" and "reviewing" open for counting.
bool isCountableStatus(const std::string& status);

// One line of a stock take being counted.
struct StockTakeCountItem {
  std::int64_t id = 0;
  std::string productName;
  std::string productSku;
  std::optional<std::string> batchNumber;
  double systemQuantity = 0;
  double countedQuantity = 0;
  bool isCounted = false;
  std::optional<std::string> notes;
  // The name and the SKU in lower case, a NUL between them, for the counting sheet's search: made once by
  // `fromJson`; a line made without it is lowered at each search.
  std::string searchKey;

  static StockTakeCountItem fromJson(const nlohmann::json& line);
  // Counted, and more than 0.001 away from the system quantity.
  bool hasVariance() const;
};

// The search keys of a take's lines side by side in one text, in the lines' order: each line's `searchKey`
// followed by a NUL. The counting sheet's search runs through it without visiting every line.
struct StockTakeSearchKeys {
  std::string text;
  std::vector<std::size_t> ends;  // where each line's key ends in `text` (at its NUL)
};

// The lines of the take being counted. Deliberately without equality: publishing the same lines after
// changing one in place must reach every watcher.
struct StockTakeLines {
  std::vector<std::shared_ptr<StockTakeCountItem>> items;
  // The keys of `items`, made once by `parseStockTakeItems` and shared by every copy (counting changes a
  // line's quantities in place, never its name or SKU). None, or not one per line, for lines made otherwise:
  // each line is then searched by its own key.
  std::shared_ptr<const StockTakeSearchKeys> searchKeys;
};

// The lines of a take's `items`: one per element that is a map, in order; none when it is no list.
StockTakeLines parseStockTakeItems(const nlohmann::json& items);

// A change of filters: a field that is set replaces the filter, even with none (which clears it); one that
// is not set keeps it.
struct StockTakeFiltersChange {
  std::optional<std::string> search = std::nullopt;
  std::optional<std::optional<std::string>> status = std::nullopt;
  std::optional<std::optional<std::string>> takeType = std::nullopt;
  std::optional<std::optional<std::int64_t>> warehouseId = std::nullopt;
  std::optional<std::optional<std::pair<Date, Date>>> period = std::nullopt;
  std::optional<bool> withDifferencesOnly = std::nullopt;
};

struct StockTakeFilters {
  std::string search;
  std::optional<std::string> status;
  std::optional<std::string> takeType;
  std::optional<std::int64_t> warehouseId;
  std::optional<std::pair<Date, Date>> period;  // first and last day of creation
  bool withDifferencesOnly = false;

  bool isActive() const;
  StockTakeFilters copyWith(const StockTakeFiltersChange& change) const;
  bool operator==(const StockTakeFilters&) const = default;
};

struct StockTakesState {
  std::vector<nlohmann::json> stockTakes;
  bool isLoading = false;
  std::optional<std::string> error;
  bool hasMore = true;
  int currentPage = 1;  // the page the next load asks for

  bool operator==(const StockTakesState&) const = default;
};

class StockTakesNotifier : public SafeStateNotifier<StockTakesState> {
 public:
  static constexpr int kPageSize = 20;
  // What a load asks for: a page of takes with the filters.
  using Source = std::function<async::Task<std::vector<nlohmann::json>>(StockTakesQuery)>;

  explicit StockTakesNotifier(std::shared_ptr<WarehouseRepository> repository);
  explicit StockTakesNotifier(Source source);

  // The next page, or with `refresh` the first page in place of the list. Never fails: a failure is kept
  // in `error`. Only the latest load's answer reaches the state; a load that is no refresh is skipped while
  // another runs.
  async::Task<void> loadStockTakes(bool refresh = false);
  async::Task<void> refresh() { return loadStockTakes(true); }
  async::Task<void> applyFilters(StockTakeFilters filters);
  // Drops every listed take whose `id` reads as this one; nothing is asked of the server.
  void removeLocally(std::int64_t id);
  const StockTakeFilters& filters() const { return filters_; }

  static StockTakesQuery queryFor(const StockTakeFilters& filters, int page);

 private:
  std::shared_ptr<StockTakesNotifier> self();

  Source source_;
  StockTakeFilters filters_;
  int loads_ = 0;
};

// Lives as long as the program; made anew, with empty filters and list, for every business.
inline const state::StateNotifierProvider stockTakesProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::make_shared<StockTakesNotifier>(ref.read(warehouseRepositoryProvider));
    },
    {.name = "stockTakes"}};

// The take being counted, and its lines; none and empty at start and for every business.
inline const state::StateProvider currentStockTakeProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return std::optional<nlohmann::json>{};
    },
    {.name = "currentStockTake"}};
inline const state::StateProvider stockTakeItemsProvider{
    [](state::Ref& ref) {
      ref.watch(tenantEpochProvider);
      return StockTakeLines{};
    },
    {.name = "stockTakeItems"}};

// Makes the take current with the lines of its `items`.
void setCurrentStockTake(state::Container& container, nlohmann::json take);
// No take current, no lines.
void clearCurrentStockTake(state::Container& container);
// The current take's `id`, none when no take is current.
std::optional<std::int64_t> currentStockTakeId(state::Container& container);
// After a count whose outcome is not known: reads the takes again as the list reads them (its filters, its
// first page) and, when take `id` is still the current take of the same business once read, puts the counts
// the server holds for its lines onto the current lines; a line the server shows uncounted (or a take the
// list no longer holds) stays as it is.
async::Task<void> rereadCurrentStockTake(state::Container* container, std::int64_t id);
// Marks the current line `itemId` counted at `counted` and publishes the list anew; false when no current
// line has that id.
bool applyCountToCurrentLines(state::Container& container, std::int64_t itemId, double counted);
