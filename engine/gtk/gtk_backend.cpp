#include "gtk/gtk_backend.hpp"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "async/early_work.hpp"
#include "async/loop.hpp"
#include "gtk/cairo_painter.hpp"
#include "gtk/desktop_integration.hpp"
#include "ui/native_reach.hpp"

namespace engine::gtk {

namespace {

void gtkBackendSetColor(cairo_t* cr, ui::Color c) { cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0); }

void roundedRect(cairo_t* cr, const ui::Rect& r, const ui::BorderRadius& radius) {
  const double limit = std::min(r.width, r.height) / 2;
  const double tl = std::min(radius.topLeft, limit), tr = std::min(radius.topRight, limit);
  const double br = std::min(radius.bottomRight, limit), bl = std::min(radius.bottomLeft, limit);
  constexpr double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.right() - tr, r.top() + tr, tr, -pi / 2, 0);
  cairo_arc(cr, r.right() - br, r.bottom() - br, br, 0, pi / 2);
  cairo_arc(cr, r.left() + bl, r.bottom() - bl, bl, pi / 2, pi);
  cairo_arc(cr, r.left() + tl, r.top() + tl, tl, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

void boxPath(cairo_t* cr, const ui::Rect& r, const ui::BoxDecoration& d) {
  if (d.circle) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.width / 2, r.y + r.height / 2, std::min(r.width, r.height) / 2, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
  } else if (d.radius.isZero()) {
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  } else {
    roundedRect(cr, r, d.radius);
  }
}

// Whether the context's transformation is the drawing's (as pango keeps it: without the translation).
bool shapedForTransform(cairo_t* cr, PangoContext* context) {
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const PangoMatrix* shaped = pango_context_get_matrix(context);
  if (!shaped) return m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1;
  return shaped->xx == m.xx && shaped->yx == m.yx && shaped->xy == m.xy && shaped->yy == m.yy;
}

// The repainted region's bounding rectangle, in the painter's coordinates.
ui::Rect clipExtents(cairo_t* cr) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  return {x1, y1, x2 - x1, y2 - y1};
}

// The pieces of a repaint, each the box around rectangles of it that touch (the region splits one damaged
// area into bands where others lie beside it), to be painted one at a time when there are a few and they
// cover at most half of the box around them all; none when one paint of the whole is better (one piece,
// many, pieces that fill most of their box, or a clip that is not made of rectangles). A piece is painted
// whole once: a layer drawn through a picture of its own (a scale, an opacity) that lay in two bands would
// make its picture twice.
std::vector<ui::Rect> separatePieces(cairo_t* cr) {
  constexpr int mostRectangles = 16;
  constexpr std::size_t mostPieces = 4;
  std::vector<ui::Rect> pieces;
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  if (list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles > 1 && list->num_rectangles <= mostRectangles) {
    for (int i = 0; i < list->num_rectangles; ++i) {
      const cairo_rectangle_t& r = list->rectangles[i];
      ui::Rect piece{r.x, r.y, r.width, r.height};
      // Takes in every piece it touches, and again with what it became, until it touches none.
      for (bool merged = true; merged;) {
        merged = false;
        for (auto it = pieces.begin(); it != pieces.end(); ++it) {
          if (it->x <= piece.right() && piece.x <= it->right() && it->y <= piece.bottom() && piece.y <= it->bottom()) {
            piece = piece.united(*it);
            pieces.erase(it);
            merged = true;
            break;
          }
        }
      }
      pieces.push_back(piece);
    }
    double covered = 0;
    for (const ui::Rect& piece : pieces) covered += piece.width * piece.height;
    const ui::Rect all = clipExtents(cr);
    if (pieces.size() < 2 || pieces.size() > mostPieces || !(covered * 2 <= all.width * all.height)) pieces.clear();
  }
  cairo_rectangle_list_destroy(list);
  return pieces;
}

class CairoPainter final : public ui::Painter, public ui::CanvasPainter, public ui::PictureKeeper {
 public:
  CairoPainter(cairo_t* cr, GtkWidget* container, std::map<const void*, GtkBackend::Kept>& kept, SweepPictures& sweeps)
      : cr_(cr), container_(container), kept_(kept), sweeps_(sweeps), clips_(clipExtents(cr)) {}
  CairoPainter(const CairoPainter&) = delete;
  CairoPainter& operator=(const CairoPainter&) = delete;
  // A paint that stopped inside a scale leaves its pictures open.
  ~CairoPainter() override {
    while (!scales_.empty()) {
      if (scales_.back().picture) {
        cairo_destroy(cr_);
        cr_ = scales_.back().outer;
        cairo_surface_destroy(scales_.back().picture);
      }
      scales_.pop_back();
    }
  }

  // Canvases (save, restore, opacity and text are shared with the element painter).
  void transform(const ui::Matrix& matrix) override { cairoTransform(cr_, matrix); }
  void clipPath(const ui::Path& path) override { cairoClipPath(cr_, path); }
  void drawPath(const ui::Path& path, const ui::Paint& paint) override { cairoDrawPath(cr_, path, paint, &sweeps_); }
  void drawShadow(const ui::Path& path, const ui::Shadow& shadow) override { cairoDrawShadow(cr_, path, shadow); }
  void fillGrid(const ui::Path& shape, ui::Size step, int columns, int rows, const ui::Paint& paint) override {
    if (!cairoFillGrid(cr_, shape, step, columns, rows, paint)) ui::CanvasPainter::fillGrid(shape, step, columns, rows, paint);
  }

