#pragma once
// Free drawing: the `Canvas` node calls its `paint` with a `CanvasContext` over the renderer's canvas
// painter (cairo on screen, a recording painter in tests) in the canvas's own coordinates.
//
//   ui::Canvas{.height = 120, .paint = [](ui::CanvasContext& c, ui::Size size) {
//     ui::Path bar;
//     bar.addRoundedRect({0, 20, size.width, 40}, ui::BorderRadius::all(6));
//     c.drawPath(bar, {.color = ui::Color::rgb(0x2563EB)});
//     c.drawText({.text = "Takings", .style = {.size = 12}, .maxWidth = size.width}, {0, 70});
//   }}
//
// Taps and hover reach the canvas through regions (rectangles with a key, a tooltip and callbacks) that
// the same geometry gives, so charts and floor plans are tested like any other control.

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/backend.hpp"
#include "ui/element.hpp"
#include "ui/text_style.hpp"

namespace ui {

// An affine transform: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  static Matrix translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  static Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Matrix rotation(double radians) {
    const double cs = std::cos(radians), sn = std::sin(radians);
    return {cs, sn, -sn, cs, 0, 0};
  }
  // This transform applied after `inner` (points go through `inner` first).
  Matrix operator*(const Matrix& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
  }
  Offset apply(Offset p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  bool operator==(const Matrix&) const = default;
};

// A shape of straight lines, cubic curves and arcs, in canvas coordinates.
class Path {
 public:
  enum class Verb { move, line, cubic, arc, close };
  struct Command {
    Verb verb = Verb::move;
    Offset points[3] = {};          // move/line: [0]; cubic: control 1, control 2, end
    double radius = 0, start = 0, end = 0;  // arc around points[0], angles in radians, clockwise on screen
    bool operator==(const Command&) const;
  };

  Path& moveTo(Offset p);
  Path& lineTo(Offset p);
  Path& cubicTo(Offset c1, Offset c2, Offset end);
  // An arc from `start` to `end` (radians, 0 along +x, growing clockwise); joined to the current point.
  Path& arc(Offset center, double radius, double start, double end);
  Path& close();
  Path& addRect(const Rect& rect);
  Path& addRoundedRect(const Rect& rect, const BorderRadius& radius);
  Path& addCircle(Offset center, double radius);
  // Points through which a smooth curve passes (monotone in x, so it never overshoots the data).
  Path& smoothThrough(const std::vector<Offset>& points);

  const std::vector<Command>& commands() const { return commands_; }
  bool empty() const { return commands_.empty(); }
  // The bounding box of the outline (arcs and curves by their sampled points).
  Rect bounds() const;
  // Whether a point lies inside the closed outline (even-odd), for hit tests of shapes.
  bool contains(Offset point) const;
  // The outline as polygons, curves and arcs sampled every few pixels.
  std::vector<std::vector<Offset>> flatten(double tolerance = 0.5) const;

 private:
  std::vector<Command> commands_;
  Offset current_;
};

enum class GradientKind { linear, radial, sweep };

// Colours along a line (from -> to), out from a centre (from, radius), or around a centre (from, from
// angle `startAngle`). Stops are fractions 0..1; empty: even spacing.
struct CanvasGradient {
  GradientKind kind = GradientKind::linear;
  std::vector<Color> colors = {};
  std::vector<double> stops = {};
  Offset from = {};
  Offset to = {};
  double radius = 0;
  double startAngle = 0;
  bool operator==(const CanvasGradient&) const = default;
};

enum class StrokeCap { butt, round, square };
enum class StrokeJoin { miter, round, bevel };

struct Paint {
  Color color = black;
  std::optional<CanvasGradient> gradient = {};
  bool stroke = false;  // outline instead of fill
  double strokeWidth = 1;
  StrokeCap cap = StrokeCap::butt;
  StrokeJoin join = StrokeJoin::miter;
  std::vector<double> dashes = {};
  bool operator==(const Paint&) const = default;
};

// What a renderer draws a canvas with. A renderer's painter that can draw canvases implements this
// next to `Painter` (save, restore, opacity and laid-out text are shared with it).
class CanvasPainter {
 public:
  virtual ~CanvasPainter() = default;
  virtual void save() = 0;
  virtual void restore() = 0;
  virtual void beginOpacity(double opacity) = 0;
  virtual void endOpacity() = 0;
  virtual void drawText(const TextLayout& layout, Offset origin, Color color) = 0;
  // Multiplies the current transform by `matrix` (until the matching restore).
  virtual void transform(const Matrix& matrix) = 0;
  virtual void clipPath(const Path& path) = 0;
  virtual void drawPath(const Path& path, const Paint& paint) = 0;
  // `shape` filled with `paint` `columns` × `rows` times, each copy `step` along or down from the last:
  // the same as one fill of a path of all the copies, which is what this draws unless overridden.
  virtual void fillGrid(const Path& shape, Size step, int columns, int rows, const Paint& paint);
  // A soft shadow of the filled shape (offset and blurred).
  virtual void drawShadow(const Path& path, const Shadow& shadow) = 0;
};

