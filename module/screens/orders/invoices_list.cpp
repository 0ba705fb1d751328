/*
 * Draws the invoice list, either every customer's or one customer's, and settles several ticked
 * invoices in one payment. Loads go through the provider that `source()` picks, and `content()`
 * watches it, so a load that changes its state redraws the rows. Status, dates and search narrow
 * the loaded rows at once in `filterInvoices`; status and dates also go to the server with the
 * next `_loadInvoices`, while search stays local. Ticks are kept in `selection_` as copies of the
 * invoices, and `_settleSelected` takes them through the payment methods, a fresh read of the
 * amounts and a keyed send. Work that resumes after a wait checks `alive` before it touches the
 * widget.
 */
#include "screens/orders/invoices_list.hpp"

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/orders/invoice_detail_screen.hpp"
#include "screens/orders/invoice_payments.hpp"
#include "screens/orders/sales_list.hpp"
#include "screens/shared/can.hpp"
#include "screens/shared/page_sections.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/value_choice.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/ui.hpp"

namespace {

using namespace ui;
using json = nlohmann::json;

// Turns a screen request into the list: the optional status becomes the starting filter, and the
// optional customer decides which invoices are loaded.
const ScreenRegistration<InvoicesList> kInvoicesList{
    ScreenModule::orders, [](const ScreenRequest& request) -> Node {
      InvoicesListProps props{.status = request.text("status"), .customerId = request.id("customerId")};
      // Keyed by the customer, so another customer's invoices start afresh.
      const std::string key = props.customerId ? "invoices-of-" + std::to_string(*props.customerId) : "invoices";
      // For customer 42 the key is "invoices-of-42", without a customer plain "invoices". It has
      // to be built above, before `props` is moved into the view.
      return Box{.key = key, .child = ui::view<InvoicesList>(std::move(props))};
    }};

using tones::kAmber;
using tones::kGreen;
using tones::kRed;
const Color kGrey = Color::rgb(0x6B7280);
using tones::kDeepBlue;

// The empty value stands for no status filter. "unpaid" is not a status of an invoice but a rule
// on the amount due, so `filterInvoices` and `_loadInvoices` treat it apart from the others. A
// partly paid invoice has no chip of its own and is found under "All" and "Unpaid".
constexpr ValueChoice kStatuses[] = {{"", "All"},       {"unpaid", "Unpaid"}, {"draft", "Draft"},        {"sent", "Sent"},
                                     {"paid", "Paid"},  {"overdue", "Overdue"}, {"cancelled", "Cancelled"}};

// Tints the icon, its tile and the status label of a card. The switch has no default, which lets a
// compiler that warns about unhandled enumerators point out a newly added status.
Color statusColor(InvoiceStatus status) {
  switch (status) {
    case InvoiceStatus::draft: return kGrey;
    case InvoiceStatus::sent: return kDeepBlue;
    case InvoiceStatus::partiallyPaid: return kAmber;
    case InvoiceStatus::paid: return kGreen;
    case InvoiceStatus::overdue: return kRed;
    case InvoiceStatus::cancelled: return Color::rgb(0xF97316);
    case InvoiceStatus::creditNote: return Color::rgb(0x9333EA);
    case InvoiceStatus::other: return kGrey;
  }
  // Reached only by a value outside the enumerators, which a cast could produce; the function must
  // still return a colour.
  return kGrey;
}

// `label` points at string literals, so the struct can be copied freely without owning any text.
struct FiscalFace {
  const char* label;
  Color color;
};

// Matches the status text exactly. Anything but the three known values, "not_required" included,
// gets the grey face.
FiscalFace fiscalFace(const std::string& status) {
  if (status == "submitted") return {"MRA submitted", kGreen};
  if (status == "pending") return {"MRA pending", kAmber};
  if (status == "failed") return {"MRA retry needed", kRed};
  return {"MRA not required", kGrey};
}

// A small icon with one line of text. Without a tone both take the theme's muted colour; a tone
// colours the two together.
Node infoChip(BuildContext& context, const char* icon, const std::string& text, std::optional<Color> tone = std::nullopt) {
  const Theme& theme = context.theme();
  const Color color = tone.value_or(theme.colors.onSurfaceVariant);
  return Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
             .children = {Icon{.name = icon, .size = 14, .color = color},
                          Text{.text = text, .style = {.size = 12, .color = color}, .maxLines = 1}}};
}