  void save() override {
    cairo_save(cr_);
    clips_.save();
  }
  void restore() override {
    cairo_restore(cr_);
    clips_.restore();
  }
  std::optional<ui::Rect> clipBounds() const override { return clips_.bounds(); }
  void clip(const ui::Rect& rect, const ui::BorderRadius& radius) override {
    clips_.clip(rect);
    if (radius.isZero()) {
      cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    } else {
      roundedRect(cr_, rect, radius);
    }
    cairo_clip(cr_);
  }
  void beginOpacity(double opacity) override {
    opacities_.push_back(opacity);
    cairo_push_group(cr_);
  }
  void endOpacity() override {
    cairo_pop_group_to_source(cr_);
    cairo_paint_with_alpha(cr_, opacities_.back());
    opacities_.pop_back();
  }
  // The child is drawn at its natural size into a picture (its text keeps the one font size it was laid
  // out at, rather than making a font instance per factor), and the picture is then painted scaled. The
  // picture holds the part of the child's paint bounds that shows through the scale, with a margin for
  // the filter's reach. It is a surface of its own rather than a cairo group: a group is cut to the
  // target, which in a partial repaint covers only the repainted area, while a picture painted smaller
  // than the child shows parts of it from outside that area.
  void beginScale(const ui::Rect& childRect, const ui::Rect& paintBounds, double factor) override {
    scales_.push_back(scaleOf(childRect, paintBounds, factor));
    openPicture(scales_.back());
  }
  // A kept picture scaled as a whole: its drawKept makes the scale's picture only where that picture would
  // be more than a copy of the kept one over the same pixels.
  void beginKeptScale(const ui::Rect& childRect, const ui::Rect& paintBounds, double factor) override {
    Scaled scaled = scaleOf(childRect, paintBounds, factor);
    scaled.waitsForKept = true;
    scales_.push_back(scaled);
  }
  void endScale() override {
    if (scales_.empty()) return;
    const Scaled scaled = scales_.back();
    scales_.pop_back();
    clips_.restore();
    if (!scaled.picture) return;
    cairo_destroy(cr_);
    cr_ = scaled.outer;
    if (scaled.shows) {
      cairo_save(cr_);
      scaleAbout(scaled);
      cairo_set_source_surface(cr_, scaled.picture, scaled.left, scaled.top);
      cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
      cairo_paint(cr_);
      cairo_restore(cr_);
    }
    cairo_surface_destroy(scaled.picture);
  }
  // The picture is a surface of the target's kind (on X, a pixmap of the server's) the size of the layer in
  // device pixels, drawn whole once with nothing cut from it; a repaint copies the part it needs. Inside a
  // scale's picture or an opacity group it is kept the same way, placed in the pixels of what it is drawn
  // on: a layer that grows or fades as a whole is a copy of its picture on each frame, not drawn again.
  void drawKept(const void* owner, std::uint64_t version, const ui::Rect& rect, const std::function<void()>& paint) override {
    // A scale that holds this picture alone, whose own picture would lie over the same pixels as this one:
    // its picture would be a copy of this one, so this one is painted scaled in its place (the same
    // source for the same paint, the same pixels). Where the scale's picture would cover other pixels (cut
    // by a repaint, or beyond this one), the scale makes its picture and this one is copied into it.
    std::optional<Scaled> scaled;
    if (!scales_.empty() && scales_.back().waitsForKept) {
      Scaled& waiting = scales_.back();
      waiting.waitsForKept = false;
      if (waiting.shows && devicePixels(rect) == std::array{waiting.left, waiting.top, waiting.width, waiting.height}) {
        scaled = waiting;
      } else {
        openPicture(waiting);
      }
    }
    double x1 = rect.x, y1 = rect.y, x2 = rect.right(), y2 = rect.bottom();
    cairo_user_to_device(cr_, &x1, &y1);
    cairo_user_to_device(cr_, &x2, &y2);
    const double left = std::floor(std::min(x1, x2)), top = std::floor(std::min(y1, y2));
    const double width = std::ceil(std::max(x1, x2)) - left, height = std::ceil(std::max(y1, y2)) - top;
    constexpr double largest = 32767;  // what a cairo surface can hold
    if (!(width > 0 && height > 0 && width <= largest && height <= largest)) {
      paint();
      return;
    }
    const double phaseX = std::min(x1, x2) - left, phaseY = std::min(y1, y2) - top;
    GtkBackend::Kept& kept = kept_[owner];
    // Moved by whole pixels (up to the rounding of the coordinates), the layer would be drawn into the same
    // pixels again: the picture goes to its new place as it is.
    constexpr double samePhase = 1e-6;
    if (kept.surface && kept.version == version && kept.width == int(width) && kept.height == int(height) &&
        std::abs(kept.phaseX - phaseX) < samePhase && std::abs(kept.phaseY - phaseY) < samePhase) {
      kept.left = left;
      kept.top = top;
    }
    if (!kept.surface || kept.version != version || kept.left != left || kept.top != top || kept.width != int(width) ||
        kept.height != int(height)) {
      if (kept.surface) cairo_surface_destroy(kept.surface);
      kept = {version, left, top, int(width), int(height), phaseX, phaseY,
              cairo_surface_create_similar(cairo_get_target(cr_), CAIRO_CONTENT_COLOR_ALPHA, int(width), int(height))};
      cairo_t* inner = cairo_create(kept.surface);
      cairo_matrix_t matrix;
      cairo_get_matrix(cr_, &matrix);
      matrix.x0 -= left;
      matrix.y0 -= top;
      cairo_set_matrix(inner, &matrix);
      // However the drawing ends, the painter goes back to the target; a picture not drawn whole is not kept.
      struct Drawing {
        CairoPainter& painter;
        cairo_t* outer;
        ui::ClipStack outerClips;
        GtkBackend::Kept& kept;
        bool whole = false;
        ~Drawing() {
          cairo_destroy(std::exchange(painter.cr_, outer));
          painter.clips_ = std::move(outerClips);
          if (!whole) {
            cairo_surface_destroy(kept.surface);
            kept = {};
          }
        }
      } drawing{*this, std::exchange(cr_, inner), std::exchange(clips_, ui::ClipStack(rect)), kept};
      paint();
      drawing.whole = true;
    }
    cairo_save(cr_);
    if (scaled) {
      scaleAbout(*scaled);
    } else {
      cairo_identity_matrix(cr_);
    }
    cairo_set_source_surface(cr_, kept.surface, kept.left, kept.top);
    if (scaled) cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }
  // The copies of a circle's shadow, each `1 / steps` of its opacity and the next wider by a step, laid
  // over each other: from the innermost copy's edge outwards the shadow fades a level at each copy's edge.
  // One radial fade through those levels draws it in one fill.
  void drawCircleShadow(const ui::Rect& r, const ui::Shadow& s, int steps) {
    const double cx = r.x + r.width / 2 + s.offset.x, cy = r.y + r.height / 2 + s.offset.y;
    const double inner = std::max(0.0, std::min(r.width, r.height) / 2 + s.spread);
    const double outer = inner + s.blur / 2;
    if (outer <= 0) return;
    const double each = s.color.opacity() / steps;
    cairo_pattern_t* fade = cairo_pattern_create_radial(cx, cy, 0, cx, cy, outer);
    for (int level = steps; level >= 0; --level) {
      const double radius = inner + (outer - inner) * (steps - level) / steps;
      cairo_pattern_add_color_stop_rgba(fade, radius / outer, s.color.r / 255.0, s.color.g / 255.0, s.color.b / 255.0,
                                        1 - std::pow(1 - each, level));
    }
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, outer, 0, 2 * std::numbers::pi);
    cairo_close_path(cr_);
    cairo_set_source(cr_, fade);
    cairo_fill(cr_);
    cairo_pattern_destroy(fade);
  }
  void drawBox(const ui::Rect& r, const ui::BoxDecoration& d) override {
    if (r.width <= 0 || r.height <= 0) return;
    // Shadows: a few widening, fading copies of the shape stand in for a blur; a circle's is one fill of
    // the fade they make.
    for (const auto& s : d.shadows) {
      const int steps = std::max(1, int(std::ceil(s.blur / 2)));
      if (d.circle) {
        drawCircleShadow(r, s, steps);
        continue;
      }
      for (int i = steps; i >= 1; --i) {
        const double grow = s.spread + s.blur * i / steps / 2;
        ui::BoxDecoration shape = d;
        shape.radius = {d.radius.topLeft + grow, d.radius.topRight + grow, d.radius.bottomRight + grow,
                        d.radius.bottomLeft + grow};
        boxPath(cr_, {r.x + s.offset.x - grow, r.y + s.offset.y - grow, r.width + 2 * grow, r.height + 2 * grow}, shape);
        gtkBackendSetColor(cr_, s.color.withOpacity(s.color.opacity() / steps));
        cairo_fill(cr_);
      }
    }
    if (!d.gradient.colors.empty()) {
      const auto& g = d.gradient;
      cairo_pattern_t* pattern = cairo_pattern_create_linear(r.x + g.begin.x * r.width, r.y + g.begin.y * r.height,
                                                             r.x + g.end.x * r.width, r.y + g.end.y * r.height);
      for (std::size_t i = 0; i < g.colors.size(); ++i) {
        const auto& c = g.colors[i];
        const double at = g.colors.size() == 1 ? 0 : double(i) / double(g.colors.size() - 1);
        cairo_pattern_add_color_stop_rgba(pattern, at, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
      }
      boxPath(cr_, r, d);
      cairo_set_source(cr_, pattern);
      cairo_fill(cr_);
      cairo_pattern_destroy(pattern);
    } else if (!d.color.transparent()) {
      boxPath(cr_, r, d);
      gtkBackendSetColor(cr_, d.color);
      cairo_fill(cr_);
    }
    if (d.border.width > 0 && !d.border.color.transparent()) {
      const double w = d.border.width;
      ui::BoxDecoration inner = d;
      inner.radius = {std::max(0.0, d.radius.topLeft - w / 2), std::max(0.0, d.radius.topRight - w / 2),
                      std::max(0.0, d.radius.bottomRight - w / 2), std::max(0.0, d.radius.bottomLeft - w / 2)};
      boxPath(cr_, {r.x + w / 2, r.y + w / 2, r.width - w, r.height - w}, inner);
      gtkBackendSetColor(cr_, d.border.color);
      cairo_set_line_width(cr_, w);
      cairo_stroke(cr_);
    }
  }
  void drawText(const ui::TextLayout& layout, ui::Offset origin, ui::Color color) override {
    if (!layout.native) return;
    auto* pl = static_cast<PangoLayout*>(layout.native.get());
    cairo_save(cr_);
    cairo_rectangle(cr_, origin.x, origin.y, layout.size.width, layout.size.height + 1);
    cairo_clip(cr_);
    gtkBackendSetColor(cr_, color);
    cairo_move_to(cr_, origin.x, origin.y);
    // The layouts share one context, and a context brought to another target's font options (the window,
    // the picture of a growing mark) shapes all their text again. It keeps the window's options and
    // follows the transformation only.
    if (!shapedForTransform(cr_, pango_layout_get_context(pl))) pango_cairo_update_layout(cr_, pl);
    pango_cairo_show_layout(cr_, pl);
    cairo_restore(cr_);
  }
  // Images are premultiplied surfaces, decoded for the size they are shown at: painted at that size they
  // are a copy to whole device pixels, and only a picture waiting for its own size is resampled.
  void drawImage(const ui::ImageData& image, const ui::Rect& r) override {
    if (!image.native || image.width <= 0 || image.height <= 0) return;
    auto* surface = static_cast<cairo_surface_t*>(image.native.get());
    double x = r.x, y = r.y, w = r.width, h = r.height;
    cairo_user_to_device_distance(cr_, &w, &h);
    cairo_save(cr_);
    if (std::abs(w - image.width) < 1 && std::abs(h - image.height) < 1) {
      cairo_user_to_device(cr_, &x, &y);
      cairo_identity_matrix(cr_);
      cairo_set_source_surface(cr_, surface, std::round(x), std::round(y));
      cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    } else {
      cairo_translate(cr_, r.x, r.y);
      cairo_scale(cr_, r.width / image.width, r.height / image.height);
      cairo_set_source_surface(cr_, surface, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
    }
    cairo_paint(cr_);
    cairo_restore(cr_);
  }
  void strokeArc(ui::Offset c, double radius, double start, double end, double width, ui::Color color) override {
    cairo_new_path(cr_);
    cairo_arc(cr_, c.x, c.y, radius, start, end);
    gtkBackendSetColor(cr_, color);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr_);
  }
  void strokePolyline(const std::vector<ui::Offset>& points, double width, ui::Color color) override {
    if (points.size() < 2) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    gtkBackendSetColor(cr_, color);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
  }
  void drawNative(ui::NativeControl& control) override;

 private:
  cairo_t* cr_;
  GtkWidget* container_;
  std::map<const void*, GtkBackend::Kept>& kept_;  // the backend's, across paints
  SweepPictures& sweeps_;                           // the backend's, across paints
  struct Scaled {
    ui::Offset centre;
    double factor;
    cairo_t* outer;             // what the picture is painted on
    cairo_surface_t* picture;   // none while the scale waits for its kept picture, or painted it
    double left, top;           // the picture's place in the outer context's device units
    double width, height;       // its size in device units, when it shows
    bool shows;
    bool waitsForKept = false;  // its child is a kept picture, which drawKept paints scaled
  };
  // Clips to what shows through the scale, and works out the picture's place.
  Scaled scaleOf(const ui::Rect& childRect, const ui::Rect& paintBounds, double factor) {
    const ui::Offset centre = childRect.center();
    clips_.save();
    clips_.scale(centre, factor);
    ui::Rect area = paintBounds;
    if (const std::optional<ui::Rect>& shown = clips_.bounds()) {
      const double margin = 2 / factor + 1;
      area = area.intersect({shown->x - margin, shown->y - margin, shown->width + 2 * margin, shown->height + 2 * margin});
    }
    clips_.clip(area);
    // The area in device units, out to whole pixels.
    double x1 = area.x, y1 = area.y, x2 = area.right(), y2 = area.bottom();
    cairo_user_to_device(cr_, &x1, &y1);
    cairo_user_to_device(cr_, &x2, &y2);
    const double left = std::floor(std::min(x1, x2)), top = std::floor(std::min(y1, y2));
    const double width = std::ceil(std::max(x1, x2)) - left, height = std::ceil(std::max(y1, y2)) - top;
    const bool shows = std::isfinite(left) && std::isfinite(top) && width > 0 && height > 0 && std::isfinite(width) &&
                       std::isfinite(height);
    return {centre, factor, cr_, nullptr, shows ? left : 0, shows ? top : 0, shows ? width : 1, shows ? height : 1, shows};
  }
  // The pixels `rect` lies over, out to whole ones: left, top, width and height in device units.
  std::array<double, 4> devicePixels(const ui::Rect& rect) const {
    double x1 = rect.x, y1 = rect.y, x2 = rect.right(), y2 = rect.bottom();
    cairo_user_to_device(cr_, &x1, &y1);
    cairo_user_to_device(cr_, &x2, &y2);
    const double left = std::floor(std::min(x1, x2)), top = std::floor(std::min(y1, y2));
    return {left, top, std::ceil(std::max(x1, x2)) - left, std::ceil(std::max(y1, y2)) - top};
  }
  // Makes the scale's picture and paints into it from here on.
  void openPicture(Scaled& scaled) {
    constexpr double largest = 32767;  // what a cairo surface can hold
    scaled.waitsForKept = false;
    scaled.picture = cairo_surface_create_similar(cairo_get_target(scaled.outer), CAIRO_CONTENT_COLOR_ALPHA,
                                                  int(std::min(scaled.width, largest)), int(std::min(scaled.height, largest)));
    cairo_t* inner = cairo_create(scaled.picture);
    cairo_matrix_t matrix;
    cairo_get_matrix(scaled.outer, &matrix);
    if (scaled.shows) {
      matrix.x0 -= scaled.left;
      matrix.y0 -= scaled.top;
    }
    cairo_set_matrix(inner, &matrix);
    cr_ = inner;
  }
  // What is painted next on the outer context shows scaled about the scale's centre in device units, where
  // the pixels are.
  void scaleAbout(const Scaled& scaled) {
    double cx = scaled.centre.x, cy = scaled.centre.y;
    cairo_user_to_device(cr_, &cx, &cy);
    cairo_identity_matrix(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, scaled.factor, scaled.factor);
    cairo_translate(cr_, -cx, -cy);
  }
  ui::ClipStack clips_;  // what the element painter clipped to (canvas transforms and paths aside)
  std::vector<double> opacities_;
  std::vector<Scaled> scales_;
};

