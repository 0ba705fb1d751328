/*
 * Draws a two-way scrolling grid whose header, first column and corner stay put, building child
 * nodes only for the rows, columns and bars in view. The view copies the props into a shared
 * description, settles the colours and puts an area as large as the whole grid inside a scroll
 * view. The area's element turns that description into row offsets, which layout, painting and
 * taps read. A scroll change asks for layout, which finds the visible ranges, rebuilds the
 * children if the ranges differ and then places them. Painting uses the offset and ranges that
 * layout stored, so layout has to come first.
 */
#include "ui/sticky_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <fmt/format.h>

#include "ui/engine.hpp"
#include "ui/focus.hpp"
#include "ui/gesture.hpp"
#include "ui/layout.hpp"
#include "ui/scrollbar.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui {

namespace {

// The parts of the grid, in the order they are painted (and, reversed, hit).
enum class GridPart : int { body, cell, bar, firstColumn, band, header, corner };
// The number of GridPart values. It sizes partEnd_, which is indexed by part, so it has to grow
// with the enum or the counts would run past the array.
constexpr int kGridParts = 7;

// A child's identity: its part and its row and column (a bar's column is its index among the bars).
std::int64_t gridSlotId(GridPart part, std::int64_t row, std::int64_t column) {
  // The part sits from bit 56 up, the row in the 28 bits below it and the column in the lowest 28.
  // The cell at row 2, column 3 gives 1 << 56 | 2 << 28 | 3. Two rows 2^28 apart would get one id
  // and so share one built node.
  return (std::int64_t(part) << 56) | ((row & 0xFFFFFFF) << 28) | (column & 0xFFFFFFF);
}

// One placed piece of the grid, laid out at the size of its place.
struct GridSlot {
  Key key = {};
  Node child = {};
};

// Wraps whatever a builder returned, so the grid's direct children are of one type and carry the
// grid's own numeric keys, not the caller's.
class GridSlotElement final : public ElementOf<GridSlot> {
 protected:
  void mount() override { setSingleChild(props().child); }
  void didUpdate(const Node&) override { setSingleChild(props().child); }
};

std::unique_ptr<Element> createElement(const GridSlot&) { return makeElement<GridSlotElement>(); }

// The colours the grid paints with, from its props and the theme.
struct GridLook {
  Color line = {};
  Color background = {};
  Color headerBackground = {};
  Color bandBackground = {};
  Color bar = {};
  TextStyle barText = {};
};

// What the scroll view holds: the whole grid's area, of which only what shows is built and painted.
struct GridArea {
  Key key = {};
  // Compared by pointer in didUpdate: a new object makes the row offsets and built nodes start
  // over, the same object keeps them.
  std::shared_ptr<const StickyGrid> grid = {};
  GridLook look = {};
  // Passed down because the area is laid out at the whole grid's size, so its own constraints
  // don't tell it how much shows.
  Size viewport = {};
  ScrollController* vertical = nullptr;
  ScrollController* horizontal = nullptr;
};

// Rectangles filled with few paint calls: one path per colour where the painter draws paths.
class GridInk {
 public:
  explicit GridInk(Painter& painter) : painter_(painter), canvas_(dynamic_cast<CanvasPainter*>(&painter)) {}
  // With a canvas, a rectangle waits in its colour's path until flush, and colours are then drawn
  // in the order they were first used, not in call order: filling red, blue, red puts both red
  // rectangles under the blue one. Without a canvas each box is drawn at once.
  void fill(const Rect& rect, Color color) {
    if (color.transparent() || rect.empty()) return;
    if (!canvas_) {
      painter_.drawBox(rect, {.color = color});
      return;
    }
    for (auto& [c, path] : paths_) {
      if (c == color) {
        path.addRect(rect);
        return;
      }
    }
    paths_.emplace_back(color, Path().addRect(rect));
  }
  // Has to run before anything that should lie over the fills, such as children. Without a canvas
  // paths_ stays empty, so the null canvas_ is not touched.
  void flush() {
    for (auto& [c, path] : paths_) canvas_->drawPath(path, {.color = c});
    paths_.clear();
  }
  CanvasPainter* canvas() const { return canvas_; }

