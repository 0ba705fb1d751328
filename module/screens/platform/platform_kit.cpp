/*
 * Builds the shared pieces of the console's platform pages: the page frame, metric cards, search
 * and filter, a paged table, the empty, loading, error and no-access faces, snack bars and the
 * typed confirmation of a deletion. The widgets' builds are const: a page hands in values and
 * callbacks, and a press goes back through those callbacks, so the page owns the state and
 * rebuilds. The deletion form is the exception and keeps its typed text and error itself. Off the
 * desktop the same data takes another shape, such as table rows turned into cards. Builders and
 * handlers that run after a build hold copies of what they need.
 */
#include "screens/platform/platform_kit.hpp"

#include <fmt/format.h>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/text.hpp"
#include "data/services/write_outcome.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/scroll.hpp"
#include "ui/scrollbar.hpp"
#include "ui/view.hpp"

namespace {

using namespace ui;

using tones::kWhite;

// A text of nothing but spaces counts as blank too, so such a subtitle takes up no line.
bool blank(std::string_view text) { return trimView(text).empty(); }

// The icon is half the tile's side, so a 48 tile carries a 24 icon, over a 12% tint of the same
// color.
Node iconTile(const std::string& icon, Color color, double size) {
  return Box{.width = size,
             .height = size,
             .alignment = alignment::center,
             .color = color.withOpacity(0.12),
             .radius = BorderRadius::all(12),
             .child = Icon{.name = icon, .size = size * 0.5, .color = color}};
}

// The colors come from the console tones of the given brightness, so `dark` has to match the theme
// the caller is building under.
Node card(bool dark, Node child, EdgeInsets padding = EdgeInsets::all(16)) {
  const ConsoleTones s = consoleTones(dark);
  return Box{.padding = padding,
             .color = s.card,
             .border = {s.border, 1},
             .radius = BorderRadius::all(16),
             .child = std::move(child)};
}

// The rows of a compact table: one card each.
Node rowCard(BuildContext& context, const std::vector<std::string>& labels, const PlatformRow& row) {
  const bool dark = context.theme().isDark();
  const ConsoleTones s = consoleTones(dark);
  if (row.cells.empty()) return SizedBox{};
  // -1 means that no label speaks of actions. The actions cell is found by its label alone, in any
  // letter case, and the last match wins: for "Name", "Status", "Actions" this ends as 2.
  int actionsColumn = -1;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (lowerText(labels[i]).find("action") != std::string::npos) actionsColumn = static_cast<int>(i);
  }
  // The first cell becomes the card's title and gets no label. That is why the loop below starts
  // at 1.
  Nodes lines{DefaultTextStyle{.style = {.weight = 700}, .child = row.cells.front().content}};
  for (std::size_t i = 1; i < row.cells.size(); ++i) {
    // The actions cell is left out here because it goes under a divider at the foot of the card,
    // without a label.
    if (static_cast<int>(i) == actionsColumn) continue;
    // A row may hold more cells than there are labels; the extra ones are still shown, beside an
    // empty label.
    const std::string label = i < labels.size() ? labels[i] : std::string();
    lines.push_back(Row{.gap = 12,
                        .crossAxisAlignment = CrossAxisAlignment::start,
                        .children = {Box{.width = 110,
                                         .child = Text{.text = label, .style = {.size = 12, .color = s.muted}, .maxLines = 2}},
                                     Expanded{.child = row.cells[i].content}}});
  }
  // Column 0 is excluded since it already stands as the title, and the upper bound covers a row
  // too short to reach its actions column. With the labels "Name", "Status", "Actions" and only
  // two cells, 2 < 2 fails and neither divider nor actions appear.
  if (actionsColumn > 0 && actionsColumn < static_cast<int>(row.cells.size())) {
    lines.push_back(Divider{.color = s.border});
    lines.push_back(row.cells[static_cast<std::size_t>(actionsColumn)].content);
  }
  // Selecting the row comes before the first cell's own tap, the same order the wide table follows
  // in its row tap. Keep the two in step, or a row would act differently by screen width.
  std::function<void()> onTap;
  if (row.onSelect) {
    onTap = [select = row.onSelect] { select(true); };
  } else if (row.cells.front().onTap) {
    onTap = row.cells.front().onTap;
  }
  Node face = card(dark, Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(lines)},
                   EdgeInsets::all(14));
  // A row with nothing to do stays a plain card, so it shows no hover color that would suggest a
  // press.
  if (!onTap) return face;
  return Tappable{.onTap = std::move(onTap), .hoverColor = context.theme().colors.primary.withOpacity(0.04),
                  .radius = BorderRadius::all(16), .child = std::move(face)};
}