// ---- native entries ----

// Presses over a native control go to what the engine draws over it (its input windows let them through)
// unless the pointer reaches it. The windows exist once it is realized, so this is set at each placing.
// A window let through passes a press on to its own child windows, so those are let through as well.
void letWindowsThrough(GdkWindow* window, GtkWidget* widget, bool through) {
  for (GList* child = gdk_window_peek_children(window); child != nullptr; child = child->next) {
    auto* sub = GDK_WINDOW(child->data);
    gpointer owner = nullptr;
    gdk_window_get_user_data(sub, &owner);
    if (owner != widget) continue;
    gdk_window_set_pass_through(sub, through);
    letWindowsThrough(sub, widget, through);
  }
}

void letPressesThrough(GtkWidget* widget, bool through) {
  if (!gtk_widget_get_realized(widget)) return;
  // A widget without a window of its own takes input through child windows of its parent's.
  letWindowsThrough(gtk_widget_get_has_window(widget) ? gtk_widget_get_parent_window(widget) : gtk_widget_get_window(widget), widget,
                    through);
}

// Text from outside may not be valid UTF-8; pango and GTK need it to be.
std::string validUtf8(const std::string& text) {
  if (g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return text;
  char* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
  std::string out = valid;
  g_free(valid);
  return out;
}

class GtkNativeEntry final : public ui::NativeEntry, public ui::PressThrough {
 public:
  explicit GtkNativeEntry(GtkBackend& backend) : backend_(backend) {}
  ~GtkNativeEntry() override { destroy(); }

  void* handle() const override { return widget_; }

  void configure(const ui::EntryConfig& c) override {
    if (!widget_ || c.multiline != config_.multiline) create(c.multiline);
    config_ = c;
    const GtkBackend::EntryStyle next = backend_.entryStyle(c);
    GtkStyleContext* style = gtk_widget_get_style_context(widget_);
    const bool restyled = next.className != style_.className;
    if (restyled) {
      if (style_.provider) {
        gtk_style_context_remove_class(style, style_.className.c_str());
        gtk_style_context_remove_provider(style, GTK_STYLE_PROVIDER(style_.provider));
      }
      gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(next.provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      gtk_style_context_add_class(style, next.className.c_str());
      style_ = next;
    }
    if (c.multiline) {
      gtk_text_view_set_editable(GTK_TEXT_VIEW(widget_), !c.readOnly);
    } else {
      gtk_entry_set_visibility(GTK_ENTRY(widget_), !c.obscured);
      gtk_editable_set_editable(GTK_EDITABLE(widget_), !c.readOnly);
      gtk_entry_set_placeholder_text(GTK_ENTRY(widget_), c.hint.c_str());
      if (restyled) gtk_entry_set_invisible_char(GTK_ENTRY(widget_), backend_.invisibleChar(c.style));
    }
  }

  void setText(const std::string& raw, int cursor) override {
    if (!widget_) create(false);
    const std::string text = validUtf8(raw);
    suppress_ = true;
    if (config_.multiline) {
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget_));
      if (currentText() != text) gtk_text_buffer_set_text(buffer, text.c_str(), int(text.size()));
      GtkTextIter at;
      gtk_text_buffer_get_iter_at_offset(buffer, &at, cursor);
      gtk_text_buffer_place_cursor(buffer, &at);
    } else {
      if (currentText() != text) gtk_entry_set_text(GTK_ENTRY(widget_), text.c_str());
      gtk_editable_set_position(GTK_EDITABLE(widget_), cursor);
    }
    suppress_ = false;
  }

  void setSelection(int start, int end) override {
    if (!widget_ || config_.multiline) return;
    gtk_editable_select_region(GTK_EDITABLE(widget_), start, end);
  }

  void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }

  void focus() override {
    if (widget_ && !gtk_widget_is_focus(widget_)) gtk_widget_grab_focus(widget_);
  }
  void blur() override {
    if (widget_ && gtk_widget_is_focus(widget_)) gtk_widget_grab_focus(backend_.container());
  }

  std::optional<int> positionAt(double windowX) override {
    if (!widget_ || config_.multiline) return std::nullopt;
    GtkAllocation at;
    gtk_widget_get_allocation(widget_, &at);  // in the view's coordinates, the engine's window
    int layoutX = 0, layoutY = 0;
    gtk_entry_get_layout_offsets(GTK_ENTRY(widget_), &layoutX, &layoutY);
    PangoLayout* layout = gtk_entry_get_layout(GTK_ENTRY(widget_));
    int index = 0, trailing = 0;
    // Left of the text gives its start, right of it its end.
    pango_layout_xy_to_index(layout, int((windowX - at.x - layoutX) * PANGO_SCALE), 0, &index, &trailing);
    const char* text = gtk_entry_get_text(GTK_ENTRY(widget_));
    const int byte = gtk_entry_layout_index_to_text_index(GTK_ENTRY(widget_), index);
    const long length = g_utf8_strlen(text, -1);
    return int(std::min<long>(length, g_utf8_pointer_to_offset(text, text + byte) + trailing));
  }

  double naturalHeight() override {
    if (!widget_) return 0;
    int minimum = 0, natural = 0;
    if (config_.multiline) return 0;
    gtk_widget_get_preferred_height(widget_, &minimum, &natural);
    return natural;
  }

  void place(const ui::Rect& rect, bool visible) override {
    if (!widget_) return;
    gtk_widget_set_child_visible(widget_, visible);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(widget_, &minimum, &natural);
    gtk_widget_get_preferred_height_for_width(widget_, int(rect.width), &minimum, &natural);
    GtkAllocation a{int(std::lround(rect.x)), int(std::lround(rect.y)), std::max(1, int(std::lround(rect.width))),
                    std::max(1, int(std::lround(rect.height)))};
    gtk_widget_size_allocate(widget_, &a);
  }
  void setReachable(bool reachable) override {
    if (widget_) letPressesThrough(widget_, !reachable);
  }

  std::string currentText() const {
    if (!widget_) return {};
    if (config_.multiline) {
      GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget_));
      GtkTextIter start, end;
      gtk_text_buffer_get_bounds(buffer, &start, &end);
      char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
      std::string out = text ? text : "";
      g_free(text);
      return out;
    }
    return gtk_entry_get_text(GTK_ENTRY(widget_));
  }

 private:
  void create(bool multiline) {
    destroy();
    config_.multiline = multiline;
    if (multiline) {
      widget_ = gtk_text_view_new();
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget_), GTK_WRAP_WORD_CHAR);
      g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget_)), "changed", G_CALLBACK((async::guardedEntry<&onBufferChanged>)), this);
    } else {
      widget_ = gtk_entry_new();
      gtk_entry_set_has_frame(GTK_ENTRY(widget_), FALSE);
      gtk_entry_set_width_chars(GTK_ENTRY(widget_), 1);
      g_signal_connect(widget_, "changed", G_CALLBACK((async::guardedEntry<&onChanged>)), this);
      g_signal_connect(widget_, "activate", G_CALLBACK((async::guardedEntry<&onActivate>)), this);
    }
    g_object_ref_sink(widget_);
    gtk_style_context_add_class(gtk_widget_get_style_context(widget_), "tavrin-entry");
    // "is-focus" follows the window's focus widget even while the window itself is not active.
    g_signal_connect(widget_, "notify::is-focus", G_CALLBACK((async::guardedEntry<&onFocusIn>)), this);
    backend_.addChild(widget_);
    gtk_widget_show(widget_);
    style_ = {};
  }
  void destroy() {
    if (selectLater_) g_source_remove(selectLater_);
    selectLater_ = 0;
    if (!widget_) return;
    g_signal_handlers_disconnect_by_data(widget_, this);
    if (GTK_IS_TEXT_VIEW(widget_)) {
      g_signal_handlers_disconnect_by_data(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget_)), this);
    }
    backend_.removeChild(widget_);
    g_object_unref(widget_);
    widget_ = nullptr;
  }
  void edited() {
    if (suppress_ || !callbacks_.onEdited) return;
    int cursor = -1;
    if (!config_.multiline) cursor = gtk_editable_get_position(GTK_EDITABLE(widget_));
    callbacks_.onEdited(currentText(), cursor);
  }
  static void onChanged(GtkEditable*, gpointer self) { static_cast<GtkNativeEntry*>(self)->edited(); }
  static void onBufferChanged(GtkTextBuffer*, gpointer self) { static_cast<GtkNativeEntry*>(self)->edited(); }
  static void onActivate(GtkEntry*, gpointer self) {
    auto* entry = static_cast<GtkNativeEntry*>(self);
    if (entry->callbacks_.onActivate) entry->callbacks_.onActivate();
  }
  static void onFocusIn(GtkWidget* widget, GParamSpec*, gpointer self) {
    auto* entry = static_cast<GtkNativeEntry*>(self);
    if (!gtk_widget_is_focus(widget)) return;
    // A press that gave the focus places the caret after this; the text is selected once it is handled,
    // before any later event (a key typed right after the press) is dispatched.
    if (entry->config_.selectAllOnFocus && !entry->config_.multiline && !entry->selectLater_) {
      entry->selectLater_ = g_idle_add_full(G_PRIORITY_HIGH, async::guardedEntry<&selectAllNow>, entry, nullptr);
    }
    if (entry->callbacks_.onFocusChanged) entry->callbacks_.onFocusChanged(true);
  }
  static gboolean selectAllNow(gpointer self) {
    auto* entry = static_cast<GtkNativeEntry*>(self);
    entry->selectLater_ = 0;
    if (entry->widget_ && gtk_widget_is_focus(entry->widget_)) gtk_editable_select_region(GTK_EDITABLE(entry->widget_), 0, -1);
    return G_SOURCE_REMOVE;
  }

  GtkBackend& backend_;
  GtkWidget* widget_ = nullptr;
  ui::EntryConfig config_;
  Callbacks callbacks_;
  GtkBackend::EntryStyle style_;  // none on a new widget
  bool suppress_ = false;
  guint selectLater_ = 0;  // the idle source that selects the text after a press gave the focus
};

