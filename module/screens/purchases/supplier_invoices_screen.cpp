/*
 * Shows supplier invoices page by page, as a table on wide screens and as cards on narrow ones,
 * and starts payments, disputes and reopenings from them. The status and supplier filters go to
 * the shared invoices notifier, which holds the loaded invoices; search text, date range and sort
 * order are applied here to whatever it holds. Each build watches the notifier, makes one filtered
 * and sorted copy, and hands slices of it to the table or the cards. Taps come back through
 * callbacks that either navigate or run the status flow, in which a sheet, a confirmation, the
 * write and a reload follow one another. The coroutines may outlast the screen or the notifier's
 * other owners, so they hold the notifier while waiting and test the screen's lifetime before
 * touching it again.
 */
#include "screens/purchases/supplier_invoices_screen.hpp"

#include <algorithm>
#include <cmath>

#include "core/utils/write_key.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/bulk_supplier_payment.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/purchases/purchase_order_tabs.hpp"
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

// Nothing here reads this constant. It exists for what its constructor does while static objects
// are set up, so it must not be dropped as unused.
const ScreenRegistration<SupplierInvoicesScreen> kSupplierInvoicesScreen{ScreenModule::suppliers};

using tones::kGreen;
using tones::kRed;

// Built on the first call and shared from then on. "all" has a meaning only on this screen, where
// applyFilters turns it into no status; the other values are passed to the notifier as they stand.
const std::vector<DropdownOption>& statusChoices() {
  static const std::vector<DropdownOption> value{{.value = "all", .label = "All Status"}, {.value = "pending", .label = "Pending"},
                                                 {.value = "matched", .label = "Matched"},   {.value = "partial", .label = "Partial"},
                                                 {.value = "paid", .label = "Paid"},         {.value = "disputed", .label = "Disputed"},
                                                 {.value = "overdue", .label = "Overdue"}};
  return value;
}


std::string dayOf(Timestamp at) { return rfqDayText(localDayOf(at)); }
// The bill's due day, "-" when the server gave none.
std::string dueDayOf(const SupplierInvoice& invoice) { return invoice.dueDateSent ? dayOf(invoice.dueDate) : std::string("-"); }

// The words come from the invoice's own label and the colour from its status value, so a new
// status needs both. The table and the cards share this badge.
Node statusBadge(const SupplierInvoice& invoice) {
  return purchaseBadge(upperAscii(invoice.statusLabel()), supplierInvoiceStatusColor(invoice.status));
}

}  // namespace

// Works on copies, so the notifier's list keeps its own order and contents. Filtering comes first,
// so only the invoices that are kept get sorted.
std::vector<SupplierInvoice> filterAndSortInvoices(const std::vector<SupplierInvoice>& invoices, const std::string& search,
                                                   const std::optional<ui::DateRange>& range, InvoiceSortState sort) {
  std::vector<SupplierInvoice> kept;
  for (const auto& invoice : invoices) {
    if (!purchasingTextMatches(search, {invoice.invoiceNumber, invoice.purchaseOrderNumber, invoice.supplierName})) continue;
    // The range is tested against the invoice date, not the due date; with no range chosen every
    // date passes.
    if (range && !inPurchasingRange(invoice.invoiceDate, *range)) continue;
    kept.push_back(invoice);
  }
  // The cases give a three-way result for ascending order only; the direction is passed
  // separately, so a new column needs one case and no reversed twin.
  return purchasingSorted(std::move(kept), sort.ascending, [column = sort.column](const SupplierInvoice& a, const SupplierInvoice& b) {
    switch (column) {
      case InvoiceSortColumn::invoiceNumber: return purchasingCompare(a.invoiceNumber, b.invoiceNumber);
      case InvoiceSortColumn::poNumber: return purchasingCompare(a.purchaseOrderNumber, b.purchaseOrderNumber);
      case InvoiceSortColumn::supplier: return purchasingCompare(a.supplierName, b.supplierName);
      case InvoiceSortColumn::invoiceDate: return purchasingCompare(a.invoiceDate, b.invoiceDate);
      case InvoiceSortColumn::dueDate: return purchasingCompare(a.dueDate, b.dueDate);
      case InvoiceSortColumn::total: return purchasingCompare(a.totalAmount, b.totalAmount);
      case InvoiceSortColumn::paid: return purchasingCompare(a.amountPaid, b.amountPaid);
      // Statuses are compared by their wire text, so the order of the enum's values does not
      // affect the sort.
      case InvoiceSortColumn::status:
        return purchasingCompare(supplierInvoiceStatusTable.wire(a.status), supplierInvoiceStatusTable.wire(b.status));
    }
    // Reached only if the column holds a value outside the enum's list; all rows then count as
    // equal.
    return 0;
  });
}

