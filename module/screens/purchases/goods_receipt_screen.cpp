/*
 * Builds the goods receipts list page and turns each user choice into either a reload or a local
 * rebuild. Status, order, supplier and warehouse are fields that applyFilters gathers into one
 * request to the receipts' holder, while the search, day range and sort only reshape the held
 * receipts in content. The first load runs orders, then warehouses, then receipts, because the
 * first two fill the filter pickers and the last reads the filter fields. Work that continues
 * after an await first checks that the screen is still alive. The table and card views hold no
 * state and report taps through callbacks.
 */
#include "screens/purchases/goods_receipt_screen.hpp"

#include <algorithm>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "screens/purchases/bulk_supplier_payment.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/purchase_order_tabs.hpp"
#include "screens/purchases/purchases_export.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/data_table.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

const ScreenRegistration<GoodsReceiptScreen> kGoodsReceiptScreen{ScreenModule::goodsReceipts};

// "quality_check" and "reversed" are not offered.
const std::vector<DropdownOption>& statusChoices() {
  // Built on the first call and shared by reference afterwards. "all" is a value of this page
  // alone: applyFilters and exportReceipts leave the status unset for it, so it must stay spelled
  // the same in those places, in clearFilters and in the chips.
  static const std::vector<DropdownOption> value{{.value = "all", .label = "All Status"},       {.value = "draft", .label = "Draft"},
                                                 {.value = "received", .label = "Received"},   {.value = "partial", .label = "Partial"},
                                                 {.value = "completed", .label = "Completed"}, {.value = "rejected", .label = "Rejected"}};
  return value;
}


// The timestamp is turned into a local day before it is formatted, so a receipt taken close to
// midnight shows the local date.
std::string dayOf(Timestamp at) { return rfqDayText(localDayOf(at)); }

Node statusPill(const GoodsReceipt& receipt) {
  return goodsReceiptStatusBadge(receipt);
}

// One name for each line, in line order, so a product that stands on two lines is listed twice.
std::vector<std::string> productNames(const GoodsReceipt& receipt) {
  std::vector<std::string> names;
  for (const auto& line : receipt.items) names.push_back(line.productName);
  return names;
}

// Picker values are ids written as text: "42" becomes 42, and no value means no filter. std::stoll
// throws on text that is not a number, so the options given to a picker must carry numeric values
// or none.
std::optional<std::int64_t> idChoice(const std::optional<std::string>& value) {
  return value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt;
}

// The inverse of idChoice: 42 becomes "42", which has to equal the option's value text for the
// picker to find the current choice.
std::optional<std::string> choiceOf(const std::optional<std::int64_t>& id) {
  return id ? std::optional<std::string>(std::to_string(*id)) : std::nullopt;
}

}  // namespace

// The enum lists status before items, while the table shows Items before Status. These two are
// therefore mapped by hand, and the others share their position with the column.
int goodsReceiptSortColumnIndex(GoodsReceiptSortColumn column) {
  switch (column) {
    case GoodsReceiptSortColumn::status: return 6;
    case GoodsReceiptSortColumn::items: return 5;
    default: break;
  }
  // The first five enumerators stand in column order, so date, with the value 4, is column 4. A
  // new enumerator or table column placed among them would break this cast and put the arrow on
  // the wrong header.
  return static_cast<int>(column);
}

