/*
 * Keeps the five purchasing lists and runs their screens' writes. The shared `ListNotifier`
 * template does the common work: reloading under new filters, marking a write as begun or failed,
 * putting a saved record into the rows and reading one row again. Each notifier supplies
 * `fetchPage` and hands its writes over as closures around a repository call. State is copied,
 * changed and published whole through `setState`, and it is copied afresh after a wait because
 * loads may have changed it meanwhile. `lastWrite_` keeps a write's result apart from the list's
 * `error`, which a later load may overwrite.
 */
#include "providers/modules/purchases_lists.hpp"

#include "data/services/api_service.hpp"
#include "data/services/write_outcome.hpp"

#include <algorithm>
#include <utility>

#include "async/log.hpp"
#include "core/utils/text.hpp"
#include "data/services/realtime_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/load_states.hpp"
#include "data/services/failure_text.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

// The row a write's answer gives where the list holds the records themselves.
template <typename Record>
Record sameRow(const Record& saved) {
  return saved;
}

// A row whose id is an empty optional equals no number, so a record without an id is never found
// here.
template <typename Record>
bool holds(const std::vector<Record>& rows, Id id) {
  return std::any_of(rows.begin(), rows.end(), [id](const Record& row) { return row.id == id; });
}

}  // namespace

// ---- what the holders share ----

