#pragma once
// The standard page kit: the page frame, header, section and filter cards, tab strip, filter chips,
// figure tiles in a responsive grid, and sideways-scrolling rows that show arrow buttons only while they
// overflow. Every component is a node with designated-initialiser props; the selected tab and the
// selected chip belong to the caller.
//
//   TavrinPageScaffold{.onRefresh = [this] { return reload(); }, .child = ui::Column{.gap = 16, .children = {
//       TavrinPageHeader{.icon = "storefront", .title = "Outlets", .subtitle = "Every till and its takings"},
//       TavrinTabs{.selectedIndex = tab_, .onChanged = [this](int i) { setState([&] { tab_ = i; }); },
//                  .tabs = {"Overview", "History"}},
//       TavrinStatsGrid{.cards = {TavrinStatCard{.label = "Sales", .value = "1,240", .icon = "payments"}}},
//   }}}

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/widgets/workspace_refresh.hpp"
#include "ui/scroll.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"
#include "ui/view.hpp"

// The tones of the kit for a theme: canvas behind the page, surface of cards with a thin border, strong
// titles and values, muted subtitles and labels, and the accent (the theme's primary colour).
struct KitTones {
  bool dark = false;
  ui::Color canvas = {}, surface = {}, border = {}, strong = {}, muted = {}, accent = {}, onAccent = {};
};
KitTones kitTones(const ui::Theme& theme);
// The one soft shadow of the kit's cards, stronger on the dark theme.
std::vector<ui::Shadow> tavrinShadow(bool dark);

// The page body at the top centre, at most `maxWidth` wide, in a scroll view that can always be pulled
// down to refresh (also with the mouse), on the canvas tone.
struct TavrinPageScaffold {
  ui::Key key = {};
  ui::Node child = {};
  RefreshAction onRefresh = {};
  double maxWidth = 1360;
  ui::Node build(ui::BuildContext& context) const;
};

// The tones of the industry modules' pages: slate texts, and white cards with a soft shadow (slate cards
// without one on the dark theme).
struct ModuleTones {
  ui::Color card = {}, line = {}, strong = {}, muted = {};
  std::vector<ui::Shadow> shadows = {};  // light theme only
};
ModuleTones moduleTones(bool dark);
// The console's surfaces: the page behind, the cards, their border and muted texts.
struct ConsoleTones {
  ui::Color page = {}, card = {}, border = {}, muted = {};
};
ConsoleTones consoleTones(bool dark);

// The title over its subtitle (when not blank) of an industry module's page, card or dialog, `size` high;
// the subtitle takes up to `subtitleLines` lines (more on a phone's width, where two cut a sentence short).
ui::Node moduleTitleBlock(const std::string& title, const std::string& subtitle, bool dark, double size, int subtitleLines = 2);

// A heading and trailing components: side by side from 600 wide, the trailing ones under it below.
struct ResponsiveHeading {
  ui::Key key = {};
  ui::Node heading = {};
  ui::Nodes trailing = {};
  ui::Node build(ui::BuildContext& context) const;
};

// Where a card stands: on a page of the kit; on an industry module's page (its tones, an 800-weight title,
// the trailing part under the title below 600 wide, padding 14); on a console page (an icon tile, the
// actions under the title on a window narrower than a desktop's, padding 18, or 14 there).
enum class CardLook { page, module, console };

struct TavrinSectionCard {
  ui::Key key = {};
  ui::Node child = {};
  std::string title = {};  // empty: no heading row (always a heading row on the console)
  std::string subtitle = {};
  std::string icon = {};  // not shown on a module's card
  ui::Node trailing = {};
  ui::Nodes actions = {};  // on the console, at the end of the heading
  std::optional<ui::EdgeInsets> padding = {};  // the look's own when absent
  CardLook look = CardLook::page;
  ui::Node build(ui::BuildContext& context) const;
};

