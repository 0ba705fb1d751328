#pragma once
// The bare side of a PDF benchmark: a cairo PDF surface streaming into a string, with the document
// fonts' pango context and one layout to set texts at fixed places. The document ends when it goes.

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <string>

#include "docs/fonts.hpp"

namespace bench {

class BarePdfPages {
 public:
  BarePdfPages(std::string* bytes, double width, double height)
      : surface_(cairo_pdf_surface_create_for_stream(&BarePdfPages::write, bytes, width, height)),
        cr(cairo_create(surface_)),
        context_(docs::createDocumentContext()),
        layout_(pango_layout_new(context_)) {}
  ~BarePdfPages() {
    g_object_unref(layout_);
    g_object_unref(context_);
    cairo_destroy(cr);
    cairo_surface_finish(surface_);
    cairo_surface_destroy(surface_);
  }
  BarePdfPages(const BarePdfPages&) = delete;
  BarePdfPages& operator=(const BarePdfPages&) = delete;

  // `value` in `font`, wrapped at `width`, with its top left corner at (x, y).
  void text(const std::string& value, PangoFontDescription* font, double x, double y, double width) {
    pango_layout_set_font_description(layout_, font);
    pango_layout_set_width(layout_, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_text(layout_, value.data(), static_cast<int>(value.size()));
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout_);
  }

 private:
  static cairo_status_t write(void* target, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(target)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  }
  cairo_surface_t* surface_;

 public:
  cairo_t* cr;

 private:
  PangoContext* context_;
  PangoLayout* layout_;
};

}  // namespace bench
