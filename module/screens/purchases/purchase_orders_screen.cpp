/*
 * Shows the purchase order list page: it keeps the filters, sort, page and date range as screen
 * fields and turns them into requests to the purchase orders notifier and into rows on screen.
 * Filter changes go through applyFilters, which rebuilds the whole filter set from the fields,
 * while sorting and paging work on the rows the notifier already holds. content() picks between
 * skeleton, error, empty view and list, then sorts, cuts out one page and hands it to the table or
 * the cards. Status steps run from a table row's button through a confirmation to the notifier,
 * and the list is read again after success. The coroutines take a lifetime token before they wait
 * and test it before touching the screen again, since the page may close meanwhile.
 */
#include "screens/purchases/purchase_orders_screen.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/utils/write_key.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/purchase_order_tabs.hpp"
#include "screens/purchases/purchases_export.hpp"
#include "screens/purchases/purchasing_list.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/data_table.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

// Nothing here reads this object; it exists for its constructor, which runs during static
// initialisation and ties the screen type to its module.
const ScreenRegistration<PurchaseOrdersScreen> kPurchaseOrdersScreen{ScreenModule::purchaseOrders};

// The first value of each pair is what the screen stores and sends, the second is what the user
// reads. "all" is a marker for no filter: applyFilters and exportOrders leave the field unset for
// it, so it must stay spelled the same in every place that compares with it.
const std::vector<std::pair<std::string, std::string>>& orderStatusChoices() {
  static const std::vector<std::pair<std::string, std::string>> value{
      {"all", "All Status"}, {"draft", "Draft"}, {"pending", "Pending"}, {"approved", "Approved"}, {"ordered", "Ordered"},
      {"partial", "Partial"}, {"received", "Received"}, {"cancelled", "Cancelled"}};
  return value;
}
// Same shape as the status choices, with the same "all" marker for no urgency filter.
const std::vector<std::pair<std::string, std::string>>& urgencyChoices() {
  static const std::vector<std::pair<std::string, std::string>> value{
      {"all", "All Urgency"}, {"normal", "Normal"}, {"urgent", "Urgent"}, {"critical", "Critical"}};
  return value;
}

std::vector<DropdownOption> choices(const std::vector<std::pair<std::string, std::string>>& table) {
  std::vector<DropdownOption> options;
  for (const auto& [value, label] : table) options.push_back({.value = value, .label = label});
  return options;
}

}  // namespace

// Takes the orders by value, so the caller's list keeps its own order; content() relies on this
// when it passes the notifier's state. The comparison yields -1, 0 or 1, and the direction is
// applied afterwards.
std::vector<PurchaseOrder> sortPurchaseOrders(std::vector<PurchaseOrder> orders, PurchaseOrderSortColumn column, bool ascending) {
  const auto compare = [column](const PurchaseOrder& a, const PurchaseOrder& b) -> int {
    // Needs nothing but operator<, so one helper serves text, dates and amounts alike. Values
    // where neither is less than the other count as equal and give 0.
    const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
      case PurchaseOrderSortColumn::poNumber: return order(a.poNumber, b.poNumber);
      case PurchaseOrderSortColumn::supplier: return order(a.supplierName, b.supplierName);
      case PurchaseOrderSortColumn::orderDate: return order(a.orderDate, b.orderDate);
      case PurchaseOrderSortColumn::expectedDate: return order(a.expectedDeliveryDate, b.expectedDeliveryDate);
      case PurchaseOrderSortColumn::total: return order(a.totalAmount, b.totalAmount);
      case PurchaseOrderSortColumn::status:
        // Compares the wire names, not the positions in the enum, so the rows follow the text of
        // the status and not the order's life cycle.
        return order(purchaseOrderStatusTable.wire(a.status), purchaseOrderStatusTable.wire(b.status));
      case PurchaseOrderSortColumn::urgency:
        return order(purchaseOrderUrgencyTable.wire(a.urgency), purchaseOrderUrgencyTable.wire(b.urgency));
    }
    // Reached only for a column value outside the enum; every pair then counts as equal and the
    // rows stay as they came.
    return 0;
  };
  // The stable sort keeps equal rows in their incoming order in both directions, because
  // descending tests for result > 0 instead of reversing the list. Totals 50 (A), 20 (B), 50 (C)
  // give B, A, C ascending and A, C, B descending. Equal rows yield false either way, which the
  // sort requires of its comparison.
  std::stable_sort(orders.begin(), orders.end(), [&](const PurchaseOrder& a, const PurchaseOrder& b) {
    const int result = compare(a, b);
    return ascending ? result < 0 : result > 0;
  });
  return orders;
}

