/*
 * Draws the reports screen and its picker sheet, and turns taps into calls on the screen's state.
 * build() watches the business, the catalogue and the chosen report's document, and picks the
 * error, skeleton, empty or full page; page() then sets the regions in order, with the report list
 * beside the document on a desktop width and a card that opens the picker sheet on a narrower one.
 * Plain structs draw from their fields, while the views that own a scroll position or typed text
 * are stateful classes. Choices travel up through callbacks to ReportsScreen and come back down as
 * props. Work that has to wait, such as the sheet or an export, is started with spawnFor.
 */
#include "screens/reports/reports_screen.hpp"

#include <algorithm>
#include <utility>

#include "core/components/standard_page.hpp"
#include "core/theme/app_theme.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "providers/auth_provider.hpp"
#include "screens/reports/report_document.hpp"
#include "screens/reports/report_kit.hpp"
#include "screens/shared/load_failure.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/animation.hpp"
#include "ui/overlay.hpp"
#include "ui/resizable_sheet.hpp"

namespace reports {

using namespace ui;

namespace {

// Preset segments, category chips and report tiles share this duration, so their colour changes
// run at the same pace.
constexpr auto kLookChange = std::chrono::milliseconds(140);

// Text and icons on the banner's primary fill; white stands in when the theme sets no colour for
// that use.
Color onPrimary(const Theme& theme) { return orFallback(theme.colors.onPrimary, white); }

// ---- Banner and current report

struct _BannerStat {
  Key key = {};
  std::string label;
  std::string value;
  Color color;
  Node build(BuildContext&) const {
    return Column{.key = key, .gap = 2, .crossAxisAlignment = CrossAxisAlignment::end, .mainAxisSize = MainAxisSize::min,
                  .children = {Text{.text = upperAscii(label), .style = {.size = 11, .weight = 700, .color = color.withOpacity(0.8),
                                                                         .letterSpacing = 0.6}},
                               Text{.text = value, .style = {.size = 15, .weight = 800, .color = color}, .maxLines = 1}}};
  }
};

struct _ReportsBanner {
  Key key = {};
  std::string businessName;
  std::string periodLabel;
  // page() passes the number of reports in the current category before the search is applied, so
  // it can be higher than the navigator's own count: with 8 reports and a search that matches 2,
  // the banner says "8 reports" and the navigator "2 reports".
  std::size_t reportCount = 0;
  bool compact = false;
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    const Color on = onPrimary(theme);
    // The Expanded around the title and business name takes the width left over, which pushes the
    // figures added below to the right end. The name is held to one line so that a long one cannot
    // make the banner taller.
    Nodes children{Box{.width = 44, .height = 44, .alignment = alignment::center, .color = on.withOpacity(0.16),
                       .radius = BorderRadius::all(12), .child = Icon{.name = "receipt_long", .size = 24, .color = on}},
                   Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                            .children = {Text{.text = "Reports", .style = {.size = 20, .weight = 800, .color = on}},
                                                         Text{.key = "reports-business", .text = businessName,
                                                              .style = {.size = 13, .color = on.withOpacity(0.85)}, .maxLines = 1}}}}};
    // The narrow banner leaves both figures out; the period can still be read there on the
    // toolbar's range button, which gets the same label.
    if (!compact) {
      children.push_back(_BannerStat{.key = "reports-period", .label = "Period", .value = periodLabel, .color = on});
      children.push_back(_BannerStat{.key = "reports-available", .label = "Available", .value = _reportCountText(reportCount), .color = on});
    }
    // The narrow banner has square corners because page() gives it no side margin, so it runs from
    // edge to edge.
    return Box{.key = key, .padding = EdgeInsets::symmetric(20, compact ? 16.0 : 20.0), .color = theme.colors.primary,
               .radius = compact ? BorderRadius{} : BorderRadius::all(18),
               .child = Row{.gap = 16, .children = std::move(children)}};
  }
};

// Takes the navigator's place on a narrow window. The whole card is the tap target; the "Change"
// pill is decoration without a handler of its own.
struct _CurrentReportStub {
  Key key = {};
  std::optional<ReportDefinition> report;
  std::function<void()> onTap;
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    // Without a report the card falls back to the primary colour, the "analytics" icon and the
    // title "Choose a report", and the small "Viewing report" line is left out.
    const Color color = report ? _categoryColor(theme, report->category) : theme.colors.primary;
    const std::string icon = report ? _iconFor(report->icon) : std::string("analytics");
    Nodes texts;
    if (report) texts.push_back(Text{.text = "Viewing report", .style = {.size = 11, .color = _mutedColor(theme)}});
    texts.push_back(Text{.key = "current-report-title", .text = report ? report->title : std::string("Choose a report"),
                         .style = {.size = 15, .weight = 700}, .maxLines = 1});
    return Tappable{.key = key, .onTap = onTap, .label = "Change report", .radius = BorderRadius::all(16),
                    .child = _SurfaceCard{.padding = EdgeInsets::symmetric(14, 12),
                                          .child = Row{.gap = 12,
                                                       .children = {Box{.width = 40, .height = 40, .alignment = alignment::center,
                                                                        .color = color.withOpacity(0.12), .radius = BorderRadius::all(10),
                                                                        .child = Icon{.name = icon, .size = 22, .color = color}},
                                                                    Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                             .children = std::move(texts)}},
                                                                    Box{.padding = EdgeInsets::symmetric(10, 6),
                                                                        .color = theme.colors.primary.withOpacity(0.1),
                                                                        .radius = BorderRadius::all(999),
                                                                        .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                                                     .children = {Text{.text = "Change",
                                                                                                       .style = {.size = 12, .weight = 700,
                                                                                                                 .color = theme.colors.primary}},
                                                                                                  Icon{.name = "unfold_more", .size = 16,
                                                                                                       .color = theme.colors.primary}}}}}}}};
  }
};

