/*
 * Records shapes as lists of path commands, turns them into polygons for bounds and hit tests, and
 * carries a canvas node's drawing to a painter. Layout settles the element's size first, then asks
 * the node for regions at that size and places one gesture child over each. Painting runs the
 * node's callback through a context that adds text measurement to the painter, inside a saved,
 * translated and clipped state, and then paints the children on top. The QR code and barcode nodes
 * encode their data during build and hand the shared result to a paint callback that runs later.
 */
#include "ui/canvas.hpp"

#include <algorithm>
#include <numbers>

#include <fmt/format.h>

#include "docs/symbols.hpp"
#include "ui/engine.hpp"
#include "ui/gesture.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"
#include "ui/theme.hpp"

namespace ui {

// ---- path ----

bool Path::Command::operator==(const Command& o) const {
  return verb == o.verb && points[0] == o.points[0] && points[1] == o.points[1] && points[2] == o.points[2] &&
         radius == o.radius && start == o.start && end == o.end;
}

namespace {

// Points a verb does not use keep their default value, so operator== can compare all three slots
// whatever the verb is.
Path::Command command(Path::Verb verb, Offset a = {}, Offset b = {}, Offset c = {}) {
  Path::Command cmd;
  cmd.verb = verb;
  cmd.points[0] = a;
  cmd.points[1] = b;
  cmd.points[2] = c;
  return cmd;
}

}  // namespace

Path& Path::moveTo(Offset p) {
  commands_.push_back(command(Verb::move, p));
  current_ = p;
  return *this;
}

Path& Path::lineTo(Offset p) {
  // The first point of an empty path becomes its start, so a loop can call lineTo for every point
  // without treating the first one apart.
  if (commands_.empty()) return moveTo(p);
  commands_.push_back(command(Verb::line, p));
  current_ = p;
  return *this;
}

Path& Path::cubicTo(Offset c1, Offset c2, Offset end) {
  // With no current point the curve starts at its own first control point.
  if (commands_.empty()) moveTo(c1);
  commands_.push_back(command(Verb::cubic, c1, c2, end));
  current_ = end;
  return *this;
}

Path& Path::arc(Offset center, double radius, double start, double end) {
  Command cmd = command(Verb::arc, center);
  cmd.radius = radius;
  cmd.start = start;
  cmd.end = end;
  commands_.push_back(cmd);
  // The next segment continues from the arc's end, not from its centre. The line joining the
  // previous point to the arc's start is not recorded; flatten produces it by sampling the start
  // as well.
  current_ = {center.x + radius * std::cos(end), center.y + radius * std::sin(end)};
  return *this;
}

Path& Path::close() {
  commands_.push_back(command(Verb::close));
  return *this;
}

Path& Path::addRect(const Rect& r) {
  return moveTo(r.origin()).lineTo({r.right(), r.y}).lineTo({r.right(), r.bottom()}).lineTo({r.x, r.bottom()}).close();
}

Path& Path::addRoundedRect(const Rect& r, const BorderRadius& radius) {
  if (radius.isZero()) return addRect(r);
  // Half the shorter side is the largest radius at which two corners on one side cannot overlap: a
  // 100 by 20 rectangle asked for radius 15 gets 10.
  const double limit = std::min(r.width, r.height) / 2;
  const double tl = std::min(radius.topLeft, limit), tr = std::min(radius.topRight, limit);
  const double br = std::min(radius.bottomRight, limit), bl = std::min(radius.bottomLeft, limit);
  constexpr double pi = std::numbers::pi;
  moveTo({r.x + tl, r.y});
  lineTo({r.right() - tr, r.y});
  // The outline runs clockwise with y growing downwards, so this corner turns from -pi/2 (up) to 0
  // (right). A square corner needs no arc because the lines already meet there.
  if (tr > 0) arc({r.right() - tr, r.y + tr}, tr, -pi / 2, 0);
  lineTo({r.right(), r.bottom() - br});
  if (br > 0) arc({r.right() - br, r.bottom() - br}, br, 0, pi / 2);
  lineTo({r.x + bl, r.bottom()});
  if (bl > 0) arc({r.x + bl, r.bottom() - bl}, bl, pi / 2, pi);
  lineTo({r.x, r.y + tl});
  if (tl > 0) arc({r.x + tl, r.y + tl}, tl, pi, 3 * pi / 2);
  return close();
}

Path& Path::addCircle(Offset center, double radius) {
  // Angle 0 lies at the rightmost point; starting there keeps a stray joining line out of the
  // circle.
  moveTo({center.x + radius, center.y});
  arc(center, radius, 0, 2 * std::numbers::pi);
  return close();
}

// Builds one cubic per pair of neighbours in three passes: segment slopes, a tangent at each
// point, then a limit on the tangents. Points are expected in order of x. An empty list changes
// nothing, and a single point is only moved or lined to.
Path& Path::smoothThrough(const std::vector<Offset>& p) {
  const std::size_t n = p.size();
  if (n == 0) return *this;
  if (commands_.empty()) {
    moveTo(p[0]);
  } else {
    lineTo(p[0]);
  }
  if (n == 1) return *this;
  // Monotone cubic tangents (Fritsch and Carlson): no bumps between points with equal values.
  std::vector<double> slope(n - 1), tangent(n);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double dx = p[i + 1].x - p[i].x;
    // Two points with the same x would divide by zero, so their segment counts as flat.
    slope[i] = dx != 0 ? (p[i + 1].y - p[i].y) / dx : 0;
  }
  tangent[0] = slope[0];
  tangent[n - 1] = slope[n - 2];
  for (std::size_t i = 1; i + 1 < n; ++i) {
    // Where the slope changes sign or is flat, the tangent is 0, so the curve turns exactly at the
    // point. For heights 0, 10, 0 it peaks at 10 and not above.
    tangent[i] = slope[i - 1] * slope[i] <= 0 ? 0 : (slope[i - 1] + slope[i]) / 2;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (slope[i] == 0) {
      tangent[i] = tangent[i + 1] = 0;
      continue;
    }
    // Tangents are measured relative to the segment's slope and kept within a circle of radius 3.
    // With slopes 1 and 10, the middle tangent starts at 5.5; for the first segment a = 1, b = 5.5
    // and h = 31.25, so both shrink by 0.537 and the middle one becomes about 2.95. The next
    // segment then works from that reduced value.
    const double a = tangent[i] / slope[i], b = tangent[i + 1] / slope[i];
    const double h = a * a + b * b;
    if (h > 9) {
      const double t = 3 / std::sqrt(h);
      tangent[i] = t * a * slope[i];
      tangent[i + 1] = t * b * slope[i];
    }
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Control points a third of the way along the tangents give the cubic exactly those slopes at
    // its ends.
    const double dx = (p[i + 1].x - p[i].x) / 3;
    cubicTo({p[i].x + dx, p[i].y + tangent[i] * dx}, {p[i + 1].x - dx, p[i + 1].y - tangent[i + 1] * dx}, p[i + 1]);
  }
  return *this;
}

