#pragma once
// Window services of the desktop build, and the turning of a link in the program's own scheme ("tavrin")
// into a sign-in route: the link's host names the page under "/auth/", its query travels along, its path
// is dropped.

#include <optional>
#include <string>
#include <string_view>

#include "async/task.hpp"
#include "router/location.hpp"

class AppWindow {
 public:
  // "/auth/<host>" with the link's query; none for another scheme, an empty host, or a bare login link.
  static std::optional<std::string> routeOf(std::string_view link);
  // Nothing to do on the desktop: the window is already in front when the user acts in it.
  static async::Task<void> bringToFront();
  // Ends the program the way closing its window does.
  static void closeApplication();
};

// "/auth/<host>" and, when the link has parameters, "?" and each key once (with its last value), in the
// link's order, key and value percent-encoded; none unless the scheme is "tavrin" and the host is set.
std::optional<std::string> authRouteOfLink(const router::Uri& link);
