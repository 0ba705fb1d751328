/*
 * Splits a link with GLib, turns away one that points outside, and breaks the path of any other
 * into decoded segments. The strings GLib allocates are released here, either directly or by
 * takeText once it has copied them.
 */
#include "core/utils/in_app_links.hpp"

#include <glib.h>

namespace {

std::string takeText(gchar* text) {
  std::string value = text != nullptr ? text : "";
  g_free(text);
  return value;
}

std::vector<std::string> decodedSegments(const std::string& path) {
  std::vector<std::string> segments;
  if (path.empty() || path == "/") return segments;
  const std::size_t start = path.front() == '/' ? 1 : 0;
  // Splitting comes before decoding, so an escaped slash stays inside its segment: "/a%2Fb/c"
  // gives "a/b" and "c".
  gchar** parts = g_strsplit(path.c_str() + start, "/", -1);
  for (gchar** part = parts; *part != nullptr; ++part) {
    gchar* decoded = g_uri_unescape_string(*part, nullptr);
    // An escape that decodes to nothing readable (a NUL byte) keeps its written form.
    segments.push_back(decoded != nullptr ? takeText(decoded) : std::string(*part));
  }
  g_strfreev(parts);
  return segments;
}

}  // namespace

std::optional<InAppLink> parseInAppLink(std::string_view text) {
  // c_str() below would end at a NUL byte, and the rest of the text would go unread.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string written(text);
  gchar* scheme = nullptr;
  gchar* userinfo = nullptr;
  gchar* host = nullptr;
  gint port = -1;
  gchar* path = nullptr;
  gchar* query = nullptr;
  gchar* fragment = nullptr;
  if (!g_uri_split(written.c_str(), G_URI_FLAGS_ENCODED, &scheme, &userinfo, &host, &port, &path, &query, &fragment,
                   nullptr)) {
    return std::nullopt;
  }
  // An empty authority ("///x") is an authority all the same.
  const bool outside = scheme != nullptr || userinfo != nullptr || host != nullptr || port != -1;
  g_free(scheme);
  g_free(userinfo);
  g_free(host);
  g_free(fragment);
  InAppLink link;
  link.path = takeText(path);
  if (query != nullptr) link.query = takeText(query);
  // Tested only after path and query are taken over, since takeText is what frees them.
  if (outside) return std::nullopt;
  link.segments = decodedSegments(link.path);
  return link;
}