// Each move starts a new polygon and the other verbs extend the last one. Closing adds no point,
// so a user of the result must join the last point to the first, as contains does.
std::vector<std::vector<Offset>> Path::flatten(double tolerance) const {
  std::vector<std::vector<Offset>> out;
  Offset at;
  auto current = [&]() -> std::vector<Offset>& {
    if (out.empty()) out.push_back({at});
    return out.back();
  };
  for (const auto& cmd : commands_) {
    switch (cmd.verb) {
      case Verb::move:
        out.push_back({cmd.points[0]});
        at = cmd.points[0];
        break;
      case Verb::line:
        current().push_back(cmd.points[0]);
        at = cmd.points[0];
        break;
      case Verb::cubic: {
        auto& poly = current();
        const Offset p0 = at, p1 = cmd.points[0], p2 = cmd.points[1], p3 = cmd.points[2];
        const double length = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                              std::hypot(p3.x - p2.x, p3.y - p2.y);
        // The control polygon is at least as long as the curve, so this aims at steps of 4 *
        // tolerance or shorter: 2 units by default, 50 steps for a length of 100. The clamp bounds
        // the work for tiny and huge curves.
        const int steps = std::clamp(int(length / (4 * tolerance)), 4, 64);
        // Starts at 1 because the curve's start is normally the last point already stored.
        for (int s = 1; s <= steps; ++s) {
          const double t = double(s) / steps, u = 1 - t;
          poly.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                          u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
        }
        at = p3;
        break;
      }
      case Verb::arc: {
        auto& poly = current();
        const double sweep = cmd.end - cmd.start;
        // Arc length over step length: a full circle of radius 10 is 62.8 long, giving 31 steps at
        // the default tolerance. The absolute value lets arcs run backwards too.
        const int steps = std::clamp(int(std::abs(sweep) * cmd.radius / (4 * tolerance)), 2, 180);
        for (int s = 0; s <= steps; ++s) {
          const double angle = cmd.start + sweep * s / steps;
          poly.push_back({cmd.points[0].x + cmd.radius * std::cos(angle), cmd.points[0].y + cmd.radius * std::sin(angle)});
        }
        at = poly.back();
        break;
      }
      case Verb::close:
        if (!out.empty() && !out.back().empty()) at = out.back().front();
        break;
    }
  }
  return out;
}