void CairoPainter::drawNative(ui::NativeControl& control) {
  auto* widget = static_cast<GtkWidget*>(control.handle());
  if (widget && gtk_widget_get_child_visible(widget)) gtk_container_propagate_draw(GTK_CONTAINER(container_), widget, cr_);
}

std::string cssColor(ui::Color c) { return fmt::format("rgba({},{},{},{:.3f})", c.r, c.g, c.b, c.opacity()); }

}  // namespace

// ---- backend ----

GtkBackend::GtkBackend(GtkWidget* container) : container_(container) {
  pango_ = pango_font_map_create_context(pango_cairo_font_map_get_default());
  css_ = gtk_css_provider_new();
  // Entries keep the theme's transitions for their colours only: the theme's "all" would also glide their
  // font from the toolkit's default to the class's size when they first show (and between sizes), drawing
  // every frame at a size of its own, each a font instance that the text caches then keep.
  const char* cssText =
      ".tavrin-entry, .tavrin-entry text { background: transparent; background-image: none; border: none; "
      "box-shadow: none; outline: none; padding: 0; margin: 0; min-height: 0; "
      "transition-property: color, caret-color; }\n"
      "tooltip, tooltip * { font-family: \"Inter\"; }\n";
  gtk_css_provider_load_from_data(css_, cssText, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkBackend::~GtkBackend() {
  for (auto& [owner, kept] : kept_) cairo_surface_destroy(kept.surface);
  if (idle_) g_source_remove(idle_);
  if (tick_) gtk_widget_remove_tick_callback(container_, tick_);
  gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css_));
  g_object_unref(css_);
  for (auto& [rule, style] : entryStyles_) g_object_unref(style.provider);
  g_object_unref(pango_);
}

