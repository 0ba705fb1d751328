/*
 * Builds a restaurant dashboard page from fixed sample data, with no clock, file or network read,
 * so the same state gives the same page on each build. DemoDashboard first makes the dates,
 * series, chips and table rows, then hands them to the page components as one tree. Two values
 * outlast a build, the selected tab and the selected chip. A tap on either goes through setState,
 * which stores the new value so that the next build marks it as selected. The anonymous namespace
 * keeps the types local, and demoDashboard is the way in.
 */
#include "demo_dashboard.hpp"

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/components/trend_charts.hpp"
#include "screens/staff/components/hr_ui.hpp"

namespace {

using namespace std::chrono;

// The defaults select the first tab and the first chip. chip holds a key such as "open", not the
// label "Open now", and has to equal one of the keys listed in build, or no chip is marked.
struct DemoState {
  int tab = 0;
  std::string chip = "all";
};

class DemoDashboard final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    const year_month_day today = 2026y / March / 14d;
    std::vector<year_month_day> days14;
    // Counts down so that the dates run oldest first: i = 13 gives 1 March and i = 0 gives 14
    // March. The subtraction goes through sys_days because year_month_day has no arithmetic in
    // days.
    for (int i = 13; i >= 0; --i) days14.push_back(year_month_day{sys_days{today} - days{i}});
    const DayLabels labels = dayLabels(days14, today);
    std::vector<double> cash, card, occupancy;
    // One value per date, in the same order as days14, so index i means the same day in the labels
    // and in the three series. The waves stay in a believable range: card between 17000 and 35000,
    // occupancy between 25 and 85 percent.
    for (int i = 0; i < 14; ++i) {
      cash.push_back(42000 + 18000 * std::sin(i * 0.7) + 1500 * i);
      card.push_back(26000 + 9000 * std::cos(i * 0.5));
      occupancy.push_back(55 + 30 * std::sin(i * 0.45));
    }
    // Rounds to whole units and adds no thousands separator, so 9875 becomes "MK 9875". It
    // captures nothing, so the charts and the ranked bars can take copies of it.
    auto money = [](double v) { return "MK " + fmt::format("{:.0f}", v); };
    ui::Nodes chips;
    for (const auto& [value, label, count] : std::vector<std::tuple<std::string, std::string, int>>{
             {"all", "All outlets", 6}, {"open", "Open now", 4}, {"late", "Late orders", 2}, {"closed", "Closed", 0}}) {
      // The callback runs long after this loop has ended, so it holds its own copy of value. A
      // reference would point into the temporary list, which is gone by then.
      chips.push_back(TavrinSelectableFilterChip{.label = label, .selected = state_.chip == value,
                                                 .onSelected = [this, value] { setState([&] { state_.chip = value; }); }, .count = count});
    }
    std::vector<ui::DataColumn> columns{{.label = "ORDER", .width = 110}, {.label = "CUSTOMER", .flex = 2}, {.label = "TABLE", .width = 90},
                                        {.label = "STATUS", .width = 130}, {.label = "TOTAL", .width = 130, .numeric = true}};
    std::vector<AppDetailRow> rows;
    const std::vector<std::string> names{"Chikondi Banda", "Tadala Phiri", "Kondwani Mwale", "Grace Chirwa", "Mphatso Gondwe",
                                         "Thoko Nkhoma", "Yamikani Zulu", "Pemphero Kamanga"};
    const std::vector<std::string> statuses{"paid", "pending", "paid", "cancelled", "approved", "pending", "paid", "paid"};
    for (int r = 0; r < 40; ++r) {
      // Cells follow the order of columns, so a change to one needs the same change in the other.
      // The modulo terms make 40 rows from short lists: r = 10 gives #10250, Kondwani Mwale, T11,
      // paid and 8500 + 1375 * 1 = MK 9875. Names and statuses both repeat after 8 rows, so a
      // customer keeps one status.
      rows.push_back(appDetailRow({ui::Text{.text = fmt::format("#{}", 10240 + r)}, ui::Text{.text = names[r % 8]},
                                   ui::Text{.text = fmt::format("T{}", 1 + r % 12)},
                                   ui::Align{.alignment = ui::alignment::centerLeft, .child = StatusPill{.status = statuses[r % 8]}},
                                   ui::Text{.text = money(8500 + 1375 * (r % 9))}},
                                  [] {}));
    }
    // Captures by copy because the builder is stored in the tree and may run after build has
    // returned and its locals are gone.
    ui::Node charts = ui::LayoutBuilder{.builder = [=](ui::BuildContext&, const ui::Constraints& c) -> ui::Node {
      ui::Node bars = TavrinSectionCard{.child = PeriodBarChart{.labels = labels.labels, .tooltipTitles = labels.tooltips,
                                                                .series = {cash, card}, .seriesNames = {"Cash", "Card"},
                                                                .formatValue = money, .formatAxis = chartAxisMoney, .height = 230,
                                                                .highlightIndex = labels.today},
                                        .title = "Takings", .subtitle = "Last 14 days, cash and card stacked", .icon = "bar_chart"};
      ui::Node line = TavrinSectionCard{.child = RateLineChart{.labels = labels.labels, .tooltipTitles = labels.tooltips,
                                                               .values = occupancy,
                                                               .formatValue = [](double v) { return fmt::format("{:.0f}%", v); }},
                                        .title = "Occupancy", .subtitle = "Share of tables seated", .icon = "show_chart"};
      // Tests the width offered to this spot, not that of the window. Below 900 the charts stack;
      // from exactly 900 they stand side by side, sharing the width 3 to 2.
      if (c.maxWidth < 900) return ui::Column{.gap = 16, .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                              .mainAxisSize = ui::MainAxisSize::min, .children = {bars, line}};
      return ui::Row{.gap = 16, .crossAxisAlignment = ui::CrossAxisAlignment::start,
                     .children = {ui::Expanded{.flex = 3, .child = bars}, ui::Expanded{.flex = 2, .child = line}}};
    }};
    // The table sits in a box of fixed height, so the number of rows does not change the height of
    // the page. rows is moved into the table and must not be read after that. The pager's figures
    // agree with one another: 172 orders at 20 a page fill 8 pages and leave 12 for the ninth.
    return TavrinPageScaffold{
        .child = ui::Column{
            .gap = 16,
            .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
            .mainAxisSize = ui::MainAxisSize::min,
            .children = {
                TavrinPageHeader{.icon = "restaurant", .title = "Restaurant dashboard",
                                 .subtitle = "Covers, takings and the kitchen across every outlet, updated as orders close.",
                                 .eyebrow = "Operations",
                                 .actions = {PageActionButton{.icon = "download", .label = "Export", .onPressed = [] {}},
                                             ui::Button{.label = "New order", .icon = "add", .onPressed = [] {}}}},
                TavrinTabs{.selectedIndex = state_.tab,
                           .onChanged = [this](int i) { setState([&] { state_.tab = i; }); },
                           .items = {{.label = "Overview", .icon = "space_dashboard", .description = "Today at a glance"},
                                     {.label = "Orders", .icon = "receipt_long", .description = "Open and closed checks"},
                                     {.label = "Kitchen", .icon = "soup_kitchen", .description = "Tickets and timings"},
                                     {.label = "Staff", .icon = "groups", .description = "Shifts on the floor"}}},
                TavrinFilterChipRow{.chips = chips},
                TavrinStatsGrid{.cards = {{.label = "Takings today", .value = "MK 1.24M", .icon = "payments", .caption = "+12% on last Saturday",
                                           .onTap = [] {}},
                                          {.label = "Covers", .value = "318", .icon = "groups",
                                           .color = ui::Color::argb(0xFF10B981), .caption = "42 seated now"},
                                          {.label = "Average check", .value = "MK 3,905", .icon = "receipt_long",
                                           .color = ui::Color::argb(0xFFF59E0B)},
                                          {.label = "Late tickets", .value = "3", .icon = "timer",
                                           .color = ui::Color::argb(0xFFEF4444), .caption = "Oldest 14 min"}}},
                charts,
                TavrinSectionCard{.child = RankedBars{.items = {{"Grilled chambo", 184000}, {"Nsima and beef", 152500},
                                                                {"Chicken curry", 97250}, {"Fresh juice", 41800}},
                                                      .formatValue = money},
                                  .title = "Best sellers", .icon = "local_fire_department"},
                ui::SizedBox{.height = 360,
                             .child = TableCard{.child = AppDataTableScroll{.table = detailRowsTable(columns, std::move(rows)),
                                                                            .sideInset = 48, .minTableWidth = 720}}},
                TablePaginationBar{.currentPage = 2, .pageCount = 9, .totalCount = 172, .pageSize = 20, .itemWord = "orders",
                                   .onPageChanged = [](int) {}},
            }}};
  }

 private:
  DemoState state_;
};

}  // namespace

ui::Node demoDashboard() { return ui::view<DemoDashboard>(); }
