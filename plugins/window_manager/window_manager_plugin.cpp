/*
 * Serves the method calls of one channel by acting on the GTK window that holds the plugin's view.
 * Registration wraps the view in a shared WindowManager and hands it to the service helper; handle
 * then looks the window up and tries its branches by method name. Commands answer null, queries
 * answer a value, and failures leave as exceptions.
 */
#include "window_manager/window_manager_plugin.hpp"

#include <memory>

#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/window_manager";

class WindowManager {
 public:
  explicit WindowManager(GtkWidget* view) : view_(view) {}

  // The parameters are taken by value because a coroutine copies them into its frame; references
  // could dangle once the caller has gone on.
  static async::Task<plugins::json> handle(std::shared_ptr<WindowManager> self, std::string method,
                                           plugins::json arguments) {
    GtkWindow* window = self->view_.window();
    if (window == nullptr) throw engine::ChannelFailure("no-window", "The main window is not open");
    if (method == "setTitle") {
      auto title = plugins::requireString(arguments, "title");
      gtk_window_set_title(window, title.c_str());
      // A header bar shows its own title, set when the window was built.
      if (GtkWidget* bar = gtk_window_get_titlebar(window); bar != nullptr && GTK_IS_HEADER_BAR(bar)) {
        gtk_header_bar_set_title(GTK_HEADER_BAR(bar), title.c_str());
      }
      co_return nullptr;
    }
    if (method == "getTitle") {
      // GTK returns null while no title is set, and a JSON text cannot be built from a null
      // pointer.
      const char* title = gtk_window_get_title(window);
      co_return title != nullptr ? plugins::json(title) : plugins::json("");
    }
    if (method == "setSize") {
      auto width = plugins::optionalNumber(arguments, "width");
      auto height = plugins::optionalNumber(arguments, "height");
      // A missing side is refused like one below 1, so 0.5 fails here instead of being cut to 0 by
      // the casts below.
      if (!width || !height || *width < 1 || *height < 1) {
        throw engine::ChannelFailure(plugins::kBadArguments, "A size needs a positive width and height");
      }
      gtk_window_resize(window, static_cast<int>(*width), static_cast<int>(*height));
      co_return nullptr;
    }
    if (method == "getSize") {
      int width = 0;
      int height = 0;
      gtk_window_get_size(window, &width, &height);
      co_return plugins::json{{"width", width}, {"height", height}};
    }
    if (method == "minimize") {
      gtk_window_iconify(window);
      co_return nullptr;
    }
    if (method == "maximize") {
      gtk_window_maximize(window);
      co_return nullptr;
    }
    if (method == "unmaximize") {
      gtk_window_unmaximize(window);
      co_return nullptr;
    }
    // gboolean is an int; the comparison makes it a bool, so the answer is true or false and not a
    // number.
    if (method == "isMaximized") co_return gtk_window_is_maximized(window) != FALSE;
    if (method == "focus") {
      gtk_window_present(window);
      co_return nullptr;
    }
    if (method == "isFocused") co_return gtk_window_is_active(window) != FALSE;
    plugins::failUnknownMethod(kChannel, method);
  }

 private:
  plugins::ViewRef view_;
};

}  // namespace

void tavrin_window_manager_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  GtkWidget* view = tavrin_plugin_registrar_get_view(registrar);
  plugins::registerService(registrar, kChannel, std::make_shared<WindowManager>(view));
}
