// Product, unit, category, variant and other catalogue writes of `ProductRepository`.

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "data/repositories/product_repository.hpp"

namespace {
[[noreturn]] void notBuiltYet() { throw std::runtime_error("not built yet"); }
}  // namespace

async::Broadcast<std::monostate>& ProductRepository::lookupsChanged() {
  static async::Broadcast<std::monostate> notices;
  return notices;
}

async::Task<Product> ProductRepository::createProduct(nlohmann::json) { notBuiltYet(); co_return Product{}; }
async::Task<Product> ProductRepository::createProductWithImages(nlohmann::json, std::vector<std::string>) { notBuiltYet(); co_return Product{}; }
async::Task<Product> ProductRepository::updateProduct(std::int64_t, nlohmann::json) { notBuiltYet(); co_return Product{}; }
async::Task<bool> ProductRepository::deleteProduct(std::int64_t) { notBuiltYet(); co_return false; }
async::Task<bool> ProductRepository::permanentlyDeleteProduct(std::int64_t) { notBuiltYet(); co_return false; }
async::Task<Product> ProductRepository::duplicateProduct(std::int64_t) { notBuiltYet(); co_return Product{}; }
async::Task<UnitOfMeasurement> ProductRepository::createUnit(nlohmann::json) { notBuiltYet(); co_return UnitOfMeasurement{}; }
async::Task<UnitOfMeasurement> ProductRepository::updateUnit(std::int64_t, nlohmann::json) { notBuiltYet(); co_return UnitOfMeasurement{}; }
async::Task<bool> ProductRepository::deleteUnit(std::int64_t) { notBuiltYet(); co_return false; }
async::Task<bool> ProductRepository::initializeDefaultUnits() { co_return false; }
async::Task<Category> ProductRepository::createCategory(nlohmann::json) { notBuiltYet(); co_return Category{}; }
async::Task<Category> ProductRepository::updateCategory(std::int64_t, nlohmann::json) { notBuiltYet(); co_return Category{}; }
async::Task<bool> ProductRepository::deleteCategory(std::int64_t) { notBuiltYet(); co_return false; }
async::Task<ProductVariant> ProductRepository::createVariant(nlohmann::json) { notBuiltYet(); co_return ProductVariant{}; }
async::Task<ProductVariant> ProductRepository::updateVariant(std::int64_t, nlohmann::json) { notBuiltYet(); co_return ProductVariant{}; }
async::Task<bool> ProductRepository::deleteVariant(std::int64_t) { notBuiltYet(); co_return false; }
async::Task<Product> ProductRepository::savePackSizes(std::int64_t, std::vector<ProductPackSize>) { notBuiltYet(); co_return Product{}; }
async::Task<Product> ProductRepository::changeStockUnit(std::int64_t, std::int64_t, double, std::optional<double>) { notBuiltYet(); co_return Product{}; }
async::Task<nlohmann::json> ProductRepository::bulkImportProducts(nlohmann::json, std::optional<std::int64_t>) { notBuiltYet(); co_return nlohmann::json{}; }
async::Task<nlohmann::json> ProductRepository::uploadMraEisInitialInventory(std::int64_t) { notBuiltYet(); co_return nlohmann::json{}; }
async::Task<nlohmann::json> ProductRepository::refreshMraEisProductStatus(std::int64_t, std::int64_t) { notBuiltYet(); co_return nlohmann::json{}; }
