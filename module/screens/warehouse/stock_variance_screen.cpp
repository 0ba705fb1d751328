// The stock variance report: every stock take completed in a period, optionally in one warehouse, as the
// server sums it up, and its PDF.
#include <chrono>

#include "async/worker.hpp"
#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/stock_take_reports_provider.hpp"
#include "screens/shared/report_export.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/warehouse/stock_take_counting.hpp"
#include "screens/warehouse/stock_take_report_documents.hpp"
#include "screens/warehouse/stock_take_report_screen.hpp"
#include "screens/warehouse/stock_take_screen.hpp"
#include "ui/controls.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "core/utils/screen_text.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// Shows what completed stock takes found against the system for a chosen period and warehouse, and
// saves the same answer as a PDF. The period, the custom range and the warehouse are the only
// inputs: start() and end() turn them into a query, and build() watches the provider for that
// query. A chip, the date picker or the dropdown changes them inside setState, which leads to a
// new build and so to a new query. The export works on a copy of the answer on screen and does not
// query again.
const ScreenRegistration<StockVarianceScreen> kStockVarianceScreen{ScreenModule::stockTakes};

using tones::kDeepRed;
using tones::kDeepGreen;
using tones::kDeepBlue;
// Limits the product cards built at once. The note under the cards spells out 50 as text, so the
// two have to change together.
constexpr std::size_t kShownProducts = 50;

// Goes through reportDay, as the completed_at of a stock take does further down, so the days in
// the period label and in the rows have the same form.
std::string stockVarianceScreenDayText(Timestamp at) { return reportDay(json(formatLocalDateTime(at)), false); }

Node section(BuildContext& context, const std::string& title) {
  return Box{.padding = EdgeInsets::only(0, 8, 0, 0),
             .child = Text{.text = title, .style = {.size = 16, .weight = 700, .color = context.theme().colors.onSurface}}};
}

// One row of the report, used for products, categories and stock takes alike. It is filled with
// designated initialisers, which C++ accepts only in the order the fields are declared, so moving
// a field breaks the places that build a card.
struct VarianceCard {
  Key key = {};
  std::string title = {};
  std::string subtitle = {};
  std::string trailing = {};
  // Left unset, no colour is given to the trailing text; the category and stock take rows rely on
  // this.
  std::optional<Color> trailingColor = {};
  // Empty for a card that leads nowhere; build() then leaves out the tappable wrapper altogether.
  std::function<void()> onTap = {};
  Node build(BuildContext& context) const {
    const auto& colors = context.theme().colors;
    Node inner = Box{.padding = EdgeInsets::symmetric(14, 10), .color = colors.surface,
                     .border = {.color = colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(10),
                     .child = Row{.gap = 12,
                                  .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                        .children = {Text{.text = title, .style = {.weight = 700}, .maxLines = 1},
                                                                                     Text{.text = subtitle, .style = {.size = 12, .color = colors.onSurfaceVariant},
                                                                                          .maxLines = 2}}}},
                                               Text{.text = trailing, .style = {.weight = 700, .color = trailingColor}}}}};
    // The key sits on the outermost node in both forms, so a card is found by the same key whether
    // or not it can be tapped.
    if (!onTap) return Box{.key = key, .child = std::move(inner)};
    return Tappable{.key = key, .onTap = onTap, .label = title, .radius = BorderRadius::all(10), .child = std::move(inner)};
  }
};

}  // namespace

// The work is posted to the loop instead of being done here, so it runs after initState has
// returned.
void StockVarianceScreen::initState() {
  // The warehouse choice needs the warehouse list; it is loaded once when nothing has loaded it yet.
  async::Loop::current().post([this, alive = lifetime()] {
    // The page may have been closed between posting and running; without this check the callback
    // would use a view that is gone.
    if (!alive.alive()) return;
    auto& notifier = read(warehousesProvider.notifier());
    // The isLoading test keeps a second request from starting beside one already under way. An
    // empty list counts as not loaded, so a business without warehouses asks again each time the
    // page opens.
    if (notifier.state().warehouses.empty() && !notifier.state().isLoading) async::spawn(notifier.loadWarehouses(), "warehouses for variances");
  });
}