// Gives the status an order moves to next from its row, or nothing when the row offers no step.
// The returned texts are matched again in purchaseOrderRowActions, purchaseOrderStepText and
// updateOrderStatus, so a new step has to be added in all of them.
std::optional<std::string> purchaseOrderRowStep(PurchaseOrderStatus status) {
  if (status == PurchaseOrderStatus::draft) return std::string("pending");
  if (status == PurchaseOrderStatus::pending) return std::string("approved");
  if (status == PurchaseOrderStatus::approved) return std::string("ordered");
  return std::nullopt;
}

// Viewing comes first and is offered for every status; its empty target marks it as opening the
// order and not changing it. At most one step follows, so a pending order gets "View Details" and
// "Approve", and a received one gets "View Details" alone.
std::vector<PurchaseOrderRowAction> purchaseOrderRowActions(PurchaseOrderStatus status) {
  std::vector<PurchaseOrderRowAction> actions{{.label = "View Details", .icon = "visibility", .target = std::nullopt}};
  if (const auto step = purchaseOrderRowStep(status)) {
    if (*step == "pending") actions.push_back({.label = "Submit for Approval", .icon = "send", .target = step});
    if (*step == "approved") actions.push_back({.label = "Approve", .icon = "check_circle", .target = step});
    if (*step == "ordered") actions.push_back({.label = "Mark as Ordered", .icon = "local_shipping", .target = step});
  }
  return actions;
}

// The result completes the sentence "Do you want to ...?" in updateOrderStatus, so it starts with
// a lower-case verb and has no closing mark. A status without its own wording falls to the last
// line: "cancelled" for PO-7 reads "change order PO-7 status to CANCELLED".
std::string purchaseOrderStepText(const std::string& poNumber, const std::string& status) {
  if (status == "pending") return "submit order " + poNumber + " for approval";
  if (status == "approved") return "approve order " + poNumber;
  if (status == "ordered") return "send order " + poNumber + " to the supplier";
  return "change order " + poNumber + " status to " + upperAscii(status);
}

// ---- the views ----

namespace {

const Color kOverdueRed = Color::rgb(0xEF4444);
const Color kApproveGreen = Color::rgb(0x10B981);


Node statusPill(const PurchaseOrder& order) {
  return purchaseBadge(upperAscii(order.statusLabel()), purchaseOrderStatusColor(order.status));
}

Node urgencyPill(const PurchaseOrder& order) {
  return purchaseBadge(upperAscii(purchaseOrderUrgencyTable.label(order.urgency)), purchaseOrderUrgencyColor(order.urgency));
}

// The list answer's count stands for the lines only while none are loaded.
Node itemPreviewOf(const PurchaseOrder& order) {
  std::optional<int> total;
  if (order.items.empty() && order.itemPreviewCount) total = static_cast<int>(*order.itemPreviewCount);
  return ItemPreview{.items = order.previewNames(), .totalCount = total};
}

// The flag, not the date's own value, decides whether a day is shown; without it the text is a
// dash.
std::string expectedText(const PurchaseOrder& order) {
  return order.expectedDeliveryDateSent ? rfqDayText(localDayOf(order.expectedDeliveryDate)) : std::string("-");
}

}  // namespace

