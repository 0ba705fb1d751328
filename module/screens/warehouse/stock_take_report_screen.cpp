/*
 * Shows a finished or running stock count as a filterable list and lets the user explain a line,
 * apply the stock changes later, or export the report. A provider supplies one JSON answer; build
 * wraps it in page chrome, and body filters its lines and feeds them to a lazy list under a head
 * of figures and filters. Filter choices and busy flags live in the screen, while the head and
 * line pieces are plain values that report back through callbacks. Writes go through the warehouse
 * repository and then invalidate providers, so new figures come from a fresh read and not from
 * local edits.
 */
#include "screens/warehouse/stock_take_report_screen.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "async/worker.hpp"
#include "core/components/filtered_list.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "data/services/native/printing.hpp"
#include "data/services/write_outcome.hpp"
#include "docs/page_format.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "providers/stock_take_reports_provider.hpp"
#include "providers/stock_takes_provider.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/record_screen.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/stock_figures_refresh.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "screens/warehouse/stock_take_counting.hpp"
#include "screens/warehouse/stock_take_report_documents.hpp"
#include "screens/shared/report_export.hpp"
#include "ui/controls.hpp"
#include "ui/focus.hpp"
#include "ui/layout.hpp"
#include "ui/lists.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/pickers.hpp"
#include "ui/popup_hold.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace {

using json = nlohmann::json;
using namespace ui;

// A namespace-scope object, so it is constructed during static initialisation and not by a call
// from this code. The string stockTakeId is paired here with the props field that build, openLine
// and adjust read the id from, so the key and the field have to change together.
const ScreenRegistration<StockTakeReportScreen> kStockTakeReportScreen{
    ScreenModule::stockTakes, recordScreen<StockTakeReportScreen>("stockTakeId", &StockTakeReportProps::stockTakeId)};

using tones::kDeepRed;
using tones::kDeepGreen;
using tones::kDeepBlue;
using tones::kDeepAmber;

// The type test has to come first, because get<bool> on a JSON value of another type throws. A
// null, the number 1 and the text "true" therefore count as false, and flags such as can_adjust or
// adjusted need a real JSON true.
bool stockTakeReportScreenIsTrue(const json& value) { return value.is_boolean() && value.get<bool>(); }

// Applied to the failures of the two writes, saving a note and adjusting stock. A failed export
// skips it and puts its own "Could not export: " in front of the text.
std::string withoutFirstException(std::string text) {
  return withoutExceptionPrefix(std::move(text));
}

// A line that matched, or one whose kind is missing or unknown, falls through to the normal text
// colour. Red and green are thus kept for lines that really differ.
Color kindColor(BuildContext& context, const json& line) {
  const std::string kind = reportText(reportField(line, "kind"));
  if (kind == "short") return kDeepRed;
  if (kind == "over") return kDeepGreen;
  return context.theme().colors.onSurface;
}

// The star marks a line whose stock moved while it was being counted, so 12 is shown as "12 *".
// The table row and the card both use this; the line dialog shows the bare figure and explains the
// movement in a sentence instead.
std::string afterText(const json& line) {
  std::string text = reportOrDash(reportField(line, "after"));
  if (stockTakeReportScreenIsTrue(reportField(line, "moved_during_count"))) text += " *";
  return text;
}


// ---- the pieces of the view ----

struct ReportNotice {
  std::string text;
  Node build(BuildContext& context) const {
    return Box{.padding = EdgeInsets::all(12), .color = kDeepAmber.withOpacity(context.theme().isDark() ? 0.2 : 0.1),
               .border = {.color = kDeepAmber.withOpacity(0.45), .width = 1}, .radius = BorderRadius::all(10),
               .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {Icon{.name = "info_outline", .color = kDeepAmber}, Expanded{.child = Text{.text = text}}}}};
  }
};

// Shown while the count's differences have not been applied to stock. It decides nothing itself:
// pending comes from reportPending, which gives an empty object when the answer has none, and in
// that case can_adjust reads as false and the text stands without a button.
struct AdjustLater {
  json pending;
  // A copy of the screen's adjusting_ flag, taken when the head was built. It disables the button
  // and shows it as loading while the write runs.
  bool adjusting = false;
  std::function<void()> onAdjust;
  Node build(BuildContext& context) const {
    std::string text = "Stock was not adjusted when this count was completed, so it still shows what the system expected.";
    const bool canAdjust = stockTakeReportScreenIsTrue(reportField(pending, "can_adjust"));
    const std::string reason = reportText(reportField(pending, "reason"));
    // The reason is added just when adjusting is refused, since it explains the absent button. If
    // adjusting is allowed, a reason in the answer is left unshown.
    if (!canAdjust && !reason.empty()) text += " " + reason;
    Nodes parts{Box{.maxWidth = 560, .child = Text{.key = "stock-take-report-adjust-text", .text = text}}};
    if (canAdjust) {
      parts.push_back(Button{.key = "stock-take-report-adjust", .label = "Adjust stock now", .icon = "inventory",
                             .onPressed = onAdjust, .enabled = !adjusting, .loading = adjusting});
    }
    return Box{.key = "stock-take-report-adjust-later", .padding = EdgeInsets::all(12),
               .color = kDeepAmber.withOpacity(context.theme().isDark() ? 0.2 : 0.1),
               .border = {.color = kDeepAmber.withOpacity(0.45), .width = 1}, .radius = BorderRadius::all(10),
               .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                            .children = {Icon{.name = "info_outline", .color = kDeepAmber},
                                         Expanded{.child = Wrap{.spacing = 12, .runSpacing = 8, .alignment = WrapAlignment::spaceBetween,
                                                                .crossAxisAlignment = CrossAxisAlignment::center, .children = std::move(parts)}}}}};
  }
};

