#pragma once
// The catalogue's products on the server under /api/products/, with the local store as the offline copy.
//
//  - `getProductsPage`: one page from the server when online, stored on the device best effort; offline,
//    or when the server cannot be read, the same page from the device's copy (same filters, order and
//    paging). Products created on the device and not yet synced (negative ids) come first on page 1.
//  - The warehouse view: a product's stock and selling unit as those of one warehouse, from the device's
//    stock lines.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "async/task.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/product_price_list.hpp"
#include "data/models/catalogue/product_variant.hpp"
#include "data/repositories/base_repository.hpp"

// The filters, order and paging of a page of products.
struct ProductPageQuery {
  int page = 1;
  int pageSize = 20;
  std::optional<std::string> search = std::nullopt;
  std::optional<std::int64_t> categoryId = std::nullopt;
  std::optional<bool> isActive = std::nullopt;
  std::optional<bool> isSellable = std::nullopt;
  std::optional<double> minPrice = std::nullopt;  // server only
  std::optional<double> maxPrice = std::nullopt;  // server only
  std::optional<std::string> stockStatus = std::nullopt;  // "low", "low_stock", "out", "out_of_stock", "in", "in_stock"
  std::optional<std::int64_t> warehouseId = std::nullopt;  // stock and selling unit of this warehouse
  std::optional<std::int64_t> inWarehouseId = std::nullopt;  // only products stocked there
  bool purchasePriority = false;  // low stock first, then the lowest stock
  std::optional<std::string> ordering = std::nullopt;  // "selling_price", "-created_at", ...
};

using ProductPage = PaginatedApiResponse<Product>;
using PriceListPage = PaginatedApiResponse<ProductPriceList>;
using PriceListItemPage = PaginatedApiResponse<ProductPriceListItem>;

// A price adjustment whose request may have reached the server, but whose answer never came: it is not
// queued, since sending it again would apply a relative change twice.
class PriceAdjustmentOutcomeUnknown : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ProductRepository : public BaseRepository {
 public:
  static constexpr const char* kProductsPath = "/api/products/";

  using BaseRepository::BaseRepository;

  // The page from the server, or from the device's copy (see above). Fails with the failure's message only
  // when the device holds no product (of the category, when one is given).
  async::Task<ProductPage> getProductsPage(ProductPageQuery query);
  // The page from the device's copy, without a sellable filter, purchase priority or price range; none
  // when the device holds no product (of the category, when one is given).
  async::Task<std::optional<ProductPage>> getCachedProductsPage(ProductPageQuery query);
  // Whether the device holds at least one active product.
  async::Task<bool> hasCachedProducts();
  // The products in the same order, each in the warehouse view of that warehouse from the device's stock
  // lines; products without an id unchanged.
  async::Task<std::vector<Product>> withCachedWarehouseStock(std::vector<Product> products, std::int64_t warehouseId);

  // One product: the device's copy when it has one (unless `forceRefresh`), else the server's, stored on
  // the device; when the server cannot be read, the device's copy again.
  async::Task<Product> getProduct(std::int64_t id, bool forceRefresh = false);
  // The first page of active products of that size (online with the device's new products in front).
  async::Task<std::vector<Product>> getProducts(int count, std::optional<std::string> search = std::nullopt,
                                                std::optional<std::string> ordering = std::nullopt);
  // The server's first product with that barcode, or none; offline, or when the server is out of reach,
  // the device's product with exactly that barcode.
  async::Task<std::optional<Product>> getProductByBarcode(std::string barcode);
  // The variants of one product, or all of them.
  async::Task<std::vector<ProductVariant>> getVariants(std::optional<std::int64_t> productId = std::nullopt);
  // Every active product, once per id in the order first seen, read in pages of 500 by name.
  async::Task<std::vector<Product>> getInventoryPickerProducts(std::optional<std::int64_t> warehouseId = std::nullopt,
                                                               bool requireWarehouseStockRecord = false);
  // The products that imported rows are matched against: the device's active products, else (online) up
  // to 50 pages of 200 from the server.
  async::Task<std::vector<Product>> catalogForMatching();
  // The categories holding sellable products; offline (or out of reach), from the device's copy.
  async::Task<std::vector<Category>> getSellingCategories();
  // The catalogue dashboard's figures from the server, or computed from the device's copy.
  async::Task<nlohmann::json> getProductDashboardStats();
  async::Task<nlohmann::json> getCachedProductDashboardStats();
  // Low-stock products from the server; offline or on any failure, derived from the device's copy.
  async::Task<std::vector<Product>> getLowStockProducts();
  // One product's analytics over 30 days.
  async::Task<nlohmann::json> getProductDetailAnalytics(std::int64_t id);

