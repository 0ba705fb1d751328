/*
 * Draws the sales report screen and turns the server's raw answer into the report its panels show.
 * The preset, custom range and grouping form a SalesReportRequest, which keys the two providers
 * that fetch the sales answer and the profit-and-loss answer. Payment, status and search are
 * applied on the client by makeReport, so changing them fetches nothing. A short answer is turned
 * into a report during build, a long one on a worker whose result comes back through setState. The
 * made fields describe the finished report and the wanted fields the last one asked for; a
 * generation number drops results that a newer demand has overtaken.
 */
#include "screens/reports/sales_report_screen.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/local_time.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/order_provider.hpp"
#include "screens/reports/report_kit.hpp"
#include "screens/reports/sales_report_export.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/router_view.hpp"

namespace sales_report {

using namespace std::chrono;

namespace {

constexpr ui::Color kSalesReportScreenAccent = ui::Color::rgb(0x2564EB);
using tones::kRed;

// Floor, not a truncating cast, so a time before the epoch still lands on the day that contains
// it.
year_month_day dayOfWall(WallTime time) { return year_month_day{floor<days>(time)}; }
WallTime wallMidnight(year_month_day day) { return WallTime(sys_days(day)); }

}  // namespace

// The answer is held through a shared pointer so that makeReport can tell a new answer from the
// one already used by comparing pointers instead of whole JSON trees, and so that the worker can
// keep it alive without copying it.
const state::FutureProviderFamily<std::shared_ptr<const json>, SalesReportRequest> _salesReportProvider{
    [](state::Ref ref, SalesReportRequest request) -> async::Task<std::shared_ptr<const json>> {
      // Watched so that a change of the tenant epoch runs the request again; an answer fetched for
      // one epoch is not carried into the next.
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(orderRepositoryProvider);
      // Both ends pass through requestInstant, which drops the time of day: a request from 3 May
      // 00:00 to the end of 9 May is sent as the local midnights of 3 May and 9 May.
      json answer = co_await repository->getSalesReport(requestInstant(request.start), requestInstant(request.end), request.groupBy);
      co_return std::make_shared<const json>(std::move(answer));
    },
    {.name = "salesReport"}};

// Fetched apart from the sales answer, so its loading or failure touches the profit-and-loss panel
// and leaves the rest of the page standing. The grouping is part of the key type but is not sent.
const state::FutureProviderFamily<json, SalesReportRequest> _profitLossReportProvider{
    [](state::Ref ref, SalesReportRequest request) -> async::Task<json> {
      ref.watch(tenantEpochProvider);
      auto repository = ref.read(orderRepositoryProvider);
      co_return co_await repository->getProfitLossReport(requestInstant(request.start), requestInstant(request.end));
    },
    {.name = "profitLossReport"}};

// The wall-clock range a preset stands for at the moment `now`. Both ends carry a time of day
// here; _requestFor later widens them to whole days.
WallRange _selectedRange(_ReportPreset preset, const std::optional<WallRange>& custom, WallTime now) {
  // The same time of day, the given number of calendar days earlier: at 14:30 on 15 May, back(6)
  // is 14:30 on 9 May. Seven days therefore means today and the six days before it.
  const auto back = [&](int calendarDays) { return wallMidnight(dayOfWall(now)) - days(calendarDays) + (now - floor<days>(now)); };
  switch (preset) {
    case _ReportPreset::today:
      return {now, now};
    case _ReportPreset::yesterday:
      return {back(1), back(1)};
    case _ReportPreset::month: {
      const year_month_day today = dayOfWall(now);
      return {wallMidnight(today.year() / today.month() / std::chrono::day{1}), now};
    }
    // A custom preset without a chosen range counts as the last seven days, so callers get a
    // usable range whatever the state.
    case _ReportPreset::custom:
      if (custom) return *custom;
      [[fallthrough]];
    case _ReportPreset::sevenDays:
      break;
  }
  return {back(6), now};
}

// Widens the range to whole days, from the first day's midnight to the end of the last. This also
// keeps the provider key steady: wallNow moves on with each build, yet 10:00 and 14:30 on the same
// day give the same request, so a redraw does not start another fetch.
SalesReportRequest _requestFor(const WallRange& range, std::string groupBy) {
  return {.start = wallMidnight(dayOfWall(range.start)), .end = endOfDay(range.end), .groupBy = std::move(groupBy)};
}

// The current local time as a WallTime: the local date's midnight plus the milliseconds elapsed
// since that midnight, so 14:30 on an ordinary day becomes that date at 14:30 with no zone
// attached.
WallTime wallNow() {
  const Timestamp now = wallClockNow();
  const Date today = localDateOf(now);
  return wallMidnight(today) + duration_cast<milliseconds>(now - localMidnight(today));
}

// Turns a wall-clock day back into a real instant, the local midnight at which it begins. The time
// of day in the argument is ignored.
Timestamp requestInstant(WallTime day) { return localMidnight(dayOfWall(day)); }

// Tells whether anything differs from what _clearReportFilters restores, apart from the search
// text's outer blanks: a search of spaces alone does not count. The grouping is not looked at, so
// changing it does not bring up the clear button.
bool _hasActiveFilters(const _ReportFilterState& filters) {
  return !trimView(filters.search).empty() || filters.paymentFilter != "all" || filters.statusFilter != "all" ||
         filters.preset != _ReportPreset::sevenDays;
}

// The number of listed orders to name when a filtered report rests on an incomplete list, else
// nothing. With 1,204 orders counted by the summary and 500 listed, a filtered view gives 500;
// with 500 counted and 500 listed it gives nothing, as no order is left out. The same object
// passed twice means that no filter was applied.
std::optional<std::size_t> _listedOrdersBehind(const SalesReport& full, const SalesReport& shown) {
  if (&full == &shown || !shown.isFiltered) return std::nullopt;
  const std::size_t listed = full.orders.size();
  if (full.summary.orderCount <= static_cast<long long>(listed)) return std::nullopt;
  return listed;
}

// The four summary cards in display order; reportPage builds each card's key from its position
// here. The captions adapt to the figures: net sales and discounts are named just when they are
// above 0, otherwise a plain description stands in.
std::vector<_Metric> _summaryMetrics(const SalesReport& shown, std::optional<std::size_t> listedOrders) {
  const ReportSummary& s = shown.summary;
  std::vector<_Metric> metrics{
      {"Revenue", PriceFormatter::formatCompact(s.revenue), "payments", ui::Color::rgb(0x10B981),
       s.netSales > 0 ? "Net " + PriceFormatter::formatCompact(s.netSales) : "Gross sales"},
      {"Orders", groupedCount(s.orderCount), "shopping_bag", kSalesReportScreenAccent, std::to_string(shown.orders.size()) + " loaded"},
      {"Average order", PriceFormatter::formatCompact(s.averageOrderValue), "trending_up", ui::Color::rgb(0x3B82F6),
       s.orderCount != 0 ? "Per completed order" : "No completed orders"},
      {"Items sold", groupedCount(s.itemsSold), "inventory_2", ui::Color::rgb(0xF59E0B),
       s.discounts > 0 ? "Discounts " + PriceFormatter::formatCompact(s.discounts) : "Line item quantity"}};
  // The usual captions give way to the basis of the figures, so a reader does not take totals over
  // part of the orders for the totals of the whole period.
  if (listedOrders) {
    for (auto& metric : metrics) metric.caption = "from " + std::to_string(*listedOrders) + (*listedOrders == 1 ? " listed order" : " listed orders");
  }
  return metrics;
}

// The custom tab shows its dates while it is the selected one; with another preset active it reads
// "Custom range" even if an earlier range is still stored. The other presets ignore `custom` and
// `selected`.
std::string _presetLabel(_ReportPreset preset, const std::optional<WallRange>& custom, bool selected) {
  switch (preset) {
    case _ReportPreset::today: return "Today";
    case _ReportPreset::yesterday: return "Yesterday";
    case _ReportPreset::sevenDays: return "7 days";
    case _ReportPreset::month: return "Month";
    case _ReportPreset::custom: break;
  }
  if (selected && custom) return formatDate(custom->start) + " - " + formatDate(custom->end);
  return "Custom range";
}

}  // namespace sales_report

