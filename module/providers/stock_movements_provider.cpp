/*
 * Keeps the paged history of stock movements and turns its filters into repository queries. The
 * paging itself runs in the base class, whose load is served by fetchPage and fetchCachedPage;
 * both build their query the same way, so cached and server rows answer the same question. Each
 * filter setter changes a copy of the state and hands it to reloadWith, which empties the list and
 * starts a refresh.
 */
#include "providers/stock_movements_provider.hpp"

#include "async/log.hpp"
#include "data/local/stock/local_stock.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"

namespace {

template <typename T>
void take(std::optional<T>& field, Given<T> change) {
  // The test is on `given`, not on the value, so an explicit none clears the field: with warehouse
  // 5 set, given(nullopt) leaves none, while a default Given leaves 5.
  if (change.given) field = std::move(change.value);
}

}  // namespace

StockMovementsState StockMovementsState::copyWith(Changes changes) const {
  StockMovementsState next = *this;
  if (changes.movements) next.movements = std::move(*changes.movements);
  if (changes.isLoading) next.isLoading = *changes.isLoading;
  take(next.error, std::move(changes.error));
  if (changes.hasMore) next.hasMore = *changes.hasMore;
  if (changes.currentPage) next.currentPage = *changes.currentPage;
  take(next.warehouseId, std::move(changes.warehouseId));
  take(next.movementType, std::move(changes.movementType));
  take(next.startDate, std::move(changes.startDate));
  take(next.endDate, std::move(changes.endDate));
  return next;
}

StockMovementsNotifier::StockMovementsNotifier(std::shared_ptr<WarehouseRepository> repository)
    : PagedListNotifier(&StockMovementsState::movements, {.pageSize = kPageSize, .clearErrorOnStart = false, .cachedFirst = true}),
      repository_(std::move(repository)) {}

namespace {

// Reads the filters passed in and not the notifier's current state, so a filter changed while a
// page is loading cannot mix into that page's query.
StockMovementsQuery movementsQuery(int page, const StockMovementsState& filters) {
  StockMovementsQuery query;
  query.page = page;
  query.pageSize = StockMovementsNotifier::kPageSize;
  query.warehouseId = filters.warehouseId;
  query.movementType = filters.movementType;
  query.startDate = filters.startDate;
  query.endDate = filters.endDate;
  return query;
}

}  // namespace

async::Task<void> StockMovementsNotifier::loadMovements(bool refresh) { co_await load(refresh); }

async::Task<std::vector<StockMovement>> StockMovementsNotifier::fetchPage(int page, StockMovementsState filters) {
  // The local copy keeps the repository alive across the await, and nothing after it touches the
  // notifier.
  auto repository = repository_;
  // Newest first, as the device's page the list showed first (the request names no order).
  std::vector<StockMovement> rows = co_await repository->getStockMovements(movementsQuery(page, filters));
  inMovementListOrder(rows);
  co_return rows;
}

async::Task<std::vector<StockMovement>> StockMovementsNotifier::fetchCachedPage(int page, StockMovementsState filters) {
  auto repository = repository_;
  co_return co_await repository->getCachedStockMovements(movementsQuery(page, filters));
}

async::Task<void> StockMovementsNotifier::refresh() { co_await loadMovements(true); }

// The new filters must be in the state before the load starts, since the state is where they are
// kept. The old rows belong to the old filters and go at once, with paging back at page 1.
void StockMovementsNotifier::reloadWith(StockMovementsState next) {
  next.movements.clear();
  next.currentPage = 1;
  next.hasMore = true;
  setState(std::move(next));
  async::spawn(loadMovements(true), "stock movement reload");
}

void StockMovementsNotifier::filterByWarehouse(std::optional<std::int64_t> warehouseId) {
  auto next = state();
  next.warehouseId = warehouseId;
  reloadWith(std::move(next));
}

void StockMovementsNotifier::filterByMovementType(std::optional<std::string> movementType) {
  auto next = state();
  next.movementType = std::move(movementType);
  reloadWith(std::move(next));
}

void StockMovementsNotifier::filterByDateRange(std::optional<Timestamp> startDate, std::optional<Timestamp> endDate) {
  auto next = state();
  // Both bounds are replaced together, so a none for either one removes that bound.
  next.startDate = startDate;
  next.endDate = endDate;
  reloadWith(std::move(next));
}

void StockMovementsNotifier::clearFilters() {
  auto next = state();
  next.warehouseId.reset();
  next.movementType.reset();
  next.startDate.reset();
  next.endDate.reset();
  reloadWith(std::move(next));
}

const state::StateNotifierProvider<StockMovementsNotifier> stockMovementsProvider{
    [](state::Ref& ref) {
      // Ties the notifier to the current business: a new epoch builds a new one, so rows and
      // filters do not carry over.
      ref.watch(tenantEpochProvider);
      return std::make_shared<StockMovementsNotifier>(ref.read(warehouseRepositoryProvider));
    },
    {.name = "stockMovements"}};
