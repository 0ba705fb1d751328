/*
 * Turns expense and claim records into view trees and routes taps back to callbacks held by the
 * caller. The structs keep no state between builds: the selected status, the filter values and the
 * counts come in as fields, and a choice shows only once the caller rebuilds with new ones. An
 * action travels from a menu entry's key, or a tap on an expense, through the handler into a
 * spawned coroutine. Because closures run long after the build that made them, they capture copies
 * of records and handlers, or a shared row vector, instead of pointing into the struct being
 * built. The row menu is the one stateful view, since it has to survive the wait for its open
 * menu.
 */
#include "screens/expenses/expense_lists.hpp"

#include <algorithm>
#include <memory>

#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/expenses/expense_review.hpp"
#include "screens/expenses/expense_widgets.hpp"
#include "ui/data_table.hpp"
#include "ui/pickers.hpp"

using namespace ui;

namespace {

// Compared with the window's width, and inclusive: 860 gives the table, 859 the tiles.
constexpr double kTableBreakpoint = 860;
// Compared with the width the filter controls are given inside their panel's padding, not with the
// window, so the controls can stack in a window that is itself wider than 720.
constexpr double kControlsBreakpoint = 720;

// Keeps the order of the items. The key becomes the entry's value, which is the text that comes
// back through onSelected and reaches the handler as its action.
std::vector<MenuEntry> menuEntries(const std::vector<ExpenseMenuItem>& items) {
  std::vector<MenuEntry> entries;
  for (const auto& item : items) entries.push_back({.value = item.key, .label = item.label});
  return entries;
}

// Returns without waiting for the action, as the callers are plain callbacks that cannot co_await.
// An unset handler makes the tap do nothing. The task is not bound to a view's lifetime here, so
// the handler must not rely on the row still being there.
void dispatch(const ExpenseActionHandler& onAction, const Expense& expense, const std::string& key) {
  if (onAction) async::spawn(onAction(expense, key), "expense action");
}

// Captures the record by value, so the chosen action receives the expense as it was when this menu
// was built, even if the list has been replaced in the meantime. The id in the key ties the menu
// to its record and not to its position in the list.
Node expenseMenu(const Expense& expense, const ExpenseActionHandler& onAction) {
  return rowMenu("expense-menu-" + std::to_string(expense.id),
                 {.tooltip = "Expense actions",
                  .entries = menuEntries(expenseMenuItems(expense)),
                  .onSelected = [expense, onAction](const std::string& key) { dispatch(onAction, expense, key); }});
}

}  // namespace

// ---- the row menu ----

Node _RowMenuState::build(BuildContext&) {
  // The press starts open() as a task bound to this state object, because a button callback cannot
  // wait for the menu itself.
  return IconButton{.icon = "more_vert",
                    .onPressed = [this] { spawnFor(*this, open(), "row menu"); },
                    .enabled = !props().entries.empty(),
                    .tooltip = props().tooltip};
}

// Shows the menu and reports the chosen key. The view can be removed while the menu is open, so
// whatever is needed afterwards is taken into locals before the wait.
async::Task<void> _RowMenuState::open() {
  const auto alive = lifetime();
  // Copied before the wait: the choice goes to the callback that was set when the menu opened, and
  // props() need not be read again afterwards.
  const auto onSelected = props().onSelected;
  MenuOptions menu{.anchor = anchorOf(context()), .alignEnd = true, .entries = props().entries};
  const std::optional<std::string> chosen = co_await showMenu(context(), menu);
  // The lifetime check has to follow the co_await directly, before anything else could touch this
  // object. A menu closed without a choice ends here too.
  if (!alive || !chosen) co_return;
  if (onSelected) onSelected(*chosen);
}

Node rowMenu(Key key, _RowMenuProps props) { return view<_RowMenuState>(std::move(props), std::move(key)); }

// ---- expenses ----