// Copies the receipts that pass both tests and leaves the holder's list untouched, so clearing the
// search or the range brings rows back without a request.
std::vector<GoodsReceipt> filterAndSortReceipts(const std::vector<GoodsReceipt>& receipts, const std::string& search,
                                                const std::optional<ui::DateRange>& range, GoodsReceiptSortState sort) {
  std::vector<GoodsReceipt> kept;
  for (const auto& receipt : receipts) {
    if (!purchasingTextMatches(search, {receipt.receiptNumber, receipt.purchaseOrderNumber, receipt.supplierName})) continue;
    // Without a range the date is not looked at. With one, the receipt's date must fall in it, in
    // addition to the search having matched.
    if (range && !inPurchasingRange(receipt.receiptDate, *range)) continue;
    kept.push_back(receipt);
  }
  // The comparison is three-way and written for one direction only; the ascending flag is handed
  // over beside it, so a new column needs a case here but no code for descending order.
  return purchasingSorted(std::move(kept), sort.ascending, [column = sort.column](const GoodsReceipt& a, const GoodsReceipt& b) {
    switch (column) {
      case GoodsReceiptSortColumn::receiptNumber: return purchasingCompare(a.receiptNumber, b.receiptNumber);
      case GoodsReceiptSortColumn::poNumber: return purchasingCompare(a.purchaseOrderNumber, b.purchaseOrderNumber);
      case GoodsReceiptSortColumn::supplier: return purchasingCompare(a.supplierName, b.supplierName);
      case GoodsReceiptSortColumn::warehouse: return purchasingCompare(a.warehouseName, b.warehouseName);
      case GoodsReceiptSortColumn::date: return purchasingCompare(a.receiptDate, b.receiptDate);
      case GoodsReceiptSortColumn::status:
        return purchasingCompare(goodsReceiptStatusTable.wire(a.status), goodsReceiptStatusTable.wire(b.status));
      case GoodsReceiptSortColumn::items: return purchasingCompare(a.items.size(), b.items.size());
    }
    // The cases above cover every enumerator, so this is reached only by a value outside the enum,
    // and such rows count as equal.
    return 0;
  });
}

// ---- the views ----

Node GoodsReceiptsTable::build(BuildContext& context) const {
  // Lays out one page of rows that are already filtered and sorted. The sort state is used only to
  // mark the header, and a tap on a header goes back to the screen through onSort.
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  const auto sortable = purchasingSortTaps(onSort);
  using C = GoodsReceiptSortColumn;
  // The headers, the cells of each row below and goodsReceiptSortColumnIndex share one order.
  // Moving a column means changing all three. "Actions" has no onSort, so it cannot be sorted by.
  std::vector<DataColumn> columns{{.label = "Receipt #", .flex = 3, .onSort = sortable(C::receiptNumber)},
                                  {.label = "PO #", .flex = 2, .onSort = sortable(C::poNumber)},
                                  {.label = "Supplier", .flex = 3, .onSort = sortable(C::supplier)},
                                  {.label = "Warehouse", .flex = 2, .onSort = sortable(C::warehouse)},
                                  {.label = "Date", .width = 115, .onSort = sortable(C::date)},
                                  {.label = "Items", .width = 70, .numeric = true, .onSort = sortable(C::items)},
                                  {.label = "Status", .width = 150, .onSort = sortable(C::status)},
                                  {.label = "Actions", .width = 80}};
  std::vector<AppDetailRow> lines;
  for (const auto& receipt : rows) {
    // The closure holds its own copies of the callback and the receipt, because a tap comes long
    // after this loop has ended. The row and its view button share it, so both open the same
    // receipt, and with no callback set a tap does nothing.
    const auto open = [tap = onOpen, receipt] { if (tap) tap(receipt); };
    lines.push_back(appDetailRow(
        {Box{.key = Key("receipt-row-" + purchasingRowId(receipt)), .maxWidth = 250,
             .child = Column{.gap = 2, .mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = goodsReceiptNumberText(receipt), .style = {.weight = 700}, .maxLines = 1},
                                          ItemPreview{.items = productNames(receipt)}}}},
         Text{.text = receipt.purchaseOrderNumber, .maxLines = 1},
         Box{.maxWidth = 220, .child = Text{.text = receipt.supplierName, .maxLines = 1}},
         Box{.maxWidth = 180, .child = Text{.text = receipt.warehouseName, .maxLines = 1}},
         Text{.text = dayOf(receipt.receiptDate), .style = {.color = muted}, .maxLines = 1},
         Text{.text = std::to_string(receipt.items.size()), .style = {.weight = 700}, .maxLines = 1},
         statusPill(receipt),
         IconButton{.key = Key("receipt-view-" + purchasingRowId(receipt)), .icon = "visibility", .onPressed = open, .tooltip = "View Details", .size = 32,
                    .iconSize = 17.0, .color = muted}},
        open));
  }
  // The arrow's position comes from the mapping function and not from the enum's own value, as the
  // two differ for status and items.
  return purchasingListTable(key, detailRowsTable(std::move(columns), std::move(lines)), "receipt-list-table", 60, goodsReceiptSortColumnIndex(sort.column), sort.ascending,
                             1000);
}

