#pragma once
// Lazy lists and grids: only the items in (and a little around) the visible range are built and
// mounted; items scrolled away are disposed. Extents are fixed (`itemExtent`, fastest) or measured as
// items are built, with an estimate for those not seen yet.
//
//   ui::LazyGrid{.itemCount = int(products.size()), .maxCrossAxisExtent = 220, .mainAxisExtent = 260,
//                .itemBuilder = [&](ui::BuildContext&, int i) { return productTile(products[i]); },
//                .onNearEnd = [this] { loadMore(); }}

#include <functional>
#include <optional>

#include "async/task.hpp"
#include "ui/element.hpp"
#include "ui/scroll.hpp"

namespace ui {

using IndexedBuilder = std::function<Node(BuildContext& context, int index)>;

struct LazyList {
  Key key = {};
  int itemCount = 0;
  IndexedBuilder itemBuilder = {};
  std::optional<double> itemExtent = {};  // none: measured
  double estimatedExtent = 56;            // for items not measured yet
  double gap = 0;
  EdgeInsets padding = {};
  ScrollController* controller = nullptr;  // none: the list keeps its own
  double cacheExtent = 250;                // built beyond each end of the visible range
  // Called (once per item count) when the built range comes within `nearEndItems` of the end.
  std::function<void()> onNearEnd = {};
  int nearEndItems = 5;
  Node build(BuildContext& context) const;
};

struct LazyGrid {
  Key key = {};
  int itemCount = 0;
  IndexedBuilder itemBuilder = {};
  int crossAxisCount = 0;         // fixed number of columns, or
  double maxCrossAxisExtent = 200;  // as many columns as fit tiles at most this wide
  std::optional<double> mainAxisExtent = {};  // row height; none: tile width / childAspectRatio
  double childAspectRatio = 1;
  double mainAxisSpacing = 0;
  double crossAxisSpacing = 0;
  EdgeInsets padding = {};
  ScrollController* controller = nullptr;
  double cacheExtent = 250;
  std::function<void()> onNearEnd = {};
  int nearEndItems = 10;
  Node build(BuildContext& context) const;
};

// Dragging down past `threshold` while the scroll view inside is at its top (or F5 / Ctrl+R while
// something inside has focus) calls onRefresh; a spinner shows at the top until its task ends.
struct RefreshArea {
  Key key = {};
  std::function<async::Task<void>()> onRefresh = {};
  double threshold = 80;
  Node child = {};
  Node build(BuildContext& context) const;
};

// First and last mounted item index of the lazy list or grid around `element`, or {-1, -1}.
std::pair<int, int> mountedRange(const Element& element);

}  // namespace ui
