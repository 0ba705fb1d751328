/*
 * Turns the inputs of a floor plan painter into an ordered list of shapes and puts that list on a
 * canvas. When a drawing is painted, the view's callback asks its cache for the shapes of the
 * current painter and size; the cache calls the painter's `shapes` if either differs, and
 * `drawFloorShapes` then walks the list from front to back. List order is paint order, so later
 * shapes cover earlier ones. Chairs and table top are computed separately from the same size, so
 * their margins have to agree.
 */
#include "screens/verticals/restaurant/floor_drawing.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

using namespace ui;

constexpr double kChairWidth = 13;
constexpr double kChairHeight = 9;
constexpr double kChairRadius = 4;
constexpr double kOutlineWidth = 2.2;
constexpr double kShadowDrop = 1.5;
constexpr double kShadowBlur = 4;
// Spacing of the dots and also the distance of the first dot from the top and left edges; `dots`
// and `shapes` both count with it.
constexpr double kDotSpacing = 16;
constexpr double kDotRadius = 0.9;
const Color kDarkSlate = Color::rgb(0x1E293B);

// A chair: a rounded rectangle centred on its place, turned by its angle.
Path chairPath(const FloorChair& chair) {
  const double cs = std::cos(chair.angle);
  const double sn = std::sin(chair.angle);
  const double hw = kChairWidth / 2;
  const double hh = kChairHeight / 2;
  Path local;
  local.addRoundedRect(Rect{-hw, -hh, kChairWidth, kChairHeight}, BorderRadius::all(kChairRadius));
  // Exactly 0 is a real case, not a rounding accident: chairs at a rectangular table get the
  // literal 0, and the first chair at a round one gets -pi/2 + pi/2. These keep a true rounded
  // rectangle and need no turning.
  if (chair.angle == 0) {
    Path moved;
    moved.addRoundedRect(Rect{chair.center.x - hw, chair.center.y - hh, kChairWidth, kChairHeight}, BorderRadius::all(kChairRadius));
    return moved;
  }
  // The turned outline, through its flattened points.
  Path turned;
  for (const auto& polygon : local.flatten(0.25)) {
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      // Rotates about the chair's own middle, since the local outline is centred on the origin,
      // and then shifts to its place. At a quarter turn cs is 0 and sn is 1, so the local point
      // (6.5, 0) lands 6.5 below the centre and the long side stands upright.
      const Offset p{chair.center.x + cs * polygon[i].x - sn * polygon[i].y, chair.center.y + sn * polygon[i].x + cs * polygon[i].y};
      if (i == 0) {
        turned.moveTo(p);
      } else {
        turned.lineTo(p);
      }
    }
    turned.close();
  }
  return turned;
}

struct TableTop {
  Path path;
  Path shadowPath;
};

// The margins must match those in `chairs`, or the chairs overlap the top or drift away from it.
// For a rectangular 120 x 100 drawing the top is 76 x 58 at (22, 21); a round one has radius 100 /
// 2 - 15 = 35.
TableTop tableTop(const FloorTablePainter& painter, Size size) {
  const Offset c{size.width / 2, size.height / 2};
  TableTop top;
  if (painter.rectangular) {
    const double w = size.width - 44;
    const double h = size.height - 42;
    const Rect rect{c.x - w / 2, c.y - h / 2, w, h};
    top.path.addRoundedRect(rect, BorderRadius::all(12));
    top.shadowPath.addRoundedRect(Rect{rect.x, rect.y + kShadowDrop, w, h}, BorderRadius::all(12));
  } else {
    const double r = std::min(size.width, size.height) / 2 - 15;
    top.path.addCircle(c, r);
    top.shadowPath.addCircle({c.x, c.y + kShadowDrop}, r);
  }
  return top;
}

}  // namespace

std::vector<FloorChair> FloorTablePainter::chairs(Size size) const {
  std::vector<FloorChair> placed;
  // Returning here also keeps zero out of the divisions by `upper` and `seats` below.
  if (seats <= 0) return placed;
  const Offset c{size.width / 2, size.height / 2};
  if (rectangular) {
    const double w = size.width - 44;
    const double h = size.height - 42;
    const double left = c.x - w / 2;
    const double top = c.y - h / 2;
    // The upper side takes the odd chair: 5 seats give 3 above and 2 below. A single seat leaves
    // `lower` at 0, and its loop, with the division by it, never runs.
    const int upper = (seats + 1) / 2;
    const int lower = seats - upper;
    // Each chair sits in the middle of an equal share of the side. With left 22, w 76 and two
    // chairs, the centres are at x = 41 and x = 79.
    for (int j = 0; j < upper; ++j) placed.push_back({{left + (j + 0.5) * w / upper, top - 8}, 0});
    for (int j = 0; j < lower; ++j) placed.push_back({{left + (j + 0.5) * w / lower, top + h + 8}, 0});
    return placed;
  }
  const double r = std::min(size.width, size.height) / 2 - 15;
  for (int i = 0; i < seats; ++i) {
    // Starts at the top and goes clockwise, because y grows downwards: 4 seats stand at top,
    // right, bottom and left. Adding pi/2 to the place's angle turns the chair's long side along
    // the rim.
    const double a = 2 * std::numbers::pi * i / seats - std::numbers::pi / 2;
    placed.push_back({{c.x + (r + 9) * std::cos(a), c.y + (r + 9) * std::sin(a)}, a + std::numbers::pi / 2});
  }
  return placed;
}

