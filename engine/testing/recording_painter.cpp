/*
 * Keeps paint calls as a list of operations that tests can inspect, instead of drawing them. Each
 * operation stores its geometry in local coordinates together with the transform and opacity in
 * force at that moment, so later changes of state don't affect it. Transforms, opacities and
 * scales are saved on three separate stacks, and an end call without its begin is ignored.
 * recordCanvas and recordPaint fill a fresh painter from a running test, and the filters below
 * pick operations out of it.
 */
#include "testing/recording_painter.hpp"

#include <algorithm>

#include "testing/tester.hpp"

namespace ui::testing {

// Maps the four corners of the path's box and takes the box around them, so under a rotation the
// result can be larger than the shape itself. A 10 x 20 box at the origin, scaled by 2 and then
// moved by (5, 5), gives {5, 5, 20, 40}. The stroke width is not counted.
Rect RecordedOp::bounds() const {
  const Rect local = path.bounds();
  const Offset corners[] = {transform.apply(local.origin()), transform.apply({local.right(), local.y}),
                            transform.apply({local.x, local.bottom()}), transform.apply({local.right(), local.bottom()})};
  double l = infinity, t = infinity, r = -infinity, b = -infinity;
  for (const Offset& p : corners) {
    l = std::min(l, p.x);
    t = std::min(t, p.y);
    r = std::max(r, p.x);
    b = std::max(b, p.y);
  }
  return {l, t, r - l, b - t};
}

// Only the transform is saved; opacity is left to beginOpacity and endOpacity.
void RecordingPainter::save() { stack_.push_back({transform_}); }

void RecordingPainter::restore() {
  if (stack_.empty()) return;
  transform_ = stack_.back().transform;
  stack_.pop_back();
}

void RecordingPainter::beginOpacity(double opacity) {
  opacities_.push_back(opacity_);
  // Nested opacities multiply: 0.5 inside 0.5 records 0.25. The old value is stacked rather than
  // divided back out, which would fail after an opacity of 0.
  opacity_ *= opacity;
}

void RecordingPainter::endOpacity() {
  if (opacities_.empty()) return;
  opacity_ = opacities_.back();
  opacities_.pop_back();
}

void RecordingPainter::drawText(const TextLayout& layout, Offset origin, Color color) {
  // Text has no path, so its place must be read from textOrigin and textSize, with the transform
  // still to be applied, and not from bounds().
  ops_.push_back({.kind = RecordedOp::Kind::text, .transform = transform_, .opacity = opacity_, .textOrigin = origin,
                  .textSize = layout.size, .textColor = color});
}

void RecordingPainter::transform(const Matrix& matrix) { transform_ = transform_ * matrix; }

void RecordingPainter::clipPath(const Path& path) {
  // A clip is only noted in the sequence. Operations after it are recorded even when they lie
  // wholly outside.
  ops_.push_back({.kind = RecordedOp::Kind::clip, .path = path, .transform = transform_, .opacity = opacity_});
}

void RecordingPainter::drawPath(const Path& path, const Paint& paint) {
  ops_.push_back({.kind = RecordedOp::Kind::path, .path = path, .paint = paint, .transform = transform_, .opacity = opacity_});
}

void RecordingPainter::drawShadow(const Path& path, const Shadow& shadow) {
  ops_.push_back({.kind = RecordedOp::Kind::shadow, .path = path, .shadow = shadow, .transform = transform_, .opacity = opacity_});
}

void RecordingPainter::clip(const Rect& rect, const BorderRadius& radius) {
  clipPath(Path().addRoundedRect(rect, radius));
}

void RecordingPainter::beginScale(const Rect& childRect, const Rect&, double factor) {
  // Recorded before the transform changes, so the operation holds the unscaled child rectangle in
  // its parent's coordinates.
  ops_.push_back({.kind = RecordedOp::Kind::scale, .path = Path().addRect(childRect), .transform = transform_,
                  .opacity = opacity_, .factor = factor});
  scales_.push_back(transform_);
  const Offset c = childRect.center();
  // Moves the centre to the origin, scales, and moves it back, so the centre stays put: with
  // factor 2 around (50, 50), the point (60, 50) lands on (70, 50).
  transform_ = transform_ * Matrix::translation(c.x, c.y) * Matrix::scaling(factor, factor) *
               Matrix::translation(-c.x, -c.y);
}

void RecordingPainter::endScale() {
  if (scales_.empty()) return;
  transform_ = scales_.back();
  scales_.pop_back();
}

void RecordingPainter::drawBox(const Rect& rect, const BoxDecoration& decoration) {
  Path path;
  if (decoration.circle) {
    // The circle fits the shorter side: a 40 x 20 box records a circle of radius 10 at its centre.
    path.addCircle(rect.center(), std::min(rect.width, rect.height) / 2);
  } else {
    path.addRoundedRect(rect, decoration.radius);
  }
  // Of the decoration, only the shape and the fill colour are kept.
  ops_.push_back({.kind = RecordedOp::Kind::box, .path = path, .paint = {.color = decoration.color},
                  .transform = transform_, .opacity = opacity_});
}

void RecordingPainter::drawImage(const ImageData&, const Rect& rect) {
  ops_.push_back({.kind = RecordedOp::Kind::image, .path = Path().addRect(rect), .transform = transform_, .opacity = opacity_});
}

void RecordingPainter::strokeArc(Offset center, double radius, double startAngle, double endAngle, double width,
                                 Color color) {
  Path path;
  path.arc(center, radius, startAngle, endAngle);
  // Going through drawPath records the arc as an ordinary stroked path, so strokes() finds it;
  // strokePolyline does the same.
  drawPath(path, {.color = color, .stroke = true, .strokeWidth = width, .cap = StrokeCap::round});
}

void RecordingPainter::strokePolyline(const std::vector<Offset>& points, double width, Color color) {
  // No points leave no operation, and front() below needs at least one.
  if (points.empty()) return;
  Path path;
  path.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  drawPath(path, {.color = color, .stroke = true, .strokeWidth = width, .cap = StrokeCap::round, .join = StrokeJoin::round});
}

std::vector<RecordedOp> RecordingPainter::ofKind(RecordedOp::Kind kind) const {
  std::vector<RecordedOp> out;
  std::copy_if(ops_.begin(), ops_.end(), std::back_inserter(out), [&](const RecordedOp& op) { return op.kind == kind; });
  return out;
}

// Matches filled paths of exactly this colour. Boxes have a kind of their own and are not found
// here; ofKind returns them.
std::vector<RecordedOp> RecordingPainter::fills(Color color) const {
  std::vector<RecordedOp> out;
  std::copy_if(ops_.begin(), ops_.end(), std::back_inserter(out), [&](const RecordedOp& op) {
    return op.kind == RecordedOp::Kind::path && !op.paint.stroke && op.paint.color == color;
  });
  return out;
}

std::vector<RecordedOp> RecordingPainter::strokes() const {
  std::vector<RecordedOp> out;
  std::copy_if(ops_.begin(), ops_.end(), std::back_inserter(out),
               [](const RecordedOp& op) { return op.kind == RecordedOp::Kind::path && op.paint.stroke; });
  return out;
}

std::vector<RecordedOp> RecordingPainter::texts() const { return ofKind(RecordedOp::Kind::text); }

RecordingPainter recordCanvas(Tester& tester, const Finder& canvas) {
  Element& element = tester.one(canvas);
  auto* target = dynamic_cast<CanvasElement*>(&element);
  if (!target) {
    // The finder may match a widget wrapped around the canvas, so the search goes down through
    // first children only. A canvas that is a second child is not found.
    for (Element* e = &element; e && !target; e = e->children().empty() ? nullptr : e->children().front().get()) {
      target = dynamic_cast<CanvasElement*>(e);
    }
  }
  if (!target) tester.fail("no canvas at " + canvas.description());
  RecordingPainter painter;
  target->paintInto(painter);
  return painter;
}

RecordingPainter recordPaint(Tester& tester) {
  RecordingPainter painter;
  tester.engine().paint(painter);
  return painter;
}

}  // namespace ui::testing
