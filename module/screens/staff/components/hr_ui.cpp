#include "screens/staff/components/hr_ui.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/staff/components/staff_ui.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

constexpr ui::Color hrRed = ui::Color::argb(0xFFEF4444);
constexpr ui::Color hrAmber = ui::Color::argb(0xFFF59E0B);

std::string monthName(std::chrono::month m) {
  static constexpr std::array<const char*, 12> names{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return names[(unsigned(m) + 11) % 12];
}

std::string dayMonthYear(std::chrono::year_month_day d) {
  return fmt::format("{} {} {}", unsigned(d.day()), monthName(d.month()), int(d.year()));
}

ui::Node card(ui::BuildContext& context, ui::EdgeInsets padding, ui::Node child, ui::Key key = {}) {
  const StaffCardDecoration decoration = staffUiCardDecoration(context.theme().isDark());
  return ui::Box{.key = std::move(key), .padding = padding, .color = decoration.color, .border = decoration.border,
                 .radius = ui::BorderRadius::all(12), .child = std::move(child)};
}

class HrTabbedPageState final : public ui::StatefulViewOf<HrTabbedPage> {
 public:
  ui::Node build(ui::BuildContext&) override {
    const auto& p = props();
    const int index = controller_->index();
    ui::Nodes bodies;
    for (const auto& tab : p.tabs) bodies.push_back(tab.body);
    return StaffPageScaffold{.title = p.title,
                             .subtitle = p.subtitle,
                             .actions = p.actionsBuilder ? p.actionsBuilder(index) : ui::Nodes{},
                             .body = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                                .children = {HrTabBar{.controller = controller_.get(), .tabs = p.tabs},
                                                             ui::Expanded{.child = ui::SwipeTabView{.controller = controller_.get(),
                                                                                                    .children = std::move(bodies)}}}},
                             .floatingButton = p.floatingButtonBuilder ? p.floatingButtonBuilder(index) : ui::Node{}};
  }
  int currentIndex() const { return controller_ ? controller_->index() : -1; }

 protected:
  void initState() override {
    const int count = std::max<int>(1, int(props().tabs.size()));
    controller_ = std::make_unique<ui::TabController>(count, std::clamp(props().initialIndex, 0, count - 1));
    listener_ = controller_->addListener([this] {
      if (!controller_->indexIsChanging()) setState();
    });
  }
  void dispose() override {
    controller_->removeListener(listener_);
    controller_.reset();
  }

 private:
  std::unique_ptr<ui::TabController> controller_;
  int listener_ = -1;
};

}  // namespace

std::string hrTitle(const std::string& code) {
  std::string out, part;
  auto flush = [&] {
    if (part.empty()) return;
    if (part[0] >= 'a' && part[0] <= 'z') part[0] = char(part[0] - 'a' + 'A');
    if (!out.empty()) out += ' ';
    out += part;
    part.clear();
  };
  for (char ch : code) {
    if (ch == '_') {
      flush();
    } else {
      part += ch;
    }
  }
  flush();
  return out;
}

std::string hrMoney(double amount) { return PriceFormatter::format(amount); }

std::string hrPeriod(std::optional<std::chrono::year_month_day> start, std::optional<std::chrono::year_month_day> end) {
  if (!start || !end) return "-";
  if (start->year() == end->year() && start->month() == end->month()) {
    return fmt::format("{} - {}", unsigned(start->day()), dayMonthYear(*end));
  }
  return fmt::format("{} {} - {}", unsigned(start->day()), monthName(start->month()), dayMonthYear(*end));
}

std::string hrDate(std::optional<std::chrono::year_month_day> date) { return date ? dayMonthYear(*date) : "-"; }

std::string hrDateText(const std::string& text) {
  if (!parseIsoTimestamp(text)) return text;
  const auto date = parseIsoDate(text);
  return date ? dayMonthYear(*date) : text;
}

ui::EdgeInsets hrTabPadding(ui::BuildContext& context) {
  const double side = context.metrics().size.width < 640 ? 12 : 20;
  return ui::EdgeInsets::only(side, 8, side, 96);
}

