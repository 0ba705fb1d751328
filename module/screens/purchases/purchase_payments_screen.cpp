#include "screens/purchases/purchase_payments_screen.hpp"

#include <algorithm>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "data/services/connectivity_service.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/auth/account_page.hpp"
#include "screens/pos_session/session_ui.hpp"
#include "screens/purchases/bulk_supplier_payment.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/purchase_order_tabs.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/data_table.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"

namespace {

using namespace ui;

const ScreenRegistration<PurchasePaymentsScreen> kPurchasePaymentsScreen{ScreenModule::suppliers};

const Color kGreen = Color::rgb(0x10B981);

const std::vector<DropdownOption> kMethodChoices{{.value = "all", .label = "All Methods"},
                                                 {.value = "cash", .label = "Cash"},
                                                 {.value = "bank_transfer", .label = "Bank Transfer"},
                                                 {.value = "check", .label = "Check"},
                                                 {.value = "credit_card", .label = "Credit Card"},
                                                 {.value = "mobile_money", .label = "Mobile Money"}};

std::string idOf(const PurchasePayment& payment) { return std::to_string(payment.id.value_or(0)); }

std::string dayOf(Timestamp at) { return rfqDayText(localDayOf(at)); }

std::string methodWire(const PurchasePayment& payment) { return std::string(purchasePaymentMethodTable.wire(payment.paymentMethod)); }

// The method's sign and its label ("credit_card" reads "Card").
Node methodLine(const PurchasePayment& payment, Color color) {
  const std::string wire = methodWire(payment);
  return Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
             .children = {Icon{.name = PaymentMethodUtils::icon(wire), .size = 15, .color = color},
                          Text{.text = PaymentMethodUtils::label(wire), .style = {.size = 13, .color = color}, .maxLines = 1}}};
}

}  // namespace

std::vector<PurchasePayment> filterAndSortPayments(const std::vector<PurchasePayment>& payments, const std::string& search,
                                                   const std::optional<ui::DateRange>& range, std::optional<std::int64_t> supplier,
                                                   PaymentSortState sort) {
  std::vector<PurchasePayment> kept;
  for (const auto& payment : payments) {
    if (!purchasingTextMatches(search, {payment.paymentNumber, payment.invoiceNumber, payment.supplierName})) continue;
    if (range && !inPurchasingRange(payment.paymentDate, *range)) continue;
    if (supplier && payment.supplier != *supplier) continue;
    kept.push_back(payment);
  }
  return purchasingSorted(std::move(kept), sort.ascending, [column = sort.column](const PurchasePayment& a, const PurchasePayment& b) {
    switch (column) {
      case PaymentSortColumn::paymentNumber: return purchasingCompare(a.paymentNumber, b.paymentNumber);
      case PaymentSortColumn::invoiceNumber: return purchasingCompare(a.invoiceNumber, b.invoiceNumber);
      case PaymentSortColumn::supplier: return purchasingCompare(a.supplierName, b.supplierName);
      case PaymentSortColumn::paymentDate: return purchasingCompare(a.paymentDate, b.paymentDate);
      case PaymentSortColumn::amount: return purchasingCompare(a.amount, b.amount);
      case PaymentSortColumn::method: return purchasingCompare(methodWire(a), methodWire(b));
    }
    return 0;
  });
}

std::string paymentMethodChipLabel(const std::string& method) { return "Method: " + upperAscii(replaceAll(method, "_", " ")); }

// ---- the views ----

