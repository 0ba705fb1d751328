/*
 * Builds the view of one generated report, from the loading, failure and "choose a report" states
 * down to table cells. The pane turns the watched async value into a shared document pointer, and
 * the document view lays out header, summary tickets and explorer from it. The explorer holds the
 * table-or-chart mode; the table holds page size, page index and purchase groups, and derives a
 * clamped page range from them on each build. Export choices travel the other way: the toolbar's
 * menu reports only a format, and the document view adds the document before calling the page's
 * handler.
 */
#include "screens/reports/report_document.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/components/standard_page.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/text.hpp"
#include "screens/reports/report_chart.hpp"
#include "screens/reports/report_kit.hpp"
#include "screens/shared/load_failure.hpp"
#include "ui/animation.hpp"
#include "ui/canvas.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/scrollbar.hpp"
#include "ui/utf8.hpp"

namespace reports {

using namespace ui;

namespace {

// Ticket dots take these in order and start again after the fifth.
constexpr std::array<std::uint32_t, 5> kTicketAccents{0x2457D9, 0x0E8F5C, 0xB8570F, 0x7038D6, 0x0A85A6};
constexpr double kCellPadding = 12;
constexpr double kCellTextMax = 280;
// Headings are capped lower than cells, so a long heading alone cannot claim the full cell width.
constexpr double kHeadingTextMax = 220;
// An estimate, not a measurement: ten characters count as 74 whatever their glyphs. Column sizing
// and the test for a cut cell both use it, so the two agree with each other.
constexpr double kCharWidth = 7.4;
constexpr double kGridRowHeight = 40;
// Added to the grid's height and again as padding below the rows, so both places must change
// together.
constexpr double kGridScrollbarRoom = 12;  // of the grid's body type, for sizing its columns

// Looks a key up without inserting it. A row that is not an object, or lacks the key, yields a
// shared null value, so the result can always be bound as a reference; a found cell is a reference
// into `row` and must not outlive it.
const ordered_json& reportDocumentCell(const ordered_json& row, const std::string& key) {
  static const ordered_json none;
  if (!row.is_object()) return none;
  const auto found = row.find(key);
  return found == row.end() ? none : *found;
}

double textWidth(const std::string& text) { return static_cast<double>(utf8::length(text)) * kCharWidth; }

// Adds the same space left and right. Zero or less returns the child itself, so desktop layouts
// get no extra box.
Node insetBy(double amount, Node child) {
  if (amount <= 0) return child;
  return Box{.padding = EdgeInsets::symmetric(amount, 0), .child = std::move(child)};
}

// The document as a shared pointer that keeps the watched value alive, without copying the rows.
std::shared_ptr<const ReportDocument> sharedDocument(const state::AsyncValue<ReportDocument>& value) {
  // The holder owns its own copy of the async value, and the pointer below is taken from that copy
  // rather than from `value`, whose lifetime belongs to the caller.
  auto holder = std::make_shared<const state::AsyncValue<ReportDocument>>(value);
  const ReportDocument* document = holder->valueOrNull();
  if (!document) return nullptr;
  // The aliasing constructor: the result points at the document but shares the holder's reference
  // count, so the holder lives as long as anyone keeps the document.
  return std::shared_ptr<const ReportDocument>(holder, document);
}

}  // namespace

// ---- Rules

std::string _ReportPageRange::text() const {
  // `start` is zero-based and `end` exclusive, so only the start is shifted: 20 and 40 of 57 read
  // "Showing 21-40 of 57". An empty range reads "0-0 of 0".
  return "Showing " + std::to_string(total == 0 ? 0 : start + 1) + "-" + std::to_string(end) + " of " + std::to_string(total);
}

// Turns a possibly outdated page index into a valid slice. With 45 items, 20 per page and index 7,
// the last page is 44 / 20 = 2, so the page becomes 2 and the slice is 40 to 45, end exclusive.
_ReportPageRange _reportPageRange(std::size_t total, std::size_t pageSize, std::size_t pageIndex) {
  // A page size of zero would divide by zero below, so it counts as one.
  const std::size_t size = std::max<std::size_t>(pageSize, 1);
  _ReportPageRange range;
  range.total = total;
  // Subtracting one first keeps an exact multiple from gaining an empty page: 40 items at 20 give
  // 39 / 20 = 1, the second page. Zero items are handled apart because the unsigned subtraction
  // would wrap.
  range.lastPage = total == 0 ? 0 : (total - 1) / size;
  range.page = std::min(pageIndex, range.lastPage);
  range.start = std::min(range.page * size, total);
  range.end = std::min(range.start + size, total);
  return range;
}

// Compares the report id and the period only. The same report generated again for the same dates
// is not another run, even when its rows or its generation time differ.
bool _isAnotherRun(const ReportDocument& previous, const ReportDocument& next) {
  return previous.id != next.id || previous.period.startDate != next.period.startDate ||
         previous.period.endDate != next.period.endDate;
}

// A changed row count resets the page as well as a changed period, while new cell values in the
// same number of rows leave the reader where they were. The id is not compared; the explorer puts
// it into the table's key instead.
bool _resetsTablePage(const ReportDocument& previous, const ReportDocument& next) {
  return previous.period.startDate != next.period.startDate || previous.period.endDate != next.period.endDate ||
         previous.rows.size() != next.rows.size();
}

Color _ticketAccent(std::size_t position) { return Color::rgb(kTicketAccents[position % kTicketAccents.size()]); }

// Gives two or three texts in a fixed order: period, row count, generation time. The document view
// pairs them with its icons by position, so a new or moved text needs the same change there.
std::vector<std::string> _reportMetaTexts(const ReportDocument& document) {
  std::vector<std::string> texts{document.period.startDate + " to " + document.period.endDate,
                                 std::to_string(document.rows.size()) + (document.rows.size() == 1 ? " row" : " rows")};
  // The optional text comes last, so leaving it out does not shift the others away from their
  // icons.
  if (!document.generatedAt.empty()) texts.push_back("Generated " + _formatGeneratedAt(document.generatedAt));
  return texts;
}

// Condenses a row for the narrow list: the first column becomes the title, and the others become
// "label value" parts, such as "Qty 3". Without columns the entry stays empty.
_ReportRowEntry _reportRowEntry(const ReportDocument& document, const ordered_json& row) {
  _ReportRowEntry entry;
  if (document.columns.empty()) return entry;
  const ReportColumn& first = document.columns.front();
  entry.title = _formatValue(reportDocumentCell(row, first.key), first.type);
  for (std::size_t i = 1; i < document.columns.size(); ++i) {
    const ReportColumn& column = document.columns[i];
    std::string value = _formatValue(reportDocumentCell(row, column.key), column.type);
    // Tested on the formatted text, so a value that formats to nothing does not leave a label
    // standing alone.
    if (value.empty()) continue;
    entry.parts.push_back(column.label + " " + value);
  }
  return entry;
}

// Sizes each column from its heading and the cells of rows `start` to `end` (exclusive), so widths
// can differ from page to page. A 10-character heading (74) over a longest cell of 20 characters
// (148) gives 148 + 24 = 172. Results lie between 48 + 24 = 72 and 280 + 24 = 304.
std::vector<double> _reportGridWidths(const ReportDocument& document, std::size_t start, std::size_t end) {
  std::vector<double> widths;
  widths.reserve(document.columns.size());
  // Keeps the row access below in bounds. If `start` is not below the clamped end, the headings
  // alone set the widths.
  end = std::min(end, document.rows.size());
  for (const ReportColumn& column : document.columns) {
    double width = std::min(textWidth(_reportColumnLabel(column)), kHeadingTextMax);
    // Stops reading rows once the column has reached the cell maximum, since no later cell could
    // widen it.
    for (std::size_t i = start; i < end && width < kCellTextMax; ++i) {
      width = std::max(width, std::min(textWidth(_formatValue(reportDocumentCell(document.rows[i], column.key), column.type)), kCellTextMax));
    }
    widths.push_back(std::max(width, 48.0) + 2 * kCellPadding);
  }
  return widths;
}

// ---- Small views

Node _ReportMetaChip::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // The radius is far larger than half the chip's height, which gives fully rounded ends.
  return Box{.key = key, .padding = EdgeInsets::symmetric(10, 6), .color = _Tokens::of(theme).surfaceAlt,
             .radius = BorderRadius::all(999),
             .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 14, .color = _mutedColor(theme)},
                                       Flexible{.child = Text{.text = text, .style = {.size = 12, .weight = 600, .color = _mutedColor(theme)},
                                                              .maxLines = 1}}}}};
}