void GtkBackend::forgetKept(const void* owner) {
  const auto it = kept_.find(owner);
  if (it == kept_.end()) return;
  cairo_surface_destroy(it->second.surface);
  kept_.erase(it);
}

GtkBackend::EntryStyle GtkBackend::entryStyle(const ui::EntryConfig& c) {
  const ui::TextStyle& s = c.style;
  const double size = s.resolvedSize() * c.textScale;
  std::string rule = fmt::format(
      "{{ font-family: \"{}\"; font-size: {:g}px; font-weight: {}; color: {}; caret-color: {}; }}",
      s.family.value_or(ui::interFamily), size, s.resolvedWeight(), cssColor(s.color.value_or(ui::black)),
      cssColor(c.cursorColor));
  for (const auto& [known, style] : entryStyles_) {
    if (known == rule) return style;
  }
  EntryStyle style{.className = fmt::format("tavrin-entry-{}", entryStyles_.size()), .provider = gtk_css_provider_new()};
  const std::string css = fmt::format(".{0}, .{0} text {1}\n.{0} selection {{ background-color: {2}; color: white; }}\n",
                                      style.className, rule, cssColor(c.cursorColor));
  gtk_css_provider_load_from_data(style.provider, css.c_str(), -1, nullptr);
  entryStyles_.emplace_back(rule, style);
  return style;
}

gunichar GtkBackend::invisibleChar(const ui::TextStyle& s) {
  const std::string family = s.family.value_or(ui::interFamily);
  const std::pair<std::string, int> font{family, s.resolvedWeight()};
  if (const auto found = invisibleChars_.find(font); found != invisibleChars_.end()) return found->second;
  // The first of a black circle, a bullet and two asterisks that the font itself has, else a plain asterisk.
  // The font is the one fontconfig matches first for the family and weight, as a layout without fallback
  // would draw in; its character set answers without loading the font at a size (a font instance, its
  // metrics and pango's two matching threads, for a size that nothing else may use).
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(font.second));
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, s.resolvedSize());
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcCharSet* characters = nullptr;
  if (match && FcPatternGetCharSet(match, FC_CHARSET, 0, &characters) != FcResultMatch) characters = nullptr;
  gunichar chosen = '*';
  for (const gunichar candidate : {0x25CF, 0x2022, 0x2731, 0x273A}) {
    if (characters && FcCharSetHasChar(characters, candidate)) {
      chosen = candidate;
      break;
    }
  }
  if (match) FcPatternDestroy(match);
  invisibleChars_.emplace(font, chosen);
  return chosen;
}

namespace {

// Figures kept whole on their line. A number grouped with spaces ("15 000,00") and the currency label
// written beside it with a space ("MK 15 000,00", "-MK 15 000,00", "15 000,00 MK") would otherwise break
// at those spaces, and a figure read in two halves reads as two other figures. Only the breaks at those
// spaces are taken away: a figure wider than its whole line still breaks between its characters, as any
// long word does. One pass over the text; nothing is added to a text without such a figure.
namespace figures {

bool digitAt(std::string_view text, std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; }

// The length of a grouping space at `i` that a line may break at (a space or a thin space), or 0. The
// no-break spaces never break and pass as any other separator.
std::size_t breakingSpaceAt(std::string_view text, std::size_t i) {
  if (i < text.size() && text[i] == ' ') return 1;
  if (text.substr(i, 3) == "\xE2\x80\x89") return 3;
  return 0;
}

std::size_t otherSeparatorAt(std::string_view text, std::size_t i) {
  if (i < text.size() && (text[i] == ',' || text[i] == '.' || text[i] == '\'')) return 1;
  if (text.substr(i, 2) == "\xC2\xA0") return 2;
  if (text.substr(i, 3) == "\xE2\x80\xAF") return 3;
  return 0;
}

bool capitalCharacter(gunichar c) { return g_unichar_isupper(c) || g_unichar_type(c) == G_UNICODE_CURRENCY_SYMBOL; }
bool labelCharacter(gunichar c) { return capitalCharacter(c) || g_unichar_islower(c); }
bool signCharacter(gunichar c) { return c == '-' || c == '+' || c == '(' || c == 0x2212; }

// The length in bytes of a sign that ends just before `i` ("-", "+", "(", the minus sign U+2212), or 0.
std::size_t signBefore(std::string_view text, std::size_t i) {
  if (i >= 1 && signCharacter(static_cast<unsigned char>(text[i - 1]))) return 1;
  if (i >= 3 && text.substr(i - 3, 3) == "\xE2\x88\x92") return 3;
  return 0;
}

// Whether [begin, end) is a currency label: one to four capitals or currency signs ("MK", "USD", "$"), or
// one that begins with two capitals and goes on in small letters ("KSh"), after a sign when `signed_`
// ("-MK"). A word with one capital ("Net", "Pay") is no label.
bool currencyLabel(std::string_view text, std::size_t begin, std::size_t end, bool signed_) {
  const char* at = text.data() + begin;
  const char* stop = text.data() + end;
  if (signed_ && at < stop && signCharacter(g_utf8_get_char(at))) at = g_utf8_next_char(at);
  int count = 0;
  bool small = false;
  for (; at < stop; at = g_utf8_next_char(at), ++count) {
    const gunichar c = g_utf8_get_char(at);
    if (!labelCharacter(c)) return false;
    if (capitalCharacter(c)) {
      if (small) return false;  // "KsH"
    } else {
      if (count < 2) return false;
      small = true;
    }
  }
  return count >= 1 && count <= 4;
}

void keepTogether(PangoAttrList* attrs, std::size_t begin, std::size_t end) {
  PangoAttribute* a = pango_attr_allow_breaks_new(FALSE);
  a->start_index = guint(begin);
  a->end_index = guint(end);
  pango_attr_list_insert(attrs, a);
}

// The byte just past the character at `i`.
std::size_t afterCharacter(std::string_view text, std::size_t i) {
  return std::size_t(g_utf8_next_char(text.data() + i) - text.data());
}

void keepWhole(std::string_view text, PangoAttrList* attrs) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!digitAt(text, i) || (i > 0 && digitAt(text, i - 1))) continue;
    const std::size_t first = i;
    // A label before the figure: "MK 15", "-MK 15", "MK -15".
    std::size_t labelEnd = first;
    labelEnd -= signBefore(text, labelEnd);
    if (labelEnd > 1 && text[labelEnd - 1] == ' ') {
      const std::size_t wordEnd = labelEnd - 1;
      const std::size_t wordBegin = [&] {
        const std::size_t blank = text.find_last_of(" \n\t", wordEnd - 1);
        return blank == std::string_view::npos ? 0 : blank + 1;
      }();
      if (wordBegin < wordEnd && currencyLabel(text, wordBegin, wordEnd, true)) keepTogether(attrs, wordBegin, first + 1);
    }
    // The figure's digits and separators, each grouping space followed by a group of three.
    std::size_t end = first;
    while (true) {
      while (digitAt(text, end)) ++end;
      if (const std::size_t other = otherSeparatorAt(text, end); other > 0 && digitAt(text, end + other)) {
        end += other;
        continue;
      }
      const std::size_t space = breakingSpaceAt(text, end);
      const std::size_t group = end + space;
      if (space > 0 && digitAt(text, group) && digitAt(text, group + 1) && digitAt(text, group + 2) &&
          !digitAt(text, group + 3)) {
        keepTogether(attrs, end, group + 1);
        end = group;
        continue;
      }
      break;
    }
    // A label after it: "15 000,00 MK".
    if (end + 1 < text.size() && text[end] == ' ') {
      const std::size_t wordBegin = end + 1;
      std::size_t wordEnd = wordBegin;
      while (wordEnd < text.size() && labelCharacter(g_utf8_get_char(text.data() + wordEnd))) {
        wordEnd = afterCharacter(text, wordEnd);
      }
      const bool wordEnds = wordEnd == text.size() || !g_unichar_isalnum(g_utf8_get_char(text.data() + wordEnd));
      if (wordEnds && currencyLabel(text, wordBegin, wordEnd, false)) keepTogether(attrs, end, wordEnd);
    }
    i = end;
  }
}

}  // namespace figures