// The scrolling head above the lines, rebuilt from copies whenever the screen's state changes. It
// receives the unfiltered lines on purpose: the "All" chip and the category choices are derived
// from them, and would shrink with each filter if the filtered list were passed instead.
struct ReportHead {
  json answer;
  std::vector<json> lines;
  std::string kind;
  std::optional<std::string> category;
  std::string sort;
  bool adjusting = false;
  // Borrowed from the screen, which owns the controller, so the typed text outlives the many
  // short-lived copies of this struct. The screen must outlive whatever field is built with it.
  TextController* search = nullptr;
  std::function<void(std::string)> onSearch, onKind, onSort;
  std::function<void(std::optional<std::string>)> onCategory;
  std::function<void()> onAdjust;

  Node build(BuildContext& context) const {
    const auto& colors = context.theme().colors;
    // Kept as a named local because shortCount and overCount below are held by reference and may
    // point into it.
    const json summary = reportSummary(answer);
    std::vector<std::string> parts{reportText(reportField(answer, "warehouse_name")), reportText(reportField(answer, "take_type_display"))};
    if (const std::string c = reportText(reportField(answer, "category_name")); !c.empty()) parts.push_back(c);
    parts.push_back(reportText(reportField(answer, "status_display")));
    if (!reportField(answer, "completed_at").is_null()) parts.push_back(reportDay(reportField(answer, "completed_at")));
    if (const std::string by = reportText(reportField(answer, "approved_by")); !by.empty()) parts.push_back("approved by " + by);
    std::string subline;
    // Empty parts are skipped at the join and not where they are collected, so a missing field
    // leaves no doubled separator. For example "Main", "" and "Completed" become "Main ·
    // Completed".
    for (const auto& part : parts) {
      if (part.empty()) continue;
      subline += (subline.empty() ? "" : " · ") + part;
    }
    const auto count = [&summary](const char* key) { return reportCount(reportField(summary, key)); };
    // Strictly below zero, so a net value of exactly 0 keeps the blue tone and the neutral caption
    // "Overall".
    const bool loss = reportNumber(reportField(summary, "net_value")) < 0;
    std::string accuracy = reportText(reportField(summary, "accuracy_percent"));
    if (accuracy.empty()) accuracy = "-";

    // The signs of the first two cards are put on by hand, which means shortage_value and
    // surplus_value are expected as plain amounts without a sign of their own. The net difference
    // can go either way, so its sign is left to reportSigned.
    Nodes rows{Text{.key = "stock-take-report-subline", .text = subline, .style = {.color = colors.onSurfaceVariant}},
               TavrinStatsGrid{.key = "stock-take-report-figures",
                               .cards = {{.label = "Shortages", .value = "-" + reportMoney(reportField(summary, "shortage_value")),
                                          .icon = "trending_down", .color = kDeepRed, .caption = countText(count("short"), "product") + " short"},
                                         {.label = "Surpluses", .value = "+" + reportMoney(reportField(summary, "surplus_value")),
                                          .icon = "trending_up", .color = kDeepGreen, .caption = countText(count("over"), "product") + " over"},
                                         {.label = "Net difference", .value = reportSigned(reportField(summary, "net_value"), true),
                                          .icon = "balance", .color = loss ? kDeepRed : kDeepBlue,
                                          .caption = loss ? "Stock lost overall" : "Overall"},
                                         {.label = "Accuracy", .value = accuracy + "%", .icon = "verified", .color = kDeepBlue,
                                          .caption = std::to_string(count("matched")) + " of " + std::to_string(count("counted")) + " matched"}},
                               .wideColumns = 4,
                               .mediumColumns = 4},
               Text{.key = "stock-take-report-values",
                    .text = "Stock value before: " + reportMoney(reportField(summary, "value_before")) +
                            "   After: " + reportMoney(reportField(summary, "value_after")),
                    .style = {.weight = 700}}};
    const json& shortCount = reportField(summary, "short");
    const json& overCount = reportField(summary, "over");
    // A count that is absent or not a number is treated as a difference. The notice about
    // unadjusted stock is therefore hidden only when both counts are known to be 0, or when
    // adjusted is true, and an incomplete summary leaves it visible.
    const bool anyDifference = !shortCount.is_number() || shortCount.get<double>() != 0 || !overCount.is_number() || overCount.get<double>() != 0;
    if (!stockTakeReportScreenIsTrue(reportField(answer, "adjusted")) && anyDifference) {
      rows.push_back(AdjustLater{.pending = reportPending(answer), .adjusting = adjusting, .onAdjust = onAdjust});
    }
    // Read once and used twice: at 1 or more it brings up the notice here and the "Moved during
    // count" chip further down, so the two appear together.
    const long long moved = count("moved_during_count");
    if (moved >= 1) {
      rows.push_back(ReportNotice{countText(static_cast<double>(moved), "line") +
                                  " moved during the count: something was sold or received, so stock after differs from what was counted."});
    }
    if (stockTakeReportScreenIsTrue(reportField(summary, "cost_estimated"))) {
      rows.push_back(ReportNotice{"This count finished before costs were kept with it, so some values use the cost today."});
    }
    if (const std::string notes = reportText(reportField(answer, "notes")); !notes.empty()) rows.push_back(Text{.text = "Notes: " + notes});
    rows.push_back(TextField{.key = "stock-take-report-search", .controller = search, .hint = "Find by product, SKU, who counted or note",
                             .prefixIcon = "search", .clearButton = true, .onChanged = onSearch});

    // The key is what filterReportLines receives as its kind, so a new chip needs a kind that
    // function understands. The pointers refer to string literals and need no owner.
    struct Chip {
      const char* key;
      const char* label;
      long long count;
    };
    // Apart from "All", the numbers come from the summary and describe the whole count, so they
    // stay put while the user searches or picks a category. With 3 short and 2 over, "Differences"
    // shows 5. A moved line is also counted under its own kind, so the chips are not meant to add
    // up to "All".
    std::vector<Chip> chips{{"differences", "Differences", count("short") + count("over")},
                            {"short", "Short", count("short")},
                            {"over", "Over", count("over")},
                            {"matched", "Matched", count("matched")}};
    if (moved >= 1) chips.push_back({"moved", "Moved during count", moved});
    chips.push_back({"all", "All", static_cast<long long>(lines.size())});
    Nodes chipNodes;
    for (const auto& chip : chips) {
      const std::string key = chip.key;
      // The callback and the key are copied into the closure instead of capturing this, because
      // this head is a temporary value and may be gone by the time the chip is tapped. The sort
      // dropdown below copies onSort for the same reason.
      chipNodes.push_back(TavrinSelectableFilterChip{.key = "stock-take-report-kind-" + key,
                                                     .label = std::string(chip.label) + " " + std::to_string(chip.count),
                                                     .selected = kind == key, .onSelected = [onKind = onKind, key] { onKind(key); }});
    }
    rows.push_back(TavrinHorizontalScroller{.key = "stock-take-report-kinds", .children = std::move(chipNodes)});

    // The set drops duplicates and puts the names in order, so the dropdown does not depend on how
    // the lines are sorted. Lines without a category add no choice.
    std::set<std::string> categories;
    for (const auto& line : lines) {
      if (const std::string c = reportText(reportField(line, "category")); !c.empty()) categories.insert(c);
    }
    Nodes choices;
    // With one category or none the dropdown is left out. The "All categories" entry carries no
    // value, which filterReportLines takes as no category filter, so it cannot be confused with a
    // category that has that name.
    if (categories.size() >= 2) {
      std::vector<DropdownOption> options{{.value = std::nullopt, .label = "All categories"}};
      for (const auto& c : categories) options.push_back({.value = c, .label = c});
      choices.push_back(SizedBox{.width = 220,
                                 .child = Dropdown{.key = "stock-take-report-category", .value = category, .options = std::move(options),
                                                   .onChanged = onCategory, .hint = "All categories"}});
    }
    choices.push_back(SizedBox{.width = 220,
                               .child = Dropdown{.key = "stock-take-report-sort", .value = sort,
                                                 .options = {{.value = "value", .label = "Biggest value first"},
                                                             {.value = "quantity", .label = "Biggest quantity first"},
                                                             {.value = "name", .label = "By name"}},
                                                 .onChanged = [onSort = onSort](const std::optional<std::string>& value) {
                                                   onSort(value.value_or("value"));
                                                 }}});
    rows.push_back(Wrap{.spacing = 12, .runSpacing = 8, .children = std::move(choices)});
    return Box{.key = "stock-take-report-head", .padding = EdgeInsets::only(16, 12, 16, 8),
               .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = std::move(rows)}};
  }
};