namespace purchasing {

template <typename S, typename Record>
async::Task<void> ListNotifier<S, Record>::refresh() {
  // The coroutine works through `this` after its waits, so it holds a shared pointer in its own
  // frame. A holder dropped by its provider then lives until the coroutine ends.
  auto keep = keepAlive();
  co_await repository_->refreshFromServer();
  co_await this->load(true);
}

template <typename S, typename Record>
async::Task<void> ListNotifier<S, Record>::reloadWith(S next) {
  auto keep = keepAlive();
  (next.*(this->rows_)).clear();
  next.currentPage = 1;
  next.hasMore = true;
  // Published before the load, so rows chosen by the old filters do not stand under the new ones
  // while the answer is awaited.
  this->setState(std::move(next));
  co_await this->load(true);
}

template <typename S, typename Record>
void ListNotifier<S, Record>::busy() {
  // The write's record is begun before the loading state goes out, so whoever reacts to that state
  // does not read the previous write's failure.
  lastWrite_.begin();
  this->setState(loadingState(this->state()));
}

template <typename S, typename Record>
void ListNotifier<S, Record>::fail(const std::exception_ptr& failure) {
  // This comes first because the next line takes the text for `error` out of `lastWrite_`.
  lastWrite_.fail(failure, failureText(failure));
  this->setState(failedState(this->state(), *lastWrite_.error()));
}

template <typename S, typename Record>
async::Task<void> ListNotifier<S, Record>::failWrite(std::exception_ptr failure, std::function<async::Task<void>()> readBack) {
  auto keep = keepAlive();
  fail(failure);
  // Other failures need no reading back: the rows shown are still right, and `fail` has already
  // published the text.
  if (!failureLeavesPageStale(failure)) co_return;
  try {
    co_await readBack();
  } catch (...) {
    // The write's own failure is what the page has to show, so a failed read back is logged and
    // goes no further.
    async::logWarning("A purchasing record could not be read again after a write that left it out of date: {}",
                      async::describe(std::current_exception()));
  }
  // `keep` holds the memory, not the provider's interest: the holder may have been disposed during
  // the read back.
  if (!this->mounted()) co_return;
  // Taken after the read back, so it carries the row that was just replaced.
  S next = idle();
  // A conflict keeps its refusal's text: the record read back shows what the server holds.
  if (lastWrite_.outcome() != WriteOutcome::unknown) {
    this->setState(std::move(next));
    co_return;
  }
  // The page reads `lastWriteError` and the list shows `error`, so both are given the same new
  // text.
  lastWrite_.retell(kMayHaveBeenRecorded);
  next.error = kMayHaveBeenRecorded;
  this->setState(std::move(next));
}

// A copy of the state as it stands at the call, with rows and `error` untouched. Callers take it
// after their wait, since a copy made earlier would undo what a load brought in between.
template <typename S, typename Record>
S ListNotifier<S, Record>::idle() const {
  S next = this->state();
  next.isLoading = false;
  return next;
}

// With rows 7 and 5, a new record 9 gives 9, 7, 5, while an update replacing 5 leaves the order
// and changes that row. An update whose id is not in the list changes no row but still answers the
// saved record.
template <typename S, typename Record>
template <typename Saved>
async::Task<std::optional<Saved>> ListNotifier<S, Record>::saveRow(std::function<async::Task<Saved>()> write,
                                                                   std::function<Record(const Saved&)> rowOf,
                                                                   std::optional<Id> replacing) {
  auto keep = keepAlive();
  busy();
  try {
    Saved saved = co_await write();
    S next = idle();
    auto& rows = next.*(this->rows_);
    if (!replacing) {
      // The filters are not asked here: a new record goes to the top whatever the list is filtered
      // by.
      rows.insert(rows.begin(), rowOf(saved));
    } else {
      for (auto& row : rows) {
        if (row.id == *replacing) row = rowOf(saved);
      }
    }
    this->setState(std::move(next));
    co_return saved;
  } catch (...) {
    // Nothing is read back here, unlike in `failWrite`: the rows have not been touched, and the
    // caller learns the outcome from `lastWriteOutcome`.
    fail(std::current_exception());
  }
  co_return std::nullopt;
}

template <typename S, typename Record>
async::Task<void> ListNotifier<S, Record>::refreshChangedRow(Id id, std::function<async::Task<Record>(Id)> fetch,
                                                           std::function<bool(const Record&)> keep) {
  auto self = keepAlive();
  // A record that is not on the loaded pages costs no request.
  if (!this->mounted() || !holds(this->state().*(this->rows_), id)) co_return;
  // Remembered to notice a load or a filter change that begins during the fetch. Its rows are at
  // least as new as this answer, or belong to other filters, so the answer is then dropped.
  const int before = this->loadCounter();
  try {
    Record fetched = co_await fetch(id);
    if (!this->mounted() || this->loadCounter() != before) co_return;
    // A page load that started before this refresh drops its answer.
    this->dropLoadsUnderWay();
    S next = this->state();
    std::vector<Record> rows;
    // The rows are built anew so that one can be left out: from 4, 5, 6 with id 5, a refused
    // record gives 4, 6 and an accepted one takes the middle place. The id is compared before the
    // row is moved from.
    for (auto& row : next.*(this->rows_)) {
      if (!(row.id == id)) {
        rows.push_back(std::move(row));
      } else if (keep(fetched)) {
        rows.push_back(fetched);
      }
    }
    next.*(this->rows_) = std::move(rows);
    // A load dropped above no longer publishes its end, so the loading flag has to be cleared
    // here.
    next.isLoading = false;
    next.error.reset();
    this->setState(std::move(next));
  } catch (...) {
    // The row stays as it was; the action that asked still succeeded.
  }
}

// The template's members are defined in this source file, so they are instantiated here for the
// other files that use them. A further list needs its own line. `saveRow` is a template itself and
// is instantiated by the calls below.
template class ListNotifier<SuppliersState, SupplierListItem>;
template class ListNotifier<PurchaseOrdersState, PurchaseOrder>;
template class ListNotifier<GoodsReceiptsState, GoodsReceipt>;
template class ListNotifier<SupplierInvoicesState, SupplierInvoice>;
template class ListNotifier<PurchasePaymentsState, PurchasePayment>;

}  // namespace purchasing

// ---- suppliers ----

SuppliersNotifier::SuppliersNotifier(std::shared_ptr<PurchasesRepository> repository)
    : ListNotifier(std::move(repository), &SuppliersState::suppliers, kPageSize) {}

void SuppliersNotifier::start() {
  ListNotifier::start();
  // The listener holds a bare `this`, which is why `dispose` has to cancel the subscription.
  events_ = RealtimeService::instance().events().listen([this](const RealtimeEvent& event) {
    if (event.type == "supplier") onSupplierEvent();
  });
}

