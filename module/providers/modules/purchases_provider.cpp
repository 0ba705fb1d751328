/*
 * Declares the purchasing screens' entries in the state container and builds each from one shared
 * repository. Nearly all of them get that repository through storeFor, which also ties them to the
 * tenant epoch, so a change of business builds them again over the same store. Three helpers carry
 * the repeated shapes: detailOf for single records, perRecord for lists and figures keyed by a
 * record's id, and startedHolder for list holders that load as soon as they exist. Entries that
 * must follow later writes call refreshOnChanges before their first co_await, so the subscription
 * is in place while the read is still running.
 */
#include "providers/modules/purchases_provider.hpp"

#include <type_traits>

#include "providers/auth_provider.hpp"
#include "providers/dashboard_provider.hpp"
#include "providers/refresh_on_changes.hpp"

// constinit has the object initialised at compile time, so code that runs during another file's
// start-up can already use it. The builder ignores its Ref: were it to watch something, the store
// could be replaced under the holders that keep it.
constinit const state::Provider<std::shared_ptr<PurchasesRepository>> purchasesRepositoryProvider{
    [](state::Ref&) { return std::make_shared<PurchasesRepository>(); }, {.name = "purchasesRepository"}};

namespace {

using Id = std::int64_t;

// The epoch is watched but the store is only read. The watch makes the calling provider build
// again when the tenant changes, while the read adds no dependency on the store. A provider that
// fetched the repository directly would keep showing the previous business's data.
std::shared_ptr<PurchasesRepository> storeFor(const state::Ref& ref) {
  ref.watch(tenantEpochProvider);
  return ref.read(purchasesRepositoryProvider);
}

// A detail read that answers the record or fails, declared as an optional record.
// A record made on this device (a negative id) reads again when writes of its kind are accepted, so that
// its page shows the server's record once its own create has landed.
template <typename T>
state::FutureProviderFamily<std::optional<T>, Id> detailOf(async::Task<T> (PurchasesRepository::*read)(Id), const char* name,
                                                           const char* type = nullptr) {
  // The closure keeps `type` as a bare pointer, so callers must pass text that outlives the
  // provider, such as a string literal. Captures live in the closure and not in the coroutine's
  // frame, whereas `ref` and `id` are taken by value and so survive suspension.
  auto build = [read, type](state::Ref ref, Id id) -> async::Task<std::optional<T>> {
    auto store = storeFor(ref);
    // With type "purchase_order", id -5 subscribes and id 42 does not. Without a type no id
    // subscribes.
    if (type && id < 0) refreshOnChanges(ref, type);
    T record = co_await ((*store).*read)(id);
    // The optional is filled on every normal return; a failed read leaves through the co_await
    // above as an exception and never becomes an empty value.
    co_return std::optional<T>(std::move(record));
  };
  return {std::move(build), {.name = name}};
}

// `read` is a template argument, so the builder needs no captures. T is taken from the reader's
// return type: &supplierProducts returns a Task of std::vector<SupplierProduct>, which makes that
// vector T. A new reader must accept the shared store and an id, in that order.
template <auto read,
          typename T = typename std::invoke_result_t<decltype(read), std::shared_ptr<PurchasesRepository>, Id>::value_type>
state::FutureProviderFamily<T, Id> perRecord(const char* name) {
  auto build = [](state::Ref ref, Id id) -> async::Task<T> {
    auto store = storeFor(ref);
    co_return co_await read(std::move(store), id);
  };
  return {std::move(build), {.name = name}};
}

// This and the readers below take the store by value on purpose: the coroutine's frame then owns a
// share of it until the read finishes. A reference parameter could dangle once the caller moves
// on.
async::Task<std::vector<SupplierProduct>> supplierProducts(std::shared_ptr<PurchasesRepository> store, Id id) {
  co_return co_await store->getAllSupplierProducts(id);
}
async::Task<std::vector<PurchaseOrder>> supplierOrders(std::shared_ptr<PurchasesRepository> store, Id id) {
  co_return co_await store->getEverySupplierPurchaseOrder(id);
}
async::Task<std::vector<GoodsReceipt>> supplierReceipts(std::shared_ptr<PurchasesRepository> store, Id id) {
  co_return co_await store->getEverySupplierGoodsReceipt(id);
}
async::Task<nlohmann::ordered_json> supplierPerformance(std::shared_ptr<PurchasesRepository> store, Id id) {
  co_return co_await store->getSupplierPerformance(id);
}
async::Task<std::vector<GoodsReceipt>> orderReceipts(std::shared_ptr<PurchasesRepository> store, Id id) {
  co_return co_await store->getPurchaseOrderReceipts(id);
}
async::Task<std::vector<SupplierInvoice>> orderInvoices(std::shared_ptr<PurchasesRepository> store, Id id) {
  co_return co_await store->getPurchaseOrderInvoices(id);
}
async::Task<std::vector<SupplierInvoice>> supplierInvoices(std::shared_ptr<PurchasesRepository> store, Id id) {
  // One page is asked for and no further one follows, so for a supplier with 230 bills the query
  // covers 200.
  SupplierInvoicesQuery query{.page = 1, .pageSize = 200, .supplierId = id};
  co_return co_await store->getSupplierInvoices(std::move(query));
}
async::Task<std::vector<PurchasePayment>> invoicePayments(std::shared_ptr<PurchasesRepository> store, Id id) {
  co_return co_await store->getInvoicePayments(id);
}

// Extra arguments follow the store into N's constructor. start() is called only once the shared
// pointer owns the holder, and because storeFor watches the epoch, a tenant change yields a new
// holder with its own first load.
template <typename N, typename... Extra>
std::shared_ptr<N> startedHolder(const state::Ref& ref, Extra... extra) {
  auto notifier = std::make_shared<N>(storeFor(ref), std::move(extra)...);
  notifier->start();
  return notifier;
}

}  // namespace