Rect Path::bounds() const {
  double l = infinity, t = infinity, r = -infinity, b = -infinity;
  for (const auto& poly : flatten()) {
    for (const Offset& p : poly) {
      l = std::min(l, p.x);
      t = std::min(t, p.y);
      r = std::max(r, p.x);
      b = std::max(b, p.y);
    }
  }
  // With no points the limits keep their infinite start values, and an empty rectangle is returned
  // instead of an infinite one.
  if (l > r) return {};
  return {l, t, r - l, b - t};
}

// Casts a ray towards +x and flips the answer at each edge it crosses. The flag is shared by all
// polygons, so an outline inside another cuts a hole.
bool Path::contains(Offset point) const {
  bool inside = false;
  for (const auto& poly : flatten()) {
    const std::size_t n = poly.size();
    // Starting j at the last point adds the closing edge, even for an outline that was not closed.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const Offset a = poly[i], b = poly[j];
      // Testing both ends with the same strict comparison counts a shared vertex once and rejects
      // horizontal edges before the division by b.y - a.y.
      if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x) {
        inside = !inside;
      }
    }
  }
  return inside;
}

// ---- context ----

void CanvasPainter::fillGrid(const Path& shape, Size step, int columns, int rows, const Paint& paint) {
  // Copies are gathered row by row into one path and drawn in a single call. With a step of 10 by
  // 5, the copy in column 2 of row 1 moves by (20, 5).
  Path all;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const Offset by{column * step.width, row * step.height};
      auto moved = [&by](Offset p) { return Offset{p.x + by.x, p.y + by.y}; };
      for (const Path::Command& cmd : shape.commands()) {
        switch (cmd.verb) {
          case Path::Verb::move: all.moveTo(moved(cmd.points[0])); break;
          case Path::Verb::line: all.lineTo(moved(cmd.points[0])); break;
          case Path::Verb::cubic: all.cubicTo(moved(cmd.points[0]), moved(cmd.points[1]), moved(cmd.points[2])); break;
          // Moving an arc changes its centre alone; radius and angles hold under translation.
          case Path::Verb::arc: all.arc(moved(cmd.points[0]), cmd.radius, cmd.start, cmd.end); break;
          case Path::Verb::close: all.close(); break;
        }
      }
    }
  }
  drawPath(all, paint);
}

void CanvasContext::drawLine(Offset from, Offset to, const Paint& paint) {
  // The paint is copied so that stroking can be forced without touching the caller's value; its
  // own stroke flag has no effect here.
  Paint stroked = paint;
  stroked.stroke = true;
  painter_.drawPath(Path().moveTo(from).lineTo(to), stroked);
}