// A total of zero or less gives 0 instead of a division. The result is not capped: 250 paid of
// 1000 gives 25, and 1200 paid of 1000 gives 120, so a caller that needs a range must clamp it.
double invoicePaidPercent(const SupplierInvoice& invoice) {
  return invoice.totalAmount > 0 ? invoice.amountPaid / invoice.totalAmount * 100 : 0;
}

// Gives text only for a partly paid invoice: 333 paid of 1000 is 33.3 and reads "33%". Nothing
// paid, fully paid and overpaid all give no line, and the table then shows the amount alone.
std::optional<std::string> invoicePaidPercentLine(const SupplierInvoice& invoice) {
  const double percent = invoicePaidPercent(invoice);
  if (percent <= 0 || percent >= 100) return std::nullopt;
  return std::to_string(static_cast<long long>(std::round(percent))) + "%";
}

// The status alone decides the actions, and the table draws its buttons in this order. A paid
// invoice gets one action, a disputed one two, and any other status three.
std::vector<InvoiceRowAction> supplierInvoiceRowActions(SupplierInvoiceStatus status) {
  std::vector<InvoiceRowAction> actions{{.kind = InvoiceRowActionKind::view, .label = "View Details"}};
  if (status == SupplierInvoiceStatus::paid) return actions;
  if (status == SupplierInvoiceStatus::disputed) {
    // A dispute pauses payment recording: the bill is reopened first.
    actions.push_back({.kind = InvoiceRowActionKind::changeStatus, .label = "Reopen Invoice", .target = "pending"});
    return actions;
  }
  // Every status except paid and disputed gets here, so a status added to the enum can be paid and
  // disputed unless it is handled above.
  actions.push_back({.kind = InvoiceRowActionKind::recordPayment, .label = "Record Payment"});
  actions.push_back({.kind = InvoiceRowActionKind::changeStatus, .label = "Dispute Invoice", .target = "disputed"});
  return actions;
}

// Returns the middle of a question, which is why it starts in lower case and has no end mark. For
// "INV-7" and "disputed" the dialog reads "Do you want to mark invoice INV-7 as disputed?".
std::string supplierInvoiceStatusPhrase(const std::string& invoiceNumber, const std::string& target) {
  if (target == "disputed") return "mark invoice " + invoiceNumber + " as disputed";
  if (target == "pending") return "reopen invoice " + invoiceNumber + " for processing";
  return "change invoice " + invoiceNumber + " status to " + upperAscii(target);
}

// ---- the views ----