// ---- Date toolbar

struct _PresetSegment {
  // The callers' labels double as keys, see the toolbar's loop, so the segment itself needs no
  // knowledge of which period it stands for.
  Key key = {};
  std::string label;
  bool active = false;
  std::function<void()> onTap;
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    return Tappable{.key = key, .onTap = onTap, .label = label, .radius = BorderRadius::all(10),
                    .child = AnimatedBox{.duration = kLookChange, .color = active ? theme.colors.primary.withOpacity(0.14) : Color{},
                                         .radius = BorderRadius::all(10), .padding = EdgeInsets::symmetric(14, 9),
                                         .child = Text{.text = label,
                                                       .style = {.size = 13, .weight = active ? 700 : 500,
                                                                 .color = active ? theme.colors.primary : theme.colors.onSurface}}}};
  }
};

struct _ReportToolbarProps {
  std::string periodLabel;
  std::vector<std::pair<std::string, bool>> presets;  // label, active
  // Receives the position in `presets`, not a number of days. The order of that list is therefore
  // a contract with the handler in page(): 0 is "Today", 1 "Yesterday", 2 "7d" and 3 "30d".
  std::function<void(std::size_t)> onPreset;
  std::function<void()> onPickDay;
  std::function<void()> onPickRange;
  RefreshAction onRefresh;
};

// Stateful just to keep the preset strip's scroll position from one build to the next; the rest is
// drawn from the props.
class _ReportToolbar final : public StatefulViewOf<_ReportToolbarProps> {
 public:
  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    Nodes segments;
    for (std::size_t i = 0; i < props().presets.size(); ++i) {
      const auto& [label, active] = props().presets[i];
      // The key is made from the label, so two presets must not share one. The handler captures
      // the position by value and reads props() at the time of the tap, which means it calls the
      // callback that is current then and not the one from this build.
      segments.push_back(_PresetSegment{.key = Key("report-preset-" + label), .label = label, .active = active,
                                        .onTap = [this, i] { props().onPreset(i); }});
    }
    // The arrows and the scroll area get the same controller, so a press on an arrow moves this
    // strip, by 160 a step. Both point at a member, which lives as long as the view does.
    Node presets = Box{.padding = EdgeInsets::all(3), .border = {.color = _Tokens::of(theme).border.withOpacity(1), .width = 1},
                       .radius = BorderRadius::all(12),
                       .child = HorizontalScrollArrows{.controller = &presetScroll_,
                                                       .child = Scroll{.axes = ScrollAxes::horizontal, .controller = &presetScroll_,
                                                                       .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                                                                                    .children = std::move(segments)}},
                                                       .step = 160}};
    // This button is for the one-row layout. The stacked layout builds a full-width one under the
    // same key, and just one of the two ends up in the tree.
    Node day = Button{.key = "report-pick-day", .label = "Pick a day", .icon = "calendar_today", .variant = ButtonVariant::outlined,
                      .onPressed = props().onPickDay};
    // The label is the period in force, so the button both shows the range and opens the picker
    // for it.
    Node range = Button{.key = "report-pick-range", .label = props().periodLabel, .icon = "date_range",
                        .variant = ButtonVariant::outlined, .onPressed = props().onPickRange, .expand = true};
    Node refresh = WorkspaceRefreshButton{.key = "report-refresh", .icon = "refresh", .tooltip = "Refresh data",
                                          .onPressed = props().onRefresh, .style = RefreshButtonStyle{},
                                          .variant = RefreshButtonVariant::outlined};
    Node caption = Row{.gap = 6, .children = {Icon{.name = "filter_alt", .size = 16, .color = _mutedColor(theme)},
                                              Text{.text = "Date filter", .style = {.size = 12, .weight = 700, .color = _mutedColor(theme)}}}};
    Node controls;
    // Judged by the window's width, not by the toolbar's own. When stacked, the presets and the
    // day button each get a full line and the range shares the last one with refresh; in one row
    // the presets are Flexible, so they can give way and scroll while the range button fills the
    // rest.
    if (_stacksToolbar(context.metrics().size.width)) {
      controls = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                        .children = {std::move(presets), SizedBox{.width = infinity, .child = Button{.key = "report-pick-day",
                                                                                                      .label = "Pick a day",
                                                                                                      .icon = "calendar_today",
                                                                                                      .variant = ButtonVariant::outlined,
                                                                                                      .onPressed = props().onPickDay,
                                                                                                      .expand = true}},
                                     Row{.gap = 8, .children = {Expanded{.child = std::move(range)}, std::move(refresh)}}}};
    } else {
      controls = Row{.gap = 10, .children = {Flexible{.child = std::move(presets)}, std::move(day),
                                             Expanded{.child = std::move(range)}, std::move(refresh)}};
    }
    return _SurfaceCard{.key = "report-toolbar", .padding = EdgeInsets::all(14),
                        .child = Column{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = {std::move(caption), std::move(controls)}}};
  }

 private:
  ScrollController presetScroll_;
};