// The typed confirmation of a permanent deletion, with its own field and the mismatch error.
struct ForceDeleteProps {
  // The dialog's heading.
  std::string title;
  // The explanation shown above the field.
  std::string message;
  // What has to be typed. It is shown to the user in the field's helper line and compared by
  // platformConfirmationMatches.
  std::string value;
  // The label of the text field.
  std::string fieldLabel;
  // The text of the red button that confirms.
  std::string confirmLabel;
  // Lets the body take the full width instead of 520. It is read once when the dialog opens, so a
  // later resize does not change it.
  bool compact = false;
};

// The body of the deletion dialog. It closes with true only through a matching confirm and with
// false through Cancel; a mismatch leaves it open with an error under the field. It deletes
// nothing itself: the answer travels back through showPlatformForceDeleteDialog to whoever awaits
// it.
class ForceDeleteForm final : public StatefulViewOf<ForceDeleteProps> {
 public:
  Node build(BuildContext&) override {
    const ForceDeleteProps& p = props();
    Nodes content{Text{.text = p.message},
                  TextField{.key = "platform-force-delete-field",
                            .controller = &typed_,
                            .label = p.fieldLabel,
                            .helper = fmt::format("Type \"{}\" to continue.", p.value),
                            .error = error_,
                            .autofocus = true}};
    Node body = Box{.width = p.compact ? infinity : 520.0,
                    .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .mainAxisSize = MainAxisSize::min, .children = std::move(content)}};
    return AlertDialog{
        .title = p.title,
        .content = Scroll{.child = std::move(body)},
        .actions = {Button{.key = "platform-force-delete-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context(), false); }},
                    Button{.key = "platform-force-delete-confirm", .label = p.confirmLabel, .icon = "delete_forever",
                           .onPressed = [this] { confirm(); },
                           .background = platform_colors::red, .foreground = kWhite}}};
  }

 private:
  // The text is compared at the press and not while typing, so the button can be pressed at any
  // time and the check here is what holds back a wrong value.
  void confirm() {
    if (platformConfirmationMatches(typed_.text(), props().value)) {
      closePopup(context(), true);
      // Returning right after closing keeps setState from running on a form that was just told to
      // go.
      return;
    }
    setState([&] { error_ = "The confirmation value does not match."; });
  }

  // Owned by the form, so the typed text survives the rebuild that shows the error and each opened
  // dialog starts with its own field.
  TextController typed_;
  // Empty until the first mismatch. Typing does not clear it; it stays until the dialog closes.
  std::string error_;
};

// Waits for the action and then frees the flag. `busy` points into the owner of the action, which
// may be gone by the time the action ends, so the token is checked before the pointer is written
// through.
async::Task<void> finishAction(bool* busy, async::LifetimeToken alive, async::Task<void> action) {
  co_await std::move(action);
  if (alive) *busy = false;
}

}  // namespace

// Runs one action at a time per flag: a press while the flag is set is dropped, not queued. The
// flag is kept by address after this call returns, so it must live as long as `alive` holds; a
// local variable would not do.
void platformRunAction(bool& busy, async::LifetimeToken alive, const char* name,
                       const std::function<async::Task<void>()>& action) {
  if (busy) return;
  // Set before action() is called, so a second press that arrives while the first action is
  // waiting already finds it taken.
  busy = true;
  async::spawn(finishAction(&busy, std::move(alive), action()), name);
}

// There are two layouts and no middle one: whatever does not count as desktop gets the compact
// form.
bool isPlatformCompact(BuildContext& context) { return !ResponsiveBreakpoints::isDesktop(context); }

// ---- page frame ----