Node SupplierInvoicesTable::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  const auto sortable = purchasingSortTaps(onSort);
  using C = InvoiceSortColumn;
  // The cells of each row below are listed in this same order, so a column added or moved here
  // must be added or moved there. The sorted column is passed to the table as its enum number,
  // which ties the order of InvoiceSortColumn to these columns too. Actions has no sort handler
  // because no sort column stands for it.
  std::vector<DataColumn> columns{{.label = "Invoice #", .flex = 2, .onSort = sortable(C::invoiceNumber)},
                                  {.label = "PO #", .flex = 2, .onSort = sortable(C::poNumber)},
                                  {.label = "Supplier", .flex = 3, .onSort = sortable(C::supplier)},
                                  {.label = "Invoice Date", .width = 110, .onSort = sortable(C::invoiceDate)},
                                  {.label = "Due Date", .width = 125, .onSort = sortable(C::dueDate)},
                                  {.label = "Total", .width = 120, .numeric = true, .onSort = sortable(C::total)},
                                  {.label = "Paid", .width = 120, .numeric = true, .onSort = sortable(C::paid)},
                                  {.label = "Status", .width = 130, .onSort = sortable(C::status)},
                                  {.label = "Actions", .width = 112}};
  std::vector<AppDetailRow> lines;
  for (const auto& invoice : rows) {
    // The tap runs long after this build has ended, so the callback and the invoice are captured
    // by value. A table given no onOpen simply ignores the tap.
    const auto open = [tap = onOpen, invoice] { if (tap) tap(invoice); };
    const bool overdue = invoice.isOverdue();
    // An overdue date gets a warning icon as well as the red colour, so it does not depend on
    // colour alone.
    Node due = overdue ? Node(Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                  .children = {Icon{.key = Key("invoice-overdue-" + purchasingRowId(invoice)), .name = "warning_amber", .size = 14, .color = kRed},
                                               Text{.text = dueDayOf(invoice), .style = {.color = kRed}, .maxLines = 1}}})
                       : Node(Text{.text = dueDayOf(invoice), .maxLines = 1});
    // The figures of a row are laid out smaller, not cut short, where a column is narrow.
    Nodes paid{Text{.text = PriceFormatter::format(invoice.amountPaid), .style = {.color = kGreen}, .maxLines = 1, .minSize = kRowFigureMinSize}};
    if (const auto line = invoicePaidPercentLine(invoice)) {
      paid.push_back(Text{.key = Key("invoice-percent-" + purchasingRowId(invoice)), .text = *line, .style = {.size = 11, .color = muted}});
    }
    Nodes buttons;
    for (const auto& action : supplierInvoiceRowActions(invoice.status)) {
      // These four values describe the view button; each of the other two kinds replaces all of
      // them. A new kind left without its own branch would open the invoice and share the view
      // button's key.
      std::function<void()> press = open;
      std::string icon = "visibility";
      Color color = muted;
      std::string key = "invoice-view-";
      if (action.kind == InvoiceRowActionKind::recordPayment) {
        press = [pay = onRecordPayment, invoice] { if (pay) pay(invoice); };
        icon = "payment";
        color = kGreen;
        key = "invoice-pay-";
      } else if (action.kind == InvoiceRowActionKind::changeStatus) {
        // Only the invoice is passed on, not the action's target. showStatusSheet works the target
        // out again from the invoice's status, so its rule and the one in
        // supplierInvoiceRowActions must agree.
        press = [change = onStatusChange, invoice] { if (change) change(invoice); };
        const bool reopen = action.target == "pending";
        icon = reopen ? "undo" : "report_problem";
        color = reopen ? theme.colors.primary : kRed;
        key = "invoice-status-";
      }
      // The key joins the action's prefix to the row's id, which keeps the buttons of one row
      // apart from each other.
      buttons.push_back(IconButton{.key = Key(key + purchasingRowId(invoice)), .icon = icon, .onPressed = std::move(press), .tooltip = action.label,
                                   .size = 32, .iconSize = 17.0, .color = color});
    }
    lines.push_back(appDetailRow(
        {Text{.key = Key("invoice-row-" + purchasingRowId(invoice)), .text = invoice.invoiceNumber, .style = {.weight = 600}, .maxLines = 1,
              .minSize = kRowFigureMinSize},
         Text{.text = invoice.purchaseOrderNumber, .maxLines = 1},
         Text{.text = invoice.supplierName, .maxLines = 1},
         Text{.text = dayOf(invoice.invoiceDate), .style = {.color = muted}, .maxLines = 1},
         std::move(due),
         Text{.text = PriceFormatter::format(invoice.totalAmount), .style = {.weight = 700, .color = theme.colors.primary}, .maxLines = 1,
              .minSize = kRowFigureMinSize},
         Column{.gap = 2, .mainAxisAlignment = MainAxisAlignment::center, .crossAxisAlignment = CrossAxisAlignment::end,
                .mainAxisSize = MainAxisSize::min, .children = std::move(paid)},
         statusBadge(invoice),
         Row{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(buttons)}},
        open));
  }
  return purchasingListTable(key, detailRowsTable(std::move(columns), std::move(lines)), "invoice-list-table", 60, static_cast<int>(sort.column), sort.ascending,
                             980);
}

