#include "providers/stock_movements_provider.hpp"

#include "async/log.hpp"
#include "providers/auth_provider.hpp"
#include "providers/inventory_providers.hpp"

namespace {

template <typename T>
void take(std::optional<T>& field, Given<T> change) {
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
    : SafeStateNotifier(StockMovementsState{}), repository_(std::move(repository)) {}

std::shared_ptr<StockMovementsNotifier> StockMovementsNotifier::self() {
  return std::static_pointer_cast<StockMovementsNotifier>(shared_from_this());
}

async::Task<void> StockMovementsNotifier::loadMovements(bool refresh) {
  auto keep = self();
  if (state().isLoading && !refresh) co_return;
  const int page = refresh ? 1 : state().currentPage;
  const std::vector<StockMovement> base = refresh || page == 1 ? std::vector<StockMovement>{} : state().movements;
  if (!refresh && !state().hasMore) co_return;
  const bool showCached = !(refresh && !state().movements.empty());
  StockMovementsState::Changes loading;
  loading.isLoading = true;
  setState(state().copyWith(std::move(loading)));
  const int request = ++requests_;
  StockMovementsQuery query;
  query.page = page;
  query.pageSize = kPageSize;
  query.warehouseId = state().warehouseId;
  query.movementType = state().movementType;
  query.startDate = state().startDate;
  query.endDate = state().endDate;
  auto publish = [&](std::vector<StockMovement> rows, bool stillLoading) {
    StockMovementsState::Changes next;
    next.hasMore = rows.size() == static_cast<std::size_t>(kPageSize);
    std::vector<StockMovement> all = base;
    all.insert(all.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    next.movements = std::move(all);
    next.isLoading = stillLoading;
    next.currentPage = page + 1;
    next.error = given<std::string>(std::nullopt);
    setState(state().copyWith(std::move(next)));
  };
  std::exception_ptr failure;
  try {
    if (showCached) {
      auto cached = co_await repository_->getCachedStockMovements(query);
      if (!current(request)) co_return;
      if (!cached.empty()) publish(std::move(cached), true);
    }
    auto rows = co_await repository_->getStockMovements(query);
    if (!current(request)) co_return;
    publish(std::move(rows), false);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!current(request)) co_return;
  StockMovementsState::Changes failed;
  failed.isLoading = false;
  failed.error = given<std::string>(async::describe(failure));
  setState(state().copyWith(std::move(failed)));
}

async::Task<void> StockMovementsNotifier::refresh() { co_await loadMovements(true); }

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
      ref.watch(tenantEpochProvider);
      return std::make_shared<StockMovementsNotifier>(ref.read(warehouseRepositoryProvider));
    },
    {.name = "stockMovements"}};
