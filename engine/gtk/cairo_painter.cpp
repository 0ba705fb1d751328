#include "gtk/cairo_painter.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <utility>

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

// The level nearest to `v` (0..255), halves away from zero as std::lround rounds them, without its call.
std::uint8_t nearestLevel(double v) {
  auto level = static_cast<unsigned>(v);
  if (v - level >= 0.5) ++level;
  return std::uint8_t(level);
}

// A colour as cairo keeps it in a picture: premultiplied, alpha in the top byte.
std::uint32_t premultipliedPixel(ui::Color c) {
  const auto premultiplied = [&c](std::uint8_t v) { return std::uint32_t((v * c.a + 127) / 255); };
  return std::uint32_t(c.a) << 24 | premultiplied(c.r) << 16 | premultiplied(c.g) << 8 | premultiplied(c.b);
}

// A gradient's pixels along its fraction of the turn. The spans between its stops are worked out once; a
// fraction at or past either end of its span is that end's colour as it stands (the mix there gives it
// exactly), and only a fraction inside a span is mixed.
class SweepColours {
 public:
  explicit SweepColours(const ui::CanvasGradient& g) {
    const std::size_t n = g.colors.size();
    if (n < 2) {
      only_ = n == 0 ? premultipliedPixel({}) : premultipliedPixel(g.colors[0]);
      return;
    }
    auto stop = [&](std::size_t i) { return i < g.stops.size() ? g.stops[i] : double(i) / double(n - 1); };
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const ui::Color first = g.colors[i], last = g.colors[i + 1];
      spans_.push_back({stop(i), stop(i + 1), first, last, premultipliedPixel(first), premultipliedPixel(last)});
    }
  }

  std::uint32_t at(double t) const {
    if (spans_.empty()) return only_;
    std::size_t i = 0;
    while (t > spans_[i].to && i + 1 < spans_.size()) ++i;
    const Span& s = spans_[i];
    if (!(s.to > s.from) || t <= s.from) return s.firstPixel;
    if (t >= s.to) return s.lastPixel;
    const double f = (t - s.from) / (s.to - s.from);
    // A level both ends share is that level all along the span, and an opaque pixel is its colour as it
    // stands: neither is mixed or premultiplied.
    auto mix = [f](std::uint8_t p, std::uint8_t q) { return p == q ? p : nearestLevel(p + (q - p) * f); };
    const ui::Color x = s.first, y = s.last;
    const ui::Color c{mix(x.r, y.r), mix(x.g, y.g), mix(x.b, y.b), mix(x.a, y.a)};
    if (c.a == 255) return 0xFF000000u | std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
    return premultipliedPixel(c);
  }

 private:
  struct Span {
    double from, to;
    ui::Color first, last;
    std::uint32_t firstPixel, lastPixel;
  };
  std::vector<Span> spans_;
  std::uint32_t only_ = 0;  // without spans: the one colour, or none
};

using Pattern = std::unique_ptr<cairo_pattern_t, decltype(&cairo_pattern_destroy)>;

// Cairo has no sweep gradient, and a mesh pattern is rasterised in client memory and uploaded on each
// use. A sweep's colour depends only on the angle about its centre, so one picture of it (a square whose
// centre is the gradient's, each pixel given the colour of its angle) serves every use of the same colours
// and stops: it is turned to the gradient's start angle and grown to reach the shape. The pictures are
// kept (`SweepPictures`); without a keeper the picture is made for the one use.
void setSweepSource(cairo_t* cr, const ui::CanvasGradient& g, bool stroke, SweepPictures* pictures) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (stroke) {
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
  } else {
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
  }
  // The farthest the shape reaches from the centre, in user units: the picture's half side is grown to it.
  const double reach = std::hypot(std::max(std::abs(x0 - g.from.x), std::abs(x1 - g.from.x)),
                                  std::max(std::abs(y0 - g.from.y), std::abs(y1 - g.from.y))) + 1;
  SweepPictures once;
  cairo_surface_t* picture = pictures ? pictures->pictureFor(g, cairo_get_target(cr)) : once.pictureOf(g);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture);
  // The pattern's matrix takes user space to the picture's: about the centre, turned back by the start
  // angle, and scaled so that `reach` is the picture's half side.
  const double half = SweepPictures::side / 2.0;
  cairo_matrix_t matrix;
  cairo_matrix_init_translate(&matrix, half, half);
  cairo_matrix_scale(&matrix, half / reach, half / reach);
  cairo_matrix_rotate(&matrix, -g.startAngle);
  cairo_matrix_translate(&matrix, -g.from.x, -g.from.y);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_set_source(cr, pattern);
  cairo_pattern_destroy(pattern);
}

// The paint's colour or gradient as the source, for the path already set and the stroke or fill settings
// already made.
void setSource(cairo_t* cr, const ui::Paint& paint, SweepPictures* sweeps) {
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
    case ui::GradientKind::sweep: setSweepSource(cr, g, paint.stroke, sweeps); return;
  }
  addStops(pattern.get(), g);
  cairo_set_source(cr, pattern.get());
}

}  // namespace

SweepPictures::~SweepPictures() {
  for (const Picture& p : pictures_) {
    cairo_surface_destroy(p.surface);
    if (p.onDevice) cairo_surface_destroy(p.onDevice);
  }
}

cairo_surface_t* SweepPictures::pictureOf(const ui::CanvasGradient& g) { return find(g).surface; }

