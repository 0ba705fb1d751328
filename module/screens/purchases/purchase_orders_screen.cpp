#include "screens/purchases/purchase_orders_screen.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/connectivity_service.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/auth/account_page.hpp"
#include "screens/pos_session/session_ui.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/purchase_order_tabs.hpp"
#include "screens/purchases/purchases_export.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/data_table.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

const ScreenRegistration<PurchaseOrdersScreen> kPurchaseOrdersScreen{ScreenModule::purchaseOrders};

// Local midnight of a day.
Timestamp startOf(Date day) {
  std::tm local{};
  local.tm_year = static_cast<int>(day.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(day.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(day.day()));
  local.tm_isdst = -1;
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::from_time_t(std::mktime(&local)));
}

std::string shortDay(Date day) { return rfqDayText(day).substr(0, 6); }

const std::vector<std::pair<std::string, std::string>> kStatusChoices{
    {"all", "All Status"}, {"draft", "Draft"}, {"pending", "Pending"}, {"approved", "Approved"}, {"ordered", "Ordered"},
    {"partial", "Partial"}, {"received", "Received"}, {"cancelled", "Cancelled"}};
const std::vector<std::pair<std::string, std::string>> kUrgencyChoices{
    {"all", "All Urgency"}, {"normal", "Normal"}, {"urgent", "Urgent"}, {"critical", "Critical"}};

std::vector<DropdownOption> choices(const std::vector<std::pair<std::string, std::string>>& table) {
  std::vector<DropdownOption> options;
  for (const auto& [value, label] : table) options.push_back({.value = value, .label = label});
  return options;
}

}  // namespace

std::vector<PurchaseOrder> sortPurchaseOrders(std::vector<PurchaseOrder> orders, PurchaseOrderSortColumn column, bool ascending) {
  const auto compare = [column](const PurchaseOrder& a, const PurchaseOrder& b) -> int {
    const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (column) {
      case PurchaseOrderSortColumn::poNumber: return order(a.poNumber, b.poNumber);
      case PurchaseOrderSortColumn::supplier: return order(a.supplierName, b.supplierName);
      case PurchaseOrderSortColumn::orderDate: return order(a.orderDate, b.orderDate);
      case PurchaseOrderSortColumn::expectedDate: return order(a.expectedDeliveryDate, b.expectedDeliveryDate);
      case PurchaseOrderSortColumn::total: return order(a.totalAmount, b.totalAmount);
      case PurchaseOrderSortColumn::status:
        return order(purchaseOrderStatusTable.wire(a.status), purchaseOrderStatusTable.wire(b.status));
      case PurchaseOrderSortColumn::urgency:
        return order(purchaseOrderUrgencyTable.wire(a.urgency), purchaseOrderUrgencyTable.wire(b.urgency));
    }
    return 0;
  };
  std::stable_sort(orders.begin(), orders.end(), [&](const PurchaseOrder& a, const PurchaseOrder& b) {
    const int result = compare(a, b);
    return ascending ? result < 0 : result > 0;
  });
  return orders;
}

std::optional<std::string> purchaseOrderRowStep(PurchaseOrderStatus status) {
  if (status == PurchaseOrderStatus::draft) return std::string("pending");
  if (status == PurchaseOrderStatus::pending) return std::string("approved");
  if (status == PurchaseOrderStatus::approved) return std::string("ordered");
  return std::nullopt;
}

std::string purchaseOrderStepText(const std::string& poNumber, const std::string& status) {
  if (status == "pending") return "submit order " + poNumber + " for approval";
  if (status == "approved") return "approve order " + poNumber;
  if (status == "ordered") return "send order " + poNumber + " to the supplier";
  return "change order " + poNumber + " status to " + upperAscii(status);
}

// ---- state ----