// Draws a summary figure as a torn ticket of fixed size: the label above a dashed line, the
// compact value below it, and a round notch at each end of the line. The positions below all
// derive from the constants, so the tear can be moved in one place.
Node _TicketStatCard::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const _Tokens tokens = _Tokens::of(theme);
  constexpr double width = 172, height = 110, tear = 52, notch = 7;
  // Copied for the paint callback, which must not refer to this build's local tokens.
  const Color border = tokens.border;
  Node dashes = Canvas{.width = width, .height = 1, .paint = [border](CanvasContext& canvas, Size size) {
    // Dashes of 4 with gaps of 3. The clamp ends the last one at the edge; at a width of 172 it
    // runs from 168 to 172.
    for (double x = 0; x < size.width; x += 7) {
      canvas.drawLine({x, 0.5}, {std::min(x + 4, size.width), 0.5}, {.color = border, .stroke = true, .strokeWidth = 1});
    }
  }};
  // A circle of 14 centred on the tear line. With `left` at -7 or 165 its centre falls on the
  // card's edge, and filling it with the page's canvas colour makes the inner half look cut out of
  // the card.
  const auto notchAt = [&](double left) {
    return Positioned{.left = left, .top = tear - notch, .width = 2 * notch, .height = 2 * notch,
                      .child = Box{.color = tokens.canvas, .circle = true}};
  };
  // The notches come after the card and the dashes so that they cover the border and the line's
  // ends. Clipping is off because the notches reach 7 past the card on both sides.
  return SizedBox{
      .key = key, .width = width, .height = height,
      .child = Stack{
          .clip = false,
          .children = {Box{.width = width, .height = height, .color = tokens.card, .border = {.color = tokens.border, .width = 1},
                           .radius = BorderRadius::all(14), .shadows = {tokens.cardShadow}},
                       Positioned{.left = 12, .top = 16, .right = 12,
                                  .child = Row{.gap = 6, .mainAxisAlignment = MainAxisAlignment::center,
                                               .children = {Box{.width = 8, .height = 8, .color = accent, .circle = true},
                                                            Flexible{.child = Text{.text = upperAscii(item.label),
                                                                                   .style = {.size = 11, .weight = 700, .color = _mutedColor(theme),
                                                                                             .letterSpacing = 0.4},
                                                                                   .maxLines = 1}}}}},
                       Positioned{.left = 0, .top = tear, .width = width, .height = 1, .child = std::move(dashes)},
                       notchAt(-notch), notchAt(width - notch),
                       Positioned{.left = 10, .top = tear + 14, .right = 10,
                                  .child = Text{.key = "ticket-value", .text = _formatValueCompact(&item.value, item.type),
                                                .style = {.size = 22, .weight = 900, .tabularFigures = true}, .maxLines = 1,
                                                .align = TextAlign::center, .minSize = 11}}}}};
}

