// A GTK module that the start-up benchmark loads into the program it measures (GTK_MODULES): it writes
// the monotonic clock, in nanoseconds, at two moments to the file named by FRAME_PROBE_OUT — when the
// first top-level window is mapped ("mapped <ns>") and when that window's frame clock has finished its
// first paint ("painted <ns>"). The same module goes into the bare window and into the program, so both
// pay for it alike.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

FILE* out = nullptr;
bool mapped = false;
bool painted = false;

long long nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void note(const char* what) {
  std::fprintf(out, "%s %lld\n", what, nowNanoseconds());
  std::fflush(out);
}

void afterPaint(GdkFrameClock* clock, gpointer) {
  if (painted) return;
  painted = true;
  note("painted");
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(afterPaint), nullptr);
}

gboolean onMap(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  GtkWidget* widget = GTK_WIDGET(g_value_get_object(&values[0]));
  if (mapped || !GTK_IS_WINDOW(widget) || !gtk_widget_is_toplevel(widget)) return TRUE;
  mapped = true;
  note("mapped");
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (clock != nullptr) g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), nullptr);
  return FALSE;  // once is enough
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  const char* path = std::getenv("FRAME_PROBE_OUT");
  if (path == nullptr || *path == '\0' || (out = std::fopen(path, "w")) == nullptr) return;
  g_type_class_ref(GTK_TYPE_WIDGET);  // its signals exist once its class does
  g_signal_add_emission_hook(g_signal_lookup("map-event", GTK_TYPE_WIDGET), 0, onMap, nullptr, nullptr);
}