namespace {

using namespace ui;
using namespace sales_report;

// Makes the screen reachable through the registry. Without a backRoute in the request the back
// button falls back to the reports page.
const ScreenRegistration<SalesReportScreen> kSalesReportScreen{
    ScreenModule::reports, [](const ScreenRequest& r) {
      return view<SalesReportScreen>(SalesReportScreenProps{.backRoute = r.text("backRoute").value_or("/reports")});
    }};

// The fixed presets in tab order. The position is the tab index and also picks the icon from
// kPresetIcons, so the two arrays must stay the same length and order. The custom preset is left
// out because controls adds it as the last tab, index 4.
constexpr _ReportPreset kPresets[] = {_ReportPreset::today, _ReportPreset::yesterday, _ReportPreset::sevenDays, _ReportPreset::month};
constexpr const char* kPresetIcons[] = {"today", "history", "date_range", "calendar_month"};

double pageGap(BuildContext& context) { return ResponsiveBreakpoints::isDesktop(context) ? 16 : 12; }

// The first option's value "all" is the marker that the filter fields and _hasActiveFilters use
// for no restriction. The other options show a titleized label but keep the raw value, which is
// what gets stored and what the search also matches.
std::vector<DropdownOption> filterOptions(const std::string& allLabel, const std::vector<std::string>& values) {
  std::vector<DropdownOption> options{{.value = "all", .label = allLabel, .icon = "all_inclusive"}};
  for (const auto& value : values) options.push_back({.value = value, .label = titleize(value), .searchText = value});
  return options;
}

// The export menu of the header: CSV, Excel and PDF under a button that is disabled while an export runs.
struct ExportMenuProps {
  bool exporting = false;
  // May be left empty; a choice from the menu then does nothing.
  std::function<void(sales_report::ReportExportFormat)> onExport = {};
};

class ExportMenuButton final : public StatefulViewOf<ExportMenuProps> {
 public:
  Node build(BuildContext& context) override {
    const KitTones tones = kitTones(context.theme());
    // While an export runs the button is replaced by a box without a handler, so this control
    // cannot start a second one.
    if (props().exporting) {
      return Box{.key = "sales-export-busy", .padding = EdgeInsets::symmetric(14, 8), .color = tones.border.withOpacity(0.5),
                 .radius = BorderRadius::all(8),
                 .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                              .children = {CircularProgress{.size = 16, .strokeWidth = 2},
                                           Text{.text = "Exporting", .style = {.color = tones.muted}}}}};
    }
    return Button{.key = "sales-export", .label = "Export", .icon = "download", .variant = ButtonVariant::filled,
                  .onPressed = [this] { spawnFor(*this, open(), "sales report export menu"); }, .tooltip = "Download report"};
  }