void PurchaseOrdersScreen::initState() {
  searchListener_ = search_.addListener([this] {
    if (search_.text() == searchText_) return;
    searchText_ = search_.text();
    page_ = 1;
    ui::spawnFor(*this, applyFilters(), "filtering purchase orders");
  });
  connectivity_ = ConnectivityService::instance().onConnectionChange().listen([this, alive = lifetime()](const bool& online) {
    if (!alive.alive() || lastOnline_ == online) return;
    lastOnline_ = online;
    if (online) {
      ui::spawnFor(*this, loadSuppliers(), "loading suppliers");
      ui::spawnFor(*this, refreshData(), "refreshing purchase orders");
    }
  });
  async::Loop::current().post([this, alive = lifetime()] {
    if (!alive.alive()) return;
    ui::spawnFor(*this, loadSuppliers(), "loading suppliers");
    ui::spawnFor(*this, applyFilters(), "loading purchase orders");
  });
}

void PurchaseOrdersScreen::dispose() {
  search_.removeListener(searchListener_);
  connectivity_.cancel();
}

async::Task<void> PurchaseOrdersScreen::loadSuppliers() {
  const auto alive = lifetime();
  invalidate(allSuppliersProvider);
  try {
    std::vector<SupplierListItem> all = co_await read(allSuppliersProvider.future());
    if (!alive.alive()) co_return;
    setState([&] { suppliers_ = std::move(all); });
  } catch (const std::exception&) {
    // The supplier field keeps its choices.
  }
}

async::Task<void> PurchaseOrdersScreen::applyFilters() {
  PurchaseOrdersNotifier& orders = read(purchaseOrdersProvider.notifier());
  auto keep = orders.shared_from_this();
  PurchaseOrderFilters filters{.search = searchText_, .supplierId = supplier_};
  if (range_) {
    filters.startDate = startOf(range_->start);
    filters.endDate = startOf(range_->end);
  }
  if (status_ != "all") filters.status = status_;
  if (urgency_ != "all") filters.urgency = urgency_;
  co_await orders.setFilters(std::move(filters));
}