Node PurchaseOrdersTable::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  // Makes the tap handler of each sortable header out of the one onSort callback; the Actions
  // column gets none and so can't be sorted.
  const auto sortable = purchasingSortTaps(onSort);
  std::vector<DataColumn> columns{{.label = "PO #", .flex = 3, .onSort = sortable(PurchaseOrderSortColumn::poNumber)},
                                  {.label = "Supplier", .flex = 3, .onSort = sortable(PurchaseOrderSortColumn::supplier)},
                                  {.label = "Order Date", .width = 110, .onSort = sortable(PurchaseOrderSortColumn::orderDate)},
                                  {.label = "Expected", .width = 120, .onSort = sortable(PurchaseOrderSortColumn::expectedDate)},
                                  {.label = "Total", .width = 150, .numeric = true, .onSort = sortable(PurchaseOrderSortColumn::total)},
                                  {.label = "Status", .width = 150, .onSort = sortable(PurchaseOrderSortColumn::status)},
                                  {.label = "Urgency", .width = 90, .onSort = sortable(PurchaseOrderSortColumn::urgency)},
                                  {.label = "Actions", .width = 80}};
  std::vector<AppDetailRow> lines;
  for (const auto& order : rows) {
    // Copies both the callback and the order, because the tap comes after this build has ended and
    // the loop's reference is gone. The same closure serves the row and its view button.
    const auto open = [tap = onOpen, order] { if (tap) tap(order); };
    const bool overdue = order.isOverdue();
    Node expected = overdue ? Node(Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                       .children = {Icon{.name = "warning_amber", .size = 14, .color = kOverdueRed},
                                                    Text{.text = expectedText(order), .style = {.color = kOverdueRed}, .maxLines = 1}}})
                            : Node(Text{.text = expectedText(order), .style = {.color = muted}, .maxLines = 1});
    Nodes buttons;
    for (const auto& action : purchaseOrderRowActions(order.status)) {
      // Without an onStatusChange callback the step buttons are left out and only viewing remains.
      // content() sets the callback only for users who may edit orders, so this line is what makes
      // the table read-only for the others.
      if (action.target && !onStatusChange) continue;
      std::function<void()> press = open;
      // The target text is copied into the closure: the list of actions is a temporary that ends
      // with this loop, well before the button is pressed.
      if (action.target) press = [change = onStatusChange, order, target = *action.target] { change(order, target); };
      // An empty target compares unequal to any text, so the view button is never taken for an
      // approval.
      const bool approve = action.target == "approved";
      // The key joins the kind of button and the row's id. It stays unique within a row because a
      // status offers one view action and at most one step.
      buttons.push_back(IconButton{.key = Key("po-row-" + std::string(action.target ? "step-" : "view-") + purchasingRowId(order)), .icon = action.icon,
                                   .onPressed = std::move(press), .tooltip = action.label, .size = 32, .iconSize = 17.0,
                                   .color = approve ? kApproveGreen : muted});
    }
    // The cells have to come in the same order as the columns declared above, eight of each.
    lines.push_back(appDetailRow(
        {Box{.key = Key("po-row-" + purchasingRowId(order)), .maxWidth = 245,
             .child = Column{.gap = 2, .mainAxisAlignment = MainAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = order.poNumber, .style = {.weight = 600}, .maxLines = 1}, itemPreviewOf(order)}}},
         Text{.text = order.supplierName, .maxLines = 1},
         Text{.text = rfqDayText(localDayOf(order.orderDate)), .maxLines = 1},
         std::move(expected),
         Text{.text = PriceFormatter::format(order.totalAmount), .style = {.weight = 700, .color = theme.colors.primary}, .maxLines = 1},
         statusPill(order),
         urgencyPill(order),
         Row{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(buttons)}},
        open));
  }
  // The sorted column is passed as the enum's integer value, so the enum's order has to match the
  // order of the sortable columns above.
  return purchasingListTable(key, detailRowsTable(std::move(columns), std::move(lines)), "po-list-table", 60, static_cast<int>(sort.column), sort.ascending,
                             960);
}

// The narrow layout: a card opens its order when tapped and has no step buttons, so status changes
// are started from the table or from the order's own page.
Node PurchaseOrdersCards::build(BuildContext&) const {
  auto card = [tap = onOpen](BuildContext& inner, const PurchaseOrder& order) -> Node {
    const Theme& theme = inner.theme();
    const Color muted = theme.colors.onSurfaceVariant;
    const Color expectedColor = order.isOverdue() ? kOverdueRed : muted;
    Node head = Column{.gap = 3, .mainAxisSize = MainAxisSize::min,
                       .children = {Text{.text = order.poNumber, .style = {.size = 16, .weight = 600}}, itemPreviewOf(order),
                                    Text{.text = order.supplierName, .style = {.size = 13, .color = muted}, .maxLines = 1}}};
    // Holds copies of the callback and the order, as the table rows do, since the tap outlives the
    // call that builds the card.
    return purchasingCard(inner, Key("po-card-" + purchasingRowId(order)), order.poNumber, [tap, order] { if (tap) tap(order); }, 8,
                          {purchasingCardLine(std::move(head), statusPill(order)),
                           purchasingCardLine(purchasingIconText("calendar_today", "Ordered: " + rfqDayText(localDayOf(order.orderDate)), muted, 1),
                                              urgencyPill(order)),
                           purchasingCardLine(purchasingIconText("event", "Expected: " + expectedText(order), expectedColor, 1),
                                              Text{.text = PriceFormatter::format(order.totalAmount),
                                                   .style = {.weight = 700, .color = theme.colors.primary}})});
  };
  return purchasingCardList<PurchaseOrder>(key, rows, 130, std::move(card));
}

