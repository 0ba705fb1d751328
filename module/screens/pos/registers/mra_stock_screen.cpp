/*
 * Shows the stock reports sent to MRA and, on two further tabs, the stock MRA holds beside the
 * business's own. The reports tab watches providers chosen by `filter_`, and a retry invalidates
 * them so that they are read again. The stock tabs keep their own lines in a StockTab, which _load
 * fills page by page after stockTab starts the first load. The coroutines take a lifetime token
 * before they first suspend and test it after an await, because the screen may be gone when they
 * resume.
 */
#include "screens/pos/registers/mra_stock_screen.hpp"

#include <cmath>

#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/write_outcome.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/local_time.hpp"
#include "providers/auth_provider.hpp"
#include "providers/mra_stock_providers.hpp"
#include "screens/pos/registers/register_ui.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/overlay.hpp"

using namespace register_ui;

namespace {

// Nothing refers to this constant by name: it is here for what its constructor does when the
// program starts.
const ScreenRegistration<MraStockScreen> kMraStockScreen{ScreenModule::registers};

// Amber is the remainder: a report neither refused nor accepted is still waiting to be sent. The
// card uses the colour for both its icon and its badge.
ui::Color statusColor(const MraStockReport& report) {
  if (report.isFailed()) return kRed;
  if (report.isSent()) return kGreen;
  return kAmber;
}

// An operation not listed here falls back to the general stock icon, so a new kind of report still
// gets a card.
std::string operationIcon(const std::string& operation) {
  if (operation == "transfer") return "swap_horiz";
  if (operation == "adjustment") return "tune";
  if (operation == "conversion") return "precision_manufacturing";
  if (operation == "informal_purchase") return "local_shipping";
  return "inventory_2";
}

// "7 Mar 2025, 14:05" and "14:05" in local time.
std::string dayAndTime(Timestamp instant) {
  const std::string local = formatLocalDateTime(instant);  // 2025-03-07T14:05:09.000
  // The positions cut out below need 16 characters, up to the minutes. A shorter text is returned
  // as it is, since substr past the end and stoi on a text without digits would throw.
  if (local.size() < 16) return local;
  // stoi drops the leading zero, so "03" gives 3. The month names are counted from 0, hence the
  // month - 1 below: 3 asks for index 2, "Mar".
  const int month = std::stoi(local.substr(5, 2));
  const int day = std::stoi(local.substr(8, 2));
  return std::to_string(day) + " " + monthAbbreviation(month - 1) + " " + local.substr(0, 4) + ", " + local.substr(11, 5);
}
std::string clockOf(Timestamp instant) {
  const std::string local = formatLocalDateTime(instant);
  return local.size() < 16 ? local : local.substr(11, 5);
}

// A unit of nothing but spaces counts as none, so the quantity does not end in stray blanks.
std::string withUnit(const std::string& quantity, const std::string& unit) {
  return trimView(unit).empty() ? quantity : quantity + " " + unit;
}

}  // namespace

// Nothing is loaded here. The reports come from providers that the build watches, and a stock tab
// starts its first load when it is first shown.
void MraStockScreen::initState() {}

// Takes the first name that is not blank: the business name, then the tenant's name. The last
// resort is worded to fit the sentences it is put into, such as "not found in your business".
std::string MraStockScreen::_businessName() {
  const AuthState& auth = read(authProvider);
  if (auth.currentTenant) {
    if (!trimView(auth.currentTenant->businessName).empty()) return trimText(auth.currentTenant->businessName);
    if (!trimView(auth.currentTenant->name).empty()) return trimText(auth.currentTenant->name);
  }
  return "your business";
}

// Marks the summary and the reports of the current filter as out of date, and returns without
// waiting for the new reads. The co_return is what makes this a coroutine, so callers can await
// it.
async::Task<void> MraStockScreen::_refresh() {
  invalidate(mraStockReportsProvider(filter_));
  invalidate(mraStockSummaryProvider);
  co_return;
}