// Events at 0, 300 and 700 ms lead to one reload at 1500 ms, 800 ms after the last.
void SuppliersNotifier::onSupplierEvent() {
  if (!mounted()) return;
  // The timer holds a weak pointer, so a waiting reload does not keep a dropped supplier list
  // alive.
  std::weak_ptr<StateNotifier<SuppliersState>> weak = weak_from_this();
  // A newer event restarts the wait: a burst gives one reload after its last event.
  reload_ = async::Loop::current().startTimer(kReloadDelay, [weak] {
    // Casting an expired pointer gives an empty one, which the next line tests together with
    // `mounted`.
    auto self = std::static_pointer_cast<SuppliersNotifier>(weak.lock());
    if (self && self->mounted()) async::spawn(self->loadSuppliers(true), "supplier list reload");
  });
}

// Ends both sources of later reloads: new events and a reload already waiting for its delay.
void SuppliersNotifier::dispose() {
  events_.cancel();
  reload_.cancel();
}

// Works on its own copy of the filters, so a filter changed while the page is fetched does not
// alter the query.
async::Task<std::vector<SupplierListItem>> SuppliersNotifier::fetchPage(int page, SuppliersState filters) {
  SuppliersQuery query{.page = page, .pageSize = kPageSize, .search = filters.searchQuery, .status = filters.statusFilter,
                       .supplierType = filters.typeFilter, .isPreferred = filters.preferredFilter};
  co_return co_await repository_->getSuppliers(std::move(query));
}

async::Task<void> SuppliersNotifier::loadSuppliers(bool refresh) { co_await load(refresh); }

// Replaces all four filters at once: one passed as none is cleared, not kept.
async::Task<void> SuppliersNotifier::applyFilters(std::optional<bool> preferred, std::string search,
                                                  std::optional<std::string> status, std::optional<std::string> type) {
  std::string trimmed = trimText(search);
  SuppliersState next = state();
  // "  acme " searches for "acme" and "   " for nothing. The emptiness is tested before the text
  // is moved.
  next.searchQuery = trimmed.empty() ? std::nullopt : std::optional<std::string>(std::move(trimmed));
  next.statusFilter = std::move(status);
  next.typeFilter = std::move(type);
  next.preferredFilter = preferred;
  // The holder is set up to leave an error standing when a load starts, so an old one would
  // otherwise stay over the new filter's list.
  next.error.reset();
  co_await reloadWith(std::move(next));
}

namespace {

// A supplier's member as its list row holds it: the enumerations by their wire texts.
template <typename T>
const T& supplierRowValue(const T& value) {
  return value;
}
// For an enumeration these plain overloads win over the template above, which passes other members
// through unchanged.
std::string supplierRowValue(SupplierType type) { return std::string(supplierTypeTable.wire(type)); }
std::string supplierRowValue(SupplierStatus status) { return std::string(supplierStatusTable.wire(status)); }

}  // namespace

// Each member of the row from the supplier's member of the same name.
#define TAVRIN_SUPPLIER_ROW_FROM(Record, Type, member, ...) row.member = supplierRowValue(supplier.member);

SupplierListItem SuppliersNotifier::listItemFromSupplier(const Supplier& supplier) {
  SupplierListItem row;
  // The field list expands the macro above once per field. The macro names `row` and `supplier`
  // itself, so renaming either variable here breaks it, and a listed field that `Supplier` lacks
  // does not compile.
  TAVRIN_SUPPLIER_LIST_ITEM_FIELDS(TAVRIN_SUPPLIER_ROW_FROM, SupplierListItem)
  return row;
}

#undef TAVRIN_SUPPLIER_ROW_FROM

// The wire text and the display text change together, so the filterable value and the label shown
// cannot disagree.
SupplierListItem SuppliersNotifier::supplierWithStatus(SupplierListItem row, SupplierStatus status) {
  row.status = std::string(supplierStatusTable.wire(status));
  row.statusDisplay = std::string(supplierStatusTable.label(status));
  return row;
}