// The ticked invoices as the server holds them now: one customer's, and only those still owing.
async::Task<std::vector<Invoice>> rereadForSettlement(std::shared_ptr<OrderRepository> repository, std::vector<Invoice> invoices) {
  // Reads the invoices one after another in the order given. A read that throws ends the whole
  // function, so the caller gets either the complete picture or the failure, never a partial list.
  std::vector<InvoiceDetail> details;
  for (const auto& invoice : invoices) {
    InvoiceDetail detail = co_await repository->getInvoiceDetail(invoice.id);
    details.push_back(std::move(detail));
  }
  // Checked on all the ticked invoices before the paid ones are dropped below, so an invoice of
  // another customer stops the settlement even if nothing is owed on it any more.
  const std::string customers = invoice_payments::settlementCustomerProblem(details);
  if (!customers.empty()) throw std::runtime_error(customers);
  std::vector<Invoice> fresh;
  for (auto& detail : details) {
    // Amounts are doubles, so less than a cent counts as paid. With 120.00 due on invoice 3 and
    // 0.004 on invoice 5, only 3 is returned. The invoice is moved out of `detail`, which must not
    // be read afterwards.
    if (detail.invoice.amountDue > 0.009) fresh.push_back(std::move(detail.invoice));
  }
  // Everything was paid elsewhere since the list was loaded. Throwing gives the caller a sentence
  // to show instead of an empty settlement.
  if (fresh.empty()) throw std::runtime_error("These invoices are paid already.");
  co_return fresh;
}

// Books the settlement under its key; the key is dropped once the server has answered for good.
async::Task<void> sendSettlement(std::shared_ptr<OrderRepository> repository, std::shared_ptr<invoice_payments::PendingWriteKeys> keys,
                                 std::string write, InvoiceSettlement settlement) {
  // The failure is carried out of the handler so that success and failure share the one `settle`
  // call below; a null pointer there means the settlement was booked.
  std::exception_ptr error;
  try {
    co_await repository->settleOutstandingInvoices(std::move(settlement));
  } catch (...) {
    error = std::current_exception();
  }
  // Comes before the rethrow, which would otherwise skip it. After a definite answer the next
  // settlement of the same invoices gets a new key; after a lost one the old key stays for the
  // retry.
  keys->settle(write, error);
  if (error) std::rethrow_exception(error);
}

}  // namespace

namespace invoices_list {

// The "Unpaid" filter's rule. The cut at 0.009 ignores rounding leftovers: 0.01 still due counts
// as unpaid, 0.005 does not. Cancelled invoices, credit notes and drafts are left out whatever
// their amount.
bool isUnpaid(const Invoice& invoice) {
  return invoice.amountDue > 0.009 && invoice.status != InvoiceStatus::cancelled &&
         invoice.status != InvoiceStatus::creditNote && invoice.status != InvoiceStatus::draft;
}

// Decides whether a card gets a tick box. An invoice with a negative id is still waiting to be
// synced, so it cannot be named in a settlement and is refused here. A draft that owes money does
// qualify.
bool isSettleable(const Invoice& invoice) {
  return invoice.id > 0 && invoice.amountDue > 0 && invoice.status != InvoiceStatus::paid &&
         invoice.status != InvoiceStatus::creditNote && invoice.status != InvoiceStatus::cancelled;
}

// Returns copies in the order they came in. The conditions add up: an invoice has to pass the
// search, the status and the dates, and a condition that is not set lets everything through.
std::vector<Invoice> filterInvoices(const std::vector<Invoice>& invoices, const std::string& search,
                                    const std::optional<std::string>& status, const std::optional<DateRange>& range) {
  if (search.empty() && !status && !range) return invoices;
  const std::string needle = lowerText(search);
  std::vector<Invoice> shown;
  for (const auto& invoice : invoices) {
    // One hit among invoice number, customer name and order number is enough. Both sides are
    // lowered, so "inv-10" finds "INV-1042".
    if (!needle.empty() && lowerText(invoice.invoiceNumber).find(needle) == std::string::npos &&
        lowerText(invoice.customerName).find(needle) == std::string::npos &&
        lowerText(invoice.orderNumber).find(needle) == std::string::npos) {
      continue;
    }
    if (status) {
      // "unpaid" asks `isUnpaid`; another value is compared with the status text the server uses.
      // "paid" therefore keeps exactly the invoices whose `statusWire()` is "paid".
      if (*status == "unpaid" ? !isUnpaid(invoice) : invoice.statusWire() != *status) continue;
    }
    if (range) {
      // Both ends are whole days: an invoice of the first day or of the last day is in the range.
      const std::chrono::sys_days day{localDateOf(invoice.invoiceDate)};
      if (day < std::chrono::sys_days{range->start} || day > std::chrono::sys_days{range->end}) continue;
    }
    shown.push_back(invoice);
  }
  return shown;
}

std::string dayText(Timestamp at) { return formatLocalMediumDate(at); }

}  // namespace invoices_list

