#pragma once
// The one state holder of the product list (`productsProvider`, the back office) and of the till's
// catalogue (`posProductsProvider`). Both are rebuilt for every business (the tenant epoch).
//
// List mode loads pages of 20 with the filters: the device's page first, then the server's; the newest
// load wins (`_loadGeneration`), and change notices of products, categories and stock merge into at most
// one in-place reload every 2 seconds.
//
// Terminal mode (`loadForTerminal`) holds the whole catalogue of one warehouse. An empty till first shows
// the device's first products by name (`kTerminalFirstPage`, `isLoading` and `hasMore` set while the rest
// is read); then the device's whole copy is read and decoded in one pass off the UI thread and published in
// one state change, then the server's is read in the background. Changed-stock events patch the stock of the listed products from the device's stock
// lines, a sale subtracts the sold quantities at once, and change notices re-read the device's copy at
// most every 20 seconds (the server at most every 600 seconds). No cap on the number of products. A
// notice re-reads the device's copy only when its products or stock lines were written since the list
// was read from it: a notice of something the list already holds (a download that brought nothing new,
// or stored its rows before the read began) reads nothing again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "async/coordination.hpp"
#include "async/loop.hpp"
#include "async/stream.hpp"
#include "async/task.hpp"

namespace async {
class Worker;
}
#include "data/models/pos/cart_item.hpp"
#include "data/repositories/catalogue_lookups_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "providers/last_write.hpp"
#include "providers/products_state.hpp"
#include "providers/safe_state_notifier.hpp"

// Reads every page through `reader` (page number, page size 100) and keeps each product once, at its
// first position with its last copy's data; products without an id follow in the order met. Stops at an
// empty page, at a page that adds nothing new, or when no next page is announced, the page held fewer
// than 50 products and the count is reached (or not given). `maxPages` none reads without a cap.
using ProductPageReader = std::function<async::Task<ProductPage>(int page, int pageSize)>;
async::Task<std::vector<Product>> _fetchAllProductPages(ProductPageReader reader, std::optional<int> maxPages = 200);

class ProductsNotifier : public SafeStateNotifier<ProductsState> {
 public:
  static constexpr int kPageSize = 20;
  static constexpr const char* kWatchedTypes = "product category stock";
  static constexpr async::Duration kListRefreshSpacing = std::chrono::seconds(2);
  // A search reads the device's copy at once and asks the server only once typing has paused this long.
  static constexpr async::Duration kSearchServerDelay = std::chrono::milliseconds(250);
  static constexpr async::Duration kTerminalRefreshSpacing = std::chrono::seconds(20);
  static constexpr async::Duration kStockPatchQuiet = std::chrono::seconds(2);
  static constexpr async::Duration kServerRefreshSpacing = std::chrono::seconds(600);
  static constexpr std::size_t kWrapOffThreadFrom = 2000;
  // More products than the till's grid shows at once on a large screen.
  static constexpr std::int64_t kTerminalFirstPage = 60;

  ProductsNotifier(std::shared_ptr<ProductRepository> repository, std::function<void()> refreshPeer,
                   bool loadProductsInitially = true);
  ~ProductsNotifier() override;

  // ---- list mode ----
  async::Task<void> loadProducts(bool refresh = false);
  async::Task<void> refresh();
  async::Task<void> refreshFromCache();
  async::Task<void> refreshInPlace();
  async::Task<void> loadCategories();
  async::Task<void> loadUnits();

  // Each sets its filter, restarts at page 1 and starts the reload without waiting for it. A search shows
  // the device's matches at once and asks the server after `kSearchServerDelay` unless a newer load began.
  void searchProducts(const std::string& text);
  void filterByCategory(std::optional<std::int64_t> categoryId);
  void toggleShowOnlyActive(std::optional<bool> value);
  void filterByPriceRange(std::optional<double> minPrice, std::optional<double> maxPrice);
  void filterByStockStatus(std::optional<std::string> status);
  void showWarehouse(std::optional<std::int64_t> warehouseId);
  void clearFilters();

  // The whole active catalogue for pickers, from the server's pages of 100; the state is left alone.
  async::Task<std::vector<Product>> loadAllProductsForSelection();