namespace {

SupplierListItem rowOfSaved(const SupplierSaved& saved) { return SuppliersNotifier::listItemFromSupplier(saved.supplier); }

// Passes on the supplier alone; the rest of the saved answer ends here. None stays none, which is
// how a failed save reaches the form.
std::optional<Supplier> supplierOf(std::optional<SupplierSaved> saved) {
  if (!saved) return std::nullopt;
  return std::move(saved->supplier);
}

}  // namespace

async::Task<std::optional<Supplier>> SuppliersNotifier::createSupplier(json data, std::string key) {
  // The closure moves its data and key into the call, so it can be run once only; `saveRow` calls
  // it once.
  std::function<async::Task<SupplierSaved>()> write = [this, data = std::move(data), key = std::move(key)]() mutable {
    return repository_->createSupplier(std::move(data), std::move(key));
  };
  co_return supplierOf(co_await saveRow<SupplierSaved>(std::move(write), rowOfSaved));
}

async::Task<std::optional<Supplier>> SuppliersNotifier::updateSupplier(Id id, json data, std::string key) {
  std::function<async::Task<SupplierSaved>()> write = [this, id, data = std::move(data), key = std::move(key)]() mutable {
    return repository_->updateSupplier(id, std::move(data), std::move(key));
  };
  // The id makes `saveRow` replace the supplier's row instead of adding one at the top.
  co_return supplierOf(co_await saveRow<SupplierSaved>(std::move(write), rowOfSaved, id));
}

// Changes the rows only after the write has succeeded, so a refused write needs no undoing. The
// edit works on a copy, and watchers see the new rows and the cleared loading flag in one step.
async::Task<bool> SuppliersNotifier::supplierWrite(Id id, std::function<async::Task<void>()> write,
                                                   std::function<void(std::vector<SupplierListItem>&)> edit) {
  auto keep = keepAlive();
  busy();
  std::exception_ptr failure;
  try {
    co_await write();
    SuppliersState next = idle();
    edit(next.suppliers);
    setState(std::move(next));
    co_return true;
  } catch (...) {
    // C++ allows no `co_await` inside a catch block, so the failure is carried out of it and
    // handled below.
    failure = std::current_exception();
  }
  std::function<async::Task<void>()> readBack = [this, id] { return readBackSupplier(id); };
  co_await failWrite(failure, std::move(readBack));
  co_return false;
}

// Any status but active takes the deactivating call; the two callers pass active and inactive.
async::Task<bool> SuppliersNotifier::setStatus(Id id, SupplierStatus status, std::string key) {
  // This lambda is a coroutine, and its captures live in the closure, not in the coroutine's
  // frame. `supplierWrite` keeps the closure as its parameter until the task has ended; a
  // temporary destroyed earlier would leave the captures dangling.
  std::function<async::Task<void>()> write = [this, id, status, key = std::move(key)]() mutable -> async::Task<void> {
    if (status == SupplierStatus::active) {
      co_await repository_->activateSupplier(id, std::move(key));
    } else {
      co_await repository_->deactivateSupplier(id, std::move(key));
    }
  };
  std::function<void(std::vector<SupplierListItem>&)> edit = [id, status](std::vector<SupplierListItem>& rows) {
    for (auto& row : rows) {
      if (row.id == id) row = supplierWithStatus(std::move(row), status);
    }
  };
  co_return co_await supplierWrite(id, std::move(write), std::move(edit));
}

async::Task<void> SuppliersNotifier::readBackSupplier(Id id) {
  // Runs first because the row below is made from what `getSupplier` gives. If it throws, the row
  // stays as it was and `failWrite` logs the failure.
  co_await repository_->refreshSupplier(id);
  std::shared_ptr<PurchasesRepository> repository = repository_;
  std::function<async::Task<SupplierListItem>(Id)> fetch = [repository](Id supplier) -> async::Task<SupplierListItem> {
    co_return listItemFromSupplier(co_await repository->getSupplier(supplier));
  };
  // The row stays in the list even if the supplier no longer fits the filters: after a failed
  // write the user still sees the record concerned.
  std::function<bool(const SupplierListItem&)> everyRow = [](const SupplierListItem&) { return true; };
  co_await refreshChangedRow(id, std::move(fetch), std::move(everyRow));
}