std::string expenseTileSubtitle(const Expense& e) {
  // Number, category and date go in unchecked because the loop below drops empty parts. Supplier
  // and product must be tested first, since their prefix would make even an empty name a non-empty
  // part. For example, number "E-7", no category, supplier "North" and no product give "E-7 |
  // Supplier: North | " followed by the date.
  std::vector<std::string> parts{e.expenseNumber, e.categoryName};
  if (!e.supplierName.value_or("").empty()) parts.push_back("Supplier: " + *e.supplierName);
  if (!e.productName.value_or("").empty()) parts.push_back("For " + *e.productName);
  parts.push_back(formatLocalMediumDate(e.expenseDate));
  std::string text;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // The separator goes in only once some text exists, so a skipped first part leaves no leading
    // " | ".
    if (!text.empty()) text += " | ";
    text += part;
  }
  return text;
}

Node _ExpenseList::build(BuildContext& context) const {
  // Tested before the width, so neither layout is ever built here for zero rows.
  if (expenses.empty()) return _EmptyPanel{.key = "expenses-empty", .icon = "receipt_long", .message = "No expenses"};
  if (context.metrics().size.width >= kTableBreakpoint) {
    return _ExpenseTable{.key = key, .expenses = expenses, .onAction = onAction};
  }
  Nodes tiles;
  for (const Expense& expense : expenses) {
    // Keyed by record id, so a tile keeps its identity when filtering or sorting moves it.
    tiles.push_back(_ExpenseTile{.key = "expense-tile-" + std::to_string(expense.id), .expense = expense, .onAction = onAction});
  }
  return Column{.key = key,
                .gap = 8,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(tiles)};
}

Node _ExpenseTable::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // One copy of the rows, shared by the cell builder and the tap callback. Both can be called
  // after this struct is gone, and shared ownership keeps the vector alive without copying it into
  // each closure. It is const, so the row count given to the table stays right for the indexes
  // passed back.
  auto rows = std::make_shared<const std::vector<Expense>>(expenses);
  const ExpenseActionHandler handler = onAction;
  DataTable table{
      .key = "expenses-table",
      .columns = {{.label = "Date", .width = 120},
                  {.label = "Expense", .width = 250},
                  {.label = "Category"},
                  {.label = "Supplier"},
                  {.label = "Payment"},
                  {.label = "Status", .width = 130},
                  {.label = "Amount", .width = 130, .numeric = true},
                  {.label = "Actions", .width = 80}},
      .rowCount = static_cast<int>(rows->size()),
      .cells = [rows, handler, tones](int row, int column) -> Node {
        const Expense& e = (*rows)[static_cast<std::size_t>(row)];
        auto dashIfEmpty = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
        // The case numbers are positions in the columns list above, with the last column, the
        // actions menu, as the default. Inserting or moving a column means renumbering the cases
        // to match.
        switch (column) {
          case 0: return Text{.text = formatLocalMediumDate(e.expenseDate), .maxLines = 1};
          case 1:
            return Column{.gap = 2,
                          .mainAxisAlignment = MainAxisAlignment::center,
                          .mainAxisSize = MainAxisSize::min,
                          .children = {Text{.text = e.description, .style = {.weight = 700, .color = tones.strong}, .maxLines = 1},
                                       Text{.text = e.expenseNumber, .style = {.size = 12, .color = tones.muted}, .maxLines = 1}}};
          case 2: return Text{.text = dashIfEmpty(e.categoryName), .maxLines = 1};
          case 3: return Text{.text = dashIfEmpty(e.supplierName.value_or("")), .maxLines = 1};
          case 4: return Text{.text = expensePaymentLabel(e), .maxLines = 1};
          case 5: return Align{.alignment = alignment::centerLeft,
                               .widthFactor = 1,
                               .child = _ExpenseStatusPill{.status = e.status, .statusDisplay = e.statusDisplay}};
          case 6:
            return Text{.text = PriceFormatter::format(e.totalAmount), .style = {.weight = 700}, .maxLines = 1,
                        .align = TextAlign::end};
          default: return expenseMenu(e, handler);
        }
      },
      .onRowTap = [rows, handler](int row) { dispatch(handler, (*rows)[static_cast<std::size_t>(row)], "view"); }};
  // Fits the header and all rows, plus 16. With a header of 40 and rows of 50, three rows give 40
  // + 150 + 16 = 206. It must be worked out before the return statement, which moves the table
  // away.
  const double height = table.headerHeight + table.rowHeight * static_cast<double>(rows->size()) + 16;
  return TableCard{.key = key,
                   .child = SizedBox{.height = height,
                                     .child = AppDataTableScroll{.table = std::move(table), .minTableWidth = 980}}};
}

