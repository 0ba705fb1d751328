#pragma once
// Draws a GTK widget into an image surface the way an expose would, optionally clipped to the region
// being repainted (what GDK gathered from the widget's repaint requests).

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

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

// The share of the surface's pixels that differ from its most common colour, the page's background: near
// zero for a view that drew nothing over its background, a few hundredths and more for a page of text.
inline double inkShare(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  if (!data || width <= 0 || height <= 0) return 0;
  std::unordered_map<std::uint32_t, int> counts;
  int background = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) background = std::max(background, ++counts[row[x]]);
  }
  return 1.0 - double(background) / (double(width) * height);
}

}  // namespace support