async::Task<bool> SuppliersNotifier::activateSupplier(Id id, std::string key) {
  co_return co_await setStatus(id, SupplierStatus::active, std::move(key));
}

async::Task<bool> SuppliersNotifier::deactivateSupplier(Id id, std::string key) {
  co_return co_await setStatus(id, SupplierStatus::inactive, std::move(key));
}

async::Task<bool> SuppliersNotifier::permanentlyDeleteSupplier(Id id, std::string key) {
  std::function<async::Task<void>()> write = [this, id, key = std::move(key)]() mutable -> async::Task<void> {
    co_await repository_->permanentlyDeleteSupplier(id, std::move(key));
  };
  std::function<void(std::vector<SupplierListItem>&)> edit = [id](std::vector<SupplierListItem>& rows) {
    // Runs after the server has accepted the deletion; until then the row stays visible.
    std::erase_if(rows, [id](const SupplierListItem& row) { return row.id == id; });
  };
  co_return co_await supplierWrite(id, std::move(write), std::move(edit));
}

// The same permanent deletion under a second name, not a milder one.
async::Task<bool> SuppliersNotifier::deleteSupplier(Id id, std::string key) {
  co_return co_await permanentlyDeleteSupplier(id, std::move(key));
}

// ---- purchase orders ----

PurchaseOrdersNotifier::PurchaseOrdersNotifier(std::shared_ptr<PurchasesRepository> repository)
    : ListNotifier(std::move(repository), &PurchaseOrdersState::orders, kPageSize) {}

async::Task<std::vector<PurchaseOrder>> PurchaseOrdersNotifier::fetchPage(int page, PurchaseOrdersState filters) {
  PurchaseOrdersQuery query{.status = filters.status, .page = page, .pageSize = kPageSize, .supplierId = filters.supplierId,
                            .urgency = filters.urgency, .search = filters.search, .startDate = filters.startDate,
                            .endDate = filters.endDate};
  co_return co_await repository_->getPurchaseOrders(std::move(query));
}

async::Task<void> PurchaseOrdersNotifier::loadOrders(bool refresh) { co_await load(refresh); }

// Starts from a fresh state, so filters that are not given are cleared: setting only a status
// after a supplier filter drops the supplier.
async::Task<void> PurchaseOrdersNotifier::setFilters(PurchaseOrderFilters filters) {
  PurchaseOrdersState next;
  // An empty search becomes none. The text is not trimmed here, so one made of blanks is passed on
  // as a search.
  next.search = filters.search.empty() ? std::nullopt : std::optional<std::string>(std::move(filters.search));
  next.status = std::move(filters.status);
  next.supplierId = filters.supplierId;
  next.urgency = std::move(filters.urgency);
  next.startDate = filters.startDate;
  next.endDate = filters.endDate;
  co_await reloadWith(std::move(next));
}

async::Task<std::optional<PurchaseOrder>> PurchaseOrdersNotifier::createPurchaseOrder(json data, std::string key) {
  std::function<async::Task<PurchaseOrder>()> write = [this, data = std::move(data), key = std::move(key)]() mutable {
    return repository_->createPurchaseOrder(std::move(data), std::move(key));
  };
  co_return co_await saveRow<PurchaseOrder>(std::move(write), sameRow<PurchaseOrder>);
}

async::Task<std::optional<PurchaseOrder>> PurchaseOrdersNotifier::updatePurchaseOrder(Id id, json data, std::string key) {
  std::function<async::Task<PurchaseOrder>()> write = [this, id, data = std::move(data), key = std::move(key)]() mutable {
    return repository_->updatePurchaseOrder(id, std::move(data), std::move(key));
  };
  co_return co_await saveRow<PurchaseOrder>(std::move(write), sameRow<PurchaseOrder>, id);
}

