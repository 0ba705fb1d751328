#pragma once
// Canvas drawing on cairo: paths, gradients, dashes, clips and soft shadows. The GTK renderer's painter
// draws canvases with these.

#include <cairo.h>

#include "ui/canvas.hpp"

namespace engine::gtk {

void cairoTransform(cairo_t* cr, const ui::Matrix& matrix);
// Adds the path to cairo's current path (after clearing it).
void cairoAppendPath(cairo_t* cr, const ui::Path& path);
void cairoClipPath(cairo_t* cr, const ui::Path& path);
void cairoDrawPath(cairo_t* cr, const ui::Path& path, const ui::Paint& paint);
void cairoDrawShadow(cairo_t* cr, const ui::Path& path, const ui::Shadow& shadow);

}  // namespace engine::gtk
