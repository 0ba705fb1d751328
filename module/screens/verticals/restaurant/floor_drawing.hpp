#pragma once
// The floor plan's drawings: one table seen from above with its chairs, coloured by its status
// (`FloorTablePainter`), and the dotted background of a room (`FloorBlueprintPainter`). Each painter holds
// only its inputs; `FloorTableDrawing` and `FloorBlueprint` keep the shapes drawn last and draw them again
// until an input (or the size) changes.
//
//   FloorTableDrawing{.painter = {.seats = 6, .color = tones::kGreen, .dark = theme.isDark()}}

#include <vector>

#include "ui/canvas.hpp"
#include "ui/ui.hpp"

// Copies of one shape in rows and columns, each `step` along or down from the last.
struct FloorShapeGrid {
  ui::Size step;
  int columns = 0;
  int rows = 0;
};

// One shape of a drawing: a path with its paint, or a shadow of it.
struct FloorShape {
  ui::Path path;
  ui::Paint paint;
  std::optional<ui::Shadow> shadow;  // drawn as a shadow instead of with the paint
  std::optional<FloorShapeGrid> grid = {};  // the path filled at each place of the grid, from its own
};
using FloorShapes = std::vector<FloorShape>;

struct FloorChair {
  ui::Offset center;
  double angle = 0;  // radians; 0 lays the long side horizontal
};

struct FloorTablePainter {
  int seats = 1;
  bool rectangular = false;
  ui::Color color = {};
  bool occupied = false;
  bool dark = false;

  bool operator==(const FloorTablePainter&) const = default;
  bool shouldRepaint(const FloorTablePainter& old) const { return !(*this == old); }

  std::vector<FloorChair> chairs(ui::Size size) const;
  ui::Paint chairPaint() const;
  ui::Color topFill() const;
  FloorShapes shapes(ui::Size size) const;
};

struct FloorBlueprintPainter {
  ui::Color dot = {};

  bool operator==(const FloorBlueprintPainter&) const = default;
  bool shouldRepaint(const FloorBlueprintPainter& old) const { return !(*this == old); }

  // Every 16 pixels inside the room, none on its edges.
  std::vector<ui::Offset> dots(ui::Size size) const;
  // One dot filled over the grid of `dots`.
  FloorShapes shapes(ui::Size size) const;
};

void drawFloorShapes(ui::CanvasContext& canvas, const FloorShapes& shapes);

// Keeps the last shapes of a painter for one size; `shapesFor` makes them again only when the painter or
// the size differs, and counts how often it did.
template <typename Painter>
class FloorDrawingCache {
 public:
  const FloorShapes& shapesFor(const Painter& painter, ui::Size size) {
    if (!painter_ || painter.shouldRepaint(*painter_) || size.width != size_.width || size.height != size_.height) {
      painter_ = painter;
      size_ = size;
      shapes_ = painter.shapes(size);
      ++paints_;
    }
    return shapes_;
  }
  int paints() const { return paints_; }

 private:
  std::optional<Painter> painter_;
  ui::Size size_ = {};
  FloorShapes shapes_;
  int paints_ = 0;
};

struct FloorTableDrawing {
  ui::Key key = {};
  FloorTablePainter painter = {};
  ui::Node build(ui::BuildContext& context) const;
};

struct FloorBlueprint {
  ui::Key key = {};
  FloorBlueprintPainter painter = {};
  ui::Node build(ui::BuildContext& context) const;
};