Node PurchasePaymentsTable::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  const auto sortTap = onSort;
  const auto sortable = [sortTap](PaymentSortColumn column) {
    return [sortTap, column] { if (sortTap) sortTap(column); };
  };
  using C = PaymentSortColumn;
  std::vector<DataColumn> columns{{.label = "Payment #", .flex = 2, .onSort = sortable(C::paymentNumber)},
                                  {.label = "Invoice #", .flex = 2, .onSort = sortable(C::invoiceNumber)},
                                  {.label = "Supplier", .flex = 3, .onSort = sortable(C::supplier)},
                                  {.label = "Date", .width = 115, .onSort = sortable(C::paymentDate)},
                                  {.label = "Amount", .width = 125, .numeric = true, .onSort = sortable(C::amount)},
                                  {.label = "Method", .width = 150, .onSort = sortable(C::method)},
                                  {.label = "Actions", .width = 80}};
  std::vector<AppDetailRow> lines;
  for (const auto& payment : rows) {
    const auto open = [tap = onOpen, payment] { if (tap) tap(payment); };
    lines.push_back(appDetailRow(
        {Text{.key = Key("payment-row-" + idOf(payment)), .text = payment.paymentNumber, .style = {.weight = 700}, .maxLines = 1},
         Text{.text = payment.invoiceNumber, .maxLines = 1},
         Box{.maxWidth = 220, .child = Text{.text = payment.supplierName, .maxLines = 1}},
         Text{.text = dayOf(payment.paymentDate), .style = {.color = muted}, .maxLines = 1},
         Text{.text = PriceFormatter::format(payment.amount), .style = {.weight = 800, .color = kGreen}, .maxLines = 1},
         methodLine(payment, theme.colors.onSurface),
         IconButton{.key = Key("payment-view-" + idOf(payment)), .icon = "visibility", .onPressed = open, .tooltip = "View Invoice", .size = 32,
                    .iconSize = 17.0, .color = muted}},
        open));
  }
  DataTable table = detailRowsTable(std::move(columns), std::move(lines));
  table.key = "payment-list-table";
  table.rowHeight = 56;
  table.horizontalPadding = 18;
  table.sortColumnIndex = static_cast<int>(sort.column);
  table.sortAscending = sort.ascending;
  return AppDataTableScroll{.key = key, .table = std::move(table), .minTableWidth = 900};
}

Node PurchasePaymentsCards::build(BuildContext&) const {
  auto shown = std::make_shared<std::vector<PurchasePayment>>(rows);
  return LazyList{.key = key, .itemCount = static_cast<int>(shown->size()),
                  .itemBuilder = [tap = onOpen, shown](BuildContext& inner, int index) -> Node {
                    const Theme& theme = inner.theme();
                    const PurchasePayment& payment = (*shown)[static_cast<std::size_t>(index)];
                    const Color muted = theme.colors.onSurfaceVariant;
                    const auto line = [](Node left, Node right) {
                      return Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                                 .children = {Expanded{.child = std::move(left)}, std::move(right)}};
                    };
                    const auto signed_ = [muted](const char* icon, std::string text) {
                      return Row{.gap = 6, .children = {Icon{.name = icon, .size = 14, .color = muted},
                                                        Flexible{.child = Text{.text = std::move(text), .style = {.size = 12, .color = muted}}}}};
                    };
                    Node head = Column{.gap = 3, .mainAxisSize = MainAxisSize::min,
                                       .children = {Text{.text = payment.paymentNumber, .style = {.size = 16, .weight = 600}},
                                                    Text{.text = "Invoice: " + payment.invoiceNumber, .style = {.size = 12, .color = muted}}}};
                    const std::string reference = payment.referenceNumber.value_or("");
                    Node ref = reference.empty() ? Node{} : Node(Text{.text = "Ref: " + reference, .style = {.size = 12, .color = muted}});
                    return Tappable{.key = Key("payment-card-" + idOf(payment)), .onTap = [tap, payment] { if (tap) tap(payment); },
                                    .label = payment.paymentNumber, .radius = BorderRadius::all(10),
                                    .child = Box{.padding = EdgeInsets::all(12), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
                                                 .radius = BorderRadius::all(10),
                                                 .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                                 .children = {line(std::move(head), purchaseBadge(PriceFormatter::format(payment.amount), kGreen)),
                                                                              line(signed_("business", payment.supplierName),
                                                                                   signed_("calendar_today", dayOf(payment.paymentDate))),
                                                                              line(methodLine(payment, muted), std::move(ref))}}}};
                  },
                  .estimatedExtent = 120, .gap = 8, .padding = EdgeInsets::only(12, 12, 12, 88)};
}

// ---- state ----