const state::StateNotifierProvider<SuppliersNotifier> suppliersProvider{
    [](state::Ref& ref) { return startedHolder<SuppliersNotifier>(ref); }, {.name = "suppliers"}};
const state::StateNotifierProvider<PurchaseOrdersNotifier> purchaseOrdersProvider{
    [](state::Ref& ref) { return startedHolder<PurchaseOrdersNotifier>(ref); }, {.name = "purchaseOrders"}};
const state::StateNotifierProvider<GoodsReceiptsNotifier> goodsReceiptsProvider{
    [](state::Ref& ref) {
      // `ref` is captured as a copy because the callback outlives this builder call. A save may
      // finish after the holder has been replaced, for example after a business switch; mounted()
      // is then false and the lists are left alone.
      std::function<void()> stockChanged = [ref] {
        if (ref.mounted()) invalidateLowStockLists(ref.container());
      };
      return startedHolder<GoodsReceiptsNotifier>(ref, std::move(stockChanged));
    },
    {.name = "goodsReceipts"}};
const state::StateNotifierProvider<SupplierInvoicesNotifier> supplierInvoicesProvider{
    [](state::Ref& ref) { return startedHolder<SupplierInvoicesNotifier>(ref); }, {.name = "supplierInvoices"}};
const state::StateNotifierProvider<PurchasePaymentsNotifier> purchasePaymentsProvider{
    [](state::Ref& ref) { return startedHolder<PurchasePaymentsNotifier>(ref); }, {.name = "purchasePayments"}};

// Makes a single request and does not walk the pages, so raising the number of suppliers covered
// means changing pageSize here.
const state::FutureProvider<std::vector<SupplierListItem>> allSuppliersProvider{
    [](state::Ref ref) -> async::Task<std::vector<SupplierListItem>> {
      auto store = storeFor(ref);
      SuppliersQuery query{.page = 1, .pageSize = 1000};
      co_return co_await store->getSuppliers(std::move(query));
    },
    {.name = "allSuppliers"}};

// What the business owes a supplier changes with its payments and bills (recorded here or replayed): their
// notices have the supplier's copy read again from the server, and the supplier read again.
decltype(supplierDetailProvider) supplierDetailProvider{
    [](state::Ref ref, Id id) -> async::Task<std::optional<Supplier>> {
      auto store = storeFor(ref);
      // Negative ids belong to records made on this device, so there is no server copy to refresh
      // under such an id; zero is left out as well.
      if (id > 0) {
        // The two kinds are separated by a space in one string. The callback runs later than this
        // read, so it holds its own share of the store and a copy of the id.
        refreshOnChanges(ref, "purchase_payment supplier_invoice", [store, id] { return store->refreshSupplier(id); });
      }
      Supplier supplier = co_await store->getSupplier(id);
      co_return std::optional<Supplier>(std::move(supplier));
    },
    {.name = "supplierDetail"}};
