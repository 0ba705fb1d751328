#pragma once
// What the dashboards show of stock: the products low on stock. Online the server decides which; without
// it (offline, an error answer, an answer it cannot read) the device's active tracked products at or under
// the larger of their low-stock threshold and reorder point, lowest stock first.

#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/repositories/base_repository.hpp"

class DashboardRepository : public BaseRepository {
 public:
  static constexpr const char* kLowStockPath = "/api/products/low-stock/";

  using BaseRepository::BaseRepository;

  // Only a failure of the local database reaches the caller.
  async::Task<std::vector<Product>> getLowStockProducts();
  async::Task<std::vector<Product>> _getCachedLowStockProducts();
  // The offline rule over products in memory.
  static std::vector<Product> _deriveCachedLowStockProducts(std::vector<Product> products);
};
