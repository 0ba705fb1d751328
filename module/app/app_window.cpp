/*
 * Reads a link in three steps: parse it, refuse what names no sign-in page, and rebuild the route
 * with repeated query keys merged.
 */
#include "app/app_window.hpp"

#include <map>

#include <gio/gio.h>

std::optional<std::string> authRouteOfLink(const router::Uri& link) {
  if (link.scheme != "tavrin" || link.host.empty()) return std::nullopt;
  const router::QueryParameters all = link.queryParameters();
  std::map<std::string, std::string> last;
  for (const auto& [key, value] : all) last[key] = value;
  router::QueryParameters query;
  for (const auto& [key, value] : all) {
    // Erasing a key once it is written makes later repeats find nothing, so a=1&b=2&a=3 becomes
    // a=3&b=2.
    if (auto it = last.find(key); it != last.end()) {
      query.emplace_back(key, it->second);
      last.erase(it);
    }
  }
  return router::withQuery("/auth/" + link.host, query);
}

std::optional<std::string> AppWindow::routeOf(std::string_view link) {
  const router::Uri uri = router::parseUri(link);
  if (uri.host == "login" && uri.queryParameters().empty()) return std::nullopt;
  return authRouteOfLink(uri);
}

async::Task<void> AppWindow::bringToFront() { co_return; }

void AppWindow::closeApplication() {
  if (GApplication* application = g_application_get_default()) g_application_quit(application);
}