// ---- Navigator pieces

struct _SearchFieldProps {
  // The text the owner holds. It seeds the field at first and replaces the field's content later
  // only when the two differ.
  std::string text;
  std::function<void(std::string)> onChanged;
};

// Keeps the typed text in its own controller and in step with the owner. A keystroke goes out
// through onChanged, the owner stores it and passes it back as props().text, and didUpdateProps
// finds nothing to do.
class _SearchField final : public StatefulViewOf<_SearchFieldProps> {
 public:
  Node build(BuildContext&) override {
    return TextField{.key = "report-search", .controller = &controller_, .hint = "Search reports", .prefixIcon = "search",
                     .onChanged = [this](const std::string& text) {
                       // The props default to no callback, and calling an empty std::function
                       // would throw.
                       if (props().onChanged) props().onChanged(text);
                     }};
  }

 protected:
  void initState() override { controller_.setText(props().text); }
  void didUpdateProps(const _SearchFieldProps&) override {
    // The comparison keeps typing undisturbed: after the user types "stock" the owner sends
    // "stock" back, and setting it again would rewrite the field under the cursor. A text the
    // owner changed by itself differs and does replace the field.
    if (props().text != controller_.text()) controller_.setText(props().text);
  }

 private:
  TextController controller_;
};

// The caller chooses the key, which gives the navigator's field and the picker's field separate
// identities although both are the same view.
Node searchField(const std::string& text, std::function<void(std::string)> onChanged, Key key) {
  return view<_SearchField>(_SearchFieldProps{.text = text, .onChanged = std::move(onChanged)}, std::move(key));
}

struct _CategoryChip {
  Key key = {};
  std::string label;
  std::string icon;
  Color color;
  // Changes the fill, border colour, text colour and weight; the padding is the same either way.
  bool selected = false;
  std::function<void()> onTap;
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    const _Tokens tokens = _Tokens::of(theme);
    const Color text = selected ? color : _mutedColor(theme);
    // The border is 1 wide whether or not the chip is selected, and only its colour changes, so
    // selecting a chip does not shift its content by the width of an outline. The selected fill is
    // mixed into the card colour with _overlay, not laid on as a see-through layer.
    return Tappable{.key = key, .onTap = onTap, .label = label, .radius = BorderRadius::all(999),
                    .child = AnimatedBox{.duration = kLookChange, .color = selected ? _overlay(tokens.card, color, 0.12) : tokens.surfaceAlt,
                                         .radius = BorderRadius::all(999),
                                         .child = Box{.padding = EdgeInsets::symmetric(12, 7),
                                                      .border = {.color = selected ? color.withOpacity(0.5) : Color{}, .width = 1},
                                                      .radius = BorderRadius::all(999),
                                                      .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                                                   .children = {Icon{.name = icon, .size = 16, .color = text},
                                                                                Text{.text = label,
                                                                                     .style = {.size = 13, .weight = selected ? 700 : 500,
                                                                                               .color = text}}}}}}};
  }
};

struct _CategorySelectorProps {
  std::vector<ReportCategoryMeta> categories;
  // Compared exactly with each category's key. A key that matches none leaves every chip
  // unselected.
  std::string selectedKey;
  std::function<void(std::string)> onChoose;
};

// Stateful so that the chip row keeps its scroll position when a choice rebuilds it.
class _CategorySelector final : public StatefulViewOf<_CategorySelectorProps> {
 public:
  Node build(BuildContext& context) override {
    Nodes chips;
    for (const ReportCategoryMeta& category : props().categories) {
      // Copied because the tap comes after this build has ended, when the loop's reference into
      // the props may no longer be valid.
      const std::string key = category.key;
      chips.push_back(_CategoryChip{.key = Key("report-category-" + key), .label = category.label, .icon = _iconFor(category.icon),
                                    .color = _categoryColor(context.theme(), key), .selected = key == props().selectedKey,
                                    .onTap = [this, key] {
                                      if (props().onChoose) props().onChoose(key);
                                    }});
    }
    return HorizontalScrollArrows{.controller = &scroll_,
                                  .child = Scroll{.axes = ScrollAxes::horizontal, .controller = &scroll_,
                                                  .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(chips)}},
                                  .step = 160};
  }

 private:
  ScrollController scroll_;
};

// The categories are copied into the props, so the view does not depend on the catalogue reference
// it was made from.
Node categorySelector(const ReportCatalog& catalog, const std::string& selected, std::function<void(std::string)> onChoose) {
  return view<_CategorySelector>(_CategorySelectorProps{.categories = catalog.categories, .selectedKey = selected,
                                                        .onChoose = std::move(onChoose)},
                                 "report-categories");
}