Node _ExpenseTile::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  // Local copies let the closures below capture the record and handler by value instead of holding
  // a pointer to this tile.
  const Expense e = expense;
  const ExpenseActionHandler handler = onAction;
  Node texts = Column{.gap = 2,
                      .crossAxisAlignment = CrossAxisAlignment::stretch,
                      .mainAxisSize = MainAxisSize::min,
                      .children = {Text{.text = e.description, .style = {.weight = 700, .color = tones.strong}, .maxLines = 1},
                                   Text{.text = expenseTileSubtitle(e), .style = {.size = 12, .color = tones.muted},
                                        .maxLines = 1}}};
  // Tapping the tile sends "view", the same action as tapping a table row. The menu is placed
  // beside this area and not inside it, so opening the menu is not also a tap on the tile.
  Node main = Tappable{.onTap = [e, handler] { dispatch(handler, e, "view"); },
                       .label = e.description,
                       .child = Row{.gap = 12,
                                    .children = {_StatusDot{.status = e.status}, Expanded{.child = std::move(texts)},
                                                 Text{.text = PriceFormatter::format(e.totalAmount),
                                                      .style = {.weight = 800, .color = tones.strong}, .maxLines = 1}}}};
  return _Panel{.key = key,
                .child = Row{.gap = 4, .children = {Expanded{.child = std::move(main)}, expenseMenu(e, handler)}},
                .padding = EdgeInsets::symmetric(12, 10)};
}

// ---- claims ----

Node _ClaimList::build(BuildContext& context) const {
  // Claims have a single layout at any width, and unlike expense tiles a card has no tap action:
  // the menu is the only way to act on a claim.
  if (claims.empty()) return _EmptyPanel{.key = "claims-empty", .icon = "checklist", .message = "No claims"};
  const KitTones tones = kitTones(context.theme());
  Nodes cards;
  for (const ExpenseClaim& claim : claims) {
    // Copied out of the loop variable because the menu's closure keeps the claim after the loop
    // and this build have ended.
    const ExpenseClaim c = claim;
    const ClaimActionHandler handler = onAction;
    const std::string subtitle = c.claimNumber + " | " + formatLocalMediumDate(c.claimDate) + " | " + c.statusDisplay;
    cards.push_back(_Panel{
        .key = "claim-" + std::to_string(c.id),
        .child = Row{.gap = 12,
                     .children = {Expanded{.child = Column{.gap = 2,
                                                           .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                           .mainAxisSize = MainAxisSize::min,
                                                           .children = {Text{.text = c.title,
                                                                             .style = {.weight = 700, .color = tones.strong},
                                                                             .maxLines = 1},
                                                                        Text{.text = subtitle,
                                                                             .style = {.size = 12, .color = tones.muted},
                                                                             .maxLines = 1}}}},
                                  Text{.text = PriceFormatter::format(c.amount), .style = {.weight = 800, .color = tones.strong},
                                       .maxLines = 1},
                                  rowMenu("claim-menu-" + std::to_string(c.id),
                                          {.tooltip = "Claim actions",
                                           .entries = menuEntries(claimMenuItems(c)),
                                           .onSelected = [c, handler](const std::string& key) {
                                             // Spawned directly, as dispatch() takes only
                                             // expenses; the rule is the same, and an unset
                                             // handler ignores the choice.
                                             if (handler) async::spawn(handler(c, key), "claim action");
                                           }})}},
        .padding = EdgeInsets::symmetric(12, 10)});
  }
  return Column{.key = key,
                .gap = 8,
                .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min,
                .children = std::move(cards)};
}