// Tells an empty result caused by filters from a list with nothing in it. The button to clear
// filters appears only in the first case, where it can change the outcome.
Node PurchaseOrdersEmptyView::build(BuildContext& context) const {
  const Color muted = context.theme().colors.onSurfaceVariant;
  Nodes children;
  if (filtersActive) {
    children = {Icon{.name = "search_off", .size = 44, .color = muted},
                Text{.text = "No purchase orders match your filters", .style = {.size = 16, .weight = 600}},
                Text{.text = "Try adjusting your filters", .style = {.color = muted}},
                Button{.key = "po-list-clear", .label = "Clear filters", .variant = ButtonVariant::outlined, .onPressed = onClearFilters}};
  } else {
    children = {Icon{.name = "shopping_cart", .size = 44, .color = muted},
                Text{.text = "No purchase orders yet", .style = {.size = 16, .weight = 600}},
                Text{.text = "Create your first purchase order", .style = {.color = muted}}};
  }
  return Center{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(children)}};
}

// Takes the whole content area, so content() uses it only when there are no rows to show; a failed
// reload over existing rows doesn't lead here.
Node PurchaseOrdersErrorView::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  return Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "error_outline", .size = 44, .color = theme.colors.error},
                                             Text{.text = "Failed to load purchase orders", .style = {.size = 16, .weight = 600}},
                                             Text{.text = withoutExceptionPrefix(message), .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                  .align = TextAlign::center},
                                             Button{.key = "po-list-retry", .label = "Retry", .icon = "refresh", .onPressed = onRetry}}}};
}

// ---- state ----

void PurchaseOrdersScreen::initState() {
  // The returned handle is kept so that dispose can remove exactly this listener, whose closure
  // holds a bare pointer to the screen.
  searchListener_ = search_.addListener([this] {
    // Stops notifications that leave the text as it was from starting a request. clearFilters
    // depends on it too: it empties searchText_ first, so clearing the field finds both texts
    // equal and doesn't start a second load.
    if (search_.text() == searchText_) return;
    searchText_ = search_.text();
    // A new search gives a different list, so the old page number means nothing in it.
    page_ = 1;
    ui::spawnFor(*this, applyFilters(), "filtering purchase orders");
  });
  // When the server can be reached again, both the supplier choices and the orders are read anew,
  // as either may have failed or aged meanwhile.
  serverReturn_.start(lifetime(), [this] {
    ui::spawnFor(*this, loadSuppliers(), "loading suppliers");
    ui::spawnFor(*this, refreshData(), "refreshing purchase orders");
  },
                      ServerReturnReload::On::serverReturn);
  // The first load is posted to the loop and so starts after initState has returned. The screen
  // may be gone by the time the loop gets to it, hence the check before anything else is touched.
  async::Loop::current().post([this, alive = lifetime()] {
    if (!alive.alive()) return;
    ui::spawnFor(*this, loadSuppliers(), "loading suppliers");
    ui::spawnFor(*this, applyFilters(), "loading purchase orders");
  });
}

void PurchaseOrdersScreen::dispose() {
  // Must happen before the screen goes, because the listener uses its fields on the next change of
  // the text.
  search_.removeListener(searchListener_);
  serverReturn_.stop();
}

async::Task<void> PurchaseOrdersScreen::loadSuppliers() {
  const auto alive = lifetime();
  // Drops the value the provider holds, so that the read below asks for a fresh list instead of
  // getting the earlier one back.
  invalidate(allSuppliersProvider);
  try {
    std::vector<SupplierListItem> all = co_await read(allSuppliersProvider.future());
    // The page may have closed during the wait; setState on it would then touch a screen that is
    // gone.
    if (!alive.alive()) co_return;
    setState([&] { suppliers_ = std::move(all); });
  } catch (const std::exception&) {
    // The supplier field keeps its choices.
  }
}

// Builds the complete filter set from the fields each time, so callers change a field and then
// call this, never the other way round. Fields at "all" or without a value stay unset. With status
// "draft" and urgency "all", only the status is sent on.
async::Task<void> PurchaseOrdersScreen::applyFilters() {
  PurchaseOrdersNotifier& orders = read(purchaseOrdersProvider.notifier());
  // Shares ownership of the notifier for the length of the coroutine, so it survives the wait even
  // if its provider lets go of it.
  auto keep = orders.shared_from_this();
  PurchaseOrderFilters filters{.search = searchText_, .supplierId = supplier_};
  if (range_) {
    filters.startDate = localMidnight(range_->start);
    filters.endDate = localMidnight(range_->end);
  }
  if (status_ != "all") filters.status = status_;
  if (urgency_ != "all") filters.urgency = urgency_;
  co_await orders.setFilters(std::move(filters));
}