// The first instant of the period, or nothing for no lower bound. Except for a custom range it is
// worked out from today's local date at each call, so an open page moves on with the day.
std::optional<Timestamp> StockVarianceScreen::start() const {
  // pick() sets the range together with "custom"; the empty case only guards against a range that
  // was never chosen.
  if (period == "custom") return customRange ? std::optional<Timestamp>(customRange->first) : std::nullopt;
  if (period == "all") return std::nullopt;
  const Date today = localDateOf(wallClockNow());
  if (period == "year") return localMidnight(Date{today.year() / std::chrono::January / 1});
  // Any key that is not handled above and is not "30" counts as 90 days, so a new period chip
  // needs its own case here.
  const int days = period == "30" ? 30 : 90;
  // Today is one of the days, hence the minus one: with "30" on 30 March the start is 29 days
  // earlier, local midnight of 1 March.
  return localMidnight(Date{std::chrono::sys_days(today) - std::chrono::days(days - 1)});
}

// Only a custom range has an upper bound. The others stay open instead of ending at the present
// moment, which would give a different query at every build.
std::optional<Timestamp> StockVarianceScreen::end() const {
  if (period == "custom" && customRange) return customRange->second;
  return std::nullopt;
}

// Used on the date button and as the PDF's subtitle. An open end is shown as today: "30" on 30
// March reads from 1 March to 30 March, while a period without a start reads "All dates".
std::string StockVarianceScreen::periodLabel() const {
  const auto first = start();
  if (!first) return "All dates";
  return stockVarianceScreenDayText(*first) + " to " + stockVarianceScreenDayText(end().value_or(wallClockNow()));
}

// Opens the range picker at the start of the last custom range, or at today when there is none.
// Days from 1 January ten years back up to today can be chosen.
async::Task<void> StockVarianceScreen::pick() {
  const auto alive = lifetime();
  const Date today = localDateOf(wallClockNow());
  DatePickerOptions options{.initial = customRange ? localDateOf(customRange->first) : today,
                            .first = Date{today.year() - std::chrono::years(10), std::chrono::January, std::chrono::day(1)},
                            .last = today,
                            .title = "Choose dates"};
  // Nothing comes back when the picker is dismissed, and the page may have closed while it was
  // open; either way the current period stays as it was.
  const std::optional<DateRange> range = co_await showDateRangePicker(context(), options);
  if (!alive.alive() || !range) co_return;
  setState([&] {
    // The range and the period change in one setState, so no build sees "custom" without its
    // dates.
    customRange = std::pair{localMidnight(range->start), localMidnight(range->end)};
    period = "custom";
  });
}

// Builds the PDF on a worker and then hands it to the save helper. The answer is taken by value
// because the coroutine outlives the press that started it, and the page may meanwhile load
// another answer.
async::Task<void> StockVarianceScreen::exportPdf(json answer) {
  const auto alive = lifetime();
  // The scope, the business name and the period label are all read before the first suspension, so
  // the document describes what was on screen at the press even if the user changes the period
  // while it is being built.
  const BusinessScope scope = BusinessScope::capture();
  std::string business = currentBusinessName(container());
  std::string subtitle = periodLabel();
  auto worker = std::make_shared<async::Worker>("stock variance report");
  std::optional<std::string> failure;
  try {
    // Captures copies, so the worker shares no data with the view or with this coroutine.
    auto build = [answer, business, subtitle] { return buildVarianceReportPdf(answer, business, subtitle); };
    async::Task<std::string> building = worker->run(std::move(build));
    std::optional<std::string> bytes = co_await reports::builtUnderScope(scope, std::move(building));
    std::string name = "stock-variance-report.pdf";
    // Without bytes the export ends quietly: no file and no message. Saving does not depend on the
    // page still being open.
    if (bytes) co_await FileSaveHelper::savePdf(std::move(*bytes), std::move(name));
  } catch (const std::exception& error) {
    // The text is only kept here, since co_await is not allowed in a handler and the message below
    // needs the lifetime check first.
    failure = failureText(error);
  }
  // Showing the message needs the view's context, so a failure after the page has closed is
  // dropped.
  if (alive.alive() && failure) AppSnackBar::showError(context(), "Could not export: " + *failure);
}

