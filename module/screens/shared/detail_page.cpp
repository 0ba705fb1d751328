/*
 * Lays out the page of a single record from pieces the page puts together. `frame` holds the bar
 * and one content node: `placeholder` until the record is there, then `scrollBody` with `header`
 * as one of its children, whose card can begin with `headingRow`. Nothing is stored here; the page
 * passes its state and its callbacks at each build.
 */
#include "screens/shared/detail_page.hpp"

#include <chrono>
#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/scroll.hpp"

namespace detail_page {

using namespace ui;

// The content is `Expanded` so that it gets the height left under the bar, which the scrolling
// body and the centred states need.
Node frame(BuildContext& context, const std::string& prefix, std::string title, Node content, std::function<void()> reload,
           std::function<void()> back) {
  AppBar bar{.title = std::move(title),
             .leading = IconButton{.key = prefix + "-back", .icon = "arrow_back", .onPressed = std::move(back), .tooltip = "Back"},
             .actions = {WorkspaceRefreshButton{.key = prefix + "-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                .onPressed = std::move(reload)}}};
  return Box{.color = context.theme().colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = {std::move(bar), Expanded{.child = std::move(content)}}}};
}

// `failed` decides alone: both texts are ignored while it is false. The caller must stop calling
// this once it has the record, as no argument says that loading is over.
Node placeholder(const std::string& prefix, bool failed, const std::string& failedTitle, const std::string& failure) {
  if (failed) return EmptyView{.key = prefix + "-failed", .icon = "error_outline", .title = failedTitle, .message = failure};
  return Box{.key = prefix + "-loading", .padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}};
}

Node scrollBody(BuildContext& context, std::function<void()> reload, Nodes children) {
  // A width of exactly 640 already gets the wider margin: 639 gives 12, 640 gives 20.
  const double side = context.metrics().size.width < 640 ? 12 : 20;
  return WorkspaceRefreshIndicator{
      .onRefresh = std::move(reload),
      .child = Scroll{.padding = EdgeInsets::only(side, 12, side, 24),
                      .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                      .children = std::move(children)}}};
}

Node headingRow(BuildContext& context, const Heading& heading) {
  // An absent `lineColor` falls back to the theme's muted colour, so a caller sets it only for a
  // line that should stand out.
  const Color lineColor = heading.lineColor.value_or(context.theme().colors.onSurfaceVariant);
  Node status = StatusPill{.status = heading.chipStatus, .label = heading.chipLabel};
  if (heading.pendingSync) {
    // The chip is moved into the new column's children before that column is assigned back to
    // `status`, so the row below takes one node in both cases.
    status = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                    .children = {std::move(status), PendingSyncPill{.key = "record-pending-sync"}}};
  }
  return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                   .children = {Text{.text = heading.name, .style = {.size = 20, .weight = 700}},
                                                                Text{.text = heading.line, .style = {.size = 13, .color = lineColor}}}}},
                          std::move(status)}};
}

// The figures stay outside the bordered box, as a grid of three columns; more than three items
// would need further rows.
Node header(BuildContext& context, const std::string& prefix, Nodes card, std::vector<KpiTile> kpis) {
  const Theme& theme = context.theme();
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Box{.key = prefix + "-header", .padding = EdgeInsets::all(16), .color = theme.colors.surface,
                                 .border = Border{.color = theme.colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(14),
                                 .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                 .children = std::move(card)}},
                             KpiGrid{.key = prefix + "-kpis", .items = std::move(kpis), .columns = 3}}};
}

std::string dayMonthYearTimeText(std::optional<Timestamp> at) {
  if (!at) return "-";
  // The clock's finer ticks are cut to whole seconds first; the text shows only minutes, so
  // nothing visible is lost.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(*at));
  std::tm parts{};
  // `localtime_r` fills the local `parts` and not a buffer shared by the whole process, so calls
  // on several threads don't overwrite each other.
  localtime_r(&seconds, &parts);
  // `tm_year` counts from 1900 and `tm_mon` from 0, so 126 and 11 stand for December 2026. Hours
  // and minutes are padded to two digits, the day is not: "5 Jan 2026, 09:03".
  return fmt::format("{} {} {}, {:02}:{:02}", parts.tm_mday, monthAbbreviation(parts.tm_mon), parts.tm_year + 1900, parts.tm_hour,
                     parts.tm_min);
}

}  // namespace detail_page