Node GoodsReceiptsCards::build(BuildContext&) const {
  // The card builder is handed to the list and called for each receipt, so it keeps its own copy
  // of onOpen and takes its theme from the context it is given.
  auto card = [tap = onOpen](BuildContext& inner, const GoodsReceipt& receipt) -> Node {
    const Color muted = inner.theme().colors.onSurfaceVariant;
    const std::size_t count = receipt.items.size();
    Node head = Column{.gap = 3, .mainAxisSize = MainAxisSize::min,
                       .children = {Text{.text = goodsReceiptNumberText(receipt), .style = {.size = 16, .weight = 600}},
                                    ItemPreview{.items = productNames(receipt)},
                                    Text{.text = "PO: " + receipt.purchaseOrderNumber, .style = {.size = 12, .color = muted}}}};
    // The tap closure copies the receipt, since the reference passed to the builder need not
    // outlive the call. The key uses the same row id as the table but another prefix.
    return purchasingCard(inner, Key("receipt-card-" + purchasingRowId(receipt)), receipt.receiptNumber, [tap, receipt] { if (tap) tap(receipt); }, 8,
                          {purchasingCardLine(std::move(head), statusPill(receipt)),
                           purchasingCardLine(purchasingIconText("business", receipt.supplierName, muted),
                                              purchasingIconText("warehouse", receipt.warehouseName, muted)),
                           purchasingCardLine(purchasingIconText("calendar_today", dayOf(receipt.receiptDate), muted),
                                              Text{.text = countText(static_cast<double>(count), "item"),
                                                   .style = {.size = 12, .weight = 600}})});
  };
  return purchasingCardList<GoodsReceipt>(key, rows, 130, std::move(card));
}

// ---- state ----

void GoodsReceiptScreen::onFirstFrame() { ui::spawnFor(*this, loadInitialData(), "loading goods receipts"); }

// Coming back online repeats the whole first load, so the order and warehouse choices are fetched
// again along with the receipts.
void GoodsReceiptScreen::onBackOnline() { ui::spawnFor(*this, loadInitialData(), "loading goods receipts"); }

// Loads one thing after another. The orders and warehouses are each shown as soon as they arrive,
// and the receipts follow last through applyFilters.
async::Task<void> GoodsReceiptScreen::loadInitialData() {
  // The token is taken before the first await and outlives the screen, so it can still be asked
  // after a suspension, when touching a member might no longer be allowed.
  const auto alive = lifetime();
  PurchaseOrdersNotifier& orders = read(purchaseOrdersProvider.notifier());
  // Holding a shared pointer keeps the notifier alive while the load is suspended, even if its
  // provider lets go of it. The same is done for the warehouses and receipts below.
  auto keepOrders = orders.shared_from_this();
  co_await orders.loadOrders(true);
  if (!alive.alive()) co_return;
  std::vector<PurchaseOrderListItem> listed;
  for (const auto& order : orders.state().orders) {
    // An order without an id is left out: the picker's values and the filter itself are ids, so it
    // could not be chosen.
    if (!order.id) continue;
    listed.push_back({.id = *order.id, .poNumber = order.poNumber, .supplierName = order.supplierName, .supplierCode = order.supplierCode,
                      .warehouseName = order.warehouseName});
  }
  setState([&] { orders_ = std::move(listed); });
  WarehousesNotifier& warehouses = read(warehousesProvider.notifier());
  auto keepWarehouses = warehouses.shared_from_this();
  co_await warehouses.loadWarehouses(true);
  if (!alive.alive()) co_return;
  setState([&] { warehouses_ = warehouses.state().warehouses; });
  // applyFilters reads the fields at this moment, so a filter picked while the orders or
  // warehouses were loading is part of this request.
  co_await applyFilters();
}