Paint FloorTablePainter::chairPaint() const { return {.color = color.withOpacity(occupied ? 0.55 : 0.35)}; }

// Occupied wins over the theme; `dark` matters only for a table that is not occupied.
Color FloorTablePainter::topFill() const { return occupied ? color : dark ? kDarkSlate : Color::rgb(0xFFFFFF); }

// The order is chairs, shadow, fill, outline, so that the top and its shadow lie over the chairs.
// An occupied table has fill and outline in the same colour.
FloorShapes FloorTablePainter::shapes(Size size) const {
  FloorShapes out;
  const Paint chair = chairPaint();
  for (const FloorChair& placed : chairs(size)) out.push_back({.path = chairPath(placed), .paint = chair, .shadow = std::nullopt});
  TableTop top = tableTop(*this, size);
  // The offset stays empty because `shadowPath` is already lowered by `kShadowDrop`; setting both
  // would drop the shadow twice.
  const Shadow shadow{.color = Color::rgb(0x000000).withOpacity(dark ? 0.30 : 0.08), .offset = {}, .blur = kShadowBlur};
  out.push_back({.path = top.shadowPath, .paint = {}, .shadow = shadow});
  out.push_back({.path = top.path, .paint = {.color = topFill()}, .shadow = std::nullopt});
  out.push_back({.path = top.path, .paint = {.color = color, .stroke = true, .strokeWidth = kOutlineWidth}, .shadow = std::nullopt});
  return out;
}

std::vector<Offset> FloorBlueprintPainter::dots(Size size) const {
  std::vector<Offset> at;
  for (double x = kDotSpacing; x < size.width; x += kDotSpacing) {
    for (double y = kDotSpacing; y < size.height; y += kDotSpacing) at.push_back({x, y});
  }
  return at;
}

FloorShapes FloorBlueprintPainter::shapes(Size size) const {
  // Uses the same loop bounds as `dots`, so the grid covers exactly those places. A size of 50 x
  // 40 gives columns at 16, 32 and 48 and rows at 16 and 32; at a width of 48 the third column
  // would fall on the edge and is left out.
  int columns = 0, rows = 0;
  for (double x = kDotSpacing; x < size.width; x += kDotSpacing) ++columns;
  for (double y = kDotSpacing; y < size.height; y += kDotSpacing) ++rows;
  FloorShapes out;
  if (columns == 0 || rows == 0) return out;
  Path one;
  // The path is the top left dot at its real position, and the grid's steps count from there.
  one.addCircle({kDotSpacing, kDotSpacing}, kDotRadius);
  out.push_back({.path = std::move(one),
                 .paint = {.color = dot},
                 .shadow = std::nullopt,
                 .grid = FloorShapeGrid{.step = {kDotSpacing, kDotSpacing}, .columns = columns, .rows = rows}});
  return out;
}

void drawFloorShapes(CanvasContext& canvas, const FloorShapes& shapes) {
  for (const FloorShape& shape : shapes) {
    // A shadow takes precedence: for such a shape neither `paint` nor `grid` is looked at.
    if (shape.shadow) {
      canvas.drawShadow(shape.path, *shape.shadow);
    } else if (shape.grid) {
      canvas.fillGrid(shape.path, shape.grid->step, shape.grid->columns, shape.grid->rows, shape.paint);
    } else {
      canvas.drawPath(shape.path, shape.paint);
    }
  }
}

namespace {

// Keeps its drawing's cache across rebuilds: the shapes are made again only when the painter changes.
template <typename Painter>
class FloorDrawingView final : public StatefulViewOf<Painter> {
 public:
  Node build(BuildContext&) override {
    // The callback holds its own share of the cache and a copy of the painter, so it does not
    // reach back into the view when it runs.
    return Canvas{.paint = [cache = cache_, painter = this->props()](CanvasContext& canvas, Size size) {
      drawFloorShapes(canvas, cache->shapesFor(painter, size));
    }};
  }

 private:
  std::shared_ptr<FloorDrawingCache<Painter>> cache_ = std::make_shared<FloorDrawingCache<Painter>>();
};

}  // namespace

Node FloorTableDrawing::build(BuildContext&) const { return view<FloorDrawingView<FloorTablePainter>>(painter, key); }

Node FloorBlueprint::build(BuildContext&) const { return view<FloorDrawingView<FloorBlueprintPainter>>(painter, key); }