// ---- life cycle ----

state::StateNotifierProvider<InvoicesNotifier> InvoicesList::source() const {
  return props().customerId ? sales_provider::customerInvoicesProvider(*props().customerId) : invoicesProvider;
}

// Takes the starting status from the props once; after that the filter panel owns it.
void InvoicesList::initState() {
  _statusFilter = props().status;
  serverReturn_.start(lifetime(), [this] { _loadInvoices(); }, ServerReturnReload::On::serverReturn);
  // The first load is posted to the loop, so it runs after `initState` has returned and not in the
  // middle of it. The widget may be gone by then, hence the check before `this` is used.
  async::Loop::current().post([this, alive = lifetime()] {
    if (!alive.alive()) return;
    _loadInvoices();
    auto& config = read(tenantConfigProvider.notifier());
    if (!read(tenantConfigProvider).integrations) ui::spawnFor(*this, config.ensureIntegrationsLoaded(), "invoice integrations");
  });
}

// Ends what `initState` started, so that a returning server no longer calls into this list.
void InvoicesList::dispose() { serverReturn_.stop(); }

// ---- loads and filters ----

void InvoicesList::_loadInvoices() {
  const bool unpaid = _statusFilter == std::optional<std::string>("unpaid");
  // "unpaid" is sent as `receivablesOnly` with no status, since it is not one; "paid" is sent as
  // the status itself, and no filter sends neither.
  InvoicesLoad load{.refresh = true, .receivablesOnly = unpaid, .status = unpaid ? std::nullopt : _statusFilter};
  if (range_) {
    load.startDate = localMidnight(range_->start);
    load.endDate = localMidnight(range_->end);
  }
  ui::spawnFor(*this, read(source().notifier()).loadInvoices(std::move(load)), "invoices");
}

void InvoicesList::_loadMoreInvoices() {
  const InvoicesState& state = read(source());
  // `onNearEnd` and the "Load more invoices" button both lead here. The guard keeps a second page
  // from being asked for while a load is running or when there is nothing further.
  if (state.isLoading || state.isLoadingMore || !state.hasMore) return;
  // Called without arguments, unlike the refresh above: this asks for the continuation of the list
  // and gives no filters of its own.
  ui::spawnFor(*this, read(source().notifier()).loadInvoices(), "more invoices");
}

// The chips and dates have already narrowed the rows on screen. Applying closes the panel and asks
// the server for invoices that match but were not loaded yet.
void InvoicesList::_applyFilters() {
  setState([&] { showFilters_ = false; });
  _loadInvoices();
}

// The text field's controller and `searchText_` are separate, and both have to be cleared: one
// holds what the field shows, the other what the filter uses.
void InvoicesList::_clearFilters() {
  search_.clear();
  setState([&] {
    _statusFilter.reset();
    range_.reset();
    searchText_.clear();
  });
  _loadInvoices();
}

bool InvoicesList::_hasActiveFilters() const { return _statusFilter || range_ || !searchText_.empty(); }

void InvoicesList::_showInvoiceDetails(const Invoice& invoice) {
  if (auto* router = routerOf(context())) async::spawn(router->push(invoiceRoute(invoice.id)), "invoice detail");
}

// Watches the provider, so a build that calls this is repeated when the dialog becomes available.
bool InvoicesList::newInvoiceAvailable() { return static_cast<bool>(watch(invoiceDialogsProvider).open); }

void InvoicesList::newInvoice() { ui::spawnFor(*this, _newInvoice(), "new invoice"); }