// ---- status chips ----

Node _StatusFilter::build(BuildContext&) const {
  Nodes chips;
  for (const std::string& status : statuses) {
    // Worked out at build time and captured by the chip, so it describes the selection this row of
    // chips was drawn with.
    const bool isSelected = status == selected;
    auto onChoose = onSelected;
    chips.push_back(TavrinSelectableFilterChip{
        .key = "expense-status-" + status,
        .label = statusChipLabel(status),
        .selected = isSelected,
        .color = _statusPillColor(status),
        .onSelected = [isSelected, onChoose, status] {
          // Choosing the chip that is already selected reports nothing: a status cannot be
          // switched off, only replaced by another, and the caller is not asked to load the same
          // status again.
          if (!isSelected && onChoose) onChoose(status);
        }});
  }
  return TavrinFilterChipRow{.key = key, .chips = std::move(chips), .spacing = 8, .runSpacing = 8, .scrollThreshold = 5};
}

// ---- review filters ----

const std::vector<std::pair<std::string, std::string>>& expensePeriodPresets() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid. The
  // first value of each pair is what the panel reports and compares; the second is only shown.
  static const std::vector<std::pair<std::string, std::string>> presets{{"all", "All periods"},
                                                                        {"this_month", "This month"},
                                                                        {"last_30", "Last 30 days"},
                                                                        {"this_year", "This year"},
                                                                        {"last_year", "Last year"}};
  return presets;
}

const std::vector<std::pair<std::string, std::string>>& expenseReviewPresets() {
  // The figure in the last label is plain text, not computed from a threshold, so it has to be
  // kept in step with the rule that applies this lens.
  static const std::vector<std::pair<std::string, std::string>> presets{
      {"all", "All records"},
      {"taxable", "With tax"},
      {"missing_supplier", "Missing supplier"},
      {"product_related", "Product-related"},
      {"high_value", "High value (100,000 or more)"}};
  return presets;
}

namespace {

using Choose = std::function<void(const std::string&)>;

// Wraps the callback so that an empty value is reported as "all", while "Travel" passes unchanged.
// The unset check sits inside the wrapper, which means the result can always be called, even when
// the caller gave no callback.
Choose storeNoneAsAll(Choose choose) {
  return [choose](const std::string& value) {
    if (choose) choose(value.empty() ? std::string("all") : value);
  };
}

// A drop-down of the choices `width` wide; a choice of none is stored as "all".
Node choiceDropdown(const std::string& key, double width, const std::string& selected, const std::string& label,
                    std::vector<DropdownOption> items, const Choose& onChosen) {
  // Together with value_or below, this covers both forms of no choice: a missing value becomes
  // "all" there, and an empty text becomes "all" in the wrapper.
  const Choose choose = storeNoneAsAll(onChosen);
  return SizedBox{.width = width,
                  .child = Dropdown{.key = key,
                                    .value = selected,
                                    .options = std::move(items),
                                    .onChanged = [choose](const std::optional<std::string>& value) { choose(value.value_or("all")); },
                                    .label = label}};
}

Node optionDropdown(const std::string& key, double width, const std::string& selected, const std::string& label,
                    const std::vector<std::string>& options, const Choose& onChosen) {
  // The options come from the caller without a neutral entry, so one is put first; its label is
  // built from the field's, as in "All Category". For the rest, the text shown is also the value
  // reported.
  std::vector<DropdownOption> items{{.value = std::string("all"), .label = "All " + label}};
  for (const auto& option : options) items.push_back({.value = option, .label = option});
  return choiceDropdown(key, width, selected, label, std::move(items), onChosen);
}

Node presetDropdown(const std::string& key, double width, const std::string& selected, const std::string& label,
                    const std::vector<std::pair<std::string, std::string>>& presets, const Choose& onChosen) {
  // Adds no neutral entry of its own, because both preset lists already start with "all".
  std::vector<DropdownOption> items;
  for (const auto& [value, text] : presets) items.push_back({.value = value, .label = text});
  return choiceDropdown(key, width, selected, label, std::move(items), onChosen);
}

}  // namespace

