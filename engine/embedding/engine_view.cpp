/*
 * Ties one engine instance to the life of a GTK container. Realize creates the view's GdkWindow,
 * hooks the toplevel's key and focus signals and opens the module, whose entry runs later from an
 * idle source. Input events are converted to engine events in view coordinates, and each
 * allocation sets the engine's window size. Frames come back through the backend, whose listener
 * decides when first-frame goes out. All of this shares one ViewState, which lasts from init to
 * finalize and so survives unrealize and dispose. Timer and idle ids are zero when nothing is
 * pending, and every path that ends a source must zero its id.
 */
#include "embedding/engine_view.hpp"

#include <gmodule.h>

#include <memory>
#include <set>

#include "async/glib_loop.hpp"
#include "gtk/desktop_integration.hpp"
#include "gtk/gtk_backend.hpp"
#include "gtk/key_map.hpp"
#include "ui/drag.hpp"
#include "ui/engine.hpp"
#include "ui/gesture.hpp"
#include "ui/layout.hpp"
#include "ui/text.hpp"

namespace {

// Signal id, filled in by class_init before any instance exists.
guint firstFrameSignal = 0;

// The C++ half of the view, kept behind a pointer because GObject allocates the instance struct
// without running constructors. Member order matters: the engine takes the backend by reference
// and desktop takes the engine, so each is built after what it uses and destroyed before it.
struct ViewState {
  // The backend is built first and cannot be given the engine then, so the back pointer is set
  // once both exist.
  explicit ViewState(GtkWidget* widget) : backend(widget), engine(backend) { backend.setEngine(&engine); }
  ~ViewState() {
    // The tree is taken down while the backend can still reach the engine; the back pointer is cut
    // next, because the engine is destroyed before the backend.
    engine.clear();
    backend.setEngine(nullptr);
  }
  async::GLibLoop loop;
  engine::gtk::GtkBackend backend;
  ui::Engine engine;
  engine::gtk::DesktopIntegration desktop{engine};  // dark-mode preference and clipboard
  std::set<guint16> pressedKeys;  // hardware codes held down, to tell repeats
  engine::gtk::EventTimeline keyTimes;
  const char* cursor = nullptr;  // the name of the cursor shown, none for the default
};

}  // namespace

// GObject zero-fills this struct, so ids start at 0, pointers at null and flags at FALSE without
// being set in init.
struct _TavrinEngineView {
  GtkContainer parent_instance;
  // A reference of the view's own, taken in the constructor function and dropped in dispose; null
  // when the view was made without a project.
  TavrinEngineProject* project;
  TavrinPluginRegistry* registry;
  GdkRGBA background;
  // The widget's own window, borrowed; null while the view is unrealized.
  GdkWindow* event_window;
  // Stays set once opened, also across unrealize, which keeps a second realize from running the
  // entry again.
  GModule* module;
  // Held by a weak pointer, so it turns null by itself when the window is destroyed first.
  GtkWidget* toplevel;
  gulong key_press_handler;
  gulong key_release_handler;
  gulong focus_out_handler;
  // Zero when the toplevel is not a GtkWindow, since the other handlers connect to any toplevel
  // but this one does not.
  gulong active_handler;
  guint entry_idle;
  guint content_wait;  // the longest wait for the module's content before the window is shown anyway
  gboolean first_frame_emitted;
  gboolean started;  // the module's entry ran (or failed to load)
  ViewState* state;  // GObject glue: created in init, deleted in finalize
};

G_DEFINE_TYPE(TavrinEngineView, tavrin_engine_view, GTK_TYPE_CONTAINER)

