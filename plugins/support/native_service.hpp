#pragma once
// What the native services share: reading channel arguments, byte coding, and a weak reference to the
// engine view for parenting dialogs.

#include <gtk/gtk.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "embedding/channel_registry.hpp"
#include "embedding/plugin_registrar.hpp"

namespace plugins {

using json = nlohmann::json;

// Failure codes the services answer with.
inline constexpr const char* kBadArguments = "bad-arguments";
inline constexpr const char* kUnknownMethod = "unknown-method";

// A text argument that must be present; a missing or non-text value fails with kBadArguments.
std::string requireString(const json& arguments, const char* name);
std::optional<std::string> optionalString(const json& arguments, const char* name);
std::optional<double> optionalNumber(const json& arguments, const char* name);
bool optionalBool(const json& arguments, const char* name, bool fallback);
// Bytes given as Base64 text; fails with kBadArguments when missing or not Base64.
std::string requireBytes(const json& arguments, const char* name);

std::string encodeBase64(std::string_view bytes);

[[noreturn]] void failUnknownMethod(const std::string& channel, const std::string& method);

// Holds the engine view weakly: services outlive nothing, but a dialog must not keep a closed window.
class ViewRef {
 public:
  explicit ViewRef(GtkWidget* view = nullptr);
  ~ViewRef();
  ViewRef(const ViewRef&) = delete;
  ViewRef& operator=(const ViewRef&) = delete;

  GtkWidget* view() const { return view_; }
  // The top-level window of the view, or null (no view, or not yet in a window).
  GtkWindow* window() const;

 private:
  GtkWidget* view_ = nullptr;
};

}  // namespace plugins

namespace plugins {

// Registers `service` for `channel`: each call runs `Service::handle(service, method, arguments)`, which
// keeps the service alive for as long as the call runs.
template <typename Service>
void registerService(TavrinPluginRegistrar* registrar, const char* channel, std::shared_ptr<Service> service) {
  tavrin_plugin_registrar_get_channels(registrar)->registerHandler(
      channel, [service = std::move(service)](const std::string& method, const json& arguments) {
        return Service::handle(service, method, arguments);
      });
}

}  // namespace plugins
