/*
 * Shows the supplier payments as a paged list whose filters work in two places. The payment method
 * goes through applyFilters to the notifier behind purchasePaymentsProvider, while search text,
 * supplier, date range and sort order are applied here, by filterAndSortPayments, to the payments
 * already held. Each build with the current state computes that list anew and gives pagedContent a
 * callback that cuts one page out of it and draws it as a table or as cards. A change of method
 * therefore needs the state set first and a reload after it; a change of sort needs only the
 * rebuild.
 */
#include "screens/purchases/purchase_payments_screen.hpp"

#include <algorithm>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "data/services/connectivity_service.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/bulk_supplier_payment.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/purchase_order_tabs.hpp"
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

const ScreenRegistration<PurchasePaymentsScreen> kPurchasePaymentsScreen{ScreenModule::suppliers};

using tones::kGreen;

// The values, not the labels, end up in method_ and are handed to the notifier as they stand.
// "all" is the exception: it stands for no filter, and applyFilters, anyFilter and build each test
// for that exact word.
std::vector<DropdownOption> methodChoices() {
  return {{.value = "all", .label = "All Methods"},      {.value = "cash", .label = "Cash"},
          {.value = "bank_transfer", .label = "Bank Transfer"}, {.value = "check", .label = BusinessLocale::chequeWord()},
          {.value = "credit_card", .label = "Credit Card"},  {.value = "mobile_money", .label = "Mobile Money"}};
}


// Table and cards both take their date text from here, so a payment reads the same in either
// layout.
std::string dayOf(Timestamp at) { return rfqDayText(localDayOf(at)); }

// Sorting by method compares this value and not the label on screen: ascending, "credit_card"
// comes after "cash", although its row reads "Card".
std::string methodWire(const PurchasePayment& payment) { return std::string(purchasePaymentMethodTable.wire(payment.paymentMethod)); }

// The method's sign and its label ("credit_card" reads "Card").
Node methodLine(const PurchasePayment& payment, Color color) {
  const std::string wire = methodWire(payment);
  return Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
             .children = {Icon{.name = PaymentMethodUtils::icon(wire), .size = 15, .color = color},
                          Text{.text = PaymentMethodUtils::label(wire), .style = {.size = 13, .color = color}, .maxLines = 1}}};
}

}  // namespace

// A payment must pass all three tests to be kept; an absent range or supplier skips its test. The
// input is only read and the kept payments are copied, so sorting never reorders the list the
// notifier holds.
std::vector<PurchasePayment> filterAndSortPayments(const std::vector<PurchasePayment>& payments, const std::string& search,
                                                   const std::optional<ui::DateRange>& range, std::optional<std::int64_t> supplier,
                                                   PaymentSortState sort) {
  std::vector<PurchasePayment> kept;
  for (const auto& payment : payments) {
    if (!purchasingTextMatches(search, {payment.paymentNumber, payment.invoiceNumber, payment.supplierName})) continue;
    if (range && !inPurchasingRange(payment.paymentDate, *range)) continue;
    // Matches on the supplier's id, so two suppliers sharing a name stay apart.
    if (supplier && payment.supplier != *supplier) continue;
    kept.push_back(payment);
  }
  // The comparison gives an int, with zero for equal, and describes ascending order only; the
  // direction travels separately as sort.ascending. A new sort column needs its own case here.
  return purchasingSorted(std::move(kept), sort.ascending, [column = sort.column](const PurchasePayment& a, const PurchasePayment& b) {
    switch (column) {
      case PaymentSortColumn::paymentNumber: return purchasingCompare(a.paymentNumber, b.paymentNumber);
      case PaymentSortColumn::invoiceNumber: return purchasingCompare(a.invoiceNumber, b.invoiceNumber);
      case PaymentSortColumn::supplier: return purchasingCompare(a.supplierName, b.supplierName);
      case PaymentSortColumn::paymentDate: return purchasingCompare(a.paymentDate, b.paymentDate);
      case PaymentSortColumn::amount: return purchasingCompare(a.amount, b.amount);
      case PaymentSortColumn::method: return purchasingCompare(methodWire(a), methodWire(b));
    }
    // Reached only if the column holds a value outside the enum; such payments then compare as
    // equal.
    return 0;
  });
}

