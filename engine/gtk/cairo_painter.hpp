#pragma once
// Canvas drawing on cairo: paths, gradients, dashes, clips and soft shadows. The GTK renderer's painter
// draws canvases with these.

#include <cairo.h>

#include <vector>

#include "ui/canvas.hpp"

namespace engine::gtk {

// Pictures of sweep gradients, one per gradient's colours and stops, kept across paints: a sweep drawn
// again (each frame of a turning highlight, of a growing arc) is its kept picture turned and sized. For a
// target that lives on a device (on X, the display server's pixmaps) the picture is kept there too, copied
// over once: drawn from the client's memory, its pixels would be sent to the server at every use.
class SweepPictures {
 public:
  static constexpr int side = 128;  // pixels of a picture's square
  SweepPictures() = default;
  SweepPictures(const SweepPictures&) = delete;
  SweepPictures& operator=(const SweepPictures&) = delete;
  ~SweepPictures();
  // The picture of `g`'s colours at their angles about the square's centre, from angle 0 (the positive
  // x axis) clockwise; owned by this.
  cairo_surface_t* pictureOf(const ui::CanvasGradient& g);
  // The same picture for drawing on `target`: on a surface of the target's kind and device when it has a
  // device, otherwise the picture itself; owned by this.
  cairo_surface_t* pictureFor(const ui::CanvasGradient& g, cairo_surface_t* target);

 private:
  struct Picture {
    std::vector<ui::Color> colors;
    std::vector<double> stops;
    cairo_surface_t* surface;
    cairo_surface_t* onDevice = nullptr;  // its copy on a target's device, once drawn there
  };
  Picture& find(const ui::CanvasGradient& g);
  std::vector<Picture> pictures_;
};

void cairoTransform(cairo_t* cr, const ui::Matrix& matrix);
// Adds the path to cairo's current path (after clearing it).
void cairoAppendPath(cairo_t* cr, const ui::Path& path);
void cairoClipPath(cairo_t* cr, const ui::Path& path);
// Sweep gradients are drawn from `sweeps` when given.
void cairoDrawPath(cairo_t* cr, const ui::Path& path, const ui::Paint& paint, SweepPictures* sweeps = nullptr);
// `shape` filled in one colour `columns` × `rows` times, `step` apart, stamped: its coverage is drawn once
// into a mask of one cell and the colour painted through that mask repeated over the grid. A shape moved
// by whole device pixels covers its pixels alike, so the pixels are those of one fill of all the copies,
// without cutting the many copies' outline into pieces. Only where the user space is the device's moved
// (no scale or turn, the surface's own offset whole pixels), the steps are whole pixels, the shape fits
// in its cell and the clip cuts no copy on its left or top; otherwise it draws nothing and returns false.
bool cairoFillGrid(cairo_t* cr, const ui::Path& shape, ui::Size step, int columns, int rows, const ui::Paint& paint);
void cairoDrawShadow(cairo_t* cr, const ui::Path& path, const ui::Shadow& shadow);

}  // namespace engine::gtk