async::Task<void> InvoicesList::_newInvoice() {
  const auto alive = lifetime();
  // A copy is taken, which keeps the `open` function in the coroutine's own frame while the dialog
  // is up.
  const InvoiceDialogs dialogs = read(invoiceDialogsProvider);
  if (!dialogs.open) co_return;
  // Read again once the dialog made an invoice, or may have made one (a save whose answer was lost), however
  // it closed after; a plain Cancel reads nothing.
  const auto wrote = std::make_shared<bool>(false);
  InvoiceDialogRequest request{.wrote = [wrote] { *wrote = true; }};
  const std::optional<std::int64_t> saved = co_await dialogs.open(*this, std::move(request));
  if (!alive.alive()) co_return;
  // Two signs of a write: an id was returned, or the dialog reported one through `wrote` and then
  // closed without an id. `invoicesProvider` is named directly because `topBar` offers the button
  // only in the list without a customer, where `source()` is the same provider.
  if (*wrote || saved) {
    ui::spawnFor(*this, read(invoicesProvider.notifier()).loadInvoices(InvoicesLoad{.refresh = true}), "invoices after a new one");
  }
  // The list has been refreshed either way, but only a returned id gives an invoice to open.
  if (!saved) co_return;
  if (auto* router = routerOf(context())) async::spawn(router->push(invoiceRoute(*saved)), "new invoice");
}

// Drops an earlier copy with the same id before adding, so an invoice is held at most once and
// ticking it again replaces the copy with the newer one. Unticking is the same step without the
// addition.
void InvoicesList::toggle(const Invoice& invoice, bool ticked) {
  setState([&] {
    std::erase_if(selection_, [&](const Invoice& kept) { return kept.id == invoice.id; });
    if (ticked) selection_.push_back(invoice);
  });
}

void InvoicesList::pickDates() {
  // The lambda captures nothing and takes `self` as a parameter on purpose. Captures live in the
  // closure, which is destroyed when `pickDates` returns, while parameters are copied into the
  // coroutine's frame and survive the wait.
  auto pick = [](InvoicesList* self) -> async::Task<void> {
    const auto alive = self->lifetime();
    const std::optional<DateRange> chosen = co_await sales_list::pickDateRange(self->context(), self->range_);
    // Closing the picker without a choice keeps the earlier range. A chosen range narrows the
    // loaded rows at once; the server hears of it with the next load.
    if (!alive.alive() || !chosen) co_return;
    self->setState([&] { self->range_ = *chosen; });
  };
  ui::spawnFor(*this, pick(this), "invoice dates");
}

// ---- settling the ticked invoices ----

async::Task<void> InvoicesList::_settleSelected() {
  // `settling_` admits one settlement at a time; it also disables the tick boxes and both buttons
  // of the selection bar until the end.
  if (settling_ || selection_.empty()) co_return;
  const auto alive = lifetime();
  // A copy, so the invoices checked here, those in the dialog and those named by the key are the
  // same set whatever happens to `selection_` during the waits.
  const std::vector<Invoice> chosen = selection_;
  // A cheap check on what the list already holds, made before anything is loaded.
  // `rereadForSettlement` repeats the customer check on the server's data.
  const std::string problem = invoice_payments::settlementProblem(chosen);
  if (!problem.empty()) {
    AppSnackBar::showError(context(), problem);
    co_return;
  }
  setState([&] { settling_ = true; });
  // Everything needed is fetched before the first wait, while `context()` is certain to be valid.
  // The repository and keys are shared pointers, which the functions given to the dialog then hold
  // on to.
  state::Container& container = containerOf(context());
  auto repository = container.read(orderRepositoryProvider);
  auto keys = container.read(invoice_payments::pendingInvoiceWritesProvider);
  // Takes a share in the notifier, so it stays alive while its `getPaymentMethods` is awaited even
  // if the provider is reset meanwhile.
  auto config = std::static_pointer_cast<TenantConfigNotifier>(container.read(tenantConfigProvider.notifier()).shared_from_this());
  std::string failure;
  bool done = false;
  try {
    std::vector<PaymentMethodConfig> methods = co_await config->getPaymentMethods();
    std::vector<PaymentMethodConfig> active;
    for (auto& method : methods) {
      // A method without an id is left out as well as an inactive one. The test reads `method`
      // before the move empties it.
      if (method.isActive && method.id) active.push_back(std::move(method));
    }
    // The list was closed while the methods loaded. `settling_` needs no reset, because the state
    // it belongs to is gone.
    if (!alive.alive()) co_return;
    if (active.empty()) {
      failure = "Configure an active payment method first.";
    } else {
      // Built from the sorted ids, so ticking 5 then 3 gives the same "settle:3,5" as ticking 3
      // then 5, and a repeated attempt finds the key kept for it.
      const std::string write = invoice_payments::settlementWrite(chosen);
      SettlementDialogRequest request{
          .invoices = chosen,
          .methods = std::move(active),
          .reread = [repository](std::vector<Invoice> invoices) { return rereadForSettlement(repository, std::move(invoices)); },
          .send = [repository, keys, write](InvoiceSettlement settlement) {
            return sendSettlement(repository, keys, write, std::move(settlement));
          },
          // The invoices settled are the write's content: the dialog sends them under one key.
          .clientKey = keys->attempt(write, json(write)).key,
          .mayHaveBeenRecorded = [this, alive] {
            // The callback carries `alive` beside `this`, as it can run after the list has been
            // closed.
            if (alive.alive()) _loadInvoices();
          }};
      done = co_await showSettlementDialog(context(), std::move(request));
    }
  } catch (const std::exception& error) {
    // Catches a failure to load the methods or to run the dialog. It is kept as text and shown
    // below, after the check that the list still exists.
    failure = failureText(error, FailedWork::write);
  }
  if (!alive.alive()) co_return;
  if (done) {
    // The ticks are cleared only once the payment is recorded. After a failure the same set stays
    // ticked, so trying again leads to the same write name.
    setState([&] { selection_.clear(); });
    _loadInvoices();
    AppSnackBar::showSuccess(context(), "Invoice payments recorded.");
  } else if (!failure.empty()) {
    AppSnackBar::showError(context(), failure);
  }
  setState([&] { settling_ = false; });
}

