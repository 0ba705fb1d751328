/*
 * Turns the loaded requests for quotation into what the list page draws. filterAndSortRfqs narrows
 * and orders the full list, cutRfqPage copies one page out of that result, and either RfqCards or
 * RfqTable draws the page. The cards and the table take their status text, status colour and due
 * date from the same helpers, so a request reads alike in both. Nothing here keeps state: the
 * sort, filter, page and handlers come in from the caller, and a tap goes back out through those
 * handlers. The order of RfqSortColumn ties the pieces together, because names, headers, widths
 * and the sort arrow are all found by its position.
 */
#include "core/utils/business_locale.hpp"

#include <algorithm>
#include <ctime>

#include "core/utils/screen_text.hpp"
#include "data/services/local_time.hpp"
#include "screens/purchases/rfq_list_views.hpp"
#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/text.hpp"
#include "screens/purchases/purchasing_list.hpp"
#include "ui/lists.hpp"

namespace {

using namespace ui;

// An absent date becomes the epoch, so when sorting ascending such requests come before those due
// after 1970, and when descending they come last.
Timestamp dueKey(const RequestForQuotation& rfq) { return rfq.dueDate.value_or(Timestamp{}); }

// Negative, zero or positive as `a` sorts before, with or after `b` on the column.
int compareOn(RfqSortColumn column, const RequestForQuotation& a, const RequestForQuotation& b) {
  // Builds a three-way result from the less-than operator alone, so the same lambda serves
  // timestamps and counts. For 2 and 5 it gives -1, for 5 and 2 it gives 1, and for equal values
  // 0.
  auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
  switch (column) {
    case RfqSortColumn::number: return a.rfqNumber.compare(b.rfqNumber);
    case RfqSortColumn::title: return a.title.compare(b.title);
    case RfqSortColumn::status: return a.status.compare(b.status);
    case RfqSortColumn::dueDate: return order(dueKey(a), dueKey(b));
    case RfqSortColumn::suppliers: return order(a.supplierCount, b.supplierCount);
    case RfqSortColumn::quotes: return order(a.quoteCount, b.quoteCount);
  }
  // Reached only by a column value outside the enum. Such a column treats all requests as equal,
  // which leaves them in their loaded order.
  return 0;
}

// The order must be that of the enum: the table builds its headers from this array but finds the
// sorted header by the enum's number.
constexpr RfqSortColumn kColumns[] = {RfqSortColumn::number,  RfqSortColumn::title,     RfqSortColumn::status,
                                      RfqSortColumn::dueDate, RfqSortColumn::suppliers, RfqSortColumn::quotes};

}  // namespace

std::string toString(RfqSortColumn column) {
  // Indexed by the enum's number, so a new column needs its name at the same position here. For
  // dueDate, number 3, the result is "_RfqSortColumn.dueDate".
  static const char* const names[] = {"number", "title", "status", "dueDate", "suppliers", "quotes"};
  return std::string("_RfqSortColumn.") + names[static_cast<int>(column)];
}

// Filters first and sorts only what is left, working on copies so the loaded list keeps its own
// order. Status and search must both match. The status test is an exact comparison with the raw
// status, not with the label shown in the pill.
std::vector<RequestForQuotation> filterAndSortRfqs(const std::vector<RequestForQuotation>& requests,
                                                   const std::string& statusFilter, const std::string& search,
                                                   RfqSortState sort) {
  // Trimmed and lowered once before the loop. A search of " Rfq-12 " becomes "rfq-12" and finds
  // the number "RFQ-120"; a search of blanks becomes empty and filters nothing.
  const std::string query = lowerText(trimView(search));
  std::vector<RequestForQuotation> kept;
  for (const auto& rfq : requests) {
    if (statusFilter != "all" && rfq.status != statusFilter) continue;
    // A request is dropped only when neither its number nor its title holds the query, so one
    // match is enough.
    if (!query.empty() && lowerText(rfq.rfqNumber).find(query) == std::string::npos &&
        lowerText(rfq.title).find(query) == std::string::npos) {
      continue;
    }
    kept.push_back(rfq);
  }
  // The stable sort leaves requests with equal keys in their loaded order, in both directions.
  std::stable_sort(kept.begin(), kept.end(), [sort](const RequestForQuotation& a, const RequestForQuotation& b) {
    const int c = compareOn(sort.column, a, b);
    // Descending tests for c > 0 rather than negating the ascending test. Equal elements must
    // compare false both ways, or the comparator would break the strict ordering that
    // std::stable_sort requires.
    return sort.ascending ? c < 0 : c > 0;
  });
  return kept;
}

