#include "testing/recording_painter.hpp"

#include <algorithm>

#include "testing/tester.hpp"

namespace ui::testing {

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

void RecordingPainter::save() { stack_.push_back({transform_}); }

void RecordingPainter::restore() {
  if (stack_.empty()) return;
  transform_ = stack_.back().transform;
  stack_.pop_back();
}

void RecordingPainter::beginOpacity(double opacity) {
  opacities_.push_back(opacity_);
  opacity_ *= opacity;
}

void RecordingPainter::endOpacity() {
  if (opacities_.empty()) return;
  opacity_ = opacities_.back();
  opacities_.pop_back();
}

void RecordingPainter::drawText(const TextLayout& layout, Offset origin, Color color) {
  ops_.push_back({.kind = RecordedOp::Kind::text, .transform = transform_, .opacity = opacity_, .textOrigin = origin,
                  .textSize = layout.size, .textColor = color});
}

void RecordingPainter::transform(const Matrix& matrix) { transform_ = transform_ * matrix; }

void RecordingPainter::clipPath(const Path& path) {
  ops_.push_back({.kind = RecordedOp::Kind::clip, .path = path, .transform = transform_, .opacity = opacity_});
}

void RecordingPainter::drawPath(const Path& path, const Paint& paint) {
  ops_.push_back({.kind = RecordedOp::Kind::path, .path = path, .paint = paint, .transform = transform_, .opacity = opacity_});
}

void RecordingPainter::drawShadow(const Path& path, const Shadow& shadow) {
  ops_.push_back({.kind = RecordedOp::Kind::shadow, .path = path, .shadow = shadow, .transform = transform_, .opacity = opacity_});
}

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

std::vector<RecordedOp> RecordingPainter::texts() const {
  std::vector<RecordedOp> out;
  std::copy_if(ops_.begin(), ops_.end(), std::back_inserter(out),
               [](const RecordedOp& op) { return op.kind == RecordedOp::Kind::text; });
  return out;
}

RecordingPainter recordCanvas(Tester& tester, const Finder& canvas) {
  Element& element = tester.one(canvas);
  auto* target = dynamic_cast<CanvasElement*>(&element);
  if (!target) {
    for (Element* e = &element; e && !target; e = e->children().empty() ? nullptr : e->children().front().get()) {
      target = dynamic_cast<CanvasElement*>(e);
    }
  }
  if (!target) tester.fail("no canvas at " + canvas.description());
  RecordingPainter painter;
  target->paintInto(painter);
  return painter;
}

}  // namespace ui::testing