// Width shares of the table columns, in the order of the titles in ReportTableHeader. They add up
// to 14, so the product column gets 4/14 of the width left after the gaps. Adding or moving a
// column means changing this array, the titles and the cells in tableRow together.
constexpr int kShares[] = {4, 2, 1, 1, 1, 1, 2, 2};

// Header and rows both go through here, which is what keeps their columns aligned. The cell index
// is used directly on kShares, so callers must pass no more than eight cells.
Node tableCells(Nodes cells) {
  Nodes row;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Column 7 is the note, which starts at the left, right after the right-aligned value. The
    // spacer keeps the two from running together; it has the normal row gap of 8 on each side, so
    // 8 + 12 + 8 = 28 separates them.
    if (i == 7) row.push_back(SizedBox{.width = 12});
    row.push_back(Expanded{.flex = kShares[i], .child = std::move(cells[i])});
  }
  return Row{.gap = 8, .children = std::move(row)};
}

// Limited to one line, so that a long figure cannot make its row taller than its neighbours, and
// aligned to the right so that figures in a column can be compared by their ends.
Node endText(std::string text, TextStyle style = {}) {
  return Align{.alignment = alignment::centerRight, .child = Text{.text = std::move(text), .style = style, .maxLines = 1}};
}

struct ReportTableHeader {
  Node build(BuildContext& context) const {
    const auto& colors = context.theme().colors;
    const TextStyle style{.size = 11, .weight = 800, .color = colors.onSurfaceVariant};
    Nodes cells;
    const char* titles[] = {"Product", "Category", "Before", "Counted", "Difference", "After", "Value", "Note"};
    for (int i = 0; i < 8; ++i) {
      // Columns 2 to 6, Before through Value, hold figures and have to match the cells that
      // tableRow builds with endText. The rest are text and start at the left.
      const bool end = i >= 2 && i <= 6;
      cells.push_back(end ? endText(titles[i], style) : Node(Text{.text = titles[i], .style = style}));
    }
    // The side margin of 16 and side padding of 12 are repeated in tableRow. If one of them
    // changes alone, the titles no longer stand above their figures.
    return Box{.key = "stock-take-report-table-header", .padding = EdgeInsets::symmetric(12, 10), .margin = EdgeInsets::symmetric(16, 0),
               .color = colors.primary.withOpacity(0.08), .radius = BorderRadius::top(10), .child = tableCells(std::move(cells))};
  }
};

// One line of a finished count: a row of the table on wide content, else a card. Both show the line in the
// tone of its difference and open it when tapped.
struct ReportLine {
  json line;
  std::function<void()> onTap;
  // Set by the list from the width it is given, so one line can change between row and card when
  // the window is resized.
  bool wide = false;
  Node build(BuildContext& context) const {
    const auto& colors = context.theme().colors;
    const Color tone = kindColor(context, line);
    const std::string product = reportProduct(line);
    return wide ? tableRow(colors, tone, product) : card(colors, tone, product);
  }