Node PlatformPageShell::build(BuildContext& context) const {
  const bool dark = context.theme().isDark();
  const ConsoleTones s = consoleTones(dark);
  const bool compact = isPlatformCompact(context);
  Node body;
  // Loading wins over an error, and an error over the content, so a retry that sets `loading`
  // replaces the old message even if the error has not been cleared yet.
  if (loading) {
    body = PlatformLoadingState{};
  } else if (error) {
    body = PlatformErrorState{.message = *error, .onRetry = onRefresh};
  } else {
    const Color primary = context.theme().colors.primary;
    Node heading;
    // The compact heading leaves out the title and the icon and keeps just the subtitle and the
    // actions.
    if (compact) {
      Nodes parts;
      if (!blank(subtitle)) parts.push_back(Text{.text = subtitle, .style = {.size = 13, .color = s.muted}, .maxLines = 2});
      if (!actions.empty()) parts.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = actions});
      heading = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                       .children = std::move(parts)};
    } else {
      // Naming the members inside the [=] lambda below would capture `this`. These copies let the
      // builder run at layout time without needing this widget to be still there.
      const std::string shownTitle = title;
      const std::string shownSubtitle = subtitle;
      const std::string shownIcon = icon;
      const Nodes headerActions = actions;
      heading = LayoutBuilder{.builder = [=](BuildContext&, const Constraints& c) -> Node {
        Node titles = Row{.gap = 14,
                          .children = {iconTile(shownIcon.empty() ? std::string("dashboard") : shownIcon, primary, 48),
                                       Expanded{.child = Column{
                                                    .gap = 4,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = {Text{.text = shownTitle, .style = {.size = 24, .weight = 800}, .maxLines = 1},
                                                                 Text{.text = shownSubtitle,
                                                                      .style = {.size = 13, .color = s.muted}}}}}}};
        // Without actions the titles get the full width at any size, and no empty row or gap is
        // left for buttons.
        if (headerActions.empty()) return titles;
        Node wrap = Wrap{.spacing = 8, .runSpacing = 8, .alignment = WrapAlignment::end, .children = headerActions};
        // From 900 up the actions sit beside the titles and take at most 55% of the width: at 1000
        // that is 550, with the rest for the titles. Below 900 they move under the titles and line
        // up at the start, hence the second Wrap without the end alignment. The width measured is
        // the heading's, not the window's.
        if (c.maxWidth >= 900) {
          return Row{.gap = 16,
                     .children = {Expanded{.child = std::move(titles)},
                                  Box{.maxWidth = c.maxWidth * 0.55, .child = std::move(wrap)}}};
        }
        return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {std::move(titles), Wrap{.spacing = 8, .runSpacing = 8, .children = headerActions}}};
      }};
    }
    Nodes column;
    if (heading) column.push_back(std::move(heading));
    for (const Node& child : children) column.push_back(child);
    Node content = Column{.gap = 20, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                          .children = std::move(column)};
    if (compact) {
      // Caps the column at 760 and centers it, so that it does not stretch across a wide screen
      // that still counts as compact.
      content = Align{.alignment = alignment::topCenter, .child = Box{.width = infinity, .maxWidth = 760, .child = std::move(content)}};
    }
    auto refresh = onRefresh;
    // onRefresh is a plain callback while the area wants a task, so this wraps it. The task ends
    // as soon as the callback returns and does not wait for a load the callback may have started.
    body = RefreshArea{.onRefresh = [refresh]() -> async::Task<void> {
                         if (refresh) refresh();
                         co_return;
                       },
                       .child = Scroll{.padding = EdgeInsets::all(compact ? 16 : 24), .child = std::move(content)}};
  }
  return Box{.key = key, .color = s.page, .child = std::move(body)};
}

// ---- metrics ----

int platformMetricColumns(double width) {
  // The widest step is tested first, so the order matters: 900 fails 1180, passes 820 and gives 3
  // columns. Each bound belongs to the larger count, and the result is at least 1, which the grid
  // relies on to step through its metrics.
  if (width >= 1180) return 4;
  if (width >= 820) return 3;
  if (width >= 560) return 2;
  return 1;
}

Node PlatformMetricGrid::build(BuildContext& context) const {
  const bool compact = isPlatformCompact(context);
  const std::vector<PlatformMetric> shown = metrics;
  return LayoutBuilder{.key = key, .builder = [shown, compact](BuildContext&, const Constraints& c) -> Node {
    // A compact page has two columns at any width, even below the 560 that a desktop page needs
    // for two.
    const int columns = compact ? 2 : platformMetricColumns(c.maxWidth);
    constexpr double gap = 12;
    Nodes rows;
    for (std::size_t from = 0; from < shown.size(); from += static_cast<std::size_t>(columns)) {
      Nodes cells;
      for (int i = 0; i < columns; ++i) {
        const std::size_t at = from + static_cast<std::size_t>(i);
        if (at < shown.size()) {
          // The key is made from the label, so the labels within one grid should differ.
          cells.push_back(Expanded{.child = TavrinStatCard{.key = "platform-metric-" + shown[at].label, .label = shown[at].label,
                                                          .value = shown[at].value, .icon = shown[at].icon,
                                                          .color = shown[at].color, .caption = shown[at].caption}});
        } else {
          // Blank cells fill up the last row so its cards keep the width of those above. Five
          // metrics in four columns give a second row of one card and three blanks; without them
          // that card would spread over the whole row.
          cells.push_back(Expanded{.child = SizedBox{}});
        }
      }
      rows.push_back(Row{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(cells)});
    }
    return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(rows)};
  }};
}

