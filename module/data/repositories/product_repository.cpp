#include "data/repositories/product_repository.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/parallel_runs.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/dashboard_repository.hpp"
#include "data/repositories/catalogue_lookups_repository.hpp"
#include "data/repositories/decoded_products.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/sync_pull.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "async/worker.hpp"
#include "sql/errors.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using SharedProduct = std::shared_ptr<const Product>;

std::int64_t pageCount(std::int64_t count, int pageSize) {
  const std::int64_t size = std::max(pageSize, 1);
  return std::clamp<std::int64_t>((count + size - 1) / size, 1, 9999);
}

// Names lower-cased in plain character order, then ids (a missing id counting as 0).
bool byName(const Product& a, const Product& b) {
  const std::string left = lowerText(a.name);
  const std::string right = lowerText(b.name);
  if (left != right) return left < right;
  return a.id.value_or(0) < b.id.value_or(0);
}

// The positions `at` of the products `product(index)` gives in the order of `byName`, each name lower-cased
// once instead of at every comparison.
template <typename Of>
void sortByName(const Of& product, std::vector<std::size_t>& at) {
  struct Key {
    std::string name;
    std::int64_t id;
    std::size_t at;
  };
  std::vector<Key> keys;
  keys.reserve(at.size());
  for (const std::size_t index : at) keys.push_back({lowerText(product(index).name), product(index).id.value_or(0), index});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.id < b.id;
  });
  for (std::size_t k = 0; k < keys.size(); ++k) at[k] = keys[k].at;
}

// The positions of the `count` products `product(index)` gives in the order of the device's pages for
// `query`: the products created on the device first, in the order given, then the others in the query's
// order. Sets `pendingCount` to how many lead.
template <typename Of>
std::vector<std::size_t> pageOrder(std::size_t count, const Of& product, const ProductPageQuery& query, std::size_t& pendingCount) {
  std::vector<std::size_t> order;
  std::vector<std::size_t> listed;
  order.reserve(count);
  listed.reserve(count);
  for (std::size_t at = 0; at < count; ++at) (product(at).id.value_or(0) < 0 ? order : listed).push_back(at);
  pendingCount = order.size();
  if (query.purchasePriority) {
    std::stable_sort(listed.begin(), listed.end(), [&product](std::size_t left, std::size_t right) {
      const Product& a = product(left);
      const Product& b = product(right);
      const bool lowA = a.isLowStockValue();
      const bool lowB = b.isLowStockValue();
      if (lowA != lowB) return lowA;
      if (a.stockQuantity != b.stockQuantity) return a.stockQuantity < b.stockQuantity;
      return byName(a, b);
    });
  } else if (trimText(query.ordering.value_or("")).empty()) {
    sortByName(product, listed);
  } else {
    const auto ordering = ProductRepository::productOrdering(query.ordering);
    std::stable_sort(listed.begin(), listed.end(), [&product, &ordering](std::size_t left, std::size_t right) {
      return ordering(product(left), product(right));
    });
  }
  order.insert(order.end(), listed.begin(), listed.end());
  return order;
}

bool contains(const std::string& text, const std::string& needle) { return lowerText(text).find(needle) != std::string::npos; }

// The page's filters that do not depend on the warehouse lines, in the order the local page applies them.
bool matchesFilters(const Product& product, const ProductPageQuery& query) {
  if (query.categoryId && (!product.category || product.category->id != query.categoryId)) return false;
  if (query.isActive && product.isActive != *query.isActive) return false;
  if (query.isSellable && product.isSellable != *query.isSellable) return false;
  const std::string status = query.stockStatus.value_or("");
  if (status == "low" || status == "low_stock") {
    if (!(product.isLowStockValue() || !(product.stockQuantity > product.reorderPoint))) return false;
  } else if (status == "out" || status == "out_of_stock") {
    if (!(product.trackInventory && product.stockQuantity < 0.0005)) return false;
  } else if (status == "in" || status == "in_stock") {
    if (!(product.stockQuantity > 0)) return false;
  }
  if (query.search && !query.search->empty()) {
    const std::string needle = lowerText(*query.search);
    const bool found = contains(product.name, needle) || contains(product.description, needle) ||
                       contains(product.shortDescription, needle) || contains(product.sku, needle) ||
                       contains(product.barcode, needle) ||
                       std::any_of(product.barcodes.begin(), product.barcodes.end(),
                                   [&needle](const std::string& code) { return contains(code, needle); });
    if (!found) return false;
  }
  return true;
}

// A stock line of the device as the warehouse view reads it.
struct StockLine {
  std::optional<std::int64_t> productId;
  std::optional<std::int64_t> warehouseId;
  double onHand = 0;
  std::optional<std::int64_t> unitId;
  std::string unitName;
  std::string unitSymbol;
  std::string unitCategory = "packaging";
  double factor = 1;  // 1 when the line has no counting unit

  static StockLine fromMap(const json& map) {
    const JsonFields fields(map);
    StockLine line;
    line.productId = fields.foreignKey("product");
    if (!line.productId) line.productId = fields.foreignKey("product_id");
    line.warehouseId = fields.foreignKey("warehouse");
    if (!line.warehouseId) line.warehouseId = fields.foreignKey("warehouse_id");
    line.onHand = fields.number("quantity_on_hand");
    if (const json* unit = fields.find("counting_unit"); unit && unit->is_object()) {
      const JsonFields counting(*unit);
      line.unitId = counting.optInteger("id");
      line.unitName = trimText(counting.text("name"));
      line.unitSymbol = counting.text("symbol");
      line.unitCategory = counting.text("category", "packaging");
      const double factor = counting.number("factor", 1);
      line.factor = factor > 0 ? factor : 1;
    }
    return line;
  }

