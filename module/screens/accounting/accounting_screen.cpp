/*
 * Builds the ledger workspace and runs its actions. The screen's build lays a scrolling page, a
 * pinned tab strip and an add button over each other; _buildTabContent picks the tab, whose data
 * comes from watched providers. Writes on a row mark it busy, take a write key, call the
 * repository and end in finishRowWrite, which frees the row, settles the key and reads the books
 * again. Coroutines that touch the screen after waiting take lifetime() before the wait and test
 * it afterwards. The balance sheet, cash flow and ageing views keep their own dates.
 */
#include "screens/accounting/accounting_screen.hpp"

#include <algorithm>
#include <cctype>

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "providers/accounting_providers.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/utils/text.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "screens/accounting/accounting_balance_dialogs.hpp"
#include "screens/accounting/accounting_entry_dialogs.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/accounting/accounting_error.hpp"
#include "screens/accounting/accounting_ledger_dialogs.hpp"
#include "screens/shared/local_today.hpp"
#include "screens/shared/sheet_import_screen.hpp"
#include "async/worker.hpp"
#include "core/utils/screen_text.hpp"
#include "screens/accounting/accounting_ledger_views.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/accounting/accounting_report_charts.hpp"
#include "screens/accounting/accounting_statements.hpp"
#include "screens/accounting/accounting_banking_views.hpp"
#include "screens/accounting/bank_statement_dialog.hpp"
#include "screens/accounting/budget_views.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

using namespace ui;
using namespace accounting;