// Built from the stored value, not from the dropdown's label: "credit_card" becomes "credit card",
// then "Method: CREDIT CARD".
std::string paymentMethodChipLabel(const std::string& method) { return "Method: " + upperAscii(replaceAll(method, "_", " ")); }

// ---- the views ----

Node PurchasePaymentsTable::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  const auto sortable = purchasingSortTaps(onSort);
  using C = PaymentSortColumn;
  // The first six columns must stand in the order of PaymentSortColumn, because the sorted column
  // is passed on below as a plain index. "Actions" has no enumerator and no sort tap, so it stays
  // last; a column put in before it without a matching enumerator would shift the sort mark.
  std::vector<DataColumn> columns{{.label = "Payment #", .flex = 2, .onSort = sortable(C::paymentNumber)},
                                  {.label = "Invoice #", .flex = 2, .onSort = sortable(C::invoiceNumber)},
                                  {.label = "Supplier", .flex = 3, .onSort = sortable(C::supplier)},
                                  {.label = "Date", .width = 115, .onSort = sortable(C::paymentDate)},
                                  {.label = "Amount", .width = 125, .numeric = true, .onSort = sortable(C::amount)},
                                  {.label = "Method", .width = 150, .onSort = sortable(C::method)},
                                  {.label = "Actions", .width = 80}};
  std::vector<AppDetailRow> lines;
  for (const auto& payment : rows) {
    // The closure outlives this loop, so it holds its own copies of the payment and the callback;
    // a reference would dangle. The test matters because onOpen is empty by default and calling an
    // empty std::function throws.
    const auto open = [tap = onOpen, payment] { if (tap) tap(payment); };
    // Seven cells, in the same order as the columns above. The button shares the row's own
    // closure, so both open the same bill.
    lines.push_back(appDetailRow(
        {Text{.key = Key("payment-row-" + purchasingRowId(payment)), .text = payment.paymentNumber, .style = {.weight = 700}, .maxLines = 1,
              .minSize = kRowFigureMinSize},
         Text{.text = payment.invoiceNumber, .maxLines = 1, .minSize = kRowFigureMinSize},
         Box{.maxWidth = 220, .child = Text{.text = payment.supplierName, .maxLines = 1}},
         Text{.text = dayOf(payment.paymentDate), .style = {.color = muted}, .maxLines = 1},
         Text{.text = PriceFormatter::format(payment.amount), .style = {.weight = 800, .color = kGreen}, .maxLines = 1,
              .minSize = kRowFigureMinSize},
         methodLine(payment, theme.colors.onSurface),
         IconButton{.key = Key("payment-view-" + purchasingRowId(payment)), .icon = "visibility", .onPressed = open, .tooltip = "View Invoice", .size = 32,
                    .iconSize = 17.0, .color = muted}},
        open));
  }
  // The enumerator's number serves as the column index: amount is 4, which is the fifth column.
  return purchasingListTable(key, detailRowsTable(std::move(columns), std::move(lines)), "payment-list-table", 56, static_cast<int>(sort.column), sort.ascending,
                             900);
}

Node PurchasePaymentsCards::build(BuildContext&) const {
  // The builder is handed on to the card list, so it carries a copy of onOpen instead of relying
  // on this view.
  auto card = [tap = onOpen](BuildContext& inner, const PurchasePayment& payment) -> Node {
    const Color muted = inner.theme().colors.onSurfaceVariant;
    Node head = Column{.gap = 3, .mainAxisSize = MainAxisSize::min,
                       .children = {Text{.text = payment.paymentNumber, .style = {.size = 16, .weight = 600}},
                                    Text{.text = "Invoice: " + payment.invoiceNumber, .style = {.size = 12, .color = muted}}}};
    // A missing reference and an empty one are treated alike: both leave a blank node beside the
    // method, with no bare "Ref: ".
    const std::string reference = payment.referenceNumber.value_or("");
    Node ref = reference.empty() ? Node{} : Node(Text{.text = "Ref: " + reference, .style = {.size = 12, .color = muted}});
    return purchasingCard(inner, Key("payment-card-" + purchasingRowId(payment)), payment.paymentNumber, [tap, payment] { if (tap) tap(payment); }, 10,
                          {purchasingCardLine(std::move(head), purchaseBadge(PriceFormatter::format(payment.amount), kGreen)),
                           purchasingCardLine(purchasingIconText("business", payment.supplierName, muted),
                                              purchasingIconText("calendar_today", dayOf(payment.paymentDate), muted)),
                           purchasingCardLine(methodLine(payment, muted), std::move(ref))});
  };
  return purchasingCardList<PurchasePayment>(key, rows, 120, std::move(card));
}