  bool counts() const { return !unitName.empty() && factor != 1; }
};

// A product's stock in one warehouse: its own lines there, all its lines, and the last counting line there.
struct WarehouseStock {
  double here = 0;
  double total = 0;
  std::optional<StockLine> counting;

  void add(const StockLine& line, std::int64_t warehouseId) {
    total += line.onHand;
    if (line.warehouseId != warehouseId) return;
    here += line.onHand;
    if (line.counts()) counting = line;
  }

  // The warehouse's quantity, or the product's own stock when no line anywhere has any.
  double quantityFor(const Product& product) const {
    if (!(here > 0) && !(total > 0) && product.stockQuantity > 0) return product.stockQuantity;
    return here;
  }
};

// The selling unit of a counting line: none without a named counting unit or for a factor of exactly 1.
json sellUnitFromLine(const Product& product, const std::optional<StockLine>& line) {
  if (!line || !line->counts()) return nullptr;
  PackProduct packs;
  for (const auto& pack : product.packSizes) packs.packSizes.push_back(pack.packSize());
  const auto pack = PackUnits::packFor(packs, line->unitId);
  json unit = json::object();
  unit["unit_id"] = line->unitId ? json(*line->unitId) : json(nullptr);
  unit["unit_name"] = line->unitName;
  unit["unit_symbol"] = line->unitSymbol;
  unit["unit_category"] = line->unitCategory;
  unit["quantity"] = line->factor;
  unit["selling_price"] = pack && pack->sellingPrice ? *pack->sellingPrice : product.sellingPrice * line->factor;
  unit["barcode"] = pack ? pack->barcode : "";
  return unit;
}

// The product with the warehouse's quantity and selling unit; its derived values follow them.
Product withWarehouseStock(const Product& product, const json& sellUnit, double quantity) {
  json form = product.toJson();
  form["warehouse_unit"] = sellUnit;
  form["slug"] = product.slug;
  form["stock_quantity"] = quantity;
  form["created_at"] = formatIsoTimestamp(product.createdAt);
  form["updated_at"] = formatIsoTimestamp(product.updatedAt);
  form["is_low_stock"] = !(quantity > product.reorderPoint) || !(quantity > product.lowStockThreshold);
  form["is_out_of_stock"] = !(quantity > 0);
  form["inventory_value"] = quantity * product.costPrice;
  if (product.category) form["category_details"] = product.category->toJson();
  if (product.unit) form["unit_details"] = product.unit->toJson();
  if (product.weightUnit) form["weight_unit_details"] = product.weightUnit->toJson();
  if (product.dimensionUnit) form["dimension_unit_details"] = product.dimensionUnit->toJson();
  if (!product.variants.empty()) {
    json variants = json::array();
    for (const auto& variant : product.variants) variants.push_back(variant.toJson());
    form["variants"] = variants;
  }
  return Product::fromJson(form);
}

std::map<std::int64_t, WarehouseStock> stockByProduct(const std::vector<json>& lines, std::int64_t warehouseId) {
  std::map<std::int64_t, WarehouseStock> stock;
  for (const auto& map : lines) {
    const StockLine line = StockLine::fromMap(map);
    if (line.productId) stock[*line.productId].add(line, warehouseId);
  }
  return stock;
}

// The device's product maps as records; a row that cannot be read is left out.
std::vector<Product> productsOf(const std::vector<json>& maps) {
  std::vector<Product> products;
  products.reserve(maps.size());
  for (const auto& map : maps) {
    try {
      products.push_back(Product::fromJson(map));
    } catch (const JsonReadError&) {
      // An unreadable stored product is skipped; the rest of the page stands.
    }
  }
  return products;
}

}  // namespace

json ProductRepository::productQueryParams(const ProductPageQuery& query) {
  json params = json::object();
  params["page"] = query.page;
  params["page_size"] = query.pageSize;
  if (query.search && !query.search->empty()) params["search"] = *query.search;
  if (query.categoryId) params["category"] = *query.categoryId;
  // Always sent; without a filter the key goes without a value.
  params["is_active"] = query.isActive ? json(*query.isActive) : json("");
  if (query.minPrice) params["min_price"] = *query.minPrice;
  if (query.maxPrice) params["max_price"] = *query.maxPrice;
  if (query.stockStatus) params["stock_status"] = *query.stockStatus;
  if (query.warehouseId) params["warehouse"] = *query.warehouseId;
  if (query.purchasePriority) params["purchase_priority"] = true;
  if (query.ordering && !query.ordering->empty()) params["ordering"] = *query.ordering;
  if (query.inWarehouseId) params["in_warehouse"] = *query.inWarehouseId;
  if (query.isSellable) params["is_sellable"] = *query.isSellable;
  return params;
}

