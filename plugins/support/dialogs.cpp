/*
 * Turns a channel call's arguments into a chooser request, shows the desktop's file chooser and
 * suspends the caller until the user answers, while the main loop keeps running. The coroutine
 * takes the request by value, builds the dialog with its filters, shows it, fits it to the parent
 * window and waits for one response. Saving bytes to a path is a separate, blocking step that
 * throws on failure.
 */
#include "support/dialogs.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "async/loop.hpp"

namespace plugins {

namespace {

// Adds one filter for each group that is an object. Extensions and MIME types that are not texts
// are skipped, so one bad entry does not cost the others.
void addFilters(GtkFileChooser* chooser, const json& groups) {
  if (!groups.is_array()) return;
  for (const auto& group : groups) {
    if (!group.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string label = group.value("label", std::string());
    bool any = false;
    if (auto extensions = group.find("extensions"); extensions != group.end() && extensions->is_array()) {
      for (const auto& extension : *extensions) {
        if (!extension.is_string()) continue;
        std::string text = extension.get<std::string>();
        if (!text.empty() && text.front() == '.') text.erase(0, 1);
        // Case-insensitive: "*.[xX][lL][sS][xX]".
        std::string pattern = "*.";
        // Glob patterns match case exactly, so each ASCII letter becomes a two-letter set and
        // other characters stay: "mp3" or ".mp3" gives "*.[mM][pP]3".
        for (char c : text) {
          if (g_ascii_isalpha(c)) {
            pattern += fmt::format("[{}{}]", g_ascii_tolower(c), g_ascii_toupper(c));
          } else {
            pattern += c;
          }
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        // Without a label, the first extension that is not empty names the filter.
        if (label.empty()) label = text;
        any = true;
      }
    }
    if (auto types = group.find("mimeTypes"); types != group.end() && types->is_array()) {
      for (const auto& type : *types) {
        if (!type.is_string()) continue;
        gtk_file_filter_add_mime_type(filter, type.get_ref<const std::string&>().c_str());
        any = true;
      }
    }
    // A filter with no rules accepts no file, so a group without usable entries gets one that
    // matches everything.
    if (!any) gtk_file_filter_add_pattern(filter, "*");
    gtk_file_filter_set_name(filter, label.empty() ? "All files" : label.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// The chooser the native dialog shows in the window (no portal): no larger than the window it belongs to
// (less a margin; never below a size the chooser still works in) nor the screen's work area, centred over
// the window. The toolkit's own default opens it larger than a small screen, buttons and name off it.
void fitToParent(GtkWindow* parent) {
  // An unrealized parent has no GdkWindow to find the monitor by.
  if (parent == nullptr || !gtk_widget_get_realized(GTK_WIDGET(parent))) return;
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* chooser = nullptr;
  for (GList* at = windows; at != nullptr && chooser == nullptr; at = at->next) {
    auto* window = GTK_WINDOW(at->data);
    // The toolkit does not hand out its fallback dialog, so it is looked up among the toplevels as
    // a visible chooser that is transient for this parent. With a portal there is none, and the
    // function returns.
    if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_window_get_transient_for(window) == parent &&
        gtk_widget_get_visible(GTK_WIDGET(window))) {
      chooser = window;
    }
  }
  g_list_free(windows);
  if (chooser == nullptr) return;
  constexpr int kMargin = 48, kMinWidth = 640, kMinHeight = 420;
  int parentX = 0, parentY = 0, parentWidth = 0, parentHeight = 0;
  gtk_window_get_position(parent, &parentX, &parentY);
  gtk_window_get_size(parent, &parentWidth, &parentHeight);
  // On a large enough screen, an 800x600 parent gives limits of 704x504, so a 900x550 chooser
  // shrinks to that and sits 48 pixels inside each edge. A parent 600 wide gives 504, raised to
  // 640. The work area is applied afterwards and may cut below these minimums.
  int maxWidth = std::max(kMinWidth, parentWidth - 2 * kMargin);
  int maxHeight = std::max(kMinHeight, parentHeight - 2 * kMargin);
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(parent));
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(parent)))) {
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    maxWidth = std::min(maxWidth, area.width);
    maxHeight = std::min(maxHeight, area.height);
  }
  int width = 0, height = 0;
  gtk_window_get_size(chooser, &width, &height);
  width = std::min(width, maxWidth);
  height = std::min(height, maxHeight);
  gtk_window_resize(chooser, width, height);
  // The horizontal offset may be negative, which centres a chooser wider than its parent. The
  // vertical one stops at 0, so the chooser is not placed above the parent's top.
  gtk_window_move(chooser, parentX + (parentWidth - width) / 2, parentY + std::max(0, (parentHeight - height) / 2));
}

struct Response {
  async::Completer<int> done;
  static void received(GtkNativeDialog*, int response, gpointer data) {
    auto* self = static_cast<Response*>(data);
    // Only the first response counts; a later one is ignored.
    if (!self->done.isCompleted()) self->done.complete(response);
  }
};

}  // namespace

// A text argument of another type fails the call here, while null counts as absent. `multiple`
// keeps its default of false, and the type groups are passed on unchecked.
ChooserRequest chooserRequest(const json& arguments, GtkFileChooserAction action, const std::string& defaultTitle) {
  ChooserRequest request;
  request.action = action;
  request.title = optionalString(arguments, "title").value_or(defaultTitle);
  request.suggestedName = optionalString(arguments, "suggestedName");
  request.initialDirectory = optionalString(arguments, "initialDirectory");
  request.confirmButtonText = optionalString(arguments, "confirmButtonText");
  if (arguments.is_object() && arguments.contains("acceptedTypeGroups")) {
    request.typeGroups = arguments["acceptedTypeGroups"];
  }
  return request;
}

async::Task<std::vector<std::string>> runChooser(ChooserRequest request, GtkWindow* parent) {
  const bool saving = request.action == GTK_FILE_CHOOSER_ACTION_SAVE;
  // `accept` may point into `request`, which lives in the coroutine's frame and so outlasts the
  // wait.
  const char* accept = request.confirmButtonText ? request.confirmButtonText->c_str() : (saving ? "_Save" : "_Open");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), parent, request.action, accept, "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, request.multiple ? TRUE : FALSE);
  if (saving) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (request.initialDirectory) gtk_file_chooser_set_current_folder(chooser, request.initialDirectory->c_str());
  if (saving && request.suggestedName) gtk_file_chooser_set_current_name(chooser, request.suggestedName->c_str());
  addFilters(chooser, request.typeGroups);