cairo_surface_t* SweepPictures::pictureFor(const ui::CanvasGradient& g, cairo_surface_t* target) {
  Picture& picture = find(g);
  cairo_device_t* device = cairo_surface_get_device(target);
  if (!device) return picture.surface;
  if (picture.onDevice && (cairo_surface_get_device(picture.onDevice) != device ||
                           cairo_surface_get_type(picture.onDevice) != cairo_surface_get_type(target))) {
    cairo_surface_destroy(std::exchange(picture.onDevice, nullptr));
  }
  if (!picture.onDevice) {
    cairo_surface_t* copy = cairo_surface_create_similar(target, CAIRO_CONTENT_COLOR_ALPHA, side, side);
    cairo_t* cr = cairo_create(copy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, picture.surface, 0, 0);
    cairo_paint(cr);
    const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS && cairo_surface_status(copy) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    if (!drawn) {
      cairo_surface_destroy(copy);
      return picture.surface;
    }
    picture.onDevice = copy;
  }
  return picture.onDevice;
}

SweepPictures::Picture& SweepPictures::find(const ui::CanvasGradient& g) {
  for (Picture& p : pictures_) {
    if (p.colors == g.colors && p.stops == g.stops) return p;
  }
  // A few gradients are in use at a time; past that the oldest picture goes.
  constexpr std::size_t most = 8;
  if (pictures_.size() == most) {
    cairo_surface_destroy(pictures_.front().surface);
    if (pictures_.front().onDevice) cairo_surface_destroy(pictures_.front().onDevice);
    pictures_.erase(pictures_.begin());
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const double centre = side / 2.0;
  // A pixel's angle, as a fraction of the turn from the positive x axis (clockwise, as y grows downwards),
  // is made once for it and for its mirror below the centre: atan2 is odd in y, so where a pixel above
  // lies at q of the turn (q < 0, the fraction q + 1), its mirror lies at exactly -q.
  const SweepColours colours(g);
  static_assert(side % 2 == 0, "no row lies on the centre");
  for (int y = 0; y < side / 2; ++y) {
    auto* above = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
    auto* below = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(side - 1 - y) * stride);
    const double dy = y + 0.5 - centre;
    for (int x = 0; x < side; ++x) {
      const double q = std::atan2(dy, x + 0.5 - centre) / (2 * std::numbers::pi);
      above[x] = colours.at(q + 1);
      below[x] = colours.at(-q);
    }
  }
  cairo_surface_mark_dirty(surface);
  pictures_.push_back({g.colors, g.stops, surface});
  return pictures_.back();
}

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

void cairoDrawPath(cairo_t* cr, const ui::Path& path, const ui::Paint& paint, SweepPictures* sweeps) {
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
    setSource(cr, paint, sweeps);
    cairo_stroke(cr);
  } else {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    setSource(cr, paint, sweeps);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

bool cairoFillGrid(cairo_t* cr, const ui::Path& shape, ui::Size step, int columns, int rows, const ui::Paint& paint) {
  if (paint.stroke || (paint.gradient && !paint.gradient->colors.empty())) return false;
  if (columns <= 0 || rows <= 0) return true;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_surface_t* target = cairo_get_group_target(cr);
  double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;
  cairo_surface_get_device_scale(target, &scaleX, &scaleY);
  cairo_surface_get_device_offset(target, &offsetX, &offsetY);
  if (m.xx != 1 || m.yy != 1 || m.xy != 0 || m.yx != 0 || scaleX != 1 || scaleY != 1 ||
      offsetX != std::floor(offsetX) || offsetY != std::floor(offsetY)) {
    return false;
  }
  constexpr double largestCell = 1024;
  const double cellWidth = step.width, cellHeight = step.height;
  if (!(cellWidth >= 1 && cellHeight >= 1 && cellWidth <= largestCell && cellHeight <= largestCell) ||
      cellWidth != std::floor(cellWidth) || cellHeight != std::floor(cellHeight)) {
    return false;
  }
  // The first copy's cell, in device pixels, with a pixel of room about the shape's outline.
  cairoAppendPath(cr, shape);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  cairo_new_path(cr);
  const double left = std::floor(x0 + m.x0) - 1, top = std::floor(y0 + m.y0) - 1;
  if (!(std::ceil(x1 + m.x0) + 1 <= left + cellWidth && std::ceil(y1 + m.y0) + 1 <= top + cellHeight)) return false;
  // A fill cut by the clip's left or top edge (the surface's, or a repaint's) can cover the cut copies'
  // pixels there a level differently from their stamp.
  double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
  cairo_restore(cr);
  if (left + 1 < clipLeft || top + 1 < clipTop) return false;
  const int width = int(cellWidth), height = int(cellHeight);
  cairo_surface_t* cell = cairo_surface_create_similar(target, CAIRO_CONTENT_ALPHA, width, height);
  cairo_t* inner = cairo_create(cell);
  cairo_set_antialias(inner, cairo_get_antialias(cr));
  cairo_set_tolerance(inner, cairo_get_tolerance(cr));
  cairo_translate(inner, m.x0 - left, m.y0 - top);
  cairoAppendPath(inner, shape);
  cairo_set_fill_rule(inner, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgba(inner, 0, 0, 0, 1);
  cairo_fill(inner);
  const bool drawn = cairo_status(inner) == CAIRO_STATUS_SUCCESS && cairo_surface_status(cell) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(inner);
  if (!drawn) {
    cairo_surface_destroy(cell);
    return false;
  }
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, left, top, cellWidth * columns, cellHeight * rows);
  cairo_clip(cr);
  setColor(cr, paint.color);
  cairo_pattern_t* mask = cairo_pattern_create_for_surface(cell);
  cairo_matrix_t place;
  cairo_matrix_init_translate(&place, -left, -top);
  cairo_pattern_set_matrix(mask, &place);
  cairo_pattern_set_extend(mask, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(mask, CAIRO_FILTER_NEAREST);
  cairo_mask(cr, mask);
  cairo_pattern_destroy(mask);
  cairo_restore(cr);
  cairo_surface_destroy(cell);
  return true;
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