ProductRepository::Ordering ProductRepository::productOrdering(std::optional<std::string> ordering) {
  std::string key = trimText(ordering.value_or(""));
  const bool descending = startsWith(key, "-");
  if (descending) key.erase(0, 1);
  using Key = std::function<int(const Product&, const Product&)>;
  const auto compare = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
  Key by;
  if (key == "selling_price") by = [compare](const Product& a, const Product& b) { return compare(a.sellingPrice, b.sellingPrice); };
  else if (key == "stock_quantity") by = [compare](const Product& a, const Product& b) { return compare(a.stockQuantity, b.stockQuantity); };
  else if (key == "reorder_point") by = [compare](const Product& a, const Product& b) { return compare(a.reorderPoint, b.reorderPoint); };
  else if (key == "created_at") by = [compare](const Product& a, const Product& b) { return compare(a.createdAt, b.createdAt); };
  else if (key == "name") by = [compare](const Product& a, const Product& b) { return compare(lowerText(a.name), lowerText(b.name)); };
  if (!by) return byName;
  return [by, descending](const Product& a, const Product& b) {
    const int order = descending ? by(b, a) : by(a, b);
    return order != 0 ? order < 0 : byName(a, b);
  };
}

async::Task<std::vector<Product>> ProductRepository::pendingProductsBestEffort() {
  try {
    co_return productsOf(co_await localDb.area<::LocalCatalogue>().getPendingProducts());
  } catch (const std::exception&) {
    co_return std::vector<Product>{};
  }
}

async::Task<void> ProductRepository::cacheProductsBestEffort(std::vector<Product> products) {
  if (products.empty()) co_return;
  std::vector<json> forms;
  forms.reserve(products.size());
  for (const auto& product : products) forms.push_back(product.toJson());
  // Only SQLite's busy state is worth another try, made only while the business is still in use; the read
  // never sees this step fail.
  const BusinessScope scope = BusinessScope::capture();
  auto store = [this, &forms]() -> async::Task<void> { co_await localDb.area<::LocalCatalogue>().insertProductModels(forms); };
  auto stillCurrent = [&scope] { return scope.isCurrent(); };
  co_await pull::writeBestEffort(stillCurrent, store);
}

namespace {

// The rows into their records, in their order: `products[at]` the product decoded before
// from the same row when `decoded` holds one, else decoded anew and added to `fresh`, or none when its stored
// product cannot be read; `ids[at]` the row's id. The products decoded anew share one block of memory, made
// at once for all of them instead of one allocation each; it is freed with the last of them. The rows are
// left to the caller, to be freed together on one thread (freed here, as the threads decode, their texts
// would each wait for the reading thread's memory).
void decodeRows(std::span<ProductsTableData> rows, std::span<SharedProduct> products, std::span<std::int64_t> ids,
                const DecodedProducts& decoded, std::vector<DecodedProducts::Decoded>& fresh) {
  std::vector<std::size_t> texts(rows.size());
  std::size_t unknown = 0;
  for (std::size_t at = 0; at < rows.size(); ++at) {
    ids[at] = rows[at].id;
    texts[at] = DecodedProducts::textsOf(rows[at]);
    products[at] = decoded.find(rows[at], texts[at]);
    if (!products[at]) ++unknown;
  }
  std::shared_ptr<std::vector<Product>> block;
  if (unknown > 0) {
    block = std::make_shared<std::vector<Product>>();
    block->reserve(unknown);  // never grown past: the products stay where they are made
  }
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (!products[at]) {
      try {
        block->push_back(::LocalCatalogue::productOfRow(rows[at]));
        products[at] = SharedProduct(block, &block->back());
        fresh.push_back({.print = DecodedProducts::fingerprintOf(rows[at], texts[at]), .product = products[at]});
      } catch (const JsonReadError&) {
      }
    }
  }
}

// What a read decoded, in the rows' order: the products (none where a row cannot be read), the rows' ids,
// and what was decoded anew, in runs.
struct DecodedRows {
  std::vector<SharedProduct> products;
  std::vector<std::int64_t> ids;
  std::vector<std::vector<DecodedProducts::Decoded>> fresh;

  // Keeps what was decoded anew in `decoded` (by `keeping`, a thread of its own, for a read of several
  // runs) and gives the products that could be read. `whole`: the rows are every product on the device.
  std::vector<SharedProduct> keptIn(DecodedProducts& decoded, bool whole, std::jthread& keeping) && {
    const bool severalRuns = fresh.size() > 1;
    auto keep = [&decoded, fresh = std::move(fresh), whole, ids = std::move(ids)]() mutable {
      decoded.keep(std::move(fresh), whole, ids);
    };
    if (severalRuns) {
      keeping = std::jthread(std::move(keep));
    } else {
      keep();
    }
    std::erase(products, nullptr);
    return std::move(products);
  }
};

constexpr std::size_t kRowsPerThread = 2000;

// Each row straight into its record, in the rows' order, the rows freed once all are decoded; an unreadable
// stored product is skipped, the rest stands. A row the same as at the last read takes the product decoded
// then from `decoded`, and what is decoded anew is kept there, shared with the list. A large read is shared
// among a few threads, each decoding one run of rows into its own places of the one list; any other failure
// is passed on once every thread has ended.
DecodedRows productsOfRows(std::vector<ProductsTableData>& rows, const DecodedProducts& decoded) {
  const std::size_t count = rows.size();
  const std::size_t threads = parallelRunCount(count, kRowsPerThread);
  DecodedRows result{.products = std::vector<SharedProduct>(count), .ids = std::vector<std::int64_t>(count),
                     .fresh = std::vector<std::vector<DecodedProducts::Decoded>>(threads)};
  auto decodeRun = [&rows, &result, &decoded](std::size_t run, std::size_t first, std::size_t last) {
    result.fresh[run].reserve(last - first);
    const std::size_t size = last - first;
    decodeRows(std::span(rows).subspan(first, size), std::span(result.products).subspan(first, size),
               std::span(result.ids).subspan(first, size), decoded, result.fresh[run]);
  };
  forEachParallelRun(threads, count, decodeRun);
  std::vector<ProductsTableData>().swap(rows);
  return result;
}