// A card carries no payment or status buttons: its one tap opens the invoice.
Node SupplierInvoicesCards::build(BuildContext&) const {
  auto card = [tap = onOpen](BuildContext& inner, const SupplierInvoice& invoice) -> Node {
    const Theme& theme = inner.theme();
    const Color muted = theme.colors.onSurfaceVariant;
    // Unlike the table, a card shows the percentage at 0 and at 100 or more too. With 1200 paid of
    // 1000 the badge reads "120%", while the bar below is clamped to full.
    const double percent = invoicePaidPercent(invoice);
    const std::string percentText = std::to_string(static_cast<long long>(std::round(percent))) + "%";
    const Color dueColor = invoice.isOverdue() ? kRed : muted;
    const auto labelled = [muted](std::string label, Node value, CrossAxisAlignment align) {
      return Column{.gap = 2, .crossAxisAlignment = align, .mainAxisSize = MainAxisSize::min,
                    .children = {Text{.text = std::move(label), .style = {.size = 11, .color = muted}}, std::move(value)}};
    };
    Node head = Column{.gap = 3, .mainAxisSize = MainAxisSize::min,
                       .children = {Text{.text = invoice.invoiceNumber, .style = {.size = 16, .weight = 600}},
                                    Text{.text = "PO: " + invoice.purchaseOrderNumber, .style = {.size = 12, .color = muted}}}};
    return purchasingCard(
        inner, Key("invoice-card-" + purchasingRowId(invoice)), invoice.invoiceNumber, [tap, invoice] { if (tap) tap(invoice); }, 10,
        {purchasingCardLine(std::move(head), statusBadge(invoice)),
         purchasingCardLine(labelled("Supplier", Text{.text = invoice.supplierName}, CrossAxisAlignment::start),
                            labelled("Total", Text{.text = PriceFormatter::format(invoice.totalAmount), .style = {.weight = 700, .color = theme.colors.primary}},
                                     CrossAxisAlignment::end)),
         purchasingCardLine(purchasingIconText("calendar_today", "Due: " + dueDayOf(invoice), dueColor),
                            purchaseBadge("Paid: " + percentText, kGreen)),
         LinearProgress{.value = std::clamp(percent / 100, 0.0, 1.0), .height = 4, .color = kGreen}});
  };
  return purchasingCardList<SupplierInvoice>(key, rows, 150, std::move(card));
}

// ---- state ----

void SupplierInvoicesScreen::onFirstFrame() {
  // Suppliers feed the filter and its chip, not the rows, so their loading is started on its own
  // and the invoices do not wait for it.
  ui::spawnFor(*this, loadSuppliers(), "loading suppliers");
  reapply("loading supplier invoices");
}

void SupplierInvoicesScreen::onBackOnline() {
  ui::spawnFor(*this, loadSuppliers(), "loading suppliers");
  ui::spawnFor(*this, refreshData(), "refreshing supplier invoices");
}

// Sends the status and supplier filters to the notifier. Search text and dates are left out, since
// filterAndSortInvoices applies those at build time.
async::Task<void> SupplierInvoicesScreen::applyFilters() {
  SupplierInvoicesNotifier& invoices = read(supplierInvoicesProvider.notifier());
  // The notifier is used by reference across waits, so this shared pointer keeps it alive until
  // the coroutine ends, even if its provider lets go of it meanwhile.
  auto keep = invoices.shared_from_this();
  std::optional<std::string> status;
  if (status_ != "all") status = status_;
  // Copied before the first wait. After that the coroutine reads nothing from the screen, so it
  // can finish even if the screen has closed.
  const std::optional<std::int64_t> supplier = supplier_;
  co_await invoices.filterByStatus(std::move(status));
  co_await invoices.filterBySupplier(supplier);
}

