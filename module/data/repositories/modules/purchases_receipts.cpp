// Goods receipts: what follows their create (the server's copies of the products, stock lines and order a
// receipt changed, or, offline, the receipt applied to the local copies), the price-update intent of the
// receipt form, and the reversal.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "async/combinators.hpp"
#include "async/coordination.hpp"
#include "async/log.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/warehouse/stock_item.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/repositories/stock_read_back.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/write_outcome.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

constexpr const char* kPurchasesReceiptsReceipts = "/api/purchases/goods-receipts/";

// The id under the first key that holds one: a nested object's "id", else the value itself.
std::optional<Id> referenceOf(const json& record, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    // The first key whose value isn't null decides, so later keys are fallbacks only for a missing
    // or null one. With product {"id": 12} the answer is 12 and product_id isn't looked at.
    const json& value = jsonMember(record, key);
    if (value.is_null()) continue;
    if (value.is_object()) return PurchasesRepository::intOf(jsonMember(value, "id"));
    return PurchasesRepository::intOf(value);
  }
  return std::nullopt;
}

std::optional<Id> productOf(const json& line) { return referenceOf(line, {"product", "product_id"}); }

// "12:3", or "12:" for a line without a variant.
std::string intentKey(Id product, const json& line) {
  const auto variant = referenceOf(line, {"variant", "variant_id"});
  return std::to_string(product) + ":" + (variant ? std::to_string(*variant) : std::string());
}

// The type of a stored exception can be learned only by rethrowing it. The pointer must not be
// null, so this is called only once a catch has filled it.
bool cancelled(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const async::Cancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// Numbers count as true when they aren't zero, but text must be one of the listed words: the
// number 2 is true, the text "2" is false. Null, lists and objects come out false.
bool PurchasesRepository::boolOf(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_null()) return false;
  std::string text = lowerText(trimText(value.is_string() ? value.get<std::string>() : value.dump()));
  return text == "true" || text == "1" || text == "yes" || text == "y" || text == "on";
}

// Carries the form's price choices over to a record whose lines may lack them. Lines are matched
// by product and variant, not by position, so the two lists may differ in order or length.
json PurchasesRepository::mergeGoodsReceiptPriceUpdateIntent(json record, const json& payload) {
  const std::vector<json> asked = mapList(jsonMember(payload, "items"));
  if (asked.empty()) return record;
  std::map<std::string, json> intent;
  for (const auto& line : asked) {
    if (!boolOf(jsonMember(line, "apply_price_update"))) continue;
    const auto product = productOf(line);
    if (!product) continue;
    // Two asked lines with the same product and variant share a key, and the later one wins. A
    // line for product 12 alone ("12:") never matches one for variant 3 of it ("12:3").
    intent[intentKey(*product, line)] = line;
  }
  if (intent.empty() || !jsonMember(record, "items").is_array()) return record;
  for (auto& line : record["items"]) {
    if (!line.is_object()) continue;
    const auto product = productOf(line);
    if (!product) continue;
    const auto found = intent.find(intentKey(*product, line));
    if (found == intent.end()) continue;
    line["apply_price_update"] = true;
    for (const char* price : {"selling_price", "wholesale_price"}) {
      // A price key the record already has is kept, even when its value is null; the form's price
      // only fills an absent key.
      if (!line.contains(price) && found->second.contains(price)) line[price] = found->second[price];
    }
  }
  return record;
}

// Applies a receipt to the device's own copies in a fixed order: price intent merged, lines
// completed from their order, stock raised, then the order's cached copy updated. The key goes to
// the stock step.
async::Task<void> PurchasesRepository::applyReceiptLocally(json receipt, json payload, std::string key) {
  auto& purchases = localDb.area<LocalPurchases>();
  // Lines taken from an order name only the order line: its product, variant and pack come from the order.
  json applied = co_await purchases.receiptWithOrderLines(mergeGoodsReceiptPriceUpdateIntent(std::move(receipt), payload));
  // When the stock step answers false nothing more is done, so the order's copy doesn't move
  // without the stock.
  if (!co_await purchases.applyGoodsReceiptStockIncrease(applied, std::move(key))) co_return;
  co_await purchases.applyGoodsReceiptToPurchaseOrderCache(std::move(applied));
}