void PurchasePaymentsScreen::initState() {
  // The search narrows the payments held; it never reloads.
  searchListener_ = search_.addListener([this] {
    if (search_.text() == searchText_) return;
    setState([&] {
      searchText_ = search_.text();
      page_ = 1;
    });
  });
  connectivity_ = ConnectivityService::instance().onConnectionChange().listen([this, alive = lifetime()](const bool& online) {
    if (!alive.alive() || lastOnline_ == online) return;
    const bool cameBack = lastOnline_.has_value() && online;
    lastOnline_ = online;
    if (cameBack) {
      ui::spawnFor(*this, loadSuppliers(), "loading suppliers");
      ui::spawnFor(*this, refreshData(), "refreshing purchase payments");
    }
  });
  async::Loop::current().post([this, alive = lifetime()] {
    if (!alive.alive()) return;
    ui::spawnFor(*this, loadSuppliers(), "loading suppliers");
    ui::spawnFor(*this, applyFilters(), "loading purchase payments");
  });
}

void PurchasePaymentsScreen::dispose() {
  search_.removeListener(searchListener_);
  connectivity_.cancel();
}

async::Task<void> PurchasePaymentsScreen::loadSuppliers() {
  const auto alive = lifetime();
  SuppliersNotifier& suppliers = read(suppliersProvider.notifier());
  auto keep = suppliers.shared_from_this();
  co_await suppliers.loadSuppliers(true);
  if (!alive.alive()) co_return;
  setState([&] { suppliers_ = suppliers.state().suppliers; });
}

async::Task<void> PurchasePaymentsScreen::applyFilters() {
  PurchasePaymentsNotifier& payments = read(purchasePaymentsProvider.notifier());
  auto keep = payments.shared_from_this();
  std::optional<std::string> method;
  if (method_ != "all") method = method_;
  co_await payments.filterByPaymentMethod(std::move(method));
}

async::Task<void> PurchasePaymentsScreen::clearFilters() {
  setState([&] {
    searchText_.clear();
    search_.clear();
    method_ = "all";
    supplier_.reset();
    range_.reset();
    page_ = 1;
  });
  co_await applyFilters();
}

async::Task<void> PurchasePaymentsScreen::refreshData() {
  PurchasePaymentsNotifier& payments = read(purchasePaymentsProvider.notifier());
  auto keep = payments.shared_from_this();
  try {
    co_await payments.refresh();
  } catch (const std::exception&) {
    // The list keeps its payments; the holder keeps the error.
  }
}

async::Task<void> PurchasePaymentsScreen::loadMore(int nextPage) {
  const auto alive = lifetime();
  PurchasePaymentsNotifier& payments = read(purchasePaymentsProvider.notifier());
  auto keep = payments.shared_from_this();
  const std::size_t before = payments.state().payments.size();
  co_await payments.loadPayments();
  if (alive.alive() && payments.state().payments.size() > before) setPage(nextPage);
}

void PurchasePaymentsScreen::setDateRange(std::optional<ui::DateRange> range) {
  setState([&] {
    range_ = range;
    page_ = 1;
  });
  ui::spawnFor(*this, applyFilters(), "filtering purchase payments");
}

async::Task<void> PurchasePaymentsScreen::selectDateRange() {
  const auto alive = lifetime();
  const DatePickerOptions options = purchasingRangePickerOptions(range_);
  const auto picked = co_await showDateRangePicker(context(), options);
  if (!alive.alive() || !picked) co_return;
  setDateRange(*picked);
}

async::Task<void> PurchasePaymentsScreen::pickPageSize() {
  const auto alive = lifetime();
  const auto chosen = co_await showMenu(context(), purchasingPageSizeMenu(anchorOf(context()), pageSize_));
  if (!alive.alive()) co_return;
  if (const auto size = purchasingPageSizeOf(chosen)) setPageSize(*size);
}

async::Task<void> PurchasePaymentsScreen::payMultiple() {
  const auto alive = lifetime();
  const bool paid = co_await showBulkSupplierPayment(context(), "invoice");
  if (!alive.alive() || !paid) co_return;
  session_ui::showGreen(context(), "Supplier payment recorded.");
  co_await refreshData();
}

void PurchasePaymentsScreen::setPageSize(int size) { setState([&] { pageSize_ = size; }); }

