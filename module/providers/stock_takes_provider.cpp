/*
 * Holds the filtered, paged list of stock takes and the lines of the take being counted. Raw JSON
 * passes through tolerant readers that turn a missing or malformed field into a default value.
 * StockTakesNotifier loads pages through its source and numbers its loads, so that only the newest
 * answer reaches the state. The free functions work on two further providers, the current take and
 * its lines, which are set and cleared together; rereadCurrentStockTake carries counts from the
 * refreshed list into those lines.
 */
#include "providers/stock_takes_provider.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "state/container.hpp"
#include "data/services/failure_text.hpp"

namespace {

using json = nlohmann::json;

// The text form of a value that is no number: a text as it is, anything else as JSON.
std::string textForm(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

}  // namespace

// Reads a whole number from a number or a text, giving 0 for whatever cannot be read. The number
// 12.7 is cut to 12, but a text must be a whole number from end to end: "+12" gives 12 and "12.5"
// gives 0.
std::int64_t stockTakeInt(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
  if (value.is_number_float()) {
    const double number = std::trunc(value.get<double>());
    // The limit lies just under the largest 64-bit integer, about 9.22e18; casting a double beyond
    // that range is undefined behaviour.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
    return static_cast<std::int64_t>(number);
  }
  const std::string text = trimText(textForm(value));
  std::int64_t parsed = 0;
  const char* begin = text.data();
  // std::from_chars does not accept a leading plus sign, so it is stepped over.
  if (!text.empty() && text.front() == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || begin == end) return 0;
  return parsed;
}

double stockTakeDouble(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return value.get<double>();
  const std::string text = trimText(textForm(value));
  double parsed = 0;
  const char* begin = text.data();
  if (!text.empty() && text.front() == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, text.data() + text.size(), parsed);
  // std::from_chars also reads "inf" and "nan" as numbers, hence the check for a finite result.
  if (error != std::errc() || end != text.data() + text.size() || begin == end || !std::isfinite(parsed)) return 0;
  return parsed;
}

// The result refers into `map`, which must outlive it. A missing key, or a `map` that is no
// object, gives one shared null, so calls need no check of their own.
const json& stockTakeField(const json& map, const char* key) {
  static const json none;
  if (!map.is_object()) return none;
  const auto found = map.find(key);
  return found == map.end() ? none : *found;
}

// A number is accepted as text, so a SKU sent as 15 reads "15"; null, an object or an array gives
// the fallback.
std::string stockTakeText(const json& map, const char* key, const std::string& fallback) {
  const json& value = stockTakeField(map, key);
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number() || value.is_boolean()) return value.dump();
  return fallback;
}

bool isCountableStatus(const std::string& status) {
  return status == "in_progress" || status == "counting" || status == "reviewing";
}

StockTakeCountItem StockTakeCountItem::fromJson(const json& line) {
  StockTakeCountItem item;
  item.id = stockTakeInt(stockTakeField(line, "id"));
  item.productName = stockTakeText(line, "product_name");
  item.productSku = stockTakeText(line, "product_sku");
  if (const json& batch = stockTakeField(line, "batch_number"); batch.is_string()) item.batchNumber = batch.get<std::string>();
  item.systemQuantity = stockTakeDouble(stockTakeField(line, "system_quantity"));
  item.countedQuantity = stockTakeDouble(stockTakeField(line, "counted_quantity"));
  const json& counted = stockTakeField(line, "is_counted");
  // Only a real JSON true counts; 1 or "true" leaves the line uncounted.
  item.isCounted = counted.is_boolean() && counted.get<bool>();
  if (const json& notes = stockTakeField(line, "notes"); notes.is_string()) item.notes = notes.get<std::string>();
  item.searchKey = lowerText(item.productName);
  // The null character keeps a search from matching across the two fields: "Tea" with SKU "A1" is
  // not found by "teaa1".
  item.searchKey += '\0';
  item.searchKey += lowerText(item.productSku);
  return item;
}

// An uncounted line has no variance, whatever its quantities. The tolerance absorbs rounding: 10
// against 10.0005 is no difference, 10 against 9.5 is one.
bool StockTakeCountItem::hasVariance() const {
  return isCounted && std::fabs(countedQuantity - systemQuantity) > 0.001;
}

