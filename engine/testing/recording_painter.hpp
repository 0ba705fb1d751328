#pragma once
// A painter that records what is drawn, with the transform in force, so tests can check the geometry of
// charts, codes and floor plans:
//
//   auto drawing = ui::testing::recordCanvas(t, find::type<ui::Canvas>());
//   EXPECT_EQ(drawing.fills(ui::Color::rgb(0x2563EB)).size(), 7u);
//
// It paints elements too (`recordPaint(tester)`): boxes, images, arcs and lines are recorded as paths in
// window coordinates, and a scaled child as a `scale` entry whose transform the child's paint then carries.

#include <string>
#include <vector>

#include "ui/canvas.hpp"

namespace ui::testing {

class Tester;
class Finder;

struct RecordedOp {
  enum class Kind { path, shadow, text, clip, box, image, scale } kind = Kind::path;
  Path path = {};            // in canvas coordinates, before the transform (a scale: the child's rect)
  Paint paint = {};
  Shadow shadow = {};
  Matrix transform = {};     // in force when drawn
  double opacity = 1;        // product of the open opacity layers
  Offset textOrigin = {};
  Size textSize = {};
  Color textColor = {};
  double factor = 1;         // a scale's factor
  // The path's bounds with the transform applied (axis-aligned).
  Rect bounds() const;
};

class RecordingPainter final : public Painter, public CanvasPainter {
 public:
  void save() override;
  void restore() override;
  void beginOpacity(double opacity) override;
  void endOpacity() override;
  void drawText(const TextLayout& layout, Offset origin, Color color) override;
  void transform(const Matrix& matrix) override;
  void clipPath(const Path& path) override;
  void drawPath(const Path& path, const Paint& paint) override;
  void drawShadow(const Path& path, const Shadow& shadow) override;

  // Elements.
  void clip(const Rect& rect, const BorderRadius& radius) override;
  void beginScale(const Rect& childRect, const Rect& paintBounds, double factor) override;
  void endScale() override;
  void drawBox(const Rect& rect, const BoxDecoration& decoration) override;
  void drawImage(const ImageData& image, const Rect& rect) override;
  void strokeArc(Offset center, double radius, double startAngle, double endAngle, double width, Color color) override;
  void strokePolyline(const std::vector<Offset>& points, double width, Color color) override;
  void drawNative(NativeControl&) override {}

  const std::vector<RecordedOp>& ops() const { return ops_; }
  // Filled (not stroked) paths of a colour, and stroked ones.
  std::vector<RecordedOp> fills(Color color) const;
  std::vector<RecordedOp> strokes() const;
  std::vector<RecordedOp> texts() const;
  std::vector<RecordedOp> ofKind(RecordedOp::Kind kind) const;
  bool balanced() const { return stack_.empty() && opacities_.empty() && scales_.empty(); }

 private:
  struct Saved {
    Matrix transform;
  };
  std::vector<RecordedOp> ops_;
  std::vector<Saved> stack_;
  std::vector<double> opacities_;
  std::vector<Matrix> scales_;  // the transforms in force before each open scale
  Matrix transform_;
  double opacity_ = 1;
};

// Runs the paint function of the one canvas matched.
RecordingPainter recordCanvas(Tester& tester, const Finder& canvas);
// Paints the whole window.
RecordingPainter recordPaint(Tester& tester);

}  // namespace ui::testing