 private:
  // The cells must keep the order of the header titles, since each one is placed by position
  // alone. Missing text leaves an empty cell here, because dropping the cell would shift the ones
  // after it into the wrong columns.
  Node tableRow(const ColorScheme& colors, Color tone, const std::string& product) const {
    Nodes cells{Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                       .children = {Text{.text = product, .style = {.weight = 700}, .maxLines = 1},
                                    Text{.text = reportText(reportField(line, "sku")), .style = {.size = 11, .color = colors.onSurfaceVariant},
                                         .maxLines = 1}}},
                Text{.text = reportText(reportField(line, "category")), .maxLines = 1},
                endText(reportOrDash(reportField(line, "system"))),
                endText(reportOrDash(reportField(line, "counted"))),
                endText(reportSigned(reportField(line, "variance")), {.weight = 700, .color = tone}),
                endText(afterText(line)),
                endText(reportSigned(reportField(line, "variance_value"), true), {.weight = 700, .color = tone}),
                Text{.text = reportText(reportField(line, "notes")), .style = {.size = 11, .color = colors.onSurfaceVariant}, .maxLines = 1}};
    return Box{.margin = EdgeInsets::symmetric(16, 0),
               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                               .children = {Tappable{.key = "stock-take-report-line-" + reportText(reportField(line, "id")), .onTap = onTap,
                                                     .label = product, .radius = BorderRadius::all(0),
                                                     .child = Box{.padding = EdgeInsets::symmetric(12, 8), .child = tableCells(std::move(cells))}},
                                            Divider{.space = 1}}}};
  }

  // Unlike the table, a card has no columns to hold in place, so an absent SKU or note takes no
  // room at all. The value of the difference moves up beside the product name, and the other
  // figures carry labels because there is no header above them.
  Node card(const ColorScheme& colors, Color tone, const std::string& product) const {
    // Without a colour the figure keeps the default text colour. Just the difference is given the
    // line's tone, so it stands out among the four.
    auto figure = [&colors](const char* label, std::string value, std::optional<Color> color = std::nullopt) -> Node {
      return Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                      .children = {Text{.text = label, .style = {.size = 11, .color = colors.onSurfaceVariant}},
                                                   Text{.text = std::move(value), .style = {.weight = 700, .color = color}, .maxLines = 1}}}};
    };
    Nodes rows{Row{.gap = 8,
                   .children = {Expanded{.child = Text{.text = product, .style = {.weight = 700}, .maxLines = 2}},
                                Text{.text = reportSigned(reportField(line, "variance_value"), true), .style = {.weight = 700, .color = tone}}}}};
    if (const std::string sku = reportText(reportField(line, "sku")); !sku.empty()) {
      rows.push_back(Text{.text = sku, .style = {.size = 11, .color = colors.onSurfaceVariant}});
    }
    rows.push_back(Row{.gap = 8,
                       .children = {figure("Before", reportOrDash(reportField(line, "system"))),
                                    figure("Counted", reportOrDash(reportField(line, "counted"))),
                                    figure("Difference", reportSigned(reportField(line, "variance")), tone), figure("After", afterText(line))}});
    if (const std::string notes = reportText(reportField(line, "notes")); !notes.empty()) {
      rows.push_back(Text{.text = notes, .style = {.size = 11, .color = colors.onSurfaceVariant}});
    }
    return Box{.margin = EdgeInsets::only(16, 0, 16, 8),
               .child = Tappable{.key = "stock-take-report-line-" + reportText(reportField(line, "id")), .onTap = onTap, .label = product,
                                 .radius = BorderRadius::all(12),
                                 .child = Box{.padding = EdgeInsets::all(12), .color = colors.surface,
                                              .border = {.color = colors.outline.withOpacity(0.4), .width = 1}, .radius = BorderRadius::all(12),
                                              .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                              .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}}};
  }
};

// What the dialog needs to work on its own: a copy of the line, so a reload of the report
// underneath does not change what is being read, and a shared hold on the repository, so it stays
// alive while a save is running.
struct LineDialogProps {
  std::int64_t stockTakeId = 0;
  json line;
  std::shared_ptr<WarehouseRepository> repository;
};

// Closes with true once a note was saved.
class ReportLineDialog final : public StatefulViewOf<LineDialogProps> {
 public:
  // The field is filled here and not in build, since build runs again on each state change, for
  // example when saving starts, and would overwrite what the user has typed.
  void initState() override { notes_.setText(reportText(reportField(props().line, "notes"))); }