// ---- state ----

void PurchasePaymentsScreen::onFirstFrame() {
  // Suppliers and payments load independently, so the page may be drawn with payments before any
  // supplier is known; build allows for an empty suppliers_.
  ui::spawnFor(*this, loadSuppliers(), "loading suppliers");
  reapply("loading purchase payments");
}

void PurchasePaymentsScreen::onBackOnline() {
  // The supplier list is fetched again too, since its earlier load may have failed while offline.
  ui::spawnFor(*this, loadSuppliers(), "loading suppliers");
  ui::spawnFor(*this, refreshData(), "refreshing purchase payments");
}

async::Task<void> PurchasePaymentsScreen::applyFilters() {
  PurchasePaymentsNotifier& payments = read(purchasePaymentsProvider.notifier());
  // Keeps the notifier alive while the coroutine is suspended, as `payments` is only a reference.
  // The variable is not read again, yet removing it would leave that reference unprotected;
  // refreshData and loadNextPage do the same.
  auto keep = payments.shared_from_this();
  std::optional<std::string> method;
  if (method_ != "all") method = method_;
  co_await payments.filterByPaymentMethod(std::move(method));
}

async::Task<void> PurchasePaymentsScreen::clearFilters() {
  // The reset must come before applyFilters, which reads method_; in the other order the reload
  // would still ask for the old method.
  setState([&] {
    clearCommonFilters();
    method_ = "all";
  });
  co_await applyFilters();
}

async::Task<void> PurchasePaymentsScreen::refreshData() {
  PurchasePaymentsNotifier& payments = read(purchasePaymentsProvider.notifier());
  auto keep = payments.shared_from_this();
  // A failed refresh ends here, so whoever awaits this task sees it finish normally. applyFilters
  // and loadNextPage have no such catch and pass their exceptions on.
  try {
    co_await payments.refresh();
  } catch (const std::exception&) {
    // The list keeps its payments; the holder keeps the error.
  }
}

async::Task<bool> PurchasePaymentsScreen::loadNextPage() {
  PurchasePaymentsNotifier& payments = read(purchasePaymentsProvider.notifier());
  auto keep = payments.shared_from_this();
  // Growth of the held list is the sign that a page arrived: 50 before and 65 after gives true, 50
  // and 50 gives false. The count is taken before the screen's own filters, so new payments that
  // the search hides still count.
  const std::size_t before = payments.state().payments.size();
  co_await payments.loadPayments();
  co_return payments.state().payments.size() > before;
}

void PurchasePaymentsScreen::sortBy(PaymentSortColumn column) {
  // Only the screen's state changes; the rebuild sorts the held payments again without asking the
  // notifier for anything.
  setState([&] { sort_ = sort_.tapped(column); });
}

bool PurchasePaymentsScreen::anyFilter() const {
  // Covers all four filters, including the method, and decides whether an empty list is reported
  // as filtered or as having no payments yet.
  return !searchText_.empty() || method_ != "all" || supplier_.has_value() || range_.has_value();
}

// ---- the page ----

