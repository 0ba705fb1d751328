/*
 * Checks and converts the arguments of channel calls, codes bytes as Base64, and tracks a widget
 * without owning it. The argument readers share one lookup and one failure path, so null is
 * treated like a missing argument and a wrong type is reported in the same form.
 */
#include "support/native_service.hpp"

#include <fmt/format.h>

namespace plugins {

namespace {

[[noreturn]] void failArgument(const char* name, const char* expected) {
  throw engine::ChannelFailure(kBadArguments, fmt::format("Argument \"{}\" must be {}", name, expected));
}

// The result points into `arguments` and is valid only while that lives unchanged. When
// `arguments` is not an object, every name counts as missing.
const json* find(const json& arguments, const char* name) {
  if (!arguments.is_object()) return nullptr;
  auto found = arguments.find(name);
  if (found == arguments.end() || found->is_null()) return nullptr;
  return &*found;
}

// Padding may only end the text: "QQ==" passes, "QQ=" fails on its length and "Q=Q=" on the digit
// after the padding. The check comes first because GLib's decoder skips unknown characters instead
// of failing.
bool isBase64(std::string_view text) {
  std::size_t padding = 0;
  for (char c : text) {
    const bool digit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      ++padding;
    } else if (!digit || padding > 0) {
      return false;
    }
  }
  return padding <= 2 && text.size() % 4 == 0;
}

}  // namespace

std::string requireString(const json& arguments, const char* name) {
  const json* value = find(arguments, name);
  if (value == nullptr || !value->is_string()) failArgument(name, "a text");
  return value->get<std::string>();
}

std::optional<std::string> optionalString(const json& arguments, const char* name) {
  const json* value = find(arguments, name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) failArgument(name, "a text");
  return value->get<std::string>();
}

std::optional<double> optionalNumber(const json& arguments, const char* name) {
  const json* value = find(arguments, name);
  if (value == nullptr) return std::nullopt;
  // Integers count too: 3 is returned as 3.0.
  if (!value->is_number()) failArgument(name, "a number");
  return value->get<double>();
}

bool optionalBool(const json& arguments, const char* name, bool fallback) {
  const json* value = find(arguments, name);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) failArgument(name, "true or false");
  return value->get<bool>();
}

std::string requireBytes(const json& arguments, const char* name) {
  const json* value = find(arguments, name);
  if (value == nullptr || !value->is_string() || !isBase64(value->get_ref<const std::string&>())) {
    failArgument(name, "Base64 text");
  }
  const auto& text = value->get_ref<const std::string&>();
  // Empty text passes the check and means no bytes.
  if (text.empty()) return {};
  gsize length = 0;
  guchar* decoded = g_base64_decode(text.c_str(), &length);
  std::string bytes(reinterpret_cast<const char*>(decoded), length);
  g_free(decoded);
  return bytes;
}

std::string encodeBase64(std::string_view bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

void failUnknownMethod(const std::string& channel, const std::string& method) {
  throw engine::ChannelFailure(kUnknownMethod, fmt::format("Unknown method {} on channel {}", method, channel));
}

ViewRef::ViewRef(GtkWidget* view) : view_(view) {
  // GObject sets `view_` to null when the widget goes away. It keeps the address of this very
  // member, so a ViewRef must not be copied or moved.
  if (view_ != nullptr) g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

ViewRef::~ViewRef() {
  // Without this, the widget's end would write null into freed memory.
  if (view_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

GtkWindow* ViewRef::window() const {
  if (view_ == nullptr) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(view_);
  // A widget outside any window is its own toplevel, so the type is checked.
  return (top != nullptr && GTK_IS_WINDOW(top)) ? GTK_WINDOW(top) : nullptr;
}

}  // namespace plugins