// Sends one report again. Its id stays in `retrying_` from before the request until the end, which
// keeps the button of that card disabled and shows it as loading, while other reports can be
// retried at the same time.
async::Task<void> MraStockScreen::_retry(std::int64_t reportId) {
  const auto alive = lifetime();
  setState([&] { retrying_.insert(reportId); });
  auto repository = read(mraStockRepositoryProvider);
  // A co_await is not allowed inside a catch block, so the handler just records what went wrong,
  // and the message and the reload follow after it.
  std::optional<std::string> failure;
  bool stale = false;
  try {
    const MraStockReport report = co_await repository->retry(reportId);
    if (!alive.alive()) co_return;
    // A call that returns normally is not yet a success: the report may be accepted, refused again
    // with a new error, or still waiting because MRA was not reached.
    if (report.isSent()) {
      AppSnackBar::showSuccess(context(), "MRA accepted it");
    } else if (report.isFailed()) {
      AppSnackBar::showError(context(), "Still refused: " + report.error);
    } else {
      AppSnackBar::showInfo(context(), "MRA could not be reached - it will be sent automatically");
    }
    co_await _refresh();
  } catch (const std::exception& error) {
    failure = writeFailureText(error);
    // Has to be worked out inside the handler, since std::current_exception gives nothing once the
    // block has been left.
    stale = failureLeavesPageStale(std::current_exception());
  }
  if (!alive.alive()) co_return;
  if (failure) {
    AppSnackBar::showError(context(), *failure);
    // The reports read again show what the server holds, should the retry have been sent or the report have
    // moved on meanwhile.
    if (stale) co_await _refresh();
    // _refresh was awaited just above, so the screen is tested once more before setState touches
    // it.
    if (!alive.alive()) co_return;
  }
  setState([&] { retrying_.erase(reportId); });
}