 private:
  Painter& painter_;
  CanvasPainter* canvas_;
  std::vector<std::pair<Color, Path>> paths_;
};

// Both ends are included, and the default 0..-1 makes a loop from first to last run zero times.
struct GridRange {
  int first = 0;
  int last = -1;  // empty when last < first
  bool operator==(const GridRange&) const = default;
};

// Holds three layers of state: row offsets derived from the description, nodes built so far, and
// the result of the last layout. model() resets the first two, forget() only the nodes, and
// performLayout() renews the third.
class GridAreaElement final : public ElementOf<GridArea> {
 public:
  // Answers for rows and columns out of view too, since it reads the row offsets and not the
  // children.
  std::optional<Rect> cellRect(int row, int column) const {
    if (row < 0 || row >= rows() || column < 0 || column >= columns()) return std::nullopt;
    const Rect at = globalRect();
    return Rect{at.x + firstWidth() + column * columnWidth(), at.y + headerHeight() + tops_[std::size_t(row)],
                columnWidth(), rowExtent(row)};
  }

  void paint(Painter& painter, Offset origin) override;

  std::string describe() const override {
    return fmt::format("rows: {}..{} columns: {}..{} bars: {}", rows_.first, rows_.last, columns_.first, columns_.last,
                       bars_.size());
  }

 protected:
  void mount() override {
    model();
    listen();
  }
  void didUpdate(const Node& old) override {
    // When only the viewport changed, the layout builder hands down the same grid pointer, so the
    // heights aren't asked for again and the built nodes survive a resize.
    if (old.as<GridArea>().grid != props().grid) model();
    listen();
  }
  void unmount() override {
    vertical_.reset();
    horizontal_.reset();
  }
  // The theme changed under what the builders made: build it again.
  void rebuild() override {
    // Row offsets come from the grid description and not from the theme, so they can stay.
    forget();
    markNeedsLayout();
  }
  Size performLayout(const Constraints& c) override;

 private:
  // For a bar, column is its index in grid().bars and row is 0. The body and the corner use 0, 0.
  struct Place {
    GridPart part;
    int row;
    int column;
  };

  const StickyGrid& grid() const { return *props().grid; }
  int rows() const { return std::max(0, grid().rowCount); }
  int columns() const { return std::max(0, grid().columnCount); }
  // At least 1, because columnsIn and tapCell divide by it.
  double columnWidth() const { return std::max(1.0, grid().columnWidth); }
  double firstWidth() const { return std::max(0.0, grid().firstColumnWidth); }
  double headerHeight() const { return std::max(0.0, grid().headerHeight); }
  double rowExtent(int row) const { return tops_[std::size_t(row) + 1] - tops_[std::size_t(row)]; }

  // Computes the running row offsets: heights 40, 20, 40 give tops_ 0, 40, 60, 100, one entry more
  // than there are rows, so the last one is the total height and row r spans tops_[r] to tops_[r +
  // 1].
  void model() {
    const StickyGrid& g = grid();
    const int n = rows();
    tops_.assign(std::size_t(n) + 1, 0.0);
    for (int r = 0; r < n; ++r) {
      const double h = g.rowHeightOf ? g.rowHeightOf(r) : g.rowHeight;
      // A height that isn't positive counts as 0. This keeps tops_ from ever decreasing, which the
      // binary searches in rowsIn depend on.
      tops_[std::size_t(r) + 1] = tops_[std::size_t(r)] + (h > 0 ? h : 0);
    }
    barsByRow_.assign(std::size_t(n), {});
    for (std::size_t i = 0; i < g.bars.size(); ++i) {
      const int row = g.bars[i].row;
      // A bar on a row that doesn't exist is left out here, so barRect can index tops_ without
      // checking.
      if (row >= 0 && row < n) barsByRow_[std::size_t(row)].push_back(int(i));
    }
    forget();
  }

