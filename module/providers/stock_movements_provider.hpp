#pragma once
// The paged history of stock movements with its filters. The movements screen starts the first load and
// asks for each further page; every page shows the device's cached movements first (under the same
// filters, dates included) and then the server's. A filter change or refresh during a load drops
// the older load's answer.
//
//   co_await ref.read(stockMovementsProvider.notifier()).loadMovements();
//   ref.read(stockMovementsProvider.notifier()).filterByMovementType(std::string("sale"));

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "providers/paged_list_notifier.hpp"
#include "state/provider.hpp"

// A field of `copyWith` that tells "not given" (kept) from an explicit none (cleared).
template <typename T>
struct Given {
  bool given = false;
  std::optional<T> value = std::nullopt;
};
template <typename T>
Given<T> given(std::optional<T> value) {
  return {true, std::move(value)};
}

struct StockMovementsState {
  std::vector<StockMovement> movements = {};
  bool isLoading = false;
  std::optional<std::string> error = {};
  bool hasMore = true;
  int currentPage = 1;  // the next page to load
  std::optional<std::int64_t> warehouseId = {};
  std::optional<std::string> movementType = {};  // a movement type's wire value
  std::optional<Timestamp> startDate = {};
  std::optional<Timestamp> endDate = {};

  struct Changes {
    std::optional<std::vector<StockMovement>> movements = std::nullopt;
    std::optional<bool> isLoading = std::nullopt;
    Given<std::string> error = {};
    std::optional<bool> hasMore = std::nullopt;
    std::optional<int> currentPage = std::nullopt;
    Given<std::int64_t> warehouseId = {};
    Given<std::string> movementType = {};
    Given<Timestamp> startDate = {};
    Given<Timestamp> endDate = {};
  };
  StockMovementsState copyWith(Changes changes) const;

  bool operator==(const StockMovementsState&) const = default;
};

class StockMovementsNotifier : public PagedListNotifier<StockMovementsState, StockMovement> {
 public:
  static constexpr int kPageSize = 20;

  explicit StockMovementsNotifier(std::shared_ptr<WarehouseRepository> repository);

  // The next page, or page 1 on `refresh`.
  async::Task<void> loadMovements(bool refresh = false);
  async::Task<void> refresh();
  // Set the filter, empty the list and start a refresh without waiting.
  void filterByWarehouse(std::optional<std::int64_t> warehouseId);
  void filterByMovementType(std::optional<std::string> movementType);
  void filterByDateRange(std::optional<Timestamp> startDate, std::optional<Timestamp> endDate);
  void clearFilters();

 protected:
  async::Task<std::vector<StockMovement>> fetchPage(int page, StockMovementsState filters) override;
  async::Task<std::vector<StockMovement>> fetchCachedPage(int page, StockMovementsState filters) override;

 private:
  void reloadWith(StockMovementsState next);

  std::shared_ptr<WarehouseRepository> repository_;
};

// Kept while the program runs, built anew for every business; it starts no load by itself.
extern const state::StateNotifierProvider<StockMovementsNotifier> stockMovementsProvider;