async::Task<void> SupplierInvoicesScreen::clearFilters() {
  // The fields are reset before applyFilters reads them; in the other order the old filters would
  // be sent again.
  setState([&] {
    clearCommonFilters();
    status_ = "all";
  });
  co_await applyFilters();
}

async::Task<void> SupplierInvoicesScreen::refreshData() {
  SupplierInvoicesNotifier& invoices = read(supplierInvoicesProvider.notifier());
  auto keep = invoices.shared_from_this();
  try {
    co_await invoices.refresh();
  } catch (const std::exception&) {
    // The list keeps its bills; the holder keeps the error.
  }
}

// Tells the caller whether the load brought anything: 50 invoices before and 72 after gives true,
// 50 and 50 gives false. The count has to be taken before the wait, because the state changes
// during it.
async::Task<bool> SupplierInvoicesScreen::loadNextPage() {
  SupplierInvoicesNotifier& invoices = read(supplierInvoicesProvider.notifier());
  auto keep = invoices.shared_from_this();
  const std::size_t before = invoices.state().invoices.size();
  co_await invoices.loadInvoices();
  co_return invoices.state().invoices.size() > before;
}

// Sorting needs no request: the state change causes a rebuild, and content() sorts the held
// invoices again.
void SupplierInvoicesScreen::sortBy(InvoiceSortColumn column) {
  setState([&] { sort_ = sort_.tapped(column); });
}

// Counts the filters applied by the notifier as well as those applied here; content() uses it to
// choose between the "no match" and the "none yet" texts.
bool SupplierInvoicesScreen::anyFilter() const {
  return !searchText_.empty() || status_ != "all" || supplier_.has_value() || range_.has_value();
}

// Offers the single change that fits the invoice's status, then passes it to updateInvoiceStatus,
// which still asks for confirmation. The invoice is taken by value because the caller's reference
// may be gone before the sheet is answered.
async::Task<void> SupplierInvoicesScreen::showStatusSheet(SupplierInvoice invoice) {
  const auto alive = lifetime();
  // Only a disputed invoice is reopened; any other status leads to a dispute. The sheet's title,
  // icon, text and target all follow from this one flag.
  const bool reopen = invoice.status == SupplierInvoiceStatus::disputed;
  const std::string target = reopen ? "pending" : "disputed";
  SheetOptions options;
  OverlayBuilder builder = [reopen, target](BuildContext& sheet) -> Node {
    const Theme& theme = sheet.theme();
    const std::string choice = reopen ? "Reopen for processing" : "Mark as disputed";
    return Box{
        .padding = EdgeInsets::all(16),
        .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = {Text{.text = reopen ? "Reopen Invoice" : "Dispute Invoice", .style = {.size = 18, .weight = 600}},
                                     Tappable{.key = "invoice-status-choice", .onTap = [&sheet, target] { closePopup(sheet, target); },
                                              .label = choice,
                                              .child = Box{.padding = EdgeInsets::all(12),
                                                           .child = Row{.gap = 12, .children = {
                                                               Icon{.name = reopen ? "pending_actions" : "warning_amber", .size = 24,
                                                                    .color = reopen ? theme.colors.primary : kRed},
                                                               Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = {
                                                                   Text{.text = choice, .style = {.weight = 600}},
                                                                   Text{.text = reopen ? "Returns the invoice to the active payables queue."
                                                                                       : "Pauses payment recording until the issue is resolved.",
                                                                        .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}}}}}}}}};
  };
  const auto chosen = co_await showBottomSheet<std::string>(context(), options, std::move(builder));
  // A sheet dismissed without a choice gives no value, and nothing is changed. If the screen
  // closed meanwhile, its members must not be touched.
  if (!alive.alive() || !chosen) co_return;
  co_await updateInvoiceStatus(std::move(invoice), *chosen);
}