namespace {

// The key's value when the record has none (missing, null or empty text).
void putMissing(json& record, const char* key, const json& value) {
  // An empty value is never written, so the key isn't created just to hold null. Zero and false
  // count as real values on both sides: a unit_cost of 0 in the record isn't replaced.
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return;
  const json& own = jsonMember(record, key);
  if (own.is_null() || (own.is_string() && own.get<std::string>().empty())) record[key] = value;
}

}  // namespace

// Fills in the names and costs a receipt lacks from what the device holds: first the order, then
// the supplier and warehouse records, and the catalogue last. Since only gaps are filled, earlier
// sources take precedence over later ones.
async::Task<json> PurchasesRepository::offlineReceiptRecord(json receipt) {
  const async::LifetimeToken alive = lifetime_.token();
  auto& purchases = localDb.area<LocalPurchases>();
  auto& stock = localDb.area<LocalStock>();
  receipt = co_await purchases.receiptWithOrderLines(std::move(receipt));
  // The repository may have gone away while the call was suspended, so the token is checked after
  // each await, before members or local areas are used again.
  if (!alive) throw async::Cancelled();
  std::map<Id, json> orderLines;
  if (const auto orderId = referenceOf(receipt, {"purchase_order", "purchase_order_id"})) {
    const auto order = co_await purchases.getPurchaseCacheRecord("purchase_order", *orderId);
    if (!alive) throw async::Cancelled();
    if (order) {
      putMissing(receipt, "purchase_order_number", jsonMember(*order, "po_number"));
      if (const auto supplier = referenceOf(*order, {"supplier", "supplier_id"})) putMissing(receipt, "supplier", *supplier);
      putMissing(receipt, "supplier_name", jsonMember(*order, "supplier_name"));
      for (const auto& line : mapList(jsonMember(*order, "items"))) {
        if (const auto id = intOf(jsonMember(line, "id"))) orderLines[*id] = line;
      }
    }
  }
  // The supplier is looked up again here because the order may just have supplied it. For a
  // receipt naming only order 7, whose copy has supplier 4 but no supplier name, the name is read
  // from supplier 4's record.
  if (const auto supplier = referenceOf(receipt, {"supplier", "supplier_id"}); supplier && jsonMember(receipt, "supplier_name").is_null()) {
    const auto known = co_await purchases.getPurchaseCacheRecord("supplier", *supplier);
    if (!alive) throw async::Cancelled();
    if (known) putMissing(receipt, "supplier_name", jsonMember(*known, "name"));
  }
  if (const auto warehouse = referenceOf(receipt, {"warehouse", "warehouse_id"})) {
    const auto known = co_await stock.getWarehouseModel(*warehouse);
    if (!alive) throw async::Cancelled();
    if (known) putMissing(receipt, "warehouse_name", jsonMember(*known, "name"));
  }
  if (!jsonMember(receipt, "items").is_array()) co_return receipt;
  for (auto& line : receipt["items"]) {
    if (!line.is_object()) continue;
    // The contains test comes first because indexing the map with an unknown id would insert an
    // empty entry.
    if (const auto item = intOf(jsonMember(line, "po_item_id")); item && orderLines.contains(*item)) {
      const json& from = orderLines[*item];
      for (const char* key : {"unit_cost", "product_name", "product_sku", "variant_name", "product_unit_name",
                              "product_unit_symbol", "product_unit_category", "tax_rate"}) {
        putMissing(line, key, jsonMember(from, key));
      }
    }
  }
  // Runs after the order's values are in, so the catalogue is asked only about lines that still
  // have no product name.
  receipt["items"] = co_await namedFromCatalogue(std::move(receipt["items"]));
  if (!alive) throw async::Cancelled();
  co_return receipt;
}

