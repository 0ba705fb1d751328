// The second baseline of the start-up benchmark: a bare GTK 3 window of 1280×720 that draws the sign-in
// page's words through pango with the program's bundled fonts (Inter in the weights the page uses, and the
// icon font by its ligatures), so that the toolkit's font matching, shaping and glyph caches are in the
// baseline too. The fonts folder is the first argument.

#include <fontconfig/fontconfig.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

namespace {

struct Line {
  const char* text;
  const char* font;
};

// The page's words, in the faces and sizes it shows them in.
constexpr Line kLines[] = {
    {"Welcome Back", "Inter Bold 24px"},
    {"Sign in to continue", "Inter 14px"},
    {"Email", "Inter 14px"},
    {"Password", "Inter 14px"},
    {"Remember me", "Inter 14px"},
    {"Forgot Password?", "Inter Medium 14px"},
    {"Sign In", "Inter Medium 14px"},
    {"or continue with", "Inter 12px"},
    {"Continue with Google", "Inter Medium 14px"},
    {"Don't have an account? ", "Inter 14px"},
    {"Sign Up", "Inter Medium 14px"},
    {"mail_outline lock_outline visibility_off", "Material Icons 20px"},
};

gboolean draw(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  double y = 120;
  for (const Line& line : kLines) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(line.font);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, line.text, -1);
    cairo_move_to(cr, 480, y);
    pango_cairo_show_layout(cr, layout);
    int height = 0;
    pango_layout_get_pixel_size(layout, nullptr, &height);
    y += height + 16;
    pango_font_description_free(font);
    g_object_unref(layout);
  }
  return FALSE;
}

void activate(GtkApplication* application, gpointer) {
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), "text");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  GtkWidget* area = gtk_drawing_area_new();
  g_signal_connect(area, "draw", G_CALLBACK(draw), nullptr);
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_widget_show_all(window);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    FcConfigAppFontAddDir(nullptr, reinterpret_cast<const FcChar8*>(argv[1]));
    pango_cairo_font_map_set_default(nullptr);
  }
  GtkApplication* application = gtk_application_new("app.bench.TextWindow", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
  // The fonts folder is ours, not the application's.
  const int status = g_application_run(G_APPLICATION(application), 1, argv);
  g_object_unref(application);
  return status;
}