// Reads one order again and drops its row when its status has left the filter: under the filter
// "pending", an order that has just been approved disappears from the list.
async::Task<void> PurchaseOrdersNotifier::refreshOrder(Id id) {
  std::shared_ptr<PurchasesRepository> repository = repository_;
  std::function<async::Task<PurchaseOrder>(Id)> fetch = [repository](Id order) { return repository->getPurchaseOrder(order); };
  // Copied before the wait. A filter changed meanwhile starts a reload, and `refreshChangedRow`
  // then drops this answer, so the old filter is never applied to the new list.
  const std::optional<std::string> filter = state().status;
  std::function<bool(const PurchaseOrder&)> keep = [filter](const PurchaseOrder& order) {
    return !filter || purchaseOrderStatusTable.wire(order.status) == *filter;
  };
  co_await refreshChangedRow(id, std::move(fetch), std::move(keep));
}

async::Task<void> PurchaseOrdersNotifier::readBackOrder(Id id) {
  // The copy on the device is renewed before the row is read from it; the status filter then
  // applies as after a successful action.
  co_await repository_->refreshPurchaseOrder(id);
  co_await refreshOrder(id);
}

// The common path of the order decisions. The answer tells whether the action itself succeeded: a
// failure to read the row again afterwards is swallowed in `refreshChangedRow` and still gives
// true.
async::Task<bool> PurchaseOrdersNotifier::runAction(Id id, std::function<async::Task<void>()> action) {
  auto keep = keepAlive();
  busy();
  std::exception_ptr failure;
  try {
    co_await action();
  } catch (...) {
    // Kept for after the catch block, where waiting for the read back is allowed.
    failure = std::current_exception();
  }
  if (failure) {
    std::function<async::Task<void>()> readBack = [this, id] { return readBackOrder(id); };
    co_await failWrite(failure, std::move(readBack));
    co_return false;
  }
  co_await refreshOrder(id);
  // Needed although the refresh clears the flag too: it returns early when the order is not in the
  // list, the read fails or a newer load has begun, and the list would then stay busy.
  setState(idle());
  co_return true;
}

async::Task<bool> PurchaseOrdersNotifier::submitOrder(Id id, std::string key) {
  std::function<async::Task<void>()> action = [this, id, key]() -> async::Task<void> {
    co_await repository_->submitPurchaseOrder(id, key);
  };
  co_return co_await runAction(id, std::move(action));
}

async::Task<bool> PurchaseOrdersNotifier::approveOrder(Id id, std::string key) {
  std::function<async::Task<void>()> action = [this, id, key]() -> async::Task<void> {
    co_await repository_->approvePurchaseOrder(id, key);
  };
  co_return co_await runAction(id, std::move(action));
}

async::Task<bool> PurchaseOrdersNotifier::sendOrder(Id id, std::string key) {
  std::function<async::Task<void>()> action = [this, id, key]() -> async::Task<void> {
    // Assigned when the send returns, before `runAction` publishes the idle state. A send that
    // throws leaves the previous value, so the warning belongs to this send only when `sendOrder`
    // answers true.
    lastSendWarning_ = co_await repository_->sendPurchaseOrder(id, key);
  };
  co_return co_await runAction(id, std::move(action));
}

async::Task<bool> PurchaseOrdersNotifier::updateOrderStatus(Id id, std::string status, std::string key) {
  std::function<async::Task<void>()> action = [this, id, status, key]() -> async::Task<void> {
    co_await repository_->updatePurchaseOrderStatus(id, status, key);
  };
  co_return co_await runAction(id, std::move(action));
}

// ---- goods receipts ----

GoodsReceiptsNotifier::GoodsReceiptsNotifier(std::shared_ptr<PurchasesRepository> repository, std::function<void()> stockChanged)
    : ListNotifier(std::move(repository), &GoodsReceiptsState::receipts, kPageSize), stockChanged_(std::move(stockChanged)) {}

async::Task<std::vector<GoodsReceipt>> GoodsReceiptsNotifier::fetchPage(int page, GoodsReceiptsState filters) {
  GoodsReceiptsQuery query{.page = page, .pageSize = kPageSize, .purchaseOrderId = filters.purchaseOrderId,
                           .warehouseId = filters.warehouseId, .supplierId = filters.supplierId, .status = filters.status};
  co_return co_await repository_->getGoodsReceipts(std::move(query));
}