// Resets every filter in one go and then loads once, where removing the chips one by one would
// load for each.
async::Task<void> PurchaseOrdersScreen::clearFilters() {
  setState([&] {
    // Has to come before search_.clear(): the text listener compares the field with searchText_
    // and stays quiet only if the two already agree.
    searchText_.clear();
    search_.clear();
    status_ = "all";
    urgency_ = "all";
    supplier_.reset();
    range_.reset();
    page_ = 1;
  });
  co_await applyFilters();
}

// Catches the failure here, so callers such as updateOrderStatus can wait for it as a last step
// without handling errors of their own.
async::Task<void> PurchaseOrdersScreen::refreshData() {
  PurchaseOrdersNotifier& orders = read(purchaseOrdersProvider.notifier());
  auto keep = orders.shared_from_this();
  try {
    co_await orders.refresh();
  } catch (const std::exception&) {
    // The list keeps its rows; the holder keeps the error.
  }
}

async::Task<void> PurchaseOrdersScreen::selectDateRange() {
  const auto alive = lifetime();
  DatePickerOptions options = purchasingRangePickerOptions(range_);
  const auto picked = co_await showDateRangePicker(context(), options);
  // Dismissing the picker gives no range, and the one in use stays as it is, with no new request.
  if (!alive.alive() || !picked) co_return;
  setState([&] {
    range_ = *picked;
    page_ = 1;
  });
  co_await applyFilters();
}

// Exports by the date range, supplier and status in use. Urgency and the search text aren't part
// of the request, so the file can hold more orders than the list shows.
async::Task<void> PurchaseOrdersScreen::exportOrders(std::string format) {
  PurchasesExportRequest request{.kind = PurchasesExportKind::orders, .format = std::move(format), .supplierId = supplier_};
  if (range_) {
    request.startDate = localMidnight(range_->start);
    request.endDate = localMidnight(range_->end);
  }
  if (status_ != "all") request.status = status_;
  // Turns away a second export while one is running. No wait lies between this test and setting
  // the flag, so two taps can't both get past it.
  if (exporting_) co_return;
  const auto alive = lifetime();
  setState([&] { exporting_ = true; });
  co_await exportPurchases(context(), alive, read(purchasesRepositoryProvider), std::move(request));
  // The flag belongs to the screen, so it's reset only if the screen is still there; it also
  // drives the busy look of the export button.
  if (alive.alive()) setState([&] { exporting_ = false; });
}

async::Task<void> PurchaseOrdersScreen::pickPageSize() {
  const auto alive = lifetime();
  const auto chosen = co_await showMenu(context(), purchasingPageSizeMenu(anchorOf(context()), pageSize_));
  if (!alive.alive()) co_return;
  // Closing the menu without a choice gives no size, and the current one stays.
  if (const auto size = purchasingPageSizeOf(chosen)) setPageSize(*size);
}

// Fetches further orders and then turns to the page asked for, but only if rows were added. With
// 50 rows before and 50 after, the user stays on the page they were on; with 80 after, nextPage is
// shown.
async::Task<void> PurchaseOrdersScreen::loadMore(int nextPage) {
  const auto alive = lifetime();
  PurchaseOrdersNotifier& orders = read(purchaseOrdersProvider.notifier());
  auto keep = orders.shared_from_this();
  const std::size_t before = orders.state().orders.size();
  co_await orders.loadOrders();
  // The lifetime test comes first, so setPage isn't reached on a closed page; reading the
  // notifier's state is covered by keep.
  if (alive.alive() && orders.state().orders.size() > before) setPage(nextPage);
}

// Leaves page_ alone even though it may now point past the last page; content() runs it through
// purchasingPage and shows the page that returns.
void PurchaseOrdersScreen::setPageSize(int size) { setState([&] { pageSize_ = size; }); }

void PurchaseOrdersScreen::setPage(int page) { setState([&] { page_ = page; }); }

// Only the order of the rows already loaded changes, at the next build; nothing is requested.
// While the server has more orders, the sort therefore covers just the loaded part.
void PurchaseOrdersScreen::sortBy(PurchaseOrderSortColumn column) {
  setState([&] { sort_ = sort_.tapped(column); });
}

// Decides whether the chips appear and which empty message is shown. Sort, page and page size
// don't count, as they never hide an order from the list as a whole. A new filter field has to be
// added here, in applyFilters, in clearFilters and in chips.
bool PurchaseOrdersScreen::anyFilter() const {
  return range_.has_value() || status_ != "all" || urgency_ != "all" || supplier_.has_value() || !searchText_.empty();
}

// An order without an id has no page to go to, so tapping it does nothing.
void PurchaseOrdersScreen::openOrder(const PurchaseOrder& order) {
  if (order.id) pushFromPage(context(), "/purchases/orders/" + std::to_string(*order.id));
}