// Decodes the runs of a read while it goes on: each run handed over (from any thread) is decoded by one of
// up to four threads of its own into its own places (a read of one run by `finish`). `finish` waits for every run and gives what they
// decoded in the rows' order; a failure other than an unreadable product is passed on there. Dropped
// unfinished, it decodes nothing more and waits for the runs under way.
class RowRunDecoder {
 public:
  explicit RowRunDecoder(std::shared_ptr<const DecodedProducts> decoded) : decoded_(std::move(decoded)) {}
  RowRunDecoder(const RowRunDecoder&) = delete;
  RowRunDecoder& operator=(const RowRunDecoder&) = delete;
  ~RowRunDecoder() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      next_ = runs_.size();
    }
    ready_.notify_all();
    threads_.clear();
  }

  void take(std::vector<ProductsTableData> rows) {
    std::size_t held = 0;
    {
      std::lock_guard lock(mutex_);
      runs_.emplace_back().rows = std::move(rows);
      held = runs_.size();
    }
    // A read of one run is decoded by `finish` on its own thread; from the second run on, each has a thread.
    const std::size_t wanted = held < 2 ? 0 : std::min<std::size_t>(held, std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    if (threads_.size() >= wanted) {
      ready_.notify_one();
      return;
    }
    while (threads_.size() < wanted) threads_.emplace_back([this] { work(); });
  }

  DecodedRows finish() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
    threads_.clear();  // joins them
    work();            // what no thread took
    if (failure_) std::rethrow_exception(failure_);
    DecodedRows result;
    for (Run& run : runs_) {
      result.products.insert(result.products.end(), std::make_move_iterator(run.products.begin()),
                             std::make_move_iterator(run.products.end()));
      result.ids.insert(result.ids.end(), run.ids.begin(), run.ids.end());
      result.fresh.push_back(std::move(run.fresh));
    }
    runs_.clear();  // the rows with them, all on this thread
    return result;
  }

 private:
  struct Run {
    std::vector<ProductsTableData> rows;
    std::vector<SharedProduct> products;
    std::vector<std::int64_t> ids;
    std::vector<DecodedProducts::Decoded> fresh;
  };

  void work() {
    for (;;) {
      Run* run = nullptr;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return next_ < runs_.size() || closed_; });
        if (next_ == runs_.size()) return;
        run = &runs_[next_++];  // a deque's elements stay where they are as it grows
      }
      try {
        run->products.resize(run->rows.size());
        run->ids.resize(run->rows.size());
        run->fresh.reserve(run->rows.size());
        decodeRows(run->rows, run->products, run->ids, *decoded_, run->fresh);
      } catch (...) {
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::current_exception();
      }
    }
  }

  const std::shared_ptr<const DecodedProducts> decoded_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Run> runs_;
  std::size_t next_ = 0;  // the first run no thread took yet
  bool closed_ = false;
  std::exception_ptr failure_;
  std::vector<std::jthread> threads_;  // only changed by the thread that hands runs over, then by `finish`
};

}  // namespace

// The device's products for the query, filtered and ordered, the products created on the device first.
// Pure work over what was read, so it runs off the UI thread.
ProductRepository::LocalCatalogue ProductRepository::arrangeLocalCatalogue(std::vector<SharedProduct> products,
                                                                          const std::vector<json>& stockedLines,
                                                                          const std::vector<json>& warehouseLines,
                                                                          const ProductPageQuery& query) {
  if (query.inWarehouseId) {
    std::set<std::int64_t> stocked;
    for (const auto& map : stockedLines) {
      if (const auto id = StockLine::fromMap(map).productId) stocked.insert(*id);
    }
    std::erase_if(products, [&stocked](const SharedProduct& product) {
      return !product->id || (*product->id >= 0 && !stocked.contains(*product->id));
    });
  }
  if (query.warehouseId && !warehouseLines.empty()) {
    const auto stock = stockByProduct(warehouseLines, *query.warehouseId);
    for (auto& product : products) {
      if (!product->id) continue;
      const auto found = stock.find(*product->id);
      const WarehouseStock none;
      const WarehouseStock& here = found == stock.end() ? none : found->second;
      product = std::make_shared<const Product>(
          withWarehouseStock(*product, sellUnitFromLine(*product, here.counting), here.quantityFor(*product)));
    }
  }
  std::erase_if(products, [&query](const SharedProduct& product) { return !matchesFilters(*product, query); });

  // Products created on the device lead page 1 in the store's order, as the server's pages show them. The
  // order is worked out on positions, then the shared products are put in it.
  std::size_t pendingCount = 0;
  const auto product = [&products](std::size_t at) -> const Product& { return *products[at]; };
  const std::vector<std::size_t> order = pageOrder(products.size(), product, query, pendingCount);
  std::vector<SharedProduct> arranged;
  arranged.reserve(order.size());
  for (const std::size_t at : order) arranged.push_back(std::move(products[at]));

  return {.products = std::move(arranged), .pendingCount = pendingCount};
}