// ---- pieces ----

Node InvoicesList::topBar(BuildContext& context) {
  const Theme& theme = context.theme();
  // Watching here redraws the bar as a load starts and ends, which is what turns the refresh
  // button off and on again.
  const bool loading = watch(source()).isLoading;
  Nodes toggle{IconButton{.key = "invoices-filters", .icon = "tune",
                          .onPressed = [this] { setState([&] { showFilters_ = !showFilters_; }); },
                          .tooltip = "Filters",
                          .color = showFilters_ ? std::optional<Color>(theme.colors.onPrimary) : std::nullopt,
                          .background = showFilters_ ? std::optional<Color>(theme.colors.primary) : std::nullopt}};
  // The red dot tells that filters are active even when the panel is closed; a typed search counts
  // too.
  if (_hasActiveFilters()) {
    toggle.push_back(Positioned{.top = 6.0, .right = 6.0,
                                .child = Box{.key = "invoices-filter-dot", .width = 8.0, .height = 8.0, .color = kRed, .circle = true}});
  }
  Nodes row{Expanded{.child = TextField{.key = "invoices-search", .controller = &search_, .hint = "Search by invoice #, customer...",
                                        .suffix = searchText_.empty()
                                                      ? Node{}
                                                      : Node(IconButton{.key = "invoices-search-clear", .icon = "close",
                                                                        .onPressed = [this] {
                                                                          search_.clear();
                                                                          // The clear button empties `searchText_` itself and
                                                                          // does not rely on the controller to report its own
                                                                          // clearing through `onChanged`.
                                                                          setState([&] { searchText_.clear(); });
                                                                        },
                                                                        .tooltip = "Clear search", .size = 32}),
                                        .prefixIcon = "receipt",
                                        .onChanged = [this](const std::string& text) { setState([&] { searchText_ = text; }); }}},
            Stack{.children = std::move(toggle)},
            WorkspaceRefreshButton{.key = "invoices-refresh", .icon = "refresh", .tooltip = "Refresh invoices",
                                   .onPressed = loading ? RefreshAction() : RefreshAction([this] { _loadInvoices(); })}};
  // A customer's own list has no such button; elsewhere it needs both an available dialog and the
  // right to create invoices.
  if (!props().customerId && newInvoiceAvailable() && watch(canProvider(AppAction::invoiceCreate))) {
    // From a width of 520 the button has a label; below that an icon alone leaves the room to the
    // search field. Both carry the same key.
    if (context.metrics().size.width >= 520) {
      row.push_back(Button{.key = "invoices-new", .label = "New invoice", .icon = "add", .onPressed = [this] { newInvoice(); }});
    } else {
      row.push_back(IconButton{.key = "invoices-new", .icon = "add", .onPressed = [this] { newInvoice(); }, .tooltip = "New invoice"});
    }
  }
  return Row{.gap = 8, .children = std::move(row)};
}