  // ---- writes: the list is patched at once; failures land in `error` ----
  async::Task<std::optional<Product>> createProduct(nlohmann::json data);
  // Also passes the failure on to its caller. Sent under `key` (a new one when empty).
  async::Task<std::optional<Product>> createProductWithImages(nlohmann::json data, std::vector<std::string> imageFiles,
                                                              std::string key = {});
  async::Task<std::optional<Product>> duplicateProduct(std::int64_t id);
  // Sent under `key` (a new one when empty).
  async::Task<std::optional<Product>> updateProduct(std::int64_t id, nlohmann::json data, std::string key = {});
  async::Task<bool> deleteProduct(std::int64_t id);
  async::Task<bool> permanentlyDeleteProduct(std::int64_t id);
  // Unit writes under the key the caller holds for them; after a failure `lastWriteFailure` is what failed,
  // for the caller to settle its key by (a refusal, or an outcome that is not known).
  async::Task<std::optional<UnitOfMeasurement>> createUnit(nlohmann::json data, std::string key);
  async::Task<std::optional<UnitOfMeasurement>> updateUnit(std::int64_t id, nlohmann::json data, std::string key);
  async::Task<bool> deleteUnit(std::int64_t id, std::string key);
  // Category writes: a create under its form's key, a change under the form's key or (none) as a decision.
  async::Task<std::optional<Category>> createCategory(nlohmann::json data, std::string key);
  async::Task<std::optional<Category>> updateCategory(std::int64_t id, nlohmann::json data, std::optional<std::string> key);
  async::Task<bool> deleteCategory(std::int64_t id);
  // A variant create under its form's key (none: one shared by its path and body).
  async::Task<std::optional<ProductVariant>> createVariant(nlohmann::json data, std::optional<std::string> key = std::nullopt);
  async::Task<std::optional<ProductVariant>> updateVariant(std::int64_t id, nlohmann::json data);
  async::Task<bool> deleteVariant(std::int64_t id);
  // Why the last product, unit, category or variant write failed ("" after a success). The state's
  // `error` is shared with the loads, and one that lands between the failure and its reader clears it.
  std::string lastWriteError() const { return _lastWrite.errorOr(""); }
  const LastWrite& lastWrite() const { return _lastWrite; }
  // The failure of the last product, unit, category or variant write (none after a success): whether its
  // outcome is unknown.
  std::exception_ptr lastWriteFailure() const { return _lastWrite.failure(); }
  // Whether the last write failed with an outcome that is not known (its answer lost: it may have been made).
  bool lastWriteOutcomeUnknown() const;
  // What to tell of the last write's failure: "it may have been recorded" when its outcome is unknown, else
  // its reason (`fallback` when it has none).
  std::string lastWriteFailureText(const char* fallback) const;

  // ---- terminal mode ----
  void loadForTerminal(std::optional<std::int64_t> warehouseId);
  async::Task<void> refreshTerminalFromCache();
  // Completes once the till's list holds the whole catalogue and no longer its first page (at once when it
  // does, and when the load ends otherwise): a scan or search that must see every product waits here.
  async::Task<void> untilWhole();
  bool whole() const { return !_filling.has_value(); }
  async::Task<void> findOnServer(std::string text);
  async::Task<void> applyStockChange(std::set<std::int64_t> productIds);
  // After a write of this device changed the stock of `productIds`: a whole till list that shows one
  // warehouse's stock has those products patched; a list of totals, filtered by a warehouse's stock or
  // still filling is read again from the device; a till not loaded yet is left alone (its load reads the
  // device's copy).
  async::Task<void> refreshTerminalStockFromCache(std::set<std::int64_t> productIds);
  void applyTerminalSaleStockChange(const std::vector<CartItem>& lines);
  static Product _copyProductWithStock(const Product& product, double stock);
  // The list and count after `updated` came back for product `id`: in place of every listed copy, first
  // when it was not listed, or removed when it no longer matches the active filter.
  static ProductsState::Change _placeUpdatedProduct(const ProductsState& state, std::int64_t id, const Product& updated);

  bool terminalMode() const { return _terminalMode; }
  bool ready() const { return _ready; }

 protected:
  void dispose() override;

