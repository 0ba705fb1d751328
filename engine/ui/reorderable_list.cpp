/*
 * Lays out a vertical list whose rows can be reordered by dragging or with Alt and the arrow, Home
 * or End keys. The view builds the rows and holds the drag's state; its column element records
 * each row's unshifted place during layout in a geometry object both share. Drag handlers read
 * that geometry to find the row under the pointer and the place it would take, then set state so
 * that the next layout moves the rows apart. A layout must therefore have run before a drag can
 * find a row. Drops and keys both end in one report to the caller, who reorders the items.
 */
#include "ui/reorderable_list.hpp"

#include <algorithm>
#include <memory>
#include <numeric>

#include "ui/drag.hpp"
#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/gesture.hpp"
#include "ui/keys.hpp"
#include "ui/layout.hpp"
#include "ui/scroll.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

namespace {

// Where the rows lie while none is moved, as the column last laid them out (from its top).
struct ReorderGeometry {
  std::vector<double> tops;
  std::vector<double> heights;

  // Like the other lookups by row, this does not check the index; callers pass a row the last
  // layout measured.
  double middle(int row) const { return tops[std::size_t(row)] + heights[std::size_t(row)] / 2; }
  // The row under `y`, or -1 (between rows, or beyond them).
  int rowAt(double y) const {
    for (std::size_t i = 0; i < tops.size(); ++i) {
      // Half-open, so a row's bottom edge no longer belongs to it. With rows 40 high and a gap of
      // 10, y = 45 lies in the gap and gives -1.
      if (y >= tops[i] && y < tops[i] + heights[i]) return int(i);
    }
    return -1;
  }
  // A drag of `dy` from the row's place, kept within the column.
  double clampShift(int row, double dy) const {
    if (tops.empty()) return 0;
    const double top = tops[std::size_t(row)];
    // The top at which this row's bottom meets the column's bottom. For three rows of 40 with gaps
    // of 10, row 0 may go down to 100, so a drag of 130 becomes 100.
    const double lowest = tops.back() + heights.back() - heights[std::size_t(row)];
    return std::clamp(top + dy, 0.0, std::max(0.0, lowest)) - top;
  }
  // The place the row takes once dragged by `dy`: past every neighbour whose middle its middle reached.
  int placeFor(int row, double dy) const {
    // With tops 0, 50 and 100 and heights of 40, the middles are 20, 70 and 120. Dragging row 0 by
    // 50 puts its middle at 70, which reaches row 1 but not row 2, so the place is 1.
    const double middleNow = middle(row) + dy;
    const int n = int(tops.size());
    int place = row;
    for (int j = row + 1; j < n && middleNow >= middle(j); ++j) place = j;
    for (int j = row - 1; j >= 0 && middleNow <= middle(j); --j) place = j;
    return place;
  }
};

// The rows one under another; while one moves, it follows the drag above the others, which make room at
// the place it would take.
struct ReorderColumn {
  Key key = {};
  double gap = 0;
  int moving = -1;
  double shift = 0;  // the moving row's, from its place
  int place = -1;    // where it would land
  Color lift = {};   // under the moving row
  std::shared_ptr<ReorderGeometry> geometry = {};
  Nodes children = {};
};

class ReorderColumnElement final : public ElementOf<ReorderColumn> {
 public:
  void paint(Painter& painter, Offset origin) override {
    const std::optional<Rect> clip = painter.clipBounds();
    const auto& kids = children();
    const int moving = movingRow();
    for (std::size_t i = 0; i < kids.size(); ++i) {
      // The moving row is skipped here and painted last, which puts it above its neighbours.
      if (int(i) != moving) paintChild(painter, origin, *kids[i], clip);
    }
    if (moving < 0) return;
    Element& row = *kids[std::size_t(moving)];
    const Offset at = origin + row.offset();
    painter.drawBox({at.x, at.y, row.laidOutSize().width, row.laidOutSize().height},
                    {.color = props().lift,
                     .radius = BorderRadius::all(8),
                     .shadows = {Shadow{.color = Color::argb(0x33000000), .offset = {0, 3}, .blur = 10}}});
    paintChild(painter, origin, row, clip);
  }

 protected:
  void mount() override { updateChildren(props().children); }
  void didUpdate(const Node&) override { updateChildren(props().children); }