struct _ReportTile {
  Key key = {};
  ReportDefinition report;
  bool selected = false;
  std::function<void()> onTap;
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    const _Tokens tokens = _Tokens::of(theme);
    // The accent comes from the report's own category and not from the category chosen in the
    // list.
    const Color color = _categoryColor(theme, report.category);
    Nodes children{Box{.width = 38, .height = 38, .alignment = alignment::center, .color = color.withOpacity(0.12),
                       .radius = BorderRadius::all(10), .child = Icon{.name = _iconFor(report.icon), .size = 20, .color = color}},
                   Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                            .children = {Text{.text = report.title, .style = {.size = 14, .weight = 700}, .maxLines = 1},
                                                         Text{.text = report.description, .style = {.size = 12, .color = _mutedColor(theme)},
                                                              .maxLines = 1}}}}};
    // The tick is added after the Expanded text block and so sits at the right end; without it the
    // text takes that space too.
    if (selected) children.push_back(Icon{.key = "report-tile-selected", .name = "check_circle", .size = 20, .color = color});
    // The selected tint is 0.16 in a dark theme and 0.08 in a light one, since the same mix is
    // harder to see on a dark card. As with the chips, the outline keeps its width of 1 when it is
    // not coloured.
    return Tappable{.key = key, .onTap = onTap, .label = report.title, .radius = BorderRadius::all(12),
                    .child = AnimatedBox{.duration = kLookChange,
                                         .color = selected ? _overlay(tokens.card, color, theme.isDark() ? 0.16 : 0.08) : Color{},
                                         .radius = BorderRadius::all(12),
                                         .child = Box{.padding = EdgeInsets::all(10),
                                                      .border = {.color = selected ? color : Color{}, .width = 1},
                                                      .radius = BorderRadius::all(12),
                                                      .child = Row{.gap = 12, .children = std::move(children)}}}};
  }
};

// Shared by the navigator, which asks for the compact form to fit its card, and the picker sheet,
// which has the room for the full one.
Node noMatches(bool compact) {
  return _InlineEmpty{.key = "reports-no-match", .icon = "search_off", .title = "No matching reports",
                      .message = "Try a different report name.", .compact = compact};
}

// Builds the rows for both the navigator and the picker sheet, so the two mark and key their tiles
// by the same rule.
Nodes reportTiles(const std::vector<ReportDefinition>& reports, const std::optional<std::string>& chosenId,
                  const std::function<void(const ReportDefinition&)>& onReport) {
  // Worked out once for the whole list. The result may be none, or an id that is not among these
  // reports, and in both cases the comparison below is false for each tile.
  const std::optional<std::string> marked = _markedReportId(reports, chosenId);
  Nodes tiles;
  for (const ReportDefinition& report : reports) {
    // The handler holds its own copies of the callback and the report. Both callers pass a
    // filtered list that is local to their build, so a reference into it would be dead by the time
    // of the tap.
    tiles.push_back(_ReportTile{.key = Key("report-tile-" + report.id), .report = report, .selected = marked == report.id,
                                .onTap = [onReport, report] {
                                  if (onReport) onReport(report);
                                }});
  }
  return tiles;
}

struct _ReportsNavigator {
  Key key = {};
  // Not owned, and read without a null check: it must be set and must live until this view has
  // been built.
  const ReportCatalog* catalog = nullptr;
  std::string categoryKey;
  // The user's explicit choice, none until there is one; reportTiles then marks the first report.
  std::optional<std::string> chosenId;
  std::string search;
  std::function<void(std::string)> onSearch;
  std::function<void(std::string)> onCategory;
  std::function<void(const ReportDefinition&)> onReport;
  Node build(BuildContext& context) const {
    const Theme& theme = context.theme();
    // The category narrows the list first and the search then looks inside it, so a report of
    // another category is not found by its name here.
    const std::vector<ReportDefinition> shown = _filteredReports(catalog->reportsForCategoryKey(categoryKey), search);
    // The search field and the category chips come before the check for an empty result, so they
    // stay in place when nothing matches and the user can undo the choice that emptied the list.
    Nodes children{Text{.text = "Report library", .style = {.size = 17, .weight = 800}},
                   Text{.text = "Pick a report, then export the generated result.", .style = {.size = 12, .color = _mutedColor(theme)}},
                   searchField(search, onSearch, "report-search-field"), categorySelector(*catalog, categoryKey, onCategory)};
    if (shown.empty()) {
      children.push_back(noMatches(true));
    } else {
      children.push_back(Text{.key = "reports-count", .text = _reportCountText(shown.size()),
                              .style = {.size = 12, .weight = 700, .color = _mutedColor(theme)}});
      // The list takes the height it needs up to 540 and scrolls inside itself beyond that, so a
      // long category does not stretch the card down the page.
      children.push_back(Box{.maxHeight = 540,
                             .child = Scroll{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                             .mainAxisSize = MainAxisSize::min,
                                                             .children = reportTiles(shown, chosenId, onReport)}}});
    }
    return _SurfaceCard{.key = key, .padding = EdgeInsets::all(16),
                        .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                        .children = std::move(children)}};
  }
};

