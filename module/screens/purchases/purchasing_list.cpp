/*
 * Holds the arithmetic, filters and building blocks that the purchasing lists share. The functions
 * keep no state: a screen passes in its rows, stored page, filter values and callbacks, and gets
 * back a page cut, a yes or no, menu options or a node. Several builders return an empty node when
 * there is nothing to show, and callers test for that to leave out the spacing around it. The page
 * size menu and its parser go together, as the values written by one are read back by the other.
 */
#include "screens/purchases/purchasing_list.hpp"

#include <algorithm>

#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/business_locale.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_time.hpp"
#include "screens/purchases/rfq_create_pieces.hpp"
#include "ui/ui.hpp"

// Rounds the page count up and holds the stored page within it. With 32 rows at 15 a page, (32 +
// 14) / 15 gives 3 pages; a stored page 5 becomes 3, which holds rows 30 to 32 with the end
// excluded. With no rows the count is raised from 0 to 1, and the page is the empty range 0 to 0.
PurchasingPage purchasingPage(std::size_t rowCount, int storedPage, int pageSize) {
  PurchasingPage cut;
  // A page size of zero or less counts as 1, which keeps the division below defined and the
  // conversion to an unsigned type from wrapping.
  const std::size_t size = static_cast<std::size_t>(std::max(1, pageSize));
  // The limit is applied before the cast, so a huge row count cannot overflow the int. Rows beyond
  // page 9999 are on no page.
  cut.pageCount = static_cast<int>(std::clamp<std::size_t>((rowCount + size - 1) / size, 1, 9999));
  cut.page = std::clamp(storedPage, 1, cut.pageCount);
  // Both bounds are capped at the row count, so first <= end <= rowCount holds and a caller can
  // index with them directly.
  cut.first = std::min(rowCount, static_cast<std::size_t>(cut.page - 1) * size);
  cut.end = std::min(rowCount, cut.first + size);
  return cut;
}

ui::MenuOptions purchasingPageSizeMenu(ui::Rect anchor, int current) {
  ui::MenuOptions menu{.anchor = anchor, .alignEnd = true};
  // The heading is disabled and its value is empty, which purchasingPageSizeOf would not take for
  // a size either.
  menu.entries.push_back({.value = "", .label = "Rows per page", .enabled = false});
  for (const int size : kPurchasingPageSizes) {
    menu.entries.push_back({.value = "rows" + std::to_string(size), .label = std::to_string(size) + " rows", .checked = size == current});
  }
  return menu;
}

std::optional<int> purchasingPageSizeOf(const std::optional<std::string>& chosen) {
  for (const int size : kPurchasingPageSizes) {
    // An empty optional equals no string, so a menu closed without a choice falls through to
    // nullopt, as does a value that stands for none of the offered sizes.
    if (chosen == "rows" + std::to_string(size)) return size;
  }
  return std::nullopt;
}

bool purchasingTextMatches(std::string_view query, std::initializer_list<std::string_view> fields) {
  if (query.empty()) return true;
  const std::string wanted = lowerText(query);
  for (const std::string_view field : fields) {
    // Each field is searched by itself, so a query that runs from the end of one field into the
    // next does not match. The query is used as typed, with its spaces.
    if (lowerText(field).find(wanted) != std::string::npos) return true;
  }
  return false;
}

bool inPurchasingRange(Timestamp at, const ui::DateRange& range) {
  const Timestamp from = localMidnight(range.start);
  // The end is the midnight of the next calendar day, not the start plus 24 hours, because a local
  // day can last 23 or 25 hours when the clocks change. For 1 to 3 May it is 4 May 00:00, so 3 May
  // 23:59 is inside; a range ending on 31 May rolls over to 1 June.
  const Timestamp until = localMidnight(std::chrono::sys_days(range.end) + std::chrono::days(1));
  return at >= from && at < until;
}

std::string purchasingRangeLabel(const ui::DateRange& range) {
  // Each end as its day and month, in the order the business writes dates: "1 May - 3 May".
  const auto dayMonth = [](Date day) {
    // std::chrono counts months from 1 and monthAbbreviation is given an index from 0, so May,
    // month 5, is passed as 4.
    const std::string month = monthAbbreviation(static_cast<int>(static_cast<unsigned>(day.month())) - 1);
    const std::string number = std::to_string(static_cast<unsigned>(day.day()));
    return BusinessLocale::monthFirst() ? month + " " + number : number + " " + month;
  };
  return dayMonth(range.start) + " - " + dayMonth(range.end);
}