ui::Color hrStatusColor(const std::string& status) {
  for (const char* code : {"paid", "approved", "settled", "active", "clocked_out"}) {
    if (status == code) return ui::Color::argb(0xFF10B981);
  }
  for (const char* code : {"pending", "submitted", "on_leave", "on_break"}) {
    if (status == code) return hrAmber;
  }
  for (const char* code : {"rejected", "cancelled", "terminated", "suspended"}) {
    if (status == code) return hrRed;
  }
  if (status == "clocked_in") return ui::Color::argb(0xFF3B82F6);
  return ui::Color::argb(0xFF64748B);
}

// ---- tabs ----

ui::Node HrTabBar::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const bool narrow = context.metrics().size.width < 640;
  const int selected = controller ? controller->index() : 0;
  ui::Nodes items;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const bool on = int(i) == selected;
    const HrTab& tab = tabs[i];
    ui::Nodes content{ui::Icon{.name = tab.icon, .size = 18, .color = on ? tones.accent : tones.muted},
                      ui::Text{.text = tab.label, .style = {.size = 13, .weight = on ? 700 : 500, .color = on ? tones.accent : tones.muted},
                               .maxLines = 1}};
    if (tab.count && *tab.count > 0) {
      content.push_back(ui::Box{.key = "badge", .padding = ui::EdgeInsets::symmetric(6, 1), .color = hrAmber,
                                .radius = ui::BorderRadius::all(999),
                                .child = ui::Text{.text = std::to_string(*tab.count), .style = {.size = 11, .weight = 700, .color = ui::white}}});
    }
    ui::TabController* tabs = controller;
    const int index = int(i);
    items.push_back(ui::Tappable{
        .key = int(i),
        .onTap = [tabs, index] { if (tabs) tabs->animateTo(index); },
        .label = tab.label,
        .hoverColor = tones.accent.withOpacity(0.06),
        .child = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                            .mainAxisSize = ui::MainAxisSize::min,
                            .children = {ui::Box{.padding = ui::EdgeInsets::symmetric(14, 0), .height = 44, .alignment = ui::alignment::center,
                                                 .child = ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(content)}},
                                         ui::Box{.height = 2, .color = on ? tones.accent : ui::Color{}, .radius = ui::BorderRadius::all(1)}}}});
  }
  const double side = narrow ? 12 : 20;
  return ui::Box{
                 .margin = ui::EdgeInsets::only(side, 0, side, 8),
                 .child = card(context, ui::EdgeInsets::symmetric(6, 0),
                               ui::Scroll{.axes = ui::ScrollAxes::horizontal,
                                          .child = ui::Row{.gap = 4, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(items)}})};
}

ui::Node HrTabbedPage::build(ui::BuildContext&) const { return ui::view<HrTabbedPageState>(*this); }

// ---- small pieces ----

ui::Node HrStatusChip::build(ui::BuildContext&) const {
  return StatusChip{.label = label.empty() ? hrTitle(status) : label, .color = hrStatusColor(status),
                    .style = {.outline = std::nullopt}};
}

ui::Node HrStepper::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  ui::Nodes row;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const int step = int(i);
    const bool done = current >= 0 && step < current;
    const bool isCurrent = step == current;
    if (i > 0) {
      const bool afterDone = current >= 0 && step - 1 < current;
      row.push_back(ui::Box{.width = 28, .height = 2, .color = afterDone ? tones.accent : tones.muted.withOpacity(0.3)});
    }
    ui::Node mark = done ? ui::Node(ui::Icon{.name = "check", .size = 16, .color = ui::white})
                         : ui::Node(ui::Text{.text = std::to_string(i + 1),
                                             .style = {.size = 12, .weight = 700, .color = isCurrent ? tones.accent : tones.muted}});
    row.push_back(ui::Row{
        .key = "step-" + std::to_string(i),
        .gap = 8,
        .mainAxisSize = ui::MainAxisSize::min,
        .children = {ui::Box{.width = 26, .height = 26, .alignment = ui::alignment::center,
                             .color = done ? tones.accent : (isCurrent ? tones.accent.withOpacity(0.14) : tones.muted.withOpacity(0.14)),
                             .circle = true, .child = std::move(mark)},
                     ui::Text{.text = steps[i],
                              .style = {.size = 13, .weight = isCurrent ? 700 : 500, .color = done || isCurrent ? tones.accent : tones.muted}}}});
  }
  return ui::Scroll{.axes = ui::ScrollAxes::horizontal,
                    .child = ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(row)}};
}

