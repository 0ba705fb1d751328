#include "gtk/cairo_painter.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace engine::gtk {

namespace {

void setColor(cairo_t* cr, ui::Color c) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0); }

void addStops(cairo_pattern_t* pattern, const ui::CanvasGradient& g) {
  const std::size_t n = g.colors.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double at = i < g.stops.size() ? g.stops[i] : (n > 1 ? double(i) / double(n - 1) : 0);
    const ui::Color c = g.colors[i];
    cairo_pattern_add_color_stop_rgba(pattern, at, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
  }
}

ui::Color colorAt(const ui::CanvasGradient& g, double t) {
  const std::size_t n = g.colors.size();
  if (n == 0) return {};
  if (n == 1) return g.colors[0];
  auto stop = [&](std::size_t i) { return i < g.stops.size() ? g.stops[i] : double(i) / double(n - 1); };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double a = stop(i), b = stop(i + 1);
    if (t <= b || i + 2 == n) {
      const double f = b > a ? std::clamp((t - a) / (b - a), 0.0, 1.0) : 0;
      const ui::Color x = g.colors[i], y = g.colors[i + 1];
      auto mix = [f](std::uint8_t p, std::uint8_t q) { return std::uint8_t(std::lround(p + (q - p) * f)); };
      return {mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b), mix(x.a, y.a)};
    }
  }
  return g.colors.back();
}

using Pattern = std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)>;

// Cairo has no sweep gradient, and a mesh pattern is rasterised in client memory and uploaded on each
// use. The sweep is painted as thin solid wedges around its centre into a group the size of the shape (a
// surface of the target's own kind), which then is the shape's source. The wedges are not antialiased,
// so neighbours meet without seams or overlaps; the shape's own edge is.
void setSweepSource(cairo_t* cr, const ui::CanvasGradient& g, bool stroke) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (stroke) {
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  } else {
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  }
  const double reach = 2 * std::hypot(std::max(std::abs(x0 - g.from.x), std::abs(x1 - g.from.x)),
                                      std::max(std::abs(y0 - g.from.y), std::abs(y1 - g.from.y))) + 1;
  cairo_path_t* shape = cairo_copy_path(cr);
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_rectangle(cr, x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2);
  cairo_clip(cr);
  cairo_push_group(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  constexpr int wedges = 360;
  const double step = 2 * std::numbers::pi / wedges;
  for (int i = 0; i < wedges; ++i) {
    // The group starts clear: a clear wedge (most of a short highlight's turn) has nothing to draw.
    const ui::Color color = colorAt(g, (i + 0.5) / wedges);
    if (color.a == 0) continue;
    const double a0 = g.startAngle + i * step, a1 = a0 + step;
    cairo_move_to(cr, g.from.x, g.from.y);
    cairo_line_to(cr, g.from.x + reach * std::cos(a0), g.from.y + reach * std::sin(a0));
    cairo_line_to(cr, g.from.x + reach * std::cos(a1), g.from.y + reach * std::sin(a1));
    cairo_close_path(cr);
    setColor(cr, color);
    cairo_fill(cr);
  }
  cairo_pattern_t* sweep = cairo_pop_group(cr);
  cairo_restore(cr);
  cairo_append_path(cr, shape);
  cairo_path_destroy(shape);
  cairo_set_source(cr, sweep);
  cairo_pattern_destroy(sweep);
}

// The paint's colour or gradient as the source, for the path already set and the stroke or fill settings
// already made.
void setSource(cairo_t* cr, const ui::Paint& paint) {
  if (!paint.gradient || paint.gradient->colors.empty()) {
    setColor(cr, paint.color);
    return;
  }
  const auto& g = *paint.gradient;
  Pattern pattern(nullptr, cairo_pattern_destroy);
  switch (g.kind) {
    case ui::GradientKind::linear: pattern.reset(cairo_pattern_create_linear(g.from.x, g.from.y, g.to.x, g.to.y)); break;
    case ui::GradientKind::radial:
      pattern.reset(cairo_pattern_create_radial(g.from.x, g.from.y, 0, g.from.x, g.from.y, std::max(g.radius, 0.001)));
      break;
    case ui::GradientKind::sweep: setSweepSource(cr, g, paint.stroke); return;
  }
  addStops(pattern.get(), g);
  cairo_set_source(cr, pattern.get());
}

}  // namespace

void cairoTransform(cairo_t* cr, const ui::Matrix& m) {
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, m.a, m.b, m.c, m.d, m.e, m.f);
  cairo_transform(cr, &matrix);
}

void cairoAppendPath(cairo_t* cr, const ui::Path& path) {
  cairo_new_path(cr);
  for (const auto& cmd : path.commands()) {
    switch (cmd.verb) {
      case ui::Path::Verb::move: cairo_move_to(cr, cmd.points[0].x, cmd.points[0].y); break;
      case ui::Path::Verb::line: cairo_line_to(cr, cmd.points[0].x, cmd.points[0].y); break;
      case ui::Path::Verb::cubic:
        cairo_curve_to(cr, cmd.points[0].x, cmd.points[0].y, cmd.points[1].x, cmd.points[1].y, cmd.points[2].x,
                       cmd.points[2].y);
        break;
      case ui::Path::Verb::arc:
        if (cmd.end >= cmd.start) {
          cairo_arc(cr, cmd.points[0].x, cmd.points[0].y, cmd.radius, cmd.start, cmd.end);
        } else {
          cairo_arc_negative(cr, cmd.points[0].x, cmd.points[0].y, cmd.radius, cmd.start, cmd.end);
        }
        break;
      case ui::Path::Verb::close: cairo_close_path(cr); break;
    }
  }
}

void cairoClipPath(cairo_t* cr, const ui::Path& path) {
  cairoAppendPath(cr, path);
  cairo_clip(cr);
}

void cairoDrawPath(cairo_t* cr, const ui::Path& path, const ui::Paint& paint) {
  cairo_save(cr);
  cairoAppendPath(cr, path);
  if (paint.stroke) {
    cairo_set_line_width(cr, paint.strokeWidth);
    cairo_set_line_cap(cr, paint.cap == ui::StrokeCap::round    ? CAIRO_LINE_CAP_ROUND
                           : paint.cap == ui::StrokeCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, paint.join == ui::StrokeJoin::round   ? CAIRO_LINE_JOIN_ROUND
                            : paint.join == ui::StrokeJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                  : CAIRO_LINE_JOIN_MITER);
    if (!paint.dashes.empty()) cairo_set_dash(cr, paint.dashes.data(), int(paint.dashes.size()), 0);
    setSource(cr, paint);
    cairo_stroke(cr);
  } else {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    setSource(cr, paint);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

void cairoDrawShadow(cairo_t* cr, const ui::Path& path, const ui::Shadow& shadow) {
  // Widening, fading strokes around the offset shape stand in for a gaussian blur.
  cairo_save(cr);
  cairo_translate(cr, shadow.offset.x, shadow.offset.y);
  cairoAppendPath(cr, path);
  const ui::Color c = shadow.color;
  const int steps = std::max(1, int(std::ceil(shadow.blur / 2)));
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (int i = steps; i >= 1; --i) {
    const double width = 2 * shadow.spread + shadow.blur * i / steps;
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0 / (steps + 1));
    cairo_set_line_width(cr, width);
    cairo_stroke_preserve(cr);
  }
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace engine::gtk