async::Task<void> PurchaseOrdersScreen::clearFilters() {
  setState([&] {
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
  const Date today = localDayOf(currentTimestamp());
  DatePickerOptions options{.initial = range_ ? range_->start : today,
                            .first = Date{std::chrono::year(2020), std::chrono::January, std::chrono::day(1)}, .last = today,
                            .title = "Select dates"};
  const auto picked = co_await showDateRangePicker(context(), options);
  if (!alive.alive() || !picked) co_return;
  setState([&] {
    range_ = *picked;
    page_ = 1;
  });
  co_await applyFilters();
}

async::Task<void> PurchaseOrdersScreen::exportOrders(std::string format) {
  PurchasesExportRequest request{.kind = PurchasesExportKind::orders, .format = std::move(format), .supplierId = supplier_};
  if (range_) {
    request.startDate = startOf(range_->start);
    request.endDate = startOf(range_->end);
  }
  if (status_ != "all") request.status = status_;
  co_await exportPurchases(context(), lifetime(), read(purchasesRepositoryProvider), std::move(request));
}

async::Task<void> PurchaseOrdersScreen::pickPageSize() {
  const auto alive = lifetime();
  MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = true};
  menu.entries.push_back({.value = "", .label = "Rows per page", .enabled = false});
  for (const int size : kPageSizes) {
    menu.entries.push_back({.value = std::to_string(size), .label = std::to_string(size) + " rows", .checked = size == pageSize_});
  }
  const auto chosen = co_await showMenu(context(), menu);
  if (!alive.alive() || !chosen || chosen->empty()) co_return;
  setPageSize(std::stoi(*chosen));
}

async::Task<void> PurchaseOrdersScreen::loadMore(int nextPage) {
  const auto alive = lifetime();
  PurchaseOrdersNotifier& orders = read(purchaseOrdersProvider.notifier());
  auto keep = orders.shared_from_this();
  const std::size_t before = orders.state().orders.size();
  co_await orders.loadOrders();
  if (alive.alive() && orders.state().orders.size() > before) setPage(nextPage);
}

void PurchaseOrdersScreen::setPageSize(int size) { setState([&] { pageSize_ = size; }); }

void PurchaseOrdersScreen::setPage(int page) { setState([&] { page_ = page; }); }

void PurchaseOrdersScreen::sortBy(PurchaseOrderSortColumn column) {
  setState([&] {
    if (column == sortColumn_) {
      ascending_ = !ascending_;
    } else {
      sortColumn_ = column;
      ascending_ = true;
    }
  });
}

bool PurchaseOrdersScreen::anyFilter() const {
  return range_.has_value() || status_ != "all" || urgency_ != "all" || supplier_.has_value() || !searchText_.empty();
}

void PurchaseOrdersScreen::openOrder(const PurchaseOrder& order) {
  if (order.id) pushFromPage(context(), "/purchases/orders/" + std::to_string(*order.id));
}

async::Task<void> PurchaseOrdersScreen::updateOrderStatus(PurchaseOrder order, std::string status) {
  const auto alive = lifetime();
  session_ui::Confirmation question{.title = "Purchase Order Action",
                                    .text = "Do you want to " + purchaseOrderStepText(order.poNumber, status) + "?",
                                    .confirmLabel = "Confirm"};
  const bool yes = co_await session_ui::confirm(context(), std::move(question));
  if (!alive.alive() || !yes || !order.id) co_return;
  PurchaseOrdersNotifier& orders = read(purchaseOrdersProvider.notifier());
  auto keep = orders.shared_from_this();
  const std::int64_t id = *order.id;
  bool done = false;
  if (status == "pending") {
    done = co_await orders.submitOrder(id);
  } else if (status == "approved") {
    done = co_await orders.approveOrder(id);
  } else if (status == "ordered") {
    done = co_await orders.sendOrder(id);
  } else {
    done = co_await orders.updateOrderStatus(id, status);
  }
  if (!alive.alive()) co_return;
  if (!done) {
    // Why it failed (an approval needs the server, the server refused) rather than the bare failure.
    const std::string why = orders.state().error.value_or("");
    session_ui::showRed(context(), why.empty() ? std::string("Failed to update status") : "Failed to update status: " + withoutExceptionPrefix(why));
    co_return;
  }
  session_ui::showGreen(context(), "Purchase order action completed");
  co_await refreshData();
}

// ---- the page ----

Node PurchaseOrdersScreen::filterBar(BuildContext& context, bool wide) {
  const Theme& theme = context.theme();
  Node searchBox = TextField{.key = "po-list-search", .controller = &search_, .hint = "Search by PO number, supplier reference...",
                             .prefixIcon = "search", .clearButton = true};
  std::vector<DropdownOption> supplierOptions{{.value = std::nullopt, .label = "All Suppliers"}};
  for (const auto& supplier : suppliers_) {
    supplierOptions.push_back({.value = std::to_string(supplier.id), .label = supplier.name, .subtitle = supplier.supplierCode,
                               .searchText = supplier.name + " " + supplier.supplierCode + " " + supplier.email + " " + supplier.phone});
  }
  Nodes filters{
      SizedBox{.width = 170, .child = Dropdown{.key = "po-list-status", .value = status_, .options = choices(kStatusChoices),
                                               .onChanged = [this](const std::optional<std::string>& value) {
                                                 setState([&] { status_ = value.value_or("all"); });
                                                 ui::spawnFor(*this, applyFilters(), "filtering purchase orders");
                                               }}},
      SizedBox{.width = 170, .child = Dropdown{.key = "po-list-urgency", .value = urgency_, .options = choices(kUrgencyChoices),
                                               .onChanged = [this](const std::optional<std::string>& value) {
                                                 setState([&] { urgency_ = value.value_or("all"); });
                                                 ui::spawnFor(*this, applyFilters(), "filtering purchase orders");
                                               }}},
      SizedBox{.width = 220,
               .child = SearchableDropdownField{.key = "po-list-supplier", .options = std::move(supplierOptions),
                                                .value = supplier_ ? std::optional<std::string>(std::to_string(*supplier_)) : std::nullopt,
                                                .onChanged = [this](const std::optional<std::string>& value) {
                                                  setState([&] { supplier_ = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt; });
                                                  ui::spawnFor(*this, applyFilters(), "filtering purchase orders");
                                                },
                                                .hintText = "All Suppliers", .searchHintText = "Search suppliers", .clearable = true}}};
  return ResponsiveFilterBar{.key = "po-list-filters", .search = searchBox, .filters = std::move(filters),
                             .trailing = Text{.text = std::to_string(pageSize_) + " / page", .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                             .wide = wide};
}

Node PurchaseOrdersScreen::chips(BuildContext&) {
  if (!anyFilter()) return Node{};
  Nodes row;
  const auto reapply = [this] { ui::spawnFor(*this, applyFilters(), "filtering purchase orders"); };
  if (range_) {
    row.push_back(TavrinActiveFilterChip{.key = "po-chip-dates", .label = shortDay(range_->start) + " - " + shortDay(range_->end),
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
  if (supplier_ && !suppliers_.empty()) {
    std::string name = "#" + std::to_string(*supplier_);
    for (const auto& supplier : suppliers_) {
      if (supplier.id == *supplier_) name = supplier.name;
    }
    row.push_back(TavrinActiveFilterChip{.key = "po-chip-supplier", .label = "Supplier: " + name,
                                         .onRemove = [this, reapply] { setState([&] { supplier_.reset(); }); reapply(); }});
  }
  if (!searchText_.empty()) {
    row.push_back(TavrinActiveFilterChip{.key = "po-chip-search", .label = "Search: " + searchText_, .onRemove = [this] { search_.clear(); }});
  }
  row.push_back(Button{.key = "po-clear-all", .label = "Clear all", .variant = ButtonVariant::text,
                       .onPressed = [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); }});
  return Wrap{.spacing = 8, .runSpacing = 8, .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(row)};
}

Node PurchaseOrdersScreen::table(BuildContext& context, const std::vector<PurchaseOrder>& rows, bool mayAct) {
  const Theme& theme = context.theme();
  auto shown = std::make_shared<std::vector<PurchaseOrder>>(rows);
  const auto sortable = [this](PurchaseOrderSortColumn column) { return [this, column] { sortBy(column); }; };
  std::vector<DataColumn> columns{{.label = "PO #", .flex = 2, .onSort = sortable(PurchaseOrderSortColumn::poNumber)},
                                  {.label = "Supplier", .flex = 3, .onSort = sortable(PurchaseOrderSortColumn::supplier)},
                                  {.label = "Order Date", .flex = 2, .onSort = sortable(PurchaseOrderSortColumn::orderDate)},
                                  {.label = "Expected", .flex = 2, .onSort = sortable(PurchaseOrderSortColumn::expectedDate)},
                                  {.label = "Total", .flex = 2, .numeric = true, .onSort = sortable(PurchaseOrderSortColumn::total)},
                                  {.label = "Status", .flex = 2, .onSort = sortable(PurchaseOrderSortColumn::status)},
                                  {.label = "Urgency", .flex = 2, .onSort = sortable(PurchaseOrderSortColumn::urgency)},
                                  {.label = "", .width = 56}};
  const Color muted = theme.colors.onSurfaceVariant;
  DataTable grid{
      .key = "po-list-table",
      .columns = std::move(columns),
      .rowCount = static_cast<int>(shown->size()),
      .cells = [this, shown, mayAct, muted](int row, int column) -> Node {
        const PurchaseOrder& order = (*shown)[static_cast<std::size_t>(row)];
        switch (column) {
          case 0: return Text{.key = Key("po-row-" + std::to_string(order.id.value_or(0))), .text = order.poNumber, .style = {.weight = 600}, .maxLines = 1};
          case 1: return Text{.text = order.supplierName, .maxLines = 1};
          case 2: return Text{.text = rfqDayText(localDayOf(order.orderDate)), .maxLines = 1};
          case 3: {
            const bool overdue = order.isOverdue();
            return Text{.text = order.expectedDeliveryDateSent ? rfqDayText(localDayOf(order.expectedDeliveryDate)) + (overdue ? " !" : "")
                                                                : std::string("-"),
                        .style = {.color = overdue ? Color::rgb(0xEF4444) : muted}, .maxLines = 1};
          }
          case 4: return Text{.text = PriceFormatter::format(order.totalAmount), .style = {.weight = 600}, .maxLines = 1};
          case 5: return purchaseBadge(std::string(purchaseOrderStatusTable.label(order.status)), purchaseOrderStatusColor(order.status));
          case 6: return Text{.text = std::string(purchaseOrderUrgencyTable.label(order.urgency)), .maxLines = 1};
          default: break;
        }
        std::vector<RowMenuAction> actions{{.value = "view", .label = "View Details", .icon = "visibility",
                                            .onSelected = [this, order] { openOrder(order); }}};
        const auto step = mayAct ? purchaseOrderRowStep(order.status) : std::nullopt;
        if (step) {
          const char* label = *step == "pending" ? "Submit for Approval" : *step == "approved" ? "Approve" : "Mark as Ordered";
          actions.push_back({.value = *step, .label = label, .icon = "play_arrow", .onSelected = [this, order, next = *step] {
                               ui::spawnFor(*this, updateOrderStatus(order, next), "a purchase order step");
                             }});
        }
        return view<RowMenuButton>(RowMenuProps{.actions = std::move(actions)}, Key("po-row-menu-" + std::to_string(order.id.value_or(0))));
      },
      .onRowTap = [this, shown](int row) { openOrder((*shown)[static_cast<std::size_t>(row)]); },
      .sortColumnIndex = static_cast<int>(sortColumn_),
      .sortAscending = ascending_};
  return TableCard{.child = AppDataTableScroll{.table = std::move(grid), .minTableWidth = 900}};
}

Node PurchaseOrdersScreen::cards(BuildContext&, const std::vector<PurchaseOrder>& rows) {
  auto shown = std::make_shared<std::vector<PurchaseOrder>>(rows);
  return LazyList{.key = "po-list-cards", .itemCount = static_cast<int>(shown->size()),
                  .itemBuilder = [this, shown](BuildContext& inner, int index) -> Node {
                    const Theme& theme = inner.theme();
                    const PurchaseOrder& order = (*shown)[static_cast<std::size_t>(index)];
                    const Color muted = theme.colors.onSurfaceVariant;
                    return Tappable{.key = Key("po-card-" + std::to_string(order.id.value_or(0))), .onTap = [this, order] { openOrder(order); },
                                    .label = order.poNumber,
                                    .child = Box{.padding = EdgeInsets::all(12), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
                                                 .radius = BorderRadius::all(8),
                                                 .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Row{.gap = 8, .children = {Expanded{.child = Text{.text = order.poNumber, .style = {.weight = 700}}},
                                                                                                         purchaseBadge(std::string(purchaseOrderStatusTable.label(order.status)),
                                                                                                                       purchaseOrderStatusColor(order.status))}},
                                                                              Text{.text = order.supplierName, .style = {.color = muted}, .maxLines = 1},
                                                                              ItemPreview{.items = order.previewNames(), .totalCount = order.itemPreviewCount
                                                                                                                                ? std::optional<int>(static_cast<int>(*order.itemPreviewCount))
                                                                                                                                : std::nullopt},
                                                                              Row{.gap = 8, .children = {Expanded{.child = Text{.text = rfqDayText(localDayOf(order.orderDate)),
                                                                                                                                .style = {.size = 12, .color = muted}}},
                                                                                                         Text{.text = PriceFormatter::format(order.totalAmount), .style = {.weight = 700}}}}}}}};
                  },
                  .estimatedExtent = 130, .gap = 10, .padding = EdgeInsets::only(0, 0, 0, 88)};
}

Node PurchaseOrdersScreen::content(BuildContext& context, bool mayAct) {
  const Theme& theme = context.theme();
  const PurchaseOrdersState& state = watch(purchaseOrdersProvider);
  if (state.isLoading && state.orders.empty()) return SkeletonList{.key = "po-list-loading", .count = 6};
  if (state.error && state.orders.empty()) {
    return Center{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "error_outline", .size = 44, .color = theme.colors.error},
                                               Text{.text = "Failed to load purchase orders", .style = {.size = 16, .weight = 600}},
                                               Text{.text = withoutExceptionPrefix(*state.error), .style = {.color = theme.colors.onSurfaceVariant}},
                                               Button{.key = "po-list-retry", .label = "Retry", .icon = "refresh",
                                                      .onPressed = [this] { ui::spawnFor(*this, refreshData(), "refreshing purchase orders"); }}}}};
  }
  const std::vector<PurchaseOrder> sorted = sortPurchaseOrders(state.orders, sortColumn_, ascending_);
  const int n = static_cast<int>(sorted.size());
  if (n == 0) {
    if (anyFilter()) {
      return Center{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                    .children = {Icon{.name = "search_off", .size = 44, .color = theme.colors.onSurfaceVariant},
                                                 Text{.text = "No purchase orders match your filters", .style = {.size = 16, .weight = 600}},
                                                 Text{.text = "Try adjusting your filters", .style = {.color = theme.colors.onSurfaceVariant}},
                                                 Button{.key = "po-list-clear", .label = "Clear filters", .variant = ButtonVariant::outlined,
                                                        .onPressed = [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); }}}}};
    }
    return Center{.child = Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.name = "shopping_cart", .size = 44, .color = theme.colors.onSurfaceVariant},
                                               Text{.text = "No purchase orders yet", .style = {.size = 16, .weight = 600}},
                                               Text{.text = "Create your first purchase order", .style = {.color = theme.colors.onSurfaceVariant}}}}};
  }
  const int pageCount = std::clamp((n + pageSize_ - 1) / pageSize_, 1, 9999);
  const int shownPage = std::clamp(page_, 1, pageCount);
  const std::vector<PurchaseOrder> rows(sorted.begin() + (shownPage - 1) * pageSize_, sorted.begin() + std::min(shownPage * pageSize_, n));
  const bool wide = context.metrics().size.width >= 800;
  Node list = wide ? table(context, rows, mayAct) : cards(context, rows);
  const bool more = state.hasMore;
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .children = {Expanded{.child = list},
                             TablePaginationBar{.key = "po-list-pages", .currentPage = shownPage, .pageCount = pageCount, .totalCount = n,
                                                .pageSize = pageSize_, .hasMore = more, .isLoading = state.isLoading, .itemWord = "orders",
                                                .onPageChanged = [this](int page) { setPage(page); },
                                                .onLoadMore = [this, shownPage] {
                                                  ui::spawnFor(*this, loadMore(shownPage + 1), "loading more purchase orders");
                                                },
                                                .reserveFabSpace = !wide}}};
}

