/*
 * Builds the table part of a list page: a rounded card, a frame that scrolls a table both ways,
 * and the pager beneath. The frame is a stateless description that fills in a hover color and
 * hands itself to a stateful view, whose scroll controllers outlast single builds. That view
 * restyles a copy of the table, settles its width against the room it is given and wires each
 * scroll bar to the controller its content follows. Detail rows become table callbacks over one
 * shared list, and the pager clamps its page before showing it.
 */
#include "core/components/table_card.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "ui/scrollbar.hpp"

namespace {

// The least width a shared column's header and cells read at.
constexpr double kSharedColumnWidth = 120;

// The width `table`'s columns need: the fixed ones as given, each shared one its least width for each
// share, and the table's padding at its two ends.
double columnsWidth(const ui::DataTable& table) {
  // With a padding of 16, one fixed column of 100 and one shared column of flex 2, this gives 32 +
  // 100 + 240 = 372.
  double width = 2 * table.horizontalPadding;
  for (const ui::DataColumn& column : table.columns) {
    // A width of 0 or less marks a shared column, and a flex below 1 still counts as one share, so
    // no column adds nothing.
    width += column.width > 0 ? column.width : kSharedColumnWidth * std::max(1, column.flex);
  }
  return width;
}

class DataTableScrollView final : public ui::StatefulViewOf<AppDataTableScroll> {
 public:
  ui::Node build(ui::BuildContext& context) override {
    const auto& p = props();
    const ui::Theme& theme = context.theme();
    const KitTones tones = kitTones(theme);
    // The same controller goes to the outer bar and to the Scroll below, which keeps the two in
    // step. A caller's controller is held by raw pointer, so it has to outlive this view.
    ui::ScrollController* sideways = p.horizontalController ? p.horizontalController : &fallback_;
    ui::DataTable table = p.table;
    table.controller = &rows_;
    // Sideways movement belongs to the Scroll built below and the width to its SizedBox, so the
    // table's own settings for both are cleared.
    table.horizontalController = nullptr;
    table.minWidth = 0;
    table.headerColor = tones.dark ? ui::Color::rgb(0x1E293B) : ui::Color::rgb(0xF8FAFC);
    // The frame's defaults come first and the table's own style is merged into them, here and for
    // the rows.
    table.headerStyle = ui::TextStyle{.size = 12, .weight = 800, .color = tones.muted, .letterSpacing = 0.2}.merge(table.headerStyle);
    table.rowStyle = ui::TextStyle{.size = 13, .weight = 600}.merge(table.rowStyle);
    table.dividerThickness = 0.6;
    // Unless told, the table is no narrower than the window less its inset, or than its columns need when
    // that is less: a page beside a sidebar has less room than the window, and a table whose columns fit
    // there fills it instead of scrolling sideways past the page's edge.
    const double minWidth = p.minTableWidth.value_or(
        std::min(std::max(0.0, context.metrics().size.width - p.sideInset), columnsWidth(table)));
    // Expanded shares out a finite height, which the SizedBox around this column supplies.
    ui::Node framed = ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                 .children = {ui::Divider{.thickness = 1, .space = 1, .color = tones.border},
                                              ui::Expanded{.child = table}}};
    return ui::Scrollbar{
        .controller = sideways,
        .axis = ui::Axis::horizontal,
        .child = ui::Scrollbar{
            .controller = &rows_,
            .child = ui::LayoutBuilder{.builder = [framed, minWidth, sideways](ui::BuildContext&, const ui::Constraints& c) -> ui::Node {
              const double available = c.hasBoundedWidth() ? c.maxWidth : minWidth;
              // With a minimum of 940, a space of 700 gives 940 and scrolls by 240, while a space
              // of 1200 is filled whole. Without a width limit the minimum itself is used.
              const double width = std::max(available, minWidth);
              return ui::Scroll{.axes = ui::ScrollAxes::horizontal,
                                .controller = sideways,
                                .child = ui::SizedBox{.width = width,
                                                      .height = c.hasBoundedHeight() ? std::optional<double>(c.maxHeight) : 480.0,
                                                      .child = framed}};
            }}}};
  }

 private:
  ui::ScrollController rows_;
  // Stands in when the caller passes no horizontal controller; as a member it keeps the sideways
  // position between builds.
  ui::ScrollController fallback_;
};

}  // namespace

ui::Node TableCard::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // The card's padding is applied as a margin, outside the border, and clipping cuts the child to
  // the rounded corners.
  return ui::Box{
                 .margin = padding,
                 .color = tones.dark ? ui::Color::rgb(0x1E293B) : ui::white,
                 .border = {tones.border, 1},
                 .radius = ui::BorderRadius::all(20),
                 .clip = true,
                 .child = child};
}