// Both arguments are taken by value because the coroutine goes on long after the tap, when the row
// that started it may have been rebuilt. The steps are: ask, write with a key, settle the key,
// report, and read the list again.
async::Task<void> PurchaseOrdersScreen::updateOrderStatus(PurchaseOrder order, std::string status) {
  const auto alive = lifetime();
  feedback::Confirmation question{.title = "Purchase Order Action",
                                    .text = "Do you want to " + purchaseOrderStepText(order.poNumber, status) + "?",
                                    .confirmLabel = "Confirm"};
  const bool yes = co_await feedback::confirm(context(), std::move(question));
  // Stops without writing if the page closed, the user declined, or the order has no id to
  // address.
  if (!alive.alive() || !yes || !order.id) co_return;
  PurchaseOrdersNotifier& orders = read(purchaseOrdersProvider.notifier());
  auto keep = orders.shared_from_this();
  const std::int64_t id = *order.id;
  bool done = false;
  // Names the decision by target status and order, for example "approved:42", so approving order
  // 42 and sending it later are kept apart. The same text must be used for attempt and settle.
  const std::string decision = status + ":" + std::to_string(id);
  const std::string key = decisions_.attempt(decision);
  if (status == "pending") {
    done = co_await orders.submitOrder(id, key);
  } else if (status == "approved") {
    done = co_await orders.approveOrder(id, key);
  } else if (status == "ordered") {
    done = co_await orders.sendOrder(id, key);
  } else {
    // Takes any status other than the three row steps; purchaseOrderRowActions doesn't produce
    // one, so this serves a caller that passes a different target.
    done = co_await orders.updateOrderStatus(id, status, key);
  }
  if (!alive.alive()) co_return;
  // Runs for success and failure alike and before any message, handing over the write's outcome so
  // that the decision's key is dealt with according to what is known about it.
  decisions_.settle(decision, orders.lastWriteOutcome());
  if (!done) {
    // Why it failed (an approval needs the server, the server refused) rather than the bare failure; after an
    // unknown outcome, that it may have been recorded, over the list read again.
    if (orders.lastWriteOutcome() == WriteOutcome::unknown) {
      feedback::showRed(context(), kMayHaveBeenRecorded);
      co_await refreshData();
      co_return;
    }
    // The error text may be missing; the message then ends after the plain statement and carries
    // no empty reason behind a colon.
    const std::string why = orders.lastWriteError().value_or("");
    feedback::showRed(context(), why.empty() ? std::string("Failed to update status") : "Failed to update status: " + withoutExceptionPrefix(why));
    // Refused as a conflict: the order moved on meanwhile, and the list shows it as the server holds it.
    if (refusedAsConflict(orders.lastWriteFailure())) co_await refreshData();
    co_return;
  }
  feedback::showGreen(context(), "Purchase order action completed");
  co_await refreshData();
}

// ---- the page ----