  Node build(BuildContext& context) override {
    const auto& colors = context.theme().colors;
    const json& line = props().line;
    Nodes rows;
    // Appends one label and value pair to rows. Callers below leave out SKU, location and who
    // counted when they are empty, whereas the count figures are always listed so that a missing
    // one is visible.
    auto row = [&rows, &colors](const char* label, std::string value) {
      rows.push_back(Row{.gap = 12,
                         .children = {Expanded{.child = Text{.text = label, .style = {.color = colors.onSurfaceVariant}}},
                                      Flexible{.child = Text{.text = std::move(value), .style = {.weight = 700}, .align = TextAlign::end}}}});
    };
    if (const std::string sku = reportText(reportField(line, "sku")); !sku.empty()) row("SKU", sku);
    if (const std::string location = reportText(reportField(line, "location")); !location.empty()) row("Location", location);
    row("System expected", reportOrDash(reportField(line, "system")));
    row("Counted", reportOrDash(reportField(line, "counted")));
    row("Difference", reportSigned(reportField(line, "variance")));
    row("Stock after", reportOrDash(reportField(line, "after")));
    row("Cost of each", reportMoney(reportField(line, "unit_cost")));
    row("Value of the difference", reportSigned(reportField(line, "variance_value"), true));
    if (const std::string by = reportText(reportField(line, "counted_by")); !by.empty()) row("Counted by", by);
    if (!reportField(line, "counted_at").is_null()) row("Counted at", reportDay(reportField(line, "counted_at")));
    // The date is looked up just when adjusted is true. Otherwise the row says "No", whatever
    // adjusted_at holds.
    row("Stock adjusted", stockTakeReportScreenIsTrue(reportField(line, "adjusted")) ? reportDay(reportField(line, "adjusted_at")) : std::string("No"));
    if (stockTakeReportScreenIsTrue(reportField(line, "moved_during_count"))) {
      rows.push_back(Text{.text = "Something was sold or received during the count, so stock after differs from what was counted.",
                          .style = {.color = kDeepAmber}});
    }
    rows.push_back(TextField{.key = "stock-take-report-note", .controller = &notes_, .label = "Why is it different?",
                             .hint = "e.g. Damaged in the store, found in the back room", .helper = "A note only: stock does not change.",
                             .enabled = !saving_, .multiline = true, .minLines = 3, .maxLines = 3, .action = TextInputAction::newline});
    return AlertDialog{.key = "stock-take-report-line-dialog",
                       .title = reportProduct(line),
                       .content = SizedBox{.width = 460,
                                           .child = Scroll{.child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                           .mainAxisSize = MainAxisSize::min, .children = std::move(rows)}}},
                       .actions = {Button{.key = "stock-take-report-note-close", .label = "Close", .variant = ButtonVariant::text,
                                          .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                                   Button{.key = "stock-take-report-note-save", .label = saving_ ? "Saving..." : "Save note",
                                          .onPressed = [this] { spawnFor(*this, save(), "stock take note"); }, .enabled = !saving_}}};
  }

 private:
  // Sends the note and closes the dialog with true, the value openLine waits for before it reads
  // the report again. On failure the dialog stays open with the typed text in place, so the user
  // can try again.
  async::Task<void> save() {
    // A named local, so it lives in the coroutine frame until save ends, across the await as well.
    // As an unnamed temporary it would be destroyed at the end of this statement.
    const ui::PopupHold heldOpen(context());
    // Stops a second tap that arrives before the disabled buttons have been drawn. From here to
    // the flag being set there is no await, so two saves cannot both get past it.
    if (saving_) co_return;
    const auto alive = lifetime();
    // Taken before the await, while the context is known to be valid. The ids are read ahead of it
    // too, so nothing is fetched from the view until the lifetime check has passed.
    PopupHandle popup = popupOf(context());
    setState([&] { saving_ = true; });
    auto repository = props().repository;
    const std::int64_t takeId = props().stockTakeId;
    const std::int64_t lineId = reportCount(reportField(props().line, "id"));
    // Trimmed before sending, so a note of nothing but spaces goes out as empty text. Empty text
    // is not refused here, which lets a user send a note they have cleared.
    std::string note = trimText(notes_.text());
    std::optional<std::string> failure;
    try {
      co_await repository->explainStockTakeLine(takeId, lineId, std::move(note));
    } catch (const std::exception& error) {
      failure = withoutFirstException(failureText(error, FailedWork::write));
    }
    // The dialog may have been destroyed during the write, and from here on its members would be
    // touched. The failure is kept in a local for this reason: the catch block itself uses nothing
    // of the view.
    if (!alive.alive()) co_return;
    if (!failure) {
      // On success saving_ stays true, so the buttons remain disabled while the dialog goes away.
      // The result must be a bool, as openLine asks for one.
      popup.close(std::any(true));
      co_return;
    }
    setState([&] { saving_ = false; });
    AppSnackBar::showError(context(), *failure);
  }

  TextController notes_;
  bool saving_ = false;
};

// Accepts the id as a JSON integer or as text that is a whole number. The end pointer has to reach
// the end of the text: "42" gives 42, while "42a" stops early and gives nothing, as do empty text
// and a number too large for 64 bits.
std::optional<std::int64_t> warehouseIdOf(const json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  const std::string text = reportText(value);
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

// Without a warehouse id the views of that one warehouse cannot be addressed and are left alone,
// but the general refresh after a stock write still runs.
void invalidateStockViews(state::Container& container, std::optional<std::int64_t> warehouse) {
  if (warehouse) container.invalidate(warehouseStockItemsProvider(*warehouse));
  stockWriteDone(container, StockMovedIn::device);
}

// Renews the stored stock lines of one warehouse and then makes the views read them. The order
// matters: views invalidated before the refresh had finished could read the old lines again. The
// container is passed as a plain pointer, so it has to outlive this task; the repository is held
// by shared ownership.
async::Task<void> rereadWarehouseStock(std::shared_ptr<WarehouseRepository> repository, state::Container* container, std::int64_t warehouse,
                                       std::int64_t epoch) {
  co_await repository->refreshWarehouseStockCache(warehouse);
  // Another business meanwhile: its views are its own.
  if (container->read(tenantEpochProvider) != epoch) co_return;
  invalidateStockViews(*container, warehouse);
}

}  // namespace

// ---- shared readers ----

json reportPending(const json& answer) {
  // Gives back a copy, and an empty object in place of null, text or a list. Callers can therefore
  // look up fields without testing first, and the result does not depend on how long answer lives.
  const json& pending = reportField(answer, "pending");
  return pending.is_object() ? pending : json::object();
}