Node StockVarianceScreen::build(BuildContext& context) {
  const auto& colors = context.theme().colors;
  // Made afresh at every build. Its dates are fixed midnights or empty, so builds on the same day
  // with the same choices ask for the same query.
  const StockVarianceQuery query{.start = start(), .end = end(), .warehouseId = warehouseId};
  const auto& loaded = watch(stockVariancesProvider(query));
  // Watched, not read, so the dropdown appears once the load started in initState brings the
  // warehouses in.
  const auto& warehouses = watch(warehousesProvider).warehouses;

  Nodes choices;
  // The keys are the values start() compares with; renaming one here alone would send it to the 90
  // day case.
  const std::pair<const char*, const char*> periods[] = {{"30", "30 days"}, {"90", "3 months"}, {"year", "This year"}, {"all", "All dates"}};
  for (const auto& [key, label] : periods) {
    const std::string value = key;
    // Leaves customRange in place, so the picker opens at those dates again later. No chip is
    // selected while the period is "custom".
    choices.push_back(TavrinSelectableFilterChip{.key = "stock-variance-period-" + value, .label = label, .selected = period == value,
                                                 .onSelected = [this, value] { setState([&] { period = value; }); }});
  }
  choices.push_back(Button{.key = "stock-variance-pick", .label = period == "custom" ? periodLabel() : std::string("Choose dates"),
                           .icon = "calendar_today", .variant = ButtonVariant::outlined,
                           .onPressed = [this] { spawnFor(*this, pick(), "variance dates"); }});
  // With one warehouse or none there is nothing to choose, so the dropdown is left out.
  if (warehouses.size() > 1) {
    // The option without a value stands for no warehouse filter, and matches an empty warehouseId
    // in the query.
    std::vector<DropdownOption> options{{.value = std::nullopt, .label = "All warehouses"}};
    for (const auto& warehouse : warehouses) {
      options.push_back({.value = std::to_string(warehouse.id), .label = warehouse.name});
    }
    choices.push_back(SizedBox{.width = 220,
                               .child = Dropdown{.key = "stock-variance-warehouse",
                                                 .value = warehouseId ? std::optional<std::string>(std::to_string(*warehouseId)) : std::nullopt,
                                                 .options = std::move(options),
                                                 .onChanged = [this](const std::optional<std::string>& value) {
                                                   // The options' values are made with std::to_string
                                                   // from warehouse ids, so std::stoll can parse
                                                   // whatever is chosen.
                                                   setState([&] { warehouseId = value ? std::optional<std::int64_t>(std::stoll(*value)) : std::nullopt; });
                                                 },
                                                 .hint = "All warehouses"}});
  }

  // One branch each for an answer, a failure and loading. The period and warehouse controls lie
  // outside it, so they stay usable in all three.
  Node findings = loaded.when(
      [&](const json& answer) -> Node {
        const json summary = reportSummary(answer);
        // With no completed stock take the figures would have nothing behind them, so one sentence
        // replaces the whole report.
        if (reportNumber(reportField(summary, "counts")) == 0) {
          return Box{.padding = EdgeInsets::all(32),
                     .child = Center{.child = Text{.key = "stock-variance-none", .text = "No stock takes were completed in this period."}}};
        }
        const auto count = [&summary](const char* key, std::string_view noun) {
          return countText(reportNumber(reportField(summary, key)), noun);
        };
        // Only a net below zero turns the card red; an exact balance is blue, like a surplus.
        const bool loss = reportNumber(reportField(summary, "net_value")) < 0;
        std::string accuracy = reportText(reportField(summary, "accuracy_percent"));
        if (accuracy.empty()) accuracy = "-";
        // The minus and plus of shortages and surpluses are put in front here, while the net
        // difference gets its sign from reportSigned.
        Nodes rows{TavrinStatsGrid{.key = "stock-variance-figures",
                                   .cards = {{.label = "Shortages", .value = "-" + reportMoney(reportField(summary, "shortage_value")),
                                              .icon = "trending_down", .color = kDeepRed, .caption = count("short", "line") + " short"},
                                             {.label = "Surpluses", .value = "+" + reportMoney(reportField(summary, "surplus_value")),
                                              .icon = "trending_up", .color = kDeepGreen, .caption = count("over", "line") + " over"},
                                             {.label = "Net difference", .value = reportSigned(reportField(summary, "net_value"), true),
                                              .icon = "balance", .color = loss ? kDeepRed : kDeepBlue, .caption = count("counts", "stock take")},
                                             {.label = "Accuracy", .value = accuracy + "%", .icon = "verified", .color = kDeepBlue,
                                              .caption = count("lines", "line") + " counted"}},
                                   .wideColumns = 4,
                                   .mediumColumns = 4}};
        // The type is tested first because get<bool> throws on anything but a boolean; a missing
        // or null field then simply shows no note.
        if (const json& estimated = reportField(summary, "cost_estimated"); estimated.is_boolean() && estimated.get<bool>()) {
          rows.push_back(Text{.text = "Some older counts did not keep their costs, so their values use the cost today.",
                              .style = {.size = 12, .color = colors.onSurfaceVariant}});
        }
        rows.push_back(section(context, "What is going missing"));
        const std::vector<json> products = reportRows(answer, "products");
        // Stock takes exist at this point, so an empty product list is presented as a full match
        // and not as missing data.
        if (products.empty()) {
          rows.push_back(Text{.text = "Every count in this period matched the system."});
        } else {
          // Captures nothing and is copied into the filters below, which are still called after
          // this build has returned.
          auto net = [](const json& p) { return reportNumber(reportField(p, "net_value")); };
          rows.push_back(FilteredList<json>{
              .key = "stock-variance-products",
              .items = products,
              .searchTexts = [](const json& p) {
                return ListSearchValues{reportText(reportField(p, "name")), reportText(reportField(p, "sku")), reportText(reportField(p, "category"))};
              },
              .builder = [](BuildContext&, const std::vector<json>& shown) -> Node {
                Nodes cards;
                // The limit applies to what search and filters have left, so a product beyond the
                // first 50 can still be reached by searching. With 120 matches, 50 cards are
                // followed by the note naming 120.
                for (std::size_t i = 0; i < shown.size() && i < kShownProducts; ++i) {
                  const json& p = shown[i];
                  std::string subtitle;
                  // The separator is added only along with a category, so a product without one
                  // starts directly with "short in".
                  if (const std::string c = reportText(reportField(p, "category")); !c.empty()) subtitle = c + " · ";
                  subtitle += "short in " + reportText(reportField(p, "short_times")) + " of " + countText(reportNumber(reportField(p, "counts")), "count") +
                              " · net " + reportSigned(reportField(p, "net_quantity"));
                  // Zero counts as a gain for the colour, whereas the filters below are strict: a
                  // product with a net of exactly zero is in neither "Net loss" nor "Net gain".
                  const bool gain = reportNumber(reportField(p, "net_value")) >= 0;
                  cards.push_back(VarianceCard{.title = reportText(reportField(p, "name")), .subtitle = std::move(subtitle),
                                               .trailing = reportSigned(reportField(p, "net_value"), true), .trailingColor = gain ? kDeepGreen : kDeepRed});
                }
                if (shown.size() > kShownProducts) {
                  cards.push_back(Center{.child = Text{.key = "stock-variance-more",
                                                       .text = "Showing the first 50 of " + std::to_string(shown.size()) +
                                                               ". Search, or save the PDF for all."}});
                }
                return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                              .children = std::move(cards)};
              },
              .searchHint = "Find a product",
              .filters = {{.label = "Short again and again", .test = [](const json& p) { return reportNumber(reportField(p, "short_times")) > 1; }},
                          {.label = "Net loss", .test = [net](const json& p) { return net(p) < 0; }},
                          {.label = "Net gain", .test = [net](const json& p) { return net(p) > 0; }}},
              .horizontalPadding = 0,
              .shrinkWrap = true});
        }
        const std::vector<json> categories = reportRows(answer, "categories");
        // A single category would be no breakdown, so the section needs at least two.
        if (categories.size() >= 2) {
          rows.push_back(section(context, "By category"));
          for (const auto& c : categories) {
            rows.push_back(VarianceCard{.title = reportText(reportField(c, "name")),
                                        .subtitle = "-" + reportMoney(reportField(c, "shortage_value")) + " short, +" +
                                                    reportMoney(reportField(c, "surplus_value")) + " over",
                                        .trailing = reportSigned(reportField(c, "net_value"), true)});
          }
        }
        rows.push_back(section(context, "Stock takes in this period"));
        for (const auto& take : reportRows(answer, "takes")) {
          // Taken out as a number because both the key and the tap need it; the tap captures it by
          // value, since the row it came from is gone by then.
          const std::int64_t id = reportCount(reportField(take, "id"));
          rows.push_back(VarianceCard{.key = "stock-variance-take-" + std::to_string(id),
                                      .title = reportText(reportField(take, "take_number")),
                                      .subtitle = reportText(reportField(take, "warehouse_name")) + " · " +
                                                  reportDay(reportField(take, "completed_at"), false) + " · " +
                                                  countText(reportNumber(reportField(take, "short")), "line") + " short, " + reportText(reportField(take, "over")) + " over",
                                      .trailing = reportSigned(reportField(take, "net_value"), true),
                                      .onTap = [this, id] { pushFromPage(this->context(), stockTakeReportRoute(id)); }});
        }
        return Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = std::move(rows)};
      },
      [&](std::exception_ptr error, const std::string& message) -> Node {
        return Box{.padding = EdgeInsets::all(32),
                   .child = Center{.child = Text{.key = "stock-variance-error", .text = loadFailureText("the stock variance", error, message), .align = TextAlign::center}}};
      },
      []() -> Node { return SizedBox{.height = 300, .child = SkeletonList{.count = 6}}; });

  Nodes actions;
  // The PDF button appears only with an answer and no error, so a failed load cannot be exported,
  // even if an earlier answer is still held.
  if (const json* answer = loaded.valueOrNull(); answer && !loaded.hasError()) {
    // The pointer leads into the provider's state, which can change before the button is pressed;
    // the copy keeps the export equal to the figures shown.
    const json copy = *answer;
    actions.push_back(IconButton{.key = "stock-variance-pdf", .icon = "picture_as_pdf",
                                 .onPressed = [this, copy] { spawnFor(*this, exportPdf(copy), "variance report PDF"); }, .tooltip = "Save as PDF"});
  }
  return SnackBarHost{
      .child = Box{.key = "stock-variance",
                   .color = colors.background,
                   .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {AppBar{.title = "Stock variance report",
                                                       .leading = IconButton{.key = "stock-variance-back", .icon = "arrow_back",
                                                                             .onPressed = [this] { closePage(this->context()); }, .tooltip = "Back"},
                                                       .actions = std::move(actions)},
                                                Expanded{.child = Scroll{.child = Box{.padding = EdgeInsets::all(16),
                                                                                      .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                      .mainAxisSize = MainAxisSize::min,
                                                                                                      .children = {Wrap{.spacing = 8, .runSpacing = 8,
                                                                                                                        .crossAxisAlignment = CrossAxisAlignment::center,
                                                                                                                        .children = std::move(choices)},
                                                                                                                   std::move(findings)}}}}}}}}};
}
