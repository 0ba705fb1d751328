/*
 * Holds shared pieces of the staff pages: a tabbed page, a step indicator, and texts for money,
 * dates and periods. HrTabbedPage hands itself as props to a state object whose tab controller
 * links the tab bar, the swiped bodies and the actions that depend on the tab. HrStepper measures
 * the room it gets first and then lets row draw the steps with all labels or just one.
 */
#include "screens/staff/components/hr_ui.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/shared/header_card_page.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/scrollbar.hpp"

namespace {

class HrTabbedPageState final : public ui::StatefulViewOf<HrTabbedPage> {
 public:
  ui::Node build(ui::BuildContext&) override {
    const auto& p = props();
    // The actions and the floating button are built for this index, which is why a tab change has
    // to rebuild the whole page and not only its body.
    const int index = controller_->index();
    ui::Nodes bodies;
    for (const auto& tab : p.tabs) bodies.push_back(tab.body);
    return HeaderCardPage{.title = p.title,
                          .subtitle = p.subtitle,
                          .actions = p.actionsBuilder ? p.actionsBuilder(index) : ui::Nodes{},
                          .body = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                             .children = {CountedTabBar{.controller = controller_.get(), .tabs = p.tabs},
                                                          ui::Expanded{.child = ui::SwipeTabView{.controller = controller_.get(),
                                                                                                 .children = std::move(bodies)}}}},
                          .floatingButton = p.floatingButtonBuilder ? p.floatingButtonBuilder(index) : ui::Node{}};
  }
  // Gives -1 before initState and after dispose, when there is no controller.
  int currentIndex() const { return controller_ ? controller_->index() : -1; }

 protected:
  void initState() override {
    // At least one tab is assumed even for an empty list, as std::clamp needs an upper bound not
    // below 0. With 3 tabs an initial index of 5 becomes 2.
    const int count = std::max<int>(1, int(props().tabs.size()));
    controller_ = std::make_unique<ui::TabController>(count, std::clamp(props().initialIndex, 0, count - 1));
    listener_ = controller_->addListener([this] {
      // Notifications during a change are passed over, so the page is rebuilt once the index has
      // settled.
      if (!controller_->indexIsChanging()) setState();
    });
  }
  void dispose() override {
    // The listener captures `this`, so it is taken off before the controller is released.
    controller_->removeListener(listener_);
    controller_.reset();
  }

 private:
  std::unique_ptr<ui::TabController> controller_;
  int listener_ = -1;
};

}  // namespace

std::string hrMoney(double amount) { return PriceFormatter::format(amount); }

std::string hrPeriod(std::optional<std::chrono::year_month_day> start, std::optional<std::chrono::year_month_day> end) {
  // A period missing either end shows as "-", not as half a range.
  if (!start || !end) return "-";
  // Within one month the start is cut to its day, since the end already names the month and year.
  if (start->year() == end->year() && start->month() == end->month()) {
    return fmt::format("{} - {}", unsigned(start->day()), formatDayMonthYear(*end));
  }
  // monthAbbreviation is given a month counted from 0, so March is passed as 2.
  return fmt::format("{} {} - {}", unsigned(start->day()), monthAbbreviation(int(unsigned(start->month())) - 1), formatDayMonthYear(*end));
}

std::string hrDate(std::optional<std::chrono::year_month_day> date) { return date ? formatDayMonthYear(*date) : "-"; }

ui::EdgeInsets hrTabPadding(ui::BuildContext& context) {
  const double side = context.metrics().size.width < 640 ? 12 : 20;
  return ui::EdgeInsets::only(side, 8, side, 16);
}

ui::Node HrTabbedPage::build(ui::BuildContext&) const { return ui::view<HrTabbedPageState>(*this); }

// ---- small pieces ----

ui::Node HrStepper::build(ui::BuildContext&) const {
  // The builder runs later, once the constraints are known, so it holds a copy of the stepper.
  return ui::LayoutBuilder{.key = key, .builder = [stepper = *this](ui::BuildContext& context, const ui::Constraints& constraints) {
    // Every label where they all fit; else the current step's alone (the last one's once all are done), so
    // that no step is pushed out of sight.
    double needed = 0;
    // An estimate, not a measurement: 34 matches the 26 wide circle and its gap of 8 in row, 44
    // the 28 wide bar with a gap on each side, so these should change together. Labels of 5 and 8
    // characters need 115.5 + 138 = 253.5, so a width of 240 shows one label.
    for (const std::string& step : stepper.steps) needed += 34 + 7.5 * double(step.size()) + 44;
    const bool narrow = constraints.hasBoundedWidth() && constraints.maxWidth < needed;
    // With 4 steps all done, current is 4 and the label stays on step 3, the last. A negative
    // current matches no step, so a narrow row then has no label.
    const int labelled = std::min(stepper.current, int(stepper.steps.size()) - 1);
    return stepper.row(context, narrow ? std::optional<int>(labelled) : std::nullopt);
  }};
}

// Draws the circles, bars and labels; without `onlyLabel` every step gets its label. A `current`
// equal to the number of steps marks them all as done, and a negative one marks none.
ui::Node HrStepper::row(ui::BuildContext& context, std::optional<int> onlyLabel) const {
  const KitTones tones = kitTones(context.theme());
  ui::Nodes row;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const int step = int(i);
    const bool done = current >= 0 && step < current;
    const bool isCurrent = step == current;
    if (i > 0) {
      // The bar before a step takes its colour from the step on its left: with current 2, the bars
      // before steps 1 and 2 are accented and the one before step 3 is muted.
      const bool afterDone = current >= 0 && step - 1 < current;
      row.push_back(ui::Box{.width = 28, .height = 2, .color = afterDone ? tones.accent : tones.muted.withOpacity(0.3)});
    }
    ui::Node mark = done ? ui::Node(ui::Icon{.name = "check", .size = 16, .color = ui::white})
                         : ui::Node(ui::Text{.text = std::to_string(i + 1),
                                             .style = {.size = 12, .weight = 700, .color = isCurrent ? tones.accent : tones.muted}});
    ui::Nodes parts{ui::Box{.width = 26, .height = 26, .alignment = ui::alignment::center,
                            .color = done ? tones.accent : (isCurrent ? tones.accent.withOpacity(0.14) : tones.muted.withOpacity(0.14)),
                            .circle = true, .child = std::move(mark)}};
    if (!onlyLabel || *onlyLabel == step) {
      parts.push_back(ui::Text{.text = steps[i],
                               .style = {.size = 13, .weight = isCurrent ? 700 : 500, .color = done || isCurrent ? tones.accent : tones.muted}});
    }
    row.push_back(ui::Row{.key = "step-" + std::to_string(i), .gap = 8, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(parts)});
  }
  // The row can still be wider than its space, with one long label or many steps, so it scrolls
  // sideways.
  return ui::SidewaysScroll{
                    .child = ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(row)}};
}
