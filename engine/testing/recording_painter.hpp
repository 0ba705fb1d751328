#pragma once
// A canvas painter that records what is drawn, with the transform in force, so tests can check the
// geometry of charts, codes and floor plans:
//
//   auto drawing = ui::testing::recordCanvas(t, find::type<ui::Canvas>());
//   EXPECT_EQ(drawing.fills(ui::Color::rgb(0x2563EB)).size(), 7u);

#include <string>
#include <vector>

#include "ui/canvas.hpp"

namespace ui::testing {

class Tester;
class Finder;

struct RecordedOp {
  enum class Kind { path, shadow, text, clip } kind = Kind::path;
  Path path = {};            // in canvas coordinates, before the transform
  Paint paint = {};
  Shadow shadow = {};
  Matrix transform = {};     // in force when drawn
  double opacity = 1;        // product of the open opacity layers
  Offset textOrigin = {};
  Size textSize = {};
  Color textColor = {};
  // The path's bounds with the transform applied (axis-aligned).
  Rect bounds() const;
};

class RecordingPainter final : public CanvasPainter {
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

  const std::vector<RecordedOp>& ops() const { return ops_; }
  // Filled (not stroked) paths of a colour, and stroked ones.
  std::vector<RecordedOp> fills(Color color) const;
  std::vector<RecordedOp> strokes() const;
  std::vector<RecordedOp> texts() const;
  bool balanced() const { return stack_.empty() && opacities_.empty(); }

 private:
  struct Saved {
    Matrix transform;
  };
  std::vector<RecordedOp> ops_;
  std::vector<Saved> stack_;
  std::vector<double> opacities_;
  Matrix transform_;
  double opacity_ = 1;
};

// Runs the paint function of the one canvas matched.
RecordingPainter recordCanvas(Tester& tester, const Finder& canvas);

}  // namespace ui::testing