Node InvoicesList::filterPanel(BuildContext& context) {
  const Theme& theme = context.theme();
  Nodes statuses;
  for (const ValueChoice& choice : kStatuses) {
    // `*choice.value` looks at the first character, so the empty value of "All" becomes no filter.
    // That makes "All" the selected chip exactly when `_statusFilter` is unset.
    const std::optional<std::string> value = *choice.value ? std::optional<std::string>(choice.value) : std::nullopt;
    statuses.push_back(TavrinSelectableFilterChip{.key = std::string("invoices-status-") + (*choice.value ? choice.value : "all"),
                                                  .label = choice.label,
                                                  .selected = _statusFilter == value,
                                                  .onSelected = [this, value] { setState([&] { _statusFilter = value; }); }});
  }
  Nodes dates{Button{.key = "invoices-dates", .label = sales_list::rangeLabel(range_), .icon = "calendar_today",
                     .variant = ButtonVariant::outlined, .onPressed = [this] { pickDates(); }}};
  if (range_) {
    // Removes the range from the loaded rows only; the server is asked again with "Apply Filters".
    dates.push_back(IconButton{.key = "invoices-dates-clear", .icon = "close", .onPressed = [this] { setState([&] { range_.reset(); }); },
                               .tooltip = "Clear dates", .size = 32});
  }
  auto heading = [&](const char* text) -> Node {
    return Text{.text = text, .style = {.size = 13, .weight = 700, .color = theme.colors.onSurface}};
  };
  return Box{.key = "invoices-panel", .padding = EdgeInsets::all(14), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(12),
             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = {heading("Invoice Status"),
                                          TavrinFilterChipRow{.key = "invoices-statuses", .chips = std::move(statuses)},
                                          heading("Date Range"),
                                          Row{.gap = 4, .children = std::move(dates)},
                                          Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                                              .children = {Button{.key = "invoices-clear", .label = "Clear All", .variant = ButtonVariant::text,
                                                                  .onPressed = [this] { _clearFilters(); }},
                                                           Button{.key = "invoices-apply", .label = "Apply Filters",
                                                                  .onPressed = [this] { _applyFilters(); }}}}}}};
}

// The count is that of `selection_`, not of the visible rows: ticks are kept as copies and stay
// when a filter or a reload takes their row off the screen.
Node InvoicesList::selectionBar(BuildContext& context) {
  const Theme& theme = context.theme();
  return Box{.key = "invoices-selection", .padding = EdgeInsets::symmetric(12, 8), .color = theme.colors.primary.withOpacity(0.08),
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 8, .mainAxisAlignment = MainAxisAlignment::end,
                          .children = {Button{.key = "invoices-selection-clear", .label = "Clear selection", .variant = ButtonVariant::text,
                                              .onPressed = settling_ ? std::function<void()>{} : [this] { setState([&] { selection_.clear(); }); }},
                                       Button{.key = "invoices-pay-selected", .label = "Pay " + std::to_string(selection_.size()) + " selected",
                                              .icon = "payments",
                                              .onPressed = settling_ ? std::function<void()>{}
                                                                     : [this] { ui::spawnFor(*this, _settleSelected(), "invoice settlement"); }}}}};
}