void PurchasePaymentsScreen::setPage(int page) { setState([&] { page_ = page; }); }

void PurchasePaymentsScreen::sortBy(PaymentSortColumn column) {
  setState([&] { sort_ = sort_.tapped(column); });
}

bool PurchasePaymentsScreen::anyFilter() const {
  return !searchText_.empty() || method_ != "all" || supplier_.has_value() || range_.has_value();
}

// ---- the page ----

Node PurchasePaymentsScreen::filterBar(BuildContext& context, bool wide) {
  const Theme& theme = context.theme();
  Node searchBox = TextField{.key = "payment-list-search", .controller = &search_, .hint = "Search by payment #, invoice #, supplier...",
                             .prefixIcon = "search", .clearButton = true};
  Nodes filters{
      SizedBox{.width = 170, .height = 44,
               .child = Dropdown{.key = "payment-list-method", .value = method_, .options = kMethodChoices,
                                 .onChanged = [this](const std::optional<std::string>& value) {
                                   setState([&] { method_ = value.value_or("all"); });
                                   ui::spawnFor(*this, applyFilters(), "filtering purchase payments");
                                 }}},
      SizedBox{.width = 220,
               .child = SearchableDropdownField{.key = "payment-list-supplier", .options = purchasingSupplierOptions(suppliers_),
                                                .value = supplier_ ? std::optional<std::string>(std::to_string(*supplier_)) : std::nullopt,
                                                .onChanged = [this](const std::optional<std::string>& value) {
                                                  setState([&] { supplier_ = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt; });
                                                  ui::spawnFor(*this, applyFilters(), "filtering purchase payments");
                                                },
                                                .hintText = "All Suppliers", .searchHintText = "Search suppliers", .clearable = true}}};
  return ResponsiveFilterBar{.key = "payment-list-filters", .search = searchBox, .filters = std::move(filters),
                             .trailing = Text{.text = std::to_string(pageSize_) + " / page", .style = {.size = 12, .color = theme.colors.onSurfaceVariant}},
                             .wide = wide};
}

Node PurchasePaymentsScreen::chips() {
  std::vector<PurchasingChip> row;
  const auto reapply = [this] { ui::spawnFor(*this, applyFilters(), "filtering purchase payments"); };
  if (range_) {
    row.push_back({"payment-chip-dates", purchasingRangeLabel(*range_), [this, reapply] { setState([&] { range_.reset(); }); reapply(); }});
  }
  if (method_ != "all") {
    row.push_back({"payment-chip-method", paymentMethodChipLabel(method_), [this, reapply] { setState([&] { method_ = "all"; }); reapply(); }});
  }
  if (supplier_ && !suppliers_.empty()) {
    row.push_back({"payment-chip-supplier", "Supplier: " + purchasingSupplierName(suppliers_, *supplier_),
                   [this, reapply] { setState([&] { supplier_.reset(); }); reapply(); }});
  }
  if (!searchText_.empty()) {
    row.push_back({"payment-chip-search", "Search: " + searchText_, [this, reapply] { search_.clear(); reapply(); }});
  }
  return purchasingChipRow(std::move(row), "payment-clear-all", [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); });
}