  // Drops the nodes and the band answers together. stale_ then makes the next layout rebuild the
  // children even if the same rows and columns are in view.
  void forget() {
    built_.clear();
    bandNodes_.clear();
    bandKnown_.assign(std::size_t(rows()), -1);
    stale_ = true;
  }

  // Subscribes again only when the controller itself was swapped. An offset change asks for
  // layout, because the sticky pieces get new positions at every scroll step.
  void listen() {
    if (vertical_.get() != props().vertical) vertical_.listen(props().vertical, [this] { markNeedsLayout(); });
    if (horizontal_.get() != props().horizontal) horizontal_.listen(props().horizontal, [this] { markNeedsLayout(); });
  }

  // Asks the band builder once per row and keeps both the answer and the node, which
  // rebuildChildren later takes from bandNodes_. Layout, painting and taps may therefore call this
  // freely.
  bool isBand(int row) {
    signed char& known = bandKnown_[std::size_t(row)];
    if (known < 0) {
      const StickyGrid& g = grid();
      Node node = g.band ? buildOrErrorFace([&] { return g.band(*this, row); }) : Node{};
      known = node ? 1 : 0;
      if (node) bandNodes_.emplace(row, std::move(node));
    }
    return known == 1;
  }

  // The rows whose cells reach into [from, to) of the body (0 at the first row's top).
  GridRange rowsIn(double from, double to) const {
    // With tops_ 0, 40, 60, 100, the span 40 to 60 finds the first top above 40 (index 2) and the
    // first top not below 60 (index 2 again); one less in both cases gives row 1 alone. A nonempty
    // span past the end is clamped to the last row, not reported as empty.
    const int n = rows();
    if (n == 0 || to <= from) return {};
    const auto top = std::upper_bound(tops_.begin(), tops_.end(), from);
    const int first = std::clamp(int(top - tops_.begin()) - 1, 0, n - 1);
    const auto bottom = std::lower_bound(tops_.begin(), tops_.end(), to);
    const int last = std::clamp(int(bottom - tops_.begin()) - 1, first, n - 1);
    return {first, last};
  }
  // The columns that reach into [from, to) of the body (0 at the first column's start).
  GridRange columnsIn(double from, double to) const {
    const int n = columns();
    if (n == 0 || to <= from) return {};
    // With columns 80 wide, 100 to 240 gives floor(1.25) = 1 and ceil(3) - 1 = 2, so a column
    // starting exactly at the end of the span is left out.
    const int first = std::clamp(int(std::floor(from / columnWidth())), 0, n - 1);
    const int last = std::clamp(int(std::ceil(to / columnWidth())) - 1, first, n - 1);
    return {first, last};
  }

  // Takes the two ends in either order. From 3.5 to 6.5 with columns 56 wide and a gap of 1, the
  // bar starts 197 right of column 0 and is 3 * 56 - 2 = 166 wide. The row has to be a valid one.
  Rect barRect(const GridBar& bar) const {
    const StickyGrid& g = grid();
    const double from = std::min(bar.fromColumn, bar.toColumn), to = std::max(bar.fromColumn, bar.toColumn);
    const double left = firstWidth() + from * columnWidth() + g.barGap;
    const double top = headerHeight() + tops_[std::size_t(bar.row)] + g.barInset;
    return {left, top, (to - from) * columnWidth() - 2 * g.barGap, rowExtent(bar.row) - 2 * g.barInset};
  }

  // Positions are in the whole grid's coordinates, which the scroll view moves by the offset.
  // Adding scroll_ back on an axis cancels that movement: on x for the first column and bands, on
  // y for the header, on both for the body and corner. Cells and bars add nothing and so scroll.
  Rect placeRect(const Place& place) const {
    const double fw = firstWidth(), hh = headerHeight(), cw = columnWidth();
    switch (place.part) {
      case GridPart::body: return {scroll_.x + fw, scroll_.y + hh, body_.width, body_.height};
      case GridPart::cell: return {fw + place.column * cw, hh + tops_[std::size_t(place.row)], cw, rowExtent(place.row)};
      case GridPart::bar: return barRect(grid().bars[std::size_t(place.column)]);
      case GridPart::firstColumn: return {scroll_.x, hh + tops_[std::size_t(place.row)], fw, rowExtent(place.row)};
      case GridPart::band: return {scroll_.x, hh + tops_[std::size_t(place.row)], shown_.width, rowExtent(place.row)};
      case GridPart::header: return {fw + place.column * cw, scroll_.y, cw, hh};
      case GridPart::corner: return {scroll_.x, scroll_.y, fw, hh};
    }
    return {};
  }