 private:
  async::Task<void> open() {
    // The view may be gone by the time the menu closes, so the lifetime token and the callback are
    // both taken before the wait; after it, props are not touched at all.
    const auto alive = lifetime();
    const auto onExport = props().onExport;
    MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = true,
                     .entries = {{.value = "csv", .label = "CSV", .icon = "table_chart"},
                                 {.value = "excel", .label = "Excel", .icon = "grid_on"},
                                 {.value = "pdf", .label = "PDF", .icon = "picture_as_pdf"}}};
    const std::optional<std::string> chosen = co_await showMenu(context(), menu);
    // The token is checked first; an empty choice means the menu closed without one.
    if (!alive || !chosen || !onExport) co_return;
    using Format = sales_report::ReportExportFormat;
    // PDF is the remaining case: an entry added to the menu above needs its own comparison here,
    // or choosing it would export a PDF.
    onExport(*chosen == "csv" ? Format::csv : *chosen == "excel" ? Format::excel : Format::pdf);
  }
};

// Two blocks side by side on a desktop, sharing the width in the ratio of their flex values (7 and
// 4 give the first block 7 of 11 parts), and stacked at full width elsewhere, where the flex
// values have no effect.
Node pair(bool desktop, double gap, int firstFlex, int secondFlex, Node first, Node second) {
  if (desktop) {
    return Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::start,
               .children = {Expanded{.flex = firstFlex, .child = std::move(first)}, Expanded{.flex = secondFlex, .child = std::move(second)}}};
  }
  return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(first), std::move(second)}};
}

// Cards `columns` to a row, each an equal share of the width less the gaps between them.
Node grid(int columns, double gap, Nodes cells) {
  // The cells are captured by value and copied into each result, not moved, because the builder
  // can run again whenever the constraints change and needs them intact.
  return LayoutBuilder{.builder = [columns, gap, cells](BuildContext&, const Constraints& constraints) -> Node {
    // An unbounded width has no share to take, so 960 stands in: four columns with a gap of 16
    // then get (960 - 48) / 4 = 228 each.
    const double width = gridCellWidth(constraints.hasBoundedWidth() ? constraints.maxWidth : 960, columns, gap);
    Nodes sized;
    for (const Node& cell : cells) sized.push_back(SizedBox{.width = width, .child = cell});
    return Wrap{.spacing = gap, .runSpacing = gap, .children = std::move(sized)};
  }};
}

}  // namespace

// The exporter belongs to the screen and lives as long as it does. Constructor and destructor are
// defined here because deleting through the unique_ptr needs the complete SalesReportExport type,
// which the includes above provide.
SalesReportScreen::SalesReportScreen() : exporter_(std::make_unique<SalesReportExport>()) {}
SalesReportScreen::~SalesReportScreen() = default;

void SalesReportScreen::initState() {}

// Reads the clock on each call, so a screen left open past midnight moves to the new day's range
// at its next build, while a custom range stays as picked.
WallRange SalesReportScreen::_selectedRange() const { return sales_report::_selectedRange(_preset, _customRange, wallNow()); }

SalesReportRequest SalesReportScreen::_request() const { return _requestFor(_selectedRange(), _groupBy); }

bool SalesReportScreen::_hasActiveFilters() const {
  return sales_report::_hasActiveFilters(
      {.preset = _preset, .search = _search, .paymentFilter = _paymentFilter, .statusFilter = _statusFilter});
}