  // "before" for the ordering text: "selling_price", "stock_quantity", "reorder_point", "created_at" or
  // "name", with "-" in front for descending; ties, and any other text, by name A to Z.
  using Ordering = std::function<bool(const Product&, const Product&)>;
  static Ordering productOrdering(std::optional<std::string> ordering);
  // The query of the server read.
  static nlohmann::json productQueryParams(const ProductPageQuery& query);

  // ---- price lists (product_price_lists.cpp) ----
  //
  // Reads come from the server when online and from the device's copy (price_list_cache.hpp) otherwise,
  // or when the server is out of reach; any other failure fails with its message. Writes are sent with
  // their idempotency key; when the device is offline or the server is out of reach they are queued in
  // the outbox under that same key and applied to the device's copy at once. A required status that the
  // answer lacks fails the write with its fixed message; a refusal fails with the server's message.
  static constexpr const char* kPriceListsPath = "/api/products/price-lists/";
  static constexpr const char* kPriceListItemsPath = "/api/products/price-list-items/";
  static constexpr const char* kPriceListEntityType = "product_price_list";
  static constexpr const char* kPriceListItemEntityType = "product_price_list_item";

  // The active price lists, page 1 of 100.
  async::Task<PriceListPage> getPriceListsPage();
  // One page of price entries; `isActive`, `priceListId`, `search` and `source` filter when given.
  async::Task<PriceListItemPage> getPriceListItemsPage(std::optional<bool> isActive, int page, int pageSize,
                                                       std::optional<std::int64_t> priceListId = std::nullopt,
                                                       std::string search = {}, std::string source = {});

  async::Task<ProductPriceList> createPriceList(nlohmann::json payload);
  async::Task<ProductPriceList> updatePriceList(std::int64_t id, nlohmann::json payload);
  async::Task<ProductPriceList> setDefaultPriceList(std::int64_t id);
  async::Task<ProductPriceListItem> createPriceListItem(nlohmann::json payload);
  async::Task<ProductPriceListItem> updatePriceListItem(std::int64_t id, nlohmann::json payload);
  async::Task<void> deletePriceListItem(std::int64_t id);
  // The answers of these are the server's maps, or the offline answer (`queued` true and a message).
  async::Task<nlohmann::json> bulkUpdatePriceListItems(std::int64_t priceListId, nlohmann::json changes);
  async::Task<nlohmann::json> applyPriceListToProducts(std::int64_t priceListId, bool applyCost, bool applySelling,
                                                       bool applyWholesale, std::vector<std::int64_t> itemIds,
                                                       bool onlyCurrent);
  async::Task<nlohmann::json> seedPriceListFromCatalogue(std::int64_t priceListId, bool overwriteExisting);
  async::Task<nlohmann::json> applyPriceListItemToProduct(std::int64_t id, bool applyCost, bool applySelling,
                                                          bool applyWholesale);
  // A pricing rule over entries of one list (all of them when `itemIds` is empty). After a time-out of
  // the online attempt it fails with `PriceAdjustmentOutcomeUnknown` and queues nothing.
  async::Task<nlohmann::json> adjustPriceListPrices(std::int64_t priceListId, bool applyImmediately,
                                                    std::optional<double> costAdjustmentPercent,
                                                    std::vector<std::int64_t> itemIds,
                                                    std::optional<double> markupPercent, bool preserveMargin,
                                                    std::optional<std::string> reason, std::string scope,
                                                    std::optional<double> sellingAdjustmentPercent,
                                                    std::optional<double> targetMarginPercent, bool taxableOnly);

 private:
  async::Task<std::optional<ProductPage>> localProductsPage(ProductPageQuery query);
  async::Task<void> cacheProductsBestEffort(std::vector<Product> products);
  async::Task<std::vector<Product>> pendingProductsBestEffort();
  async::Task<std::vector<Product>> _deriveLowStock();
  async::Task<std::optional<Product>> cachedProductByBarcode(std::string barcode);
  async::Task<std::vector<Category>> cachedActiveCategories();

  // One price-list write as it is sent and, when it cannot be, queued.
  struct PriceListWrite {
    std::string method;
    std::string path;
    nlohmann::json body = nullptr;  // null for none
    std::string entityType = {};
    std::string operation = {};
    std::optional<int> requiredStatus = std::nullopt;
    const char* statusMessage = "";
    bool relative = false;  // sending it twice changes more than once
    std::string key = {};   // made before the first attempt
  };
  // The server's answer, or none when the write is to be queued (offline, or out of reach).
  async::Task<std::optional<nlohmann::json>> sendPriceListWrite(PriceListWrite& write);
  async::Task<void> queuePriceListWrite(const PriceListWrite& write, std::string entityId);
};