  // One detector covers the whole visible body, so painted cells need no node each. It remembers
  // where the press began, since onTap itself brings no position.
  Node detector() {
    std::function<void()> tap;
    if (grid().onCellTap) tap = [this] { tapCell(); };
    return GestureDetector{.onTap = tap, .onDown = [this](Offset at) { downAt_ = at; }};
  }

  void tapCell() {
    const Offset at = downAt_ - globalRect().origin();
    const double x = at.x - firstWidth(), y = at.y - headerHeight();
    // Needed before rowsIn, which would clamp a point below the last row onto that row.
    if (x < 0 || y < 0 || y >= tops_.back()) return;
    const int column = int(std::floor(x / columnWidth()));
    // The half pixel makes the span nonempty; the row containing y is first.
    const GridRange row = rowsIn(y, y + 0.5);
    if (column >= columns() || row.last < row.first || isBand(row.first)) return;
    // The copy lives through the call even if the handler causes this element's props to be
    // replaced.
    auto onTap = grid().onCellTap;
    onTap(row.first, column);
  }

  Node barNode(const GridBar& bar) {
    const StickyGrid& g = grid();
    const GridLook& look = props().look;
    const BorderRadius radius = BorderRadius::all(g.barRadius);
    return Tappable{.key = bar.key,
                    .onTap = bar.onTap,
                    .label = bar.label,
                    .tooltip = bar.tooltip,
                    .hoverColor = white.withOpacity(0.14),
                    .radius = radius,
                    .child = Box{.padding = EdgeInsets::symmetric(6, 0),
                                 .alignment = alignment::centerLeft,
                                 .color = bar.color.transparent() ? look.bar : bar.color,
                                 .radius = radius,
                                 .clip = true,
                                 .child = Text{.text = bar.label, .style = look.barText, .maxLines = 1, .softWrap = false}}};
  }

  void rebuildChildren(const std::vector<int>& bars);
  void place();