// Choosing custom changes nothing yet: the preset and the grouping stay as they are until
// _pickCustomRange has two dates, so closing the picker leaves the current report in place.
void SalesReportScreen::_choosePreset(_ReportPreset preset) {
  if (preset == _ReportPreset::custom) {
    spawnFor(*this, _pickCustomRange(), "picking the sales report range");
    return;
  }
  setState([&] {
    // The preset must be set first, because _selectedRange reads it; in the other order the
    // grouping would be worked out for the range being left. The grouping suited to the new range
    // replaces one picked by hand.
    _preset = preset;
    const WallRange range = _selectedRange();
    _groupBy = bestGroupByForRange(range.start, range.end);
  });
}

// Puts back the values _hasActiveFilters compares with. The text field's controller holds its own
// copy of the search text, so it is cleared along with _search; otherwise the field would still
// show a search that no longer applies.
void SalesReportScreen::_clearReportFilters() {
  _searchController.clear();
  setState([&] {
    _search.clear();
    _paymentFilter = "all";
    _statusFilter = "all";
    _preset = _ReportPreset::sevenDays;
    _customRange.reset();
  });
}

async::Task<void> SalesReportScreen::_pickCustomRange() {
  // Taken before the picker opens, since the screen can be closed while it is up and its members
  // must not be touched then.
  const auto alive = lifetime();
  const WallTime now = wallNow();
  const WallRange current = _selectedRange();
  const year_month_day today{floor<days>(now)};
  const year_month_day start{floor<days>(current.start)};
  // The picker opens on the start of the range now shown and allows days from 1 January five years
  // back up to today: in 2024 that is 1 January 2019 onwards.
  DatePickerOptions options{.initial = start, .first = (today.year() - years(5)) / January / 1, .last = today, .title = "Select range"};
  const std::optional<DateRange> picked = co_await showDateRangePicker(context(), options);
  if (!alive || !picked) co_return;
  // Orders the two days whichever way round they arrive, so that 9 May and 3 May still give a
  // range from the midnight of 3 May to the end of 9 May.
  const Date first = std::min(sys_days(picked->start), sys_days(picked->end));
  const Date last = std::max(sys_days(picked->start), sys_days(picked->end));
  const WallRange range{WallTime(sys_days(first)), endOfDay(WallTime(sys_days(last)))};
  setState([&] {
    _preset = _ReportPreset::custom;
    _customRange = range;
    _groupBy = bestGroupByForRange(range.start, range.end);
  });
}

// Drops both cached answers for the current request and waits for the new sales answer, which is
// how long the refresh indicators run. The profit-and-loss answer is not waited for; its panel
// follows its own provider.
async::Task<void> SalesReportScreen::_refresh() {
  const auto alive = lifetime();
  // Worked out once so that the request invalidated and the one awaited are the same even if
  // midnight passes during the wait.
  const SalesReportRequest request = _request();
  auto& providers = container();
  providers.invalidate(_salesReportProvider(request));
  providers.invalidate(_profitLossReportProvider(request));
  try {
    co_await providers.read(_salesReportProvider(request).future());
  } catch (const std::exception&) {
    // The error view shows the failure.
  }
  if (!alive) co_return;
}

// Pops when there is a page to return to; a screen with nothing beneath it goes to the configured
// back route. Outside a routed page it does nothing.
void SalesReportScreen::_goBack() {
  const RoutePageInfo* page = context().find<RoutePageInfo>();
  if (!page || !page->router) return;
  if (page->router->canPop()) {
    page->router->pop();
  } else {
    page->router->go(props().backRoute);
  }
}

// Title, period and actions. The period is that of the report being shown, not of the controls, so
// the dates match the figures below them.
Node SalesReportScreen::header(BuildContext& context, const std::shared_ptr<const SalesReport>& shown) {
  const KitTones tones = kitTones(context.theme());
  Node title = Row{.gap = 12,
                   .children = {Box{.width = 44, .height = 44, .alignment = alignment::center, .color = kSalesReportScreenAccent.withOpacity(0.12),
                                    .radius = BorderRadius::all(10), .child = Icon{.name = "receipt_long", .size = 22, .color = kSalesReportScreenAccent}},
                                Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = "Sales performance", .style = {.size = 18, .weight = 800},
                                                                           .maxLines = 1},
                                                                      Text{.key = "sales-period",
                                                                           .text = formatDate(shown->start) + " to " + formatDate(shown->end),
                                                                           .style = {.size = 13, .color = tones.muted}, .maxLines = 1}}}}}};
  Nodes actions{Button{.key = "sales-open-orders", .label = "Orders", .icon = "list_alt", .variant = ButtonVariant::outlined,
                       .onPressed = [this] {
                         const RoutePageInfo* page = this->context().find<RoutePageInfo>();
                         if (page && page->router) page->router->replace("/sales/orders");
                       }},
                view<ExportMenuButton>(ExportMenuProps{.exporting = exporter_->exporting(),
                                                       .onExport = [this, shown](sales_report::ReportExportFormat format) {
                                                         spawnFor(*this, exporter_->run(this->context(), lifetime(), shown, format),
                                                                  "exporting the sales report");
                                                       }})};
  Node content;
  if (ResponsiveBreakpoints::isMobile(context)) {
    content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                     .children = {title, Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(actions)}}};
  } else {
    content = Row{.gap = 16, .children = {Expanded{.child = title}, Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(actions)}}};
  }
  return _Panel{.key = "sales-header", .child = std::move(content)};
}

