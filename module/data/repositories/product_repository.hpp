#pragma once
// The catalogue's products on the server under /api/products/, with the local store as the offline copy.
//
//  - `getProductsPage`: one page from the server when online, stored on the device best effort; offline,
//    or when the server cannot be read, the same page from the device's copy (same filters, order and
//    paging). Products created on the device and not yet synced (negative ids) come first on page 1.
//  - The warehouse view: a product's stock and selling unit as those of one warehouse, from the device's
//    stock lines.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/product_price_list.hpp"
#include "data/models/catalogue/product_pack_size.hpp"
#include "data/models/catalogue/product_variant.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/repositories/base_repository.hpp"
#include "data/services/api_response.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/offline_store_service.hpp"
#include "sql/written_rows.hpp"

struct ProductsTableData;
class DecodedProducts;

namespace async {
class Worker;
}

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
  // The device's whole catalogue for the filters of the query (paging ignored), read and decoded in one
  // pass off the UI thread: the products created on the device first, then the others in the query's
  // order. None when the device holds no product (of the category, when one is given).
  async::Task<std::optional<std::vector<Product>>> getCachedCatalogue(ProductPageQuery query);
  // The same products, shared with what the repository keeps of its last reads: no copy is made.
  async::Task<std::optional<std::vector<std::shared_ptr<const Product>>>> getSharedCachedCatalogue(ProductPageQuery query);
  // The start of the same catalogue for a query without search or category: its first `count` products
  // by name in plain character order (the till's grid order), the same filters and stock applied, read
  // and decoded alone so that the till shows them while the whole catalogue is read. Empty when the
  // device holds none.
  async::Task<std::vector<std::shared_ptr<const Product>>> getCachedCatalogueStart(ProductPageQuery query, std::int64_t count);
  // A mark of the device's products and stock lines, which the catalogue reads are made of: the same
  // mark later means that nothing of them was written since.
  async::Task<sql::WriteMark> getCachedCatalogueMark();
  // The device's active categories by display order, then name.
  async::Task<std::vector<Category>> getCachedActiveCategories();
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

  // Product writes. A payload is a JSON object in the keys of `Product`. Create and update go to the
  // server when online; offline, or when the server is out of reach, the product is written to the local
  // store and the write queued for the sync service under one idempotency key (the same key the online
  // attempt carried). A refusal by the server fails with its message and queues nothing.
  //
  // The created product: the server's, or the local one with a temporary negative id. Sent, or queued, under
  // `key` (the caller's `newProductKey()`, held for the retries of the same product; a new one when empty).
  async::Task<Product> createProduct(nlohmann::json payload, std::string key = {});
  // As `createProduct`, with image files given by their paths; the first is the main image.
  async::Task<Product> createProductWithImages(nlohmann::json payload, std::vector<std::string> imageFiles,
                                               std::string key = {});
  // "create_product_" and the magnitude of a fresh temporary id.
  static std::string newProductKey();
  // The updated product; an `image` of null clears the image. Sent under `key` (a new one when empty).
  async::Task<Product> updateProduct(std::int64_t id, nlohmann::json payload, std::string key = {});
  // The deletes and the duplicate are decisions on the server only, each under its shared key (pressed again
  // after a lost answer, it is a retry of the first press); a failure whose outcome is unknown leaves the
  // device online.
  // True when the server answered 204 (the local row goes too); false for any other success.
  async::Task<bool> deleteProduct(std::int64_t id);
  // True when the server answered 200 or 204 (the local row goes too).
  async::Task<bool> permanentlyDeleteProduct(std::int64_t id);
  // The server's copy of the product (not stored locally).
  async::Task<Product> duplicateProduct(std::int64_t id);

  // Units of measurement: online, or queued in the outbox when offline or out of reach. A unit created
  // offline keeps a temporary negative id; its edits fold into the pending create, and a delete before it
  // syncs drops the create. Every successful write announces a lookups change. Each goes under the key its
  // caller holds for it (a form's `WriteKey`, a screen's decision), on the online attempt and on the queued
  // write; an empty key fails before anything is sent.
  async::Task<UnitOfMeasurement> createUnit(nlohmann::json data, std::string key);
  async::Task<UnitOfMeasurement> updateUnit(std::int64_t id, nlohmann::json data, std::string key);
  async::Task<bool> deleteUnit(std::int64_t id, std::string key);
  // A notice after every unit or category write, to any number of listeners (lists and forms reload).
  static async::Broadcast<std::monostate>& lookupsChanged();
  // Asks the server for the standard units, as a decision under its shared key; false offline or on any
  // failure (never fails).
  async::Task<bool> initializeDefaultUnits();
  // Categories, on the server only; a failure whose outcome is unknown leaves the device online. A create
  // goes under the key its form holds (an empty key fails before anything is sent); a change under the
  // form's key, or with none as a decision under the shared key of its body (the active switch); a delete
  // as a decision.
  async::Task<Category> createCategory(nlohmann::json data, std::string key);
  async::Task<Category> updateCategory(std::int64_t id, nlohmann::json data, std::optional<std::string> key);
  // True when the server answered 204 (the local category goes too).
  async::Task<bool> deleteCategory(std::int64_t id);

  // Server-only product calls.
  async::Task<ProductVariant> createVariant(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<ProductVariant> updateVariant(std::int64_t id, nlohmann::json data);
  // True when the server answered 204.
  async::Task<bool> deleteVariant(std::int64_t id);
  // Replaces the product's pack sizes under the caller's key; the updated product, stored locally best effort.
  // Online only, as is the unit change: a failure whose outcome is unknown leaves the device online.
  async::Task<Product> savePackSizes(std::int64_t productId, std::vector<ProductPackSize> packSizes, std::string key);
  // Counts the product's stock in another unit (`perOldUnit` of the new unit in one of the old one), as a
  // decision under its shared key.
  async::Task<Product> changeStockUnit(std::int64_t productId, std::int64_t unitId, double perOldUnit,
                                       std::optional<double> sellingPrice = std::nullopt);
  // The server's result object (counts and errors) of importing the rows (a JSON list).
  async::Task<nlohmann::json> bulkImportProducts(nlohmann::json rows, std::optional<std::int64_t> warehouseId = std::nullopt);
  async::Task<nlohmann::json> uploadMraEisInitialInventory(std::int64_t registerId);
  async::Task<nlohmann::json> refreshMraEisProductStatus(std::int64_t productId, std::int64_t registerId);

  // "before" for the ordering text: "selling_price", "stock_quantity", "reorder_point", "created_at" or
  // "name", with "-" in front for descending; ties, and any other text, by name A to Z.
  using Ordering = std::function<bool(const Product&, const Product&)>;
  static Ordering productOrdering(std::optional<std::string> ordering);
  // Puts a page of the server's in the order the device's pages for `query` have (the server is asked for
  // none): the products created on the device first, then the others in the query's order, so that rows do
  // not move when the server's page takes the place of the device's.
  static void inDevicePageOrder(std::vector<Product>& page, const ProductPageQuery& query);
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

  // Every write goes under the key its caller holds for it (`key`: a form's first attempt, a screen's
  // decision), on the online attempt and on the queued write, so that a retry after a lost answer is the
  // same write to the server; an empty key fails before anything is sent.
  async::Task<ProductPriceList> createPriceList(nlohmann::json payload, std::string key);
  async::Task<ProductPriceList> updatePriceList(std::int64_t id, nlohmann::json payload, std::string key);
  async::Task<ProductPriceList> setDefaultPriceList(std::int64_t id, std::string key);
  async::Task<ProductPriceListItem> createPriceListItem(nlohmann::json payload, std::string key);
  async::Task<ProductPriceListItem> updatePriceListItem(std::int64_t id, nlohmann::json payload, std::string key);
  async::Task<void> deletePriceListItem(std::int64_t id, std::string key);
  // The answers of these are the server's maps, or the offline answer (`queued` true and a message).
  async::Task<nlohmann::json> bulkUpdatePriceListItems(std::int64_t priceListId, nlohmann::json changes,
                                                       std::string key);
  async::Task<nlohmann::json> applyPriceListToProducts(std::int64_t priceListId, bool applyCost, bool applySelling,
                                                       bool applyWholesale, std::vector<std::int64_t> itemIds,
                                                       bool onlyCurrent, std::string key);
  async::Task<nlohmann::json> seedPriceListFromCatalogue(std::int64_t priceListId, bool overwriteExisting, std::string key);
  async::Task<nlohmann::json> applyPriceListItemToProduct(std::int64_t id, bool applyCost, bool applySelling,
                                                          bool applyWholesale, std::string key);
  // A pricing rule over entries of one list (all of them when `itemIds` is empty). After a time-out of
  // the online attempt it fails with `PriceAdjustmentOutcomeUnknown` and queues nothing.
  async::Task<nlohmann::json> adjustPriceListPrices(std::int64_t priceListId, bool applyImmediately,
                                                    std::optional<double> costAdjustmentPercent,
                                                    std::vector<std::int64_t> itemIds,
                                                    std::optional<double> markupPercent, bool preserveMargin,
                                                    std::optional<std::string> reason, std::string scope,
                                                    std::optional<double> sellingAdjustmentPercent,
                                                    std::optional<double> targetMarginPercent, bool taxableOnly,
                                                    std::string key);

 private:
  // The payload as it is sent or queued: server images as storage paths, local files unchanged, a null
  // image dropped unless `allowImageClear`.
  static nlohmann::json _prepareProductPayload(nlohmann::json payload, bool allowImageClear = false);
  // The files as the payload's main image, gallery and `_image_file_paths`, for the sync service to send.
  static nlohmann::json _withOfflineImageFiles(nlohmann::json payload, const std::vector<std::string>& imageFiles);
  // The payload read as a product under `id`, stamped with the write's time `at`.
  static Product _productFromLocalPayload(nlohmann::json payload, std::int64_t id, Timestamp at);
  // The answer's product, read again from the server when it has an id (the answer's own when that fails).
  async::Task<Product> _productFromResponse(nlohmann::json body);
  // The offline forms of create (under the write's number `stamp`) and update, each queued under the key
  // its online attempt went with, in the business the write began in.
  async::Task<Product> _queueOfflineProductCreate(const BusinessScope& scope, nlohmann::json payload, std::int64_t stamp,
                                                  std::string key, std::vector<std::string> imageFiles = {});
  async::Task<Product> _queueOfflineProductUpdate(const BusinessScope& scope, std::int64_t id, nlohmann::json payload,
                                                  std::string key);
  // The queue row and the local product in one transaction of the scope's database.
  async::Task<void> persistQueuedProduct(const BusinessScope& scope, nlohmann::json row, Product product);
  // The product stored locally (best effort), handed back.
  async::Task<Product> storeBestEffort(Product product);
  // DELETE of the product's path + `action`: true, with the local row gone, on any success (2xx).
  async::Task<bool> deleteOnServer(std::int64_t id, std::string action);
  async::Task<Product> sendProductCreate(nlohmann::json payload, std::vector<std::string> imageFiles, std::string key,
                                         const char* failureMessage, bool withStatus);

  // Online only, sent as a shared decision named by its body: fails with `offlineMessage` offline (or when the
  // request never left the device) and as unknown when its answer was lost; the copy of the answer's object
  // when its status is one of `accepted`, else fails with `failureMessage`. `receiveTimeout`: a longer wait
  // for the answer than the usual one. `counts`: the counts of which the answer of an import holds at least one
  // (`importSummaryBody`).
  async::Task<nlohmann::json> serverResultCall(std::string offlineMessage, std::string path, nlohmann::json body,
                                               std::vector<int> accepted, std::string failureMessage,
                                               std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt,
                                               std::vector<std::string> counts = {});

  // Unit writes.
  static UnitOfMeasurement _unitFromResponse(const nlohmann::json& body);
  // The waiting create of a unit made offline under that temporary id, in the outbox of the scope's business.
  async::Task<std::optional<OfflineMutation>> _pendingUnitCreate(const BusinessScope& scope, std::int64_t id);
  async::Task<UnitOfMeasurement> _locallyEditedUnit(std::int64_t id, const nlohmann::json& data);
  // The offline forms of the unit writes, in the business each write began in.
  async::Task<UnitOfMeasurement> queueCreate(const BusinessScope& scope, nlohmann::json data, std::string key);
  async::Task<UnitOfMeasurement> queueUpdate(const BusinessScope& scope, std::int64_t id, nlohmann::json data,
                                             std::string key);
  async::Task<bool> queueDelete(const BusinessScope& scope, std::int64_t id, std::string key);
  // Stores `unit` (or removes the unit when none) and queues the unit write, in one transaction of the
  // scope's file (queued_write.hpp).
  async::Task<void> queueUnitWrite(const BusinessScope& scope, OfflineStoreService::Request request, std::int64_t id,
                                   std::optional<UnitOfMeasurement> unit);
  async::Task<void> storeUnit(UnitOfMeasurement unit);
  // The unit of a write's answer when its status is `expected`, stored locally and announced.
  async::Task<UnitOfMeasurement> storeUnitAnswer(ApiResponse answer, int expected, const char* failureMessage);
  static void _lookupsDidChange();
  // The category of a write's answer when its status is `expected`, stored locally and announced.
  async::Task<Category> storeCategoryAnswer(ApiResponse answer, int expected, const char* failureMessage);

  struct LocalCatalogue {
    // The products made on the device first, in the store's order, then the others in the query's order.
    std::vector<std::shared_ptr<const Product>> products;
    std::size_t pendingCount = 0;  // how many lead `products`
  };
  // The products with the query's stock lines, filters and order.
  static LocalCatalogue arrangeLocalCatalogue(std::vector<std::shared_ptr<const Product>> products,
                                              const std::vector<nlohmann::json>& stockedLines,
                                              const std::vector<nlohmann::json>& warehouseLines, const ProductPageQuery& query);
  async::Task<std::optional<LocalCatalogue>> localCatalogue(ProductPageQuery query);
  // The rows' products (some of the query's rows) with the query's stock lines, filters and order, made on a
  // decoding worker.
  async::Task<LocalCatalogue> catalogueOfRows(std::vector<ProductsTableData> rows, ProductPageQuery query);
  // Makes the products on a decoding worker, keeping what it decoded anew in the given store (`keeping` may
  // be left doing that while the products are arranged).
  using ProductsMaker = std::function<std::vector<std::shared_ptr<const Product>>(DecodedProducts&, std::jthread& keeping)>;
  async::Task<LocalCatalogue> catalogueOf(ProductsMaker make, ProductPageQuery query);
  async::Task<std::optional<ProductPage>> localProductsPage(ProductPageQuery query);
  async::Task<void> cacheProductsBestEffort(std::vector<Product> products);
  async::Task<std::vector<Product>> pendingProductsBestEffort();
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
    std::string key = {};   // the caller's
    BusinessScope scope = {};  // captured before the first attempt
  };
  // The server's answer, or none when the write is to be queued (offline, or out of reach).
  async::Task<std::optional<nlohmann::json>> sendPriceListWrite(PriceListWrite& write);
  // Queues the write with the cache's change (`cache`, best effort) in one transaction of the business the
  // write began in (queued_write.hpp).
  async::Task<void> queuePriceListWrite(const PriceListWrite& write, std::string entityId,
                                        std::function<async::Task<void>()> cache = {});
  // The server's answer as an object; else the write queued without a cache change, and `queuedReply`.
  async::Task<nlohmann::json> answerOrQueued(PriceListWrite& write, std::string entityId, nlohmann::json queuedReply);
  // The record the device makes of a queued write from `local`, kept in the cache by `keep` with the write.
  template <typename Record>
  async::Task<Record> queuedPriceListRecord(const PriceListWrite& write, std::int64_t id, const nlohmann::json& local,
                                            async::Task<void> (*keep)(const Record&));
  // Decode and order the device's products, made on first use. Two, taken in turn, so that two reads
  // started together (the catalogue's page and the till's whole list) decode side by side.
  std::array<std::shared_ptr<async::Worker>, 2> decoders_;
  std::size_t nextDecoder_ = 0;
  std::shared_ptr<DecodedProducts> decoded_;  // what the last reads decoded, made on first use
};
