/*
 * Builds the widgets and texts of the ledger's journal, account and period views from the records
 * handed to them. Small functions turn a status, type or record into a label, colour, subtitle or
 * {value, label} menu list, and the build methods assemble these through _listRow, _menuOf and
 * _listOf. A menu choice travels back as its value string through the closures to the owner's
 * callback, and no record is changed here. The closures hold copies of records and callbacks
 * because they run after the build has returned.
 */
#include "screens/accounting/accounting_ledger_views.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/accounting/accounting_panels.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "ui/data_table.hpp"
#include "ui/lists.hpp"

using namespace ui;

namespace accounting {

namespace {

// The separator goes in only when something has already been written, so a blank part leaves no
// stray bar at the start, middle or end. {"Rent", "", "May"} gives "Rent | May", and all-blank
// parts give an empty string.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += " | ";
    out += part;
  }
  return out;
}

// A mobile account panel's height before it is measured: padding, title and subtitle.
constexpr double kAccountPanelExtent = 62;

// The most a chart of accounts takes of the page: the window less the page's header, tabs and search,
// never so little that only a few rows show.
double _accountListHeight(BuildContext& context) { return std::max(360.0, context.metrics().size.height - 240); }

}  // namespace

// Turns each pair into a menu action that owns its value and a copy of `onChosen`. Callers pass
// `items` as a temporary, so nothing in an action may refer back to it once this returns.
Node _menuOf(Key key, std::string tooltip, const std::vector<std::pair<std::string, std::string>>& items,
            std::function<void(const std::string&)> onChosen) {
  std::vector<RowMenuAction> actions;
  for (const auto& [value, label] : items) {
    // The value is captured as `value = value` because a structured binding cannot portably be
    // captured by its plain name. An empty `onChosen` makes the choice do nothing.
    actions.push_back({.value = value, .label = label, .onSelected = [onChosen, value = value] {
                         if (onChosen) onChosen(value);
                       }});
  }
  return view<RowMenuButton>(RowMenuProps{.actions = std::move(actions), .tooltip = std::move(tooltip), .key = std::move(key)});
}

// A list row: leading, title and subtitle on one line each, trailing; tapping runs `onTap` when given.
Node _listRow(BuildContext& context, Node leading, std::string title, TextStyle titleStyle, std::string subtitle, Nodes trailing,
             std::function<void()> onTap) {
  // The title is copied into the text and not moved, since the tappable below needs it again as
  // its label. The middle column is expanded, so long titles are cut with an ellipsis and the
  // trailing widgets keep their own width.
  Node row = Row{.gap = 12,
                 .children = {std::move(leading),
                              Expanded{.child = Column{.gap = 2,
                                                       .mainAxisSize = MainAxisSize::min,
                                                       .children = {Text{.text = title, .style = titleStyle, .maxLines = 1, .ellipsis = true},
                                                                    Text{.text = std::move(subtitle),
                                                                         .style = {.size = 12, .color = _mutedColor(context.theme())},
                                                                         .maxLines = 1, .ellipsis = true}}}},
                              Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}};
  // The row is moved into the tappable that replaces it, and the panel goes around the result, so
  // both kinds of row share the same padding. Without `onTap` the row stays a plain one.
  if (onTap) row = Tappable{.onTap = std::move(onTap), .label = title, .child = std::move(row)};
  return _Panel{.child = std::move(row), .padding = EdgeInsets::symmetric(14, 10)};
}

Node _listOf(Nodes panels) {
  // Stretching gives the panels one common width, while the minimum main size keeps the column
  // only as tall as its panels.
  return Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = std::move(panels)};
}

// An underscore is written as a space and marks the next character as the start of a word. Only
// starting letters are changed, so capitals inside a word stay as they came.
std::string _statusLabel(const std::string& status) {
  std::string out;
  bool start = true;
  for (const char c : status) {
    if (c == '_') {
      out += ' ';
      start = true;
      continue;
    }
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which a plain char can hold for bytes beyond ASCII.
    out += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    start = false;
  }
  return out;
}

// Blue is the fallback, so it covers the "all" chip as well as a status not listed here.
Color _statusChipColor(const std::string& status) {
  if (status == "draft") return kAmber;
  if (status == "posted") return kGreen;
  if (status == "reversed") return kRed;
  if (status == "void") return kSlate;
  return kBlue;
}

// Differs from the chip colours for "reversed", which is blue here, for "void", which is red, and
// for an unknown status, which is grey. Draft and posted match, so a change to those two belongs
// in both functions.
Color _statusDotColor(const std::string& status) {
  if (status == "draft") return kAmber;
  if (status == "posted") return kGreen;
  if (status == "reversed") return kBlue;
  if (status == "void") return kRed;
  return kGrey;
}