// Builds one row: the card, which opens the invoice when tapped, and a tick box beside it if the
// user may take payments and the invoice can be settled.
Node InvoicesList::invoiceCard(BuildContext& context, const Invoice& invoice, bool mayPay, bool fiscal) {
  const Theme& theme = context.theme();
  const Color statusTone = statusColor(invoice.status);
  const bool overdue = invoice.status == InvoiceStatus::overdue;
  std::vector<std::string> names;
  for (const auto& item : invoice.items) names.push_back(item.productName);
  Nodes chips;
  // A negative id marks an invoice that has not reached the server. The sign is dropped for the
  // key, so -7 gives "invoice-pending-sync-7".
  if (invoice.id < 0) chips.push_back(PendingSyncPill{.key = "invoice-pending-sync-" + std::to_string(-invoice.id)});
  chips.push_back(infoChip(context, "person_outline", invoice.customerName));
  chips.push_back(infoChip(context, "calendar_today", invoices_list::dayText(invoice.invoiceDate)));
  if (overdue) chips.push_back(infoChip(context, "warning_amber", countText(invoice.daysOverdue(), "day") + " overdue", kRed));
  // Shown only with the integration enabled, and then only if there is something to tell: a status
  // other than "not_required", or a fiscal number already given.
  if (fiscal && (invoice.mraEisStatus != "not_required" || (invoice.mraEisInvoiceNumber && !invoice.mraEisInvoiceNumber->empty()))) {
    const FiscalFace mra = fiscalFace(invoice.mraEisStatus);
    chips.push_back(infoChip(context, "verified", mra.label, mra.color));
  }
  // A document without a due date (a draft) names none.
  Nodes due;
  if (invoice.dueDate) {
    due.push_back(Text{.text = "Due: " + invoices_list::dayText(*invoice.dueDate),
                       .style = {.size = 12, .color = overdue ? kRed : theme.colors.onSurfaceVariant}});
  }
  if (invoice.status != InvoiceStatus::paid && invoice.amountDue > 0) {
    due.push_back(Text{.text = "Due Amount: " + PriceFormatter::format(invoice.amountDue), .style = {.size = 13, .weight = 600, .color = kAmber}});
  }
  // An invoice made without a sale has no order to name.
  Nodes heading{Text{.text = invoice.invoiceNumber, .style = {.size = 15, .weight = 700}, .maxLines = 1}, ItemPreview{.items = names}};
  if (!trimText(invoice.orderNumber).empty()) {
    heading.push_back(Text{.key = "invoice-order-" + std::to_string(invoice.id), .text = "Order: " + invoice.orderNumber,
                           .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  }
  // The callbacks below run long after this call, when the reference `invoice` may no longer be
  // valid, so they capture a copy.
  const Invoice shown = invoice;
  Node card = Tappable{
      .key = "invoice-" + std::to_string(invoice.id),
      .onTap = [this, shown] { _showInvoiceDetails(shown); },
      .label = invoice.invoiceNumber,
      .hoverColor = theme.colors.primary.withOpacity(0.05),
      .radius = BorderRadius::all(14),
      .child = Box{
          .padding = EdgeInsets::all(14), .color = theme.colors.surface,
          .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(14),
          .child = Column{
              .gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
              .children = {
                  Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                      .children = {Box{.width = 36.0, .height = 36.0, .color = statusTone.withOpacity(0.12), .radius = BorderRadius::all(10),
                                       .child = Center{.child = Icon{.name = invoice.status == InvoiceStatus::creditNote ? "keyboard_return" : "receipt",
                                                                     .size = 20, .color = statusTone}}},
                                   Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                            .children = std::move(heading)}},
                                   Box{.padding = EdgeInsets::symmetric(10, 3), .color = statusTone.withOpacity(0.12), .radius = BorderRadius::all(999),
                                       .child = Text{.text = invoice.statusLabel(), .style = {.size = 11, .weight = 700, .color = statusTone}}}}},
                  Wrap{.spacing = 14, .runSpacing = 4, .children = std::move(chips)},
                  Row{.gap = 8, .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(due)}},
                                             Text{.text = PriceFormatter::format(invoice.totalAmount), .style = {.size = 16, .weight = 700}}}}}}}};
  if (!(mayPay && invoices_list::isSettleable(invoice))) return Box{.margin = EdgeInsets::only(0, 0, 0, 10), .child = std::move(card)};
  bool ticked = false;
  // Compared by id, because the ticked copy may be older than the row and differ from it in amount
  // or status.
  for (const auto& kept : selection_) ticked = ticked || kept.id == invoice.id;
  return Box{.margin = EdgeInsets::only(0, 0, 0, 10),
             .child = Row{.gap = 6, .children = {Checkbox{.key = "invoice-tick-" + std::to_string(invoice.id), .value = ticked,
                                                          .onChanged = settling_ ? std::function<void(bool)>{}
                                                                                 : [this, shown](bool on) { toggle(shown, on); },
                                                          .enabled = !settling_},
                                                 Expanded{.child = std::move(card)}}}};
}

// The last row of the list. A page being loaded takes precedence over the button, so "Load more
// invoices" cannot be pressed twice for the same page.
Node InvoicesList::footer(BuildContext& context) {
  const InvoicesState& state = read(source());
  if (state.isLoadingMore) {
    return Center{.key = "invoices-loading-more",
                  .child = Box{.padding = EdgeInsets::symmetric(14, 8), .color = context.theme().colors.surface, .radius = BorderRadius::all(999),
                               .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                                            .children = {CircularProgress{.size = 16, .strokeWidth = 2},
                                                         Text{.text = "Loading more invoices...", .style = {.size = 13}}}}}};
  }
  if (state.hasMore) {
    return Center{.child = Button{.key = "invoices-more", .label = "Load more invoices", .variant = ButtonVariant::outlined,
                                  .onPressed = [this] { _loadMoreInvoices(); }}};
  }
  return SizedBox{};
}