namespace {

// Constructing this constant during static initialisation is what ties the screen to its module;
// no other code here refers to it by name.
const ScreenRegistration<AccountingScreen> kAccountingScreen{ScreenModule::accounting};

// Where the tab band leaves the page: the page's top padding, the header and the gap under it.
constexpr double kBandTop = 16 + 76 + 12;

// Drops the time of day. Together with localMidnight it turns a moment into the start of its local
// day, the form in which dates go into the report requests.
Date dayOf(Timestamp t) { return localDateOf(t); }

// The column takes only the height of its children, because the tab contents sit in a vertical
// scroll, where there is no bounded height to fill.
Column stack(Key key, Nodes children, double gap = 12) {
  return Column{.key = std::move(key), .gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// A loaded value, its loading panel of `height`, or its error panel with a retry that reloads.
template <typename T, typename Show>
Node loaded(const state::AsyncValue<T>& value, double height, std::function<void()> retry, Show show) {
  // Data is tested first, so a value that still holds some is shown whatever else its state says.
  // The error panel and the loading panel are for values with nothing to show.
  if (const T* data = value.valueOrNull()) return show(*data);
  if (value.hasError()) return _ErrorPanel{.message = _accountingError(value.errorMessage()), .onRetry = std::move(retry)};
  return _LoadingPanel{.height = height};
}

// "Jan 1 - Jun 30, 2025".
std::string _cashFlowRangeLabel(Date start, Date end) {
  const auto part = [](Date d) {
    // The calendar month counts from 1 and the name lookup from 0, hence the subtraction: January
    // is 1 and is looked up as 0.
    return std::string(monthAbbreviation(static_cast<int>(static_cast<unsigned>(d.month())) - 1)) + " " +
           std::to_string(static_cast<unsigned>(d.day()));
  };
  return part(start) + " - " + part(end) + ", " + std::to_string(static_cast<int>(end.year()));
}

// Makes a display row out of the sheet's current earnings, so that the equity section can list
// them beside the equity accounts. Only the name and the amount are set; the other fields keep
// their defaults.
BalanceSheetRow profitToDate(double amount) {
  BalanceSheetRow row;
  row.name = "Profit to date (not yet closed)";
  row.amount = amount;
  return row;
}

Node figureRow(Nodes cards) {
  // The width of a cell depends on the space available, which is known only during layout, so the
  // cards are wrapped inside a builder.
  return LayoutBuilder{.builder = [cards = std::move(cards)](BuildContext&, const Constraints& c) -> Node {
    const _GridShape shape = _summaryShape(c.maxWidth);
    Nodes cells;
    // The cards are copied and not moved: the builder can run again for another width and needs
    // them intact.
    for (const auto& card : cards) cells.push_back(SizedBox{.width = shape.cellWidth, .child = card});
    return Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(cells)};
  }};
}

}  // namespace

// ---- balance sheet ----

Node _BalanceSheetView::build(BuildContext&) {
  // The date is set on the first build only. Setting it on every build would overwrite the date
  // the user picks.
  if (!started_) {
    asOf_ = localMidnight(localToday());
    started_ = true;
  }
  const auto& sheet = watch(accountingBalanceSheetProvider(asOf_));
  // A copy for the retry callback, so that it invalidates the sheet this panel was built for, even
  // if asOf_ has changed by the time it runs.
  const Timestamp asOf = asOf_;
  Nodes children{Row{.children = {Expanded{.child = _SectionHeader{.title = "Balance Sheet"}},
                                  _DateButton{.key = "accounting-balance-as-at", .label = "As at", .date = asOf_,
                                              .onPressed = [this] { spawnFor(*this, pickDate(), "balance sheet date"); }}}}};
  // The retry names one date, so sheets loaded for other dates are kept. The cash flow and ageing
  // views invalidate their provider as a whole instead.
  children.push_back(loaded(sheet, 220, [this, asOf] { container().invalidate(accountingBalanceSheetProvider(asOf)); },
                            [](const BalanceSheet& s) -> Node {
                              Nodes parts;
                              // The warning stands above the figures, and the report is still
                              // shown in full below it. The absolute value is used because the
                              // sentence gives only the size of the gap.
                              if (!s.isBalanced) {
                                parts.push_back(_InlineWarning{.key = "accounting-balance-warning",
                                                               .message = "The books are out of balance by " +
                                                                          PriceFormatter::format(std::abs(s.difference)) +
                                                                          ". Check for one-sided journal entries."});
                              }
                              parts.push_back(figureRow({_MetricCard{.icon = "account_balance_wallet", .label = "Assets",
                                                                     .value = PriceFormatter::formatCompact(s.totalAssets),
                                                                     .caption = "What the business owns", .accent = kBlue},
                                                         _MetricCard{.icon = "request_quote", .label = "Liabilities",
                                                                     .value = PriceFormatter::formatCompact(s.totalLiabilities),
                                                                     .caption = "What the business owes", .accent = kAmber},
                                                         _MetricCard{.icon = "savings", .label = "Equity",
                                                                     .value = PriceFormatter::formatCompact(s.totalEquity),
                                                                     .caption = "Owner's share, incl. profit to date", .accent = kGreen}}));
                              parts.push_back(_BalanceSheetChart{.key = "accounting-balance-chart-card", .sheet = s});
                              parts.push_back(_BalanceSheetSection{.key = "accounting-section-assets", .title = "Assets", .rows = s.assets, .total = s.totalAssets});
                              parts.push_back(_BalanceSheetSection{.key = "accounting-section-liabilities", .title = "Liabilities",
                                                                   .rows = s.liabilities, .total = s.totalLiabilities});
                              // The current earnings are passed as an extra row and are not part
                              // of s.equity, while the total is taken from the sheet and not
                              // summed from the rows here.
                              parts.push_back(_BalanceSheetSection{.key = "accounting-section-equity", .title = "Equity", .rows = s.equity,
                                                                   .total = s.totalEquity,
                                                                   .extraRows = {profitToDate(s.currentEarnings)}});
                              return stack({}, std::move(parts));
                            }));
  return stack("accounting-balance-sheet", std::move(children));
}

async::Task<void> _BalanceSheetView::pickDate() {
  // Taken before the wait, while the view surely exists. Afterwards it is the only thing that may
  // be consulted until it has confirmed that the view is still there.
  const auto alive = lifetime();
  const Date now = localToday();
  // The choice runs from 1 January ten years back up to today: on any day of 2025 the first
  // selectable date is 1 January 2015. A balance sheet cannot be asked for a future date.
  const DatePickerOptions options{.initial = dayOf(asOf_), .first = (now.year() - std::chrono::years{10}) / 1 / 1, .last = now};
  const auto chosen = co_await showDatePicker(context(), options);
  // A closed view and a cancelled picker both end here, leaving the date as it was.
  if (!alive || !chosen) co_return;
  // Changing the date rebuilds the view, which then watches the provider under the new date and so
  // obtains the other sheet.
  setState([&] { asOf_ = localMidnight(*chosen); });
}

// ---- cash flow and ageing ----

Node _CashFlowView::build(BuildContext&) {
  // Starts with the year to date: on 15 March 2025 the range is 1 January to 15 March 2025. It is
  // filled once, so later builds keep a range the user has picked.
  if (!range_) {
    const Date now = localToday();
    range_ = std::pair{localMidnight(now.year() / 1 / 1), localMidnight(now)};
  }
  // The request is the key of the watched report, so another range means another report and not a
  // change to the current one.
  const AccountingReportRequest request(range_->first, range_->second);
  const auto& report = watch(accountingCashFlowProvider(request));
  Nodes children{Row{.children = {Expanded{.child = _SectionHeader{.title = "Cash Flow"}},
                                  Button{.key = "accounting-cash-flow-range", .label = _cashFlowRangeLabel(dayOf(range_->first), dayOf(range_->second)),
                                         .icon = "date_range", .variant = ButtonVariant::outlined,
                                         .onPressed = [this] { spawnFor(*this, pickRange(), "cash flow dates"); }}}}};
  children.push_back(loaded(report, 220, [this] { container().invalidate(accountingCashFlowProvider); },
                            [](const CashFlowReport& r) -> Node {
                              // A net change of exactly 0 counts as rising, and the icon, the
                              // caption and the colour of the card all follow this one flag.
                              const bool rising = r.netChange >= 0;
                              return stack({}, {figureRow({_MetricCard{.icon = "flag", .label = "Opening cash",
                                                                       .value = PriceFormatter::formatCompact(r.openingBalance),
                                                                       .caption = "At the start", .accent = kBlue},
                                                           _MetricCard{.key = "accounting-net-change", .icon = rising ? "trending_up" : "trending_down",
                                                                       .label = "Net change", .value = PriceFormatter::formatCompact(r.netChange),
                                                                       .caption = rising ? "More came in than went out" : "More went out than came in",
                                                                       .accent = rising ? kGreen : kRed},
                                                           _MetricCard{.icon = "account_balance_wallet", .label = "Closing cash",
                                                                       .value = PriceFormatter::formatCompact(r.closingBalance),
                                                                       .caption = "Cash and bank today", .accent = kSky}}),
                                                _CashFlowChart{.key = "accounting-cash-flow-card", .report = r},
                                                _CashFlowSectionPanel{.key = "accounting-flow-operating", .title = "Day-to-day business",
                                                                      .subtitle = "Sales, expenses, salaries and suppliers", .section = r.operating},
                                                _CashFlowSectionPanel{.key = "accounting-flow-investing", .title = "Assets bought and sold",
                                                                      .subtitle = "Equipment, vehicles and property", .section = r.investing},
                                                _CashFlowSectionPanel{.key = "accounting-flow-financing", .title = "Owner and loans",
                                                                      .subtitle = "Money put in, taken out or borrowed", .section = r.financing}});
                            }));
  return stack("accounting-cash-flow", std::move(children));
}

async::Task<void> _CashFlowView::pickRange() {
  const auto alive = lifetime();
  const Date now = localToday();
  // range_ can be dereferenced here because the button that starts this coroutine exists only
  // after build has filled it.
  const DatePickerOptions options{.initial = dayOf(range_->first), .first = (now.year() - std::chrono::years{10}) / 1 / 1, .last = now,
                                  .title = "Select dates"};
  const auto chosen = co_await showDateRangePicker(context(), options);
  if (!alive || !chosen) co_return;
  // Both ends are stored as midnights, like the default range, so picking the same days again
  // gives the same request.
  setState([&] { range_ = std::pair{localMidnight(chosen->start), localMidnight(chosen->end)}; });
}

Node _AgingView::build(BuildContext&) {
  // Filled on the first build and then left alone, so the chosen date survives rebuilds and a
  // switch between receivables and payables.
  if (!asOf_) asOf_ = localMidnight(localToday());
  const bool receivables = props().receivables;
  // The side is part of the key: receivables and payables of the same date are separate reports.
  const AgingRequest request{*asOf_, receivables};
  const auto& report = watch(accountingAgingProvider(request));
  Nodes children{Row{.children = {Expanded{.child = _SectionHeader{.title = receivables ? "Who owes you" : "Who you owe"}},
                                  _DateButton{.key = "accounting-aging-as-at", .label = "As at", .date = *asOf_,
                                              .onPressed = [this] { spawnFor(*this, pickDate(), "ageing date"); }}}}};
  children.push_back(loaded(report, 220, [this] { container().invalidate(accountingAgingProvider); },
                            [this, receivables](const AgingReport& r) -> Node {
                              const AgingRow& t = r.totals;
                              // Everything that is not current is overdue: 1000 open with 600 not
                              // yet due leaves 400.
                              const double overdue = t.total - t.current;
                              Nodes parts{figureRow({_MetricCard{.icon = "receipt_long", .label = receivables ? "Owed to you" : "You owe",
                                                                 .value = PriceFormatter::formatCompact(t.total),
                                                                 .caption = countText(static_cast<double>(r.rows.size()), receivables ? "customer" : "supplier"),
                                                                 .accent = kBlue},
                                                     _MetricCard{.icon = "schedule", .label = "Overdue", .value = PriceFormatter::formatCompact(overdue),
                                                                 .caption = "Past the due date", .accent = overdue > 0 ? kAmber : kGreen},
                                                     _MetricCard{.icon = "warning_amber", .label = "Over 90 days",
                                                                 .value = PriceFormatter::formatCompact(t.over90), .caption = "Needs attention",
                                                                 .accent = t.over90 > 0 ? kRed : kGreen}})};
                              // Differences below one hundredth are ignored, so rounding noise in
                              // the floating-point sums does not raise the warning.
                              if (std::abs(r.difference) >= 0.01) {
                                parts.push_back(_InlineWarning{
                                    .key = "accounting-aging-warning",
                                    .message = "Your accounts show " + PriceFormatter::format(r.ledgerBalance) +
                                               " but the open invoices add up to " + PriceFormatter::format(t.total) + ". The " +
                                               PriceFormatter::format(std::abs(r.difference)) +
                                               " difference usually comes from sales or payments not yet linked to an invoice."});
                              }
                              parts.push_back(_AgingChart{.key = "accounting-aging-card", .totals = t});
                              for (std::size_t i = 0; i < r.rows.size(); ++i) {
                                const AgingRow& row = r.rows[i];
                                std::function<void()> open;
                                // The row is captured by value because the report it comes from
                                // may be replaced before the tap. Rows without a party id get no
                                // tap handler, which _openStatement relies on when it dereferences
                                // the id.
                                if (row.partyId) open = [this, row] { spawnFor(*this, _openStatement(row), "party statement"); };
                                parts.push_back(_AgingRowTile{.key = "accounting-aging-row-" + std::to_string(i), .row = row, .onTap = std::move(open)});
                              }
                              // The empty message comes after the figures and the chart card,
                              // which are shown for an empty report as well.
                              if (r.rows.empty()) {
                                parts.push_back(_EmptyPanel{.key = "accounting-aging-empty", .icon = "check_circle",
                                                            .message = receivables ? "No unpaid invoices" : "No unpaid supplier bills"});
                              }
                              return stack({}, std::move(parts), 8);
                            }));
  return stack("accounting-aging", std::move(children));
}

async::Task<void> _AgingView::pickDate() {
  const auto alive = lifetime();
  const Date now = localToday();
  // Unlike the balance sheet, ageing can be viewed as at a future date, up to 365 days ahead. The
  // lower bound is 1 January five years back.
  const DatePickerOptions options{.initial = dayOf(*asOf_), .first = (now.year() - std::chrono::years{5}) / 1 / 1,
                                  .last = dayOf(wallClockNow() + std::chrono::hours(24 * 365))};
  const auto chosen = co_await showDatePicker(context(), options);
  if (!alive || !chosen) co_return;
  setState([&] { asOf_ = localMidnight(*chosen); });
}

// The row is taken by value: a coroutine can outlive the caller's object, so a reference could
// dangle once the dialog is awaited.
async::Task<void> _AgingView::_openStatement(AgingRow row) {
  const auto alive = lifetime();
  // The statement needs to know which side it shows. That is read from the view's props now,
  // before the dialog opens, and copied into the builder.
  const _StatementProps party{.partyType = props().receivables ? "customer" : "supplier", .partyId = *row.partyId, .partyName = row.party};
  const ResponsiveDialogOptions options{.desktopMaxWidth = 640.0};
  auto builder = withOpenerScopes(context(), [party](BuildContext&) -> Node { return view<_StatementDialog>(party); });
  const auto closed = co_await showResponsiveDialog<bool>(context(), options, builder);
  if (!alive) co_return;
  (void)closed;
}

Node _ReportsView::build(BuildContext&) {
  // The position in this list is the value of selected_: 0 is cash flow, 1 receivables and 2
  // payables. The choice of the body below tests these numbers, so a change in the order has to be
  // made in both places.
  static constexpr const char* kReports[] = {"Cash Flow", "Receivables", "Payables"};
  Nodes chips;
  for (int i = 0; i < 3; ++i) {
    // `i` is captured by value, giving each chip its own index; a reference would point at a loop
    // variable that has ended.
    chips.push_back(Chip{.key = std::string("accounting-report-") + kReports[i], .label = kReports[i], .selected = selected_ == i,
                         .onPressed = [this, i] { setState([&] { selected_ = i; }); }});
  }
  // Receivables and payables share one ageing view, which keeps its date across the switch.
  Node body = selected_ == 0 ? view<_CashFlowView>(Key("accounting-cash-flow-view"))
                             : view<_AgingView>(_AgingViewProps{.receivables = selected_ == 1}, Key("accounting-aging-view"));
  return stack("accounting-reports", {Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)}, std::move(body)});
}