// purchasingPage works out the page numbers and the row range; this function copies the rows. The
// current page in the result can therefore differ from the stored page, and it is the one that
// belongs to the rows in shown.
RfqPageCut cutRfqPage(const std::vector<RequestForQuotation>& kept, int storedPage, int pageSize) {
  const PurchasingPage page = purchasingPage(kept.size(), storedPage, pageSize);
  RfqPageCut cut{.pageCount = page.pageCount, .currentPage = page.page, .shown = {}};
  // The range is half open: with first 40 and end 45, the rows at 40 to 44 are copied. Both
  // offsets must lie within kept.
  cut.shown.assign(kept.begin() + static_cast<std::ptrdiff_t>(page.first), kept.begin() + static_cast<std::ptrdiff_t>(page.end));
  return cut;
}

// Matches the raw status, not its display text. A status that is not listed gets the neutral grey
// of the last line, so an unfamiliar value still draws a pill.
ui::Color rfqStatusColor(const std::string& status) {
  if (status == "sent") return Color::rgb(0x2196F3);
  if (status == "awaiting_quotes") return Color::rgb(0xFF9800);
  if (status == "quotes_received") return Color::rgb(0x10B981);
  if (status == "closed") return Color::rgb(0x64748B);
  if (status == "cancelled") return Color::rgb(0xEF4444);
  return Color::rgb(0x9E9E9E);
}

std::string rfqStatusLabel(const RequestForQuotation& rfq) { return rfq.statusDisplay.empty() ? rfq.status : rfq.statusDisplay; }

namespace {

// Indexed by tm_mon, which counts from 0: March is 2.
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Breaks an instant down in the time zone of the process. The cast brings the timestamp to the
// precision that to_time_t accepts, and localtime_r fills the caller's own struct instead of a
// buffer shared between threads.
std::tm localTimeOf(Timestamp instant) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(instant));
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// Two is the least number of digits, not the most: 7 becomes "07" and 12 stays "12".
std::string twoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

std::string rfqDateText(Timestamp instant) {
  // The layout comes from BusinessLocale, unlike the two functions below, which put their texts
  // together from kMonths.
  return BusinessLocale::date(localDateOf(instant));
}

std::string rfqDayMonthText(Timestamp instant, bool withYear) {
  const std::tm local = localTimeOf(instant);
  std::string text = twoDigits(local.tm_mday) + " " + kMonths[local.tm_mon];
  // tm_year counts from 1900, so 2025 is held as 125 and the remainder gives "25"; 2005 is held as
  // 105 and gives "05".
  if (withYear) text += " " + twoDigits(local.tm_year % 100);
  return text;
}

// The year is left out, so stamps from the same day and time in different years read the same. A
// morning stamp reads "07 Mar, 09:05".
std::string rfqStampText(Timestamp instant) {
  const std::tm local = localTimeOf(instant);
  return twoDigits(local.tm_mday) + " " + kMonths[local.tm_mon] + ", " + twoDigits(local.tm_hour) + ":" + twoDigits(local.tm_min);
}

// One colour gives both the text and, at a tenth of its opacity, the fill. The label is put in
// capitals here, so callers pass it as it is.
ui::Node RfqStatusPill::build(ui::BuildContext&) const {
  return Box{.key = key,
             .padding = EdgeInsets::symmetric(8, 3),
             .color = color.withOpacity(0.10),
             .radius = BorderRadius::all(12),
             .child = Text{.text = upperAscii(label), .style = {.size = 11, .weight = 700, .color = color}, .maxLines = 1}};
}

