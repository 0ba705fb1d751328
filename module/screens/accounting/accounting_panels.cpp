/*
 * Supplies the frame around the accounting workspace: its tab table, theme colours, header,
 * banners, workflow buttons, chart cards and chart legends and axis titles. The builds derive
 * their colours from the current theme and pass taps straight to the callbacks they were given.
 * One table, kAccountingTabs, feeds the tab strip, and its items also word the header's subtitle.
 * Texts that depend on data come from separate functions taking only that data, which the builds
 * then call.
 */
#include "screens/accounting/accounting_panels.hpp"

#include <cmath>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"

using namespace ui;

namespace accounting {

// The order matters: _AccountingTabs builds its items in this sequence, so a selected index is a
// position in this table, with 0 for Overview and 8 for Banking. Moving an entry changes what a
// stored or compared index means. The three texts are label, icon name and description, and the
// size in the type must be kept in step with the entries.
const std::array<_AccountingTabItem, 9> kAccountingTabs{{
    {"Overview", "dashboard", "General ledger health"},
    {"Profit & Loss", "stacked_line_chart", "Income statement"},
    {"Balance Sheet", "balance", "What you own and owe"},
    {"Reports", "assessment", "Cash flow and who owes what"},
    {"Budgets", "savings", "Plan against actual"},
    {"Journals", "receipt", "Manual entries"},
    {"Accounts", "account_tree", "Chart of accounts"},
    {"Periods", "event_note", "Financial years"},
    {"Banking", "account_balance", "Bank & mobile money"},
}};

// Near-white on a dark theme and near-black on a light one. The leading FF is the alpha byte, so
// the colour is fully opaque.
Color _textColor(const Theme& theme) {
  return theme.isDark() ? Color::argb(0xFFF8FAFC) : Color::argb(0xFF0F172A);
}
Color _surfaceColor(const Theme& theme) { return theme.isDark() ? Color::argb(0xFF1E293B) : Color::argb(0xFFFFFFFF); }
// The darker of the two greys is used on the dark theme and the lighter on the light one, so
// neutral bars stay subdued against either surface.
Color _barNeutral(const Theme& theme) { return theme.isDark() ? Color::argb(0xFF64748B) : Color::argb(0xFF94A3B8); }

// The four colours are worked out from the theme passed in, so a style kept across a theme change
// would hold the old ones; the measures are the same for both themes. Designated initialisers must
// follow the order in which PanelStyle declares its members, so a new one has to go in its
// declared place.
framed_panels::PanelStyle AccountingPanelStyle::of(const Theme& theme) {
  return {.surface = _surfaceColor(theme),
          .border = _borderColor(theme),
          .strong = _textColor(theme),
          .muted = _mutedColor(theme),
          .borderWidth = 0.8,
          .radius = 12,
          .fullWidth = true,
          .headerGap = 8,
          .emptyIconSize = 34,
          .emptyIcon = kGrey,
          .warningFill = 0.12,
          .warningEdge = 0.25,
          .warningIconSize = 18,
          .warningTextSize = 12};
}

Node _MetricCard::build(BuildContext&) const {
  return TavrinStatCard{.label = label, .value = value, .icon = icon, .color = accent, .caption = caption};
}

// Relies on the summary's own `isBalanced` flag and does not compare the totals again. The build
// below picks its icon and colour from the same flag, so wording and colour agree.
std::string _TrialBalanceBanner::titleOf(const TrialBalanceSummary& summary) {
  if (summary.isBalanced) return "Trial balance is balanced";
  // Only the size of the gap is shown: a difference of -250 and one of 250 give the same text.
  // Which side is larger can be read from the subtitle's totals.
  return "Trial balance is out by " + PriceFormatter::format(std::fabs(summary.difference));
}

std::string _TrialBalanceBanner::subtitleOf(const TrialBalanceSummary& summary) {
  return "Debits " + PriceFormatter::format(summary.totalDebit) + "  |  Credits " +
         PriceFormatter::format(summary.totalCredit);
}

Node _TrialBalanceBanner::build(BuildContext& context) const {
  const Color color = summary.isBalanced ? kGreen : kRed;
  return _Panel{
                .child = Row{.gap = 12,
                             .children = {Icon{.name = summary.isBalanced ? "check_circle" : "warning_amber", .size = 24, .color = color},
                                          Expanded{.child = Column{.gap = 2,
                                                                   .mainAxisSize = MainAxisSize::min,
                                                                   .children = {Text{.text = titleOf(summary),
                                                                                     .style = {.weight = 700, .color = color}},
                                                                                Text{.text = subtitleOf(summary),
                                                                                     .style = {.size = 12, .color = _mutedColor(context.theme())}}}}}}},
                .margin = EdgeInsets::only(0, 0, 0, 12)};
}

// One has its own sentence because both noun and verb form would otherwise be wrong. Zero takes
// the plural form, and the build does not test for it, so whoever shows the banner decides whether
// there is anything to report.
std::string _PostingFailuresBanner::textOf(std::size_t count) {
  if (count == 1) return "1 transaction did not reach your accounts, so your reports may be off.";
  return std::to_string(count) + " transactions did not reach your accounts, so your reports may be off.";
}

Node _PostingFailuresBanner::build(BuildContext& context) const {
  // Uses a plain box and not _Panel, as the fill and edge are tints of red in place of the panel's
  // theme colours. The infinite width makes it take all the width on offer.
  return Box{
             .padding = EdgeInsets::symmetric(14, 10),
             .width = infinity,
             .color = kRed.withOpacity(0.08),
             .border = {.color = kRed.withOpacity(0.4), .width = 1},
             .radius = BorderRadius::all(12),
             .child = Row{.gap = 10,
                          .children = {Icon{.name = "warning_amber", .size = 20, .color = kRed},
                                       Expanded{.child = Text{.text = textOf(count), .style = {.color = _textColor(context.theme())}}},
                                       Button{.key = "accounting-failures-review", .label = "Review",
                                              .variant = ButtonVariant::text, .onPressed = onReview}}}};
}

// The first tab gives "Overview - General ledger health".
std::string _AccountingPageHeader::subtitleOf(const _AccountingTabItem& item) {
  return std::string(item.label) + " - " + item.description;
}

// Only the subtitle follows the selected tab; the title and icon are fixed. The text column is
// expanded, which pushes the refresh button to the far end, and both texts are held to one line so
// that switching tabs does not change the header's height.
Node _AccountingPageHeader::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  return _Panel{
      
      .child = Row{.gap = 14,
                   .children = {Box{.width = 44.0, .height = 44.0, .alignment = alignment::center, .color = kBlue.withOpacity(0.12),
                                    .radius = BorderRadius::all(12), .child = Icon{.name = "menu_book", .size = 24, .color = kBlue}},
                                Expanded{.child = Column{.gap = 2,
                                                         .mainAxisSize = MainAxisSize::min,
                                                         .children = {Text{.text = "General Ledger",
                                                                           .style = {.size = 20, .weight = 800, .color = _textColor(theme)},
                                                                           .maxLines = 1},
                                                                      Text{.key = "accounting-header-subtitle", .text = subtitleOf(tab),
                                                                           .style = {.color = _mutedColor(theme)}, .maxLines = 1}}}},
                                WorkspaceRefreshButton{.key = "accounting-refresh", .icon = "refresh",
                                                       .tooltip = "Refresh ledger data", .onPressed = onRefresh,
                                                       .variant = RefreshButtonVariant::tonal}}}};
}