async::Task<void> SupplierInvoicesScreen::updateInvoiceStatus(SupplierInvoice invoice, std::string target) {
  // One change at a time: a second press while one is asked or sent does nothing.
  if (changingStatus_ || !invoice.id) co_return;
  const auto alive = lifetime();
  // Set before the question is shown, so the guard covers the time spent in the dialog as well as
  // the write. Each later return must clear it while the screen is alive, or no further status
  // change could start.
  setState([&] { changingStatus_ = true; });
  feedback::Confirmation question{.title = "Invoice Action",
                                    .text = "Do you want to " + supplierInvoiceStatusPhrase(invoice.invoiceNumber, target) + "?",
                                    .confirmLabel = "Confirm"};
  const bool yes = co_await feedback::confirm(context(), std::move(question));
  // Returns without clearing the flag, since setState would act on a screen that no longer exists.
  if (!alive.alive()) co_return;
  if (!yes) {
    setState([&] { changingStatus_ = false; });
    co_return;
  }
  SupplierInvoicesNotifier& invoices = read(supplierInvoicesProvider.notifier());
  auto keep = invoices.shared_from_this();
  // Names the change by target and invoice, such as "disputed:42". Trying the same change again
  // uses the same name, while reopening that invoice is a separate decision, "pending:42".
  const std::string decision = target + ":" + std::to_string(*invoice.id);
  const bool done = co_await invoices.updateInvoiceStatus(*invoice.id, target, decisions_.attempt(decision));
  if (!alive.alive()) co_return;
  // The attempt is settled with its outcome before the flag is cleared, so the next press cannot
  // start while this one is still open in decisions_.
  decisions_.settle(decision, invoices.lastWriteOutcome());
  setState([&] { changingStatus_ = false; });
  if (!done) {
    // An unknown outcome is not a refusal: the server may have made the change. The message says
    // so, and the list is read again to show the status it now has.
    if (invoices.lastWriteOutcome() == WriteOutcome::unknown) {
      feedback::showRed(context(), kMayHaveBeenRecorded);
      co_await refreshData();
      co_return;
    }
    feedback::showRed(context(), "Failed to update status");
    // Refused as a conflict: the invoice moved on meanwhile, and the list shows it as the server holds it.
    if (refusedAsConflict(invoices.lastWriteFailure())) co_await refreshData();
    co_return;
  }
  feedback::showGreen(context(), "Invoice status updated");
  // The list is read again rather than edited in place, so the row's new status comes from the
  // notifier's data and not from a guess made here.
  co_await refreshData();
}

// ---- the page ----

Node SupplierInvoicesScreen::content(BuildContext& context) {
  const SupplierInvoicesState& state = watch(supplierInvoicesProvider);
  // Shared because the rows callback below outlives this call and may run several times; it then
  // slices one prepared list instead of filtering and sorting again.
  auto shown = std::make_shared<std::vector<SupplierInvoice>>(filterAndSortInvoices(state.invoices, searchText_, range_, sort_));
  // An invoice without an id has no page to open, so the tap does nothing. The screen's own
  // context is fetched at tap time rather than keeping the build's reference.
  const auto open = [this](const SupplierInvoice& invoice) {
    if (invoice.id) goFromPage(this->context(), "/purchases/invoices/" + std::to_string(*invoice.id));
  };
  // held counts the loaded invoices and shown those left after search and dates: 50 loaded with 3
  // matching gives 50 and 3. The filtering flag names only search and dates, because those are the
  // two that hide invoices already loaded.
  PurchasingContent parts{
      .keyPrefix = "invoice", .loading = state.isLoading, .error = state.error, .held = state.invoices.size(), .shown = shown->size(),
      .hasMore = state.hasMore, .filtering = !searchText_.empty() || range_.has_value(), .itemWord = "invoices",
      .errorTitle = "Failed to load invoices",
      .empty = {.filtersActive = anyFilter(), .icon = "receipt", .filteredTitle = "No invoices match your filters",
                .emptyTitle = "No supplier invoices yet", .emptyText = "Create an invoice from a purchase order",
                .onClearFilters = [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); }},
      .rows = [this, shown, open](std::size_t first, std::size_t end, bool wide) -> Node {
        // Takes the rows from first up to but not including end, so 25 and 50 give the 26th to the
        // 50th. Both must lie within the shown list, with first not after end.
        std::vector<SupplierInvoice> rows(shown->begin() + static_cast<std::ptrdiff_t>(first), shown->begin() + static_cast<std::ptrdiff_t>(end));
        if (!wide) return SupplierInvoicesCards{.key = "invoice-list-cards", .rows = std::move(rows), .onOpen = open};
        return SupplierInvoicesTable{
            .rows = std::move(rows), .sort = sort_, .onSort = [this](InvoiceSortColumn column) { sortBy(column); }, .onOpen = open,
            .onRecordPayment = [this](const SupplierInvoice& invoice) {
              if (invoice.id) goFromPage(this->context(), "/purchases/payments/create?invoice_id=" + std::to_string(*invoice.id));
            },
            .onStatusChange = [this](const SupplierInvoice& invoice) {
              // Tested here as well as in updateInvoiceStatus, so no sheet opens for a choice that
              // would then be ignored.
              if (!changingStatus_) ui::spawnFor(*this, showStatusSheet(invoice), "a supplier invoice status");
            }};
      }};
  return pagedContent(context, std::move(parts));
}