// Builds the full filter set from the fields on each call rather than sending a change. A filter
// that was reset thus goes out as unset and replaces the earlier one.
async::Task<void> GoodsReceiptScreen::applyFilters() {
  GoodsReceiptsNotifier& receipts = read(goodsReceiptsProvider.notifier());
  auto keep = receipts.shared_from_this();
  GoodsReceiptFilters filters{.purchaseOrderId = purchaseOrder_, .supplierId = supplier_, .warehouseId = warehouse_};
  // With "all" the status is left unset, so the holder never receives that word as a status.
  if (status_ != "all") filters.status = status_;
  co_await receipts.setFilters(std::move(filters));
}

// All resets happen in one setState and are followed by one request, so no reload runs with half
// of the filters cleared. The chosen sort stays.
async::Task<void> GoodsReceiptScreen::clearFilters() {
  setState([&] {
    clearCommonFilters();
    status_ = "all";
    purchaseOrder_.reset();
    warehouse_.reset();
  });
  co_await applyFilters();
}

// Swallowing the exception lets the refresh end normally for its caller; the page shows the
// failure from state.error, which content passes on.
async::Task<void> GoodsReceiptScreen::refreshData() {
  GoodsReceiptsNotifier& receipts = read(goodsReceiptsProvider.notifier());
  auto keep = receipts.shared_from_this();
  try {
    co_await receipts.refresh();
  } catch (const std::exception&) {
    // The list keeps its receipts; the holder keeps the error.
  }
}

async::Task<void> GoodsReceiptScreen::exportReceipts(std::string format) {
  // The order filter and the search stay on the screen: the export is of the period, supplier, warehouse
  // and status.
  PurchasesExportRequest request{.kind = PurchasesExportKind::receipts, .format = std::move(format), .supplierId = supplier_,
                                 .warehouseId = warehouse_};
  // The chosen days become timestamps at local midnight: 3 to 5 March gives 3 March 00:00 and 5
  // March 00:00. With no range this code sets no dates.
  if (range_) {
    request.startDate = localMidnight(range_->start);
    request.endDate = localMidnight(range_->end);
  }
  if (status_ != "all") request.status = status_;
  co_await exportPurchases(context(), lifetime(), read(purchasesRepositoryProvider), std::move(request));
}

// Only the sort state changes, so no request is made: the rebuild sorts the held receipts again in
// content.
void GoodsReceiptScreen::sortBy(GoodsReceiptSortColumn column) {
  setState([&] { sort_ = sort_.tapped(column); });
}

// Decides which empty state is shown: with a filter active the page says that nothing matches and
// offers to clear, otherwise it invites a first receipt. A new filter has to be added here too.
// Sorting does not count, as it hides nothing.
bool GoodsReceiptScreen::anyFilter() const {
  return !searchText_.empty() || status_ != "all" || purchaseOrder_ || supplier_ || warehouse_ || range_;
}

// ---- the page ----