// Builds the lines and one joined search text side by side. Elements that are no objects are
// skipped in both, so ends[i] always belongs to items[i].
StockTakeLines parseStockTakeItems(const json& items) {
  StockTakeLines lines;
  if (!items.is_array()) return lines;
  auto keys = std::make_shared<StockTakeSearchKeys>();
  keys->ends.reserve(items.size());
  lines.items.reserve(items.size());
  for (const auto& element : items) {
    if (!element.is_object()) continue;
    auto line = std::make_shared<StockTakeCountItem>(StockTakeCountItem::fromJson(element));
    keys->text += line->searchKey;
    // The end is noted before the separator is added: a first key of 6 characters ends at 6, the
    // next starts at 7 and, with 7 characters, ends at 14.
    keys->ends.push_back(keys->text.size());
    keys->text += '\0';
    lines.items.push_back(std::move(line));
  }
  lines.searchKeys = std::move(keys);
  return lines;
}

// ---- filters ----

bool StockTakeFilters::isActive() const {
  return !search.empty() || status || takeType || warehouseId || period || withDifferencesOnly;
}

StockTakeFilters StockTakeFilters::copyWith(const StockTakeFiltersChange& change) const {
  StockTakeFilters next = *this;
  if (change.search) next.search = *change.search;
  if (change.status) next.status = *change.status;
  if (change.takeType) next.takeType = *change.takeType;
  if (change.warehouseId) next.warehouseId = *change.warehouseId;
  if (change.period) next.period = *change.period;
  // The test is whether a value was given, so a given false switches the filter off.
  if (change.withDifferencesOnly) next.withDifferencesOnly = *change.withDifferencesOnly;
  return next;
}

// ---- the list ----

StockTakesNotifier::StockTakesNotifier(std::shared_ptr<WarehouseRepository> repository)
    : StockTakesNotifier(Source([repository = std::move(repository)](StockTakesQuery query) {
        return repository->getStockTakes(std::move(query));
      })) {}

StockTakesNotifier::StockTakesNotifier(Source source) : SafeStateNotifier(StockTakesState{}), source_(std::move(source)) {}

// Needs the notifier to be owned by a shared pointer already.
std::shared_ptr<StockTakesNotifier> StockTakesNotifier::self() {
  return std::static_pointer_cast<StockTakesNotifier>(shared_from_this());
}

StockTakesQuery StockTakesNotifier::queryFor(const StockTakeFilters& filters, int page) {
  StockTakesQuery query;
  query.page = page;
  query.status = filters.status;
  query.warehouseId = filters.warehouseId;
  query.takeType = filters.takeType;
  // An empty search is left out of the query instead of being sent as a text to match.
  if (!filters.search.empty()) query.search = filters.search;
  if (filters.period) {
    // The time of day is dropped from both bounds, so a period picked at 14:30 asks from local
    // midnight.
    query.startDate = localMidnight(filters.period->first);
    query.endDate = localMidnight(filters.period->second);
  }
  query.differencesOnly = filters.withDifferencesOnly;
  return query;
}

// Loads the next page, or starts over from page 1 on `refresh`. A plain call is skipped while a
// load runs or after the last page; a refresh gets past both, as it resets hasMore first.
async::Task<void> StockTakesNotifier::loadStockTakes(bool refresh) {
  // Keeps the notifier alive until the load ends, even if its provider lets go of it during the
  // await.
  auto keep = self();
  if (state().isLoading && !refresh) co_return;
  if (refresh) {
    auto emptied = state();
    emptied.stockTakes.clear();
    emptied.currentPage = 1;
    emptied.hasMore = true;
    setState(std::move(emptied));
  }
  if (!state().hasMore) co_return;
  auto loading = state();
  loading.isLoading = true;
  setState(std::move(loading));
  // Each load takes a number. If load 1 is waiting when a refresh takes 2, the answer to 1 finds 1
  // != 2 and is dropped, leaving isLoading for load 2 to clear.
  const int load = ++loads_;
  std::vector<json> answer;
  std::optional<std::string> failure;
  try {
    answer = co_await source_(queryFor(filters_, state().currentPage));
  } catch (const std::exception& error) {
    failure = failureText(error);
  } catch (...) {
    failure = "An unknown error occurred";
  }
  if (load != loads_) co_return;
  // The state is read again after the await, because removeLocally may have changed the list
  // meanwhile.
  auto next = state();
  next.isLoading = false;
  // A failure leaves currentPage and hasMore as they were, so the next call asks for the same page
  // again.
  if (failure) {
    next.error = std::move(failure);
    setState(std::move(next));
    co_return;
  }
  // A full page means more may follow. When the total is an exact multiple of kPageSize, one
  // further load comes back empty and ends the paging.
  next.hasMore = answer.size() == static_cast<std::size_t>(kPageSize);
  if (refresh) {
    next.stockTakes = std::move(answer);
  } else {
    next.stockTakes.insert(next.stockTakes.end(), std::make_move_iterator(answer.begin()), std::make_move_iterator(answer.end()));
  }
  next.currentPage += 1;
  next.error.reset();
  setState(std::move(next));
}

