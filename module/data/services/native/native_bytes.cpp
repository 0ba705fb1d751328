#include "data/services/native/native_bytes.hpp"

#include <glib.h>

#include <stdexcept>

std::string encodeNativeBytes(std::string_view bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string text(encoded);
  g_free(encoded);
  return text;
}

std::string decodeNativeBytes(std::string_view text) {
  // GLib decodes anything; refuse what is not padded Base64 first.
  std::size_t padding = 0;
  for (char c : text) {
    const bool digit = g_ascii_isalnum(c) || c == '+' || c == '/';
    if (c == '=') {
      ++padding;
    } else if (!digit || padding > 0) {
      throw std::invalid_argument("Not Base64 text");
    }
  }
  if (text.size() % 4 != 0 || padding > 2) throw std::invalid_argument("Not Base64 text");
  if (text.empty()) return {};
  std::string owned(text);
  gsize length = 0;
  guchar* decoded = g_base64_decode(owned.c_str(), &length);
  std::string bytes(reinterpret_cast<const char*>(decoded), length);
  g_free(decoded);
  return bytes;
}