Node PurchasePaymentsScreen::content(BuildContext& context) {
  const PurchasePaymentsState& state = watch(purchasePaymentsProvider);
  if (state.isLoading && state.payments.empty()) return SkeletonList{.key = "payment-list-loading", .count = 6};
  // Payments once held stay on screen, while loading and after a failed load.
  if (state.error && state.payments.empty()) {
    return PurchasingErrorView{.title = "Failed to load payments", .message = *state.error, .retryKey = "payment-list-retry",
                               .onRetry = [this] { ui::spawnFor(*this, refreshData(), "refreshing purchase payments"); }};
  }
  const std::vector<PurchasePayment> shown = filterAndSortPayments(state.payments, searchText_, range_, supplier_, sort_);
  const bool filtering = !searchText_.empty() || range_.has_value() || supplier_.has_value();
  const int nextPage = purchasingPage(shown.size(), page_, pageSize_).page + 1;
  Node note = purchasingLoadedNote(filtering, state.hasMore, state.payments.size(), "payments", state.isLoading,
                                   [this, nextPage] { ui::spawnFor(*this, loadMore(nextPage), "loading more purchase payments"); });
  if (shown.empty()) {
    Node empty = PurchasingEmptyView{.key = "payment-list-empty", .filtersActive = anyFilter(), .icon = "credit_card",
                                     .filteredTitle = "No payments match your filters", .emptyTitle = "No payments recorded yet",
                                     .emptyText = "Payments will appear when you record supplier payments", .clearKey = "payment-list-clear",
                                     .onClearFilters = [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); }};
    if (!note) return empty;
    return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = {std::move(note), Expanded{.child = std::move(empty)}}};
  }
  const PurchasingPage cut = purchasingPage(shown.size(), page_, pageSize_);
  std::vector<PurchasePayment> rows(shown.begin() + static_cast<std::ptrdiff_t>(cut.first), shown.begin() + static_cast<std::ptrdiff_t>(cut.end));
  const bool wide = purchasingListIsWide(context.metrics().size.width);
  // A payment opens the bill it paid.
  const auto open = [this](const PurchasePayment& payment) { goFromPage(this->context(), "/purchases/invoices/" + std::to_string(payment.invoice)); };
  Node list;
  if (wide) {
    list = TableCard{.child = PurchasePaymentsTable{.rows = std::move(rows), .sort = sort_,
                                                    .onSort = [this](PaymentSortColumn column) { sortBy(column); }, .onOpen = open}};
  } else {
    list = PurchasePaymentsCards{.key = "payment-list-cards", .rows = std::move(rows), .onOpen = open};
  }
  const int shownPage = cut.page;
  Nodes column;
  if (note) column.push_back(std::move(note));
  column.push_back(Expanded{.child = std::move(list)});
  column.push_back(TablePaginationBar{.key = "payment-list-pages", .currentPage = shownPage, .pageCount = cut.pageCount,
                                      .totalCount = static_cast<int>(shown.size()), .pageSize = pageSize_, .hasMore = state.hasMore,
                                      .isLoading = state.isLoading, .itemWord = "payments",
                                      .onPageChanged = [this](int page) { setPage(page); },
                                      .onLoadMore = [this, shownPage] {
                                        ui::spawnFor(*this, loadMore(shownPage + 1), "loading more purchase payments");
                                      },
                                      .reserveFabSpace = !wide});
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)};
}

Node PurchasePaymentsScreen::build(BuildContext& context) {
  const bool mayPay = watch(canProvider(AppAction::purchasePaymentCreate));
  const bool wide = purchasingListIsWide(context.metrics().size.width);
  Nodes actions;
  if (mayPay) {
    actions.push_back(IconButton{.key = "payment-list-pay-multiple", .icon = "checklist",
                                 .onPressed = [this] { ui::spawnFor(*this, payMultiple(), "paying several invoices"); }, .tooltip = "Pay multiple"});
  }
  actions.push_back(IconButton{.key = "payment-list-dates", .icon = "calendar_today",
                               .onPressed = [this] { ui::spawnFor(*this, selectDateRange(), "picking dates"); }, .tooltip = "Date range"});
  actions.push_back(WorkspaceRefreshButton{.key = "payment-list-refresh", .icon = "refresh", .tooltip = "Refresh",
                                           .onPressed = [this]() -> async::Task<void> { co_await refreshData(); }});
  actions.push_back(IconButton{.key = "payment-list-rows", .icon = "view_list",
                               .onPressed = [this] { ui::spawnFor(*this, pickPageSize(), "rows per page"); }, .tooltip = "Rows per page"});
  Node fab;
  if (mayPay) {
    fab = AdaptiveFloatingActionButton{.key = "payment-list-fab", .onPressed = [this] { pushFromPage(this->context(), "/purchases/payments/create"); },
                                       .icon = "payments", .label = "Record Payment"};
  }
  return purchasingListPage(context, AppBar{.title = "Purchase Payments", .actions = std::move(actions)}, filterBar(context, wide), chips(),
                            content(context), std::move(fab));
}