void CanvasContext::drawArc(Offset center, double radius, double start, double end, const Paint& paint) {
  Paint stroked = paint;
  stroked.stroke = true;
  Path path;
  // Starts on the arc itself, so the stroke has no extra line leading to it.
  path.moveTo({center.x + radius * std::cos(start), center.y + radius * std::sin(start)});
  path.arc(center, radius, start, end);
  painter_.drawPath(path, stroked);
}

TextLayout CanvasContext::measureText(const CanvasText& text) {
  ParagraphRequest request{.runs = {{text.text, base_.merge(text.style)}},
                           .maxLines = text.maxLines,
                           .ellipsis = text.ellipsis,
                           .align = text.align,
                           .textScale = textScale_};
  return backend_.layoutText(request, text.maxWidth > 0 ? text.maxWidth : infinity);
}

Size CanvasContext::drawText(const CanvasText& text, Offset at) {
  const TextLayout layout = measureText(text);
  drawMeasured(text, layout, at);
  return layout.size;
}

void CanvasContext::drawMeasured(const CanvasText& text, const TextLayout& layout, Offset at) {
  Offset origin = at;
  // The whole block is shifted within maxWidth: a layout 40 wide in 100 moves by 30 when centred
  // and by 60 at the end. Width, alignment and colour come from `text`, so it must be the one
  // `layout` was measured from.
  if (text.maxWidth > 0 && text.align == TextAlign::center) origin.x += (text.maxWidth - layout.size.width) / 2;
  if (text.maxWidth > 0 && text.align == TextAlign::end) origin.x += text.maxWidth - layout.size.width;
  painter_.drawText(layout, origin, base_.merge(text.style).color.value_or(black));
}

// ---- element ----

std::unique_ptr<Element> createElement(const Canvas&) { return makeElement<CanvasElement>(); }

Size CanvasElement::performLayout(const Constraints& c) {
  const auto& p = props();
  const double width = p.width.value_or(c.hasBoundedWidth() ? c.maxWidth : 300);
  const double height = p.height.value_or(c.hasBoundedHeight() ? c.maxHeight : 150);
  const Size size = c.constrain({width, height});
  // Regions are computed from the constrained size, so their geometry matches what the parent
  // allowed, not what was asked for.
  regions_ = p.regions ? p.regions(size) : std::vector<CanvasRegion>{};
  Nodes nodes;
  for (const auto& region : regions_) {
    nodes.push_back(GestureDetector{.key = region.key,
                                    .onTap = region.onTap,
                                    .onHover = region.onHover,
                                    .tooltip = region.tooltip,
                                    .child = SizedBox{.width = region.rect.width, .height = region.rect.height}});
  }
  updateChildren(nodes);
  // Children were made in region order, so index i pairs a child with its rectangle, in canvas
  // coordinates.
  for (std::size_t i = 0; i < children().size() && i < regions_.size(); ++i) {
    const Rect& r = regions_[i].rect;
    children()[i]->layout(Constraints::tight(r.size()));
    children()[i]->setOffset(r.origin());
  }
  return size;
}

// Regions depend on the size, which is settled in layout, so mounting and updating just request
// one.
void CanvasElement::syncRegions() { markNeedsLayout(); }

void CanvasElement::paintInto(CanvasPainter& painter) {
  const auto& p = props();
  if (!p.paint) return;
  CanvasContext context(painter, engine().backend(), theme().defaultTextStyle(), metrics().textScale);
  p.paint(context, laidOutSize());
}

void CanvasElement::paint(Painter& painter, Offset origin) {
  // A painter that cannot draw canvases skips the drawing but still paints the children.
  if (auto* canvas = dynamic_cast<CanvasPainter*>(&painter)) {
    canvas->save();
    // The translation precedes the clip because the clip rectangle is in canvas coordinates.
    // Restoring before the children matters: they get `origin` themselves and would otherwise be
    // shifted twice.
    canvas->transform(Matrix::translation(origin.x, origin.y));
    canvas->clipPath(Path().addRect({0, 0, laidOutSize().width, laidOutSize().height}));
    paintInto(*canvas);
    canvas->restore();
  }
  paintChildren(painter, origin);
}

std::string CanvasElement::describe() const {
  std::string out = fmt::format("regions: {}", regions_.size());
  if (!props().semanticLabel.empty()) out += " label: \"" + props().semanticLabel + "\"";
  return out;
}