Node _ExpenseFilterPanel::build(BuildContext& context) const {
  const KitTones tones = kitTones(context.theme());
  Nodes header{Icon{.name = "tune", .size = 20, .color = tones.accent},
               Expanded{.child = Text{.text = "Expense review filters", .style = {.weight = 700, .color = tones.strong},
                                      .maxLines = 1}},
               Text{.key = "expense-filter-count",
                    .text = std::to_string(shownCount) + " of " + std::to_string(loadedCount) + " loaded",
                    .style = {.size = 12, .color = tones.muted},
                    .maxLines = 1}};
  // With no active filter there is nothing to clear and the button is left out; with three it
  // reads "Clear 3".
  if (activeCount > 0) {
    header.push_back(Button{.key = "expense-filter-clear",
                            .label = "Clear " + std::to_string(activeCount),
                            .icon = "clear",
                            .variant = ButtonVariant::text,
                            .onPressed = onClear});
  }
  // The builder runs later, during layout, when this struct may no longer exist, so it captures a
  // copy. The search controller is copied only as a pointer: its owner must keep it alive for as
  // long as the panel is shown.
  const _ExpenseFilterPanel panel = *this;
  Node controls = LayoutBuilder{.builder = [panel](BuildContext&, const Constraints& constraints) -> Node {
    const double width = constraints.maxWidth;
    // Three controls to a line, where 24 is the two gaps of 12 between them. A width of 960 gives
    // (960 - 24) / 3 = 312 each, and 3 * 312 + 24 fills the line exactly, so the six controls take
    // two lines. Changing the spacing below without changing the 24 would break that fit. Under
    // 720 each control takes the full width.
    const double each = width < kControlsBreakpoint ? width : (width - 24) / 3;
    // The search callback does not go through storeNoneAsAll, so it needs its own unset check, and
    // a cleared field is reported as empty text, not as "all".
    const Choose onSearch = panel.onSearch;
    return Wrap{.spacing = 12,
                .runSpacing = 12,
                .children = {SizedBox{.width = each,
                                      .child = TextField{.key = "expense-search",
                                                         .controller = panel.search,
                                                         .label = "Search expenses",
                                                         .hint = "Description, supplier, ref, account...",
                                                         .prefixIcon = "search",
                                                         .onChanged = [onSearch](const std::string& text) {
                                                           if (onSearch) onSearch(text);
                                                         }}},
                             optionDropdown("expense-filter-category", each, panel.category, "Category",
                                            panel.categoryOptions, panel.onCategory),
                             optionDropdown("expense-filter-supplier", each, panel.supplier, "Supplier / Vendor",
                                            panel.supplierOptions, panel.onSupplier),
                             optionDropdown("expense-filter-method", each, panel.method, "Payment method",
                                            panel.methodOptions, panel.onMethod),
                             presetDropdown("expense-filter-period", each, panel.period, "Period", expensePeriodPresets(),
                                            panel.onPeriod),
                             presetDropdown("expense-filter-review", each, panel.review, "Review lens",
                                            expenseReviewPresets(), panel.onReview)}};
  }};
  return Box{.key = key,
             .padding = EdgeInsets::all(14),
             .color = tones.surface,
             .border = {.color = tones.border, .width = 1},
             .radius = BorderRadius::all(12),
             .child = Column{.gap = 12,
                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                             .mainAxisSize = MainAxisSize::min,
                             .children = {Row{.gap = 8, .children = std::move(header)}, std::move(controls)}}};
}