// ---- search and filter ----

Node PlatformSegmentedFilter::build(BuildContext& context) const {
  Nodes chips;
  for (const auto& [value, label] : options) {
    auto changed = onChanged;
    // The chip is matched by value, not by label, and a `selected` that is not among the options
    // leaves every chip unlit. Pressing the lit chip reports its value again, so the page has to
    // cope with an unchanged choice.
    chips.push_back(Chip{.key = "platform-filter-" + value,
                         .label = label,
                         .selected = value == selected,
                         .onPressed = [changed, value] {
                           if (changed) changed(value);
                         }});
  }
  // Compact pages keep the chips on one line that scrolls sideways, while wide ones let them break
  // into more lines.
  if (isPlatformCompact(context)) {
    return SidewaysScroll{.key = key, .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(chips)}};
  }
  return Wrap{.key = key, .spacing = 8, .runSpacing = 8, .children = std::move(chips)};
}

Node PlatformSearchBar::build(BuildContext& context) const {
  const bool compact = isPlatformCompact(context);
  // On a compact page the field fills the line, which pushes the filter, if there is one, onto the
  // next line of the Wrap.
  Node field = Box{.width = compact ? infinity : 420.0,
                   .child = TextField{.key = "platform-search", .controller = controller, .hint = hint,
                                      .prefixIcon = "search", .onChanged = onChanged}};
  Nodes parts{std::move(field)};
  if (filter) parts.push_back(*filter);
  return Wrap{.key = key, .spacing = 12, .runSpacing = 12, .crossAxisAlignment = CrossAxisAlignment::center,
              .children = std::move(parts)};
}

// ---- tables ----

PlatformCell platformTextCell(const nlohmann::json& value, int weight) {
  // Cut to a single line so that long values do not outgrow the table's fixed row height. The cell
  // carries no tap of its own.
  return {.content = Text{.text = platformText(value), .style = {.weight = weight}, .maxLines = 1}};
}

Node PlatformPaginationBar::build(BuildContext& context) const {
  // The range text, the page text, the sizes on offer and whether the arrows work are all derived
  // here from the three paging numbers; the bar keeps no page position itself.
  const PlatformPagination bar = platformPagination(paging.total, paging.page, paging.pageSize);
  const ConsoleTones s = consoleTones(context.theme().isDark());
  std::vector<DropdownOption> sizes;
  // The dropdown deals in text, so each size is written with to_string here and read back with
  // stoi in the handler. The values must stay plain numbers; the word "rows" belongs in the label
  // only.
  for (int size : bar.sizes) sizes.push_back({.value = std::to_string(size), .label = fmt::format("{} rows", size)});
  auto sizeChanged = paging.onPageSize;
  return Wrap{.key = key,
              .spacing = 12,
              .runSpacing = 8,
              .alignment = WrapAlignment::end,
              .crossAxisAlignment = CrossAxisAlignment::center,
              .children = {Text{.text = bar.range, .style = {.size = 13, .color = s.muted}},
                           Box{.width = 140,
                               .child = Dropdown{.key = "platform-page-size",
                                                 .value = std::to_string(paging.pageSize),
                                                 .options = std::move(sizes),
                                                 .onChanged = [sizeChanged](const std::optional<std::string>& chosen) {
                                                   // A cleared choice is ignored, as there is no page
                                                   // size to report.
                                                   if (!sizeChanged || !chosen) return;
                                                   sizeChanged(std::stoi(*chosen));
                                                 }}},
                           IconButton{.key = "platform-page-previous", .icon = "chevron_left", .onPressed = paging.onPrevious,
                                      .enabled = bar.canGoBack, .tooltip = "Previous page"},
                           Text{.text = bar.pageText, .style = {.size = 13}},
                           IconButton{.key = "platform-page-next", .icon = "chevron_right", .onPressed = paging.onNext,
                                      .enabled = bar.canGoOn, .tooltip = "Next page"}}};
}