// Builds one chip for each entry of kJournalStatuses, in that order. The raw value serves for the
// key, the comparison with `selected` and the callback, while only the label goes through
// _statusLabel. A `selected` that matches no entry leaves the chips all unselected.
Node _StatusFilter::build(BuildContext&) const {
  Nodes chips;
  for (const char* status : kJournalStatuses) {
    const std::string value = status;
    chips.push_back(TavrinSelectableFilterChip{.key = "accounting-status-" + value,
                                               .label = _statusLabel(value),
                                               .selected = value == selected,
                                               .color = _statusChipColor(value),
                                               .onSelected = [onChanged = onChanged, value] {
                                                 // `value` and `onChanged` are captured by copy, so
                                                 // the closure depends neither on the loop variable
                                                 // nor on this widget still existing.
                                                 if (onChanged) onChanged(value);
                                               }});
  }
  return TavrinFilterChipRow{.chips = std::move(chips), .spacing = 8, .runSpacing = 8, .scrollThreshold = 5};
}

// The text is read during the build, so the clear button appears or goes only when the field is
// built again. A null controller is accepted here and gives no clear button.
Node _AccountingSearchField::build(BuildContext&) const {
  Node suffix;
  if (controller && !controller->text().empty()) {
    // Pressing it only calls `onClear`; emptying the controller and refreshing the results is left
    // to that callback.
    suffix = IconButton{.key = "accounting-search-clear", .icon = "close", .onPressed = onClear, .tooltip = "Clear", .size = 32};
  }
  return TextField{.controller = controller, .hint = hint, .suffix = std::move(suffix), .prefixIcon = "search",
                   .onChanged = onChanged};
}

// One colour serves twice, at 12 percent opacity for the disc and at full strength for the icon on
// it.
Node _StatusDot::build(BuildContext&) const {
  const Color color = _statusDotColor(status);
  return Box{.width = 36.0, .height = 36.0, .alignment = alignment::center, .color = color.withOpacity(0.12),
             .circle = true, .child = Icon{.name = "receipt", .size = 18, .color = color}};
}

std::string _journalSubtitle(const JournalEntry& e) {
  // The date is optional and is tested before it is dereferenced. A missing one becomes an empty
  // string, which `joined` then drops.
  return joined({e.memo, e.periodName, e.entryDate ? formatLocalMediumDate(*e.entryDate) : std::string()});
}

// The first string of each pair is the command that _JournalList hands to `onAction` with the
// entry, so a change to it must be made in the receiver too. The second is only shown.
std::vector<std::pair<std::string, std::string>> _journalActions(const JournalEntry& e) {
  if (e.status == "draft") return {{"post", "Post"}};
  if (e.status == "posted") return {{"reverse", "Reverse"}};
  return {};
}

// The comparison is with exactly zero, so a tiny non-zero amount is still formatted. In the
// entry's detail this leaves the unused side of a line blank, while the totals there go straight
// to the formatter and show even at zero.
std::string _journalAmount(double amount) { return amount == 0 ? std::string() : PriceFormatter::format(amount); }

// Each row shows the entry's debit total as its amount. The entry's id goes into the menu key to
// tell the rows' menus apart.
Node _JournalList::build(BuildContext& context) const {
  if (entries.empty()) return _EmptyPanel{.icon = "receipt", .message = "No journal entries"};
  const Theme& theme = context.theme();
  Nodes panels;
  for (const auto& entry : entries) {
    // Local copies of the callbacks let the lambdas capture them by value without capturing
    // `this`.
    const auto onActionCopy = onAction;
    const auto onOpenCopy = onOpen;
    const std::string id = std::to_string(entry.id);
    panels.push_back(_listRow(
        context, _StatusDot{.status = entry.status}, entry.entryNumber, {.weight = 700, .color = _textColor(theme)},
        _journalSubtitle(entry),
        {Text{.text = PriceFormatter::format(entry.debitTotal), .style = {.weight = 700, .color = _textColor(theme)}},
         _menuOf("accounting-journal-menu-" + id, "Journal actions", _journalActions(entry),
                [onActionCopy, entry](const std::string& value) {
                  // Passes on the whole entry with the chosen value, so one callback can serve all
                  // rows and both actions.
                  if (onActionCopy) onActionCopy(entry, value);
                })},
        [onOpenCopy, entry] {
          if (onOpenCopy) onOpenCopy(entry);
        }));
  }
  return _listOf(std::move(panels));
}