namespace {

// After the first frame drawn once the module has put its content up: a module's entry may return before
// that (its start awaits work on other threads), and a window shown then would show a frame of the view's
// bare background first. A module whose content never comes still gets its window after `contentWaitMs`,
// so a start that hangs or fails quietly is seen. Without a module, whoever made the view decides what it
// shows.
constexpr guint contentWaitMs = 1000;

// Runs as the backend's frame listener. Say the entry returns without a root: frames are then
// passed over while content_wait is set. If a root appears after 300 ms, the next frame emits and
// cancels the timer; if none has come after 1000 ms, endContentWait zeroes the id and the frame it
// requests gets through.
void emitFirstFrame(TavrinEngineView* self) {
  if (self->first_frame_emitted || !self->started) return;
  if (self->module && !self->state->engine.root() && self->content_wait != 0) return;
  // Set before emitting, so a handler that causes another frame cannot make the signal go out
  // twice.
  self->first_frame_emitted = TRUE;
  if (self->content_wait != 0) {
    g_source_remove(self->content_wait);
    self->content_wait = 0;
  }
  g_signal_emit(self, firstFrameSignal, 0);
}

gboolean endContentWait(gpointer data) {
  auto* self = TAVRIN_ENGINE_VIEW(data);
  // Returning G_SOURCE_REMOVE destroys this source, so its id is forgotten first; otherwise
  // emitFirstFrame or dispose would remove an id that no longer exists.
  self->content_wait = 0;
  // The signal is sent from the frame listener, so a frame is needed here even if nothing has
  // changed on screen.
  self->state->backend.requestFrame();
  return G_SOURCE_REMOVE;
}

// Shown when the module cannot be loaded, so the window still opens and says why.
void showLoadFailure(TavrinEngineView* self, const std::string& message) {
  self->state->engine.runApp(ui::Align{.child = ui::Text{.text = "The application could not be started: " + message}});
  // Counts as started so that the frame with the message can emit first-frame; no content wait is
  // running at this point to hold it back.
  self->started = TRUE;
}

gboolean callEntry(gpointer data) {
  auto* self = TAVRIN_ENGINE_VIEW(data);
  self->entry_idle = 0;
  gpointer symbol = nullptr;
  // A lookup can succeed and still yield a null address, so both the result and the pointer are
  // tested.
  if (!g_module_symbol(self->module, ui::appEntrySymbol, &symbol) || !symbol) {
    g_warning("Application module has no entry %s: %s", ui::appEntrySymbol, g_module_error());
    showLoadFailure(self, "its entry is missing");
    return G_SOURCE_REMOVE;
  }
  char** args = tavrin_engine_project_get_entry_arguments(self->project);
  const int argc = int(g_strv_length(args));
  // Set as the last step inside the guarded call: an entry that throws skips it, and that is how
  // failure is told from a normal return.
  bool entered = false;
  async::guarded("the application module's entry", [&] {
    reinterpret_cast<ui::AppEntry>(symbol)(argc, args, &self->state->engine);
    entered = true;
  });
  if (!entered) {
    showLoadFailure(self, "its start failed");
    return G_SOURCE_REMOVE;
  }
  // Set after the entry returns, so a frame drawn while it is still running does not emit
  // first-frame.
  self->started = TRUE;
  if (!self->state->engine.root())
    self->content_wait = g_timeout_add(contentWaitMs, async::guardedEntry<&endContentWait>, self);
  // Makes sure a frame follows with started set, whether or not the entry itself asked for one.
  self->state->backend.requestFrame();
  return G_SOURCE_REMOVE;
}

// Called on each realize. An open module makes it return at once, while a failed open leaves the
// field null, so a later realize tries again. Without a project, started stays FALSE and
// first-frame is not emitted.
void loadModule(TavrinEngineView* self) {
  if (self->module || !self->project) return;
  const char* path = tavrin_engine_project_get_module_path(self->project);
  if (!path || !*path) {
    // No module: whoever made the view drives its engine (tests and tools).
    self->started = TRUE;
    self->state->backend.requestFrame();
    return;
  }
  // A load the host started early is waited for, so that the module is opened on one thread at a time.
  tavrin_engine_project_wait_for_module();
  // Lazy binding resolves functions at their first call, and local binding keeps the module's
  // symbols from resolving references in libraries loaded later.
  self->module = g_module_open(path, GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (!self->module) {
    g_warning("Could not load the application module %s: %s", path, g_module_error());
    showLoadFailure(self, "its module could not be loaded");
    return;
  }
  // Views and callbacks of the module outlive any point where unloading would be safe.
  g_module_make_resident(self->module);
  // The source holds no reference to the view, so the id is kept for dispose to cancel an entry
  // that has not run yet.
  self->entry_idle = g_idle_add(async::guardedEntry<&callEntry>, self);
}

// Serves both press and release. For a held key with code 38, the first press inserts 38 and is a
// down, the next presses find it there and are repeats, and the release erases it and is an up.
// Hardware codes are used because the key value can change between press and release, as when
// Shift is let go first.
gboolean onToplevelKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* self = TAVRIN_ENGINE_VIEW(data);
  if (!self->state) return FALSE;
  const bool press = event->type == GDK_KEY_PRESS;
  ui::KeyEvent key = engine::gtk::translateKey(event);
  if (press) {
    const bool held = !self->state->pressedKeys.insert(event->hardware_keycode).second;
    key.kind = held ? ui::KeyEventKind::repeat : ui::KeyEventKind::down;
  } else {
    self->state->pressedKeys.erase(event->hardware_keycode);
    key.kind = ui::KeyEventKind::up;
  }
  key.timestamp = self->state->keyTimes.stamp(event->time, self->state->loop.now());
  // TRUE stops the event here, so the window does not pass a key the engine handled on to the
  // focused widget.
  return self->state->engine.dispatchKey(key) == ui::KeyResult::handled;
}

// Keys released while another window had the focus send no release here: held keys are forgotten when
// the window loses the focus, so their next press is no repeat.
gboolean onToplevelFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
  auto* self = TAVRIN_ENGINE_VIEW(data);
  if (self->state) self->state->pressedKeys.clear();
  // FALSE lets GTK's own focus handling run as well.
  return FALSE;
}

