#include "screens/shared/page_sections.hpp"

#include <algorithm>
#include <cmath>

#include "core/components/standard_page.hpp"
#include "core/utils/date_time.hpp"
#include "core/widgets/tones.hpp"
#include "screens/shared/header_card_page.hpp"
#include "ui/navigation_chrome.hpp"

namespace {

ui::Node card(ui::BuildContext& context, ui::EdgeInsets padding, ui::Node child, ui::Key key = {}) {
  const HeaderCardDecoration decoration = headerCardDecoration(context.theme().isDark());
  return ui::Box{.key = std::move(key), .padding = padding, .color = decoration.color, .border = decoration.border,
                 .radius = ui::BorderRadius::all(12), .child = std::move(child)};
}

}  // namespace

std::string codeTitle(const std::string& code) {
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

std::string isoDateAsText(const std::string& text) {
  if (!parseIsoTimestamp(text)) return text;
  const auto date = parseIsoDate(text);
  return date ? formatDayMonthYear(*date) : text;
}

ui::Color statusPillColor(const std::string& status) {
  for (const char* code : {"paid", "approved", "settled", "active", "clocked_out"}) {
    if (status == code) return ui::Color::argb(0xFF10B981);
  }
  for (const char* code : {"pending", "submitted", "on_leave", "on_break"}) {
    if (status == code) return tones::kAmber;
  }
  for (const char* code : {"rejected", "cancelled", "terminated", "suspended"}) {
    if (status == code) return tones::kRed;
  }
  if (status == "clocked_in") return ui::Color::argb(0xFF3B82F6);
  return ui::Color::argb(0xFF64748B);
}

ui::Node CountedTabBar::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const bool narrow = context.metrics().size.width < 640;
  const int selected = controller ? controller->index() : 0;
  ui::Nodes items;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    const bool on = int(i) == selected;
    const CountedTab& tab = tabs[i];
    ui::Nodes content{ui::Icon{.name = tab.icon, .size = 18, .color = on ? tones.accent : tones.muted},
                      ui::Text{.text = tab.label, .style = {.size = 13, .weight = on ? 700 : 500, .color = on ? tones.accent : tones.muted},
                               .maxLines = 1}};
    if (tab.count && *tab.count > 0) {
      content.push_back(ui::Box{.key = "badge", .padding = ui::EdgeInsets::symmetric(6, 1), .color = tones::kAmber,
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
                               ui::SidewaysScroll{.child = ui::Row{.gap = 4, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(items)},
                                                  .step = 160})};
}

ui::Node StatusPill::build(ui::BuildContext&) const {
  return StatusChip{.label = label.empty() ? codeTitle(status) : label, .color = statusPillColor(status),
                    .style = {.outline = std::nullopt}};
}

ui::Node PendingSyncPill::build(ui::BuildContext&) const {
  return ui::Box{.key = key, .child = StatusChip{.label = "Pending sync", .color = statusPillColor("pending"), .style = {.outline = std::nullopt}}};
}

int kpiGridColumns(double width, int columns) {
  if (width < 520) return 2;
  if (width < 900) return 3;
  return std::max(1, columns);
}

ui::Node KpiGrid::build(ui::BuildContext&) const {
  const KpiGrid grid = *this;
  return ui::LayoutBuilder{.builder = [grid](ui::BuildContext&, const ui::Constraints& c) -> ui::Node {
    const double width = c.hasBoundedWidth() ? c.maxWidth : 1000;
    const int columns = kpiGridColumns(width, grid.columns);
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

ui::Node DetailSection::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  ui::Nodes titles{ui::Text{.text = title, .style = {.size = 15, .weight = 700, .color = tones.strong}, .maxLines = 2}};
  if (!subtitle.empty()) titles.push_back(ui::Text{.text = subtitle, .style = {.size = 12, .color = tones.muted}, .maxLines = 2});
  ui::Nodes heading{ui::Expanded{.child = ui::Column{.gap = 2, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(titles)}}};
  if (trailing) heading.push_back(trailing);
  return card(context, padding,
              ui::Column{.gap = 12, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                         .children = {ui::Row{.gap = 10, .children = std::move(heading)}, child}});
}

ui::Node FactList::build(ui::BuildContext&) const {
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

ui::Node ChoiceChipRow::build(ui::BuildContext&) const {
  ui::Nodes chips;
  for (const auto& [value, label] : options) {
    auto changed = onChanged;
    const std::string chosen = value;
    chips.push_back(ui::Chip{.key = "filter-" + value, .label = label, .selected = value == selected,
                             .onPressed = [changed, chosen] { if (changed) changed(chosen); }});
  }
  return ui::SidewaysScroll{.child = ui::Row{.gap = 8, .mainAxisSize = ui::MainAxisSize::min, .children = std::move(chips)}, .step = 160};
}

ui::Node EmptyView::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  ui::Nodes column{ui::Icon{.name = icon, .size = 48, .color = theme.colors.outline},
                   ui::Text{.text = title, .style = {.size = 16, .weight = 700}, .align = ui::TextAlign::center},
                   ui::Text{.text = message, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}, .align = ui::TextAlign::center}};
  if (action) column.push_back(action);
  return ui::Scroll{.padding = ui::EdgeInsets::all(32),
                    .child = ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                        .mainAxisSize = ui::MainAxisSize::min, .children = std::move(column)}};
}