ui::Node RfqCards::build(ui::BuildContext& context) const {
  const Theme& theme = context.theme();
  const Color muted = theme.colors.onSurfaceVariant;
  // The list keeps the item builder as a callable, so the rows, the handler and the dark flag are
  // captured as copies. The builder then needs no pointer back to this struct.
  const auto rows = rfqs;
  const auto tap = onTap;
  return LazyList{.key = key,
                  .itemCount = static_cast<int>(rows.size()),
                  .itemBuilder = [rows, tap, muted, dark = dark](BuildContext& c, int index) -> Node {
                    const RequestForQuotation& rfq = rows[static_cast<std::size_t>(index)];
                    const Theme& t = c.theme();
                    const std::string due = rfq.dueDate ? "Due " + rfqDateText(*rfq.dueDate) : std::string("No due date");
                    const std::string counts = countText(rfq.supplierCount, "supplier") + " · " + countText(rfq.quoteCount, "quote");
                    std::optional<int> total;
                    // Left empty when the count is not known, which keeps an unknown total apart
                    // from a total of zero.
                    if (rfq.itemPreviewCount) total = static_cast<int>(*rfq.itemPreviewCount);
                    Node card = Box{
                        .padding = EdgeInsets::all(14),
                        .color = dark ? Color::rgb(0x0F172A) : t.colors.surface,
                        .border = {t.dividerColor, 1},
                        .radius = BorderRadius::all(12),
                        .child = Column{
                            .gap = 10,
                            .crossAxisAlignment = CrossAxisAlignment::stretch,
                            .mainAxisSize = MainAxisSize::min,
                            .children = {
                                Row{.gap = 8,
                                    .crossAxisAlignment = CrossAxisAlignment::start,
                                    .children = {Expanded{.child = Column{
                                                     .gap = 3,
                                                     .mainAxisSize = MainAxisSize::min,
                                                     .children = {Text{.text = rfq.rfqNumber, .style = {.weight = 700}},
                                                                  ItemPreview{.items = rfq.itemPreview, .totalCount = total},
                                                                  Text{.text = rfq.title, .style = {.size = 13, .color = muted}, .maxLines = 1}}}},
                                                 RfqStatusPill{.label = rfqStatusLabel(rfq), .color = rfqStatusColor(rfq.status)}}},
                                Row{.gap = 6,
                                    .children = {Icon{.name = "calendar_today", .size = 14, .color = muted},
                                                 Expanded{.child = Text{.text = due, .style = {.size = 12, .color = muted}}},
                                                 Text{.text = counts, .style = {.size = 12, .color = muted}}}}}}};
                    // The key comes from the request's id and not from its index, so it stays with
                    // the request when sorting or filtering moves the card. The tap handler holds
                    // its own copy of the request.
                    return Tappable{.key = Key("rfq-card-" + std::to_string(rfq.id)),
                                    .onTap = [tap, rfq] { if (tap) tap(rfq); },
                                    .label = rfq.rfqNumber,
                                    .radius = BorderRadius::all(12),
                                    .child = std::move(card)};
                  },
                  .gap = 10,
                  .padding = EdgeInsets::all(12)};
}