// Draws the filter card. The payment and status choices passed in come from the unfiltered report,
// so picking one value does not remove the others from the lists.
Node SalesReportScreen::controls(BuildContext& context, const std::vector<std::string>& payments, const std::vector<std::string>& statuses) {
  const bool mobile = ResponsiveBreakpoints::isMobile(context);
  const bool active = _hasActiveFilters();
  Nodes heading{Icon{.name = "filter_list", .size = 20}, Expanded{.child = Text{.text = "Filters", .style = {.weight = 700}}}};
  if (active) {
    heading.push_back(Button{.key = "sales-clear-filters", .label = "Clear filters", .icon = "filter_alt_off", .variant = ButtonVariant::text,
                             .onPressed = [this] { _clearReportFilters(); }, .foreground = kRed});
  }
  std::vector<TavrinTabItem> tabs;
  for (std::size_t i = 0; i < 4; ++i) tabs.push_back({.label = _presetLabel(kPresets[i], _customRange, false), .icon = kPresetIcons[i]});
  tabs.push_back({.label = _presetLabel(_ReportPreset::custom, _customRange, _preset == _ReportPreset::custom), .icon = "tune"});
  // Starts at the custom tab and is lowered when one of the four fixed presets matches, so a
  // preset outside that list selects the last tab.
  int selected = 4;
  for (int i = 0; i < 4; ++i) {
    if (kPresets[i] == _preset) selected = i;
  }
  Node presetTabs = TavrinTabs{.key = "sales-presets", .selectedIndex = selected,
                               .onChanged = [this](int index) {
                                 _choosePreset(index >= 4 ? _ReportPreset::custom : kPresets[index]);
                               },
                               .items = std::move(tabs), .framed = false, .showDescriptions = false};
  Node groupBy = Row{.gap = 8,
                     .children = {Icon{.name = "bar_chart", .size = 20},
                                  Expanded{.child = Dropdown{.key = "sales-group-by", .value = _groupBy,
                                                             .options = {{.value = "day", .label = "Day"},
                                                                         {.value = "week", .label = "Week"},
                                                                         {.value = "month", .label = "Month"}},
                                                             .onChanged = [this](const std::optional<std::string>& value) {
                                                               // An emptied dropdown is ignored, because the
                                                               // request needs a grouping at all times.
                                                               if (!value || value->empty()) return;
                                                               setState([&] { _groupBy = *value; });
                                                             },
                                                             .label = "Group by"}}}};
  // Stays an empty node while the search is blank, so the field has no clear button when there is
  // nothing to clear.
  Node clearSearch;
  if (!trimView(_search).empty()) {
    clearSearch = IconButton{.key = "sales-clear-search", .icon = "close",
                             .onPressed = [this] {
                               _searchController.clear();
                               setState([&] { _search.clear(); });
                             },
                             .tooltip = "Clear search", .size = 32};
  }
  // Each keystroke stores the text and redraws, which leads to makeReport with new filters. The
  // text is not part of the request, so typing does not reach the server.
  Node search = TextField{.key = "sales-search", .controller = &_searchController, .label = "Search orders",
                          .hint = "Order, customer, cashier, item", .suffix = clearSearch, .prefixIcon = "search",
                          .onChanged = [this](const std::string& text) { setState([&] { _search = text; }); }};
  // Builds one searchable filter field. `target` points at a member of this screen and is written
  // when a choice comes in, so it must not be given the address of a local. Clearing the choice
  // stores "all".
  const auto picker = [this](std::string key, std::string label, std::string searchHint, std::string icon, std::string allLabel,
                             const std::vector<std::string>& values, const std::string& value, std::string* target) -> Node {
    return SearchableDropdownField{.key = Key(std::move(key)), .options = filterOptions(allLabel, values), .value = value,
                                   .onChanged = [this, target](const std::optional<std::string>& chosen) {
                                     setState([&] { *target = chosen.value_or("all"); });
                                   },
                                   .labelText = std::move(label), .searchHintText = std::move(searchHint),
                                   .prefixIcon = std::move(icon)};
  };
  Node payment = picker("sales-payment", "Payment", "Search payment methods", "payments", "All payment methods", payments,
                        _paymentFilter, &_paymentFilter);
  Node status = picker("sales-status", "Status", "Search statuses", "fact_check", "All statuses", statuses, _statusFilter,
                       &_statusFilter);
  Node fields;
  if (mobile) {
    fields = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {presetTabs, groupBy, search, payment, status}};
  } else {
    fields = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                    .children = {presetTabs,
                                 Wrap{.spacing = 12, .runSpacing = 12,
                                      .children = {SizedBox{.width = 160, .child = groupBy}, SizedBox{.width = 280, .child = search},
                                                   SizedBox{.width = 220, .child = payment}, SizedBox{.width = 220, .child = status}}}}};
  }
  return _Panel{.key = "sales-controls",
                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = {Row{.gap = 8, .children = std::move(heading)}, std::move(fields)}}};
}

