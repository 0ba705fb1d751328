#pragma once
// A bottom sheet the user resizes, next to the sheets of `ui/overlay.hpp` (and built with them in
// overlay.cpp): it opens at a share of the window's height and a drag on its handle, or on a
// `SheetDragArea` inside it, first grows or shrinks it between its smallest and largest share; what a drag
// on a drag area moves beyond those bounds scrolls that area's list. Dragging the handle down past a
// quarter of the smallest height below it closes a dismissible sheet.
//
//   ui::ScrollController list;
//   ui::ResizableSheetOptions options{.initialHeightFactor = 0.86, .minHeightFactor = 0.5, .maxHeightFactor = 0.95};
//   co_await ui::showResizableSheet<std::string>(context, options, [&](ui::BuildContext&) -> ui::Node {
//     return ui::SheetDragArea{.controller = &list, .child = ui::Scroll{.controller = &list, .child = rows}};
//   });

#include <any>
#include <functional>
#include <memory>
#include <optional>

#include "ui/overlay.hpp"
#include "ui/scroll.hpp"

namespace ui {

struct ResizableSheetOptions {
  double initialHeightFactor = 0.5;
  double minHeightFactor = 0.25;
  double maxHeightFactor = 0.95;
  bool barrierDismissible = true;  // a tap on the scrim, Escape or dragging the handle down closes it
  bool showHandle = true;
  std::optional<Color> background = {};
  double radius = 24;
};

// How a vertical drag of `deltaY` (down positive) splits between the sheet and its list: the new height,
// kept within `minHeight`..`maxHeight`, and the part of the drag left over for the list.
struct SheetDragSplit {
  double height = 0;
  double leftover = 0;
};
SheetDragSplit splitSheetDrag(double height, double minHeight, double maxHeight, double deltaY);

async::Task<std::any> openResizableSheet(BuildContext& context, ResizableSheetOptions options, OverlayBuilder builder);

template <typename T = std::any>
async::Task<std::optional<T>> showResizableSheet(BuildContext& context, ResizableSheetOptions options, OverlayBuilder builder) {
  return typedResult<T>(openResizableSheet(context, std::move(options), std::move(builder)));
}

// What a resizable sheet offers the content inside it: `resize(deltaY)` changes the sheet's height and
// answers the part of the drag it did not take.
struct SheetResizer {
  std::function<double(double deltaY)> resize = {};
};
struct ResizableSheetScope {
  std::shared_ptr<SheetResizer> resizer = {};
  bool operator==(const ResizableSheetScope&) const = default;
};

// Around the scrolling list of a resizable sheet: a vertical drag resizes the sheet first, then scrolls
// `controller`. Outside a resizable sheet it only scrolls.
struct SheetDragArea {
  Key key = {};
  ScrollController* controller = nullptr;
  Node child = {};
  Node build(BuildContext& context) const;
};

}  // namespace ui