// The paragraph's text and its runs as pango attributes (font, colour, spacing, features, decoration),
// its figures kept whole on their lines.
std::pair<std::string, PangoAttrList*> paragraphAttributes(const ui::ParagraphRequest& request) {
  std::string text;
  PangoAttrList* attrs = pango_attr_list_new();
  for (const auto& run : request.runs) {
    const auto start = guint(text.size());
    text += validUtf8(run.text);
    const auto end = guint(text.size());
    const ui::TextStyle& s = run.style;
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, s.family.value_or(ui::interFamily).c_str());
    pango_font_description_set_absolute_size(font, s.resolvedSize() * request.textScale * PANGO_SCALE);
    pango_font_description_set_weight(font, PangoWeight(s.resolvedWeight()));
    pango_font_description_set_style(font, s.italic.value_or(false) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    auto add = [&](PangoAttribute* a) {
      a->start_index = start;
      a->end_index = end;
      pango_attr_list_insert(attrs, a);
    };
    add(pango_attr_font_desc_new(font));
    pango_font_description_free(font);
    if (s.color) add(pango_attr_foreground_new(guint16(s.color->r * 257), guint16(s.color->g * 257), guint16(s.color->b * 257)));
    if (s.color && s.color->a < 255) add(pango_attr_foreground_alpha_new(guint16(s.color->a * 257)));
    if (s.letterSpacing) add(pango_attr_letter_spacing_new(int(*s.letterSpacing * PANGO_SCALE)));
    if (s.tabularFigures.value_or(false)) add(pango_attr_font_features_new("tnum"));
    if (s.underline.value_or(false)) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (s.strikethrough.value_or(false)) add(pango_attr_strikethrough_new(TRUE));
    if (s.height) add(pango_attr_line_height_new(*s.height));
  }
  figures::keepWhole(text, attrs);
  return {std::move(text), attrs};
}

// Selectable text: a GtkLabel with the paragraph's attributes.
class GtkNativeText final : public ui::NativeText, public ui::PressThrough {
 public:
  explicit GtkNativeText(GtkBackend& backend) : backend_(backend), label_(gtk_label_new(nullptr)) {
    g_object_ref_sink(label_);
    gtk_label_set_selectable(GTK_LABEL(label_), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label_), 0);
    gtk_label_set_yalign(GTK_LABEL(label_), 0);
    gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(label_), PANGO_WRAP_WORD_CHAR);
    gtk_widget_set_can_focus(label_, FALSE);  // selecting with the pointer must not take keyboard focus
    backend_.addChild(label_);
    gtk_widget_show(label_);
  }
  ~GtkNativeText() override {
    backend_.removeChild(label_);
    g_object_unref(label_);
  }
  void show(const ui::ParagraphRequest& request, ui::Color) override {
    auto [text, attrs] = paragraphAttributes(request);
    if (text != gtk_label_get_text(GTK_LABEL(label_))) gtk_label_set_text(GTK_LABEL(label_), text.c_str());
    gtk_label_set_attributes(GTK_LABEL(label_), attrs);
    pango_attr_list_unref(attrs);
    gtk_label_set_lines(GTK_LABEL(label_), request.maxLines > 0 ? request.maxLines : -1);
    gtk_label_set_ellipsize(GTK_LABEL(label_), request.maxLines > 0 && request.ellipsis ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
  }
  void place(const ui::Rect& rect, bool visible) override {
    gtk_widget_set_child_visible(label_, visible);
    int minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(label_, &minimum, &natural);
    gtk_widget_get_preferred_height_for_width(label_, int(rect.width), &minimum, &natural);
    GtkAllocation a{int(std::lround(rect.x)), int(std::lround(rect.y)), std::max(1, int(std::ceil(rect.width))),
                    std::max(1, int(std::ceil(rect.height)))};
    gtk_widget_size_allocate(label_, &a);
  }
  void setReachable(bool reachable) override { letPressesThrough(label_, !reachable); }
  void* handle() const override { return label_; }

 private:
  GtkBackend& backend_;
  GtkWidget* label_;
};

}  // namespace

namespace {

bool sameParagraph(const ui::ParagraphRequest& a, const ui::ParagraphRequest& b) {
  if (a.maxLines != b.maxLines || a.ellipsis != b.ellipsis || a.softWrap != b.softWrap || a.align != b.align ||
      a.textScale != b.textScale || a.runs.size() != b.runs.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.runs.size(); ++i) {
    if (a.runs[i].text != b.runs[i].text || !(a.runs[i].style == b.runs[i].style)) return false;
  }
  return true;
}

}  // namespace

ui::TextLayout GtkBackend::layoutText(const ui::ParagraphRequest& request, double maxWidth) {
  // The same paragraph at the same width, laid out again (a view rebuilt around it each frame of an
  // animation), is the layout made last time.
  for (const LaidOut& recent : laidOut_) {
    if (recent.maxWidth == maxWidth && sameParagraph(recent.request, request)) return recent.layout;
  }
  ui::TextLayout out = newLayout(request, maxWidth);
  constexpr std::size_t kept = 32;
  if (laidOut_.size() == kept) laidOut_.pop_front();
  laidOut_.push_back({request, maxWidth, out});
  return out;
}