// Lays the entry out as heading, optional memo, lines and totals between dividers. The totals come
// from the entry itself and are not added up from its lines, so they appear even when the "No
// lines" text does.
Node _JournalDetail::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  // The fixed width and end alignment make debits and credits line up down the page, as each row
  // gives its remaining width to the text on the left. Capturing by reference is fine because the
  // lambda is used only during this build.
  const auto amountColumn = [&](std::string text, bool bold) -> Node {
    return SizedBox{.width = 128.0,
                    .child = Text{.text = std::move(text), .style = {.weight = bold ? 700 : 400, .color = _textColor(theme)},
                                  .maxLines = 1, .align = TextAlign::end}};
  };
  Nodes children{Text{.text = entry.entryNumber, .style = theme.text.titleLarge},
                 Text{.text = joined({entry.statusDisplay, entry.periodName,
                                      entry.entryDate ? formatLocalMediumDate(*entry.entryDate) : std::string()}),
                      .style = {.color = _mutedColor(theme)}}};
  if (!entry.memo.empty()) children.push_back(Text{.text = entry.memo, .style = {.color = _textColor(theme)}});
  children.push_back(Divider{.color = _borderColor(theme)});
  if (entry.lines.empty()) children.push_back(Text{.text = "No lines", .style = {.color = _mutedColor(theme)}});
  for (const auto& line : entry.lines) {
    // The description is a second, smaller line under the account, added only when there is one,
    // so other rows stay one line high.
    Nodes account{Text{.text = line.accountCode + " - " + line.accountName, .style = {.weight = 600, .color = _textColor(theme)}}};
    if (!line.description.empty()) account.push_back(Text{.text = line.description, .style = {.size = 12, .color = _mutedColor(theme)}});
    children.push_back(Row{.gap = 8,
                           .crossAxisAlignment = CrossAxisAlignment::start,
                           .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(account)}},
                                        amountColumn(_journalAmount(line.debit), false), amountColumn(_journalAmount(line.credit), false)}});
  }
  children.push_back(Divider{.color = _borderColor(theme)});
  children.push_back(Row{.gap = 8,
                         .children = {Expanded{.child = Text{.text = "Total", .style = {.weight = 700, .color = _textColor(theme)}}},
                                      amountColumn(PriceFormatter::format(entry.debitTotal), true),
                                      amountColumn(PriceFormatter::format(entry.creditTotal), true)}});
  return Scroll{
                .padding = EdgeInsets::all(20),
                .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(children)}};
}

// ---- accounts and periods ----

std::string _accountTypeIcon(const std::string& type) {
  if (type == "asset") return "account_balance_wallet";
  if (type == "liability") return "request_quote";
  if (type == "equity") return "savings";
  if (type == "income") return "trending_up";
  if (type == "expense") return "trending_down";
  return "account_tree";
}

// Asset and income share green, and an unknown type falls back to slate, so the colour alone does
// not identify a type.
Color _accountTypeColor(const std::string& type) {
  if (type == "asset" || type == "income") return kGreen;
  if (type == "liability") return kRed;
  if (type == "equity") return kBlue;
  if (type == "expense") return kAmber;
  return kSlate;
}

std::string _accountSubtitle(const Account& a) {
  // Only the exceptions are named: an ordinary active account adds nothing after its type and
  // normal balance. With "Asset" and "Debit" it reads "Asset | Debit", and an inactive one reads
  // "Asset | Debit | Inactive".
  return joined({a.accountTypeDisplay, a.normalBalance, a.isSystem ? "System" : "", a.isActive ? "" : "Inactive"});
}

// The label names the change that would follow from the present state, while the value is "toggle"
// in both cases. As there is just one action, the callers ignore the value and call `onToggle`
// with the account.
std::vector<std::pair<std::string, std::string>> _accountActions(const Account& a) {
  if (a.isSystem) return {};
  return {{"toggle", a.isActive ? "Deactivate" : "Activate"}};
}

Node _AccountTypePill::build(BuildContext&) const {
  const Color color = _accountTypeColor(account.accountType);
  std::string label = account.accountTypeDisplay;
  // Works on a copy of the display name, so the account's own text keeps its case.
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Box{.padding = EdgeInsets::symmetric(10, 4), .color = color.withOpacity(0.12), .radius = BorderRadius::all(999),
             .child = Text{.text = label, .style = {.size = 10, .weight = 900, .color = color, .letterSpacing = 0.2}, .maxLines = 1}};
}