// Lays the tickets out in one sideways scroller or in wrapping lines. Without items it returns an
// empty box that still carries the key.
Node _TicketStatStrip::build(BuildContext&) const {
  if (summary.empty()) return SizedBox{.key = key};
  Nodes cards;
  for (std::size_t i = 0; i < summary.size(); ++i) {
    // Key and accent both follow the item's position, so reordering the summary changes which
    // colour a figure gets.
    cards.push_back(_TicketStatCard{.key = Key("ticket-" + std::to_string(i)), .item = summary[i], .accent = _ticketAccent(i)});
  }
  // The inset goes inside the scroller as padding, so cards can travel to the edge of the
  // available width while the first one still lines up with the inset parts above and below.
  if (scrollsSideways) {
    return TavrinHorizontalScroller{.key = key, .children = std::move(cards), .spacing = 12,
                                    .padding = EdgeInsets::only(inset, 2, inset, 12)};
  }
  return Wrap{.key = key, .spacing = 12, .runSpacing = 12, .children = std::move(cards)};
}

// ---- Pagination bar

Node _ReportPaginationBar::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const _Tokens tokens = _Tokens::of(theme);
  std::vector<DropdownOption> options;
  // The dropdown works with strings, so each size is written as decimal text here and parsed back
  // in the change handler.
  for (std::size_t size : kReportPageSizes) options.push_back({.value = std::to_string(size), .label = std::to_string(size)});
  // The handler is copied into the callback because the press comes after this build, when this
  // view value may be gone.
  const auto choose = onPageSize;
  Node sizes = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                   .children = {Text{.text = unitWord + " per page", .style = {.size = 12, .color = _mutedColor(theme)}},
                                Box{.width = 96, .color = tokens.surfaceAlt, .radius = BorderRadius::all(10),
                                    .child = Dropdown{.key = "report-page-size", .value = std::to_string(pageSize),
                                                      .options = std::move(options),
                                                      .onChanged = [choose](const std::optional<std::string>& value) {
                                                        // A cleared or empty choice is ignored, as is a
                                                        // missing handler. What reaches the parser is then
                                                        // the text of one of the options built above.
                                                        if (!choose || !value || value->empty()) return;
                                                        choose(static_cast<std::size_t>(std::stoul(*value)));
                                                      }}}}};
  const Border outline{.color = theme.colors.outline, .width = 1};
  Node buttons = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                     .children = {IconButton{.key = "report-previous-page", .icon = "chevron_left", .onPressed = onPrevious,
                                             .enabled = hasPrevious, .tooltip = "Previous page", .size = 36, .outline = outline, .radius = 10},
                                  IconButton{.key = "report-next-page", .icon = "chevron_right", .onPressed = onNext,
                                             .enabled = hasNext, .tooltip = "Next page", .size = 36, .outline = outline, .radius = 10}}};
  // `first` and `last` arrive as one-based, inclusive positions, unlike the zero-based start held
  // in the page range.
  Node showing = Text{.key = "report-page-range",
                      .text = "Showing " + std::to_string(first) + "-" + std::to_string(last) + " of " + std::to_string(total),
                      .style = {.size = 12, .weight = 700}};
  // On a phone the range text gets a line of its own, and the size picker and the arrows may wrap;
  // otherwise all three share one row with the text taking the spare width.
  if (ResponsiveBreakpoints::isMobile(context)) {
    return Box{.key = key, .padding = EdgeInsets::all(12),
               .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = {std::move(showing),
                                            Wrap{.spacing = 12, .runSpacing = 8, .alignment = WrapAlignment::spaceBetween,
                                                 .crossAxisAlignment = CrossAxisAlignment::center,
                                                 .children = {std::move(sizes), std::move(buttons)}}}}};
  }
  return Box{.key = key, .padding = EdgeInsets::symmetric(16, 10),
             .child = Row{.gap = 16, .children = {Expanded{.child = std::move(showing)}, std::move(sizes), std::move(buttons)}}};
}