Node PlatformDataTableCard::build(BuildContext& context) const {
  // The total over all pages decides, not the rows at hand. A page with no rows out of a total of
  // 30 still gets its table and pagination bar, so the user can go back.
  if (paging.total == 0) return PlatformEmptyState{.key = key, .icon = emptyIcon, .title = emptyTitle, .message = emptyMessage};
  const bool dark = context.theme().isDark();
  const ConsoleTones s = consoleTones(dark);
  Nodes parts;
  if (isPlatformCompact(context)) {
    for (const PlatformRow& row : rows) parts.push_back(rowCard(context, columns, row));
  } else {
    std::vector<DataColumn> heads;
    for (const std::string& label : columns) heads.push_back({.label = label});
    // Both callbacks below run after this build is over, so each takes its own copy of the rows.
    const std::vector<PlatformRow> shown = rows;
    DataTable table{.columns = std::move(heads),
                    .rowCount = static_cast<int>(shown.size()),
                    .cells = [shown](int r, int c) -> Node {
                      const PlatformRow& row = shown[static_cast<std::size_t>(r)];
                      // A row with fewer cells than there are columns shows blanks at its end
                      // instead of reading past the vector.
                      if (c < 0 || c >= static_cast<int>(row.cells.size())) return SizedBox{};
                      const PlatformCell& cell = row.cells[static_cast<std::size_t>(c)];
                      // The first cell's tap is left out here because the row tap below takes care
                      // of it. Wrapping it as well would let a press on the first column bypass
                      // the row's onSelect.
                      if (c > 0 && cell.onTap) return Tappable{.onTap = cell.onTap, .child = cell.content};
                      return cell.content;
                    },
                    .onRowTap = [shown](int r) {
                      const PlatformRow& row = shown[static_cast<std::size_t>(r)];
                      // With neither a selection nor a tap on the first cell, a press on the row
                      // does nothing.
                      if (row.onSelect) {
                        row.onSelect(true);
                      } else if (!row.cells.empty() && row.cells.front().onTap) {
                        row.cells.front().onTap();
                      }
                    },
                    .headerColor = s.border.withOpacity(dark ? 0.6 : 0.5)};
    // Zero or less keeps the table's own row height. This has to come before the height below,
    // which is computed from it.
    if (rowHeight > 0) table.rowHeight = rowHeight;
    // The page scrolls; the table is as tall as its rows (and the sideways bar under them).
    const double height = table.headerHeight + table.rowHeight * static_cast<double>(shown.size()) + 16;
    parts.push_back(Box{.height = height, .border = {s.border, 1}, .radius = BorderRadius::all(12), .clip = true,
                        .child = AppDataTableScroll{.table = std::move(table)}});
  }
  // Comes after both layouts, so cards on a compact page are paged in the same way as the table.
  if (pagination) {
    parts.push_back(PlatformPaginationBar{.paging = paging});
  }
  return Column{.key = key, .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(parts)};
}

Node PlatformStatusChip::build(BuildContext&) const {
  const std::string text = platformStatusText(status);
  // The default color is looked up by the shown text and not by the raw status, so both follow the
  // same reading of it; a color given by the caller wins.
  return StatusChip{.key = key, .label = text, .color = color.value_or(platformStatusColor(text)),
                    .style = {.outline = 0.35, .padding = EdgeInsets::symmetric(10, 3)}};
}

Node PlatformTwoLineCell::build(BuildContext& context) const {
  const ConsoleTones s = consoleTones(context.theme().isDark());
  Nodes lines{Text{.text = title, .style = {.weight = 700}, .maxLines = 1}};
  // A blank subtitle adds no second line, which also spares the gap between the two.
  if (!blank(subtitle)) lines.push_back(Text{.text = subtitle, .style = {.size = 12, .color = s.muted}, .maxLines = 1});
  return Column{.key = key, .gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)};
}

// ---- states ----

Node PlatformEmptyState::build(BuildContext& context) const {
  const ConsoleTones s = consoleTones(context.theme().isDark());
  // Takes the full width so that the centered icon and texts sit in the middle of the page and not
  // of their own narrow column.
  return Box{.key = key,
             .padding = EdgeInsets::symmetric(24, 32),
             .width = infinity,
             .child = Column{.gap = 8,
                             .crossAxisAlignment = CrossAxisAlignment::center,
                             .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = icon, .size = 44, .color = s.muted},
                                          Text{.text = title, .style = {.size = 15, .weight = 700}, .align = TextAlign::center},
                                          Text{.text = message, .style = {.size = 13, .color = s.muted}, .align = TextAlign::center}}}};
}