ui::TextLayout GtkBackend::newLayout(const ui::ParagraphRequest& request, double maxWidth) {
  PangoLayout* layout = pango_layout_new(pango_);
  auto [text, attrs] = paragraphAttributes(request);
  if (!request.runs.empty()) {
    // The first run's font also sets the height of an empty paragraph.
    const ui::TextStyle& s = request.runs.front().style;
    PangoFontDescription* base = pango_font_description_new();
    pango_font_description_set_family(base, s.family.value_or(ui::interFamily).c_str());
    pango_font_description_set_absolute_size(base, s.resolvedSize() * request.textScale * PANGO_SCALE);
    pango_layout_set_font_description(layout, base);
    pango_font_description_free(base);
  }
  pango_layout_set_text(layout, text.c_str(), int(text.size()));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  const bool bounded = std::isfinite(maxWidth) && maxWidth > 0;
  if (bounded && (request.softWrap || request.maxLines > 0)) {
    pango_layout_set_width(layout, int(maxWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout, request.softWrap ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_CHAR);
    if (request.maxLines > 0 && request.ellipsis) {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
      pango_layout_set_height(layout, -request.maxLines);
    }
  }
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  ui::TextLayout out;
  const int lines = pango_layout_get_line_count(layout);
  out.lines = lines;
  out.truncated = pango_layout_is_ellipsized(layout) || (request.maxLines > 0 && lines > request.maxLines);
  double height = logical.height;
  if (request.maxLines > 0 && lines > request.maxLines) {
    // Without an ellipsis the lines past the limit are cut off.
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    for (int i = 0; i < request.maxLines; ++i) pango_layout_iter_next_line(iter);
    height = pango_layout_iter_get_baseline(iter) / double(PANGO_SCALE) -
             pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    pango_layout_iter_free(iter);
  }
  out.size = {std::min(double(logical.x + logical.width), bounded ? maxWidth : double(logical.x + logical.width)), height};
  out.native = std::shared_ptr<void>(layout, g_object_unref);
  return out;
}

std::unique_ptr<ui::NativeEntry> GtkBackend::createEntry() { return std::make_unique<GtkNativeEntry>(*this); }

std::unique_ptr<ui::NativeText> GtkBackend::createSelectableText() { return std::make_unique<GtkNativeText>(*this); }

namespace {

// Larger images are refused before any pixel is decoded: their pixels alone would take gigabytes.
constexpr double largestSourcePixels = 64e6;
// Decoded sides are capped here (a zoomed picture is scaled up when painted).
constexpr double largestDecodedSide = 4096;

// Premultiplied cairo pixels from a pixbuf, converted once so that painting is a plain copy.
std::shared_ptr<void> surfaceFrom(GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < (alpha ? 4 : 3)) throw std::runtime_error("Unsupported image format");
  cairo_surface_t* surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    throw std::runtime_error("Image too large to show");
  }
  cairo_surface_flush(surface);
  const guchar* from = gdk_pixbuf_read_pixels(pixbuf);
  unsigned char* to = cairo_image_surface_get_data(surface);
  const int toStride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const guchar* in = from + std::ptrdiff_t(y) * stride;
    auto* out = reinterpret_cast<std::uint32_t*>(to + std::ptrdiff_t(y) * toStride);
    for (int x = 0; x < w; ++x, in += channels) {
      std::uint32_t r = in[0], g = in[1], b = in[2], a = alpha ? in[3] : 255;
      if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      out[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  return std::shared_ptr<void>(surface, cairo_surface_destroy);
}

// One pass of a pixbuf loader over a file or bytes, fed in pieces so that a refused or unreadable image
// stops at its header. With `sizeOnly` it stops there in any case.
class LoaderPass {
 public:
  LoaderPass(const ui::ImageTarget& target, bool sizeOnly) : target_(target), sizeOnly_(sizeOnly) {
    loader_ = gdk_pixbuf_loader_new();
    g_signal_connect(loader_, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* loader, int w, int h, gpointer self) {
      static_cast<LoaderPass*>(self)->prepared(loader, w, h);
    }), this);
  }
  ~LoaderPass() {
    if (!closed_) gdk_pixbuf_loader_close(loader_, nullptr);
    g_object_unref(loader_);
  }
  LoaderPass(const LoaderPass&) = delete;
  LoaderPass& operator=(const LoaderPass&) = delete;

  // Feeds bytes; false once the loader needs no more (stopped at the header, or failed).
  bool feed(const std::uint8_t* data, std::size_t size) {
    GError* error = nullptr;
    if (!gdk_pixbuf_loader_write(loader_, data, size, &error)) {
      remember(error);
      return false;
    }
    return !stopped_;
  }
  ui::Size natural() const { return natural_; }
  // The decoded pixels, ready to paint; throws with the loader's reason when there are none.
  ui::ImageData finish() {
    GError* error = nullptr;
    closed_ = true;
    const bool ok = gdk_pixbuf_loader_close(loader_, &error);
    if (!ok) remember(error);
    if (!reason_.empty()) throw std::runtime_error(reason_);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader_);
    if (!pixbuf) throw std::runtime_error("Unsupported or damaged image");
    return {gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), surfaceFrom(pixbuf)};
  }
  // The size read from the header; throws when there was none.
  ui::Size size() {
    if (natural_.width <= 0 && !closed_) {
      // The loader keeps the first kilobyte until it knows the format: a small image is read at the close.
      GError* error = nullptr;
      closed_ = true;
      gdk_pixbuf_loader_close(loader_, &error);
      g_clear_error(&error);
    }
    if (natural_.width > 0) return natural_;
    if (!reason_.empty()) throw std::runtime_error(reason_);
    throw std::runtime_error("Unsupported or damaged image");
  }
  void failIfRefused() const {
    if (refused_) throw std::runtime_error(reason_);
  }

 private:
  void prepared(GdkPixbufLoader* loader, int w, int h) {
    natural_ = {double(w), double(h)};
    if (double(w) * double(h) > largestSourcePixels) {
      refused_ = true;
      reason_ = fmt::format("The image is too large to show ({} x {} pixels)", w, h);
    }
    if (refused_ || sizeOnly_) {
      stopped_ = true;
      gdk_pixbuf_loader_set_size(loader, 0, 0);  // the loader stops before it holds any pixel
      return;
    }
    const ui::Size wanted = ui::decodedImageSize(natural_, target_, largestDecodedSide);
    if (wanted.width > 0 && (int(wanted.width) != w || int(wanted.height) != h)) {
      gdk_pixbuf_loader_set_size(loader, int(wanted.width), int(wanted.height));
    }
  }
  void remember(GError* error) {
    if (reason_.empty()) reason_ = error && error->message ? error->message : "Unsupported or damaged image";
    g_clear_error(&error);
  }

  GdkPixbufLoader* loader_;
  ui::ImageTarget target_;
  bool sizeOnly_;
  bool closed_ = false;
  bool stopped_ = false;
  bool refused_ = false;
  ui::Size natural_;
  std::string reason_;
};

// Runs `pass` over the source's bytes, read from its file in pieces when it has one.
void feedSource(LoaderPass& pass, const ui::ImageSource& source) {
  constexpr std::size_t piece = 64 * 1024;
  if (source.file.empty()) {
    if (!source.bytes || source.bytes->empty()) throw std::runtime_error("No image");
    const auto& bytes = *source.bytes;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      if (!pass.feed(bytes.data() + at, std::min(piece, bytes.size() - at))) break;
    }
    return;
  }
  FILE* file = std::fopen(source.file.c_str(), "rb");
  if (!file) throw std::runtime_error("Could not open image " + source.file);
  std::vector<std::uint8_t> buffer(piece);
  bool more = true;
  while (more) {
    const std::size_t got = std::fread(buffer.data(), 1, piece, file);
    if (got == 0) break;
    more = pass.feed(buffer.data(), got);
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw std::runtime_error("Could not read image " + source.file);
}

class PixbufDecoder final : public ui::ImageDecoder {
 public:
  ui::ImageData decode(const ui::ImageSource& source, const ui::ImageTarget& target) override {
    LoaderPass pass(target, false);
    feedSource(pass, source);
    pass.failIfRefused();
    return pass.finish();
  }
  ui::Size size(const ui::ImageSource& source) override {
    LoaderPass pass({}, true);
    feedSource(pass, source);
    return pass.size();
  }
};

}  // namespace

ui::ImageData GtkBackend::loadImageFile(const std::string& path) { return PixbufDecoder().decode({.file = path}, {}); }

ui::ImageData GtkBackend::loadImageBytes(const std::vector<std::uint8_t>& bytes) {
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes);
  return PixbufDecoder().decode({.bytes = shared}, {});
}

std::shared_ptr<ui::ImageDecoder> GtkBackend::imageDecoder() {
  static const auto decoder = std::make_shared<PixbufDecoder>();
  return decoder;
}

double GtkBackend::deviceScale() const { return std::max(1, gtk_widget_get_scale_factor(container_)); }

void GtkBackend::requestFrame() {
  if (idle_) return;
  // A tick that runs frame callbacks draws the frame they ask for itself, once they have run.
  if (holdingFrame_) {
    frameAskedInTick_ = true;
    return;
  }
  // Before GTK's own relayout and redraw (which run at G_PRIORITY_HIGH_IDLE + 10 and + 20).
  idle_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, async::guardedEntry<&frameIdle>, this, nullptr);
}

int GtkBackend::frameIdle(void* data) {
  auto* self = static_cast<GtkBackend*>(data);
  self->idle_ = 0;
  self->frameNow();
  return G_SOURCE_REMOVE;
}

void GtkBackend::frameNow() {
  if (!engine_) return;
  // The frame asks for the repaint of what it changed; a failed frame is reported and repaints the whole
  // view (what it left is unknown), and the natives and the frame's hooks still run.
  if (engine_->framePending()) {
    // GTK is asked for the frame's areas once, as one region: each area alone is an invalidation of the
    // window and a walk of its children.
    const bool outermost = frameAreas_ == nullptr;
    if (outermost) frameAreas_ = cairo_region_create();
    const bool drawn = async::guarded("frame", [this] { engine_->drawFrame(); return true; }, false);
    if (!drawn) gtk_widget_queue_draw(container_);
    if (outermost) {
      cairo_region_t* areas = std::exchange(frameAreas_, nullptr);
      if (drawn && !cairo_region_is_empty(areas)) gtk_widget_queue_draw_region(container_, areas);
      cairo_region_destroy(areas);
    }
  }
  async::guarded("placing native controls", [this] { engine_->placeNatives(); });
  if (auto* loop = async::Loop::currentOrNull()) loop->runAfterFrameHooks();
  if (frameListener_) frameListener_();
}