// Narrows by kind, then category, then search, and sorts what is left. The result holds copies, so
// the given lines keep their content and order and can still feed the head's choices.
std::vector<json> filterReportLines(const std::vector<json>& lines, const std::optional<std::string>& category, const std::string& kind,
                                    const std::string& search, const std::string& sort) {
  std::vector<json> kept;
  for (const auto& line : lines) {
    const std::string lineKind = reportText(reportField(line, "kind"));
    // The kinds "all", "differences" and "moved" are groups; any other value has to equal the
    // line's own kind. Movement is separate from the result: a matched line that moved passes for
    // "matched", "moved" and "all", but not for "differences".
    bool passes = kind == "all" || (kind == "differences" && (lineKind == "short" || lineKind == "over")) ||
                  (kind == "moved" && stockTakeReportScreenIsTrue(reportField(line, "moved_during_count"))) ||
                  (kind != "differences" && kind != "moved" && lineKind == kind);
    if (!passes) continue;
    // The comparison is exact, so lines without a category disappear as soon as one is chosen.
    if (category && reportText(reportField(line, "category")) != *category) continue;
    ListSearchValues values;
    // These are the fields a search can find, including the location and the category, which the
    // field's hint does not mention. Null fields are skipped so that they add no text to match
    // against.
    for (const char* key : {"name", "sku", "variant", "category", "location", "counted_by", "notes"}) {
      const json& value = reportField(line, key);
      if (!value.is_null()) values.emplace_back(reportText(value));
    }
    if (!listMatches(search, values)) continue;
    kept.push_back(line);
  }
  // Any sort key other than "name" and "quantity", including the default "value", leaves the lines
  // in the order they arrived, so "Biggest value first" rests on the order of the answer. Both
  // sorts are stable, so ties keep that order too.
  if (sort == "name") {
    std::stable_sort(kept.begin(), kept.end(), [](const json& a, const json& b) {
      return reportText(reportField(a, "name")) < reportText(reportField(b, "name"));
    });
  } else if (sort == "quantity") {
    // Size counts and direction does not: variances of 3, -5 and 4 come out as -5, 4, 3. A
    // shortage of 4 and a surplus of 4 are equal here and keep their given order.
    std::stable_sort(kept.begin(), kept.end(), [](const json& a, const json& b) {
      return std::fabs(reportNumber(reportField(a, "variance"))) > std::fabs(reportNumber(reportField(b, "variance")));
    });
  }
  return kept;
}

// Makes stock views read again at once, and after an adjustment also fetches the warehouse's lines
// in the background. The caller does not wait for that fetch, and the views are invalidated a
// second time when it is done.
void refreshStockAfterCount(state::Container& container, const json& warehouse, bool adjusted) {
  const std::optional<std::int64_t> id = warehouseIdOf(warehouse);
  invalidateStockViews(container, id);
  // The device keeps the stock it had before the count until the warehouse's lines are read again.
  if (adjusted && id) {
    // The epoch is read now and handed over, so the background task can compare it with the value
    // after its fetch and notice a change of business. Reading it inside the task after the wait
    // would compare the new value with itself.
    async::spawn(rereadWarehouseStock(container.read(warehouseRepositoryProvider), &container, *id, container.read(tenantEpochProvider)),
                 "warehouse stock after a count");
  }
}

// ---- the screen ----

async::Task<void> StockTakeReportScreen::openLine(json line) {
  const auto alive = lifetime();
  LineDialogProps dialogProps{.stockTakeId = props().stockTakeId, .line = std::move(line), .repository = read(warehouseRepositoryProvider)};
  OverlayBuilder builder = [dialogProps](BuildContext&) -> Node { return view<ReportLineDialog>(dialogProps); };
  ResponsiveDialogOptions options{.desktopMaxWidth = 500};
  const std::optional<bool> saved = co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
  // Closing without saving gives no value or false and leaves the report as it is. Only a saved
  // note causes the report to be read again, which brings the new note into the list.
  if (!alive.alive() || !saved.value_or(false)) co_return;
  invalidate(stockTakeReportProvider(props().stockTakeId));
}