// Sets up a table whose cells are made on demand. The theme, colours and callbacks are therefore
// copied into the cell closure, and the accounts sit in one shared constant vector that the cell
// and row-tap closures both keep alive.
Node _AccountTable::build(BuildContext& context) const {
  const Theme theme = context.theme();
  const Color disabled = theme.colors.onSurface.withOpacity(0.38);
  auto rows = std::make_shared<const std::vector<Account>>(accounts);
  const auto toggle = onToggle;
  const auto open = onOpen;
  DataTable table{
      .key = "accounting-accounts-table",
      .columns = {{.label = "Code", .width = 100},
                  {.label = "Account", .width = 300},
                  {.label = "Type", .width = 140},
                  {.label = "Normal", .width = 90},
                  {.label = "Status", .width = 90},
                  {.label = "Balance", .numeric = true},
                  {.label = "Actions", .width = 150}},
      .rowCount = static_cast<int>(rows->size()),
      .cells = [rows, theme, disabled, toggle, open](int row, int column) -> Node {
        // `row` indexes the shared vector, which cannot change, so it stays in step with the
        // `rowCount` taken from it. The case numbers below follow the order of `.columns`, and
        // moving a column means moving its case.
        const Account& a = (*rows)[static_cast<std::size_t>(row)];
        switch (column) {
          case 0: return Text{.text = a.code, .maxLines = 1};
          case 1:
            return Row{.gap = 8,
                       .children = {Icon{.name = _accountTypeIcon(a.accountType), .size = 18, .color = kBlue},
                                    Flexible{.child = Box{.maxWidth = 280,
                                                          .child = Text{.text = a.name,
                                                                        .style = {.weight = 800, .color = a.isActive ? _textColor(theme) : disabled},
                                                                        .maxLines = 1, .ellipsis = true}}}}};
          case 2: return Align{.alignment = alignment::centerLeft, .widthFactor = 1, .child = _AccountTypePill{.account = a}};
          case 3: return Text{.text = a.normalBalance, .maxLines = 1};
          // System is tested first, so an inactive system account reads "System" here; its name in
          // the Account column is still dimmed.
          case 4: return Text{.text = a.isSystem ? "System" : a.isActive ? "Active" : "Inactive", .maxLines = 1};
          case 5:
            return Text{.text = PriceFormatter::format(a.balance), .style = {.weight = 800}, .maxLines = 1, .align = TextAlign::end};
          default: {
            Nodes actions{Button{.key = "accounting-ledger-" + std::to_string(a.id), .label = "Ledger", .variant = ButtonVariant::text,
                                 .onPressed = [open, a] {
                                   if (open) open(a);
                                 }}};
            // System accounts have no actions, so their menu is left out altogether and only the
            // Ledger button remains.
            if (!a.isSystem) {
              actions.push_back(_menuOf("accounting-account-menu-" + std::to_string(a.id), "Account actions", _accountActions(a),
                                       [toggle, a](const std::string&) {
                                         if (toggle) toggle(a);
                                       }));
            }
            return Row{.gap = 4, .children = std::move(actions)};
          }
        }
      }};
  // Rows are built as they scroll into view: a long chart scrolls inside the card under its header.
  table.onRowTap = [rows, open](int row) {
    if (open) open((*rows)[static_cast<std::size_t>(row)]);
  };
  // Takes the height the rows need, up to the page's limit. If the header were 40 and a row 50,
  // three rows would need 40 + 150 + 16 = 206, while thirty would need 1556 and be capped at 460
  // in a window 700 high. This must come before the table is moved from below.
  const double height = std::min(table.headerHeight + table.rowHeight * static_cast<double>(rows->size()) + 16,
                                 _accountListHeight(context));
  // The six columns with a set width add up to 870, so the minimum of 940 leaves 70 for Balance.
  return TableCard{.child = SizedBox{.height = height, .child = AppDataTableScroll{.table = std::move(table), .minTableWidth = 940}}};
}