// Copies each line's product_id and variant_id to product and variant where those are missing,
// then has the lines named from the catalogue. An rfq without a list of items comes back
// unchanged.
async::Task<json> PurchasesRepository::offlineRfqRecord(json rfq) {
  const async::LifetimeToken alive = lifetime_.token();
  if (!jsonMember(rfq, "items").is_array()) co_return rfq;
  for (auto& line : rfq["items"]) {
    if (!line.is_object()) continue;
    putMissing(line, "product", jsonMember(line, "product_id"));
    putMissing(line, "variant", jsonMember(line, "variant_id"));
  }
  rfq["items"] = co_await namedFromCatalogue(std::move(rfq["items"]));
  if (!alive) throw async::Cancelled();
  co_return rfq;
}

async::Task<json> PurchasesRepository::namedFromCatalogue(json lines) {
  const async::LifetimeToken alive = lifetime_.token();
  auto& catalogue = localDb.area<LocalCatalogue>();
  if (!lines.is_array()) co_return lines;
  for (auto& line : lines) {
    if (!line.is_object()) continue;
    const auto product = productOf(line);
    // A line that already has a product name is skipped whole, so its missing sku isn't filled
    // either. This also saves a catalogue read for it.
    if (!product || !jsonMember(line, "product_name").is_null()) continue;
    const auto known = co_await catalogue.getProduct(*product);
    if (!alive) throw async::Cancelled();
    if (!known) continue;
    putMissing(line, "product_name", jsonMember(*known, "name"));
    putMissing(line, "product_sku", jsonMember(*known, "sku"));
  }
  co_return lines;
}

// Reads back from the server what a receipt touched: its warehouse and products, then its order.
// Failures are thrown to the callers, which decide whether to retry, log or keep the receipt
// waiting.
async::Task<void> PurchasesRepository::refreshCacheAfterServerReceipt(json receipt) {
  const async::LifetimeToken alive = lifetime_.token();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!alive) throw async::Cancelled();
  const auto warehouse = referenceOf(receipt, {"warehouse", "warehouse_id"});
  StockReadBack what;
  if (warehouse) what.addWarehouse(*warehouse);
  for (const auto& line : mapList(jsonMember(receipt, "items"))) {
    if (const auto product = productOf(line)) what.addProduct(*product);
  }
  co_await stock_read_back::readBack(apiService, alive, scope, std::move(what));
  if (!alive) throw async::Cancelled();

  const auto order = referenceOf(receipt, {"purchase_order", "purchase_order_id"});
  // A receipt without an order, or with an order id of zero or less, has nothing more to fetch.
  if (!order || *order <= 0) co_return;
  // Taken before the request goes out, so that the mark handed over with the rows precedes the
  // server's answer and doesn't take in writes made while it was under way.
  const std::uint64_t mark = writeMark();
  json fetched = co_await fetchDetail("purchase_order", *order);
  if (!alive) throw async::Cancelled();
  // The closure holds a reference to the fetched order and must outlive the coroutine it starts,
  // so it is a named local and the write is awaited before this function ends.
  auto store = [&fetched, mark]() -> async::Task<void> {
    std::vector<json> rows{std::move(fetched)};
    co_await storeServerRows("purchase_order", std::move(rows), mark);
  };
  co_await localDb.writeInScope(scope, store);
}