// Text drawn at a point.
struct CanvasText {
  std::string text = {};
  TextStyle style = {};
  double maxWidth = 0;  // 0: unlimited
  int maxLines = 1;
  bool ellipsis = true;
  TextAlign align = TextAlign::start;  // within maxWidth
};

// What a canvas's paint function draws with: the painter plus text measurement.
class CanvasContext {
 public:
  CanvasContext(CanvasPainter& painter, Backend& backend, TextStyle baseStyle, double textScale)
      : painter_(painter), backend_(backend), base_(std::move(baseStyle)), textScale_(textScale) {}

  CanvasPainter& painter() { return painter_; }
  void save() { painter_.save(); }
  void restore() { painter_.restore(); }
  void translate(double dx, double dy) { painter_.transform(Matrix::translation(dx, dy)); }
  void scale(double sx, double sy) { painter_.transform(Matrix::scaling(sx, sy)); }
  void rotate(double radians) { painter_.transform(Matrix::rotation(radians)); }
  void clipRect(const Rect& rect) { painter_.clipPath(Path().addRect(rect)); }
  void clipPath(const Path& path) { painter_.clipPath(path); }
  void beginOpacity(double opacity) { painter_.beginOpacity(opacity); }
  void endOpacity() { painter_.endOpacity(); }

  void drawPath(const Path& path, const Paint& paint) { painter_.drawPath(path, paint); }
  void drawRect(const Rect& rect, const Paint& paint) { painter_.drawPath(Path().addRect(rect), paint); }
  void drawRoundedRect(const Rect& rect, const BorderRadius& radius, const Paint& paint) {
    painter_.drawPath(Path().addRoundedRect(rect, radius), paint);
  }
  void drawCircle(Offset center, double radius, const Paint& paint) {
    painter_.drawPath(Path().addCircle(center, radius), paint);
  }
  void drawLine(Offset from, Offset to, const Paint& paint);
  // A stroked arc (radians, clockwise), with the paint's caps (round caps for gauges and donuts).
  void drawArc(Offset center, double radius, double start, double end, const Paint& paint);
  void drawShadow(const Path& path, const Shadow& shadow) { painter_.drawShadow(path, shadow); }
  void fillGrid(const Path& shape, Size step, int columns, int rows, const Paint& paint) {
    painter_.fillGrid(shape, step, columns, rows, paint);
  }

  TextLayout measureText(const CanvasText& text);
  // Draws `text` with its top-left corner at `at` (or its alignment box starting there); returns its size.
  Size drawText(const CanvasText& text, Offset at);
  // Draws what `measureText` gave for `text` with its top-left corner at `at`, without laying it out again.
  void drawMeasured(const CanvasText& text, const TextLayout& layout, Offset at);

 private:
  CanvasPainter& painter_;
  Backend& backend_;
  TextStyle base_;
  double textScale_;
};

// A rectangle of the canvas that reacts to taps and hover.
struct CanvasRegion {
  Key key = {};
  Rect rect = {};
  std::string tooltip = {};
  std::function<void()> onTap = {};
  std::function<void(bool hovered)> onHover = {};
  bool clickable = true;  // shows the hand cursor when it has onTap
};

struct Canvas {
  Key key = {};
  std::optional<double> width = {};   // none: as wide as allowed
  std::optional<double> height = {};  // none: as tall as allowed (or 150 where unbounded)
  std::function<void(CanvasContext& canvas, Size size)> paint = {};
  std::function<std::vector<CanvasRegion>(Size size)> regions = {};
  std::string semanticLabel = {};
};

std::unique_ptr<Element> createElement(const Canvas&);

class CanvasElement final : public ElementOf<Canvas> {
 public:
  void paint(Painter& painter, Offset origin) override;
  // Runs the paint function on `painter` in canvas coordinates (the recording painter of tests).
  void paintInto(CanvasPainter& painter);
  std::string describe() const override;

 protected:
  void mount() override { syncRegions(); }
  void didUpdate(const Node&) override { syncRegions(); }
  Size performLayout(const Constraints& c) override;

 private:
  void syncRegions();
  std::vector<CanvasRegion> regions_;
};

// ---- ready-made drawings ----

// A QR code of `data` (dark modules in `color`), with a quiet zone of `quietModules`; an error face
// when the data does not fit.
struct QrCode {
  Key key = {};
  std::string data = {};
  double size = 160;
  Color color = black;
  Color background = white;
  int quietModules = 2;
  Node build(BuildContext& context) const;
};

// A Code 128 barcode of `data` with its text under the bars.
struct Barcode {
  Key key = {};
  std::string data = {};
  double height = 64;
  std::optional<double> width = {};  // none: 2 pixels per module
  bool showText = true;
  Color color = black;
  Node build(BuildContext& context) const;
};

}  // namespace ui