// ---- Table

void _ReportTable::initState() { group(); }

// Pointers are compared first as a cheap way out. The pane wraps the document in a new pointer
// whenever it builds, so a different pointer does not mean different data; the period and row
// count decide whether the page is reset.
void _ReportTable::didUpdateProps(const _ReportTableProps& old) {
  if (old.document == props().document) return;
  if (old.document && props().document && _resetsTablePage(*old.document, *props().document)) _pageIndex = 0;
  // Needed even when the page is kept, because the groups were computed from the previous
  // document's rows.
  group();
}

// Sets the purchase flag and the groups together from the current document. The build method pages
// over groups or rows depending on the flag, so the two must never come from different documents.
// Reports of other kinds, or no document, leave the groups empty.
void _ReportTable::group() {
  const ReportDocument* document = props().document.get();
  _purchases = document && _isPurchaseDocumentReport(*document);
  _groups = _purchases ? _purchaseReportGroups(*document, document->rows) : std::vector<_PurchaseReportGroup>{};
}

// Chooses the presentation in a fixed order: purchase cards, order cards, the row list on a phone,
// then the grid. The report-specific cards are tested before the screen size, so they appear on
// every width. All four share the same page range and pagination bar.
Node _ReportTable::build(BuildContext& context) {
  const std::shared_ptr<const ReportDocument>& document = props().document;
  if (!document || document->rows.empty()) {
    return _SurfaceCard{.key = "report-table-empty",
                        .child = _InlineEmpty{.icon = "table_rows", .title = "No rows for this period",
                                              .message = "Try a wider date range or confirm that records exist."}};
  }
  // Purchase reports are paged by document, not by row: 30 rows forming 12 groups count as 12, and
  // a group is not split between pages.
  const std::size_t total = _purchases ? _groups.size() : document->rows.size();
  // The stored index is clamped here on each build but not written back, so the handlers below
  // start from `range.page` and not from `_pageIndex`.
  const _ReportPageRange range = _reportPageRange(total, _pageSize, _pageIndex);
  Node presentation;
  if (_purchases) {
    const bool receipt = _isReceiptReport(*document);
    Nodes cards;
    // The range counts groups here, so `i` indexes the groups and not the document's rows.
    for (std::size_t i = range.start; i < range.end; ++i) {
      cards.push_back(_PurchaseReportCard{.document = document, .group = _groups[i], .receipt = receipt});
    }
    presentation = Box{.padding = EdgeInsets::symmetric(0, 6),
                       .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = std::move(cards)}};
  } else if (_isOrderDetailsReport(*document)) {
    Nodes cards;
    for (std::size_t i = range.start; i < range.end; ++i) {
      cards.push_back(_OrderReportCard{.row = document->rows[i], .openState = props().openState});
    }
    presentation = Box{.padding = EdgeInsets::only(12, 12, 12, 2),
                       .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                       .children = std::move(cards)}};
  } else if (ResponsiveUtils::isMobile(context) && !document->columns.empty()) {
    presentation = rowList(context, range);
  } else {
    // The grid needs the width it is given in order to stretch its columns, and that is known only
    // at layout. The range is captured by value because the builder runs after this method's
    // locals are gone; an unbounded width is passed on as no width.
    presentation = LayoutBuilder{.builder = [this, range](BuildContext& c, const Constraints& constraints) -> Node {
      return grid(c, range, constraints.hasBoundedWidth() ? std::optional<double>(constraints.maxWidth) : std::nullopt);
    }};
  }
  const std::size_t last = range.lastPage;
  return _SurfaceCard{
      .key = "report-table", .padding = EdgeInsets::all(0),
      .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {std::move(presentation), Divider{.thickness = 1, .space = 1, .color = _Tokens::of(context).border},
                                   _ReportPaginationBar{.key = "report-pagination", .unitWord = _purchases ? "Documents" : "Rows",
                                                        .first = range.start + 1, .last = range.end, .total = total,
                                                        .pageSize = _pageSize, .hasPrevious = range.hasPrevious(),
                                                        .hasNext = range.hasNext(),
                                                        .onPageSize = [this](std::size_t size) {
                                                          // An index means other rows under a new page size,
                                                          // so the size and the return to the first page
                                                          // change in one update.
                                                          setState([&] {
                                                            _pageSize = size;
                                                            _pageIndex = 0;
                                                          });
                                                        },
                                                        .onPrevious = [this, page = range.page] {
                                                          // Steps from the page on display. If a stored index
                                                          // of 7 was clamped to 2, this goes to 1; subtracting
                                                          // from the stored 7 would give 6, which would still
                                                          // show page 2. The zero test keeps the unsigned
                                                          // index from wrapping.
                                                          setState([&] { _pageIndex = page == 0 ? 0 : page - 1; });
                                                        },
                                                        .onNext = [this, page = range.page, last] {
                                                          // Also starts from the displayed page and stops at
                                                          // the last one known when the bar was built.
                                                          setState([&] { _pageIndex = std::min(page + 1, last); });
                                                        }}}}};
}