Node PurchaseOrdersScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const bool mayAct = watch(canProvider(AppAction::purchaseOrderEdit));
  const double width = context.metrics().size.width;
  const bool roomy = width >= 640;
  Nodes actions;
  if (roomy) {
    actions.push_back(Button{.key = "po-list-new", .label = "New PO", .icon = "add",
                             .onPressed = [this] { pushFromPage(this->context(), "/purchases/orders/create"); }});
  }
  actions.push_back(IconButton{.key = "po-list-dates", .icon = "date_range",
                               .onPressed = [this] { ui::spawnFor(*this, selectDateRange(), "picking dates"); }, .tooltip = "Date range"});
  actions.push_back(view<ExportMenuButton>(ExportMenuButtonProps{.onExport = [this](std::string format) {
                                             ui::spawnFor(*this, exportOrders(std::move(format)), "exporting purchase orders");
                                           }},
                                           Key("po-list-export")));
  actions.push_back(WorkspaceRefreshButton{.key = "po-list-refresh", .icon = "refresh", .tooltip = "Refresh",
                                           .onPressed = [this]() -> async::Task<void> { co_await refreshData(); }});
  actions.push_back(IconButton{.key = "po-list-rows", .icon = "view_list",
                               .onPressed = [this] { ui::spawnFor(*this, pickPageSize(), "rows per page"); }, .tooltip = "Rows per page"});
  Nodes column{AppBar{.title = "Purchase Orders", .actions = std::move(actions)},
               Box{.padding = EdgeInsets::only(16, 8, 16, 0), .child = filterBar(context, width >= 800)}};
  if (Node row = chips(context)) column.push_back(Box{.padding = EdgeInsets::only(16, 8, 16, 0), .child = row});
  column.push_back(Expanded{.child = Box{.padding = EdgeInsets::all(16), .child = content(context, mayAct)}});
  Nodes layers{Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
  if (!roomy) {
    layers.push_back(Positioned{.right = 16.0, .bottom = 16.0,
                                .child = AdaptiveFloatingActionButton{.key = "po-list-fab",
                                                                      .onPressed = [this] { pushFromPage(this->context(), "/purchases/orders/create"); },
                                                                      .icon = "add", .label = "New Purchase Order"}});
  }
  return Box{.color = theme.colors.background, .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}};
}