async::Task<void> StockTakesNotifier::applyFilters(StockTakeFilters filters) {
  // Must be set before the load, which builds its query from filters_. The refresh also overrides
  // a load still running under the old filters.
  filters_ = std::move(filters);
  return loadStockTakes(true);
}

void StockTakesNotifier::removeLocally(std::int64_t id) {
  auto next = state();
  std::erase_if(next.stockTakes, [id](const json& take) { return stockTakeInt(stockTakeField(take, "id")) == id; });
  // Sets the state only when a row was removed, so an unknown id notifies nobody.
  if (next.stockTakes.size() != state().stockTakes.size()) setState(std::move(next));
}

// ---- the take being counted ----

void setCurrentStockTake(state::Container& container, json take) {
  // The lines are parsed before `take` is moved into its provider, since the move would leave
  // nothing to parse.
  StockTakeLines lines = parseStockTakeItems(stockTakeField(take, "items"));
  container.read(currentStockTakeProvider.notifier()).setState(std::optional<json>(std::move(take)));
  container.read(stockTakeItemsProvider.notifier()).setState(std::move(lines));
}

void clearCurrentStockTake(state::Container& container) {
  container.read(currentStockTakeProvider.notifier()).setState(std::optional<json>{});
  container.read(stockTakeItemsProvider.notifier()).setState(StockTakeLines{});
}

std::optional<std::int64_t> currentStockTakeId(state::Container& container) {
  const auto& take = container.read(currentStockTakeProvider);
  if (!take) return std::nullopt;
  // A take without a readable id gives 0, which differs from none, the answer when no take is
  // being counted.
  return stockTakeInt(stockTakeField(*take, "id"));
}

// Refreshes the list and copies the server's counts for take `id` onto the current lines. Only
// rows in the refreshed list are searched, so a take that is not among them leaves the lines
// alone. The container must outlive the await.
async::Task<void> rereadCurrentStockTake(state::Container* container, std::int64_t id) {
  // Remembered before the await, to notice a business switch that happens during it.
  const std::int64_t epoch = container->read(tenantEpochProvider);
  co_await container->read(stockTakesProvider.notifier()).refresh();
  // Another business, or another take, meanwhile: the lines shown are not this take's.
  if (container->read(tenantEpochProvider) != epoch || currentStockTakeId(*container) != id) co_return;
  for (const json& take : container->read(stockTakesProvider).stockTakes) {
    if (stockTakeInt(stockTakeField(take, "id")) != id) continue;
    // The counts the server holds go onto the lines; a line it shows uncounted keeps what the device holds
    // (a count may still wait in the sync queue).
    StockTakeLines lines = container->read(stockTakeItemsProvider);
    bool changed = false;
    for (const auto& held : parseStockTakeItems(stockTakeField(take, "items")).items) {
      if (!held || !held->isCounted) continue;
      for (const auto& line : lines.items) {
        if (!line || line->id != held->id) continue;
        // The copied StockTakeLines shares its line objects with the stored state, so this writes
        // in place. The joined search keys stay valid because the name and SKU do not change.
        line->countedQuantity = held->countedQuantity;
        line->isCounted = true;
        line->notes = held->notes;
        changed = true;
      }
    }
    if (changed) container->read(stockTakeItemsProvider.notifier()).setState(std::move(lines));
    co_return;
  }
}

// Records a count on the lines in memory only. Returns false and leaves the state unset when no
// line has `itemId`, for example after another take was opened.
bool applyCountToCurrentLines(state::Container& container, std::int64_t itemId, double counted) {
  StockTakeLines lines = container.read(stockTakeItemsProvider);
  bool found = false;
  for (const auto& line : lines.items) {
    if (!line || line->id != itemId) continue;
    line->countedQuantity = counted;
    line->isCounted = true;
    found = true;
  }
  if (found) container.read(stockTakeItemsProvider.notifier()).setState(std::move(lines));
  return found;
}