void onToplevelActive(GObject* window, GParamSpec*, gpointer data) {
  auto* self = TAVRIN_ENGINE_VIEW(data);
  if (!self->state) return;
  self->state->engine.setWindowActive(gtk_window_is_active(GTK_WINDOW(window)));
}

void disconnectToplevel(TavrinEngineView* self) {
  // Null means nothing is connected, or that the window is already gone and took its handlers with
  // it; the remaining ids are then stale and must not be used.
  if (!self->toplevel) return;
  g_signal_handler_disconnect(self->toplevel, self->key_press_handler);
  g_signal_handler_disconnect(self->toplevel, self->key_release_handler);
  g_signal_handler_disconnect(self->toplevel, self->focus_out_handler);
  if (self->active_handler) g_signal_handler_disconnect(self->toplevel, self->active_handler);
  // Zeroed because connectToplevel may next meet a toplevel that sets no such handler, and the old
  // id would then be disconnected from the wrong object.
  self->active_handler = 0;
  // Must happen while the pointer is still known. Left registered, the window would write null
  // into this field when destroyed, even after the view had been freed.
  g_object_remove_weak_pointer(G_OBJECT(self->toplevel), reinterpret_cast<gpointer*>(&self->toplevel));
  self->toplevel = nullptr;
}

void connectToplevel(TavrinEngineView* self) {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(self));
  // GTK returns the topmost ancestor even when it is not a toplevel, for instance the view itself
  // while it has no parent.
  if (!gtk_widget_is_toplevel(top)) top = nullptr;
  // Repeated calls for the same toplevel change nothing, so realize and hierarchy_changed can both
  // call this without doubling the handlers.
  if (top == self->toplevel) return;
  disconnectToplevel(self);
  self->toplevel = top;
  if (!top) return;
  g_object_add_weak_pointer(G_OBJECT(top), reinterpret_cast<gpointer*>(&self->toplevel));
  // Connected on the window, ahead of its default handler, so the engine sees every key before the
  // focused entry does.
  self->key_press_handler = g_signal_connect(top, "key-press-event", G_CALLBACK((async::guardedEntry<&onToplevelKey>)), self);
  self->key_release_handler = g_signal_connect(top, "key-release-event", G_CALLBACK((async::guardedEntry<&onToplevelKey>)), self);
  self->focus_out_handler = g_signal_connect(top, "focus-out-event", G_CALLBACK((async::guardedEntry<&onToplevelFocusOut>)), self);
  // Coming back to the foreground (active again after inactive) is a resume for the module.
  if (GTK_IS_WINDOW(top)) {
    self->active_handler = g_signal_connect(top, "notify::is-active", G_CALLBACK((async::guardedEntry<&onToplevelActive>)), self);
  }
}

}  // namespace