// The phone form of the table: one block per row, with the title above its wrapping parts. It
// relies on the caller having checked that there is a document.
Node _ReportTable::rowList(BuildContext& context, const _ReportPageRange& range) {
  const Theme& theme = context.theme();
  const ReportDocument& document = *props().document;
  Nodes entries;
  for (std::size_t i = range.start; i < range.end; ++i) {
    _ReportRowEntry entry = _reportRowEntry(document, document.rows[i]);
    Nodes parts;
    for (std::string& part : entry.parts) parts.push_back(Text{.text = std::move(part), .style = {.size = 12, .color = _mutedColor(theme)}});
    // Keyed by the row's index in the whole document, not on the page, so rows on different pages
    // have different keys.
    entries.push_back(Box{.key = Key("report-row-" + std::to_string(i)), .padding = EdgeInsets::symmetric(16, 10),
                          .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                          .children = {Text{.text = std::move(entry.title), .style = {.size = 14, .weight = 700}},
                                                       Wrap{.spacing = 12, .runSpacing = 4, .children = std::move(parts)}}}});
    // Lines go between rows only; the table draws its own line under the last one, above the
    // pagination bar.
    if (i + 1 < range.end) entries.push_back(Divider{.thickness = 1, .space = 1, .color = _Tokens::of(theme).border});
  }
  return Column{.key = "report-row-list", .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(entries)};
}