AppDetailRow appDetailRow(ui::Nodes cells, std::function<void()> onTap, std::optional<ui::Color> backgroundColor) {
  return {.cells = std::move(cells), .onTap = std::move(onTap), .backgroundColor = backgroundColor};
}

// Both themes use the same translucent blue, with a higher alpha on dark.
ui::Color detailRowHoverColor(bool dark) { return dark ? ui::Color::argb(0x333B82F6) : ui::Color::argb(0x1F3B82F6); }

ui::DataTable detailRowsTable(std::vector<ui::DataColumn> columns, std::vector<AppDetailRow> rows) {
  // The three callbacks share one immutable list, so copying the table copies pointers instead of
  // rows, and the rows live as long as the last callback that holds them.
  auto shared = std::make_shared<const std::vector<AppDetailRow>>(std::move(rows));
  return ui::DataTable{.columns = std::move(columns),
                       .rowCount = int(shared->size()),
                       .cells = [shared](int row, int column) -> ui::Node {
                         const auto& cells = (*shared)[std::size_t(row)].cells;
                         // A row with fewer cells than there are columns shows empty nodes for the
                         // rest; the row index itself is not checked and must be below rowCount.
                         return std::size_t(column) < cells.size() ? cells[std::size_t(column)] : ui::Node{};
                       },
                       .onRowTap = [shared](int row) {
                         if (const auto& tap = (*shared)[std::size_t(row)].onTap) tap();
                       },
                       .rowColor = [shared](int row) { return (*shared)[std::size_t(row)].backgroundColor; }};
}

ui::Node AppDataTableScroll::build(ui::BuildContext& context) const {
  AppDataTableScroll frame = *this;
  // Only an unset hover color is filled in, so one chosen by the caller stays.
  if (!frame.table.hoverColor) frame.table.hoverColor = detailRowHoverColor(context.theme().isDark());
  return ui::view<DataTableScrollView>(std::move(frame));
}

std::string paginationSummary(int currentPage, int pageCount, int totalCount, int pageSize, bool hasMore,
                              const std::string& itemWord) {
  if (totalCount <= 0) return "No " + itemWord;
  const int pages = std::max(1, pageCount);
  const int current = std::clamp(currentPage, 1, pages);
  // Page 2 of 20 per page starts at 1 * 20 + 1 = 21. The product is taken in long long so that
  // large page numbers don't overflow int.
  const long long first = (long long)(current - 1) * std::max(0, pageSize) + 1;
  // The last page is usually short: with 135 records, page 7 starts at 121 and its end is cut from
  // 140 to 135.
  const long long last = std::clamp(first + pageSize - 1, 0LL, (long long)totalCount);
  return fmt::format("{}-{} of {}{}", first, last, totalCount, hasMore ? "+" : "");
}

ui::Node TablePaginationBar::build(ui::BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  const bool compact = context.metrics().size.width < 640;
  const int pages = std::max(1, pageCount);
  // The summary, the page text and the pager all take this clamped page, so they agree even when
  // currentPage is out of range.
  const int current = std::clamp(currentPage, 1, pages);
  const ui::TextStyle muted{.size = 12, .weight = 600, .color = tones.muted};
  ui::Node row = ui::Row{.gap = 12,
                         .mainAxisSize = ui::MainAxisSize::min,
                         .children = {ui::Text{.text = paginationSummary(current, pages, totalCount, pageSize, hasMore, itemWord),
                                               .style = muted, .maxLines = 1},
                                      ui::Text{.text = fmt::format("Page {} of {}", current, pages), .style = muted, .maxLines = 1},
                                      ui::Pager{.page = current,
                                                .pageCount = pages,
                                                .onPage = onPageChanged,
                                                .loading = isLoading,
                                                .hasMore = hasMore,
                                                .onLoadMore = onLoadMore}}};
  // The wider insets apply only when the window is under 640 and the caller asks for the reserved
  // space.
  const ui::EdgeInsets padding = compact && reserveFabSpace ? ui::EdgeInsets::only(16, 4, 92, 86) : ui::EdgeInsets::only(16, 4, 16, 20);
  return ui::Box{
                 .padding = padding,
                 .child = ui::Align{.alignment = compact ? ui::alignment::centerLeft : ui::alignment::centerRight,
                                    .heightFactor = 1,
                                    .child = ui::Scroll{.axes = ui::ScrollAxes::horizontal, .child = row}}};
}