struct TavrinPageHeader {
  ui::Key key = {};
  std::string icon = {};
  std::string title = {};
  std::string subtitle = {};
  std::string eyebrow = {};  // shown upper-cased in the accent when not blank
  ui::Nodes actions = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct TavrinFilterCard {
  ui::Key key = {};
  ui::Node search = {};
  ui::Nodes filters = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The arrows over a sideways-scrolling view are the engine's.
using ui::HorizontalScrollArrows;
using ui::ScrollArrowFlags;
using ui::scrollArrowFlags;
using ui::scrollArrowTarget;

// One line of children, `spacing` apart, scrolling sideways with arrows (its own controller).
struct TavrinHorizontalScroller {
  ui::Key key = {};
  ui::Nodes children = {};
  double spacing = 8;
  ui::EdgeInsets padding = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The hollow circle of a tab given as a plain label.
inline constexpr const char* kPlainTabIcon = "radio_button_unchecked";

struct TavrinTabItem {
  std::string label = {};
  std::string icon = kPlainTabIcon;
  std::string description = {};
};

// A strip of tab buttons; tapping an unselected tab calls `onChanged` with its index. Give `items`, or
// plain labels in `tabs` (each with a hollow-circle icon, filled while selected, and no description).
struct TavrinTabs {
  ui::Key key = {};
  int selectedIndex = 0;
  std::function<void(int)> onChanged = {};
  std::vector<std::string> tabs = {};
  std::vector<TavrinTabItem> items = {};
  bool framed = true;
  bool showDescriptions = true;
  // The items shown: `items`, or one per label of `tabs`.
  std::vector<TavrinTabItem> resolvedItems() const;
  ui::Node build(ui::BuildContext& context) const;
};

struct TavrinActiveFilterChip {
  ui::Key key = {};
  std::string label = {};
  std::function<void()> onRemove = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct TavrinSelectableFilterChip {
  ui::Key key = {};
  std::string label = {};
  bool selected = false;
  std::optional<ui::Color> color = {};  // the theme's primary colour when absent
  std::function<void()> onSelected = {};
  std::optional<int> count = {};  // shown as " (n)" from 1
  // The chip's text: the label, with " (n)" for a count of at least 1.
  static std::string textOf(const std::string& label, std::optional<int> count);
  ui::Node build(ui::BuildContext& context) const;
};

// Chips that wrap while there are at most `scrollThreshold` of them, else one scrolling line with arrows.
struct TavrinFilterChipRow {
  ui::Key key = {};
  ui::Nodes chips = {};
  double spacing = 8;
  double runSpacing = 8;
  ui::EdgeInsets padding = {};
  int scrollThreshold = 6;
  ui::Node build(ui::BuildContext& context) const;
};

// How a status chip is drawn: the colour at `tint` fills it, and at `outline` (when given) borders it.
struct StatusChipStyle {
  double tint = 0.12;
  std::optional<double> outline = 0.4;
  ui::EdgeInsets padding = ui::EdgeInsets::symmetric(10, 4);
  double radius = 999;
  double textSize = 12;
  int weight = 700;
};

// A status in its colour on a pale pill of it, with an icon before it when given; one line.
struct StatusChip {
  ui::Key key = {};
  std::string label = {};
  ui::Color color = {};
  std::string icon = {};
  StatusChipStyle style = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct TavrinStatCard {
  ui::Key key = {};
  std::string label = {};
  std::string value = {};  // already formatted
  std::string icon = {};
  std::optional<ui::Color> color = {};  // the theme's primary colour when absent
  std::string caption = {};
  std::function<void()> onTap = {};
  ui::Node badge = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The columns of a stats grid `width` wide: `wide` from 1100, `medium` from 720, 2 from 340, else 1.
int statsGridColumns(double width, std::optional<int> wide = {}, std::optional<int> medium = {});
// Equal columns `gap` apart across `width`: the width of one.
double gridCellWidth(double width, int columns, double gap);

struct TavrinStatsGrid {
  ui::Key key = {};
  std::vector<TavrinStatCard> cards = {};
  std::optional<int> wideColumns = {};
  std::optional<int> mediumColumns = {};
  double gap = 12;
  ui::Node build(ui::BuildContext& context) const;
};

// The search control and the filter controls of a list page: when `wide`, one row while the search keeps a
// field's width beside the controls, else the controls wrapping on a line below the search; when not
// wide, the search over a chip row of the filters and the trailing control (wrapping up to 6).
struct ResponsiveFilterBar {
  ui::Key key = {};
  ui::Node search = {};
  ui::Nodes filters = {};
  ui::Node trailing = {};
  bool wide = false;
  ui::Node build(ui::BuildContext& context) const;
};

// Round with the icon alone on a phone; extended with the label (and a hand cursor) from 480.
struct AdaptiveFloatingActionButton {
  ui::Key key = {};
  std::function<void()> onPressed = {};
  std::string icon = "add";
  std::string label = {};
  std::optional<std::string> tooltip = {};
  std::string heroTag = {};
  std::optional<ui::Color> backgroundColor = {};
  std::optional<ui::Color> foregroundColor = {};
  // The tooltip shown: the given one, else the label when not blank, else none.
  std::string resolvedTooltip() const;
  ui::Node build(ui::BuildContext& context) const;
};

// An outlined button with icon and label on a desktop window, an icon button below.
struct PageActionButton {
  ui::Key key = {};
  std::string icon = {};
  std::string label = {};
  std::optional<std::string> tooltip = {};
  std::function<void()> onPressed = {};
  bool destructive = false;
  ui::Node build(ui::BuildContext& context) const;
};

// The title of a sheet or dialog with a close button ("Close") that closes it.
struct SheetTitleBar {
  ui::Key key = {};
  std::string title = {};
  ui::Node build(ui::BuildContext& context) const;
};

// One muted line previewing line items: the first two non-blank texts joined by " · " and, when there are
// more, "  +n more" (n from `totalCount` less two, else the rest of the list). Nothing without item text.
struct ItemPreview {
  ui::Key key = {};
  std::vector<std::string> items = {};
  std::optional<int> totalCount = {};
  static std::string textOf(const std::vector<std::string>& items, std::optional<int> totalCount);
  ui::Node build(ui::BuildContext& context) const;
};
