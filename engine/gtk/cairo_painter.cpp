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

// Cairo has no sweep gradient: a mesh of thin wedges, each a linear blend of its two edge colours.
Pattern sweepPattern(const ui::CanvasGradient& g, double reach) {
  cairo_pattern_t* mesh = cairo_pattern_create_mesh();
  constexpr int wedges = 90;
  const double step = 2 * std::numbers::pi / wedges;
  for (int i = 0; i < wedges; ++i) {
    const double a0 = g.startAngle + i * step, a1 = a0 + step;
    const ui::Color c0 = colorAt(g, double(i) / wedges), c1 = colorAt(g, double(i + 1) / wedges);
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, g.from.x, g.from.y);
    cairo_mesh_pattern_line_to(mesh, g.from.x + reach * std::cos(a0), g.from.y + reach * std::sin(a0));
    cairo_mesh_pattern_line_to(mesh, g.from.x + reach * std::cos(a1), g.from.y + reach * std::sin(a1));
    cairo_mesh_pattern_line_to(mesh, g.from.x, g.from.y);
    const ui::Color corners[] = {c0, c0, c1, c1};
    for (int k = 0; k < 4; ++k) {
      const ui::Color c = corners[k];
      cairo_mesh_pattern_set_corner_color_rgba(mesh, k, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
    }
    cairo_mesh_pattern_end_patch(mesh);
  }
  return Pattern(mesh, cairo_pattern_destroy);
}

void setSource(cairo_t* cr, const ui::Paint& paint, const ui::Path& path) {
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
    case ui::GradientKind::sweep: {
      const ui::Rect b = path.bounds();
      const double reach = 2 * std::hypot(std::max(std::abs(b.x - g.from.x), std::abs(b.right() - g.from.x)),
                                          std::max(std::abs(b.y - g.from.y), std::abs(b.bottom() - g.from.y))) + 1;
      pattern = sweepPattern(g, reach);
      cairo_set_source(cr, pattern.get());
      return;
    }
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
  setSource(cr, paint, path);
  if (paint.stroke) {
    cairo_set_line_width(cr, paint.strokeWidth);
    cairo_set_line_cap(cr, paint.cap == ui::StrokeCap::round    ? CAIRO_LINE_CAP_ROUND
                           : paint.cap == ui::StrokeCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, paint.join == ui::StrokeJoin::round   ? CAIRO_LINE_JOIN_ROUND
                            : paint.join == ui::StrokeJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                  : CAIRO_LINE_JOIN_MITER);
    if (!paint.dashes.empty()) cairo_set_dash(cr, paint.dashes.data(), int(paint.dashes.size()), 0);
    cairo_stroke(cr);
  } else {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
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