// ---- Whole-page faces

Node centredCard(Key key, Node child) {
  // The common frame of the error and empty faces, which keeps both centred with the same width
  // limit.
  return Center{.key = std::move(key),
                .child = Box{.padding = EdgeInsets::all(24), .maxWidth = 480,
                             .child = _SurfaceCard{.padding = EdgeInsets::all(20), .child = std::move(child)}}};
}

// The message is shown as it comes, already worded by the caller. build() passes the screen's
// refresh() as `retry`, so "Try again" takes the same path as the toolbar's refresh button.
Node reportsError(const std::string& message, std::function<void()> retry) {
  return centredCard("reports-error",
                     _InlineEmpty{.icon = "error_outline", .title = "Could not load reports", .message = message,
                                  .action = Button{.key = "reports-retry", .label = "Try again", .icon = "refresh",
                                                   .variant = ButtonVariant::outlined, .onPressed = std::move(retry)}});
}

// For a catalogue that was read successfully but holds no reports, which is a different case from
// a failed read. The text points to the module setting and the permissions, and the button reads
// again in case they have changed.
Node emptyReportsState(BuildContext& context, const std::optional<std::string>& businessName, std::function<void()> refresh) {
  const Theme& theme = context.theme();
  return centredCard("reports-empty",
                     Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                            .children = {Box{.width = 60, .height = 60, .alignment = alignment::center,
                                             .color = _Tokens::of(theme).surfaceAlt, .circle = true,
                                             .child = Icon{.name = "lock", .size = 28, .color = _mutedColor(theme)}},
                                         Text{.text = "No reports available", .style = {.size = 16, .weight = 800}, .align = TextAlign::center},
                                         Text{.text = _emptyReportsText(businessName), .style = {.size = 13, .color = _mutedColor(theme)},
                                              .align = TextAlign::center},
                                         Button{.key = "reports-refresh-empty", .label = "Refresh", .icon = "refresh",
                                                .onPressed = std::move(refresh)}}});
}

// Sized to fit the panel of 360 it is used in, which leaves 328 inside: the two bars take 16 and
// 36, the four rows 34 each and the five gaps 14 each, 258 together. More rows or larger circles
// have to stay within that.
Node placeholderTiles() {
  Nodes tiles{_SkeletonLine{.width = 140, .height = 16}, _SkeletonLine{.height = 36}};
  for (int i = 0; i < 4; ++i) {
    tiles.push_back(Row{.gap = 10, .children = {_SkeletonCircle{.diameter = 34},
                                               Expanded{.child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                        .mainAxisSize = MainAxisSize::min,
                                                                        .children = {_SkeletonLine{}, _SkeletonLine{.width = 120, .height = 10}}}}}});
  }
  return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(tiles)};
}

// Follows the layout of page(): banner, toolbar, then on a desktop width a column of 340 with a
// gap of 16 before the document. Those numbers appear in both places, and a change to one alone
// would make the content jump when the catalogue arrives.
Node reportsSkeleton(bool desktop) {
  Node banner = _SkeletonPanel{.height = 96, .content = Row{.gap = 14, .children = {_SkeletonCircle{.diameter = 44},
                                                                                    Expanded{.child = Column{.gap = 10, .mainAxisSize = MainAxisSize::min,
                                                                                                             .children = {_SkeletonLine{.width = 160, .height = 16},
                                                                                                                          _SkeletonLine{.width = 220}}}}}}};
  // A height of 84 leaves 52 inside the panel, enough for the two button-sized bars of 36.
  Node toolbar = _SkeletonPanel{.height = 84, .content = Row{.gap = 10, .children = {Expanded{.child = Align{.alignment = alignment::centerLeft,
                                                                                                             .child = _SkeletonLine{.width = 200, .height = 14}}},
                                                                                     _SkeletonLine{.width = 110, .height = 36},
                                                                                     _SkeletonLine{.width = 110, .height = 36}}}};
  // Both branches are wrapped in Node because the conditional operator needs one common type, and
  // a Row and a _DocumentSkeleton have none.
  Node body = desktop ? Node(Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                                 .children = {SizedBox{.width = 340, .child = _SkeletonPanel{.height = 360, .content = placeholderTiles()}},
                                              Expanded{.child = _DocumentSkeleton{}}}})
                      : Node(_DocumentSkeleton{});
  return Scroll{.key = "reports-skeleton", .padding = EdgeInsets::all(16),
                .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = {std::move(banner), std::move(toolbar), std::move(body)}}};
}

}  // namespace

// ---- Rules

bool _isDesktopArrangement(double width) { return ResponsiveBreakpoints::isDesktop(width); }

// Kept apart from the desktop test: page() arranges its regions by that one and the toolbar its
// controls by this one, both from the window's width.
bool _stacksToolbar(double width) { return ResponsiveBreakpoints::isMobile(width); }

// Zero takes the plural: "0 reports", "1 report", "2 reports".
std::string _reportCountText(std::size_t count) { return std::to_string(count) + (count == 1 ? " report" : " reports"); }