Node PurchaseOrdersScreen::filterBar(BuildContext& context, bool wide) {
  const Theme& theme = context.theme();
  Node searchBox = TextField{.key = "po-list-search", .controller = &search_, .hint = "Search by PO number, supplier reference...",
                             .prefixIcon = "search", .clearButton = true};
  std::vector<DropdownOption> supplierOptions = purchasingSupplierOptions(suppliers_);
  Nodes filters{
      SizedBox{.width = 170, .child = Dropdown{.key = "po-list-status", .value = status_, .options = choices(orderStatusChoices()),
                                               .onChanged = [this](const std::optional<std::string>& value) {
                                                 // A dropdown that reports no value counts as "all",
                                                 // which keeps status_ from ever being empty.
                                                 setState([&] { status_ = value.value_or("all"); });
                                                 ui::spawnFor(*this, applyFilters(), "filtering purchase orders");
                                               }}},
      SizedBox{.width = 170, .child = Dropdown{.key = "po-list-urgency", .value = urgency_, .options = choices(urgencyChoices()),
                                               .onChanged = [this](const std::optional<std::string>& value) {
                                                 setState([&] { urgency_ = value.value_or("all"); });
                                                 ui::spawnFor(*this, applyFilters(), "filtering purchase orders");
                                               }}},
      SizedBox{.width = 220,
               .child = SearchableDropdownField{.key = "po-list-supplier", .options = std::move(supplierOptions),
                                                .value = supplier_ ? std::optional<std::string>(std::to_string(*supplier_)) : std::nullopt,
                                                .onChanged = [this](const std::optional<std::string>& value) {
                                                  // The id travels through the dropdown as text and is
                                                  // parsed back here: supplier 12 is offered as "12"
                                                  // and returns as 12. Clearing the field gives no
                                                  // value and removes the filter.
                                                  setState([&] { supplier_ = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt; });
                                                  ui::spawnFor(*this, applyFilters(), "filtering purchase orders");
                                                },
                                                .hintText = "All Suppliers", .searchHintText = "Search suppliers", .clearable = true}}};
  return ResponsiveFilterBar{.key = "po-list-filters", .search = searchBox, .filters = std::move(filters),
                             .trailing = Text{.text = std::to_string(pageSize_) + " / page", .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                             .wide = wide};
}

Node PurchaseOrdersScreen::chips(BuildContext&) {
  // An empty Node tells build() to leave out the whole strip, padding included.
  if (!anyFilter()) return Node{};
  Nodes row;
  // Removing a chip resets its field first and then calls this, because applyFilters reads the
  // fields as they are at that moment. Each chip keeps its own copy, as this local ends with the
  // build.
  const auto reapply = [this] { ui::spawnFor(*this, applyFilters(), "filtering purchase orders"); };
  if (range_) {
    row.push_back(TavrinActiveFilterChip{.key = "po-chip-dates", .label = purchasingRangeLabel(*range_),
                                         .onRemove = [this, reapply] { setState([&] { range_.reset(); }); reapply(); }});
  }
  if (status_ != "all") {
    row.push_back(TavrinActiveFilterChip{.key = "po-chip-status", .label = "Status: " + upperAscii(status_),
                                         .onRemove = [this, reapply] { setState([&] { status_ = "all"; }); reapply(); }});
  }
  if (urgency_ != "all") {
    row.push_back(TavrinActiveFilterChip{.key = "po-chip-urgency", .label = "Urgency: " + upperAscii(urgency_),
                                         .onRemove = [this, reapply] { setState([&] { urgency_ = "all"; }); reapply(); }});
  }
  // Waits until suppliers are loaded, so the chip doesn't show a bare number first and a name
  // later. If the chosen supplier isn't in the loaded list, its id stands in, as in "#12".
  if (supplier_ && !suppliers_.empty()) {
    std::string name = "#" + std::to_string(*supplier_);
    for (const auto& supplier : suppliers_) {
      if (supplier.id == *supplier_) name = supplier.name;
    }
    row.push_back(TavrinActiveFilterChip{.key = "po-chip-supplier", .label = "Supplier: " + name,
                                         .onRemove = [this, reapply] { setState([&] { supplier_.reset(); }); reapply(); }});
  }
  if (!searchText_.empty()) {
    // Clears only the text field; the listener set up in initState then updates searchText_,
    // returns to the first page and reloads. Calling reapply here as well would load twice.
    row.push_back(TavrinActiveFilterChip{.key = "po-chip-search", .label = "Search: " + searchText_, .onRemove = [this] { search_.clear(); }});
  }
  row.push_back(Button{.key = "po-clear-all", .label = "Clear all", .variant = ButtonVariant::text,
                       .onPressed = [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); }});
  return Wrap{.spacing = 8, .runSpacing = 8, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(row)};
}