namespace {

// Below this many listed orders the report is made on the UI thread: the worker's round trip costs more.
constexpr std::size_t kMakeOffThreadFrom = 200;

// Counts the orders in the raw answer without building a report, to decide where the report is
// made. A missing or non-array "orders" counts as 0 and so takes the direct path.
std::size_t listedOrders(const json& answer) {
  const auto orders = answer.find("orders");
  return orders != answer.end() && orders->is_array() ? orders->size() : 0;
}

}  // namespace

// Makes sure the report for this answer, request and current filters exists or is on its way. It
// is called from build, so it must return at once when nothing has changed, and the direct path
// fills the fields without setState, since reportPage reads them straight afterwards.
void SalesReportScreen::makeReport(const std::shared_ptr<const json>& answer, const SalesReportRequest& request) {
  ReportFilters filters{_paymentFilter, _search, _statusFilter};
  // The answers are compared as pointers: a refetched answer is a new object and leads to a new
  // report even if its contents are equal.
  const bool sameAnswer = madeAnswer_ == answer && madeRequest_ == request;
  if (sameAnswer && madeFilters_ == filters && made_.shown) return;
  // While the worker is busy, builds keep coming; without this check each of them would raise the
  // generation and queue the same job again, discarding the one already running.
  if (wantedAnswer_ == answer && wantedRequest_ == request && wantedFilters_ == filters) return;  // already asked for
  wantedAnswer_ = answer;
  wantedRequest_ = request;
  wantedFilters_ = filters;
  // Raised for both paths, so a worker result still under way for older filters is dropped when it
  // arrives.
  const int generation = ++*generation_;
  // 199 listed orders are handled here within the build; 200 go to the worker.
  if (listedOrders(*answer) < kMakeOffThreadFrom) {
    // When just the filters changed, the full report is reused and only the filtering is repeated;
    // reading the JSON again is needed for a new answer or request.
    auto full = sameAnswer && made_.full ? made_.full : std::make_shared<const SalesReport>(SalesReport::fromRaw(*answer, request));
    auto shown = SalesReport::filtered(full, request, filters.payment, filters.search, filters.status);
    made_ = {full, std::move(shown), full->paymentMethodOptions(), full->statusOptions()};
    madeAnswer_ = answer;
    madeRequest_ = request;
    madeFilters_ = std::move(filters);
    return;
  }
  spawnFor(*this, makeReportOnWorker(answer, request, std::move(filters), generation), "making the sales report");
}

// Makes the report on the worker and stores it back on the screen. The parameters are taken by
// value because the coroutine outlives the call that started it.
async::Task<void> SalesReportScreen::makeReportOnWorker(std::shared_ptr<const json> answer, SalesReportRequest request,
                                                        ReportFilters filters, int generation) {
  const auto alive = lifetime();
  // Worker and cache are created at the first long answer, so a screen that sees just short ones
  // has neither.
  if (!maker_) {
    maker_ = std::make_shared<async::Worker>("sales report");
    madeOnWorker_ = std::make_shared<MadeOnWorker>();
  }
  // A local owner keeps the worker alive across the wait below, even if the screen and its member
  // go away meanwhile.
  const std::shared_ptr<async::Worker> maker = maker_;
  // The job captures shared pointers and values but not the screen, so it can finish after the
  // screen is gone. The cache behind `last` is read and written inside the jobs alone; the UI
  // thread creates it and passes the pointer on, and must not look into it while jobs may run.
  auto job = [answer, request, filters, generation, latest = generation_, last = madeOnWorker_]() -> MadeReport {
    // Typing three letters quickly may queue generations 5, 6 and 7; once 7 is wanted, jobs 5 and
    // 6 return an empty report here instead of doing the work.
    if (latest->load() != generation) return {};  // newer filters are already on their way
    // Reading the orders is repeated for a new answer or request; a job that differs in its
    // filters alone starts from the cached full report.
    if (last->answer != answer || !(last->request == request)) {
      last->full = std::make_shared<const SalesReport>(SalesReport::fromRaw(*answer, request));
      last->answer = answer;
      last->request = request;
    }
    // Checked again because reading a long answer takes time. The full report just made stays in
    // the cache, so the newer job still profits from it.
    if (latest->load() != generation) return {};
    const std::shared_ptr<const SalesReport>& full = last->full;
    return {full, SalesReport::filtered(full, request, filters.payment, filters.search, filters.status), full->paymentMethodOptions(),
            full->statusOptions()};
  };
  MadeReport made = co_await maker->run(std::move(job));
  // An empty `shown` marks a job that gave up. The generation is compared once more because newer
  // filters may have been chosen after the job's last check, and an old result must not replace
  // theirs.
  if (!alive || !made.shown || generation_->load() != generation) co_return;
  // The report and the three values that describe it are stored together, so the build that
  // follows finds them matching in makeReport and does not ask again.
  setState([&] {
    made_ = std::move(made);
    madeAnswer_ = std::move(answer);
    madeRequest_ = std::move(request);
    madeFilters_ = std::move(filters);
  });
}