 private:
  void change(ProductsState::Change change) { setState(state().copyWith(std::move(change))); }
  void setFilters(ProductsState::Change change, async::Duration serverDelay = async::Duration::zero());
  async::Task<void> loadPage(bool refresh, async::Duration serverDelay);
  ProductPageQuery cachedQuery(int page, int pageSize) const;
  async::Task<void> initialLoad(bool withProducts);
  void _scheduleSyncRefresh();
  async::Task<void> _reloadLookupsFromCache();
  // A product write: `isLoading` while it runs, the failure's text in `error`.
  async::Task<std::optional<Product>> productWrite(std::function<async::Task<Product>()> call,
                                                   std::function<void(const Product&)> onSuccess);
  async::Task<bool> productDelete(std::function<async::Task<bool>()> call, std::int64_t id, const char* refused);
  // A unit, category or variant write: the answer, or none with the failure's text in `error`; after a
  // success the units or the categories reload.
  enum class LookupReload { none, units, categories };
  template <typename T>
  async::Task<std::optional<T>> lookupWrite(std::function<async::Task<T>()> call, LookupReload reload);
  LastWrite _lastWrite;
  void putFirst(const Product& product);
  void runPeerRefresh();
  // `products` without those deleted since `mark` (the size of `_deletedIds` when a load began): a load's
  // answer may have been read before a deletion that landed while it was on its way.
  ProductList withoutDeletedSince(ProductList products, std::size_t mark) const;
  async::Task<void> _loadAllForTerminal(bool fromChangeHint = false);
  async::Task<void> _refreshAllTerminalProductsFromServer(std::optional<std::int64_t> categoryId,
                                                           std::optional<std::string> search,
                                                           std::optional<bool> isActive,
                                                           std::optional<std::int64_t> warehouseId);
  // What the till's list was read with: the filters, and the mark of the device's catalogue taken before
  // the read.
  struct TerminalFilters {
    std::optional<std::int64_t> categoryId;
    std::optional<std::string> search;
    std::optional<bool> isActive;
    std::optional<std::int64_t> warehouseId;
    std::optional<std::int64_t> inWarehouseId;
    bool operator==(const TerminalFilters&) const = default;
  };
  struct DeviceRead {
    TerminalFilters filters;
    sql::WriteMark mark;
  };
  TerminalFilters terminalFilters() const;
  // The till's catalogue from the device in one pass; empty when the device holds none.
  struct WholeCache {
    std::vector<std::shared_ptr<const Product>> products;
    DeviceRead read;
  };
  async::Task<WholeCache> readWholeCache(std::optional<std::int64_t> categoryId, std::optional<std::string> search,
                                         std::optional<bool> isActive, std::optional<std::int64_t> warehouseId);
  // After a change notice: the device's copy again, unless the list holds it as it stands.
  async::Task<void> reloadTerminalAfterNotice();
  // The server's whole catalogue in the background, when `fromChangeHint` is false or the last was long ago.
  void refreshTerminalFromServerIfDue(bool fromChangeHint, const TerminalFilters& filters);
  async::Task<std::vector<Product>> readWholeServer(std::optional<std::int64_t> categoryId, std::optional<std::string> search,
                                                    std::optional<bool> isActive, std::optional<std::int64_t> warehouseId);
  // The list of a whole catalogue (products or shared products), made off the UI thread when it is large.
  template <typename Entry>
  async::Task<ProductList> listOf(std::vector<Entry> products);
  void publishWholeList(ProductList products);
  // The device's first products while the till is empty, unless a newer load began.
  async::Task<void> showFirstPage(int generation, std::optional<bool> isActive, std::optional<std::int64_t> warehouseId);
  void endFill();
  // Ends the wait of `untilWhole` when the terminal load of `generation` ends and no newer one began.
  struct FillEnd {
    ProductsNotifier* notifier;
    int generation;
    ~FillEnd();
  };

  std::shared_ptr<ProductRepository> _repository;
  CatalogueLookupsRepository lookups_;
  std::function<void()> _refreshPeer;
  bool _terminalMode;
  bool _ready = false;
  int _loadGeneration = 0;
  std::vector<std::int64_t> _deletedIds;  // every product this list deleted, in order
  async::ScopedTimer _syncRefreshTimer;
  std::optional<async::TimePoint> _lastSyncRefreshAt;
  std::optional<async::TimePoint> _lastStockPatchAt;
  std::optional<async::TimePoint> _lastServerRefreshAt;
  async::Subscription notices_;
  async::Subscription stockChanges_;
  async::Subscription lookupsChanges_;
  std::shared_ptr<async::Worker> wrapper_;  // makes the lists of whole catalogues, made on first use
  std::optional<async::Completer<>> _filling;  // while the till shows its first page only
  std::optional<DeviceRead> _listRead;  // while the till's whole list is the device's copy as read then
  async::Lifetime lifetime_;
};