Node GoodsReceiptScreen::filterBar(BuildContext& context, bool wide, const std::vector<SupplierListItem>& suppliers) {
  // The option without a value stands for no filter; idChoice turns it into an empty id.
  std::vector<DropdownOption> orderOptions{{.value = std::nullopt, .label = "All POs"}};
  // The search text holds more than the row shows, so typing a supplier's code or a warehouse name
  // also finds the order. An order without a warehouse adds an empty text there.
  for (const auto& order : orders_) {
    orderOptions.push_back({.value = std::to_string(order.id), .label = order.poNumber, .subtitle = order.supplierName,
                            .searchText = order.poNumber + " " + order.supplierName + " " + order.supplierCode + " " + order.warehouseName.value_or("")});
  }
  std::vector<DropdownOption> warehouseOptions{{.value = std::nullopt, .label = "All Warehouses"}};
  for (const auto& warehouse : warehouses_) {
    warehouseOptions.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name, .subtitle = warehouse.code,
                                .searchText = warehouse.name + " " + warehouse.code + " " + warehouse.city + " " + warehouse.country});
  }
  // A choice leaves the page as it is; the content keeps it in range.
  const auto picker = [this](const char* key, std::vector<DropdownOption> options, std::optional<std::int64_t> GoodsReceiptScreen::*filter,
                             const char* hint, const char* searchHint) -> Node {
    // The pointer to member lets one lambda serve both the order and the warehouse picker: it
    // reads the current id through it here and writes the new one in onChanged.
    return SizedBox{.width = 220,
                    .child = SearchableDropdownField{.key = key, .options = std::move(options), .value = choiceOf(this->*filter),
                                                     .onChanged = [this, filter](const std::optional<std::string>& value) {
                                                       // The field is written before the reload is asked
                                                       // for, because applyFilters takes its values from
                                                       // the fields. The callback captures the member
                                                       // pointer by value, as it runs after this function
                                                       // has returned.
                                                       setState([&] { this->*filter = idChoice(value); });
                                                       reapply("filtering goods receipts");
                                                     },
                                                     .hintText = hint, .searchHintText = searchHint, .clearable = true}};
  };
  Nodes filters{
      SizedBox{.width = 170, .height = 44,
               .child = Dropdown{.key = "receipt-list-status", .value = status_, .options = statusChoices(),
                                 .onChanged = [this](const std::optional<std::string>& value) {
                                   // A change without a value falls back to "all", so status_
                                   // always holds a word that the comparisons on this page
                                   // understand.
                                   setState([&] { status_ = value.value_or("all"); });
                                   reapply("filtering goods receipts");
                                 }}},
      supplierFilter("receipt-list-supplier", suppliers),
      picker("receipt-list-po", std::move(orderOptions), &GoodsReceiptScreen::purchaseOrder_, "All POs", "Search purchase orders"),
      picker("receipt-list-warehouse", std::move(warehouseOptions), &GoodsReceiptScreen::warehouse_, "All Warehouses", "Search warehouses")};
  return ResponsiveFilterBar{.key = "receipt-list-filters", .search = searchField("receipt-list-search", "Search by receipt #, PO #, supplier..."),
                             .filters = std::move(filters), .trailing = pageSizeNote(context), .wide = wide};
}

// Each chip stands for one active filter, and removing it resets that field alone and then
// reloads, just as the pickers do.
Node GoodsReceiptScreen::chips(const std::vector<SupplierListItem>& suppliers) {
  std::vector<PurchasingChip> before;
  if (status_ != "all") {
    // The chip shows the stored value in capitals and not the dropdown's label: "partial" reads
    // "Status: PARTIAL".
    before.push_back({"receipt-chip-status", "Status: " + upperAscii(status_), [this] {
                        setState([&] { status_ = "all"; });
                        reapply("filtering goods receipts");
                      }});
  }
  // The filter holds only an id and the chip's text is taken from orders_, so there is no chip
  // while that list is empty, although the filter still applies. The check also guards front(),
  // which must not be called on an empty vector.
  if (purchaseOrder_ && !orders_.empty()) {
    std::string number = orders_.front().poNumber;
    for (const auto& order : orders_) {
      if (order.id == *purchaseOrder_) number = order.poNumber;
    }
    before.push_back({"receipt-chip-po", "PO: " + number, [this] {
                        setState([&] { purchaseOrder_.reset(); });
                        reapply("filtering goods receipts");
                      }});
  }
  std::vector<PurchasingChip> after;
  // The same guard as for the order chip: front() needs at least one warehouse.
  if (warehouse_ && !warehouses_.empty()) {
    std::string name = warehouses_.front().name;
    for (const auto& warehouse : warehouses_) {
      if (warehouse.id == *warehouse_) name = warehouse.name;
    }
    after.push_back({"receipt-chip-warehouse", "Warehouse: " + name, [this] {
                       setState([&] { warehouse_.reset(); });
                       reapply("filtering goods receipts");
                     }});
  }
  std::optional<std::string> supplierName;
  // The name stays empty without a supplier filter, which keeps "no supplier chosen" apart from a
  // chosen supplier.
  if (supplier_) supplierName = purchasingSupplierName(suppliers, *supplier_);
  // Clearing everything goes through clearFilters and so costs one reload, not one for each chip.
  return filterChips("receipt", std::move(before), supplierName, std::move(after), [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); });
}