void GoodsReceiptsNotifier::start() {
  ListNotifier::start();
  std::weak_ptr<StateNotifier<GoodsReceiptsState>> weak = weak_from_this();
  // The listener goes through a weak pointer and gives up when the holder is gone or disposed.
  accepted_ = SyncService::instance().changesFor("goods_receipt").listen([weak](const RealtimeEvent&) {
    auto self = std::static_pointer_cast<GoodsReceiptsNotifier>(weak.lock());
    if (!self || !self->mounted()) return;
    const auto& shown = self->state().receipts;
    // With no waiting receipt on show there is no row to replace, so the accepted write causes no
    // reload.
    if (std::none_of(shown.begin(), shown.end(), [](const GoodsReceipt& receipt) { return receipt.waitingToSync(); })) return;
    async::spawn(self->load(true), "goods receipt list after a replay");
  });
}

void GoodsReceiptsNotifier::dispose() { accepted_.cancel(); }

async::Task<void> GoodsReceiptsNotifier::loadReceipts(bool refresh) { co_await load(refresh); }

async::Task<void> GoodsReceiptsNotifier::setFilters(GoodsReceiptFilters filters) {
  // As with the orders, a fresh state clears the filters that are not given.
  GoodsReceiptsState next;
  next.purchaseOrderId = filters.purchaseOrderId;
  next.status = std::move(filters.status);
  next.supplierId = filters.supplierId;
  next.warehouseId = filters.warehouseId;
  co_await reloadWith(std::move(next));
}

async::Task<std::optional<GoodsReceipt>> GoodsReceiptsNotifier::createGoodsReceipt(json data, std::string key) {
  // `saveRow` holds the notifier only until it returns, and the stock callback below is still used
  // after that.
  auto keep = keepAlive();
  std::function<async::Task<GoodsReceipt>()> write = [this, data = std::move(data), key = std::move(key)]() mutable {
    return repository_->createGoodsReceipt(std::move(data), std::move(key));
  };
  std::optional<GoodsReceipt> made = co_await saveRow<GoodsReceipt>(std::move(write), sameRow<GoodsReceipt>);
  if (!made) co_return std::nullopt;
  // No id, or one that is not positive, means the server does not hold the receipt yet, so there
  // is no new stock to ask it for.
  if (made->id.value_or(0) > 0) {
    std::vector<Id> products;
    for (const auto& line : made->items) {
      // Lines without a usable product id are skipped: products 4, 0 and 9 give 4 and 9. A product
      // on two lines is listed twice.
      if (line.product > 0) products.push_back(line.product);
    }
    // Not waited for, so the form gets its receipt without the delay of the stock read.
    async::spawn(SyncService::instance().refreshStockForProducts(std::move(products)), "stock re-read after a receipt");
  }
  // Online or not, the stock changed on the device (its copy was read again, or the receipt applied).
  if (stockChanged_ && mounted()) stockChanged_();
  co_return made;
}

// ---- supplier invoices ----

SupplierInvoicesNotifier::SupplierInvoicesNotifier(std::shared_ptr<PurchasesRepository> repository)
    : ListNotifier(std::move(repository), &SupplierInvoicesState::invoices, kPageSize) {}

async::Task<std::vector<SupplierInvoice>> SupplierInvoicesNotifier::fetchPage(int page, SupplierInvoicesState filters) {
  SupplierInvoicesQuery query{.page = page, .pageSize = kPageSize, .purchaseOrderId = std::nullopt,
                              .status = filters.statusFilter, .supplierId = filters.supplierId};
  co_return co_await repository_->getSupplierInvoices(std::move(query));
}

async::Task<void> SupplierInvoicesNotifier::loadInvoices(bool refresh) { co_await load(refresh); }

async::Task<void> SupplierInvoicesNotifier::filterByStatus(std::optional<std::string> status) {
  // Changes one filter and keeps the other: a status chosen earlier still holds when a supplier is
  // picked next.
  co_await reloadFiltered(&SupplierInvoicesState::statusFilter, std::move(status));
}