  auto response = std::make_shared<Response>();
  const gulong handler = g_signal_connect(dialog, "response", G_CALLBACK((async::guardedEntry<&Response::received>)), response.get());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  // Has to follow the show call, because the search skips choosers that are not visible.
  fitToParent(parent);
  const int answer = co_await response->done.task();
  // The handler holds a bare pointer to `response`, so it is removed before the coroutine releases
  // that object.
  g_signal_handler_disconnect(dialog, handler);

  std::vector<std::string> paths;
  if (answer == GTK_RESPONSE_ACCEPT) {
    // Read while the dialog still exists. The list and its strings belong to the caller, hence the
    // copies and the full free.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* file = files; file != nullptr; file = file->next) paths.emplace_back(static_cast<char*>(file->data));
    g_slist_free_full(files, g_free);
  }
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog));
  g_object_unref(dialog);
  co_return paths;
}

// The length is passed explicitly, so bytes with embedded NULs are written whole.
void writeFile(const std::string& path, const std::string& bytes) {
  GError* error = nullptr;
  if (!g_file_set_contents(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()), &error)) {
    std::string message = error != nullptr ? error->message : "unknown failure";
    g_clear_error(&error);
    throw engine::ChannelFailure("write-failed", "Could not save the file: " + message);
  }
}

}  // namespace plugins