void ProductRepository::inDevicePageOrder(std::vector<Product>& page, const ProductPageQuery& query) {
  std::size_t pendingCount = 0;
  const auto product = [&page](std::size_t at) -> const Product& { return page[at]; };
  const std::vector<std::size_t> order = pageOrder(page.size(), product, query, pendingCount);
  std::vector<Product> arranged;
  arranged.reserve(order.size());
  for (const std::size_t at : order) arranged.push_back(std::move(page[at]));
  page = std::move(arranged);
}

async::Task<std::optional<ProductRepository::LocalCatalogue>> ProductRepository::localCatalogue(ProductPageQuery query) {
  // The rows are decoded a run at a time while the rest are still read.
  if (!decoded_) decoded_ = std::make_shared<DecodedProducts>();
  auto runs = std::make_shared<RowRunDecoder>(decoded_);
  ::LocalCatalogue::RowRunTaker takeRun = [runs](std::vector<ProductsTableData> run) { runs->take(std::move(run)); };
  const std::size_t count = co_await localDb.area<::LocalCatalogue>().readProductRowsContaining(
      query.search.value_or(""), query.categoryId, kRowsPerThread, std::move(takeRun));
  if (count == 0 && !co_await localDb.area<::LocalCatalogue>().hasProductModels(query.categoryId)) co_return std::nullopt;
  const bool whole = query.search.value_or("").empty() && !query.categoryId;
  ProductsMaker make = [runs, whole](DecodedProducts& decoded, std::jthread& keeping) {
    return runs->finish().keptIn(decoded, whole, keeping);
  };
  co_return co_await catalogueOf(std::move(make), std::move(query));
}

async::Task<ProductRepository::LocalCatalogue> ProductRepository::catalogueOfRows(std::vector<ProductsTableData> rows,
                                                                               ProductPageQuery query) {
  auto shared = std::make_shared<std::vector<ProductsTableData>>(std::move(rows));
  ProductsMaker make = [shared](DecodedProducts& decoded, std::jthread& keeping) {
    return productsOfRows(*shared, decoded).keptIn(decoded, false, keeping);
  };
  co_return co_await catalogueOf(std::move(make), std::move(query));
}

async::Task<ProductRepository::LocalCatalogue> ProductRepository::catalogueOf(ProductsMaker make, ProductPageQuery query) {
  std::vector<json> stockedLines;
  std::vector<json> warehouseLines;
  if (query.inWarehouseId) stockedLines = co_await localDb.area<LocalStock>().getStockItemMaps(*query.inWarehouseId);
  if (query.warehouseId) warehouseLines = co_await localDb.area<LocalStock>().getStockItemMaps();
  std::shared_ptr<async::Worker>& taken = decoders_[nextDecoder_++ % decoders_.size()];
  if (!taken) taken = std::make_shared<async::Worker>("product decoding");
  const std::shared_ptr<async::Worker> decoder = taken;  // kept for the wait, whatever happens to this
  if (!decoded_) decoded_ = std::make_shared<DecodedProducts>();
  auto work = [&make, &stockedLines, &warehouseLines, &query, decoded = decoded_] {
    LocalCatalogue catalogue;
    {
      std::jthread keeping;  // joined before the catalogue is given
      catalogue = arrangeLocalCatalogue(make(*decoded, keeping), stockedLines, warehouseLines, query);
    }
    // What was read is freed here too, not on the UI thread.
    make = nullptr;
    std::vector<json>().swap(stockedLines);
    std::vector<json>().swap(warehouseLines);
    return catalogue;
  };
  co_return co_await decoder->run(work);
}

async::Task<std::optional<ProductPage>> ProductRepository::localProductsPage(ProductPageQuery query) {
  auto catalogue = co_await localCatalogue(query);
  if (!catalogue) co_return std::nullopt;
  const std::vector<SharedProduct>& products = catalogue->products;
  const auto pending = static_cast<std::int64_t>(catalogue->pendingCount);

  const std::int64_t n = static_cast<std::int64_t>(products.size()) - pending;
  const std::int64_t size = std::max(query.pageSize, 0);
  const std::int64_t start = std::clamp<std::int64_t>(size * (query.page - 1), 0, n);
  const std::int64_t end = std::clamp<std::int64_t>(start + size, 0, n);
  // As on the server's pages, page 1 counts the products created on the device and later pages do not.
  ProductPage page;
  page.count = n;
  const auto copy = [&page, &products](std::int64_t from, std::int64_t to) {
    for (std::int64_t at = from; at < to; ++at) page.results.push_back(*products[static_cast<std::size_t>(at)]);
  };
  if (query.page == 1) {
    page.count += pending;
    copy(0, pending);
  }
  copy(pending + start, pending + end);
  page.totalPages = pageCount(page.count, query.pageSize);
  page.page = query.page;
  co_return page;
}

async::Task<std::optional<std::vector<Product>>> ProductRepository::getCachedCatalogue(ProductPageQuery query) {
  auto shared = co_await getSharedCachedCatalogue(std::move(query));
  if (!shared) co_return std::nullopt;
  std::vector<Product> products;
  products.reserve(shared->size());
  for (const SharedProduct& product : *shared) products.push_back(*product);
  co_return products;
}