// Draws the heading and the page's rows as fixed-width cells inside a sideways scroller. Heading
// and cells take their widths from the same vector, which is what keeps the columns aligned.
Node _ReportTable::grid(BuildContext& context, const _ReportPageRange& range, std::optional<double> available) {
  const Theme& theme = context.theme();
  const _Tokens tokens = _Tokens::of(theme);
  const ReportDocument& document = *props().document;
  const bool desktop = ResponsiveUtils::isDesktop(context);
  std::vector<double> widths = _reportGridWidths(document, range.start, range.end);
  double sum = 0;
  for (double width : widths) sum += width;
  // The grid fills the document area: the card's width where it is known, else the window's less the
  // navigator beside it (desktop) or the page's margins.
  const double minWidth = std::max(0.0, available.value_or(context.metrics().size.width - (desktop ? 440.0 : 32.0)));
  // Columns are stretched in proportion, never shrunk: widths adding up to 600 in a space of 900
  // are each multiplied by 1.5, while a wider sum stays as it is and scrolls. The test for a
  // positive sum avoids a division by zero when there are no columns.
  if (sum > 0 && sum < minWidth) {
    for (double& width : widths) width *= minWidth / sum;
    // Set only after the loop, since the scale factor is computed from the old sum for each
    // column.
    sum = minWidth;
  }
  std::vector<bool> numeric;
  Nodes heading;
  for (std::size_t c = 0; c < document.columns.size(); ++c) {
    const ReportColumn& column = document.columns[c];
    // Kept per column so that the cells below align like their heading without testing the column
    // again.
    numeric.push_back(_isNumericReportColumn(column));
    heading.push_back(SizedBox{.width = widths[c],
                               .child = Box{.padding = EdgeInsets::symmetric(kCellPadding, 0),
                                            .alignment = _isNumericReportColumn(column) ? alignment::centerRight : alignment::centerLeft,
                                            .child = Text{.text = _reportColumnLabel(column), .style = {.size = 12, .weight = 800},
                                                          .maxLines = 1, .align = numeric.back() ? TextAlign::end : TextAlign::start}}});
  }
  Nodes rows{Box{.key = "report-grid-heading", .width = sum, .height = kGridRowHeight, .color = tokens.surfaceAlt,
                 .child = Row{.mainAxisSize = MainAxisSize::min, .children = std::move(heading)}}};
  const Color shade = orFallback(theme.colors.surfaceContainerHighest, theme.colors.surface).withOpacity(0.35);
  for (std::size_t i = range.start; i < range.end; ++i) {
    Nodes cells;
    for (std::size_t c = 0; c < document.columns.size(); ++c) {
      const ReportColumn& column = document.columns[c];
      std::string text = _formatValue(reportDocumentCell(document.rows[i], column.key), column.type);
      // Compared with the width after stretching, less the padding. A 40-character text is
      // estimated at 296 and is cut in a column of 304, which leaves 280, but not once that column
      // has been stretched to 320.
      const bool cut = textWidth(text) > widths[c] - 2 * kCellPadding;
      Node value = Text{.text = text, .style = {.size = 13}, .maxLines = 1, .softWrap = false,
                        .align = numeric[c] ? TextAlign::end : TextAlign::start};
      // Only a cut text gets the tooltip with its full value. The string can be moved here because
      // the text view above took its own copy.
      if (cut) value = GestureDetector{.tooltip = std::move(text), .child = std::move(value)};
      cells.push_back(SizedBox{.width = widths[c], .child = Box{.padding = EdgeInsets::symmetric(kCellPadding, 0),
                                                                .alignment = numeric[c] ? alignment::centerRight : alignment::centerLeft,
                                                                .child = std::move(value)}});
    }
    rows.push_back(Box{.key = Key("report-grid-row-" + std::to_string(i)), .width = sum, .height = kGridRowHeight,
                       .color = (i - range.start) % 2 == 1 ? shade : Color{},
                       .child = Row{.mainAxisSize = MainAxisSize::min, .children = std::move(cells)}});
  }
  // One extra row stands for the heading: 20 rows give 40 * 21 + 12 = 852. The rows have a fixed
  // height, so the box around them must be given exactly this sum or it would clip the last row.
  const double height = kGridRowHeight * static_cast<double>(range.end - range.start + 1) + kGridScrollbarRoom;
  Node table = Column{.mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
  // The scrollbar and the scroller share one controller, a member of the table, so the bar follows
  // the content and the position does not depend on a single build.
  return Box{.key = "report-grid", .height = height, .clip = true,
             .child = Scrollbar{.controller = &_horizontal, .axis = Axis::horizontal, .alwaysVisible = desktop,
                                .child = Scroll{.axes = ScrollAxes::horizontal, .controller = &_horizontal,
                                                .padding = EdgeInsets::only(0, 0, 0, kGridScrollbarRoom), .child = std::move(table)}}};
}

// ---- Export and toolbar

Node _ReportExportActions::build(BuildContext&) {
  // An export in progress or a report without rows disables the button; the tooltip names the
  // reason in the second case.
  const bool available = !props().exporting && props().hasRows;
  Node face = Button{.key = "report-export", .label = props().exporting ? "Exporting..." : "Export",
                     .icon = props().exporting ? std::string() : std::string("download"), .variant = ButtonVariant::filled,
                     .onPressed = [this] { spawnFor(*this, open(), "report export menu"); }, .enabled = available,
                     .loading = props().exporting, .tooltip = props().hasRows ? "Export report" : "No rows to export"};
  return face;
}

// Shows the format menu and reports the choice. The code after the wait uses only locals taken
// before it, because the view can be removed while the menu is open.
async::Task<void> _ReportExportActions::open() {
  const auto alive = lifetime();
  const auto onExport = props().onExport;
  // Checked again although the button is disabled in these cases, since the props may have changed
  // between the last build and the press.
  if (props().exporting || !props().hasRows) co_return;
  MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = !ResponsiveBreakpoints::isMobile(context()),
                   .entries = {{.value = "excel", .label = "Export as Excel (.xlsx)", .icon = "grid_on"},
                               {.value = "pdf", .label = "Export as PDF (.pdf)", .icon = "picture_as_pdf"}}};
  const std::optional<std::string> chosen = co_await showMenu(context(), menu);
  // Stops when the view is gone, when the menu was closed without a choice, or when there is no
  // handler.
  if (!alive.alive() || !chosen || !onExport) co_return;
  // The menu offers two values, so anything but "excel" means PDF; a third entry would need its
  // own case here.
  onExport(*chosen == "excel" ? ReportExportFormat::excel : ReportExportFormat::pdf);
}