// A pointer position in the view's coordinates, also for events that reached it from a child's window.
ui::Offset viewPoint(TavrinEngineView* self, GdkWindow* window, double x, double y, double xRoot, double yRoot) {
  // Event coordinates are relative to the window that received the event, so they fit as they are
  // only for the view's own window.
  if (window == self->event_window || !self->event_window) return {x, y};
  int ox = 0, oy = 0;
  gdk_window_get_origin(self->event_window, &ox, &oy);
  // Root coordinates are common to all windows: with the view's origin at (100, 50), a root
  // position of (130, 90) gives (30, 40).
  return {xRoot - ox, yRoot - oy};
}

// ---- GtkWidget ----

static void tavrin_engine_view_realize(GtkWidget* widget) {
  auto* self = TAVRIN_ENGINE_VIEW(widget);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  gtk_widget_set_realized(widget, TRUE);
  GdkWindowAttr attributes{};
  attributes.window_type = GDK_WINDOW_CHILD;
  attributes.x = allocation.x;
  attributes.y = allocation.y;
  attributes.width = allocation.width;
  attributes.height = allocation.height;
  attributes.wclass = GDK_INPUT_OUTPUT;
  attributes.visual = gtk_widget_get_visual(widget);
  attributes.event_mask = gtk_widget_get_events(widget) | GDK_EXPOSURE_MASK | GDK_BUTTON_PRESS_MASK |
                          GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                          GDK_SMOOTH_SCROLL_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK |
                          GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK;
  // Created under the parent's window because the view has none of its own yet; the allocation's
  // position is relative to that same parent.
  GdkWindow* window = gdk_window_new(gtk_widget_get_parent_window(widget), &attributes,
                                     GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
  gtk_widget_set_window(widget, window);
  // Directs the window's events to this widget; the parent class's unrealize unregisters and
  // destroys the window.
  gtk_widget_register_window(widget, window);
  self->event_window = window;
  connectToplevel(self);
  // Last, so the window is in place before a load failure is shown or a frame is requested.
  loadModule(self);
}

static void tavrin_engine_view_unrealize(GtkWidget* widget) {
  auto* self = TAVRIN_ENGINE_VIEW(widget);
  disconnectToplevel(self);
  // Cleared before the parent class destroys the window, so viewPoint and the cursor code do not
  // use a dead one. The module and the engine's tree are left as they are for the next realize.
  self->event_window = nullptr;
  GTK_WIDGET_CLASS(tavrin_engine_view_parent_class)->unrealize(widget);
}

static void tavrin_engine_view_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
  auto* self = TAVRIN_ENGINE_VIEW(widget);
  gtk_widget_set_allocation(widget, allocation);
  // Before realize there is no window to move; realize reads the stored allocation instead.
  if (gtk_widget_get_realized(widget)) {
    gdk_window_move_resize(gtk_widget_get_window(widget), allocation->x, allocation->y, allocation->width,
                           allocation->height);
  }
  // The engine is told the size even while unrealized, so it is known by the time the module puts
  // up its content.
  self->state->engine.setWindowSize({double(allocation->width), double(allocation->height)});
  self->state->backend.frameNow();
}