async::Task<std::optional<std::vector<SharedProduct>>> ProductRepository::getSharedCachedCatalogue(ProductPageQuery query) {
  query.isSellable.reset();
  query.purchasePriority = false;
  auto catalogue = co_await localCatalogue(std::move(query));
  if (!catalogue) co_return std::nullopt;
  co_return std::move(catalogue->products);
}

async::Task<std::vector<SharedProduct>> ProductRepository::getCachedCatalogueStart(ProductPageQuery query, std::int64_t count) {
  query.isSellable.reset();
  query.purchasePriority = false;
  query.search.reset();
  query.categoryId.reset();
  query.ordering.reset();
  auto rows = co_await localDb.area<::LocalCatalogue>().getFirstProductRowsByName(count, query.isActive == true);
  if (rows.empty()) co_return std::vector<SharedProduct>{};
  auto catalogue = co_await catalogueOfRows(std::move(rows), std::move(query));
  co_return std::move(catalogue.products);
}

async::Task<sql::WriteMark> ProductRepository::getCachedCatalogueMark() {
  co_return co_await localDb.area<::LocalCatalogue>().catalogueWriteMark();
}

async::Task<std::vector<Category>> ProductRepository::getCachedActiveCategories() { co_return co_await cachedActiveCategories(); }

async::Task<std::optional<ProductPage>> ProductRepository::getCachedProductsPage(ProductPageQuery query) {
  query.isSellable.reset();
  query.purchasePriority = false;
  co_return co_await localProductsPage(std::move(query));
}

async::Task<bool> ProductRepository::hasCachedProducts() {
  co_return co_await localDb.area<::LocalCatalogue>().hasActiveProductModels();
}

async::Task<ProductPage> ProductRepository::getProductsPage(ProductPageQuery query) {
  const json params = productQueryParams(query);
  if (!co_await isOnline()) {
    if (auto local = co_await localProductsPage(query)) co_return std::move(*local);
  }
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = params;
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await apiService.get(kProductsPath, std::move(call));
    if (answer.status != 200) throw std::runtime_error("Failed to load products");
    const json body = answer.data.is_object() ? json(answer.data) : json{{"results", json(answer.data)}};
    // An answer that holds no list fails the read (the device's products stand in below), never an empty page.
    const std::vector<json> entries = answerRows(json(answer.data));
    ProductPage page;
    std::vector<Product> stored;
    for (const auto& entry : entries) {
      page.results.push_back(Product::fromJson(entry));
      if (!query.warehouseId) continue;
      // With a warehouse filter the device keeps the product's total stock, not the warehouse's.
      const auto total = entry.find("total_stock_quantity");
      if (total == entry.end() || total->is_null()) continue;
      json copy = entry;
      copy["stock_quantity"] = *total;
      copy["is_low_stock"] = nullptr;
      copy["is_out_of_stock"] = nullptr;
      stored.push_back(Product::fromJson(copy));
    }
    std::vector<Product> toStore = query.warehouseId ? std::move(stored) : page.results;
    // Products with a change still queued keep the device's copy, here as in a download.
    if (const auto pending = co_await pull::PendingLocalChanges::read(); !pending.products.empty()) {
      const auto queued = [&pending](const Product& product) { return product.id && pending.products.contains(*product.id); };
      std::erase_if(toStore, queued);
      if (!query.warehouseId) {
        for (Product& shown : page.results) {
          if (!queued(shown)) continue;
          if (const auto local = co_await localDb.area<::LocalCatalogue>().getProduct(*shown.id)) shown = Product::fromJson(*local);
        }
      }
    }
    co_await cacheProductsBestEffort(std::move(toStore));
    const auto count = body.find("count");
    page.count = count != body.end() && count->is_number() ? json_value::integer(*count).value_or(0)
                                                            : static_cast<std::int64_t>(page.results.size());
    if (query.page == 1) {
      auto pending = co_await pendingProductsBestEffort();
      std::erase_if(pending, [&query](const Product& product) { return !matchesFilters(product, query); });
      page.count += static_cast<std::int64_t>(pending.size());
      page.results.insert(page.results.begin(), std::make_move_iterator(pending.begin()),
                          std::make_move_iterator(pending.end()));
    }
    page.totalPages = pageCount(page.count, query.pageSize);
    if (const auto next = body.find("next"); next != body.end() && next->is_string()) page.next = next->get<std::string>();
    if (const auto previous = body.find("previous"); previous != body.end() && previous->is_string())
      page.previous = previous->get<std::string>();
    page.page = query.page;
    co_return page;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  if (auto local = co_await localProductsPage(query)) co_return std::move(*local);
  throw std::runtime_error(handleError(failure));
}

async::Task<std::vector<Product>> ProductRepository::withCachedWarehouseStock(std::vector<Product> products,
                                                                             std::int64_t warehouseId) {
  for (auto& product : products) {
    if (!product.id) continue;
    WarehouseStock stock;
    for (const auto& map : co_await localDb.area<LocalStock>().getStockItemMaps(std::nullopt, *product.id)) {
      stock.add(StockLine::fromMap(map), warehouseId);
    }
    product = withWarehouseStock(product, sellUnitFromLine(product, stock.counting), stock.quantityFor(product));
  }
  co_return products;
}