// decltype repeats the type from the header's extern declaration, const included, so a definition
// cannot drift from it: a helper whose result does not convert to that type fails to compile.
decltype(supplierProductsProvider) supplierProductsProvider = perRecord<&supplierProducts>("supplierProducts");
decltype(supplierPurchaseOrdersProvider) supplierPurchaseOrdersProvider = perRecord<&supplierOrders>("supplierPurchaseOrders");
decltype(supplierGoodsReceiptsProvider) supplierGoodsReceiptsProvider = perRecord<&supplierReceipts>("supplierGoodsReceipts");
decltype(supplierPerformanceProvider) supplierPerformanceProvider = perRecord<&supplierPerformance>("supplierPerformance");
decltype(purchaseOrderDetailProvider) purchaseOrderDetailProvider =
    detailOf(&PurchasesRepository::getPurchaseOrder, "purchaseOrderDetail", "purchase_order");
decltype(purchaseOrderReceiptsProvider) purchaseOrderReceiptsProvider = perRecord<&orderReceipts>("purchaseOrderReceipts");
decltype(purchaseOrderInvoicesProvider) purchaseOrderInvoicesProvider = perRecord<&orderInvoices>("purchaseOrderInvoices");
decltype(goodsReceiptDetailProvider) goodsReceiptDetailProvider = detailOf(&PurchasesRepository::getGoodsReceipt, "goodsReceiptDetail", "goods_receipt");
decltype(supplierInvoiceDetailProvider) supplierInvoiceDetailProvider =
    detailOf(&PurchasesRepository::getSupplierInvoice, "supplierInvoiceDetail");
decltype(invoicePaymentsProvider) invoicePaymentsProvider = perRecord<&invoicePayments>("invoicePayments");

decltype(supplierInvoicesBySupplierProvider) supplierInvoicesBySupplierProvider = perRecord<&supplierInvoices>("supplierInvoicesBySupplier");

const state::FutureProvider<std::vector<SupplierQuotation>> supplierQuotationsProvider{
    [](state::Ref ref) -> async::Task<std::vector<SupplierQuotation>> {
      auto store = storeFor(ref);
      co_return co_await store->getSupplierQuotations();
    },
    {.name = "supplierQuotations"}};
const state::FutureProvider<std::vector<PurchaseRequisition>> purchaseRequisitionsProvider{
    [](state::Ref ref) -> async::Task<std::vector<PurchaseRequisition>> {
      auto store = storeFor(ref);
      co_return co_await store->getPurchaseRequisitions();
    },
    {.name = "purchaseRequisitions"}};

const state::FutureProvider<nlohmann::ordered_json> purchasesDashboardProvider{
    [](state::Ref ref) -> async::Task<nlohmann::ordered_json> {
      auto store = storeFor(ref);
      // No callback is given here, unlike in supplierDetailProvider: a notice just has the figures
      // read again. A new kind of record that affects the dashboard has to be added to this
      // space-separated list.
      refreshOnChanges(ref, "purchase_order supplier goods_receipt purchase_payment supplier_invoice");
      co_return co_await store->getPurchasesDashboard();
    },
    {.name = "purchasesDashboard"}};

decltype(requestForQuotationDetailProvider) requestForQuotationDetailProvider =
    detailOf(&PurchasesRepository::getRequestForQuotationDetail, "requestForQuotationDetail");

const state::FutureProviderFamily<std::vector<SupplierQuotation>, Id> rfqQuotationsProvider{
    [](state::Ref ref, Id id) -> async::Task<std::vector<SupplierQuotation>> {
      auto store = storeFor(ref);
      // Watching the detail's future makes this list depend on it: when the request is read again,
      // its quotations are too, and a failed detail read fails this one.
      auto detail = ref.watch(requestForQuotationDetailProvider(id).future());
      const std::optional<RequestForQuotation> request = co_await std::move(detail);
      // The declared type allows an absent request, which has no number to search by, so the
      // answer is an empty list and not a failure.
      if (!request) co_return std::vector<SupplierQuotation>{};
      co_return co_await store->getQuotationsForRfq(id, request->rfqNumber);
    },
    {.name = "rfqQuotations"}};

const state::FutureProvider<std::vector<SupplierRfqInvite>> currentSupplierRfqsProvider{
    [](state::Ref ref) -> async::Task<std::vector<SupplierRfqInvite>> {
      auto store = storeFor(ref);
      co_return co_await store->getMyRfqs();
    },
    {.name = "currentSupplierRfqs"}};