// Chooses the id whose tile is highlighted. For tiles a and b, no choice gives a, the choice b
// gives b, and an empty list gives none.
std::optional<std::string> _markedReportId(const std::vector<ReportDefinition>& tiles, const std::optional<std::string>& chosenId) {
  if (tiles.empty()) return std::nullopt;
  if (!chosenId) return tiles.front().id;
  // Returned even when the id is not among the tiles. With the choice x and the tiles a and b no
  // tile is marked, where falling back to the first would show a report as chosen that the user
  // did not pick.
  return chosenId;
}

// The fallback is for an absent name only; a name that is present is shown as it is.
std::string _bannerBusinessName(const std::optional<std::string>& businessName) {
  return businessName ? *businessName : std::string("Selected business");
}

// The fallback differs from the banner's because it has to read on in the middle of a sentence.
std::string _emptyReportsText(const std::optional<std::string>& businessName) {
  return "Reports are unavailable for " + (businessName ? *businessName : std::string("this business")) +
         ". Confirm that the Reports module is enabled and that your user has report permissions.";
}

// ---- Picker sheet

void _ReportPickerSheet::initState() {
  // The sheet works on its own copies. Its builder holds the props as they were when it opened, so
  // later changes on the screen do not reach it; the handlers in build() update these fields for
  // the sheet and tell the screen separately.
  selectedCategoryKey_ = props().categoryKey;
  selectedReportId_ = props().selectedReportId;
  search_ = props().search;
}

Node _ReportPickerSheet::build(BuildContext& context) {
  // Filtered with the sheet's own category and search, so the list follows a tap or keystroke at
  // once without waiting for the screen.
  const std::vector<ReportDefinition> shown = _filteredReports(props().catalog.reportsForCategoryKey(selectedCategoryKey_), search_);
  Node list;
  if (shown.empty()) {
    list = noMatches(false);
  } else {
    // Copied so that the tile handlers hold the callback themselves and do not need the sheet's
    // props when they run.
    const auto onReport = props().onReport;
    // The drag area and the list share one controller, which ties the dragging of the sheet to the
    // position of this list. An empty result has no list, so that branch has no drag area either.
    list = SheetDragArea{.controller = &list_,
                         .child = Scroll{.key = "report-picker-list", .controller = &list_, .padding = EdgeInsets::symmetric(12, 8),
                                         .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                         .mainAxisSize = MainAxisSize::min,
                                                         .children = reportTiles(shown, selectedReportId_, [&context, onReport](const ReportDefinition& report) {
                                                           // The choice is handed over before the sheet closes,
                                                           // because closing may take down the tile that owns
                                                           // the report this reference points to.
                                                           if (onReport) onReport(report);
                                                           closePopup(context);
                                                         })}}};
  }
  // The heading, search field and category chips keep their own heights, and the Expanded at the
  // end gives the list what is left of the sheet, so only the list scrolls up and down.
  return Column{
      .key = "report-picker", .crossAxisAlignment = CrossAxisAlignment::stretch,
      .children = {Box{.padding = EdgeInsets::only(16, 0, 8, 4),
                       .child = Row{.children = {Expanded{.child = Text{.text = "Choose a report", .style = {.size = 17, .weight = 800}}},
                                                 IconButton{.key = "report-picker-close", .icon = "close",
                                                            .onPressed = [&context] { closePopup(context); }, .tooltip = "Close"}}}},
                   Box{.padding = EdgeInsets::symmetric(16, 6),
                       .child = searchField(search_,
                                            [this](std::string text) {
                                              // The screen gets its copy first, since the next
                                              // line moves the text away and leaves it
                                              // unspecified. The update captures it by reference
                                              // and so relies on setState running the function
                                              // before it returns.
                                              if (props().onSearch) props().onSearch(text);
                                              setState([&] { search_ = std::move(text); });
                                            },
                                            "report-picker-search")},
                   Box{.padding = EdgeInsets::symmetric(16, 6),
                       .child = categorySelector(props().catalog, selectedCategoryKey_,
                                                 [this](std::string key) {
                                                   // Same order as for the search: the key is reported
                                                   // while it is still intact and then moved into the
                                                   // sheet's field.
                                                   if (props().onCategory) props().onCategory(key);
                                                   setState([&] {
                                                     selectedCategoryKey_ = std::move(key);
                                                     // The old choice belongs to the list being left.
                                                     // With it cleared, _markedReportId marks the first
                                                     // report of the new category; if it were kept, that
                                                     // list would usually show no mark. Tapping the
                                                     // category already selected clears it as well.
                                                     selectedReportId_.reset();
                                                   });
                                                 })},
                   Divider{.thickness = 1, .space = 9},
                   Expanded{.child = std::move(list)}}};
}

}  // namespace reports

// ---- The screen

namespace {

using namespace ui;
using namespace reports;

// Ties the reports module to the function that builds its screen. A request that names no category
// opens on "sales"; a name that is given goes to reportCategoryNamed unchanged. Nothing below
// reads this constant, as its construction is all that is wanted.
const ScreenRegistration<ReportsScreen> kReportsScreen{
    ScreenModule::reports, [](const ScreenRequest& r) {
      return view<ReportsScreen>(ReportsScreenProps{.category = reportCategoryNamed(r.text("category").value_or("sales"))});
    }};

}  // namespace