// ---- QR codes and barcodes ----

namespace {

Node codeError(double width, double height, const std::string& message) {
  return Box{.width = width,
             .height = height,
             .alignment = alignment::center,
             .color = Color::rgb(0xF1F5F9),
             .radius = BorderRadius::all(8),
             .child = Column{.mainAxisAlignment = MainAxisAlignment::center,
                             .crossAxisAlignment = CrossAxisAlignment::center,
                             .mainAxisSize = MainAxisSize::min,
                             .children = {Icon{.name = "error_outline", .color = Color::rgb(0x94A3B8)},
                                          Text{.text = message, .style = {.size = 11, .color = Color::rgb(0x64748B)},
                                               .align = TextAlign::center}}}};
}

}  // namespace

Node QrCode::build(BuildContext&) const {
  std::shared_ptr<const docs::QrMatrix> matrix;
  try {
    // Shared ownership lets copies of the paint callback use one matrix and keep it alive after
    // build returns.
    matrix = std::make_shared<const docs::QrMatrix>(docs::QrMatrix::encode(data));
  } catch (const std::exception&) {
    return codeError(size, size, "This code cannot be shown");
  }
  const Color dark = color, light = background;
  const int quiet = std::max(0, quietModules);
  return Canvas{.width = size, .height = size,
                .paint = [matrix, dark, light, quiet](CanvasContext& c, Size box) {
                  // The quiet zone counts on both sides: 21 modules with 2 quiet ones make 25, so
                  // a 160 box gives 6.4 per module and the first module starts at 12.8.
                  const int modules = matrix->size() + 2 * quiet;
                  const double unit = std::min(box.width, box.height) / modules;
                  c.drawRect({0, 0, box.width, box.height}, {.color = light});
                  Path path;
                  for (int y = 0; y < matrix->size(); ++y) {
                    for (int x = 0; x < matrix->size(); ++x) {
                      if (matrix->dark(x, y)) path.addRect({(x + quiet) * unit, (y + quiet) * unit, unit, unit});
                    }
                  }
                  c.drawPath(path, {.color = dark});
                },
                .semanticLabel = "QR code"};
}

Node Barcode::build(BuildContext&) const {
  std::shared_ptr<const docs::BarPattern> pattern;
  try {
    pattern = std::make_shared<const docs::BarPattern>(docs::encodeCode128(data));
  } catch (const std::exception&) {
    // Without a pattern there is no module count to derive a width from, hence the fixed fallback.
    return codeError(width.value_or(200), height, "This code cannot be shown");
  }
  const double totalWidth = width.value_or(2.0 * (pattern->totalModules + 20));
  const Color ink = color;
  const bool text = showText;
  const std::string label = "Barcode " + pattern->text;
  return Canvas{.width = totalWidth, .height = height,
                .paint = [pattern, ink, text](CanvasContext& c, Size box) {
                  // Derived from the actual box, so the bars still fit when layout changes the
                  // requested width.
                  const double unit = box.width / (pattern->totalModules + 20);  // 10 modules of quiet zone per side
                  const double textHeight = text ? 16 : 0;
                  double x = 10 * unit;
                  Path bars;
                  for (std::size_t i = 0; i < pattern->widths.size(); ++i) {
                    const double w = pattern->widths[i] * unit;
                    // Widths alternate bar and space, beginning with a bar; both advance x. With a
                    // unit of 2, widths 2, 1, 1 draw bars at 20 and 26. The maximum keeps the
                    // height from going negative in a box shorter than the text strip.
                    if (i % 2 == 0) bars.addRect({x, 0, w, std::max(0.0, box.height - textHeight)});
                    x += w;
                  }
                  c.drawPath(bars, {.color = ink});
                  if (text) {
                    c.drawText({.text = pattern->text, .style = {.size = 11, .color = ink}, .maxWidth = box.width,
                                .align = TextAlign::center},
                               {0, box.height - textHeight + 2});
                  }
                },
                .semanticLabel = label};
}

}  // namespace ui