  Size performLayout(const Constraints& c) override {
    const auto& p = props();
    ReorderGeometry& geometry = *p.geometry;
    geometry.tops.clear();
    geometry.heights.clear();
    // Rows are stretched to the full width when it is bounded and may take any height they want.
    const Constraints each{c.hasBoundedWidth() ? c.maxWidth : 0, c.maxWidth, 0, infinity};
    double y = 0, widest = 0;
    for (const auto& kid : children()) {
      const Size size = kid->layout(each);
      // Records the place without any drag shift. Shifts go only into the child offsets below, so
      // the middles that decide the landing place stay put while the rows make room.
      geometry.tops.push_back(y);
      geometry.heights.push_back(size.height);
      widest = std::max(widest, size.width);
      y += size.height + p.gap;
    }
    const int moving = movingRow();
    const int place = std::clamp(p.place, 0, std::max(0, int(children().size()) - 1));
    // The space the moving row leaves behind, its height and one gap. Dragging row 0 of three
    // 40-high rows to place 2 moves rows 1 and 2 up by 50 each; dragging row 2 to place 0 moves
    // rows 0 and 1 down by 50.
    const double room = moving >= 0 ? geometry.heights[std::size_t(moving)] + p.gap : 0;
    for (std::size_t i = 0; i < children().size(); ++i) {
      const int row = int(i);
      double shift = 0;
      if (row == moving) {
        shift = geometry.clampShift(moving, p.shift);
      } else if (moving >= 0 && moving < place && row > moving && row <= place) {
        shift = -room;
      } else if (moving >= 0 && place < moving && row >= place && row < moving) {
        shift = room;
      }
      children()[i]->setOffset({0, geometry.tops[i] + shift});
    }
    // The loop adds a gap after the last row too, so one is taken off again; an empty column has
    // no such gap and is 0 high.
    return c.constrain({c.hasBoundedWidth() ? c.maxWidth : widest, children().empty() ? 0 : y - p.gap});
  }

  // The moving row's shadow reaches beyond the column.
  Rect ownPaintBounds() const override {
    const Size size = laidOutSize();
    if (movingRow() < 0) return {0, 0, size.width, size.height};
    return {-12, -12, size.width + 24, size.height + 24};
  }

 private:
  // An index beyond the present children counts as no drag, which keeps paint and layout from
  // indexing past them.
  int movingRow() const {
    const int moving = props().moving;
    return moving >= 0 && moving < int(children().size()) ? moving : -1;
  }
};

std::unique_ptr<Element> createElement(const ReorderColumn&) { return makeElement<ReorderColumnElement>(); }

class ReorderableListView final : public StatefulViewOf<ReorderableList> {
 public:
  Node build(BuildContext& context) override {
    const auto& p = props();
    const Theme& theme = context.theme();
    const int n = std::max(0, p.itemCount);
    // Without caller keys, each row is keyed by a number that travels with its item. A changed
    // count gives no hint which item came or went, so numbering restarts from 0.
    if (!p.itemKey && int(ids_.size()) != n) {
      ids_.resize(std::size_t(n));
      std::iota(ids_.begin(), ids_.end(), 0);
    }
    Nodes rows;
    rows.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      Node row = p.itemBuilder ? p.itemBuilder(context, i) : Node{};
      if (p.handles) {
        // The handle gives the row something that can hold the focus for the key moves. It has no
        // drag callback of its own; the detector around the whole column has.
        row = Row{.children = {Expanded{.child = std::move(row)},
                               Focus{.debugLabel = p.handleTooltip,
                                     .ring = BorderRadius::all(6),
                                     .child = GestureDetector{.tooltip = p.handleTooltip,
                                                              .child = Box{.padding = EdgeInsets::all(8),
                                                                           .child = Icon{.name = "drag_indicator", .size = 20,
                                                                                         .color = theme.colors.onSurfaceVariant}}}}}};
      }
      // This node takes no focus itself and is there for its key handler. The captured index is
      // renewed on each build, so it matches the row's current position.
      rows.push_back(Focus{.key = p.itemKey ? p.itemKey(i) : Key(ids_[std::size_t(i)]),
                           .canRequestFocus = false,
                           .skipTraversal = true,
                           .onKey = [this, i](const KeyEvent& e) { return moveByKey(i, e); },
                           .child = std::move(row)});
    }
    return DragDetector{.axis = Axis::vertical,
                        .onStart = [this](const DragDetails& d) { start(d); },
                        .onUpdate = [this](const DragDetails& d) { follow(d); },
                        .onEnd = [this](const DragDetails&) { finish(true); },
                        .onCancel = [this] { finish(false); },
                        .child = ReorderColumn{.gap = p.gap,
                                               .moving = moving_,
                                               .shift = shift_,
                                               .place = place_,
                                               .lift = theme.colors.surface,
                                               .geometry = geometry_,
                                               .children = std::move(rows)}};
  }