static void tavrin_engine_view_get_preferred_width(GtkWidget*, int* minimum, int* natural) {
  *minimum = 1;
  *natural = 640;
}

static void tavrin_engine_view_get_preferred_height(GtkWidget*, int* minimum, int* natural) {
  *minimum = 1;
  *natural = 480;
}

static gboolean tavrin_engine_view_draw(GtkWidget* widget, cairo_t* cr) {
  auto* self = TAVRIN_ENGINE_VIEW(widget);
  // Painted under each frame, so it shows wherever the engine draws nothing. GtkContainer's draw,
  // which would draw the children, is not called; the rest is up to the backend's paint.
  gdk_cairo_set_source_rgba(cr, &self->background);
  cairo_paint(cr);
  self->state->backend.paint(cr);
  return FALSE;
}

static gboolean tavrin_engine_view_button(GtkWidget* widget, GdkEventButton* event) {
  auto* self = TAVRIN_ENGINE_VIEW(widget);
  // GDK sends these in addition to the plain press of the same click, so dropping them loses no
  // press.
  if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) return TRUE;  // we count taps ourselves
  // The view takes the keyboard when nothing inside it has it (an entry keeps it, as the focused node does).
  if (event->type == GDK_BUTTON_PRESS && !gtk_widget_has_focus(widget) &&
      !gtk_container_get_focus_child(GTK_CONTAINER(widget))) {
    gtk_widget_grab_focus(widget);
  }
  self->state->engine.dispatchPointer({.kind = event->type == GDK_BUTTON_PRESS ? ui::PointerKind::down : ui::PointerKind::up,
                                       .position = viewPoint(self, event->window, event->x, event->y, event->x_root, event->y_root),
                                       .button = int(event->button)});
  return TRUE;
}

static gboolean tavrin_engine_view_motion(GtkWidget* widget, GdkEventMotion* event) {
  auto* self = TAVRIN_ENGINE_VIEW(widget);
  ui::Engine& engine = self->state->engine;
  const ui::Offset at = viewPoint(self, event->window, event->x, event->y, event->x_root, event->y_root);
  // Dispatched before the cursor is chosen, so a move that starts a drag shows the closed hand at
  // once, and the hit test sees the tree as the handlers left it.
  engine.dispatchPointer({.kind = ui::PointerKind::move, .position = at});
  // A hand over what can be tapped, an open hand over what can be dragged and a closed one while dragging.
  const char* wanted = nullptr;
  if (engine.drags().dragging()) {
    wanted = "grabbing";
  } else {
    // The first match in hit-test order wins; an element that can be both dragged and tapped shows
    // the open hand, since that is tested first.
    for (ui::Element* e : engine.hitTest(at)) {
      if (ui::showsGrabCursor(*e)) {
        wanted = "grab";
        break;
      }
      if (auto* g = dynamic_cast<ui::GestureElement*>(e); g && g->handlesTap()) {
        wanted = "pointer";
        break;
      }
    }
  }
  // Compares addresses, not text. That works because each name is one literal in this function; a
  // name built at run time would look new on every move.
  if (wanted != self->state->cursor && self->event_window) {
    self->state->cursor = wanted;
    GdkCursor* cursor = wanted ? gdk_cursor_new_from_name(gtk_widget_get_display(widget), wanted) : nullptr;
    gdk_window_set_cursor(self->event_window, cursor);
    // The window keeps its own reference. A theme without the name gives null, which leaves the
    // window with its parent's cursor.
    if (cursor) g_object_unref(cursor);
  }
  return TRUE;
}

static gboolean tavrin_engine_view_leave(GtkWidget* widget, GdkEventCrossing* event) {
  // Crossings caused by a grab starting or ending do not mean the pointer moved away, so they are
  // not reported.
  if (event->mode != GDK_CROSSING_NORMAL) return FALSE;
  TAVRIN_ENGINE_VIEW(widget)->state->engine.dispatchPointer({.kind = ui::PointerKind::leave, .position = {event->x, event->y}});
  return FALSE;
}