ui::Node RfqTable::build(ui::BuildContext& context) const {
  const Color muted = context.theme().colors.onSurfaceVariant;
  std::vector<DataColumn> columns;
  static const char* const headers[] = {"RFQ #", "Title", "Status", "Due Date", "Suppliers", "Quotes"};
  // The six widths add up to 950, and with the 90 of the Actions column to 1040, which is the
  // table's minimum width below. Change them together.
  static const double widths[] = {140, 300, 170, 130, 110, 100};
  const auto sortTap = onSort;
  // headers, widths and kColumns are read in step, so each needs six entries in the same order.
  // From index 4 on the columns are counts and are marked numeric.
  for (int i = 0; i < 6; ++i) {
    const RfqSortColumn column = kColumns[i];
    columns.push_back({.label = headers[i], .width = widths[i], .numeric = i >= 4,
                       .onSort = [sortTap, column] { if (sortTap) sortTap(column); }});
  }
  // Added after the sortable columns and without a sort handler, so it does not shift the
  // positions that the sort index relies on.
  columns.push_back({.label = "Actions", .width = 90});
  std::vector<AppDetailRow> rows;
  const auto tap = onTap;
  for (const auto& rfq : rfqs) {
    std::optional<int> total;
    if (rfq.itemPreviewCount) total = static_cast<int>(*rfq.itemPreviewCount);
    // The row and its view button share this handler. It does nothing when no onTap was given.
    auto open = [tap, rfq] { if (tap) tap(rfq); };
    rows.push_back(appDetailRow(
        {Text{.text = rfq.rfqNumber, .style = {.weight = 700}},
         Box{.maxWidth = 260,
             .child = Column{.mainAxisAlignment = MainAxisAlignment::center,
                             .mainAxisSize = MainAxisSize::min,
                             .children = {Text{.text = rfq.title, .maxLines = 1}, ItemPreview{.items = rfq.itemPreview, .totalCount = total}}}},
         RfqStatusPill{.label = rfqStatusLabel(rfq), .color = rfqStatusColor(rfq.status)},
         Text{.text = rfq.dueDate ? rfqDateText(*rfq.dueDate) : std::string("-"), .style = {.color = muted}},
         Text{.text = std::to_string(rfq.supplierCount)},
         Text{.text = std::to_string(rfq.quoteCount)},
         IconButton{.key = Key("rfq-view-" + std::to_string(rfq.id)), .icon = "visibility", .onPressed = open,
                    .tooltip = "View details", .size = 32}},
        open));
  }
  DataTable table = detailRowsTable(std::move(columns), std::move(rows));
  // The enum's number serves directly as the column index, which holds only while the headers
  // above follow the enum's order.
  table.sortColumnIndex = static_cast<int>(sort.column);
  table.sortAscending = sort.ascending;
  table.rowHeight = 60;
  return AppDataTableScroll{.key = key, .table = std::move(table), .horizontalController = scrollController, .minTableWidth = 1040};
}

ui::Node RfqEmptyState::build(ui::BuildContext& context) const {
  const Color muted = context.theme().colors.onSurfaceVariant;
  Nodes children;
  // An empty result under filters offers a way to clear them; a list that is empty without filters
  // invites the user to create the first request instead. The caller decides which case it is.
  if (filtered) {
    children = {Icon{.name = "search_off", .size = 48, .color = muted},
                Text{.text = "No RFQs match your filters", .style = {.size = 16, .weight = 700}},
                Text{.text = "Try adjusting your filters", .style = {.color = muted}},
                Button{.key = "rfq-clear-filters", .label = "Clear filters", .variant = ButtonVariant::outlined, .onPressed = onClearFilters}};
  } else {
    children = {Icon{.name = "request_quote", .size = 48, .color = muted},
                Text{.text = "No requests for quotation yet", .style = {.size = 16, .weight = 700}},
                Text{.text = "Create an RFQ to ask suppliers to quote on items you need", .style = {.color = muted},
                     .align = TextAlign::center}};
  }
  return Center{.key = key,
                .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(children)}};
}

// The headline is fixed and the given message stands below it as the detail. Retry calls the
// caller's handler directly, so loading again is up to the page.
ui::Node RfqErrorState::build(ui::BuildContext& context) const {
  const Color muted = context.theme().colors.onSurfaceVariant;
  return Center{.key = key,
                .child = Box{.padding = EdgeInsets::all(24),
                             .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                             .children = {Icon{.name = "error_outline", .size = 48, .color = Color::rgb(0xEF4444)},
                                                          Text{.text = "Failed to load requests for quotation", .style = {.size = 16, .weight = 700}},
                                                          Text{.text = message, .style = {.size = 12, .color = muted}, .align = TextAlign::center},
                                                          Button{.key = "rfq-retry", .label = "Retry", .icon = "refresh", .onPressed = onRetry}}}}};
}