 protected:
  void didUpdateProps(const ReorderableList& old) override {
    // With no moving row, later drag updates and the drop return early, so no stale index is
    // reported.
    if (old.itemCount != props().itemCount) moving_ = -1;  // the rows changed under the drag
  }

 private:
  void start(const DragDetails& d) {
    // The drag's start is global, while the geometry counts from the column's top.
    const Offset local = d.start - context().element().globalRect().origin();
    const int row = geometry_->rowAt(local.y);
    if (row < 0) return;
    setState([&] {
      moving_ = row;
      shift_ = 0;
      place_ = row;
    });
  }

  void follow(const DragDetails& d) {
    if (moving_ < 0 || moving_ >= int(geometry_->tops.size())) return;
    setState([&] {
      shift_ = geometry_->clampShift(moving_, d.total().y);
      // Uses the clamped shift, so the landing place agrees with where the row is drawn.
      place_ = geometry_->placeFor(moving_, shift_);
    });
  }

  void finish(bool drop) {
    if (moving_ < 0) return;
    // Copied first, because the state is cleared before the caller hears of the move.
    const int from = moving_, to = place_;
    setState([&] { moving_ = place_ = -1; });
    if (drop && from != to) report(from, to);
  }

  KeyResult moveByKey(int row, const KeyEvent& e) {
    const Modifiers alt{.alt = true};
    // The modifiers must be exactly Alt, so Alt with Shift is passed on.
    if (e.kind == KeyEventKind::up || !(e.modifiers == alt)) return KeyResult::ignored;
    const int n = std::max(0, props().itemCount);
    int to = -1;
    if (e.key == keys::arrowUp) {
      to = row - 1;
    } else if (e.key == keys::arrowDown) {
      to = row + 1;
    } else if (e.key == keys::home) {
      to = 0;
    } else if (e.key == keys::end) {
      to = n - 1;
    } else {
      return KeyResult::ignored;
    }
    // At the ends the key is still the list's: it moves nothing.
    if (to >= 0 && to < n && to != row) {
      report(row, to);
      revealFocus();
    }
    return KeyResult::handled;
  }

  // Scrolls the row that moved with the focus into view once it is laid out at its new place.
  void revealFocus() {
    Element& list = context().element();
    list.engine().afterLayout(list, [&list] {
      FocusNode* focused = list.engine().focus().primaryFocus();
      if (focused && focused->element()) ensureVisible(*focused->element());
    });
    // Asks for a layout so that the callback above gets its turn.
    list.engine().scheduleLayout();
  }

  // `to` is the row's final index: dropping row 0 just below row 1 reports 0 and 1.
  void report(int from, int to) {
    // Rows keep their elements (and the focus) with the item that moved, as the caller moves it.
    if (!props().itemKey) moveItem(ids_, from, to);
    // Taken before the callback, which may remove this view; the state is set afterwards only if
    // the view still lives. The callback is copied as well, since a rebuild during the call could
    // replace the props holding it.
    const auto alive = lifetime();
    auto onReorder = props().onReorder;
    if (onReorder) onReorder(from, to);
    if (alive) setState();
  }

  // Made once and handed to the column on each build, so drag handlers see what the latest layout
  // wrote.
  std::shared_ptr<ReorderGeometry> geometry_ = std::make_shared<ReorderGeometry>();
  std::vector<std::int64_t> ids_;
  // -1 while no drag runs; the shift and place mean nothing then.
  int moving_ = -1;
  double shift_ = 0;
  int place_ = -1;
};

}  // namespace

Node ReorderableList::build(BuildContext&) const { return view<ReorderableListView>(*this, key); }

}  // namespace ui