Node _ReportExplorerToolbar::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  Node title = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {Icon{.name = "insights", .size = 22, .color = theme.colors.primary},
                                Flexible{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = "Report analysis", .style = {.size = 15, .weight = 800}},
                                                                      Text{.text = "Switch between a paginated table and a visual chart.",
                                                                           .style = {.size = 12, .color = _mutedColor(theme)}}}}}}};
  const auto changed = onMode;
  // Index 0 is the table and 1 the chart in three places: the selected index, the change handler
  // and the order of the items. They must be changed together.
  Node tabs = TavrinTabs{.key = "report-view-mode", .selectedIndex = mode == _ReportViewMode::table ? 0 : 1,
                         .onChanged = [changed](int index) {
                           if (changed) changed(index == 0 ? _ReportViewMode::table : _ReportViewMode::chart);
                         },
                         .items = {{.label = "Table", .icon = "table_rows"}, {.label = "Chart", .icon = "bar_chart"}},
                         .framed = false, .showDescriptions = false};
  Node actions = view<_ReportExportActions>({.exporting = exporting, .hasRows = hasRows, .onExport = onExport}, "report-export-actions");
  // From a width of 620 the title and the controls share a row; below that the controls move under
  // the title.
  if (context.metrics().size.width >= 620) {
    return Row{.key = key, .gap = 16,
               .children = {Expanded{.child = std::move(title)},
                            Wrap{.spacing = 10, .runSpacing = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                                 .children = {std::move(tabs), std::move(actions)}}}};
  }
  Nodes controls{std::move(tabs)};
  // On a phone the export button leads the wrapped controls; on other narrow layouts it follows
  // the tabs.
  if (ResponsiveBreakpoints::isMobile(context)) {
    controls.insert(controls.begin(), std::move(actions));
  } else {
    controls.push_back(std::move(actions));
  }
  return Column{.key = key, .gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {std::move(title), Wrap{.spacing = 10, .runSpacing = 8, .children = std::move(controls)}}};
}

// ---- Explorer

void _ReportDataExplorer::didUpdateProps(const _ReportDataExplorerProps& old) {
  // Another report or period starts again in the table, while a refresh of the same run keeps an
  // open chart.
  if (old.document && props().document && _isAnotherRun(*old.document, *props().document)) _mode = _ReportViewMode::table;
}

Node _ReportDataExplorer::build(BuildContext&) {
  const std::shared_ptr<const ReportDocument>& document = props().document;
  Node content;
  if (_mode == _ReportViewMode::table) {
    // The key holds the report id, and a different prefix from the chart's, so another report or
    // the other mode is a different child with its own state. Page size and index therefore do not
    // carry over from one report to the next.
    content = view<_ReportTable>({.document = document, .openState = props().openState}, Key("table-" + document->id));
  } else {
    content = reportChartPanel(document, Key("chart-" + document->id));
  }
  return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {_SurfaceCard{.key = "report-explorer-toolbar",
                                          .child = _ReportExplorerToolbar{.mode = _mode,
                                                                          .onMode = [this](_ReportViewMode mode) {
                                                                            setState([&] { _mode = mode; });
                                                                          },
                                                                          .exporting = props().exporting,
                                                                          .hasRows = !document->rows.empty(),
                                                                          .onExport = props().onExport}},
                             CrossFade{.duration = std::chrono::milliseconds(180), .child = std::move(content)}}};
}

// ---- Document view and pane

