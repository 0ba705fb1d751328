#include "screens/accounting/accounting_screen.hpp"

#include <algorithm>
#include <cctype>

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_error.hpp"
#include "screens/accounting/accounting_ledger_views.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/accounting/accounting_report_charts.hpp"
#include "screens/accounting/accounting_statements.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"

using namespace ui;
using namespace accounting;

namespace {

const ScreenRegistration<AccountingScreen> kAccountingScreen{ScreenModule::accounting};

// Where the tab band leaves the page: the page's top padding, the header and the gap under it.
constexpr double kBandTop = 16 + 76 + 12;

Timestamp today() { return localMidnight(localDateOf(wallClockNow())); }

Date dayOf(Timestamp t) { return localDateOf(t); }

Column stack(Key key, Nodes children, double gap = 12) {
  return Column{.key = std::move(key), .gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(children)};
}

// A loaded value, its loading panel of `height`, or its error panel with a retry that reloads.
template <typename T, typename Show>
Node loaded(const state::AsyncValue<T>& value, double height, std::function<void()> retry, Show show) {
  if (const T* data = value.valueOrNull()) return show(*data);
  if (value.hasError()) return _ErrorPanel{.message = _accountingError(value.errorMessage()), .onRetry = std::move(retry)};
  return _LoadingPanel{.height = height};
}

bool containsFolded(const std::string& text, const std::string& query) {
  const auto fold = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return fold(text).find(fold(query)) != std::string::npos;
}

BalanceSheetRow profitToDate(double amount) {
  BalanceSheetRow row;
  row.name = "Profit to date (not yet closed)";
  row.amount = amount;
  return row;
}

Node figureRow(Nodes cards) {
  return LayoutBuilder{.builder = [cards = std::move(cards)](BuildContext&, const Constraints& c) -> Node {
    const _GridShape shape = _summaryShape(c.maxWidth);
    Nodes cells;
    for (const auto& card : cards) cells.push_back(SizedBox{.width = shape.cellWidth, .child = card});
    return Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(cells)};
  }};
}

}  // namespace

// ---- balance sheet ----

Node _BalanceSheetView::build(BuildContext&) {
  if (!started_) {
    asOf_ = today();
    started_ = true;
  }
  const auto& sheet = watch(accountingBalanceSheetProvider(asOf_));
  const Timestamp asOf = asOf_;
  Nodes children{Row{.children = {Expanded{.child = _SectionHeader{.title = "Balance Sheet"}},
                                  _DateButton{.key = "accounting-balance-as-at", .label = "As at", .date = asOf_,
                                              .onPressed = [this] { spawnFor(*this, pickDate(), "balance sheet date"); }}}}};
  children.push_back(loaded(sheet, 220, [this, asOf] { container().invalidate(accountingBalanceSheetProvider(asOf)); },
                            [](const BalanceSheet& s) -> Node {
                              Nodes parts;
                              if (!s.isBalanced) {
                                parts.push_back(_InlineWarning{.message = "The balance sheet is out by " +
                                                                          PriceFormatter::formatCompact(std::abs(s.difference))});
                              }
                              parts.push_back(figureRow({_MetricCard{.icon = "account_balance_wallet", .label = "Assets",
                                                                     .value = PriceFormatter::formatCompact(s.totalAssets), .accent = kBlue},
                                                         _MetricCard{.icon = "request_quote", .label = "Liabilities",
                                                                     .value = PriceFormatter::formatCompact(s.totalLiabilities), .accent = kAmber},
                                                         _MetricCard{.icon = "savings", .label = "Equity",
                                                                     .value = PriceFormatter::formatCompact(s.totalEquity), .accent = kGreen}}));
                              parts.push_back(_BalanceSheetChart{.key = "accounting-balance-chart-card", .sheet = s});
                              parts.push_back(_BalanceSheetSection{.key = "accounting-section-assets", .title = "Assets", .rows = s.assets, .total = s.totalAssets});
                              parts.push_back(_BalanceSheetSection{.key = "accounting-section-liabilities", .title = "Liabilities",
                                                                   .rows = s.liabilities, .total = s.totalLiabilities});
                              parts.push_back(_BalanceSheetSection{.key = "accounting-section-equity", .title = "Equity", .rows = s.equity,
                                                                   .total = s.totalEquity,
                                                                   .extraRows = {profitToDate(s.currentEarnings)}});
                              return stack({}, std::move(parts));
                            }));
  return stack("accounting-balance-sheet", std::move(children));
}