// Reads the next page of one stock tab and appends it. With `reset` the lines are dropped first
// and reading begins again at page 1.
async::Task<void> MraStockScreen::_load(bool rawMaterials, bool reset) {
  const auto alive = lifetime();
  StockTab& tab = tabOf(rawMaterials);
  // One load at a time for each tab. Without this, two quick taps on the button would both ask for
  // the same next page and its lines would appear twice.
  if (tab.loading) co_return;
  setState([&] {
    // Set before the request and left set if it fails, so that stockTab does not start the load
    // again on every later build.
    tab.started = true;
    tab.loading = true;
    tab.error.reset();
    if (reset) {
      tab.lines.clear();
      tab.page = 0;
      tab.more = true;
    }
  });
  auto repository = read(mraStockRepositoryProvider);
  // The page of the last successful read plus one: a reset put it at 0, so the first request is
  // for page 1.
  const std::int64_t next = tab.page + 1;
  std::optional<MraStockPage> page;
  std::optional<std::string> failure;
  try {
    if (rawMaterials) {
      page = co_await repository->rawMaterials(next);
    } else {
      page = co_await repository->inventory(next);
    }
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  StockTab& now = tabOf(rawMaterials);
  setState([&] {
    // A failed read leaves lines, page and total as they were, so the next attempt asks for the
    // same page again.
    if (page) {
      for (auto& line : page->lines) now.lines.push_back(std::move(line));
      now.page = page->page;
      now.total = page->total;
      // More remains while the pages read cover less than the total: with 50 a page and 120 in
      // all, page 2 covers 100 and leaves more, while page 3 covers 150 and ends it.
      now.more = page->page * page->pageSize < page->total;
    }
    if (failure) now.error = failure;
    // Cleared on success and on failure alike, since the test at the top would otherwise turn away
    // every later load of this tab.
    now.loading = false;
  });
}

ui::Node MraStockScreen::reportCard(ui::BuildContext& context, const MraStockReport& report) {
  using namespace ui;
  const Theme& theme = context.theme();
  const Color tone = statusColor(report);
  // The parts that apply are collected first and then joined, so no separator is left over when
  // one is absent, as in "7 Mar 2025, 14:05 · 3 attempts". A single attempt is not mentioned, and
  // the next try is given just for a waiting report.
  std::vector<std::string> parts;
  if (report.createdAt) parts.push_back(dayAndTime(*report.createdAt));
  if (report.attempts > 1) parts.push_back(std::to_string(report.attempts) + " attempts");
  if (!report.isSent() && !report.isFailed() && report.nextAttemptAt) parts.push_back("next try " + clockOf(*report.nextAttemptAt));
  std::string meta;
  for (const auto& part : parts) meta += (meta.empty() ? "" : " · ") + part;
  Nodes lines{Row{.gap = 8,
                  .children = {Expanded{.child = Text{.text = report.operationDisplay, .style = {.weight = 700}, .maxLines = 1}},
                               statusBadge(report.statusDisplay, tone)}},
              Text{.text = report.summary, .style = {.size = 13}}};
  if (!meta.empty()) lines.push_back(Text{.text = meta, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  // An accepted report hides any error text it still carries. Red marks a refusal, and amber a
  // problem with a report that is still to be sent.
  if (!report.error.empty() && !report.isSent()) {
    lines.push_back(Text{.key = "report-error-" + std::to_string(report.id), .text = report.error,
                         .style = {.size = 12, .color = report.isFailed() ? kRed : kAmber}});
  }
  Nodes row{Icon{.name = operationIcon(report.operation), .size = 26, .color = tone},
            Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}};
  // A refused and a waiting report share the same action and differ in the label. An accepted one
  // has nothing left to send.
  if (!report.isSent()) {
    const bool busy = retrying_.count(report.id) > 0;
    // The button's closure takes this copy and not the report, which is a reference that may be
    // gone by the time of the tap.
    const std::int64_t id = report.id;
    row.push_back(Button{.key = "report-retry-" + std::to_string(id), .label = report.isFailed() ? "Retry" : "Send now",
                         .icon = "refresh", .variant = ButtonVariant::outlined,
                         .onPressed = [this, id] { ui::spawnFor(*this, _retry(id), "retrying a stock report"); },
                         .enabled = !busy, .loading = busy});
  }
  return Box{.key = "report-" + std::to_string(report.id),
             .padding = EdgeInsets::all(14),
             .color = theme.colors.surface,
             .border = {theme.dividerColor, 1},
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)}};
}

// The filter is part of the provider watched here, so choosing a chip makes the next build watch
// the list of that status.
ui::Node MraStockScreen::reportsTab(ui::BuildContext& context) {
  using namespace ui;
  const auto& summary = watch(mraStockSummaryProvider);
  const auto& reports = watch(mraStockReportsProvider(filter_));
  // Null until the summary has a value. The chips then show without counts and the list does not
  // wait for them.
  const MraStockSummary* counts = summary.valueOrNull();
  struct FilterChip {
    const char* label;
    const char* status;
    std::optional<int> count;
  };
  const std::vector<FilterChip> filters{
      {"All", "", std::nullopt},
      {"Refused", "failed", counts && counts->refused ? std::optional<int>(static_cast<int>(counts->refused)) : std::nullopt},
      {"Waiting", "pending", counts && counts->waiting ? std::optional<int>(static_cast<int>(counts->waiting)) : std::nullopt},
      {"Accepted", "sent", std::nullopt}};
  Nodes chips;
  for (const auto& chip : filters) {
    const std::string status = chip.status;
    chips.push_back(TavrinSelectableFilterChip{.key = std::string("report-filter-") + chip.label, .label = chip.label,
                                               .selected = filter_ == status,
                                               .onSelected = [this, status] { setState([&] { filter_ = status; }); },
                                               .count = chip.count});
  }
  Nodes items{Text{.text = "MRA is told automatically when stock moves between your EIS warehouse and your sites, when it is adjusted or "
                           "counted, when products are made or packed, and when goods come from an informal supplier. Sales are reported "
                           "on the receipts.",
                   .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}},
              TavrinHorizontalScroller{.children = std::move(chips)}};
  // The spinner and the error row need the absence of a value, so a list already read stays on
  // screen during a reload and after a reload that failed.
  if (reports.isLoading() && !reports.hasValue()) {
    items.push_back(Center{.child = CircularProgress{}});
  } else if (reports.hasError() && !reports.hasValue()) {
    items.push_back(Row{.gap = 8, .children = {Icon{.name = "error_outline", .color = kRed},
                                               Expanded{.child = Text{.key = "reports-error", .text = withoutExceptionPrefix(reports.errorMessage())}}}});
  } else if (const auto* list = reports.valueOrNull(); !list || list->empty()) {
    items.push_back(Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                           .children = {Icon{.name = "inventory_2", .size = 40, .color = kGrey},
                                        Text{.key = "reports-empty", .text = filter_ == "failed" ? "Nothing refused by MRA." : "No stock reports yet."}}});
  } else {
    for (const auto& report : mra_stock::sortedForDisplay(*list)) items.push_back(reportCard(context, report));
  }
  return WorkspaceRefreshIndicator{
      .onRefresh = [this]() -> async::Task<void> { co_await _refresh(); },
      .child = Scroll{.padding = EdgeInsets::all(16),
                      .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(items)}}};
}