async::Task<void> SupplierInvoicesNotifier::filterBySupplier(std::optional<Id> supplierId) {
  co_await reloadFiltered(&SupplierInvoicesState::supplierId, supplierId);
}

// Does not call `busy`, so the list shows no loading while the status is written.
async::Task<bool> SupplierInvoicesNotifier::updateInvoiceStatus(Id id, std::string status, std::string key) {
  auto keep = keepAlive();
  std::exception_ptr failure;
  try {
    co_await repository_->updateSupplierInvoiceStatus(id, std::move(status), std::move(key));
  } catch (...) {
    failure = std::current_exception();
  }
  std::shared_ptr<PurchasesRepository> repository = repository_;
  std::function<async::Task<SupplierInvoice>(Id)> fetch = [repository](Id invoice) {
    return repository->getSupplierInvoice(invoice);
  };
  if (failure) {
    // `fetch` is captured by copy because the success path below needs it as well. `failWrite`
    // holds this closure while its coroutine runs, which keeps the captures alive.
    std::function<async::Task<void>()> readBack = [this, repository, fetch, id]() -> async::Task<void> {
      co_await repository->refreshSupplierInvoice(id);
      // After a failed write the row is kept whatever its status, unlike on the success path,
      // where the filter decides.
      std::function<bool(const SupplierInvoice&)> everyRow = [](const SupplierInvoice&) { return true; };
      co_await refreshChangedRow(id, fetch, std::move(everyRow));
    };
    co_await failWrite(failure, std::move(readBack));
    co_return false;
  }
  // Since `busy` was not called, this is what clears an earlier write's failure, so
  // `lastWriteOutcome` reports the success.
  lastWrite_.begin();
  const std::optional<std::string> filter = state().statusFilter;
  std::function<bool(const SupplierInvoice&)> keepRow = [filter](const SupplierInvoice& invoice) {
    // Without a filter the row always stays; with one, an invoice whose new status differs from it
    // leaves the list.
    return !filter || supplierInvoiceStatusTable.wire(invoice.status) == *filter;
  };
  co_await refreshChangedRow(id, std::move(fetch), std::move(keepRow));
  co_return true;
}

// ---- payments to suppliers ----

PurchasePaymentsNotifier::PurchasePaymentsNotifier(std::shared_ptr<PurchasesRepository> repository)
    : ListNotifier(std::move(repository), &PurchasePaymentsState::payments, kPageSize) {}

async::Task<std::vector<PurchasePayment>> PurchasePaymentsNotifier::fetchPage(int page, PurchasePaymentsState filters) {
  // Payments are listed across all invoices, narrowed by the payment method alone.
  PurchasePaymentsQuery query{.invoiceId = std::nullopt, .page = page, .pageSize = kPageSize,
                              .paymentMethod = filters.paymentMethodFilter};
  co_return co_await repository_->getPurchasePayments(std::move(query));
}

async::Task<void> PurchasePaymentsNotifier::loadPayments(bool refresh) { co_await load(refresh); }

async::Task<void> PurchasePaymentsNotifier::filterByPaymentMethod(std::optional<std::string> method) {
  co_await reloadFiltered(&PurchasePaymentsState::paymentMethodFilter, std::move(method));
}

async::Task<std::optional<PurchasePayment>> PurchasePaymentsNotifier::createPayment(json data, std::string idempotencyKey) {
  // On failure, a 4xx answer: the server took nothing. A 5xx may come from a gateway after the server committed.
  std::function<async::Task<PurchasePayment>()> write = [this, data = std::move(data),
                                                         key = std::move(idempotencyKey)]() mutable {
    return repository_->createPurchasePayment(std::move(data), std::move(key));
  };
  // The new payment goes to the top of the list. On failure the form gets none, and
  // `lastWriteOutcome` tells it what became of its key.
  co_return co_await saveRow<PurchasePayment>(std::move(write), sameRow<PurchasePayment>);
}
