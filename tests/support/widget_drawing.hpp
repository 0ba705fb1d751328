#pragma once
// Draws a GTK widget into an image surface the way an expose would, optionally clipped to the region
// being repainted (what GDK gathered from the widget's repaint requests).

#include <gtk/gtk.h>

namespace support {

inline void drawWidget(GtkWidget* widget, cairo_surface_t* surface, const cairo_region_t* region = nullptr) {
  cairo_t* cr = cairo_create(surface);
  if (region) {
    gdk_cairo_region(cr, region);
    cairo_clip(cr);
  }
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

}  // namespace support
