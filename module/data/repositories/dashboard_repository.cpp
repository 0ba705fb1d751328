#include "data/repositories/dashboard_repository.hpp"

#include <algorithm>
#include <optional>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"

using json = nlohmann::json;

namespace {

// The products of a 200 answer: a list, or the list under "results"; none when the answer holds no such
// list ({"detail": ...}, a text) or an element that is no product.
std::optional<std::vector<Product>> productsOfAnswer(const json& body) {
  const json* list = nullptr;
  if (body.is_array()) {
    list = &body;
  } else if (body.is_object() && body.contains("results") && body["results"].is_array()) {
    list = &body["results"];
  } else {
    return std::nullopt;
  }
  std::vector<Product> products;
  for (const auto& element : *list) {
    if (!element.is_object()) return std::nullopt;
    products.push_back(Product::fromJson(element));
  }
  return products;
}

}  // namespace

async::Task<std::vector<Product>> DashboardRepository::getLowStockProducts() {
  if (co_await isOnline()) {
    std::optional<std::vector<Product>> answered;
    try {
      ApiCall call;
      call.options.acceptStatus = [](int status) { return status != 401; };
      const ApiResponse answer = co_await apiService.get(kLowStockPath, std::move(call));
      if (answer.status == 200) answered = productsOfAnswer(answer.data);
    } catch (...) {
      // Any failure of the server's list gives the list derived from the device's copy.
    }
    if (answered) co_return std::move(*answered);
  }
  co_return co_await _getCachedLowStockProducts();
}

async::Task<std::vector<Product>> DashboardRepository::_getCachedLowStockProducts() {
  std::vector<Product> products;
  for (const auto& row : co_await localDb.area<LocalCatalogue>().getLowStockProductModels()) products.push_back(Product::fromJson(row));
  co_return products;
}

std::vector<Product> DashboardRepository::_deriveCachedLowStockProducts(std::vector<Product> products) {
  std::erase_if(products, [](const Product& product) {
    return !product.isActive || !product.trackInventory ||
           product.stockQuantity > std::max(product.lowStockThreshold, product.reorderPoint);
  });
  std::stable_sort(products.begin(), products.end(), [](const Product& a, const Product& b) { return a.stockQuantity < b.stockQuantity; });
  return products;
}