// Sets the quantity at MRA on the right against the business's own in the subtitle, as in "Shop:
// 12 kg". A line without a business quantity reads "not found in" instead, and the barcode goes in
// front when there is one.
ui::Node MraStockScreen::lineTile(ui::BuildContext& context, const MraStockLine& line, const std::string& business) {
  using namespace ui;
  std::string subtitle = line.barcode;
  const std::string holding = line.businessQuantity
                                  ? business + ": " + withUnit(mra_stock::quantityText(*line.businessQuantity), line.unit)
                                  : "not found in " + business;
  subtitle += (subtitle.empty() ? "" : " · ") + holding;
  Nodes right{Text{.text = "MRA " + withUnit(mra_stock::quantityText(line.mraQuantity), line.unit), .style = {.weight = 700}, .align = TextAlign::end}};
  // The test of businessQuantity also guards the dereference below. With 12 at the business and 10
  // at MRA the text is "2 more at Shop". With 7 the difference is -3, and fabs turns it into "3
  // less at Shop".
  if (line.differs() && line.businessQuantity) {
    const double difference = *line.businessQuantity - line.mraQuantity;
    right.push_back(Text{.text = difference > 0 ? mra_stock::quantityText(difference) + " more at " + business
                                                : mra_stock::quantityText(std::fabs(difference)) + " less at " + business,
                         .style = {.size = 12, .color = kAmber}, .align = TextAlign::end});
  }
  return Box{.padding = EdgeInsets::symmetric(14, 10),
             .color = context.theme().colors.surface,
             .border = {context.theme().dividerColor, 1},
             .radius = BorderRadius::all(10),
             .child = Row{.gap = 12,
                          .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Text{.text = line.name.empty() ? line.barcode : line.name,
                                                                                  .style = {.weight = 600}},
                                                                             Text{.text = subtitle, .style = {.size = 12,
                                                                                                              .color = context.theme().colors.onSurfaceVariant}}}}},
                                       Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                                              .children = std::move(right)}}}};
}