// ---- rules ----

namespace accounting {

// Keeps the accounts that contain every word of the query, in any order and in any field. "cash
// 10" finds an account with the code 1010 and the name "Cash on hand". The order of the accounts
// is preserved.
std::vector<Account> _matchingAccounts(const std::vector<Account>& accounts, std::string_view query) {
  std::vector<std::string> words;
  const std::string folded = lowerText(query);
  // Splits the folded query at whitespace, with i at the start of a word and j just past its end.
  // The characters are cast to unsigned char because isspace is undefined for negative values,
  // which bytes of non-ASCII text can have.
  std::size_t i = 0;
  while (i < folded.size()) {
    while (i < folded.size() && std::isspace(static_cast<unsigned char>(folded[i]))) ++i;
    std::size_t j = i;
    while (j < folded.size() && !std::isspace(static_cast<unsigned char>(folded[j]))) ++j;
    if (j > i) words.push_back(folded.substr(i, j - i));
    i = j;
  }
  // An empty or blank query has no words and returns the whole list.
  if (words.empty()) return accounts;
  std::vector<Account> kept;
  for (const auto& a : accounts) {
    // The fields are joined with spaces. A query word contains no whitespace, so it cannot match
    // across the end of one field and the start of the next.
    const std::string text = lowerText(a.code + " " + a.name + " " + a.accountType + " " + a.accountTypeDisplay);
    if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return text.find(w) != std::string::npos; })) kept.push_back(a);
  }
  return kept;
}

// The dashes are removed from the ISO dates: 1 January to 30 June 2025 gives
// "books_20250101_20250630.xlsx".
std::string _booksFileName(Date start, Date end) {
  const auto compact = [](Date d) {
    std::string iso = formatIsoDate(d);
    std::erase(iso, '-');
    return iso;
  };
  return "books_" + compact(start) + "_" + compact(end) + ".xlsx";
}

}  // namespace accounting

// ---- the screen ----

void AccountingScreen::selectTab(int index) {
  // An index outside the tab list is ignored. This keeps tab_ valid, which build needs because it
  // uses it to index kAccountingTabs.
  if (index < 0 || index >= static_cast<int>(kAccountingTabs.size())) return;
  setState([&] { tab_ = index; });
}

// The pending search and the scroll listener both hold the screen, so they are stopped before the
// base class disposes of it. A negative id means that build never registered a listener.
void AccountingScreen::dispose() {
  journalSearchDelay_.cancel();
  if (scrollListener_ >= 0) scroll_.removeListener(scrollListener_);
  ConsumerStatefulView::dispose();
}

// The picked range, or the current month up to this moment when none is set: on 15 March 2025 that
// starts on 1 March.
std::pair<Timestamp, Timestamp> AccountingScreen::_selectedProfitLossRange() const {
  if (range_) return *range_;
  const Date now = dayOf(wallClockNow());
  return {localMidnight(now.year() / now.month() / 1), wallClockNow()};
}

AccountingReportRequest AccountingScreen::_profitLossRequest() const {
  const auto [start, end] = _selectedProfitLossRange();
  // Both ends are cut to midnight to keep the request stable. The default range ends at the
  // current time, so without this each build would produce a new key, and the statement would be
  // requested anew instead of found.
  return AccountingReportRequest(localMidnight(dayOf(start)), localMidnight(dayOf(end)));
}