async::Task<Product> ProductRepository::getProduct(std::int64_t id, bool forceRefresh) {
  if (!forceRefresh) {
    const auto stored = co_await localDb.area<::LocalCatalogue>().getProduct(id);
    if (stored) co_return Product::fromJson(*stored);
  }
  if (!co_await isOnline()) throw std::runtime_error("Product not available offline");
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.options.acceptStatus = [](int status) { return status != 401; };
    const std::string path = fmt::format("{}{}/", kProductsPath, id);
    const ApiResponse answer = co_await apiService.get(path, std::move(call));
    if (answer.status != 200) throw std::runtime_error("Product not found");
    // A change made on the device and still queued (an edit, a sale, a stock adjustment) wins over an
    // answer that does not count it yet: the device's copy stays, and is the answer, until it is sent.
    const auto pending = co_await pull::PendingLocalChanges::read();
    if (pending.products.contains(id)) {
      if (const auto stored = co_await localDb.area<::LocalCatalogue>().getProduct(id)) co_return Product::fromJson(*stored);
    }
    Product product = Product::fromJson(answerObject(answer));
    std::vector<Product> toStore(1, product);
    co_await cacheProductsBestEffort(std::move(toStore));
    co_return product;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  const auto stored = co_await localDb.area<::LocalCatalogue>().getProduct(id);
  if (stored) co_return Product::fromJson(*stored);
  throw std::runtime_error(handleError(failure));
}

async::Task<std::vector<Product>> ProductRepository::getProducts(int count, std::optional<std::string> search,
                                                                 std::optional<std::string> ordering) {
  // A named query: a braced temporary in the awaited call would be destroyed twice by the compiler.
  ProductPageQuery query{.page = 1, .pageSize = count, .search = std::move(search), .isActive = true, .ordering = std::move(ordering)};
  ProductPage page = co_await getProductsPage(std::move(query));
  co_return std::move(page.results);
}

async::Task<std::optional<Product>> ProductRepository::getProductByBarcode(std::string barcode) {
  if (!co_await isOnline()) co_return co_await cachedProductByBarcode(barcode);
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = json{{"barcode", barcode}};
    const ApiResponse answer = co_await apiService.get(kProductsPath, std::move(call));
    if (answer.status != 200 || !answer.data.is_object()) co_return std::nullopt;
    const auto results = answer.data.find("results");
    if (results == answer.data.end() || !results->is_array() || results->empty()) co_return std::nullopt;
    co_return Product::fromJson(results->front());
  } catch (...) {
    failure = std::current_exception();
  }
  // Out of reach, a scanned code is still found in the device's copy.
  if (isOfflineFailure(failure)) co_return co_await cachedProductByBarcode(barcode);
  throw std::runtime_error(handleError(failure));
}

async::Task<std::optional<Product>> ProductRepository::cachedProductByBarcode(std::string barcode) {
  const auto stored = co_await localDb.area<::LocalCatalogue>().getProductByBarcode(std::move(barcode));
  if (!stored) co_return std::nullopt;
  co_return Product::fromJson(*stored);
}

async::Task<std::vector<ProductVariant>> ProductRepository::getVariants(std::optional<std::int64_t> productId) {
  std::exception_ptr failure;
  try {
    ApiCall call;
    if (productId) call.queryParameters = json{{"product_id", *productId}};
    call.options.acceptStatus = [](int status) { return status != 401; };
    const std::string path = fmt::format("{}variants/", kProductsPath);
    const ApiResponse answer = co_await apiService.get(path, std::move(call));
    if (answer.status != 200) throw std::runtime_error("Failed to load variants");
    std::vector<ProductVariant> variants;
    for (const auto& entry : listEntries(answer.data)) variants.push_back(ProductVariant::fromJson(entry));
    co_return variants;
  } catch (...) {
    failure = std::current_exception();
  }
  throw std::runtime_error(handleError(failure));
}