Node SupplierInvoicesScreen::build(BuildContext& context) {
  const bool mayPay = watch(canProvider(AppAction::purchasePaymentCreate));
  const bool mayRecord = watch(canProvider(AppAction::supplierInvoiceCreate));
  Nodes actions;
  if (mayPay) {
    actions.push_back(IconButton{.key = "invoice-list-pay-multiple", .icon = "checklist",
                                 .onPressed = [this] { ui::spawnFor(*this, payInBulk("invoice"), "paying several invoices"); },
                                 .tooltip = "Pay multiple"});
  }
  // The loop keeps the returned list alive until it ends, so its nodes can be moved out instead of
  // copied.
  for (Node& action : trailingActions("invoice", "calendar_today")) actions.push_back(std::move(action));
  Nodes filters{SizedBox{.width = 170, .height = 44,
                         .child = Dropdown{.key = "invoice-list-status", .value = status_, .options = statusChoices(),
                                           .onChanged = [this](const std::optional<std::string>& value) {
                                             // A dropdown cleared to no value counts as "all", so
                                             // status_ always holds text that the dropdown and
                                             // applyFilters can use. It is set before reapply is
                                             // called so that the new choice is the one in place.
                                             setState([&] { status_ = value.value_or("all"); });
                                             reapply("filtering supplier invoices");
                                           }}},
                supplierFilter("invoice-list-supplier", suppliers_)};
  Node bar = ResponsiveFilterBar{.key = "invoice-list-filters", .search = searchField("invoice-list-search", "Search by invoice #, PO #, supplier..."),
                                 .filters = std::move(filters), .trailing = pageSizeNote(context),
                                 .wide = purchasingListIsWide(context.metrics().size.width)};
  std::vector<PurchasingChip> status;
  // Only a real status gets a chip. Removing the chip does the same as choosing "All Status" in
  // the dropdown.
  if (status_ != "all") {
    status.push_back({"invoice-chip-status", "Status: " + upperAscii(status_), [this] {
                        setState([&] { status_ = "all"; });
                        reapply("filtering supplier invoices");
                      }});
  }
  std::optional<std::string> supplierName;
  // The filter holds only an id, so a name can be looked up only once the suppliers are loaded.
  // Until then the filter still applies, but no name is passed to the chips.
  if (supplier_ && !suppliers_.empty()) supplierName = purchasingSupplierName(suppliers_, *supplier_);
  Node chips = filterChips("invoice", std::move(status), supplierName, {}, [this] { ui::spawnFor(*this, clearFilters(), "clearing filters"); });
  // Stays empty when the user may not record invoices, and the page is then given no button.
  Node fab;
  if (mayRecord) {
    fab = AdaptiveFloatingActionButton{.key = "invoice-list-fab", .onPressed = [this] { pushFromPage(this->context(), "/purchases/invoices/create"); },
                                       .icon = "add", .label = "Record Invoice"};
  }
  return purchasingListPage(context, AppBar{.title = "Supplier Invoices", .actions = std::move(actions)}, std::move(bar), std::move(chips),
                            content(context), std::move(fab));
}