Node PurchasePaymentsScreen::content(BuildContext& context) {
  const PurchasePaymentsState& state = watch(purchasePaymentsProvider);
  // The rows callback outlives this call, so it shares ownership of the list; copying the callback
  // then copies a pointer and not every payment.
  auto shown = std::make_shared<std::vector<PurchasePayment>>(filterAndSortPayments(state.payments, searchText_, range_, supplier_, sort_));
  // A payment opens the bill it paid.
  const auto open = [this](const PurchasePayment& payment) { goFromPage(this->context(), "/purchases/invoices/" + std::to_string(payment.invoice)); };
  // `filtering` leaves out the method on purpose of meaning: the held payments already reflect it,
  // whereas search, range and supplier can make `shown` smaller than `held`, for example 3 of 40.
  // `filtersActive` does include the method.
  PurchasingContent parts{
      .keyPrefix = "payment", .loading = state.isLoading, .error = state.error, .held = state.payments.size(), .shown = shown->size(),
      .hasMore = state.hasMore, .filtering = !searchText_.empty() || range_.has_value() || supplier_.has_value(), .itemWord = "payments",
      .errorTitle = "Failed to load payments",
      .empty = {.filtersActive = anyFilter(), .icon = "credit_card", .filteredTitle = "No payments match your filters",
                .emptyTitle = "No payments recorded yet", .emptyText = "Payments will appear when you record supplier payments",
                .onClearFilters = [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); }},
      .rows = [this, shown, open](std::size_t first, std::size_t end, bool wide) -> Node {
        // `end` is exclusive: first 15 and end 30 copy indexes 15 to 29. The iterators are
        // unchecked, so both bounds must lie within the shown list.
        std::vector<PurchasePayment> rows(shown->begin() + static_cast<std::ptrdiff_t>(first), shown->begin() + static_cast<std::ptrdiff_t>(end));
        if (!wide) return PurchasePaymentsCards{.key = "payment-list-cards", .rows = std::move(rows), .onOpen = open};
        return PurchasePaymentsTable{.rows = std::move(rows), .sort = sort_, .onSort = [this](PaymentSortColumn column) { sortBy(column); },
                                     .onOpen = open};
      }};
  return pagedContent(context, std::move(parts));
}

Node PurchasePaymentsScreen::build(BuildContext& context) {
  // One permission governs both ways to pay, the bulk button in the bar and the floating button.
  // It is watched, so a change in it rebuilds the page.
  const bool mayPay = watch(canProvider(AppAction::purchasePaymentCreate));
  Nodes actions;
  if (mayPay) {
    actions.push_back(IconButton{.key = "payment-list-pay-multiple", .icon = "checklist",
                                 .onPressed = [this] { ui::spawnFor(*this, payInBulk("invoice"), "paying several invoices"); },
                                 .tooltip = "Pay multiple"});
  }
  for (Node& action : trailingActions("payment", "calendar_today")) actions.push_back(std::move(action));
  Nodes filters{SizedBox{.width = 170, .height = 44,
                         .child = Dropdown{.key = "payment-list-method", .value = method_, .options = methodChoices(),
                                           .onChanged = [this](const std::optional<std::string>& value) {
                                             // A dropdown reporting no value falls back to "all",
                                             // which keeps method_ at a value the dropdown lists.
                                             // The state is set before the reload so that the new
                                             // method is the one used.
                                             setState([&] { method_ = value.value_or("all"); });
                                             reapply("filtering purchase payments");
                                           }}},
                supplierFilter("payment-list-supplier", suppliers_)};
  Node bar = ResponsiveFilterBar{.key = "payment-list-filters",
                                 .search = searchField("payment-list-search", "Search by payment #, invoice #, supplier..."),
                                 .filters = std::move(filters), .trailing = pageSizeNote(context),
                                 .wide = purchasingListIsWide(context.metrics().size.width)};
  // Holds one chip or none. Removing the chip has the same effect as choosing "All Methods": the
  // method is reset, then the list reloads.
  std::vector<PurchasingChip> method;
  if (method_ != "all") {
    method.push_back({"payment-chip-method", paymentMethodChipLabel(method_), [this] {
                        setState([&] { method_ = "all"; });
                        reapply("filtering purchase payments");
                      }});
  }
  std::optional<std::string> supplierName;
  // The name can be looked up only once suppliers have loaded; until then it stays absent, though
  // the supplier filter itself already applies by id.
  if (supplier_ && !suppliers_.empty()) supplierName = purchasingSupplierName(suppliers_, *supplier_);
  Node chips = filterChips("payment", std::move(method), supplierName, {}, [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); });
  Node fab;
  if (mayPay) {
    fab = AdaptiveFloatingActionButton{.key = "payment-list-fab", .onPressed = [this] { pushFromPage(this->context(), "/purchases/payments/create"); },
                                       .icon = "payments", .label = "Record Payment"};
  }
  return purchasingListPage(context, AppBar{.title = "Purchase Payments", .actions = std::move(actions)}, std::move(bar), std::move(chips),
                            content(context), std::move(fab));
}