// Copies the tab table into the strip's own item type, keeping its order so that `selectedIndex`
// and the table agree. The descriptions are passed along but switched off here, as the page header
// shows the selected tab's description.
Node _AccountingTabs::build(BuildContext&) const {
  std::vector<TavrinTabItem> items;
  for (const auto& tab : kAccountingTabs) items.push_back({.label = tab.label, .icon = tab.icon, .description = tab.description});
  return TavrinTabs{.selectedIndex = selectedIndex, .onChanged = onChanged, .items = std::move(items),
                    .framed = false, .showDescriptions = false};
}

// Wraps the tabs in a box of the fixed height kExtent, so the strip takes the same room whichever
// tab is selected. The page's background colour is painted behind them, which keeps content
// underneath from showing between the tabs.
Node _AccountingTabHeaderDelegate::build(BuildContext& context) const {
  return Box{
             .height = kExtent,
             .alignment = alignment::centerLeft,
             .color = context.theme().colors.background,
             .child = _AccountingTabs{.key = "accounting-tabs", .selectedIndex = selectedIndex, .onChanged = onChanged}};
}

Node _WorkflowAction::build(BuildContext&) const {
  return Button{.label = label, .icon = icon, .variant = ButtonVariant::outlined, .onPressed = onPressed};
}