// The report shown, whether picked or the first of its category, is read again with the catalogue.
void ReportsScreen::refresh() {
  // Found with the same selection calls as in build(), applied to the catalogue already known. The
  // stored choice alone would not do: it can be none while the first report of the category is on
  // show, and that report would then be left out.
  const std::optional<ReportDefinition> shown = _selectedReport(_shownReports(_knownCatalog()));
  _refresh(shown ? std::optional<std::string>(shown->id) : std::nullopt);
}

// The shared pointer moves into the task, so the export keeps working on the document it was
// started with even if the pane has since gone on to another one.
void ReportsScreen::exportDocument(std::shared_ptr<const ReportDocument> document, ReportExportFormat format) {
  spawnFor(*this, _export(std::move(document), format), "exporting a report");
}

// Passes on the id of the report on show, which may be the category's first by default, so the
// sheet opens with the same report marked that the card names.
void ReportsScreen::_openReportPicker(const ReportCatalog& catalog, const std::string& categoryKey,
                                      const std::optional<ReportDefinition>& chosen) {
  spawnFor(*this, pickReport(catalog, categoryKey, chosen ? std::optional<std::string>(chosen->id) : std::nullopt),
           "choosing a report");
}

// The parameters are taken by value on purpose: they live in the coroutine's frame, while
// references from the tap handler could be gone once the task is suspended.
async::Task<void> ReportsScreen::pickReport(ReportCatalog catalog, std::string categoryKey, std::optional<std::string> chosenId) {
  // Taken before the first suspension. The sheet lives in an overlay and its callbacks may run
  // after the screen has gone, so each one asks this token before it touches `this`.
  const auto alive = lifetime();
  // The callbacks act while the sheet is still open. A search or category changed in the sheet
  // therefore stays in force on the screen even when the user closes it without picking a report.
  _ReportPickerSheetProps sheet{.catalog = std::move(catalog), .categoryKey = std::move(categoryKey),
                                .selectedReportId = std::move(chosenId), .search = _search,
                                .onSearch = [this, alive](std::string text) {
                                  if (alive.alive()) _setSearch(std::move(text));
                                },
                                .onCategory = [this, alive](std::string key) {
                                  if (alive.alive()) _selectCategory(std::move(key));
                                },
                                .onReport = [this, alive](const ReportDefinition& report) {
                                  if (alive.alive()) _selectReport(report.id);
                                }};
  // Shares of the height at hand: with 800 the sheet opens at 688 and can be dragged between 400
  // and 760.
  const ResizableSheetOptions options{.initialHeightFactor = 0.86, .minHeightFactor = 0.5, .maxHeightFactor = 0.95};
  // The props are captured by copy and passed on by copy, so the builder gives the same sheet
  // however often it is called; moving them out would leave nothing for a second call.
  OverlayBuilder builder = [sheet](BuildContext&) -> Node { return view<_ReportPickerSheet>(sheet); };
  co_await showResizableSheet(context(), options, builder);
  // The screen may have gone while the sheet was open, so a step that uses it after the wait
  // belongs below this check.
  if (!alive.alive()) co_return;
}