Node GoodsReceiptScreen::content(BuildContext& context) {
  // Watching the holder makes the page rebuild when its state changes, so a reload started
  // anywhere on this screen shows up here without further calls.
  const GoodsReceiptsState& state = watch(goodsReceiptsProvider);
  // The filtered list is shared because the rows callback below may run after this function has
  // returned. Copying the callback then copies a pointer and not the receipts.
  auto shown = std::make_shared<std::vector<GoodsReceipt>>(filterAndSortReceipts(state.receipts, searchText_, range_, sort_));
  const auto open = [this](const GoodsReceipt& receipt) {
    // A receipt without an id has no page address, so tapping it does nothing.
    if (receipt.id) goFromPage(this->context(), "/purchases/receipts/" + std::to_string(*receipt.id));
  };
  // The list shows the receipts held and asks for no further page.
  PurchasingContent parts{
      .keyPrefix = "receipt", .loading = state.isLoading, .error = state.error, .held = state.receipts.size(), .shown = shown->size(),
      .itemWord = "receipts", .errorTitle = "Failed to load goods receipts",
      .empty = {.filtersActive = anyFilter(), .icon = "inventory_2", .filteredTitle = "No receipts match your filters",
                .emptyTitle = "No goods receipts yet", .emptyText = "Create a goods receipt when stock arrives",
                .onClearFilters = [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); }},
      .rows = [this, shown, open](std::size_t first, std::size_t end, bool wide) -> Node {
        // The bounds are half open: first 20 and end 40 give the rows 20 to 39. The end must not
        // pass the size of the list, as the iterators are not checked.
        std::vector<GoodsReceipt> rows(shown->begin() + static_cast<std::ptrdiff_t>(first), shown->begin() + static_cast<std::ptrdiff_t>(end));
        if (!wide) return GoodsReceiptsCards{.key = "receipt-list-cards", .rows = std::move(rows), .onOpen = open};
        return GoodsReceiptsTable{.rows = std::move(rows), .sort = sort_, .onSort = [this](GoodsReceiptSortColumn column) { sortBy(column); },
                                  .onOpen = open};
      }};
  return pagedContent(context, std::move(parts));
}

Node GoodsReceiptScreen::build(BuildContext& context) {
  const bool mayPay = watch(canProvider(AppAction::purchasePaymentCreate));
  // The page does not wait for the suppliers: until they have a value, the filter bar and chips
  // are built with an empty list.
  const auto& supplierList = watch(allSuppliersProvider);
  static const std::vector<SupplierListItem> kNone;
  const std::vector<SupplierListItem>& suppliers = supplierList.hasValue() ? supplierList.value() : kNone;
  const double width = context.metrics().size.width;
  // The width decides where "New Receipt" sits: at 700 it is a button in the app bar, at 500 a
  // floating button, and never both. This limit is separate from the one that switches between
  // table and cards.
  const bool roomy = width >= 640;
  const auto create = [this] { pushFromPage(this->context(), "/purchases/receipts/create"); };
  Nodes actions;
  if (mayPay) {
    actions.push_back(IconButton{.key = "receipt-list-pay", .icon = "payments",
                                 .onPressed = [this] { ui::spawnFor(*this, payInBulk("receipt"), "paying unpaid receipts"); },
                                 .tooltip = "Pay unpaid receipts"});
  }
  if (roomy) actions.push_back(Button{.key = "receipt-list-new", .label = "New Receipt", .icon = "add", .onPressed = create});
  // Three nodes are taken from this list by position, with the export button placed between the
  // first and the second, so trailingActions has to return at least three.
  Nodes trailing = trailingActions("receipt", "date_range");
  actions.push_back(std::move(trailing[0]));
  actions.push_back(view<ExportMenuButton>(ExportMenuButtonProps{.onExport = [this](std::string format) {
                                             ui::spawnFor(*this, exportReceipts(std::move(format)), "exporting goods receipts");
                                           }},
                                           Key("receipt-list-export")));
  actions.push_back(std::move(trailing[1]));
  actions.push_back(std::move(trailing[2]));
  // Left empty on a roomy page, which is how the list page is told that there is no floating
  // button.
  Node fab;
  if (!roomy) fab = AdaptiveFloatingActionButton{.key = "receipt-list-fab", .onPressed = create, .icon = "add", .label = "New Receipt"};
  return purchasingListPage(context, AppBar{.title = "Goods Receipts", .actions = std::move(actions)},
                            filterBar(context, purchasingListIsWide(width), suppliers), chips(suppliers), content(context), std::move(fab));
}
