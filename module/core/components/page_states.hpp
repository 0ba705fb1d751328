#pragma once
// What a page shows instead of, or around, its data: a spinner, an empty-state card with an optional call
// to action, and skeleton placeholders shaped like the page that is loading (they shimmer while shown).
// The offline banner over saved copies is `OfflineDataBanner` (screens/shared/widgets).
//
//   if (state.loading) return SkeletonScreen{.showHeader = true, .statCount = 4, .rowCount = 5};
//   if (items.empty()) return EmptyStateWidget{.icon = "inventory_2", .title = "No products yet",
//                                              .message = "Add your first product to start selling.",
//                                              .actionLabel = "Add product", .onAction = [this] { add(); }};

#include <functional>
#include <optional>
#include <string>

#include "ui/ui.hpp"

struct LoadingWidget {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct EmptyStateWidget {
  ui::Key key = {};
  std::string icon = "inbox";
  std::string title = {};
  std::string message = {};
  std::string actionLabel = {};  // the button shows only with both a label and `onAction`
  std::function<void()> onAction = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A bar with rounded ends; an unbounded `width` takes the full width.
struct SkeletonLine {
  ui::Key key = {};
  double width = ui::infinity;
  double height = 12;
  ui::Node build(ui::BuildContext& context) const;
};

struct SkeletonCircle {
  ui::Key key = {};
  double size = 40;
  ui::Node build(ui::BuildContext& context) const;
};

struct SkeletonBox {
  ui::Key key = {};
  double height = 80;
  double radius = 12;
  ui::Node build(ui::BuildContext& context) const;
};

// A bordered card with a faint diagonal sheen holding `child`.
struct SkeletonBlock {
  ui::Key key = {};
  std::optional<double> height = {};
  std::optional<double> width = {};
  std::optional<double> radius = {};
  ui::Node child = {};
  ui::Node build(ui::BuildContext& context) const;
};

// A SkeletonBlock of `height` holding `child` padded on every side (the child's box at least 24 high).
struct SkeletonPanel {
  ui::Key key = {};
  double height = 72;
  ui::Node child = {};
  ui::Node build(ui::BuildContext& context) const;
};

// The lines of a list tile's text block for the height its parent allows.
enum class SkeletonTextForm { oneLine, thinTwoLines, twoLines };
SkeletonTextForm skeletonTextForm(double maxHeight);

struct SkeletonListTile {
  ui::Key key = {};
  bool showLeading = true;
  double leadingSize = 40;
  ui::Node build(ui::BuildContext& context) const;
};

// `count` panel rows that take only their own height (no scrolling of their own).
struct SkeletonList {
  ui::Key key = {};
  int count = 6;
  bool showLeading = true;
  double leadingSize = 40;
  ui::EdgeInsets padding = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct SkeletonHeader {
  ui::Key key = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct SkeletonStatRow {
  ui::Key key = {};
  int count = 4;
  ui::Node build(ui::BuildContext& context) const;
};

// A scrolling page placeholder: a header, a row of `statCount` tiles (none at 0) and `rowCount` rows.
struct SkeletonScreen {
  ui::Key key = {};
  bool showHeader = true;
  int statCount = 3;
  int rowCount = 4;
  ui::Node build(ui::BuildContext& context) const;
};