// Each button is wired to its own callback, and the panel keeps no state of the steps. The buttons
// sit in a Wrap, so on a narrow screen they move to a second line and are not squeezed.
Node _AccountingWorkflowPanel::build(BuildContext& context) const {
  const Theme& theme = context.theme();
  return _Panel{
      
      .child = Column{
          .gap = 10,
          .mainAxisSize = MainAxisSize::min,
          .children = {Text{.text = "General ledger workflow", .style = {.size = 16, .weight = 800, .color = _textColor(theme)}},
                       Text{.text = "Maintain the chart of accounts and financial periods, then review posted journals from sales, "
                                    "purchases, expenses, payroll, POS variances, fixed assets, and manual adjustments.",
                            .style = {.color = _mutedColor(theme)}},
                       Wrap{.spacing = 8,
                            .runSpacing = 8,
                            .children = {_WorkflowAction{.key = "accounting-workflow-account", .icon = "account_tree",
                                                         .label = "Add account", .onPressed = onAddAccount},
                                         _WorkflowAction{.key = "accounting-workflow-period", .icon = "event_note",
                                                         .label = "Add period", .onPressed = onAddPeriod},
                                         _WorkflowAction{.key = "accounting-workflow-journal", .icon = "receipt",
                                                         .label = "Create journal", .onPressed = onCreateJournal}}}}}};
}

// ---- charts ----

Node _AccountingChartCard::build(BuildContext& context) const {
  // The chart itself comes in as `body` and is given the fixed height kBodyHeight, because the
  // column around it sizes to its children and sets no height for it. Title and subtitle are cut
  // to one line each, so cards with long and short names come out equally tall.
  const Theme& theme = context.theme();
  return _Panel{
      
      .child = Column{
          .gap = 14,
          .crossAxisAlignment = CrossAxisAlignment::stretch,
          .mainAxisSize = MainAxisSize::min,
          .children = {Row{.gap = 10,
                           .children = {Box{.width = 34.0, .height = 34.0, .alignment = alignment::center,
                                            .color = kBlue.withOpacity(0.12), .radius = BorderRadius::all(10),
                                            .child = Icon{.name = icon, .size = 18, .color = kBlue}},
                                        Expanded{.child = Column{.gap = 2,
                                                                 .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Text{.text = title,
                                                                                   .style = {.size = 15, .weight = 800, .color = _textColor(theme)},
                                                                                   .maxLines = 1, .ellipsis = true},
                                                                              Text{.text = subtitle,
                                                                                   .style = {.size = 12, .color = _mutedColor(theme)},
                                                                                   .maxLines = 1, .ellipsis = true}}}}}},
                       Box{.height = kBodyHeight, .child = body}}}};
}

// The minimum main size keeps a swatch and its label together as one compact item, which
// _legendRow needs in order to place several on a line.
Node _legend(Color color, std::string label) {
  return Row{.gap = 6,
             .mainAxisSize = MainAxisSize::min,
             .children = {Box{.width = 10.0, .height = 10.0, .color = color, .radius = BorderRadius::all(2)},
                          Text{.text = std::move(label), .style = {.size = 11}}}};
}

// The entries are taken by value so that their labels can be moved out in the loop. An empty list
// gives an empty wrap.
Node _legendRow(std::vector<std::pair<Color, std::string>> entries) {
  Nodes swatches;
  for (auto& [color, label] : entries) swatches.push_back(_legend(color, std::move(label)));
  return Wrap{.spacing = 16, .runSpacing = 6, .alignment = WrapAlignment::center, .children = std::move(swatches)};
}

// Pairs money titles on the left axis with one title per category along the bottom. `label` is
// moved into the tick closure, which lives on in the returned titles, so anything it refers to
// must last as long as they do. It is called without a test, so it must be set.
ReportAxisTitles _reportTitles(const Theme& theme, const NiceAxis& axis, int count, std::function<std::string(int)> label) {
  const TextStyle style = theme.text.labelSmall.merge({.size = 9, .color = _mutedColor(theme)});
  accounting_charts::AxisTitles bottom{
      .reservedSize = 30, .interval = 1, .title = [count, label = std::move(label), style](double value) {
        // Both returns of the lambda must have the same type for it to be deduced, which is why
        // the empty result is a typed optional and the other return is wrapped explicitly.
        std::optional<accounting_charts::TickTitle> none;
        const double whole = std::round(value);
        // Only whole positions from 0 to count - 1 get a title. With a count of 3, the values 0, 1
        // and 2 are labelled, while -1, 1.5 and 3 are not. The test comes before the call, so
        // `label` can use its argument as an index into a list of `count` items.
        if (whole != value || whole < 0 || whole >= count) return none;
        return std::optional<accounting_charts::TickTitle>{{.text = label(static_cast<int>(whole)), .style = style}};
      }};
  return ReportAxisTitles{.left = accounting_charts::_moneyTicks(theme, axis), .bottom = std::move(bottom)};
}

}  // namespace accounting