ui::DatePickerOptions purchasingRangePickerOptions(const std::optional<ui::DateRange>& current) {
  const ui::Date today = localDateOf(wallClockNow());
  // With today as the last day, future days are not offered; the current range only decides where
  // the picker opens.
  return {.initial = current ? current->start : today,
          .first = ui::Date{std::chrono::year(2020), std::chrono::January, std::chrono::day(1)},
          .last = today,
          .title = "Select dates"};
}

std::vector<ui::DropdownOption> purchasingSupplierOptions(const std::vector<SupplierListItem>& suppliers) {
  std::vector<ui::DropdownOption> options{{.value = std::nullopt, .label = "All Suppliers"}};
  for (const auto& supplier : suppliers) {
    // The id travels as decimal text, because option values are strings;
    // PurchasingListScreen::supplierFilter parses it back into a number. The search text adds the
    // e-mail and phone, which the option itself does not display.
    options.push_back({.value = std::to_string(supplier.id), .label = supplier.name, .subtitle = supplier.supplierCode,
                       .searchText = supplier.name + " " + supplier.supplierCode + " " + supplier.email + " " + supplier.phone});
  }
  return options;
}

std::string purchasingSupplierName(const std::vector<SupplierListItem>& suppliers, std::int64_t id) {
  for (const auto& supplier : suppliers) {
    if (supplier.id == id) return supplier.name;
  }
  // Also the result while the supplier list is still empty, so a caller cannot tell an unknown id
  // from a list that has not been loaded.
  return {};
}

ui::Node purchasingChipRow(std::vector<PurchasingChip> chips, std::string clearKey, std::function<void()> onClearAll) {
  // Without chips there is no "Clear all" either, and the empty node lets purchasingListPage drop
  // the padded row altogether.
  if (chips.empty()) return ui::Node{};
  ui::Nodes row;
  for (auto& chip : chips) {
    row.push_back(TavrinActiveFilterChip{.key = ui::Key(chip.key), .label = std::move(chip.label), .onRemove = std::move(chip.onRemove)});
  }
  row.push_back(ui::Button{.key = ui::Key(std::move(clearKey)), .label = "Clear all", .variant = ui::ButtonVariant::text,
                           .onPressed = std::move(onClearAll), .foreground = ui::Color::rgb(0xEF4444)});
  return ui::Wrap{.spacing = 8, .runSpacing = 8, .crossAxisAlignment = ui::CrossAxisAlignment::center, .children = std::move(row)};
}

ui::Node PurchasingEmptyView::build(ui::BuildContext& context) const {
  const ui::Color muted = context.theme().colors.onSurfaceVariant;
  ui::Nodes children;
  // An empty result under filters offers a way out through "Clear filters"; a list that is empty
  // without them has nothing to clear, so it shows only its own icon and texts.
  if (filtersActive) {
    children = {ui::Icon{.name = "search_off", .size = 44, .color = muted},
                ui::Text{.text = filteredTitle, .style = {.size = 16, .weight = 600}},
                ui::Text{.text = "Try adjusting your filters", .style = {.color = muted}},
                ui::Button{.key = ui::Key(clearKey), .label = "Clear filters", .variant = ui::ButtonVariant::outlined, .onPressed = onClearFilters}};
  } else {
    children = {ui::Icon{.name = icon, .size = 44, .color = muted}, ui::Text{.text = emptyTitle, .style = {.size = 16, .weight = 600}},
                ui::Text{.text = emptyText, .style = {.color = muted}, .align = ui::TextAlign::center}};
  }
  return ui::Center{.key = key, .child = ui::Column{.gap = 8, .crossAxisAlignment = ui::CrossAxisAlignment::center,
                                                    .mainAxisSize = ui::MainAxisSize::min, .children = std::move(children)}};
}

ui::Node PurchasingErrorView::build(ui::BuildContext& context) const {
  const ui::Theme& theme = context.theme();
  return ui::Center{.key = key,
                    .child = ui::Column{.gap = 10, .crossAxisAlignment = ui::CrossAxisAlignment::center, .mainAxisSize = ui::MainAxisSize::min,
                                        .children = {ui::Icon{.name = "error_outline", .size = 44, .color = theme.colors.error},
                                                     ui::Text{.text = title, .style = {.size = 16, .weight = 600}},
                                                     ui::Text{.text = withoutExceptionPrefix(message),
                                                              .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .align = ui::TextAlign::center},
                                                     ui::Button{.key = ui::Key(retryKey), .label = "Retry", .icon = "refresh", .onPressed = onRetry}}}};
}