async::Task<void> _BalanceSheetView::pickDate() {
  const auto alive = lifetime();
  const Date now = dayOf(today());
  const DatePickerOptions options{.initial = dayOf(asOf_), .first = std::chrono::year{2000} / 1 / 1, .last = now};
  const auto chosen = co_await showDatePicker(context(), options);
  if (!alive || !chosen) co_return;
  setState([&] { asOf_ = localMidnight(*chosen); });
}

// ---- cash flow and ageing ----

Node _CashFlowView::build(BuildContext&) {
  if (!range_) {
    const Date now = dayOf(today());
    range_ = std::pair{localMidnight(now.year() / 1 / 1), localMidnight(now)};
  }
  const AccountingReportRequest request(range_->first, range_->second);
  const auto& report = watch(accountingCashFlowProvider(request));
  Nodes children{Wrap{.spacing = 8, .runSpacing = 8,
                      .children = {_DateButton{.key = "accounting-cash-flow-from", .label = "From", .date = range_->first,
                                               .onPressed = [this] { spawnFor(*this, pickRange(), "cash flow dates"); }},
                                   _DateButton{.key = "accounting-cash-flow-to", .label = "To", .date = range_->second,
                                               .onPressed = [this] { spawnFor(*this, pickRange(), "cash flow dates"); }}}}};
  children.push_back(loaded(report, 220, [this, request] { container().invalidate(accountingCashFlowProvider(request)); },
                            [](const CashFlowReport& r) -> Node {
                              return stack({}, {figureRow({_MetricCard{.icon = "login", .label = "Opening cash",
                                                                       .value = PriceFormatter::formatCompact(r.openingBalance), .accent = kBlue},
                                                           _MetricCard{.icon = "swap_vert", .label = "Net change",
                                                                       .value = PriceFormatter::formatCompact(r.netChange),
                                                                       .accent = r.netChange >= 0 ? kGreen : kRed},
                                                           _MetricCard{.icon = "logout", .label = "Closing cash",
                                                                       .value = PriceFormatter::formatCompact(r.closingBalance), .accent = kSky}}),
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
  const Date now = dayOf(today());
  const DatePickerOptions options{.initial = dayOf(range_->first), .first = std::chrono::year{2000} / 1 / 1, .last = now, .title = "Select dates"};
  const auto chosen = co_await showDateRangePicker(context(), options);
  if (!alive || !chosen) co_return;
  setState([&] { range_ = std::pair{localMidnight(chosen->start), localMidnight(chosen->end)}; });
}

Node _AgingView::build(BuildContext&) {
  if (!asOf_) asOf_ = today();
  const AgingRequest request{*asOf_, props().receivables};
  const auto& report = watch(accountingAgingProvider(request));
  Nodes children{Row{.children = {Expanded{.child = _SectionHeader{.title = props().receivables ? "Receivables" : "Payables"}},
                                  _DateButton{.key = "accounting-aging-as-at", .label = "As at", .date = *asOf_,
                                              .onPressed = [this] { spawnFor(*this, pickDate(), "ageing date"); }}}}};
  children.push_back(loaded(report, 220, [this, request] { container().invalidate(accountingAgingProvider(request)); },
                            [](const AgingReport& r) -> Node {
                              Nodes parts{_AgingChart{.key = "accounting-aging-card", .totals = r.totals}};
                              for (std::size_t i = 0; i < r.rows.size(); ++i) {
                                parts.push_back(_AgingRowTile{.key = "accounting-aging-row-" + std::to_string(i), .row = r.rows[i]});
                              }
                              return stack({}, std::move(parts), 8);
                            }));
  return stack("accounting-aging", std::move(children));
}

async::Task<void> _AgingView::pickDate() {
  const auto alive = lifetime();
  const DatePickerOptions options{.initial = dayOf(*asOf_), .first = std::chrono::year{2000} / 1 / 1, .last = dayOf(today())};
  const auto chosen = co_await showDatePicker(context(), options);
  if (!alive || !chosen) co_return;
  setState([&] { asOf_ = localMidnight(*chosen); });
}

Node _ReportsView::build(BuildContext&) {
  static constexpr const char* kReports[] = {"Cash Flow", "Receivables", "Payables"};
  Nodes chips;
  for (int i = 0; i < 3; ++i) {
    chips.push_back(Chip{.key = std::string("accounting-report-") + kReports[i], .label = kReports[i], .selected = selected_ == i,
                         .onPressed = [this, i] { setState([&] { selected_ = i; }); }});
  }
  Node body = selected_ == 0 ? view<_CashFlowView>(Key("accounting-cash-flow-view"))
                             : view<_AgingView>(_AgingViewProps{.receivables = selected_ == 1},
                                                Key(selected_ == 1 ? "accounting-receivables-view" : "accounting-payables-view"));
  return stack("accounting-reports", {Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)}, std::move(body)});
}

// ---- the screen ----

void AccountingScreen::selectTab(int index) {
  if (index < 0 || index >= static_cast<int>(kAccountingTabs.size())) return;
  setState([&] { tab_ = index; });
}

void AccountingScreen::dispose() {
  journalSearchDelay_.cancel();
  if (scrollListener_ >= 0) scroll_.removeListener(scrollListener_);
  ConsumerStatefulView::dispose();
}

AccountingReportRequest AccountingScreen::profitLossRequest() const {
  if (range_) return AccountingReportRequest(range_->first, range_->second);
  const Date now = dayOf(wallClockNow());
  return AccountingReportRequest(localMidnight(now.year() / now.month() / 1), wallClockNow());
}

void AccountingScreen::refresh() {
  auto& c = container();
  c.invalidate(accountingDashboardProvider);
  c.invalidate(accountingProfitLossProvider);
  c.invalidate(accountingBalanceSheetProvider);
  c.invalidate(accountingTrialBalanceProvider);
  c.invalidate(accountingCashFlowProvider);
  c.invalidate(accountingCashPositionProvider);
  c.invalidate(accountingMonthlyTrendProvider);
  c.invalidate(accountingAgingProvider);
  c.invalidate(accountingChartProvider);
  c.invalidate(financialPeriodsProvider);
  c.invalidate(postingFailuresProvider);
  async::spawn(c.read(journalEntriesProvider.notifier()).load(true), "journal refresh");
}

async::Task<void> AccountingScreen::pickRange() {
  const auto alive = lifetime();
  const AccountingReportRequest current = profitLossRequest();
  const DatePickerOptions options{.initial = dayOf(current.start), .first = std::chrono::year{2000} / 1 / 1, .last = dayOf(wallClockNow()),
                                  .title = "Select dates"};
  const auto chosen = co_await showDateRangePicker(context(), options);
  if (!alive || !chosen) co_return;
  setState([&] { range_ = std::pair{localMidnight(chosen->start), localMidnight(chosen->end)}; });
}

async::Task<void> AccountingScreen::openJournal(JournalEntry entry) {
  const auto alive = lifetime();
  const ResponsiveDialogOptions options{.desktopMaxWidth = 720.0};
  OverlayBuilder detail = [entry](BuildContext&) -> Node { return _JournalDetail{.key = "accounting-journal-detail", .entry = entry}; };
  const auto closed = co_await showResponsiveDialog<bool>(context(), options, std::move(detail));
  if (!alive) co_return;
  (void)closed;
}

Node AccountingScreen::profitAndLoss(BuildContext&, double loadingHeight, Key key) {
  const AccountingReportRequest request = profitLossRequest();
  const auto& statement = watch(accountingProfitLossProvider(request));
  return loaded(statement, loadingHeight, [this, request] { container().invalidate(accountingProfitLossProvider(request)); },
                [this, key](const AccountingIncomeStatement& s) -> Node {
                  return _IncomeStatementPanel{.key = key, .statement = s, .hasRange = range_.has_value(),
                                               .onPickRange = [this] { spawnFor(*this, pickRange(), "profit and loss dates"); },
                                               .onReset = [this] { setState([&] { range_.reset(); }); }};
                });
}

Node AccountingScreen::overview(BuildContext& context) {
  Nodes children;
  const auto& failures = watch(postingFailuresProvider);
  if (const auto* list = failures.valueOrNull(); list && !list->empty()) {
    children.push_back(_PostingFailuresBanner{.key = "accounting-failures", .count = list->size(), .onReview = [] {}});
  }
  const auto& summary = watch(accountingDashboardProvider);
  children.push_back(loaded(summary, 118, [this] { container().invalidate(accountingDashboardProvider); },
                            [](const AccountingSummary& s) -> Node { return _AccountingSummaryPanel{.key = "accounting-summary", .summary = s}; }));
  children.push_back(_AccountingWorkflowPanel{.key = "accounting-workflow",
                                              .onCreateJournal = [this] { selectTab(5); },
                                              .onAddAccount = [this] { selectTab(6); },
                                              .onAddPeriod = [this] { selectTab(7); }});
  children.push_back(_SectionHeader{.key = "accounting-current-pl", .title = "Current Profit & Loss", .actionLabel = "Open",
                                    .onAction = [this] { selectTab(1); }});
  children.push_back(profitAndLoss(context, 180, "accounting-overview-statement"));
  return stack("accounting-overview", std::move(children));
}

Node AccountingScreen::journals(BuildContext&) {
  const auto& state = watch(journalEntriesProvider);
  Nodes children{_SectionHeader{.title = "Journals"},
                 _AccountingSearchField{.key = "accounting-journal-search", .controller = &journalSearch_,
                                        .hint = "Search entry number, memo or account",
                                        .onChanged = [this](const std::string& text) {
                                          setState([] {});
                                          journalSearchDelay_.call([this, text, alive = lifetime()] {
                                            if (!alive) return;
                                            async::spawn(container().read(journalEntriesProvider.notifier()).setSearch(text), "journal search");
                                          });
                                        },
                                        .onClear = [this] {
                                          journalSearch_.clear();
                                          journalSearchDelay_.cancel();
                                          setState([] {});
                                          async::spawn(container().read(journalEntriesProvider.notifier()).setSearch(""), "journal search");
                                        }},
                 _StatusFilter{.key = "accounting-status-filter", .selected = journalStatus_,
                               .onChanged = [this](const std::string& status) {
                                 setState([&] { journalStatus_ = status; });
                                 async::spawn(container().read(journalEntriesProvider.notifier()).setStatus(status), "journal status");
                               }}};
  if (state.entries.empty() && state.isLoading) {
    children.push_back(_LoadingPanel{.height = 96});
  } else if (state.entries.empty() && state.error) {
    children.push_back(_ErrorPanel{.message = _accountingError(*state.error), .onRetry = [this] {
                                     async::spawn(container().read(journalEntriesProvider.notifier()).load(true), "journal reload");
                                   }});
  } else {
    children.push_back(_JournalList{.key = "accounting-journal-list", .entries = state.entries,
                                    .onOpen = [this](const JournalEntry& e) { spawnFor(*this, openJournal(e), "journal detail"); }});
  }
  return stack("accounting-journals", std::move(children));
}

Node AccountingScreen::accounts(BuildContext&) {
  Nodes children{_SectionHeader{.title = "Chart of Accounts"}};
  if (const auto* trial = watch(accountingTrialBalanceProvider).valueOrNull()) {
    children.push_back(_TrialBalanceBanner{.key = "accounting-trial-balance", .summary = *trial});
  }
  children.push_back(_AccountingSearchField{.key = "accounting-account-search", .controller = &accountSearch_,
                                            .hint = "Search accounts",
                                            .onChanged = [this](const std::string& text) { setState([&] { accountQuery_ = text; }); },
                                            .onClear = [this] {
                                              accountSearch_.clear();
                                              setState([&] { accountQuery_.clear(); });
                                            }});
  const auto& chart = watch(accountingChartProvider);
  const std::string query = accountQuery_;
  children.push_back(loaded(chart, 118, [this] { container().invalidate(accountingChartProvider); }, [query](const std::vector<Account>& all) -> Node {
    std::vector<Account> shown;
    for (const auto& a : all) {
      if (query.empty() || containsFolded(a.code + " " + a.name + " " + a.accountTypeDisplay, query)) shown.push_back(a);
    }
    return _AccountList{.key = "accounting-account-list", .accounts = std::move(shown)};
  }));
  return stack("accounting-accounts", std::move(children), 8);
}

Node AccountingScreen::periods(BuildContext&) {
  const auto& list = watch(financialPeriodsProvider);
  return stack("accounting-periods",
               {_SectionHeader{.title = "Financial Periods"},
                loaded(list, 118, [this] { container().invalidate(financialPeriodsProvider); },
                       [](const std::vector<FinancialPeriod>& p) -> Node { return _PeriodList{.key = "accounting-period-list", .periods = p}; })},
               8);
}

Node AccountingScreen::tabContent(BuildContext& context) {
  switch (tab_) {
    case 0: return overview(context);
    case 1:
      return stack("accounting-profit-loss", {_SectionHeader{.title = "Profit & Loss"}, profitAndLoss(context, 220, "accounting-statement")});
    case 2: return view<_BalanceSheetView>(Key("accounting-balance-view"));
    case 3: return view<_ReportsView>(Key("accounting-reports-view"));
    case 5: return journals(context);
    case 6: return accounts(context);
    case 7: return periods(context);
    default: {
      const _AccountingTabItem& item = kAccountingTabs[static_cast<std::size_t>(tab_)];
      return stack("accounting-tab-" + std::to_string(tab_),
                   {_SectionHeader{.title = item.label}, _EmptyPanel{.icon = item.icon, .message = item.description}});
    }
  }
}

Node AccountingScreen::build(BuildContext& context) {
  if (scrollListener_ < 0) {
    scrollListener_ = scroll_.addListener([this] {
      const bool pinned = scroll_.offset() > kBandTop;
      if (pinned != pinned_) setState([&] { pinned_ = pinned; });
    });
  }
  const auto onTab = [this](int index) { selectTab(index); };
  Node page = Scroll{.key = "accounting-scroll",
                     .controller = &scroll_,
                     .padding = EdgeInsets::only(16, 16, 16, 48),
                     .child = Align{.alignment = alignment::topCenter,
                                    .heightFactor = 1,
                                    .child = Box{.width = infinity,
                                                 .maxWidth = 1360,
                                                 .child = stack({}, {_AccountingPageHeader{.key = "accounting-header",
                                                                                           .tab = kAccountingTabs[static_cast<std::size_t>(tab_)],
                                                                                           .onRefresh = [this] { refresh(); }},
                                                                     Box{.height = _AccountingTabHeaderDelegate::kExtent,
                                                                         .opacity = pinned_ ? 0.0 : 1.0,
                                                                         .child = _AccountingTabHeaderDelegate{.selectedIndex = tab_, .onChanged = onTab}},
                                                                     tabContent(context)})}}};
  Nodes layers{std::move(page)};
  if (pinned_) {
    layers.push_back(Positioned{.left = 16.0, .top = 0.0, .right = 16.0,
                                .child = _AccountingTabHeaderDelegate{.key = "accounting-pinned-tabs", .selectedIndex = tab_, .onChanged = onTab}});
  }
  return SnackBarHost{.child = Box{.color = context.theme().colors.background,
                                   .child = Stack{.fit = StackFit::expand, .children = std::move(layers)}}};
}