void GtkBackend::requestPaint() {
  if (!engine_) return;
  // Scrolling moves native entries: place them again before the redraw.
  engine_->placeNatives();
  gtk_widget_queue_draw(container_);
}

void GtkBackend::requestPaintArea(const ui::Rect& area) {
  // Whole pixels around the area: what is drawn at fractions touches the pixels it overlaps.
  const int x = int(std::floor(area.x)), y = int(std::floor(area.y));
  const cairo_rectangle_int_t r{x, y, int(std::ceil(area.right())) - x, int(std::ceil(area.bottom())) - y};
  if (r.width <= 0 || r.height <= 0) return;
  // Inside a frame the areas gather into one region, asked for when the frame is drawn.
  if (frameAreas_) {
    cairo_region_union_rectangle(frameAreas_, &r);
  } else {
    gtk_widget_queue_draw_area(container_, r.x, r.y, r.width, r.height);
  }
}

int GtkBackend::tick(GtkWidget*, GdkFrameClock*, void* data) {
  auto* self = static_cast<GtkBackend*>(data);
  // Each running animation repaints its own area.
  if (self->engine_) async::guarded("animation frame", [self] { self->engine_->animationFrame(); });
  if (!self->frameCallbacks_.empty()) {
    // The frames the callbacks ask for are not an idle source each, made and removed again on every tick.
    self->holdingFrame_ = true;
    self->runFrameCallbacks();
    self->holdingFrame_ = false;
    const bool asked = std::exchange(self->frameAskedInTick_, false);
    // What they changed is built and laid out now, in the frame clock's update phase, so that GTK paints
    // it in this frame rather than from an idle of its own after it.
    if (self->engine_ && self->engine_->framePending()) {
      if (self->idle_) g_source_remove(std::exchange(self->idle_, 0u));
      self->frameNow();
    } else if (asked) {
      self->requestFrame();
    }
  }
  return G_SOURCE_CONTINUE;
}

void GtkBackend::setAnimating(bool active) {
  animating_ = active;
  followFrameClock();
}

void GtkBackend::followFrameClock() {
  const bool follow = animating_ || !frameCallbacks_.empty();
  if (follow && !tick_) {
    tick_ = gtk_widget_add_tick_callback(container_, tick, this, nullptr);
  } else if (!follow && tick_) {
    gtk_widget_remove_tick_callback(container_, tick_);
    tick_ = 0;
  }
}

int GtkBackend::addFrameCallback(std::function<void()> callback) {
  const int id = nextFrameCallback_++;
  frameCallbacks_.emplace_back(id, std::move(callback));
  followFrameClock();
  return id;
}

void GtkBackend::removeFrameCallback(int id) {
  const auto found = std::find_if(frameCallbacks_.begin(), frameCallbacks_.end(), [id](const auto& c) { return c.first == id; });
  if (found == frameCallbacks_.end()) return;
  if (runningFrameCallbacks_) {
    found->second = nullptr;
    return;
  }
  frameCallbacks_.erase(found);
  followFrameClock();
}

void GtkBackend::runFrameCallbacks() {
  runningFrameCallbacks_ = true;
  // By index: a callback may add others (they run from the next frame on) or empty any of them.
  const std::size_t count = frameCallbacks_.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (!frameCallbacks_[i].second) continue;
    const std::function<void()> callback = frameCallbacks_[i].second;
    async::guarded("frame callback", callback);
  }
  runningFrameCallbacks_ = false;
  std::erase_if(frameCallbacks_, [](const auto& c) { return !c.second; });
  followFrameClock();
}

void GtkBackend::themeChanged(bool dark) {
  // GTK's own pieces (tooltips, selection handles, the entries' context menus) follow the theme. The
  // write is marked as the program's, so that it is not taken for the desktop's preference.
  if (GtkSettings* settings = gtk_widget_get_settings(container_)) {
    // Every write makes GTK load its theme again, even a write of the value it holds.
    gboolean current = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &current, nullptr);
    if ((current != FALSE) == dark) return;
    g_object_set_data(G_OBJECT(settings), ownDarkPreferenceWrite, GINT_TO_POINTER(1));
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    g_object_set_data(G_OBJECT(settings), ownDarkPreferenceWrite, nullptr);
  }
}

void GtkBackend::paint(cairo_t* cr) {
  if (!engine_) return;
  if (!textOptionsSet_) {
    // The text takes the window's font options, once (see shapedForTransform).
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_surface_get_font_options(cairo_get_target(cr), options);
    pango_cairo_context_set_font_options(pango_, options);
    cairo_font_options_destroy(options);
    textOptionsSet_ = true;
  }
  // Far-apart pieces of a repaint (an arc's moving head, a mark, the bar below them) are painted one at a
  // time: under the one clip of them all, the painter's bounds are the box around them, and everything
  // between them would be walked and drawn for nothing.
  const std::vector<ui::Rect> pieces = separatePieces(cr);
  if (pieces.empty()) {
    CairoPainter painter(cr, container_, kept_, sweeps_);
    engine_->paint(painter);
    return;
  }
  for (const ui::Rect& piece : pieces) {
    cairo_save(cr);
    cairo_rectangle(cr, piece.x, piece.y, piece.width, piece.height);
    cairo_clip(cr);
    {
      CairoPainter painter(cr, container_, kept_, sweeps_);
      engine_->paint(painter);
    }
    cairo_restore(cr);
  }
}

void GtkBackend::addChild(GtkWidget* child) {
  children_.push_back(child);
  gtk_widget_set_parent(child, container_);
}

void GtkBackend::removeChild(GtkWidget* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  children_.erase(it);
  gtk_widget_unparent(child);
}

namespace {

// The read started by beginLoadingFontConfiguration.
async::EarlyWork& fontConfigurationLoad() {
  static async::EarlyWork load;
  return load;
}

// The folder whose fonts that read added (empty when none), set by the read before it ends. Never
// destroyed: a program that ends while the read runs destroys this before it waits for the read.
std::string& fontsAddedEarly() {
  static auto* dir = new std::string;
  return *dir;
}

// Adds the fonts under `fontsDir` to the current font configuration, with the icon font's fallback.
bool addFontsToConfiguration(const std::string& fontsDir) {
  if (!g_file_test(fontsDir.c_str(), G_FILE_TEST_IS_DIR)) return false;
  if (!FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(fontsDir.c_str()))) return false;
  // The icon font has few characters besides its icons, and pango measures every font it loads with sample
  // text: what the icon font lacks comes from the bundled text face, which is loaded already, rather than
  // from a system face that nothing on screen uses.
  const std::string iconFallback = fmt::format(
      "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig><alias binding=\"same\">"
      "<family>{}</family><accept><family>{}</family></accept></alias></fontconfig>",
      ui::iconFamily, ui::interFamily);
  if (!FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(iconFallback.c_str()), FcFalse)) {
    g_warning("The icon font's fallback could not be set");
  }
  return true;
}

}  // namespace

void beginLoadingFontConfiguration(std::string bundledFontsDir) {
  // The configuration, once read, becomes the process's current one; a read that fails here, or was never
  // started, is done by the first use on the UI thread, and so are the bundled fonts if they were not
  // added here.
  fontConfigurationLoad().begin([dir = std::move(bundledFontsDir)] {
    FcInit();
    if (!dir.empty() && addFontsToConfiguration(dir)) fontsAddedEarly() = dir;
  });
}

bool registerBundledFonts(const std::string& fontsDir) {
  // Two threads reading the configuration at once would each read all of it, one in vain.
  fontConfigurationLoad().wait();
  if (fontsDir != fontsAddedEarly() && !addFontsToConfiguration(fontsDir)) return false;
  // Font maps made before this point do not see the new fonts: start a fresh default one.
  pango_cairo_font_map_set_default(nullptr);
  // GTK's own pieces (an entry before its style applies, its context menu, tooltips) take the bundled face
  // too, rather than a system font the page never shows.
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-font-name", fmt::format("{} 10", ui::interFamily).c_str(), nullptr);
  }
  return true;
}

}  // namespace engine::gtk
