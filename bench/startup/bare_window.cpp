// The baseline of the start-up benchmark: a bare GTK 3 application that opens one empty 1280×720 window
// and nothing else.

#include <gtk/gtk.h>

namespace {

void activate(GtkApplication* application, gpointer) {
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  gtk_widget_show(window);
}

}  // namespace

int main(int argc, char** argv) {
  GtkApplication* application = gtk_application_new("app.bench.BareWindow", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