Node SalesReportScreen::reportPage(BuildContext& context, const std::shared_ptr<const json>& answer, const SalesReportRequest& request,
                                   const ProfitLossState& profitLoss) {
  // Must come before made_ is read: the direct path completes the report inside this call. A new
  // filter on the same answer does not lead to the skeleton; the previous report stays visible
  // until the worker delivers.
  makeReport(answer, request);
  // A report of another answer or request is not shown while this one's is made.
  if (!made_.shown || madeAnswer_ != answer || !(madeRequest_ == request)) return skeleton(context);
  const auto& report = made_.full;
  const auto& shown = made_.shown;
  const bool desktop = ResponsiveBreakpoints::isDesktop(context);
  const double gap = pageGap(context);
  Nodes cards;
  // The cards take their figures from the filtered report; the full one is needed just to tell
  // whether its order list was complete.
  const auto metrics = _summaryMetrics(*shown, _listedOrdersBehind(*report, *shown));
  for (std::size_t i = 0; i < metrics.size(); ++i) cards.push_back(_MetricCard{.key = Key("sales-metric-" + std::to_string(i)), .metric = metrics[i]});
  // The blocks in page order. The controls get their choices from the full report, and the panels
  // below share the filtered one, so their figures agree with each other.
  Nodes blocks{header(context, shown),
               controls(context, made_.payments, made_.statuses),
               Box{.key = "sales-summary", .child = grid(desktop ? 4 : 2, gap, std::move(cards))},
               _ProfitLossPanel{.state = profitLoss},
               pair(desktop, gap, 7, 4, _TrendPanel{.report = shown}, _PaymentPanel{.report = shown}),
               pair(desktop, gap, 5, 7, _ProductPerformancePanel{.report = shown}, _OrdersPanel{.report = shown}),
               pair(desktop, gap, 1, 1, _CashierPanel{.report = shown}, _CustomerPanel{.report = shown}),
               _StatusPanel{.report = shown}};
  return Column{.key = "sales-report-page", .gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(blocks)};
}

// Shown in place of the whole page when the sales request fails, with the controls gone too.
// Trying again invalidates the sales answer for the request as it stands at the press; the screen
// watches that provider, so it follows the new attempt.
Node SalesReportScreen::errorView(BuildContext& context, const std::string& message) {
  const KitTones tones = kitTones(context.theme());
  return _Panel{.key = "sales-error",
                .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "error_outline", .size = 40, .color = kRed},
                                             Text{.text = "Could not load sales report", .style = {.size = 16, .weight = 700},
                                                  .align = TextAlign::center},
                                             Text{.text = message, .style = {.color = tones.muted}, .align = TextAlign::center},
                                             Button{.key = "sales-retry", .label = "Try again", .icon = "refresh",
                                                    .onPressed = [this] { invalidate(_salesReportProvider(_request())); }}}}};
}