  std::vector<double> tops_;
  std::vector<std::vector<int>> barsByRow_;
  std::vector<signed char> bandKnown_;  // per row: -1 not asked yet, 0 an ordinary row, 1 a band
  std::unordered_map<int, Node> bandNodes_;
  std::unordered_map<std::int64_t, Node> built_;
  std::vector<Place> places_;  // of each child, in order
  // The index just past each part's last child; a part's children start where the previous part
  // ends.
  std::size_t partEnd_[kGridParts] = {};
  ListenerSlot<ScrollController> vertical_, horizontal_;
  Offset scroll_;   // the scroll offset laid out
  Size shown_;      // the part of the viewport the grid covers
  Size body_;       // the part of it right of the first column and below the header
  GridRange rows_, columns_;
  std::vector<int> bars_;  // the bars in view, in their order
  bool stale_ = true;
  // In window coordinates, as tapCell subtracts the area's window origin from it.
  Offset downAt_;
};

// Works from the viewport and the controllers' offsets; the constraints matter only for the size
// returned. A missing controller counts as offset 0. With a grid 3480 wide in an 800 wide
// viewport, x is held to 0..2680.
Size GridAreaElement::performLayout(const Constraints& c) {
  const double fw = firstWidth(), hh = headerHeight();
  const Size full{fw + columns() * columnWidth(), hh + tops_.back()};
  const Size viewport = props().viewport;
  const double x = props().horizontal ? props().horizontal->offset() : 0;
  const double y = props().vertical ? props().vertical->offset() : 0;
  // As the scroll view keeps its offset in range once it knows the extents.
  scroll_ = {std::clamp(x, 0.0, std::max(0.0, full.width - viewport.width)),
             std::clamp(y, 0.0, std::max(0.0, full.height - viewport.height))};
  // Smaller than the viewport when the grid doesn't fill it, so bands and backgrounds end where
  // the grid does.
  shown_ = {std::min(viewport.width, full.width), std::min(viewport.height, full.height)};
  body_ = {std::max(0.0, shown_.width - fw), std::max(0.0, shown_.height - hh)};

  const GridRange rowRange = rowsIn(scroll_.y, scroll_.y + body_.height);
  const GridRange columnRange = columnsIn(scroll_.x, scroll_.x + body_.width);
  std::vector<int> bars;
  if (columnRange.last >= columnRange.first) {
    const Rect view{scroll_.x + fw, scroll_.y + hh, body_.width, body_.height};
    for (int r = rowRange.first; r <= rowRange.last; ++r) {
      for (int i : barsByRow_[std::size_t(r)]) {
        const Rect rect = barRect(grid().bars[std::size_t(i)]);
        if (!rect.empty() && rect.overlaps(view)) bars.push_back(i);
      }
    }
    // Bars were collected row by row; index order puts later bars over earlier ones and makes the
    // comparison with bars_ meaningful.
    std::sort(bars.begin(), bars.end());
  }
  // Scrolling a few pixels within the same rows, columns and bars skips the rebuild, and only
  // place() runs.
  if (stale_ || !(rowRange == rows_) || !(columnRange == columns_) || bars != bars_) {
    rows_ = rowRange;
    columns_ = columnRange;
    bars_ = std::move(bars);
    rebuildChildren(bars_);
    stale_ = false;
  }
  place();
  return c.constrain(full);
}

// Collects the children in GridPart order, reusing nodes already built under the same id. The
// order of the add calls has to follow the enum, because partEnd_ describes each part as one
// unbroken run of children.
void GridAreaElement::rebuildChildren(const std::vector<int>& bars) {
  const StickyGrid& g = grid();
  std::unordered_map<std::int64_t, Node> next;
  Nodes nodes;
  places_.clear();
  auto add = [&](GridPart part, int row, int column, auto&& make) {
    const std::int64_t id = gridSlotId(part, row, column);
    const auto found = built_.find(id);
    // A builder is called only for a piece that wasn't shown after the previous rebuild.
    Node node = found != built_.end() ? found->second : Node(GridSlot{.key = Key(id), .child = buildOrErrorFace(make)});
    next.emplace(id, node);
    nodes.push_back(std::move(node));
    places_.push_back({part, row, column});
  };
  const bool anyColumns = columns_.last >= columns_.first;
  add(GridPart::body, 0, 0, [&] { return detector(); });
  if (g.cell && anyColumns) {
    for (int r = rows_.first; r <= rows_.last; ++r) {
      if (isBand(r)) continue;
      for (int col = columns_.first; col <= columns_.last; ++col) {
        // A built cell lies over the body's detector, so it gets a tap handler of its own, with
        // the row and column copied in because the loop variables move on.
        add(GridPart::cell, r, col, [&]() -> Node {
          Node content = g.cell(*this, r, col);
          if (!g.onCellTap) return content;
          auto tap = g.onCellTap;
          return GestureDetector{.onTap = [tap, r, col] { tap(r, col); }, .child = std::move(content)};
        });
      }
    }
  }
  for (int i : bars) add(GridPart::bar, 0, i, [&] { return barNode(g.bars[std::size_t(i)]); });
  if (g.firstColumn) {
    for (int r = rows_.first; r <= rows_.last; ++r) {
      if (!isBand(r)) add(GridPart::firstColumn, r, 0, [&] { return g.firstColumn(*this, r); });
    }
  }
  for (int r = rows_.first; r <= rows_.last; ++r) {
    // isBand has just made sure that bandNodes_ holds this row.
    if (isBand(r)) add(GridPart::band, r, 0, [&] { return bandNodes_[r]; });
  }
  if (g.header && anyColumns) {
    for (int col = columns_.first; col <= columns_.last; ++col) add(GridPart::header, 0, col, [&] { return g.header(*this, col); });
  }
  if (g.corner) add(GridPart::corner, 0, 0, [&] { return g.corner; });
  // Only pieces in view are carried over, so a cell scrolled out is built afresh when it returns
  // and the map doesn't grow with scrolling.
  built_ = std::move(next);
  updateChildren(nodes);
  std::fill(std::begin(partEnd_), std::end(partEnd_), 0);
  for (const Place& p : places_) partEnd_[int(p.part)] += 1;
  // Turns counts into end positions: 1 body, 6 cells, 2 bars, 2 first cells, 0 bands, 3 headers
  // and 1 corner become 1, 7, 9, 11, 11, 14, 15.
  for (int k = 1; k < kGridParts; ++k) partEnd_[k] += partEnd_[k - 1];
}

// Relies on places_ and the children having the same order. Sizes are tight, so a piece fills its
// place; a bar narrower than its gaps is held at 0 instead of going negative.
void GridAreaElement::place() {
  const auto& kids = children();
  for (std::size_t i = 0; i < kids.size() && i < places_.size(); ++i) {
    const Rect rect = placeRect(places_[i]);
    kids[i]->layout(Constraints::tight({std::max(0.0, rect.width), std::max(0.0, rect.height)}));
    kids[i]->setOffset(rect.origin());
  }
}

// Paints from the bottom layer up: body, first column, bands, header, corner. Each layer sets its
// own clip, flushes its fills and then paints its children, so fills can't cover that layer's
// nodes.
void GridAreaElement::paint(Painter& painter, Offset origin) {
  const StickyGrid& g = grid();
  const GridLook& look = props().look;
  const double fw = firstWidth(), hh = headerHeight(), cw = columnWidth();
  const Offset at = origin + scroll_;  // the window position of the shown part's top left
  const std::optional<Rect> clip = painter.clipBounds();
  // Uses the clip in force on entry, so rows and columns outside the area being repainted are
  // skipped.
  auto shows = [&](const Rect& r) { return clip ? r.intersect(*clip) : r; };
  auto paintPart = [&](GridPart part) {
    const std::size_t begin = int(part) == 0 ? 0 : partEnd_[int(part) - 1];
    const auto& kids = children();
    const std::optional<Rect> bounds = painter.clipBounds();
    for (std::size_t i = begin; i < partEnd_[int(part)] && i < kids.size(); ++i) paintChild(painter, origin, *kids[i], bounds);
  };
  GridInk ink(painter);
  const double columnX0 = origin.x + fw;  // the window x of column 0
  const double rowY0 = origin.y + hh;     // the window y of row 0

  // The body: backgrounds, painted cells, lines and markers, then the built cells and the bars over them.
  const Rect body{at.x + fw, at.y + hh, body_.width, body_.height};
  const Rect bodyShown = shows(body);
  painter.save();
  painter.clip(body, {});
  if (!bodyShown.empty()) {
    // Subtracting the window position of row 0 turns window coordinates into the body coordinates
    // rowsIn expects.
    const GridRange rs = rowsIn(bodyShown.y - rowY0, bodyShown.bottom() - rowY0);
    const GridRange cs = columnsIn(bodyShown.x - columnX0, bodyShown.right() - columnX0);
    // Filled first, so its colour's path is drawn first and the cell colours land on top of it.
    ink.fill(bodyShown, look.background);
    if (g.cellColor) {
      for (int r = rs.first; r <= rs.last; ++r) {
        if (isBand(r)) continue;
        const double y = rowY0 + tops_[std::size_t(r)], h = rowExtent(r);
        for (int col = cs.first; col <= cs.last; ++col) {
          if (const std::optional<Color> color = g.cellColor(r, col)) ink.fill({columnX0 + col * cw, y, cw, h}, *color);
        }
      }
    }
    // Flushed here so that cellPainter draws over the backgrounds, while the lines and markers,
    // filled later, go over what it drew.
    ink.flush();
    if (g.cellPainter && ink.canvas()) {
      CanvasPainter& canvas = *ink.canvas();
      CanvasContext context(canvas, engine().backend(), theme().defaultTextStyle(), metrics().textScale);
      for (int r = rs.first; r <= rs.last; ++r) {
        if (isBand(r)) continue;
        const double y = rowY0 + tops_[std::size_t(r)], h = rowExtent(r);
        for (int col = cs.first; col <= cs.last; ++col) {
          canvas.save();
          // Puts the cell's top left at 0, 0 for the paint function. The clip in force is the
          // body's, not the cell's.
          canvas.transform(Matrix::translation(columnX0 + col * cw, y));
          g.cellPainter(context, r, col, {cw, h});
          canvas.restore();
        }
      }
    }
    // A line takes the last pixel inside its column: with columns 56 wide, the first runs from 55
    // to 56.
    for (int col = cs.first; col <= cs.last; ++col) ink.fill({columnX0 + (col + 1) * cw - 1, bodyShown.y, 1, bodyShown.height}, look.line);
    for (int r = rs.first; r <= rs.last; ++r) ink.fill({bodyShown.x, rowY0 + tops_[std::size_t(r) + 1] - 1, bodyShown.width, 1}, look.line);
    for (const GridMarker& m : g.markers) {
      // The marker is centred on its column position: 1.5 with columns 56 wide is 84, so a width
      // of 2 covers 83 to 85.
      ink.fill(Rect{columnX0 + m.column * cw - m.width / 2, bodyShown.y, m.width, bodyShown.height}.intersect(bodyShown), m.color);
    }
    ink.flush();
  }
  paintPart(GridPart::body);
  paintPart(GridPart::cell);
  paintPart(GridPart::bar);
  painter.restore();

  // The first column, over the body as it scrolls sideways under it.
  const Rect start{at.x, at.y + hh, std::min(fw, shown_.width), body_.height};
  if (!shows(start).empty()) {
    painter.save();
    painter.clip(start, {});
    const Rect startShown = shows(start);
    const GridRange rs = rowsIn(startShown.y - rowY0, startShown.bottom() - rowY0);
    ink.fill(startShown, look.background);
    for (int r = rs.first; r <= rs.last; ++r) ink.fill({start.x, rowY0 + tops_[std::size_t(r) + 1] - 1, start.width, 1}, look.line);
    ink.fill({start.x + fw - 1, start.y, 1, start.height}, look.line);
    ink.flush();
    paintPart(GridPart::firstColumn);
    painter.restore();
  }

  // Bands, across the body and the first column.
  if (partEnd_[int(GridPart::band)] > partEnd_[int(GridPart::firstColumn)]) {
    const Rect across{at.x, at.y + hh, shown_.width, body_.height};
    painter.save();
    painter.clip(across, {});
    for (int r = rows_.first; r <= rows_.last; ++r) {
      if (!isBand(r)) continue;
      const Rect band{across.x, rowY0 + tops_[std::size_t(r)], across.width, rowExtent(r)};
      ink.fill(band, look.bandBackground);
      ink.fill({band.x, band.bottom() - 1, band.width, 1}, look.line);
    }
    ink.flush();
    paintPart(GridPart::band);
    painter.restore();
  }

  // The header row, over everything below it as it scrolls up.
  const Rect head{at.x + fw, at.y, body_.width, std::min(hh, shown_.height)};
  if (!shows(head).empty()) {
    painter.save();
    painter.clip(head, {});
    const Rect headShown = shows(head);
    const GridRange cs = columnsIn(headShown.x - columnX0, headShown.right() - columnX0);
    ink.fill(headShown, look.headerBackground);
    for (int col = cs.first; col <= cs.last; ++col) ink.fill({columnX0 + (col + 1) * cw - 1, head.y, 1, head.height}, look.line);
    ink.fill({head.x, head.y + hh - 1, head.width, 1}, look.line);
    ink.flush();
    paintPart(GridPart::header);
    painter.restore();
  }

  // The corner, over both.
  const Rect corner{at.x, at.y, std::min(fw, shown_.width), std::min(hh, shown_.height)};
  if (!shows(corner).empty()) {
    painter.save();
    painter.clip(corner, {});
    ink.fill(corner, look.headerBackground);
    ink.fill({corner.x + fw - 1, corner.y, 1, corner.height}, look.line);
    ink.fill({corner.x, corner.y + hh - 1, corner.width, 1}, look.line);
    ink.flush();
    paintPart(GridPart::corner);
    painter.restore();
  }
}

std::unique_ptr<Element> createElement(const GridArea&) { return makeElement<GridAreaElement>(); }

// Searches depth first and returns the first grid area found, or null.
const GridAreaElement* findGridArea(const Element& element) {
  if (auto* area = dynamic_cast<const GridAreaElement*>(&element)) return area;
  for (const auto& child : element.children()) {
    if (const GridAreaElement* area = findGridArea(*child)) return area;
  }
  return nullptr;
}

// Owns the fallback controllers, so the scroll position outlasts a rebuild of the description.
class StickyGridView final : public StatefulViewOf<StickyGrid> {
 public:
  Node build(BuildContext& context) override {
    const StickyGrid& p = props();
    const Theme& theme = context.theme();
    const Color background = p.background.value_or(theme.colors.surface);
    // One copy shared by later layout passes; each build makes a new one, which is what tells the
    // area element to compute its model again.
    GridArea area{.grid = std::make_shared<const StickyGrid>(p),
                  .look = {.line = p.lineColor.value_or(theme.dividerColor),
                           .background = background,
                           .headerBackground = p.headerBackground.value_or(background),
                           .bandBackground = p.bandBackground.value_or(theme.colors.surfaceContainerHighest),
                           .bar = theme.colors.primary,
                           .barText = TextStyle{.size = 11, .weight = 700, .color = white}.merge(p.barTextStyle)},
                  .vertical = p.verticalController ? p.verticalController : &vertical_,
                  .horizontal = p.horizontalController ? p.horizontalController : &horizontal_};
    double rowsHeight = 0;
    // Has to treat heights as model() does, or the size given to the view would disagree with the
    // area's own.
    for (int r = 0; r < p.rowCount; ++r) rowsHeight += std::max(0.0, p.rowHeightOf ? p.rowHeightOf(r) : p.rowHeight);
    const Size full{std::max(0.0, p.firstColumnWidth) + std::max(0, p.columnCount) * std::max(1.0, p.columnWidth),
                    std::max(0.0, p.headerHeight) + rowsHeight};
    const bool scrollbars = p.scrollbars;
    return LayoutBuilder{.builder = [area, full, scrollbars](BuildContext& c, const Constraints& k) -> Node {
      // Unbounded, the grid takes at most the window's size and scrolls inside it.
      const Size window = c.metrics().size;
      // A grid 400 wide in a space of 800 takes 400, one 3480 wide takes 800, and the constraints'
      // minimum can still enlarge either.
      const Size view = k.constrain({std::min(full.width, k.hasBoundedWidth() ? k.maxWidth : window.width),
                                     std::min(full.height, k.hasBoundedHeight() ? k.maxHeight : window.height)});
      GridArea placed = area;
      placed.viewport = view;
      Node content = Scroll{.axes = ScrollAxes::both,
                            .controller = area.vertical,
                            .horizontalController = area.horizontal,
                            .child = std::move(placed)};
      if (scrollbars) {
        content = Scrollbar{.controller = area.vertical,
                            .child = Scrollbar{.controller = area.horizontal, .axis = Axis::horizontal, .child = std::move(content)}};
      }
      return SizedBox{.width = view.width, .height = view.height, .child = std::move(content)};
    }};
  }

 private:
  ScrollController vertical_;
  ScrollController horizontal_;
};

}  // namespace

Node StickyGrid::build(BuildContext&) const { return view<StickyGridView>(*this, key); }

// None when there is no grid below the element or when the cell's row or column is out of range.
std::optional<Rect> gridCellRect(const Element& element, int row, int column) {
  const GridAreaElement* area = findGridArea(element);
  return area ? area->cellRect(row, column) : std::nullopt;
}

}  // namespace ui