// Runs after the server has accepted a receipt: records it as waiting, re-reads the server's
// copies, then records it as done. Failures of these steps are logged, not thrown, because the
// receipt itself already stands.
async::Task<void> PurchasesRepository::followServerReceipt(json receipt, std::string key) {
  const async::LifetimeToken alive = lifetime_.token();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!alive) co_return;
  // The key is known from here on, as waiting until the server's copies are in: a save under it is
  // answered with this receipt, and a re-read that never lands leaves the figures marked.
  const auto record = [this, &scope, &key, &receipt](const char* state) -> async::Task<void> {
    // Without a key there is nothing to file the state under, so only the re-read takes place.
    if (key.empty()) co_return;
    auto write = [this, &key, &receipt, state]() -> async::Task<void> {
      co_await localDb.area<LocalPurchases>().setGoodsReceiptEffect(key, state, receipt);
    };
    try {
      // A state that can't be written is logged and the work goes on; the re-read doesn't depend
      // on it.
      co_await localDb.writeInScope(scope, write);
    } catch (...) {
      async::logWarning("A goods receipt's stock effect was not recorded: {}", async::describe(std::current_exception()));
    }
  };
  co_await record("waiting");
  if (!alive) co_return;
  // The server has raised the stock: adding the receipt here as well would count it twice wherever the
  // re-read stored part of the server's copies. A re-read that fails twice stays waiting for the next
  // download to try again.
  bool read = false;
  // If attempt 1 fails and attempt 2 succeeds, the state becomes "server"; if both fail, "waiting"
  // stays in place.
  for (int attempt = 1; attempt <= 2 && !read; ++attempt) {
    std::exception_ptr failure;
    try {
      co_await refreshCacheAfterServerReceipt(receipt);
      read = true;
      break;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) co_return;
    async::logWarning("The stock and order after a goods receipt were not read again (attempt {}): {}", attempt,
                      async::describe(failure));
    // A cancelled read isn't tried a second time, and no change is announced.
    if (cancelled(failure)) co_return;
  }
  if (!alive) co_return;
  if (read) {
    co_await record("server");
    if (!alive) co_return;
  }
  // The lists were reloaded when the save ended, before these copies came in: what landed is announced so
  // that their watchers read it.
  SyncService::instance().notifyDataChanged("stock");
  // Reached after two failed attempts as well, since part of the copies may have been stored
  // before the failure.
  if (referenceOf(receipt, {"purchase_order", "purchase_order_id"})) SyncService::instance().notifyDataChanged("purchase_order");
}

async::Task<std::optional<Id>> PurchasesRepository::goodsReceiptIdForKey(std::string key) {
  const auto effect = co_await localDb.area<LocalPurchases>().goodsReceiptEffect(std::move(key));
  co_return effect ? effect->receiptId : std::nullopt;
}

// False also covers a receipt with no recorded effect, so it doesn't by itself show that the
// server's figures were read.
async::Task<bool> PurchasesRepository::goodsReceiptStockWaiting(Id receiptId) {
  const auto effect = co_await localDb.area<LocalPurchases>().goodsReceiptEffectOfReceipt(receiptId);
  co_return effect && effect->state == "waiting";
}

// Tries each waiting receipt once and returns how many still wait: with three waiting and one
// failing, the answer is 1. One failure doesn't stop the rest, but a cancellation ends the run.
async::Task<std::size_t> PurchasesRepository::retryWaitingReceiptReads() {
  const async::LifetimeToken alive = lifetime_.token();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!alive) throw async::Cancelled();
  std::vector<GoodsReceiptEffect> waiting = co_await localDb.area<LocalPurchases>().waitingGoodsReceiptEffects();
  if (!alive) throw async::Cancelled();
  std::size_t left = waiting.size();
  bool mended = false;
  for (auto& effect : waiting) {
    try {
      // The receipt is passed by value, so the effect keeps its own copy for the write below.
      co_await refreshCacheAfterServerReceipt(effect.receipt);
      if (!alive) throw async::Cancelled();
      auto write = [this, &effect]() -> async::Task<void> {
        co_await localDb.area<LocalPurchases>().setGoodsReceiptEffect(effect.key, "server", effect.receipt);
      };
      co_await localDb.writeInScope(scope, write);
      // Counted off only after the new state is stored; a read that succeeds but can't be recorded
      // still counts as waiting.
      --left;
      mended = true;
    } catch (const async::Cancelled&) {
      // Without this handler the catch-all below would log a cancellation as one receipt's failure
      // and go on to the next.
      throw;
    } catch (...) {
      async::logWarning("A goods receipt's stock is still waiting for the server: {}", async::describe(std::current_exception()));
    }
    if (!alive) throw async::Cancelled();
  }
  if (mended) SyncService::instance().notifyDataChanged("stock");
  co_return left;
}