int hrKpiColumns(double width, int columns) {
  if (width < 520) return 2;
  if (width < 900) return 3;
  return std::max(1, columns);
}

ui::Node HrKpiGrid::build(ui::BuildContext&) const {
  const HrKpiGrid grid = *this;
  return ui::LayoutBuilder{.builder = [grid](ui::BuildContext&, const ui::Constraints& c) -> ui::Node {
    const double width = c.hasBoundedWidth() ? c.maxWidth : 1000;
    const int columns = hrKpiColumns(width, grid.columns);
    const double cell = std::floor(gridCellWidth(width, columns, 10) * 100) / 100;
    ui::Nodes tiles;
    for (const auto& kpi : grid.items) {
      tiles.push_back(ui::SizedBox{.width = cell,
                                   .child = TavrinStatCard{.label = kpi.label, .value = kpi.value, .icon = kpi.icon, .color = kpi.color,
                                                           .caption = kpi.hint, .onTap = kpi.onTap}});
    }
    return ui::Wrap{.spacing = 10, .runSpacing = 10, .children = std::move(tiles)};
  }};
}

ui::Node HrSection::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  ui::Nodes titles{ui::Text{.text = title, .style = {.size = 15, .weight = 700, .color = tones.strong}, .maxLines = 2}};
  if (!subtitle.empty()) titles.push_back(ui::Text{.text = subtitle, .style = {.size = 12, .color = tones.muted}, .maxLines = 2});
  ui::Nodes heading{ui::Expanded{.child = ui::Column{.gap = 2, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(titles)}}};
  if (trailing) heading.push_back(trailing);
  return card(context, padding,
              ui::Column{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                         .children = {ui::Row{.gap = 10, .children = std::move(heading)}, child}});
}

ui::Node HrFacts::build(ui::BuildContext&) const {
  const auto all = facts;
  return ui::LayoutBuilder{.builder = [all](ui::BuildContext& context, const ui::Constraints& c) -> ui::Node {
    const KitTones tones = kitTones(context.theme());
    const double width = c.hasBoundedWidth() ? c.maxWidth : 560;
    const int columns = width > 560 ? 2 : 1;
    const double cell = std::floor(gridCellWidth(width, columns, 16) * 100) / 100;
    ui::Nodes cells;
    for (const auto& [label, value] : all) {
      cells.push_back(ui::SizedBox{
          .width = cell,
          .child = ui::Row{.gap = 8,
                           .crossAxisAlignment = ui::CrossAxisAlignment::start,
                           .children = {ui::SizedBox{.width = 140, .child = ui::Text{.text = label, .style = {.size = 13, .color = tones.muted}}},
                                        ui::Expanded{.child = ui::Text{.text = value.empty() ? "-" : value,
                                                                       .style = {.size = 13, .weight = 600, .color = tones.strong}}}}}});
    }
    return ui::Wrap{.spacing = 16, .runSpacing = 10, .children = std::move(cells)};
  }};
}

ui::Node HrFilterChips::build(ui::BuildContext&) const {
  ui::Nodes chips;
  for (const auto& [value, label] : options) {
    auto changed = onChanged;
    const std::string chosen = value;
    chips.push_back(ui::Chip{.key = "filter-" + value, .label = label, .selected = value == selected,
                             .onPressed = [changed, chosen] { if (changed) changed(chosen); }});
  }
  return ui::Scroll{.axes = ui::ScrollAxes::horizontal,
                    .child = ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(chips)}};
}

ui::Node HrEmpty::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  ui::Nodes column{ui::Icon{.name = icon, .size = 48, .color = theme.colors.outline},
                   ui::Text{.text = title, .style = {.size = 16, .weight = 700}, .align = ui::TextAlign::center},
                   ui::Text{.text = message, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}, .align = ui::TextAlign::center}};
  if (action) column.push_back(action);
  return ui::Scroll{.padding = ui::EdgeInsets::all(32),
                    .child = ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                        .mainAxisSize = ui::MainAxisSize::min, .children = std::move(column)}};
}
