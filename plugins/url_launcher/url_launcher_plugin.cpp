#include "url_launcher/url_launcher_plugin.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "async/log.hpp"
#include "support/native_service.hpp"

namespace {

constexpr const char* kChannel = "tavrin/url_launcher";

// Only these schemes reach the desktop: web pages, e-mail, telephone and text messages. Anything else
// (file:, a custom scheme, a command line in disguise) is refused before it leaves the program.
constexpr std::array<std::string_view, 5> kAllowedSchemes{"http", "https", "mailto", "tel", "sms"};

// The lower-case scheme of a well-formed absolute link that may be launched, or nothing.
std::optional<std::string> launchableScheme(const std::string& url) {
  if (url.empty() || url.size() > 8192) return std::nullopt;
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f || c == ' '; })) {
    return std::nullopt;
  }
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  gchar* lowered = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  std::string scheme(lowered);
  g_free(lowered);
  const bool web = scheme == "http" || scheme == "https";
  const char* host = g_uri_get_host(uri);
  const bool hasHost = host != nullptr && *host != '\0';
  g_uri_unref(uri);
  if (std::find(kAllowedSchemes.begin(), kAllowedSchemes.end(), scheme) == kAllowedSchemes.end()) return std::nullopt;
  if (web && !hasHost) return std::nullopt;
  return scheme;
}

class UrlLauncher {
 public:
  explicit UrlLauncher(GtkWidget* view) : view_(view) {}

  static async::Task<plugins::json> handle(std::shared_ptr<UrlLauncher> self, std::string method,
                                           plugins::json arguments) {
    if (method == "canLaunch") {
      auto url = plugins::requireString(arguments, "url");
      auto scheme = launchableScheme(url);
      if (!scheme) co_return false;
      GAppInfo* handler = g_app_info_get_default_for_uri_scheme(scheme->c_str());
      const bool found = handler != nullptr;
      if (handler != nullptr) g_object_unref(handler);
      co_return found;
    }
    if (method == "launch") {
      auto url = plugins::requireString(arguments, "url");
      co_return self->launch(url);
    }
    plugins::failUnknownMethod(kChannel, method);
  }

 private:
  // Hands the link to the desktop's handler for its scheme (never through a shell). False when the link
  // is refused or no handler takes it.
  bool launch(const std::string& url) {
    if (!launchableScheme(url)) {
      async::logWarning("Refused to open a link with a scheme that is not allowed");
      return false;
    }
    GAppLaunchContext* context = nullptr;
    if (GtkWindow* window = view_.window(); window != nullptr) {
      context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(gtk_widget_get_display(GTK_WIDGET(window))));
    }
    GError* error = nullptr;
    const bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error) != FALSE;
    if (!launched) {
      async::logWarning("Could not open a link: {}", error != nullptr ? error->message : "no handler");
      g_clear_error(&error);
    }
    if (context != nullptr) g_object_unref(context);
    return launched;
  }

  plugins::ViewRef view_;
};

}  // namespace

void tavrin_url_launcher_plugin_register_with_registrar(TavrinPluginRegistrar* registrar) {
  GtkWidget* view = tavrin_plugin_registrar_get_view(registrar);
  plugins::registerService(registrar, kChannel, std::make_shared<UrlLauncher>(view));
}