Node ReportsScreen::page(BuildContext& context, const ReportCatalog& catalog, const std::optional<state::AsyncValue<ReportDocument>>& document,
                         const std::string& categoryKey, const std::optional<ReportDefinition>& chosen,
                         const std::optional<std::string>& businessName) {
  const bool desktop = _isDesktopArrangement(context.metrics().size.width);
  // On a narrow window the page has no side padding, so that the banner can reach the edges; the
  // other regions add 16 themselves, through `padded` or, for the document pane, as its inset. On
  // a desktop width the page pads everything and this is 0, which avoids a double margin.
  const double side = desktop ? 0 : 16;
  Nodes regions;
  const auto padded = [&](Node node) -> Node {
    return side > 0 ? Node(Box{.padding = EdgeInsets::symmetric(side, 0), .child = std::move(node)}) : std::move(node);
  };
  regions.push_back(_ReportsBanner{.key = "reports-banner", .businessName = _bannerBusinessName(businessName),
                                   .periodLabel = _periodLabel(), .reportCount = catalog.reportsForCategoryKey(categoryKey).size(),
                                   .compact = !desktop});
  if (!desktop) {
    // The handler copies the catalogue, the key and the report. They come in as references that
    // are good for this build, and the tap happens later.
    regions.push_back(padded(_CurrentReportStub{.key = "current-report", .report = chosen,
                                                .onTap = [this, catalog, categoryKey, chosen] {
                                                  _openReportPicker(catalog, categoryKey, chosen);
                                                }}));
  }
  // The order here is what the preset handler below counts on. "Yesterday" has a test and a setter
  // of its own because it is a single past day and not a number of days such as 1, 7 or 30.
  std::vector<std::pair<std::string, bool>> presets{
      {"Today", _isActivePreset(1)}, {"Yesterday", _isYesterdayActive()}, {"7d", _isActivePreset(7)}, {"30d", _isActivePreset(30)}};
  regions.push_back(padded(view<_ReportToolbar>(
      _ReportToolbarProps{.periodLabel = _periodLabel(), .presets = std::move(presets),
                          .onPreset = [this](std::size_t i) {
                            // Turns the position into days: 0 gives 1, 2 gives 7, and 3 gives 30.
                            // A preset added to the list would fall into the last case until it
                            // gets a branch here.
                            if (i == 1) {
                              _setYesterday();
                            } else {
                              _setPreset(i == 0 ? 1 : i == 2 ? 7 : 30);
                            }
                          },
                          .onPickDay = [this] { spawnFor(*this, _pickSingleDay(), "picking a report day"); },
                          .onPickRange = [this] { spawnFor(*this, _pickRange(), "picking a report range"); },
                          .onRefresh = [this] { refresh(); }},
      "report-toolbar-view")));
  // The filter bars appear just for the reports that take them, and a report that takes both gets
  // both, the supplier first. Testing `chosen` first matters, since an empty optional must not be
  // dereferenced.
  if (chosen && _takesSupplier(&*chosen)) regions.push_back(padded(_supplierFilterBar()));
  if (chosen && _takesOrderAttributionFilters(&*chosen)) regions.push_back(padded(_orderAttributionFilterBar(*chosen)));
  // Built once and placed below in either arrangement. The open-card state is a shared object held
  // by the screen, so the pane gets the same one on each build, and its retry button goes through
  // the screen's refresh().
  Node pane = _ReportDocumentPane{.report = chosen, .document = document, .exporting = _exporting,
                                  .onExport = [this](std::shared_ptr<const ReportDocument> doc, ReportExportFormat format) {
                                    exportDocument(std::move(doc), format);
                                  },
                                  .desktop = desktop, .inset = side, .onRetry = [this] { refresh(); }, .openState = _openCards};
  if (desktop) {
    // Both columns start at the top and keep their own heights, so a long document does not
    // stretch the navigator. The navigator gets the stored choice and not `chosen`, and marks the
    // first report itself when there is none.
    regions.push_back(Row{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {SizedBox{.width = 340,
                                                .child = _ReportsNavigator{.key = "reports-navigator", .catalog = &catalog,
                                                                           .categoryKey = categoryKey,
                                                                           .chosenId = _selectedReportId, .search = _search,
                                                                           .onSearch = [this](std::string text) { _setSearch(std::move(text)); },
                                                                           .onCategory = [this](std::string key) { _selectCategory(std::move(key)); },
                                                                           .onReport = [this](const ReportDefinition& report) {
                                                                             _selectReport(report.id);
                                                                           }}},
                                       Expanded{.child = std::move(pane)}}});
  } else {
    regions.push_back(std::move(pane));
  }
  // The whole page is one scroll area. The narrow form pads the bottom alone, as the sides are
  // dealt with region by region above.
  return Scroll{.key = "reports-page", .padding = desktop ? EdgeInsets::all(16) : EdgeInsets::only(0, 0, 0, 16),
                .child = Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                .children = std::move(regions)}};
}

// Chooses the face from the state of the catalogue. The state of the document is not judged here:
// it goes on to the pane as it is, so a report that is loading or has failed leaves the banner,
// the toolbar and the list usable.
Node ReportsScreen::build(BuildContext& context) {
  const auto& tenant = watch(currentTenantProvider);
  // Without a current business the name stays none, and the banner and the empty face put in their
  // own wording.
  const std::optional<std::string> businessName = tenant ? std::optional<std::string>(tenant->displayName()) : std::nullopt;
  const auto& catalogValue = watch(reportCatalogProvider);
  const bool desktop = _isDesktopArrangement(context.metrics().size.width);
  Node body = catalogValue.when(
      [&](const ReportCatalog& catalog) -> Node {
        // Checked before the category and report are worked out, since with no reports there is
        // nothing to choose from.
        if (catalog.reports.empty()) return emptyReportsState(context, businessName, [this] { refresh(); });
        // The key comes from the catalogue just read and is used for the list, the banner's count
        // and the picker alike, so the three agree on the category.
        const std::string categoryKey = _effectiveCategoryKey(catalog);
        const std::optional<ReportDefinition> chosen = _selectedReport(_shownReports(catalog));
        std::optional<state::AsyncValue<ReportDocument>> document;
        // A document is watched only when there is a run to ask for; otherwise `document` stays
        // empty and the pane is given none. The request is the provider's key, so another report
        // or filter leads to another document.
        if (const std::optional<ReportRunRequest> run = _runRequest(chosen)) document = watch(reportDocumentProvider(*run));
        return page(context, catalog, document, categoryKey, chosen, businessName);
      },
      [&](std::exception_ptr error, const std::string& message) -> Node {
        return reportsError(loadFailureText("the reports", error, message), [this] { refresh(); });
      },
      [&]() -> Node { return reportsSkeleton(desktop); });
  // The background and the refresh gesture wrap whichever face was chosen, so the gesture is there
  // on the error and empty faces too and leads to the same refresh() as their buttons.
  return Box{.key = "reports-screen", .color = _Tokens::of(context).canvas,
             .child = WorkspaceRefreshIndicator{.onRefresh = [this] { refresh(); }, .child = std::move(body)}};
}