// Tests the cases in a fixed order: loading with no rows, failure with no rows, no rows at all,
// then the list. The empty view must come after the first two, or it would claim there are no
// orders while they are still loading.
Node PurchaseOrdersScreen::content(BuildContext& context, bool mayAct) {
  // Watching the provider makes the page build again whenever the notifier's state changes; the
  // actions use read instead, as they need the notifier just once.
  const PurchaseOrdersState& state = watch(purchaseOrdersProvider);
  if (state.isLoading && state.orders.empty()) return SkeletonList{.key = "po-list-loading", .count = 6};
  // Rows once held stay on screen, while loading and after a failed load.
  if (state.error && state.orders.empty()) {
    return PurchaseOrdersErrorView{.message = *state.error,
                                   .onRetry = [this] { ui::spawnFor(*this, refreshData(), "refreshing purchase orders"); }};
  }
  // Sorting comes before cutting, so a page is a slice of the whole sorted list and not a sorted
  // slice.
  const std::vector<PurchaseOrder> sorted = sortPurchaseOrders(state.orders, sort_.column, sort_.ascending);
  if (sorted.empty()) {
    return PurchaseOrdersEmptyView{.filtersActive = anyFilter(),
                                   .onClearFilters = [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); }};
  }
  const PurchasingPage cut = purchasingPage(sorted.size(), page_, pageSize_);
  // The cut runs from first up to but not including end: first 50 and end 100 copy the 51st to the
  // 100th order, fifty rows.
  std::vector<PurchaseOrder> rows(sorted.begin() + static_cast<std::ptrdiff_t>(cut.first), sorted.begin() + static_cast<std::ptrdiff_t>(cut.end));
  const bool wide = purchasingListIsWide(context.metrics().size.width);
  const auto open = [this](const PurchaseOrder& order) { openOrder(order); };
  Node list;
  if (wide) {
    PurchaseOrdersTable grid{.rows = std::move(rows), .sort = sort_, .onSort = [this](PurchaseOrderSortColumn column) { sortBy(column); },
                             .onOpen = open};
    // Leaving the callback unset is how a user without the edit right loses the step buttons; the
    // table itself knows nothing of rights.
    if (mayAct) {
      grid.onStatusChange = [this](const PurchaseOrder& order, std::string status) {
        ui::spawnFor(*this, updateOrderStatus(order, std::move(status)), "a purchase order step");
      };
    }
    list = TableCard{.child = grid};
  } else {
    list = PurchaseOrdersCards{.key = "po-list-cards", .rows = std::move(rows), .onOpen = open};
  }
  // The page as returned by the cut, which can differ from page_. The bar shows this one, and
  // loading more counts on from it: with page 3 shown, loadMore gets 4.
  const int shownPage = cut.page;
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = std::move(list)},
                             TablePaginationBar{.key = "po-list-pages", .currentPage = shownPage, .pageCount = cut.pageCount,
                                                .totalCount = static_cast<int>(sorted.size()), .pageSize = pageSize_, .hasMore = state.hasMore,
                                                .isLoading = state.isLoading, .itemWord = "orders",
                                                .onPageChanged = [this](int page) { setPage(page); },
                                                .onLoadMore = [this, shownPage] {
                                                  ui::spawnFor(*this, loadMore(shownPage + 1), "loading more purchase orders");
                                                },
                                                .reserveFabSpace = !wide}}};
}

Node PurchaseOrdersScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Watched, not read, so the step buttons come and go if the user's right to edit orders changes
  // while the page is open.
  const bool mayAct = watch(canProvider(AppAction::purchaseOrderEdit));
  const double width = context.metrics().size.width;
  // Decides where the create action sits: in the app bar from 640 upwards, as a floating button
  // below that, so it appears once at any width. The choice between table and cards is made apart
  // from this, by purchasingListIsWide.
  const bool roomy = width >= 640;
  Nodes actions;
  if (roomy) {
    // The press comes after this build, so it takes the screen's own context through this-> and
    // not the parameter of the same name.
    actions.push_back(Button{.key = "po-list-new", .label = "New PO", .icon = "add",
                             .onPressed = [this] { pushFromPage(this->context(), "/purchases/orders/create"); }});
  }
  actions.push_back(IconButton{.key = "po-list-dates", .icon = "date_range",
                               .onPressed = [this] { ui::spawnFor(*this, selectDateRange(), "picking dates"); }, .tooltip = "Date range"});
  actions.push_back(view<ExportMenuButton>(ExportMenuButtonProps{.onExport = [this](std::string format) {
                                             ui::spawnFor(*this, exportOrders(std::move(format)), "exporting purchase orders");
                                           },
                                                                  .busy = exporting_},
                                           Key("po-list-export")));
  actions.push_back(WorkspaceRefreshButton{.key = "po-list-refresh", .icon = "refresh", .tooltip = "Refresh",
                                           .onPressed = [this]() -> async::Task<void> { co_await refreshData(); }});
  actions.push_back(IconButton{.key = "po-list-rows", .icon = "view_list",
                               .onPressed = [this] { ui::spawnFor(*this, pickPageSize(), "rows per page"); }, .tooltip = "Rows per page"});
  Nodes column{AppBar{.title = "Purchase Orders", .actions = std::move(actions)},
               Box{.padding = EdgeInsets::only(16, 8, 16, 0), .child = filterBar(context, purchasingListIsWide(width))}};
  if (Node row = chips(context)) column.push_back(Box{.padding = EdgeInsets::only(16, 8, 16, 0), .child = row});
  // Gives the list whatever height the bar, filters and chips leave over.
  column.push_back(Expanded{.child = Box{.padding = EdgeInsets::all(16), .child = content(context, mayAct)}});
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
  if (!roomy) {
    // Added after the column, so the button is painted over the list; the pagination bar reserves
    // space for it in the narrow layout through reserveFabSpace.
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{.key = "po-list-fab",
                                                                      .onPressed = [this] { pushFromPage(this->context(), "/purchases/orders/create"); },
                                                                      .icon = "add", .label = "New Purchase Order"}});
  }
  return Box{.color = theme.colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}};
}