async::Task<std::vector<Product>> ProductRepository::getInventoryPickerProducts(std::optional<std::int64_t> warehouseId,
                                                                                bool requireWarehouseStockRecord) {
  std::vector<std::int64_t> order;
  std::map<std::int64_t, Product> byId;
  const auto take = [&order, &byId](std::vector<Product>& results) {
    for (auto& product : results) {
      if (!product.id) continue;
      const std::int64_t id = *product.id;
      if (byId.insert_or_assign(id, std::move(product)).second) order.push_back(id);
    }
  };
  // Offline the device's copy is read once, as one page: read page by page it would be read whole per page.
  std::optional<ProductPage> local;
  if (!co_await isOnline()) {
    ProductPageQuery all{.page = 1, .pageSize = 1'000'000'000, .isActive = true, .warehouseId = warehouseId, .ordering = "name"};
    if (requireWarehouseStockRecord) all.inWarehouseId = warehouseId;
    local = co_await localProductsPage(std::move(all));
  }
  if (local) take(local->results);
  for (int number = 1; !local; ++number) {
    ProductPageQuery query{.page = number, .pageSize = 500, .isActive = true, .warehouseId = warehouseId, .ordering = "name"};
    if (requireWarehouseStockRecord) query.inWarehouseId = warehouseId;
    ProductPage page = co_await getProductsPage(std::move(query));
    take(page.results);
    if (page.results.empty() || number >= page.totalPages) break;
  }
  std::vector<Product> products;
  products.reserve(order.size());
  for (const auto id : order) products.push_back(std::move(byId.at(id)));
  co_return products;
}

async::Task<std::vector<Product>> ProductRepository::catalogForMatching() {
  auto local = productsOf(co_await localDb.area<::LocalCatalogue>().getProductModels(true));
  if (!local.empty() || !co_await isOnline()) co_return local;
  std::vector<Product> products;
  for (int number = 1; number <= 50; ++number) {
    ProductPageQuery query{.page = number, .pageSize = 200, .isActive = true, .ordering = "name"};
    ProductPage page = co_await getProductsPage(std::move(query));
    const bool last = !page.next || page.results.empty();
    products.insert(products.end(), std::make_move_iterator(page.results.begin()), std::make_move_iterator(page.results.end()));
    if (last) break;
  }
  co_return products;
}

async::Task<std::vector<Category>> ProductRepository::cachedActiveCategories() {
  std::vector<Category> categories;
  for (const auto& map : co_await localDb.area<::LocalCatalogue>().getCategoryModels()) {
    try {
      Category category = Category::fromJson(map);
      if (category.isActive) categories.push_back(std::move(category));
    } catch (const JsonReadError&) {
      // An unreadable stored category is left out.
    }
  }
  std::stable_sort(categories.begin(), categories.end(), CatalogueLookupsRepository::categoryBefore);
  co_return categories;
}

async::Task<std::vector<Category>> ProductRepository::getSellingCategories() {
  if (co_await isOnline()) {
    std::exception_ptr failure;
    std::vector<Category> categories;
    bool unreadable = false;
    try {
      const std::string path = fmt::format("{}selling-categories/", kProductsPath);
      const ApiResponse answer = co_await apiService.get(path);
      if (!answer.data.is_array()) {
        unreadable = true;
      } else {
        for (const auto& entry : answer.data) {
          if (!entry.is_object()) {
            unreadable = true;
            break;
          }
          categories.push_back(Category::fromJson(entry));
        }
      }
    } catch (const JsonReadError&) {
      unreadable = true;
    } catch (...) {
      failure = std::current_exception();
    }
    if (unreadable) throw std::runtime_error("An unknown error occurred");
    if (!failure) co_return categories;
    if (!isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
  }
  std::set<std::int64_t> selling;
  for (const auto& product : productsOf(co_await localDb.area<::LocalCatalogue>().getProductModels(true))) {
    if (product.isSellable && product.category && product.category->id) selling.insert(*product.category->id);
  }
  auto categories = co_await cachedActiveCategories();
  std::erase_if(categories, [&selling](const Category& category) { return !category.id || !selling.contains(*category.id); });
  co_return categories;
}

async::Task<json> ProductRepository::getCachedProductDashboardStats() {
  ProductPageQuery query{.page = 1, .pageSize = 100000, .ordering = "name"};
  auto page = co_await getCachedProductsPage(std::move(query));
  const std::vector<Product> products = page ? std::move(page->results) : std::vector<Product>{};
  std::int64_t active = 0;
  std::int64_t low = 0;
  std::int64_t out = 0;
  double value = 0;
  for (const auto& product : products) {
    if (product.isActive) ++active;
    if (product.isLowStockValue()) ++low;
    if (product.isActive && product.trackInventory && product.stockQuantity < 0.0005) ++out;
    value += product.stockQuantity * product.costPrice;
  }
  const auto categories = co_await cachedActiveCategories();
  const auto units = co_await localDb.area<::LocalCatalogue>().getUnits();
  const auto total = static_cast<std::int64_t>(products.size());
  json stats = json::object();
  stats["total_products"] = total;
  stats["active_products"] = active;
  stats["inactive_products"] = total - active;
  stats["total_categories"] = static_cast<std::int64_t>(categories.size());
  stats["total_units"] = static_cast<std::int64_t>(
      std::count_if(units.begin(), units.end(), [](const UnitOfMeasurement& unit) { return unit.isActive; }));
  stats["inventory_value"] = value;
  stats["total_inventory_value"] = value;
  stats["low_stock_products"] = low;
  stats["out_of_stock_products"] = out;
  stats["source"] = "offline_cache";
  co_return stats;
}

async::Task<json> ProductRepository::getProductDashboardStats() {
  if (!co_await isOnline()) co_return co_await getCachedProductDashboardStats();
  std::exception_ptr failure;
  try {
    const std::string path = fmt::format("{}dashboard-stats/", kProductsPath);
    const ApiResponse answer = co_await apiService.get(path);
    if (answer.status != 200 || !answer.data.is_object()) throw std::runtime_error("Failed to load dashboard stats");
    co_return json(answer.data);
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  json cached = co_await getCachedProductDashboardStats();
  if (cached["total_products"].get<std::int64_t>() > 0 || cached["total_categories"].get<std::int64_t>() > 0 ||
      cached["total_units"].get<std::int64_t>() > 0)
    co_return cached;
  throw std::runtime_error(handleError(failure));
}

async::Task<std::vector<Product>> ProductRepository::getLowStockProducts() {
  // One rule for the catalogue's list and the dashboards'.
  DashboardRepository dashboard(apiService, localDb, connectivity, offlineStore);
  co_return co_await dashboard.getLowStockProducts();
}

async::Task<json> ProductRepository::getProductDetailAnalytics(std::int64_t id) {
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = json{{"days", 30}};
    const std::string path = fmt::format("{}{}/analytics/", kProductsPath, id);
    const ApiResponse answer = co_await apiService.get(path, std::move(call));
    if (answer.status != 200 || !answer.data.is_object()) throw std::runtime_error("Failed to load product analytics");
    co_return json(answer.data);
  } catch (...) {
    failure = std::current_exception();
  }
  throw std::runtime_error(handleError(failure));
}