// Picks between the skeleton, an empty state and the rows, and puts a failure banner above the
// latter two when the last load failed.
Node InvoicesList::content(BuildContext&) {
  const InvoicesState& state = watch(source());
  const bool mayPay = watch(canProvider(AppAction::invoicePayment));
  const bool fiscal = watch(isMraEisIntegrationEnabledProvider);
  const std::vector<Invoice> shown = invoices_list::filterInvoices(state.invoices, searchText_, _statusFilter, range_);
  // Covers the first frame as well, when the posted load has not begun: not loaded and no error
  // means waiting, so "No invoices yet" does not flash up. Once rows are held, a reload keeps them
  // on screen.
  if ((state.isLoading || (!state.loaded && !state.error)) && shown.empty() && state.invoices.empty()) {
    return Box{.key = "invoices-loading", .padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
  }
  Node errorBanner;
  // A retry hides the banner while it runs; it returns only if that load ends in an error too.
  const bool failed = state.error && !state.isLoading;
  if (failed) {
    // The load failed: what was loaded stays under the failure and its retry.
    errorBanner = Box{.key = "invoices-error", .padding = EdgeInsets::symmetric(12, 8), .margin = EdgeInsets::only(16, 0, 16, 8),
                      .color = kRed.withOpacity(0.1), .radius = BorderRadius::all(10),
                      .child = Row{.gap = 8,
                                   .children = {Icon{.name = "error_outline", .size = 18, .color = kRed},
                                                Expanded{.child = Text{.text = *state.error, .style = {.size = 13, .color = kRed}}},
                                                Button{.key = "invoices-retry", .label = "Try again", .variant = ButtonVariant::text,
                                                       .onPressed = [this] { _loadInvoices(); }}}}};
  }
  Node body;
  if (shown.empty()) {
    // No rows under active filters offers to clear them; no rows without filters offers a refresh.
    if (_hasActiveFilters()) {
      body = EmptyStateWidget{.key = "invoices-empty", .icon = "search_off", .title = "No invoices match your filters",
                              .message = "Try adjusting your search or filters", .actionLabel = "Clear Filters",
                              .onAction = [this] { _clearFilters(); }};
    } else {
      body = EmptyStateWidget{.key = "invoices-empty", .icon = "receipt", .title = "No invoices yet",
                              .message = "Generate invoices from completed orders", .actionLabel = "Refresh",
                              .onAction = state.isLoading ? std::function<void()>{} : std::function<void()>([this] { _loadInvoices(); })};
    }
  } else {
    const bool withFooter = state.hasMore || state.isLoadingMore;
    // One extra row for the footer: 20 invoices with more to come give 21 rows, and index 20, past
    // the last invoice, builds the footer.
    const int count = static_cast<int>(shown.size()) + (withFooter ? 1 : 0);
    // The list builds rows lazily, after this function has returned, so the builder shares
    // ownership of an unchanging snapshot that always matches `count`.
    auto rows = std::make_shared<const std::vector<Invoice>>(shown);
    body = WorkspaceRefreshIndicator{
        .onRefresh = [this] { _loadInvoices(); },
        .child = LazyList{.key = "invoices-list",
                          .itemCount = count,
                          .itemBuilder = [this, rows, mayPay, fiscal](BuildContext& c, int index) -> Node {
                            if (index < static_cast<int>(rows->size())) return invoiceCard(c, (*rows)[static_cast<std::size_t>(index)], mayPay, fiscal);
                            return Box{.padding = EdgeInsets::symmetric(0, 8), .child = footer(c)};
                          },
                          .estimatedExtent = 150,
                          .padding = EdgeInsets::symmetric(16, 8),
                          .onNearEnd = [this] {
                            // After a failed load, scrolling near the end does not ask again by
                            // itself, which would repeat the failing request. The retry and "Load
                            // more invoices" buttons remain.
                            if (!read(source()).error) _loadMoreInvoices();
                          },
                          .nearEndItems = 2}};
  }
  if (!failed) return body;
  return Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = {std::move(errorBanner), Expanded{.child = std::move(body)}}};
}

// Stacks the bar, the open filter panel, the selection bar if anything is ticked, and the content.
// The content is expanded to take the height left over, which a scrolling list needs to have
// bounded.
Node InvoicesList::build(BuildContext& context) {
  const Theme& theme = context.theme();
  Nodes column{Box{.padding = EdgeInsets::only(16, 12, 16, 8), .child = topBar(context)}};
  if (showFilters_) column.push_back(Box{.padding = EdgeInsets::only(16, 0, 16, 8), .child = filterPanel(context)});
  if (!selection_.empty()) column.push_back(Box{.padding = EdgeInsets::only(16, 0, 16, 8), .child = selectionBar(context)});
  column.push_back(Expanded{.child = content(context)});
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(column)}};
}