ui::Node purchasingLoadedNote(bool filtering, bool hasMore, std::size_t loaded, const std::string& itemWord, bool loading,
                              std::function<void()> onLoadMore) {
  // The note matters only when a search on the screen may have missed records that are not loaded
  // yet. The caller tests the returned node, so the empty one must stay empty rather than become a
  // zero-sized box.
  if (!filtering || !hasMore) return ui::Node{};
  // The builder runs after this function has returned, so it captures copies, including the item
  // word that came in by reference. It is needed because the theme comes from a context, and this
  // function receives none.
  return ui::Builder{.builder = [=](ui::BuildContext& context) -> ui::Node {
    const ui::Color muted = context.theme().colors.onSurfaceVariant;
    return ui::Row{.key = "purchasing-loaded-note", .gap = 8, .crossAxisAlignment = ui::CrossAxisAlignment::center,
                   .children = {ui::Icon{.name = "info_outline", .size = 16, .color = muted},
                                ui::Flexible{.child = ui::Text{.text = "Searched in the " + std::to_string(loaded) + " loaded " + itemWord,
                                                               .style = {.size = 12, .color = muted}}},
                                ui::Button{.key = "purchasing-load-more", .label = "Load more", .variant = ui::ButtonVariant::text,
                                           .onPressed = onLoadMore, .loading = loading}}};
  }};
}

ui::Node purchasingListPage(ui::BuildContext& context, ui::Node appBar, ui::Node filterBar, ui::Node chips, ui::Node content, ui::Node fab) {
  ui::Nodes column{std::move(appBar), ui::Box{.padding = ui::EdgeInsets::only(16, 8, 16, 0), .child = std::move(filterBar)}};
  // Tested before wrapping, since a padded box around an empty node would still leave an 8 px gap.
  if (chips) column.push_back(ui::Box{.padding = ui::EdgeInsets::only(16, 8, 16, 0), .child = std::move(chips)});
  // A floating button stands clear of the pager under the list.
  const double bottom = fab && context.metrics().size.width >= 640 ? 76 : 16;
  // The expanded box gives the content the height left under the bars, which the lists and the
  // expanded children inside it need to be bounded.
  column.push_back(ui::Expanded{.child = ui::Box{.padding = ui::EdgeInsets::only(16, 16, 16, bottom), .child = std::move(content)}});
  ui::Nodes layers{ui::Column{.crossAxisAlignment = ui::CrossAxisAlignment::stretch, .children = std::move(column)}};
  // Added last, so the button is painted above the column.
  if (fab) layers.push_back(ui::Positioned{.right = 16.0, .bottom = 16.0, .child = std::move(fab)});
  return ui::Box{.color = context.theme().colors.background, .child = ui::Stack{.fit = ui::StackFit::expand, .children = std::move(layers)}};
}

ui::Node purchasingListTable(ui::Key key, ui::DataTable table, ui::Key tableKey, double rowHeight, int sortIndex, bool ascending,
                             double minWidth) {
  // The key, row height, padding and sort marks are set here over whatever the caller put in the
  // table; the columns and rows are kept as given.
  table.key = std::move(tableKey);
  table.rowHeight = rowHeight;
  table.horizontalPadding = 18;
  table.sortColumnIndex = sortIndex;
  table.sortAscending = ascending;
  return AppDataTableScroll{.key = std::move(key), .table = std::move(table), .minTableWidth = minWidth};
}

ui::Node purchasingCard(ui::BuildContext& context, ui::Key key, std::string label, std::function<void()> onTap, double gap,
                        ui::Nodes lines) {
  using namespace ui;
  const Theme& theme = context.theme();
  return Tappable{.key = std::move(key), .onTap = std::move(onTap), .label = std::move(label), .radius = BorderRadius::all(10),
                  .child = Box{.padding = EdgeInsets::all(12), .color = theme.colors.surface, .border = {theme.dividerColor, 1},
                               .radius = BorderRadius::all(10),
                               .child = Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                               .children = std::move(lines)}}};
}

ui::Node purchasingCardLine(ui::Node left, ui::Node right) {
  using namespace ui;
  // Only the left side is expanded: the right side takes its own width first, so a long text on
  // the left gives way to an amount or a status on the right.
  return Row{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::center, .children = {Expanded{.child = std::move(left)}, std::move(right)}};
}

ui::Node purchasingIconText(const char* icon, std::string text, ui::Color color, int maxLines) {
  using namespace ui;
  // The text is flexible so that a long one is held to the width beside the icon instead of
  // running past the row's edge.
  return Row{.gap = 6, .children = {Icon{.name = icon, .size = 14, .color = color},
                                    Flexible{.child = Text{.text = std::move(text), .style = {.size = 12, .color = color}, .maxLines = maxLines}}}};
}