// Reverses a receipt on the server only; nothing is queued or applied locally when offline. Once
// the server has confirmed, later local failures are logged and the caller still gets the reversed
// receipt.
async::Task<GoodsReceipt> PurchasesRepository::reverseGoodsReceipt(Id id, std::string reason, std::string key) {
  requireKey(key);
  const async::LifetimeToken alive = lifetime_.token();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!alive) throw async::Cancelled();
  const bool online = co_await isOnline();
  if (!alive) throw async::Cancelled();
  if (!online) throw ApiException(kReversalNeedsServer);
  json stored;
  std::exception_ptr failure;
  try {
    ApiCall call = keyedApiCall(key);
    // For receipt 42 this gives /api/purchases/goods-receipts/42/reverse/.
    const std::string path = std::string(kPurchasesReceiptsReceipts) + std::to_string(id) + "/reverse/";
    json body = json::object();
    body["reason"] = reason;
    const ApiResponse answer = co_await apiService.post(path, std::move(body), std::move(call));
    if (!alive) throw async::Cancelled();
    const json reversed = pull::plainJson(answer.data);
    if (!reversed.is_object()) throw std::runtime_error("The server's answer to the reversal was not a receipt.");
    json record = recordObject(reversed, "goods_receipt");
    // An answer without a positive id gets the requested one, so the record is stored under the
    // receipt that was reversed.
    if (intOf(jsonMember(record, "id")).value_or(0) <= 0) record["id"] = id;
    stored = normalizeRecord("goods_receipt", std::move(record));
  } catch (...) {
    failure = std::current_exception();
  }
  // The error is handled here, outside the catch, because C++ doesn't allow co_await inside a
  // handler and the unknown case has to read the receipt again.
  if (failure) {
    if (!alive) std::rethrow_exception(failure);
    if (writeOutcomeOf(failure) == WriteOutcome::unknown) {
      // The server may have reversed it: its copy replaces the device's, so the page shows which.
      try {
        co_await refreshDetail("goods_receipt", id);
      } catch (...) {
        async::logWarning("Reading a goods receipt again after an unknown reversal outcome failed: {}",
                          async::describe(std::current_exception()));
      }
      if (!alive) throw async::Cancelled();
      // Thrown whether or not the re-read worked: a fresh copy on the device doesn't turn the
      // unknown outcome into a success for the caller.
      throw ReversalOutcomeUnknown(kReversalOutcomeUnknown);
    }
    // This must not return, as the code after the block takes the stored record to be the server's
    // confirmed answer.
    rethrowOnlineOnly(failure, kReversalNeedsServer);
  }
  // The server has reversed it: a local copy that cannot be written is left to the next refresh.
  std::exception_ptr unstored;
  try {
    auto store = [this, &stored]() -> async::Task<void> {
      co_await localDb.area<LocalPurchases>().upsertPurchaseCacheRecord("goods_receipt", stored);
    };
    co_await localDb.writeInScope(scope, store);
  } catch (...) {
    unstored = std::current_exception();
  }
  if (!alive) throw async::Cancelled();
  if (unstored) async::logWarning("A reversed goods receipt was not stored locally: {}", async::describe(unstored));
  std::exception_ptr reread;
  try {
    // The same read-back as after a create serves here, since a reversal touches the same
    // warehouse, products and order.
    co_await refreshCacheAfterServerReceipt(stored);
  } catch (...) {
    reread = std::current_exception();
  }
  if (!alive) throw async::Cancelled();
  if (reread) async::logDebug("The stock after a receipt reversal was not read again: {}", async::describe(reread));
  co_return GoodsReceipt::fromJson(stored);
}