ui::Node MraStockScreen::stockTab(ui::BuildContext& context, StockTab& tab) {
  using namespace ui;
  const std::string business = _businessName();
  const bool raw = tab.rawMaterials;
  // The first load is posted to the loop because _load calls setState at once, which must not
  // happen in the middle of a build. The token is tested when the posted call runs, as the screen
  // may have closed by then. If another build posts again before that, _load turns the second call
  // away while the first is loading.
  if (!tab.started) {
    async::Loop::current().post([this, raw, alive = lifetime()] {
      if (alive.alive()) ui::spawnFor(*this, _load(raw, true), "loading the authority's stock");
    });
  }
  Nodes items{Text{.text = raw ? "Raw materials as MRA holds them, beside " + business + "'s stock."
                               : "Your stock as MRA holds it, beside " + business + "'s stock in all its warehouses.",
                   .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}}};
  // Counted over the lines read so far, so both numbers can grow as further pages are loaded.
  int differ = 0, missing = 0;
  for (const auto& line : tab.lines) {
    differ += line.differs() ? 1 : 0;
    missing += line.notFound() ? 1 : 0;
  }
  if (differ > 0) {
    items.push_back(card(context, "compare_arrows", std::to_string(differ) + " differ from MRA",
                         {Text{.text = "MRA and " + business + " hold different amounts - for example stock adjusted, received or moved "
                                                               "before it was reported to MRA. Check these."}},
                         "stock-differ"));
  }
  if (missing > 0) {
    items.push_back(card(context, "help_outline", std::to_string(missing) + " not found in " + business,
                         {Text{.text = "No product has this MRA code or barcode. Add the code to the product so the two can be matched."}},
                         "stock-missing"));
  }
  // The error goes above the lines, which stay listed below it. It also takes the place of the
  // empty notice, since a failed read says nothing about what MRA holds.
  if (tab.error) {
    items.push_back(Row{.gap = 8, .children = {Icon{.name = "cloud_off", .color = kGrey},
                                               Expanded{.child = Text{.key = "stock-error", .text = *tab.error}}}});
  } else if (tab.lines.empty() && !tab.loading) {
    items.push_back(Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                           .children = {Icon{.name = "inventory_2", .size = 40, .color = kGrey},
                                        Text{.key = "stock-empty", .text = "MRA shows no stock here yet."}}});
  }
  for (const auto& line : tab.lines) items.push_back(lineTile(context, line, business));
  // The button needs lines on screen, and its label counts them against the total, as in "Load
  // more (50 of 120)". After a first load that failed, pulling to refresh starts again from page
  // 1.
  if (tab.loading) {
    items.push_back(Center{.child = CircularProgress{}});
  } else if (tab.more && !tab.lines.empty()) {
    items.push_back(Center{.child = Button{.key = "stock-load-more",
                                           .label = "Load more (" + std::to_string(tab.lines.size()) + " of " + std::to_string(tab.total) + ")",
                                           .variant = ButtonVariant::outlined,
                                           .onPressed = [this, raw] { ui::spawnFor(*this, _load(raw, false), "loading more stock"); }}});
  }
  return WorkspaceRefreshIndicator{
      .onRefresh = [this, raw]() -> async::Task<void> { co_await _load(raw, true); },
      .child = Scroll{.padding = EdgeInsets::all(16),
                      .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(items)}}};
}

// Tab 0 is the reports. The other two share stockTab: index 1 passes false to tabOf for the
// warehouse, and index 2 passes true for the raw materials. Changing tabs sets nothing but `tab_`,
// so lines already loaded are still there on return.
ui::Node MraStockScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  Node body = tab_ == 0 ? reportsTab(context) : stockTab(context, tabOf(tab_ == 2));
  return SnackBarHost{.child = Box{
                          .color = theme.colors.background,
                          .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                          .children = {Box{.padding = EdgeInsets::only(16, 16, 16, 8),
                                                           .child = Text{.text = "MRA EIS stock", .style = {.size = 22, .weight = 700}}},
                                                       Box{.padding = EdgeInsets::symmetric(16, 0),
                                                           .child = TavrinTabs{.key = "mra-stock-tabs", .selectedIndex = tab_,
                                                                               .onChanged = [this](int i) { setState([&] { tab_ = i; }); },
                                                                               .tabs = {"Reports to MRA", "EIS warehouse", "Raw materials"},
                                                                               .framed = false}},
                                                       Expanded{.child = std::move(body)}}}}};
}