static gboolean tavrin_engine_view_scroll(GtkWidget* widget, GdkEventScroll* event) {
  constexpr double step = 48;  // pixels per wheel notch
  double dx = 0, dy = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP: dy = -step; break;
    case GDK_SCROLL_DOWN: dy = step; break;
    case GDK_SCROLL_LEFT: dx = -step; break;
    case GDK_SCROLL_RIGHT: dx = step; break;
    // Smooth deltas are fractions of a notch: 0.5 becomes 24 pixels, while a plain wheel click
    // gives 48.
    case GDK_SCROLL_SMOOTH:
      dx = event->delta_x * step;
      dy = event->delta_y * step;
      break;
  }
  // Shift turns a vertical wheel into horizontal scrolling: (0, 48) becomes (48, 0).
  if (event->state & GDK_SHIFT_MASK) std::swap(dx, dy);
  auto* self = TAVRIN_ENGINE_VIEW(widget);
  // The engine's answer goes back to GTK, so a scroll it does not take is offered to the parent
  // widgets.
  return self->state->engine.dispatchScroll(viewPoint(self, event->window, event->x, event->y, event->x_root, event->y_root),
                                            {dx, dy});
}

static void tavrin_engine_view_hierarchy_changed(GtkWidget* widget, GtkWidget*) {
  // An unrealized view needs nothing here, as realize connects to whatever toplevel it finds.
  if (gtk_widget_get_realized(widget)) connectToplevel(TAVRIN_ENGINE_VIEW(widget));
}

// ---- GtkContainer: the native entries ----

static void tavrin_engine_view_add(GtkContainer*, GtkWidget*) {
  g_warning("TavrinEngineView places its own children; gtk_container_add is not supported");
}

static void tavrin_engine_view_remove(GtkContainer* container, GtkWidget* child) {
  // Also reached when a child is destroyed, since GTK removes it from its parent first.
  TAVRIN_ENGINE_VIEW(container)->state->backend.removeChild(child);
}

static void tavrin_engine_view_forall(GtkContainer* container, gboolean, GtkCallback callback, gpointer data) {
  auto* self = TAVRIN_ENGINE_VIEW(container);
  if (!self->state) return;
  const auto children = self->state->backend.children();  // a callback may remove one
  for (GtkWidget* child : children) callback(child, data);
}

// ---- GObject ----

static void tavrin_engine_view_dispose(GObject* object) {
  // Can run more than once, so everything released here is zeroed or cleared. The state itself is
  // kept, because the parent class's dispose still walks and removes the children through forall
  // and remove.
  auto* self = TAVRIN_ENGINE_VIEW(object);
  if (self->content_wait) {
    g_source_remove(self->content_wait);
    self->content_wait = 0;
  }
  if (self->entry_idle) {
    g_source_remove(self->entry_idle);
    self->entry_idle = 0;
  }
  disconnectToplevel(self);
  // Done after the sources and window handlers are gone, so none of them can reach the emptied
  // engine. The guard is explicit because dispose is not installed through guardedEntry.
  if (self->state) async::guarded("closing the engine view", [self] { self->state->engine.clear(); });
  g_clear_object(&self->registry);
  g_clear_object(&self->project);
  G_OBJECT_CLASS(tavrin_engine_view_parent_class)->dispose(object);
}

static void tavrin_engine_view_finalize(GObject* object) {
  auto* self = TAVRIN_ENGINE_VIEW(object);
  delete self->state;
  // Nulled before chaining up, which is what the null check in forall relies on.
  self->state = nullptr;
  G_OBJECT_CLASS(tavrin_engine_view_parent_class)->finalize(object);
}