// Invalidates what the tabs show, because a single posting can change balances, reports and lists
// at once. It is used by the refresh buttons, the retries and every finished write.
void AccountingScreen::_refresh() {
  auto& c = container();
  c.invalidate(accountingDashboardProvider);
  // Only the statement of the selected range is dropped. The request is rebuilt the same way as in
  // _buildProfitLossTab, so it hits the entry that tab watches.
  c.invalidate(accountingProfitLossProvider(_profitLossRequest()));
  // The journal list is reloaded through its notifier and not invalidated. The argument is true
  // here and false for "Load more", which continues the list.
  async::spawn(c.read(journalEntriesProvider.notifier()).load(true), "journal refresh");
  c.invalidate(accountingAccountsProvider);
  c.invalidate(accountingChartProvider);
  c.invalidate(accountingTrialBalanceProvider);
  c.invalidate(accountingBalanceSheetProvider);
  c.invalidate(postingFailuresProvider);
  c.invalidate(accountingCashFlowProvider);
  c.invalidate(accountingAgingProvider);
  c.invalidate(budgetPlansProvider);
  c.invalidate(bankStatementLinesProvider);
  c.invalidate(accountingMonthlyTrendProvider);
  c.invalidate(accountingCashPositionProvider);
  c.invalidate(financialPeriodsProvider);
  c.invalidate(accountingBankAccountsProvider);
  c.invalidate(bankReconciliationsProvider);
  // An account's ledger is keyed up to today: without this a posting of today would stay hidden.
  c.invalidate(accountingLedgerProvider);
}

// Tests and marks in one step: insert reports false when the row is already in the set. A caller
// that gets true has to release the row with endRow, or the row stays blocked for as long as the
// screen lives.
bool AccountingScreen::beginRow(const std::string& row) { return busyRows_.insert(row).second; }
void AccountingScreen::endRow(const std::string& row) { busyRows_.erase(row); }

async::Task<void> AccountingScreen::_pickProfitLossRange() {
  const auto alive = lifetime();
  const auto [start, end] = _selectedProfitLossRange();
  const Date now = dayOf(wallClockNow());
  // Allows 1 January five years back up to 31 December of next year: in 2025 that is 2020 to the
  // end of 2026.
  const DatePickerOptions options{.initial = dayOf(start), .first = (now.year() - std::chrono::years{5}) / 1 / 1,
                                  .last = (now.year() + std::chrono::years{1}) / 12 / 31, .title = "Select dates"};
  (void)end;
  const auto chosen = co_await showDateRangePicker(context(), options);
  if (!alive || !chosen) co_return;
  // Setting range_ also turns on hasRange in the statement panel; its reset callback clears it
  // again and returns to the month to date.
  setState([&] { range_ = std::pair{localMidnight(chosen->start), localMidnight(chosen->end)}; });
}

async::Task<void> AccountingScreen::_exportBooks() {
  // Refuses a second export while one is running. The flag is set only after the period has been
  // chosen, so it is tested again once the picker closes, in case another call got there first.
  if (exporting_) co_return;
  const auto alive = lifetime();
  const Date now = dayOf(wallClockNow());
  const DatePickerOptions options{.initial = now.year() / 1 / 1, .first = std::chrono::year{2000} / 1 / 1, .last = now,
                                  .title = "Period to export"};
  const auto chosen = co_await showDateRangePicker(context(), options);
  if (!alive || !chosen || exporting_) co_return;
  setState([&] { exporting_ = true; });
  // The repository and the range are held in locals, so the long wait for the file does not depend
  // on the screen's members.
  auto repository = read(accountingRepositoryProvider);
  const DateRange range = *chosen;
  std::optional<std::string> saved;
  std::optional<std::string> failure;
  // Failures are only turned into text here. Showing them needs the screen, and whether it still
  // exists is tested after the block.
  try {
    std::string bytes = co_await repository->exportBooks(localMidnight(range.start), localMidnight(range.end));
    saved = co_await FileSaveHelper::saveExcel(std::move(bytes), _booksFileName(range.start, range.end), "Save the books");
  } catch (...) {
    failure = _accountingError(std::current_exception());
  }
  if (!alive) co_return;
  // Three endings are possible: a failure, a saved file, or neither, when the save returned
  // nothing. The last one shows no message.
  if (failure) {
    AppSnackBar::showError(context(), *failure);
  } else if (saved) {
    AppSnackBar::showSuccess(context(), "Books exported");
  }
  // Reached after each of the three endings, so the download button comes back after a failure
  // too.
  setState([&] { exporting_ = false; });
}