Node _ReportDocumentView::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  const ReportDocument& doc = *document;
  const Color color = _categoryColor(theme, doc.category);
  Nodes titles{Text{.key = "report-title", .text = doc.title, .style = {.size = 20, .weight = 800}}};
  if (!doc.description.empty()) titles.push_back(Text{.text = doc.description, .style = {.size = 12, .color = _mutedColor(theme)}});
  const std::vector<std::string> meta = _reportMetaTexts(doc);
  // One icon for each text of `_reportMetaTexts`, in the same order. The loop below indexes this
  // array by the text's position, so a fourth text would read past its end.
  const char* icons[] = {"calendar_today", "table_rows", "schedule"};
  Nodes chips;
  for (std::size_t i = 0; i < meta.size(); ++i) {
    chips.push_back(_ReportMetaChip{.key = Key("report-meta-" + std::to_string(i)), .icon = icons[i], .text = meta[i]});
  }
  Nodes header{Row{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::start,
                   .children = {Box{.width = 48, .height = 48, .alignment = alignment::center, .color = color.withOpacity(0.12),
                                    .radius = BorderRadius::all(12),
                                    .child = Icon{.name = _iconFor(doc.category), .size = 24, .color = color}},
                                Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(titles)}}}},
               Divider{.thickness = 1, .space = 1, .color = _Tokens::of(theme).border},
               Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)}};
  if (!doc.notes.empty()) {
    Nodes notes;
    for (const std::string& note : doc.notes) {
      notes.push_back(Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = "info", .size = 16, .color = _mutedColor(theme)},
                                       Expanded{.child = Text{.text = note, .style = {.size = 12, .color = _mutedColor(theme)}}}}});
    }
    header.push_back(Box{.key = "report-notes", .padding = EdgeInsets::all(12), .color = _Tokens::of(theme).surfaceAlt,
                         .radius = BorderRadius::all(12),
                         .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                         .children = std::move(notes)}});
  }
  // Desktop parts fill the column; elsewhere each part is inset by itself, so that the ticket
  // strip can be treated differently.
  const double side = desktop ? 0 : inset;
  const ReportExportAction exportFn = onExport;
  // Held by the export callback so that the document passed on is the one shown here, and stays
  // alive as long as the callback does.
  const std::shared_ptr<const ReportDocument> shown = document;
  Nodes parts{insetBy(side, _SurfaceCard{.key = "report-header",
                                         .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min, .children = std::move(header)}})};
  // Without summary items the strip is an empty box, and takes no gap of the column either.
  if (!doc.summary.empty()) {
    // Not wrapped in an inset like its neighbours: the strip receives the margin and applies it
    // within its scroller.
    parts.push_back(_TicketStatStrip{.key = "report-summary", .summary = doc.summary, .scrollsSideways = !desktop, .inset = side});
  }
  // The explorer reports only a format; this callback adds the document, giving the page's handler
  // both.
  parts.push_back(insetBy(side, view<_ReportDataExplorer>({.document = document, .exporting = exporting,
                                                           .onExport = [exportFn, shown](ReportExportFormat format) {
                                                             if (exportFn) exportFn(shown, format);
                                                           },
                                                           .openState = openState},
                                                          "report-explorer")));
  return Column{.key = key.empty() ? Key("report-document") : key, .gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(parts)};
}

// Picks among four states: nothing chosen, loaded, failed and loading. Each is wrapped in a box
// with the same key, so the pane keeps one identity while its content changes.
Node _ReportDocumentPane::build(BuildContext&) const {
  const double side = desktop ? 0 : inset;
  const Key self = key.empty() ? Key("report-document-pane") : key;
  // Either one missing counts as nothing chosen, and the check must come before the async value is
  // read below.
  if (!report || !document) {
    return Box{.key = self, .child = insetBy(side, _SurfaceCard{.key = "report-choose",
                                                              .child = _InlineEmpty{.icon = "analytics", .title = "Choose a report",
                                                                                    .message = "Select a report from the library to "
                                                                                               "generate a business-ready table."}})};
  }
  // Copied for the retry button, whose press comes long after this build has returned.
  const auto retry = onRetry;
  return document->when(
      [&](const ReportDocument&) -> Node {
        // The handler's document reference is left unused because it carries no ownership; the
        // view, its table and its export callback need a pointer that keeps the rows alive.
        return Box{.key = self, .child = _ReportDocumentView{.document = sharedDocument(*document), .exporting = exporting,
                                                             .onExport = onExport, .desktop = desktop, .inset = inset,
                                                             .openState = openState}};
      },
      [&](std::exception_ptr error, const std::string& message) -> Node {
        return Box{.key = self,
                   .child = insetBy(side, _SurfaceCard{.key = "report-failed",
                                                     .child = _InlineEmpty{.icon = "error_outline", .title = "Report failed to load",
                                                                           .message = loadFailureText("the report", error, message),
                                                                           .action = Button{.key = "report-retry", .label = "Try again",
                                                                                            .icon = "refresh",
                                                                                            .variant = ButtonVariant::tonal,
                                                                                            .onPressed = [retry] {
                                                                                              if (retry) retry();
                                                                                            }}}})};
      },
      [&]() -> Node { return Box{.key = self, .child = insetBy(side, _DocumentSkeleton{})}; });
}

}  // namespace reports