Node _AccountList::build(BuildContext& context) const {
  if (accounts.empty()) return _EmptyPanel{.icon = "account_tree", .message = "No accounts"};
  // The window's width decides, not the room this list is given: 859 gives panels and 860 the
  // table. An empty list has already returned its message, so the table is not built for it from
  // here.
  if (context.metrics().size.width >= kAccountTableWidth) {
    return _AccountTable{.accounts = accounts, .onToggle = onToggle, .onOpen = onOpen};
  }
  const Theme theme = context.theme();
  const Color disabled = theme.colors.onSurface.withOpacity(0.38);
  // Shared by the short and the long list below. It captures by value because the long list calls
  // it after this build has ended, and it takes the context as a parameter so that each item uses
  // its own.
  const auto panel = [theme, disabled, toggle = onToggle, open = onOpen](BuildContext& context, const Account& a) -> Node {
    Nodes trailing{Text{.text = PriceFormatter::format(a.balance), .style = {.weight = 700, .color = _textColor(theme)}}};
    if (!a.isSystem) {
      trailing.push_back(_menuOf("accounting-account-menu-" + std::to_string(a.id), "Account actions", _accountActions(a),
                                [toggle, a](const std::string&) {
                                  if (toggle) toggle(a);
                                }));
    }
    return _listRow(context, Icon{.name = _accountTypeIcon(a.accountType), .size = 22, .color = kBlue}, a.code + " - " + a.name,
                    {.weight = 700, .color = a.isActive ? _textColor(theme) : disabled}, _accountSubtitle(a), std::move(trailing),
                    [open, a] {
                      if (open) open(a);
                    });
  };
  const double height = _accountListHeight(context);
  // Each panel counts as 62 plus the gap of 8. In a window 800 high the limit is 560, so eight
  // accounts (8 * 70 = 560) are built at once and a ninth switches to the scrolling list.
  if (static_cast<double>(accounts.size()) * (kAccountPanelExtent + 8) <= height) {
    Nodes panels;
    for (const auto& a : accounts) panels.push_back(panel(context, a));
    return _listOf(std::move(panels));
  }
  // A long chart scrolls in its own box, its panels built as they come into view.
  auto rows = std::make_shared<const std::vector<Account>>(accounts);
  // The fixed height gives the lazy list a bounded box to scroll in. The builder keeps the copied
  // accounts alive through `rows`, and the extent and gap are those used in the test above.
  return SizedBox{.height = height,
                  .child = LazyList{.itemCount = static_cast<int>(rows->size()),
                                    .itemBuilder = [rows, panel](BuildContext& item, int row) { return panel(item, (*rows)[static_cast<std::size_t>(row)]); },
                                    .estimatedExtent = kAccountPanelExtent,
                                    .gap = 8}};
}

std::string _periodSubtitle(const FinancialPeriod& p) {
  // The range needs both dates; with either one missing it is blank and `joined` leaves just the
  // status.
  const std::string range = p.startsOn && p.endsOn ? formatLocalMediumDate(*p.startsOn) + " - " + formatLocalMediumDate(*p.endsOn) : "";
  return joined({range, p.statusDisplay});
}

// Opening balances and closing are offered for every status but "closed", with lock or reopen
// between them depending on the status. An open period gives opening, lock, close; a locked one
// gives opening, reopen, close.
std::vector<std::pair<std::string, std::string>> _periodActions(const FinancialPeriod& p) {
  if (p.status == "closed") return {};
  std::vector<std::pair<std::string, std::string>> items{{"opening", "Opening balances"}};
  if (p.status == "open") items.push_back({"lock", "Lock"});
  if (p.status == "locked") items.push_back({"reopen", "Reopen"});
  items.push_back({"close", "Close permanently"});
  return items;
}

Node _PeriodList::build(BuildContext& context) const {
  if (periods.empty()) return _EmptyPanel{.icon = "event_note", .message = "No financial periods"};
  const Theme& theme = context.theme();
  Nodes panels;
  for (const auto& p : periods) {
    const auto act = onAction;
    const auto opening = onOpeningBalances;
    // A closed period shows a padlock in place of a menu, matching the empty list _periodActions
    // gives for it.
    Node trailing = p.status == "closed"
                        ? Node(Icon{.name = "lock", .size = 18, .color = _mutedColor(theme)})
                        : _menuOf("accounting-period-menu-" + std::to_string(p.id), "Period actions", _periodActions(p),
                                 [act, opening, p](const std::string& value) {
                                   // "opening" goes to its own callback, and the other values go
                                   // to `onAction` with the period. If `onOpeningBalances` is not
                                   // set, the choice does nothing and does not fall through to
                                   // `onAction`.
                                   if (value == "opening") {
                                     if (opening) opening(p);
                                   } else if (act) {
                                     act(p, value);
                                   }
                                 });
    // The empty last argument means no tap handler, so a period's row responds only through its
    // menu.
    panels.push_back(_listRow(context, Icon{.name = "event_note", .size = 22, .color = kBlue}, p.name,
                             {.weight = 700, .color = _textColor(theme)}, _periodSubtitle(p), {std::move(trailing)}, {}));
  }
  return _listOf(std::move(panels));
}

Node _DateButton::build(BuildContext&) const {
  // The button shows the date it was given and does not alter it; choosing another is up to
  // `onPressed`.
  return Button{.label = label + ": " + formatLocalMediumDate(date), .icon = "calendar_today",
                .variant = ButtonVariant::outlined, .onPressed = onPressed};
}

}  // namespace accounting