// Asks for confirmation with the expected effects, applies the differences on the server, then
// refreshes the stock and the report. The figures in the question come from the answer on screen;
// the write sends just the count's id, so they inform the user and do not determine what is
// applied.
async::Task<void> StockTakeReportScreen::adjust(json answer) {
  if (adjusting_) co_return;
  const json pending = reportPending(answer);
  const long long shortCount = reportCount(reportField(pending, "short"));
  const long long overCount = reportCount(reportField(pending, "over"));
  const long long reduced = reportCount(reportField(pending, "reduced"));
  const long long superseded = reportCount(reportField(pending, "superseded"));
  std::vector<std::string> lines{"Stock in " + reportText(reportField(answer, "warehouse_name")) + " changes by what this count found:"};
  // Effects with a count of 0 get no sentence. The verb follows the number: 1 takes "goes down", 3
  // takes "go down".
  if (shortCount >= 1) lines.push_back("• " + countText(static_cast<double>(shortCount), "product") + (shortCount == 1 ? " goes down" : " go down"));
  if (overCount >= 1) lines.push_back("• " + countText(static_cast<double>(overCount), "product") + (overCount == 1 ? " goes up" : " go up"));
  lines.push_back("Sales and receipts since the count are kept: only the difference is applied.");
  if (reduced >= 1) lines.push_back("\n" + countText(static_cast<double>(reduced), "product") + " sold more since than is left, so only what is left comes off.");
  if (superseded >= 1) lines.push_back("\n" + countText(static_cast<double>(superseded), "product") + " counted again later " + (superseded == 1 ? "stays" : "stay") + " as that newer count set them.");
  // Captures the finished sentences by value, since the dialog may build them more than once. The
  // popup handle comes from the dialog's own context, so the buttons close this dialog and not
  // something around the screen.
  OverlayBuilder builder = [lines](BuildContext& inside) -> Node {
    const PopupHandle dialog = popupOf(inside);
    Nodes texts;
    for (const auto& line : lines) texts.push_back(Text{.text = line});
    return AlertDialog{.key = "stock-take-report-adjust-dialog",
                       .title = "Adjust stock now?",
                       .content = SizedBox{.width = 440,
                                           .child = Scroll{.child = Column{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(texts)}}},
                       .actions = {Button{.key = "stock-take-report-adjust-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                          .onPressed = [dialog] { dialog.close(std::any(false)); }},
                                   Button{.key = "stock-take-report-adjust-confirm", .label = "Adjust stock",
                                          .onPressed = [dialog] { dialog.close(std::any(true)); }}}};
  };
  const auto alive = lifetime();
  ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  const std::optional<bool> yes = co_await showResponsiveDialog<bool>(context(), options, std::move(builder));
  // Dismissing the dialog without a choice gives no value and counts as a refusal, just like
  // Cancel. The lifetime check comes first, as the screen may have closed while the question was
  // open.
  if (!alive.alive() || !yes.value_or(false)) co_return;
  setState([&] { adjusting_ = true; });
  // Fetched before the write, because the screen may be gone when it ends and the stock still has
  // to be refreshed then. The container, the repository and the id are all that this later work
  // needs from the screen.
  state::Container* providers = &container();
  std::shared_ptr<WarehouseRepository> repository = read(warehouseRepositoryProvider);
  const std::int64_t id = props().stockTakeId;
  std::optional<std::string> failure;
  bool stale = false;
  try {
    co_await repository->applyStockTakeAdjustments(id);
  } catch (const std::exception& error) {
    failure = withoutFirstException(failureText(error, FailedWork::write));
    // Has to be asked inside the catch block: after it, std::current_exception no longer returns
    // this error. The answer separates a plain refusal from a failure that may have left the
    // server changed.
    stale = failureLeavesPageStale(std::current_exception());
  }
  // Adjusted, or perhaps adjusted with its answer lost: the report and the stock are read again, so that
  // the report offers adjusting only while the server has not adjusted.
  if (!failure || stale) {
    // Runs even if the screen was closed during the write, since other views show the same stock.
    // It passes true in the uncertain case as well, so the warehouse's lines are fetched again
    // whenever they might have changed.
    refreshStockAfterCount(*providers, reportField(answer, "warehouse"), true);
    if (alive.alive()) invalidate(stockTakeReportProvider(id));
  }
  if (!alive.alive()) co_return;
  setState([&] { adjusting_ = false; });
  if (failure) {
    AppSnackBar::showError(context(), *failure);
    co_return;
  }
  AppSnackBar::showSuccess(context(), "Stock adjusted");
}

// Builds one file from the answer on screen and saves or prints it. Choices are "pdf_differences",
// "pdf_all", "print" and "excel"; an unknown one would end up in the last branch and be saved as a
// PDF.
async::Task<void> StockTakeReportScreen::exportReport(json answer, std::string choice) {
  if (exporting_) co_return;
  const auto alive = lifetime();
  // Captured before the first await, so that it describes the business the export was started for.
  // builtUnderScope needs it to tell whether that business is still the current one when the bytes
  // are ready.
  const BusinessScope scope = BusinessScope::capture();
  setState([&] { exporting_ = true; });
  const std::string base = "stock-take-" + reportText(reportField(answer, "take_number"));
  std::string business = currentBusinessName(container());
  auto worker = std::make_shared<async::Worker>("stock take report");
  std::optional<std::string> failure;
  try {
    // True for "pdf_all" alone. "print" and "pdf_differences" both pass true as the builder's last
    // argument, so printing gives the same document as the differences PDF. The Excel builder
    // takes just the answer and is not affected.
    const bool everyLine = choice == "pdf_all";
    // Copies what it needs and does not capture this, so the build run by the worker never touches
    // the screen, which may close in the meantime.
    auto build = [answer, business, everyLine, excel = choice == "excel"] {
      return excel ? buildStockTakeReportExcel(answer) : buildStockTakeReportPdf(answer, business, !everyLine);
    };
    async::Task<std::string> building = worker->run(std::move(build));
    std::optional<std::string> bytes = co_await reports::builtUnderScope(scope, std::move(building));
    if (!bytes) {
      // Built for a business left meanwhile: nothing is offered.
    } else if (choice == "excel") {
      std::string name = FileSaveHelper::safeFileName(base + ".xlsx");
      co_await FileSaveHelper::saveExcel(std::move(*bytes), std::move(name));
    } else if (choice == "print") {
      const docs::PageFormat landscape = docs::PageFormat::a4Landscape();
      co_await Printing::printPdf(std::move(*bytes), base, landscape);
    } else {
      std::string name = FileSaveHelper::safeFileName(base + ".pdf");
      co_await FileSaveHelper::savePdf(std::move(*bytes), std::move(name));
    }
  } catch (const std::exception& error) {
    failure = failureText(error);
  }
  if (!alive.alive()) co_return;
  // Reached after success, failure and a dropped result alike, so the progress ring always gives
  // way to the export menu again while the screen is alive.
  setState([&] { exporting_ = false; });
  if (failure) AppSnackBar::showError(context(), "Could not export: " + *failure);
}

// Derives the visible lines anew on each build from the answer and the screen's filter fields, so
// there is no second list to keep in step. The callbacks change those fields inside setState,
// which leads back here.
Node StockTakeReportScreen::body(BuildContext&, const json& answer) {
  const std::vector<json> lines = reportRows(answer, "lines");
  std::vector<json> shown = filterReportLines(lines, category, kindFilter, searchText, sortKey);
  Node head = ReportHead{.answer = answer,
                         .lines = lines,
                         .kind = kindFilter,
                         .category = category,
                         .sort = sortKey,
                         .adjusting = adjusting_,
                         .search = &search_,
                         .onSearch = [this](std::string text) { setState([&] { searchText = std::move(text); }); },
                         .onKind = [this](std::string key) { setState([&] { kindFilter = std::move(key); }); },
                         .onSort = [this](std::string key) { setState([&] { sortKey = std::move(key); }); },
                         .onCategory = [this](std::optional<std::string> chosen) { setState([&] { category = std::move(chosen); }); },
                         .onAdjust = [this, answer] { spawnFor(*this, adjust(answer), "stock adjustment from a count"); }};
  // The layout depends on the width given to the list, not on the window, so it is decided inside
  // the builder. The closure owns the head and the filtered lines, because it can run again after
  // body has returned.
  return LayoutBuilder{.builder = [this, head, shown = std::move(shown)](BuildContext&, const Constraints& constraints) -> Node {
    const bool wide = constraints.maxWidth >= 900;
    // Number of items ahead of the lines: the head, plus either the table header or the message
    // for an empty result. With 5 lines the wide list has 7 items and the card list 6; with none,
    // both have 2.
    const int extra = shown.empty() || wide ? 2 : 1;
    return LazyList{.key = "stock-take-report-list",
                    .itemCount = static_cast<int>(shown.size()) + extra,
                    .itemBuilder = [this, head, shown, wide, extra](BuildContext&, int index) -> Node {
                      if (index == 0) return head;
                      if (index == 1 && extra == 2) {
                        if (shown.empty()) return Box{.padding = EdgeInsets::all(32),
                                                      .child = Center{.child = Text{.key = "stock-take-report-no-lines",
                                                                                    .text = "Nothing here. Try another filter."}}};
                        return ReportTableHeader{};
                      }
                      const json& line = shown[static_cast<std::size_t>(index - extra)];
                      // Copies the line into the closure, since the reference points into the
                      // vector held by the item builder and the tap comes later.
                      auto onTap = [this, line] { spawnFor(*this, openLine(line), "stock take line"); };
                      return ReportLine{.line = line, .onTap = onTap, .wide = wide};
                    },
                    .estimatedExtent = wide ? 52.0 : 130.0,
                    .padding = EdgeInsets::only(0, 0, 0, 24)};
  }};
}

// Watching the provider ties the page to the report, so an invalidation after a note, an
// adjustment or "Try again" leads to a new build. The app bar is built in each state, so the user
// can go back while the report is loading or has failed.
Node StockTakeReportScreen::build(BuildContext& context) {
  const std::int64_t id = props().stockTakeId;
  const auto& report = watch(stockTakeReportProvider(id));
  const json* answer = report.valueOrNull();
  Nodes actions;
  // Exporting needs an answer, so without one there is no menu. While an export runs the ring
  // takes the menu's place, which also keeps a second export from being chosen.
  if (answer) {
    if (exporting_) {
      actions.push_back(Box{.padding = EdgeInsets::all(10), .child = CircularProgress{.key = "stock-take-report-exporting", .size = 20, .strokeWidth = 2}});
    } else {
      // A copy, because answer points into the provider's state, and that may be replaced before a
      // menu entry is chosen. The export then contains the report as it was when the menu was
      // built.
      const json copy = *answer;
      auto run = [this, copy](const char* choice) {
        return [this, copy, choice] { spawnFor(*this, exportReport(copy, choice), "stock take report export"); };
      };
      actions.push_back(view<RowMenuButton>(RowMenuProps{.actions = {{.value = "pdf_differences", .label = "PDF: differences only",
                                                                      .icon = "picture_as_pdf", .onSelected = run("pdf_differences")},
                                                                     {.value = "pdf_all", .label = "PDF: every line", .icon = "picture_as_pdf",
                                                                      .onSelected = run("pdf_all")},
                                                                     {.value = "print", .label = "Print", .icon = "print", .onSelected = run("print")},
                                                                     {.value = "excel", .label = "Excel", .icon = "table_chart",
                                                                      .onSelected = run("excel")}},
                                                         .icon = "share",
                                                         .tooltip = "Export",
                                                         .key = "stock-take-report-export"}));
    }
  }
  // The general title stands in until the answer arrives, and stays if the count has no number.
  std::string title = "Stock take report";
  if (answer && !reportText(reportField(*answer, "take_number")).empty()) title = reportText(reportField(*answer, "take_number"));
  Node content = report.when([&](const json& value) -> Node { return body(context, value); },
                             [&](std::exception_ptr error, const std::string& message) -> Node {
                               return Center{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center,
                                                             .mainAxisSize = MainAxisSize::min,
                                                             .children = {Text{.key = "stock-take-report-error", .text = loadFailureText("the stock take report", error, message),
                                                                               .align = TextAlign::center},
                                                                          Button{.key = "stock-take-report-retry", .label = "Try again", .icon = "refresh",
                                                                                 .onPressed = [this, id] { invalidate(stockTakeReportProvider(id)); }}}}};
                             },
                             []() -> Node { return Box{.padding = EdgeInsets::all(16), .child = SkeletonList{.count = 6}}; });
  return SnackBarHost{
      .child = Box{.key = "stock-take-report",
                   .color = context.theme().colors.background,
                   .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                   .children = {AppBar{.title = title,
                                                       .leading = IconButton{.key = "stock-take-report-back", .icon = "arrow_back",
                                                                             .onPressed = [this] { closePage(this->context()); }, .tooltip = "Back"},
                                                       .actions = std::move(actions)},
                                                Expanded{.child = std::move(content)}}}}};
}