static void tavrin_engine_view_class_init(TavrinEngineViewClass* klass) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = tavrin_engine_view_dispose;
  object_class->finalize = tavrin_engine_view_finalize;
  auto* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->realize = async::guardedEntry<&tavrin_engine_view_realize>;
  widget_class->unrealize = async::guardedEntry<&tavrin_engine_view_unrealize>;
  widget_class->size_allocate = async::guardedEntry<&tavrin_engine_view_size_allocate>;
  widget_class->get_preferred_width = async::guardedEntry<&tavrin_engine_view_get_preferred_width>;
  widget_class->get_preferred_height = async::guardedEntry<&tavrin_engine_view_get_preferred_height>;
  widget_class->draw = async::guardedEntry<&tavrin_engine_view_draw>;
  widget_class->button_press_event = async::guardedEntry<&tavrin_engine_view_button>;
  // Press and release share one handler, which tells them apart by the event type.
  widget_class->button_release_event = async::guardedEntry<&tavrin_engine_view_button>;
  widget_class->motion_notify_event = async::guardedEntry<&tavrin_engine_view_motion>;
  widget_class->leave_notify_event = async::guardedEntry<&tavrin_engine_view_leave>;
  widget_class->scroll_event = async::guardedEntry<&tavrin_engine_view_scroll>;
  widget_class->hierarchy_changed = async::guardedEntry<&tavrin_engine_view_hierarchy_changed>;
  auto* container_class = GTK_CONTAINER_CLASS(klass);
  container_class->add = async::guardedEntry<&tavrin_engine_view_add>;
  container_class->remove = async::guardedEntry<&tavrin_engine_view_remove>;
  container_class->forall = async::guardedEntry<&tavrin_engine_view_forall>;
  firstFrameSignal = g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                                  nullptr, G_TYPE_NONE, 0);
}

static void tavrin_engine_view_init(TavrinEngineView* self) {
  // Must match realize, which creates a window of the view's own rather than drawing on the
  // parent's.
  gtk_widget_set_has_window(GTK_WIDGET(self), TRUE);
  gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE);
  self->background = GdkRGBA{0, 0, 0, 1};
  self->state = new ViewState(GTK_WIDGET(self));
  // Both callbacks capture the raw pointer; they live in objects owned by the state, which
  // finalize deletes before the instance is freed.
  self->state->backend.setFrameListener([self] { emitFirstFrame(self); });
  self->state->loop.setFrameRequester([self] { self->state->backend.requestFrame(); });
}

TavrinEngineView* tavrin_engine_view_new(TavrinEngineProject* project) {
  auto* self = TAVRIN_ENGINE_VIEW(g_object_new(TAVRIN_TYPE_ENGINE_VIEW, nullptr));
  // Set after construction, so init cannot use the project. The new view is returned with a
  // floating reference, which the container it is added to takes over.
  self->project = project ? TAVRIN_ENGINE_PROJECT(g_object_ref(project)) : nullptr;
  return self;
}

void tavrin_engine_view_set_background_color(TavrinEngineView* view, const GdkRGBA* color) {
  g_return_if_fail(TAVRIN_IS_ENGINE_VIEW(view) && color);
  // The colour is copied, so the caller's may go away after the call.
  view->background = *color;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

TavrinPluginRegistry* tavrin_engine_view_get_registry(TavrinEngineView* view) {
  g_return_val_if_fail(TAVRIN_IS_ENGINE_VIEW(view), nullptr);
  // Created at first request, so a view whose registry is not asked for has none. The caller
  // borrows it; the view drops its reference in dispose.
  if (!view->registry) view->registry = tavrin_plugin_registry_new(GTK_WIDGET(view));
  return view->registry;
}

ui::Engine* tavrin_engine_view_get_engine(TavrinEngineView* view) {
  g_return_val_if_fail(TAVRIN_IS_ENGINE_VIEW(view), nullptr);
  // Available before realize, as init creates it, and valid until the view is finalized; the
  // caller must not delete it.
  return &view->state->engine;
}