Node PlatformLoadingState::build(BuildContext&) const {
  // The fallback key lets the state be found even when it is made without one, as the page shell
  // does.
  return LayoutBuilder{.key = key.empty() ? Key("platform-loading") : key, .builder = [](BuildContext&, const Constraints& c) -> Node {
    // The number of tiles depends on the measured width, four from 900 up and otherwise two, and
    // not on the compact test used by the real metric grid.
    const int tiles = c.maxWidth >= 900 ? 4 : 2;
    Nodes row;
    for (int i = 0; i < tiles; ++i) row.push_back(Expanded{.child = SkeletonBlock{.height = 96.0}});
    return Scroll{.padding = EdgeInsets::all(24),
                  .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = {SkeletonBlock{.height = 64.0}, Row{.gap = 12, .children = std::move(row)},
                                               SkeletonBlock{.height = 320.0}}}};
  }};
}

Node PlatformErrorState::build(BuildContext&) const {
  // The message is shown as it was given. Within the page shell Retry runs the page's onRefresh,
  // the same callback as a pull to refresh.
  return Center{.key = key,
                .child = Box{.padding = EdgeInsets::all(24),
                             .maxWidth = 460,
                             .child = TavrinSectionCard{.child = Align{.alignment = alignment::centerLeft,
                                                .child = Button{.key = "platform-retry", .label = "Retry", .icon = "refresh",
                                                                .onPressed = onRetry}},
                                                        .title = "Failed to load platform data", .subtitle = message,
                                                        .icon = "error_outline", .look = CardLook::console}}};
}

Node PlatformAccessDenied::build(BuildContext& context) const {
  const ConsoleTones s = consoleTones(context.theme().isDark());
  // Offers no button, since trying again would not change who is signed in.
  return Box{.key = key.empty() ? Key("platform-access-denied") : key,
             .color = s.page,
             .child = Center{.child = Box{.padding = EdgeInsets::all(24),
                                          .maxWidth = 460,
                                          .child = TavrinSectionCard{.title = "Platform access required",
                                                                     .subtitle = "This workspace is only available to platform administrators.",
                                                                     .icon = "lock", .look = CardLook::console}}}};
}

// The flag sets the kind and the background together, so the two cannot disagree.
void showPlatformSnack(BuildContext& context, std::string message, bool error) {
  showSnackBar(context, {.message = std::move(message),
                         .kind = error ? SnackBarKind::error : SnackBarKind::success,
                         .background = error ? platform_colors::red : platform_colors::green});
}

// Shows the failure first and then, only if it may have left the page showing old data, waits for
// `reread`. The task ends after that read, so a caller awaiting it continues with fresh rows.
// `context` is a reference and is not used after the wait, while the callback is held by value and
// lives through it.
async::Task<void> platformShowFailure(BuildContext& context, std::exception_ptr failure,
                                      std::function<async::Task<void>()> reread) {
  showPlatformSnack(context, writeFailureText(failure), true);
  if (reread && failureLeavesPageStale(failure)) co_await reread();
}

// Only the typed side is trimmed, and letter case counts: " acme " matches "acme", "Acme" does
// not. `value` must therefore come without spaces around it.
bool platformConfirmationMatches(std::string_view typed, std::string_view value) { return trimView(typed) == value; }

// Asks for the confirmation and completes with the answer; the deletion itself is up to the
// caller. The texts are taken by value because the task outlives the call that started it.
async::Task<bool> showPlatformForceDeleteDialog(BuildContext& context, std::string title, std::string message,
                                                std::string value, std::string fieldLabel, std::string confirmLabel) {
  ForceDeleteProps props{.title = std::move(title), .message = std::move(message), .value = std::move(value),
                         .fieldLabel = std::move(fieldLabel), .confirmLabel = std::move(confirmLabel),
                         .compact = isPlatformCompact(context)};
  DialogOptions options{.maxWidth = 600};
  // The props are copied into the builder, as it may run again while the dialog is open.
  OverlayBuilder layer = [props](BuildContext&) -> Node { return view<ForceDeleteForm>(props); };
  const auto confirmed = co_await showDialog<bool>(context, std::move(options), std::move(layer));
  // No answer, as when the dialog goes away without either button, counts as a refusal.
  co_return confirmed.value_or(false);
}