async::Task<bool> AccountingScreen::_confirm(std::string title, std::string message, std::string confirmLabel) {
  const DialogOptions options{.maxWidth = 480};
  // The builder owns copies of the texts, because it can be called again for as long as the dialog
  // is open.
  OverlayBuilder question = [title, message, confirmLabel](BuildContext& c) -> Node {
    return AlertDialog{.key = "accounting-confirm", .title = title,
                       .content = Scroll{.child = Text{.text = message}},
                       .actions = {Button{.key = "accounting-confirm-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = "accounting-confirm-ok", .label = confirmLabel, .onPressed = [&c] { closePopup(c, true); }}}};
  };
  const auto answer = co_await showDialog<bool>(context(), options, std::move(question));
  // A dialog that closes without an answer counts as a refusal, so a write never follows from
  // dismissing the question.
  co_return answer.value_or(false);
}

async::Task<void> AccountingScreen::_runPeriodAction(FinancialPeriod period, std::string action) {
  // Stays empty for actions other than lock and close; these run at once, without a question.
  std::optional<RowQuestion> ask;
  if (action == "lock") {
    ask = RowQuestion{"Lock " + period.name + "?", "No new entries can be posted into a locked period. You can reopen it later.", "Lock"};
  } else if (action == "close") {
    // Closing cannot be taken back, so the question spells out its effects and what has to be done
    // first.
    ask = RowQuestion{"Close " + period.name + "?",
                      "Closing is final: the period cannot be reopened. Its profit or loss is moved into retained earnings and income "
                      "and expense start again from zero. Draft entries must be posted or deleted first.",
                      "Close period"};
  }
  co_await runRecordAction("period", period.id, period.name, std::move(action), &AccountingRepository::periodAction, std::move(ask));
}

// Adapts a repository method that takes an id, an action and a key to runRowWrite. Locking period
// 7 gives the row "period:7" and the write "period:7:lock": different actions on one record block
// each other through the row, while each has a write key of its own.
template <typename Method>
async::Task<void> AccountingScreen::runRecordAction(std::string kind, std::int64_t id, std::string label, std::string action,
                                                    Method method, std::optional<RowQuestion> ask) {
  const std::string row = kind + ":" + std::to_string(id);
  auto repository = read(accountingRepositoryProvider);
  // The values this lambda captures live in the function object and not in the coroutine it
  // starts. The object must therefore outlive the call; runRowWrite ensures this by holding it as
  // its own parameter until the call has finished.
  std::function<async::Task<void>(std::string)> call = [repository, method, id, action](std::string key) -> async::Task<void> {
    co_await ((*repository).*method)(id, action, std::move(key));
  };
  co_await runRowWrite(row, row + ":" + action, std::move(call), label + " updated", std::move(ask));
}

// The common path of a write on one record: ask if needed, mark the row, take a key, call, and
// report. The order matters, because a refused question must leave neither a busy row nor a key
// behind.
async::Task<void> AccountingScreen::runRowWrite(std::string row, std::string write, std::function<async::Task<void>(std::string)> call,
                                                std::string done, std::optional<RowQuestion> ask) {
  // An early exit that avoids asking about a row already being written. It does not reserve the
  // row; that happens at beginRow, after the question, since another write may have started while
  // the dialog was open.
  if (busyRows_.contains(row)) co_return;
  const auto alive = lifetime();
  if (ask) {
    const bool go = co_await _confirm(ask->title, ask->message, ask->confirmLabel);
    if (!alive || !go) co_return;
  }
  if (!beginRow(row)) co_return;
  // The key belongs to the write's name, not to the row, and is passed to the repository with the
  // call.
  const std::string key = writeKeys_.attempt(write);
  std::optional<std::string> failure;
  // These defaults describe success and remain untouched unless the call throws.
  WriteOutcome outcome = WriteOutcome::recorded;
  bool stale = false;
  try {
    co_await call(key);
  } catch (...) {
    // All three readings of the exception happen inside the handler, where current_exception still
    // refers to it.
    outcome = writeOutcomeOf(std::current_exception());
    stale = failureLeavesPageStale(std::current_exception());
    failure = _accountingError(std::current_exception());
  }
  // Once the screen is gone there is nothing left to release or report: the busy rows and the keys
  // were its members.
  if (!alive) co_return;
  finishRowWrite(row, write, failure, done, outcome, stale);
}

void AccountingScreen::finishRowWrite(const std::string& row, const std::string& write, const std::optional<std::string>& failure,
                                      const std::string& done, WriteOutcome outcome, bool stale) {
  // The row is released first and on both paths, so it can be used again after a failure as well
  // as after a success.
  endRow(row);
  // The outcome tells the key store how the attempt ended. After a recorded write, the next
  // attempt under the same name is a new write with a new key.
  writeKeys_.settle(write, outcome);
  if (failure) {
    // An answer that never came may have changed the record, and a refusal as a conflict met a record that
    // had moved on: the books are read again to show it.
    if (stale) _refresh();
    // The outcome goes into the text along with the failure, so the message can depend on how the
    // write ended and not only on the error.
    AppSnackBar::showError(context(), writeFailureText(outcome, *failure));
    return;
  }
  // A success always reads the books again, since the write may show in other tabs than the one it
  // came from.
  _refresh();
  AppSnackBar::showSuccess(context(), done);
}

async::Task<void> AccountingScreen::_showOpeningBalances(FinancialPeriod period) {
  const auto alive = lifetime();
  // The dialog calls back on its own schedule, so the callback carries the lifetime token and does
  // nothing once the screen is gone.
  _OpeningBalancesProps props{.period = period, .onDone = [this, alive] {
                                if (alive) _refresh();
                              }};
  auto builder = withOpenerScopes(context(), [props](BuildContext&) -> Node { return view<_OpeningBalancesDialog>(props); });
  const ResponsiveDialogOptions options{.desktopMaxWidth = 560.0};
  const auto posted = co_await showResponsiveDialog<bool>(context(), options, builder);
  if (!alive) co_return;
  // Only the message is left to do here; the refresh is done by the onDone callback. A dismissed
  // dialog yields no value and stays silent.
  if (posted.value_or(false)) AppSnackBar::showSuccess(context(), "Opening balances posted");
}

async::Task<void> AccountingScreen::_toggleAccountActive(Account account) {
  const std::string row = "account:" + std::to_string(account.id);
  auto repository = read(accountingRepositoryProvider);
  const std::int64_t id = account.id;
  // The state is read when the action starts, and the write names its target state. An active
  // account with id 12 gives the write "account:12:off" and sets it inactive, so repeating that
  // same call cannot flip it back.
  const bool active = account.isActive;
  std::function<async::Task<void>(std::string)> call = [repository, id, active](std::string key) -> async::Task<void> {
    co_await repository->setAccountActive(id, !active, std::move(key));
  };
  co_await runRowWrite(row, row + (active ? ":off" : ":on"), std::move(call), account.code + (active ? " deactivated" : " activated"));
}

async::Task<void> AccountingScreen::_showAccountLedger(Account account) {
  const auto alive = lifetime();
  // The dialog works on a copy of the account, so a reload of the chart behind it does not affect
  // what it was opened for.
  const _AccountLedgerProps props{.account = account};
  auto builder = withOpenerScopes(context(), [props](BuildContext&) -> Node { return view<_AccountLedgerDialog>(props); });
  const ResponsiveDialogOptions options{.desktopMaxWidth = 640.0};
  const auto closed = co_await showResponsiveDialog<bool>(context(), options, builder);
  if (!alive) co_return;
  (void)closed;
}

void AccountingScreen::_onJournalSearch(const std::string& text) {
  // Nothing is assigned, but the empty change still asks for a rebuild, so that the page follows
  // the text now in the search controller.
  setState([] {});
  // The search runs after a delay and not on every keystroke. The text is captured by value, and
  // the lifetime token is tested because the screen may be closed before the delay has passed.
  journalSearchDelay_.call([this, text, alive = lifetime()] {
    if (!alive) return;
    async::spawn(container().read(journalEntriesProvider.notifier()).setSearch(text), "journal search");
  });
}

async::Task<void> AccountingScreen::_runJournalAction(JournalEntry entry, std::string action) {
  // Reversing is the one journal action that asks first, since it posts an entry and cannot be
  // undone. Others pass an empty question and start at once.
  std::optional<RowQuestion> ask;
  if (action == "reverse") {
    ask = RowQuestion{"Reverse " + entry.entryNumber + "?",
                      "A new entry is posted that offsets this one. The original stays in the ledger, marked reversed. "
                      "This cannot be undone.",
                      "Reverse"};
  }
  co_await runRecordAction("journal", entry.id, entry.entryNumber, std::move(action), &AccountingRepository::journalAction,
                           std::move(ask));
}

async::Task<void> AccountingScreen::_showJournalDetail(JournalEntry entry) {
  const auto alive = lifetime();
  const ResponsiveDialogOptions options{.desktopMaxWidth = 720.0};
  // The entry is copied into the builder, so the dialog shows it as it was when opened,
  // independent of later reloads of the list.
  OverlayBuilder detail = [entry](BuildContext&) -> Node {
    return Dialog{.child = _JournalDetail{.key = "accounting-journal-detail", .entry = entry}};
  };
  const auto closed = co_await showResponsiveDialog<bool>(context(), options, std::move(detail));
  if (!alive) co_return;
  (void)closed;
}

// A plain entry point for callbacks. The reference only has to last for this call, because the
// coroutine receives its own copy.
void AccountingScreen::completeReconciliation(const AccountingBankReconciliation& reconciliation) {
  spawnFor(*this, _completeReconciliation(reconciliation), "reconciliation complete");
}

// Completes a reconciliation in one or two writes. If the repository refuses with a difference of,
// say, 25, the user is asked, and on acceptance a second write completes it with that difference
// recorded. It does not use runRowWrite, because the question here depends on the answer to the
// first write.
async::Task<void> AccountingScreen::_completeReconciliation(AccountingBankReconciliation reconciliation) {
  const std::string row = "reconciliation:" + std::to_string(reconciliation.id);
  // The row is marked before anything else and stays busy while the question is open, so the same
  // reconciliation cannot be completed twice in parallel.
  if (!beginRow(row)) co_return;
  const auto alive = lifetime();
  auto repository = read(accountingRepositoryProvider);
  const std::string write = row + ":complete";
  const std::string key = writeKeys_.attempt(write);
  std::optional<double> difference;
  std::optional<std::string> failure;
  WriteOutcome outcome = WriteOutcome::recorded;
  bool stale = false;
  try {
    co_await repository->completeBankReconciliation(reconciliation.id, key);
  } catch (const ReconciliationDifferenceException& refused) {
    // This refusal is an expected answer and not an error: it is kept apart from failure, so no
    // error message appears and the question can follow.
    difference = refused.difference();
  } catch (...) {
    outcome = writeOutcomeOf(std::current_exception());
    stale = failureLeavesPageStale(std::current_exception());
    failure = _accountingError(std::current_exception());
  }
  if (!alive) co_return;
  if (difference) {
    // The refusal recorded nothing: a later attempt is a new write, under a new key.
    writeKeys_.settle(write, WriteOutcome::recorded);
    // The lifetime token is tested again after this wait, as the screen can close while the
    // question is open.
    const bool accept = co_await _confirm("Statement and ledger differ",
                                          "The ledger balance differs from the statement by " + PriceFormatter::format(*difference) +
                                              ". Complete anyway and record this difference?",
                                          "Accept difference");
    if (!alive) co_return;
    if (!accept) {
      // Declining leaves the reconciliation as it was, so the row is only released, without a
      // refresh or a message.
      endRow(row);
      co_return;
    }
    // Accepting is a write of its own, with its own key.
    const std::string acceptWrite = row + ":accept";
    const std::string acceptKey = writeKeys_.attempt(acceptWrite);
    WriteOutcome accepted = WriteOutcome::recorded;
    bool acceptStale = false;
    try {
      // The extra argument is what accepts the difference; the first call leaves it out. An error
      // from this call lands in the same failure variable, which is still empty because the first
      // call ended in the difference.
      co_await repository->completeBankReconciliation(reconciliation.id, acceptKey, true);
    } catch (...) {
      accepted = writeOutcomeOf(std::current_exception());
      acceptStale = failureLeavesPageStale(std::current_exception());
      failure = _accountingError(std::current_exception());
    }
    if (!alive) co_return;
    // Only the accepting write is settled here, since the refused one was settled before the
    // question.
    finishRowWrite(row, acceptWrite, failure, "Reconciliation completed", accepted, acceptStale);
    co_return;
  }
  // Reached when the first call succeeded or failed for a reason other than a difference.
  finishRowWrite(row, write, failure, "Reconciliation completed", outcome, stale);
}

void AccountingScreen::importStatement(const AccountingBankAccount& account) {
  spawnFor(*this, _importBankStatement(account), "statement import");
}

async::Task<void> AccountingScreen::_importBankStatement(AccountingBankAccount account) {
  const std::string row = "bank:" + std::to_string(account.id);
  // Keeps a second import for the same account from starting while this one is open. Other
  // accounts have rows of their own and are not blocked.
  if (!beginRow(row)) co_return;
  const auto alive = lifetime();
  // Obtained before the wait, while the context is known to be valid, and handed to the import for
  // its messages.
  const SnackBarMessenger messages = windowSnackBars(context());
  // The namespace has to be written out: inside the class, the plain name finds this member
  // function and hides the free one.
  co_await accounting::_importBankStatement(*this, account, messages);
  if (!alive) co_return;
  endRow(row);
}

async::Task<void> AccountingScreen::_showPostingFailures() {
  const auto alive = lifetime();
  const _PostingFailuresProps props{.showMessage = _messagesTo(*this)};
  auto builder = withOpenerScopes(context(), [props](BuildContext&) -> Node { return view<_PostingFailuresDialog>(props); });
  const ResponsiveDialogOptions options{.desktopMaxWidth = 640.0};
  const auto closed = co_await showResponsiveDialog<bool>(context(), options, builder);
  if (!alive) co_return;
  (void)closed;
  // Refreshed however the dialog was closed, because entries may have been dealt with in it and
  // the banner's count on the overview has to follow.
  _refresh();
}

// Opens any of the creation dialogs. The work is split in two: the dialog's callback refreshes the
// books, and the returned flag decides on the success message. The callback tests the lifetime
// token itself, since it can run while this coroutine is still waiting.
template <typename Dialog>
async::Task<void> AccountingScreen::openEntry(std::string done, double width) {
  const auto alive = lifetime();
  std::function<void()> onDone = [this, alive] {
    if (alive) _refresh();
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = width};
  const bool saved = co_await showAccountingDialog<Dialog>(*this, std::move(onDone), options);
  // A dialog left without saving returns false and produces no message.
  if (!alive || !saved) co_return;
  AppSnackBar::showSuccess(context(), done);
}

// 0 journal, 1 account, 2 period, 3 bank account, 4 reconciliation.
void AccountingScreen::showEntry(int which) {
  // Any number outside 0 to 3 opens the reconciliation dialog through the default case. The number
  // given with each dialog is its maximum width on the desktop.
  switch (which) {
    case 0: spawnFor(*this, openEntry<_JournalSheet>("Journal entry created", 640), "journal sheet"); break;
    case 1: spawnFor(*this, openEntry<_AccountDialog>("Account created", 640), "account dialog"); break;
    case 2: spawnFor(*this, openEntry<_PeriodDialog>("Financial period created", 520), "period dialog"); break;
    case 3: spawnFor(*this, openEntry<_BankAccountDialog>("Bank account created", 640), "bank account dialog"); break;
    default: spawnFor(*this, openEntry<_ReconciliationDialog>("Reconciliation started", 480), "reconciliation dialog"); break;
  }
}

// ---- tabs ----

Node AccountingScreen::_buildProfitLossTab(BuildContext&, double loadingHeight, Key key) {
  // Used by the profit and loss tab and by the overview, with different keys and loading heights.
  // Both build the same request, so they show the same statement and share the picked range.
  const AccountingReportRequest request = _profitLossRequest();
  const auto& statement = watch(accountingProfitLossProvider(request));
  return loaded(statement, loadingHeight, [this] { _refresh(); },
                [this, key](const AccountingIncomeStatement& s) -> Node {
                  // Resetting clears the range, and the next build falls back to the month to
                  // date. hasRange tells the panel which of the two it is showing.
                  return _IncomeStatementPanel{.key = key, .statement = s, .hasRange = range_.has_value(),
                                               .onPickRange = [this] { spawnFor(*this, _pickProfitLossRange(), "profit and loss dates"); },
                                               .onReset = [this] { setState([&] { range_.reset(); }); }};
                });
}

Node AccountingScreen::_buildOverviewTab(BuildContext& context) {
  Nodes children;
  const auto& failures = watch(postingFailuresProvider);
  // The banner needs a loaded, non-empty list. While the list loads, or if it fails, the overview
  // appears without it and is not held up.
  if (const auto* list = failures.valueOrNull(); list && !list->empty()) {
    children.push_back(_PostingFailuresBanner{.key = "accounting-failures", .count = list->size(),
                                              .onReview = [this] { spawnFor(*this, _showPostingFailures(), "posting failures"); }});
  }
  const auto& summary = watch(accountingDashboardProvider);
  children.push_back(loaded(summary, 118, [this] { _refresh(); },
                            [](const AccountingSummary& s) -> Node { return _AccountingSummaryPanel{.key = "accounting-summary", .summary = s}; }));
  children.push_back(_AccountingWorkflowPanel{.key = "accounting-workflow",
                                              .onCreateJournal = [this] { showEntry(0); },
                                              .onAddAccount = [this] { showEntry(1); },
                                              .onAddPeriod = [this] { showEntry(2); }});
  // Index 1 is the profit and loss tab in _buildTabContent; the action leads from the short view
  // here to that tab.
  children.push_back(_SectionHeader{.key = "accounting-current-pl", .title = "Current Profit & Loss", .actionLabel = "Open",
                                    .onAction = [this] { selectTab(1); }});
  children.push_back(_buildProfitLossTab(context, 180, "accounting-overview-statement"));
  return stack("accounting-overview", std::move(children));
}

Node AccountingScreen::_buildJournalsTab(BuildContext&) {
  // This state is a growing list with its own loading, error and hasMore fields and not a single
  // asynchronous value, so the cases are told apart below and not by `loaded`.
  const auto& state = watch(journalEntriesProvider);
  Nodes children{_SectionHeader{.key = "accounting-journals-header", .title = "Journal Entries", .actionLabel = "New",
                                .onAction = [this] { showEntry(0); }},
                 _AccountingSearchField{.key = "accounting-journal-search", .controller = &journalSearch_,
                                        .hint = "Search entry number, memo or account",
                                        .onChanged = [this](const std::string& text) { _onJournalSearch(text); },
                                        .onClear = [this] {
                                          // Clearing the field and clearing the filter are two
                                          // steps: the controller holds the text, while
                                          // _onJournalSearch passes the empty search on to the
                                          // list.
                                          journalSearch_.clear();
                                          _onJournalSearch("");
                                        }},
                 _StatusFilter{.key = "accounting-status-filter", .selected = journalStatus_,
                               .onChanged = [this](const std::string& status) {
                                 // The status is kept twice: here for the selected mark of the
                                 // filter, and in the notifier, which applies it to the entries.
                                 setState([&] { journalStatus_ = status; });
                                 async::spawn(container().read(journalEntriesProvider.notifier()).setStatus(status), "journal status");
                               }}};
  // The error and loading panels replace the list only when there are no entries. With entries on
  // hand the list stays, so loading a further page does not make it vanish.
  if (state.entries.empty() && state.error) {
    children.push_back(_ErrorPanel{.message = _accountingError(*state.error), .onRetry = [this] { _refresh(); }});
  } else if (state.entries.empty() && state.isLoading) {
    children.push_back(_LoadingPanel{.height = 96});
  } else {
    children.push_back(_JournalList{.key = "accounting-journal-list", .entries = state.entries,
                                    .onAction = [this](const JournalEntry& e, const std::string& action) {
                                      spawnFor(*this, _runJournalAction(e, action), "journal action");
                                    },
                                    .onOpen = [this](const JournalEntry& e) { spawnFor(*this, _showJournalDetail(e), "journal detail"); }});
    // The spinner takes the place of the button while a page is loading, so the same page cannot
    // be requested twice from here.
    if (state.isLoading) {
      children.push_back(Center{.child = CircularProgress{.key = "accounting-journal-more-loading", .size = 24, .strokeWidth = 3}});
    } else if (state.hasMore) {
      children.push_back(Center{.child = Button{.key = "accounting-journal-more", .label = "Load more", .variant = ButtonVariant::text,
                                                .onPressed = [this] {
                                                  async::spawn(container().read(journalEntriesProvider.notifier()).load(false), "journal page");
                                                }}});
    }
  }
  return stack("accounting-journals", std::move(children));
}

Node AccountingScreen::_buildAccountsTab(BuildContext&) {
  Nodes children{_SectionHeader{.key = "accounting-accounts-header", .title = "Chart of Accounts", .actionLabel = "New",
                                .onAction = [this] { showEntry(1); }}};
  // The banner is an addition to the list: while the trial balance is loading or has failed, it is
  // left out and the accounts still appear.
  if (const auto* trial = watch(accountingTrialBalanceProvider).valueOrNull()) {
    children.push_back(_TrialBalanceBanner{.key = "accounting-trial-balance", .summary = *trial});
  }
  const auto& chart = watch(accountingChartProvider);
  // Copied for the lambda below, so that the filter and the count line work with the same text.
  const std::string query = accountQuery_;
  children.push_back(loaded(chart, 96, [this] { _refresh(); }, [this, query](const std::vector<Account>& all) -> Node {
    Nodes parts{_AccountingSearchField{.key = "accounting-account-search", .controller = &accountSearch_, .hint = "Search code, name or type",
                                       .onChanged = [this](const std::string& text) { setState([&] { accountQuery_ = text; }); },
                                       .onClear = [this] {
                                         accountSearch_.clear();
                                         setState([&] { accountQuery_.clear(); });
                                       }}};
    // Filtering happens here on the loaded chart, so typing in this field needs no request, unlike
    // the journal search.
    std::vector<Account> shown = _matchingAccounts(all, query);
    // The count line is tied to a query that is not blank; for a blank one the list is complete
    // and the count would say nothing.
    if (!trimText(query).empty()) {
      parts.push_back(Text{.key = "accounting-account-count",
                           .text = std::to_string(shown.size()) + " of " + countText(static_cast<double>(all.size()), "account"), .style = {.size = 12}});
    }
    // "No match" is said only when there are accounts to match. An empty chart goes to the account
    // list instead.
    if (shown.empty() && !all.empty()) {
      parts.push_back(_EmptyPanel{.key = "accounting-account-none", .icon = "search_off", .message = "No account matches your search"});
    } else {
      parts.push_back(_AccountList{.key = "accounting-account-list", .accounts = std::move(shown),
                                   .onToggle = [this](const Account& a) { spawnFor(*this, _toggleAccountActive(a), "account toggle"); },
                                   .onOpen = [this](const Account& a) { spawnFor(*this, _showAccountLedger(a), "account ledger"); }});
    }
    return stack({}, std::move(parts), 8);
  }));
  return stack("accounting-accounts", std::move(children), 8);
}

Node AccountingScreen::_buildPeriodsTab(BuildContext&) {
  const auto& list = watch(financialPeriodsProvider);
  return stack("accounting-periods",
               {_SectionHeader{.key = "accounting-periods-header", .title = "Financial Periods", .actionLabel = "New",
                               .onAction = [this] { showEntry(2); }},
                loaded(list, 96, [this] { _refresh(); },
                       [this](const std::vector<FinancialPeriod>& p) -> Node {
                         return _PeriodList{.key = "accounting-period-list", .periods = p,
                                            .onAction = [this](const FinancialPeriod& period, const std::string& action) {
                                              // "opening" is handled by a dialog of its own and
                                              // never reaches the repository as a period action.
                                              // Any other action is passed on by name.
                                              if (action == "opening") {
                                                spawnFor(*this, _showOpeningBalances(period), "opening balances");
                                              } else {
                                                spawnFor(*this, _runPeriodAction(period, action), "period action");
                                              }
                                            },
                                            .onOpeningBalances = [this](const FinancialPeriod& period) {
                                              spawnFor(*this, _showOpeningBalances(period), "opening balances");
                                            }};
                       })},
               8);
}

// The bank and mobile-money accounts: the menu imports a statement or opens its matching dialog.
Node AccountingScreen::bankAccountRows(const std::vector<AccountingBankAccount>& accounts) {
  // An import marks the account's row as busy through importStatement, while opening the statement
  // dialog does not.
  return BankAccountList{.key = "accounting-bank-accounts",
                         .accounts = accounts,
                         .onImport = [this](const AccountingBankAccount& account) { importStatement(account); },
                         .onStatement = [this](const AccountingBankAccount& account) {
                           spawnFor(*this, showBankStatementDialog(*this, account), "bank statement");
                         }};
}

// The reconciliations: a draft can be completed.
Node AccountingScreen::reconciliationRows(const std::vector<AccountingBankReconciliation>& reconciliations) {
  // The completion callback goes through completeReconciliation, which keeps a second tap on the
  // same reconciliation from starting another write.
  return ReconciliationList{.key = "accounting-reconciliations",
                            .reconciliations = reconciliations,
                            .onComplete = [this](const AccountingBankReconciliation& r) { completeReconciliation(r); }};
}

Node AccountingScreen::_buildBankingTab(BuildContext&) {
  // The two lists are watched and loaded independently, so a failure or delay in one leaves the
  // other usable.
  const auto& accounts = watch(accountingBankAccountsProvider);
  const auto& reconciliations = watch(bankReconciliationsProvider);
  return stack("accounting-banking",
               {_SectionHeader{.key = "accounting-banking-header", .title = "Bank & Mobile Money Accounts", .actionLabel = "New",
                               .onAction = [this] { showEntry(3); }},
                loaded(accounts, 96, [this] { _refresh(); }, [this](const std::vector<AccountingBankAccount>& list) { return bankAccountRows(list); }),
                SizedBox{.height = 12.0},
                _SectionHeader{.key = "accounting-reconciliations-header", .title = "Reconciliations", .actionLabel = "New",
                               .onAction = [this] { showEntry(4); }},
                loaded(reconciliations, 96, [this] { _refresh(); },
                       [this](const std::vector<AccountingBankReconciliation>& list) { return reconciliationRows(list); })},
               8);
}

Node AccountingScreen::_buildTabContent(BuildContext& context) {
  // The numbers are positions in kAccountingTabs, so a change in the order of the tabs has to be
  // repeated here, in _floatingActionButton and in the selectTab call of the overview. Tabs 2 and
  // 3 are views with state of their own; index 0 falls to the default.
  switch (tab_) {
    case 1:
      return stack("accounting-profit-loss", {_SectionHeader{.title = "Profit & Loss"}, _buildProfitLossTab(context, 220, "accounting-statement")});
    case 2: return view<_BalanceSheetView>(Key("accounting-balance-view"));
    case 3: return view<_ReportsView>(Key("accounting-reports-view"));
    case 4: return buildBudgetsTab("accounting-budgets");
    case 5: return _buildJournalsTab(context);
    case 6: return _buildAccountsTab(context);
    case 7: return _buildPeriodsTab(context);
    case 8: return _buildBankingTab(context);
    default: return _buildOverviewTab(context);
  }
}

Node AccountingScreen::_floatingActionButton() {
  static constexpr const char* kLabels[] = {"Journal", "Account", "Period", "Bank Account"};
  // Only the tabs from journals to banking have something to add. Elsewhere an empty node is
  // returned, which build tests before placing the button.
  if (tab_ < 5 || tab_ > 8) return {};
  // Shifts the tab index to the numbering of showEntry: the accounts tab is 6, which gives 1, the
  // account dialog, and the label "Account".
  const int which = tab_ - 5;
  return AdaptiveFloatingActionButton{.key = "accounting-fab", .onPressed = [this, which] { showEntry(which); }, .icon = "add",
                                      .label = kLabels[which]};
}

Node AccountingScreen::topBar(BuildContext& context) {
  // During an export a spinner in a fixed 40 by 40 box replaces the button, which shows progress
  // and removes the means to start a second one.
  Node exportAction = exporting_ ? Node{SizedBox{.key = "accounting-exporting", .width = 40.0, .height = 40.0,
                                                 .child = Center{.child = CircularProgress{.size = 18, .strokeWidth = 2}}}}
                                 : Node{IconButton{.key = "accounting-export", .icon = "download",
                                                   .onPressed = [this] { spawnFor(*this, _exportBooks(), "books export"); },
                                                   .tooltip = "Export the books (Excel) for your accountant"}};
  return Box{.padding = EdgeInsets::symmetric(16, 6),
             .child = Row{.gap = 4,
                          .children = {Expanded{.child = Text{.text = "General Ledger",
                                                              .style = context.theme().text.titleMedium.merge({.weight = 700}), .maxLines = 1}},
                                       std::move(exportAction),
                                       WorkspaceRefreshButton{.key = "accounting-top-refresh", .tooltip = "Refresh",
                                                              .onPressed = [this] { _refresh(); }}}}};
}

Node AccountingScreen::build(BuildContext& context) {
  // Registered once, on the first build, and recognised by the id no longer being negative.
  // Without this test each rebuild would add another listener.
  if (scrollListener_ < 0) {
    scrollListener_ = scroll_.addListener([this] {
      // kBandTop is 16 + 76 + 12 = 104. At an offset of exactly 104 the strip in the page just
      // touches the top and is not yet pinned; beyond that it is.
      const bool pinned = scroll_.offset() > kBandTop;
      // The state changes only when the limit is crossed, so ordinary scrolling does not rebuild
      // the page at every movement.
      if (pinned != pinned_) setState([&] { pinned_ = pinned; });
    });
  }
  const auto onTab = [this](int index) { selectTab(index); };
  // While the strip is pinned, its counterpart in the page becomes transparent but keeps its
  // height of 82. Removing it would shift the content up at the moment of pinning.
  Node page = WorkspaceRefreshIndicator{
      .onRefresh = [this] { _refresh(); },
      .child = Scroll{.key = "accounting-scroll",
                      .controller = &scroll_,
                      .padding = EdgeInsets::all(16),
                      .child = Align{.alignment = alignment::topCenter,
                                     .heightFactor = 1,
                                     .child = Box{.width = infinity,
                                                  .maxWidth = 1360,
                                                  .child = stack({}, {_AccountingPageHeader{.key = "accounting-header",
                                                                                            .tab = kAccountingTabs[static_cast<std::size_t>(tab_)],
                                                                                            .onRefresh = [this] { _refresh(); }},
                                                                      Box{.height = _AccountingTabHeaderDelegate::kExtent,
                                                                          .opacity = pinned_ ? 0.0 : 1.0,
                                                                          .child = _AccountingTabHeaderDelegate{.selectedIndex = tab_, .onChanged = onTab}},
                                                                      _buildTabContent(context)})}}}};
  // Later layers lie above earlier ones: first the page, then the pinned strip, then the button,
  // so content scrolls beneath both.
  Nodes layers{std::move(page)};
  if (pinned_) {
    // The side distances equal the page's padding of 16, which keeps the pinned strip in line with
    // the one it replaces.
    layers.push_back(Positioned{.left = 16.0, .top = 0.0, .right = 16.0,
                                .child = _AccountingTabHeaderDelegate{.key = "accounting-pinned-tabs", .selectedIndex = tab_, .onChanged = onTab}});
  }
  if (Node fab = _floatingActionButton()) layers.push_back(Positioned{.right = 16.0, .bottom = 16.0, .child = std::move(fab)});
  // The top bar lies outside the scroll and stays in view. The layers fill the remaining height,
  // which also gives the scroll its bounds.
  Node body = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                     .children = {topBar(context), Expanded{.child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}}};
  // The workspace puts the offline strip above the page already.
  return SnackBarHost{.child = Box{.color = context.theme().colors.background, .child = std::move(body)}};
}