// The placeholder for both the first fetch and the making of a long report. It uses the page's own
// gap, grid and 7 to 4 split, so blocks move little when the real ones take their place; a change
// to the layout in reportPage should be repeated here.
Node SalesReportScreen::skeleton(BuildContext& context) {
  using namespace reports;
  const bool desktop = ResponsiveBreakpoints::isDesktop(context);
  const double gap = pageGap(context);
  const auto row = [] {
    return Row{.gap = 10, .children = {_SkeletonCircle{.diameter = 28},
                                       Expanded{.child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min,
                                                                .children = {_SkeletonLine{}, _SkeletonLine{.width = 90, .height = 10}}}},
                                       _SkeletonLine{.width = 56}}};
  };
  // A column of placeholder rows, with a heading line above them when `titled` is set.
  const auto list = [&](int rows, bool titled) {
    Nodes children;
    if (titled) children.push_back(_SkeletonLine{.width = 140, .height = 14});
    for (int i = 0; i < rows; ++i) children.push_back(row());
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
  };
  Nodes filterBars;
  if (desktop) {
    filterBars.push_back(Row{.gap = 12, .children = {_SkeletonLine{.width = 180, .height = 40}, _SkeletonLine{.width = 320, .height = 40},
                                                     _SkeletonLine{.width = 240, .height = 40}, Expanded{.child = _SkeletonLine{.height = 40}}}});
  } else {
    for (int i = 0; i < 3; ++i) filterBars.push_back(_SkeletonLine{.height = 40});
  }
  Nodes metrics;
  for (int i = 0; i < 4; ++i) {
    metrics.push_back(_SkeletonPanel{.height = 110, .content = Column{.gap = 10, .mainAxisSize = MainAxisSize::min,
                                                                      .children = {_SkeletonCircle{.diameter = 32}, _SkeletonLine{.width = 80},
                                                                                   _SkeletonLine{.width = 120, .height = 18}}}});
  }
  Nodes chartBars;
  for (int i = 0; i < 9; ++i) {
    // The heights repeat every five bars: 40, 70, 100, 130, 160, then 40 again, so the nine bars
    // look like a chart rather than a block.
    chartBars.push_back(Expanded{.child = Align{.alignment = alignment::bottomCenter,
                                                .child = _SkeletonLine{.height = 40.0 + 30.0 * (i % 5)}}});
  }
  Node chart = _SkeletonPanel{.height = 300, .content = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                               .children = {_SkeletonLine{.width = 160, .height = 14},
                                                                            Expanded{.child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::end,
                                                                                                  .children = std::move(chartBars)}},
                                                                            Row{.gap = 12, .children = {_SkeletonLine{.width = 70}, _SkeletonLine{.width = 70}}}}}};
  Node side = _SkeletonPanel{.height = 300, .content = list(5, true)};
  Node last;
  if (desktop) {
    last = _SkeletonPanel{.height = 200, .content = Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                                                        .children = {Expanded{.child = list(3, false)}, Expanded{.child = list(3, false)},
                                                                     Expanded{.child = list(3, false)}}}};
  } else {
    last = _SkeletonPanel{.height = 360, .content = Column{.gap = 20, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                           .children = {list(3, false), list(3, false)}}};
  }
  return Column{.key = "sales-skeleton", .gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {_SkeletonPanel{.height = 110, .content = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                             .mainAxisSize = MainAxisSize::min,
                                                                             .children = {_SkeletonLine{.width = 120}, _SkeletonLine{},
                                                                                          _SkeletonLine{.width = 220}}}},
                             _SkeletonPanel{.height = desktop ? 120.0 : 190.0, .content = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                             .mainAxisSize = MainAxisSize::min,
                                                                                             .children = std::move(filterBars)}},
                             grid(desktop ? 4 : 2, gap, std::move(metrics)),
                             pair(desktop, gap, 7, 4, std::move(chart), std::move(side)),
                             std::move(last)}};
}

Node SalesReportScreen::build(BuildContext& context) {
  // Set again on each build with a fresh lifetime token. The export may report a change after the
  // screen has closed, when setState must not be called. The empty setState is enough to redraw,
  // because the header reads exporting() from the exporter itself.
  exporter_->onChange = [this, alive = lifetime()] {
    if (alive) setState([] {});
  };
  // One request serves both providers and reportPage, so the two answers and the report made from
  // them belong to the same range even when a build falls on midnight.
  const SalesReportRequest request = _request();
  const auto& sales = watch(_salesReportProvider(request));
  const auto& profit = watch(_profitLossReportProvider(request));
  // Translates the provider's state into the panel's own type, which keeps the panel free of
  // providers; a failure becomes text inside the panel, not an error page.
  ProfitLossState profitLoss = profit.when([](const json& answer) { return ProfitLossState::answered(answer); },
                                           [](std::exception_ptr, const std::string& message) { return ProfitLossState::failed(message); },
                                           [] { return ProfitLossState::running(); });
  // A load that is not a refresh shows as running whatever result the provider still holds; during
  // a refresh the earlier figures stay in place.
  if (profit.isLoading() && !profit.isRefreshing()) profitLoss = ProfitLossState::running();
  // The sales answer alone decides between page, error view and skeleton; the profit-and-loss
  // state is merely handed through to its panel.
  Node body = sales.when([&](const std::shared_ptr<const json>& answer) { return reportPage(context, answer, request, profitLoss); },
                         [&](std::exception_ptr, const std::string& message) { return errorView(context, withoutExceptionPrefix(message)); },
                         [&] { return skeleton(context); });
  return Column{
      .key = "sales-report-screen", .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {AppBar{.title = "Sales Report",
                          .leading = IconButton{.key = "sales-back", .icon = "arrow_back", .onPressed = [this] { _goBack(); }, .tooltip = "Back"},
                          .actions = {WorkspaceRefreshButton{.key = "sales-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                             .onPressed = [this]() -> async::Task<void> { return _refresh(); }}}},
                   Expanded{.child = TavrinPageScaffold{.child = std::move(body),
                                                        .onRefresh = [this]() -> async::Task<void> { return _refresh(); }}}}};
}
