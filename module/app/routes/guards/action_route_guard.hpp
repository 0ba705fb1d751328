#pragma once
// Create, edit and import pages that need an action's rights: a user who may not perform the action is
// sent to the fallback list page instead. This is the last step of the router's redirect.
//
// Patterns are paths whose segments ":name" stand for one path segment; a path matches with or without
// one trailing "/", letter case counts. The first matching row decides alone.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "data/models/auth/app_actions.hpp"

struct User;
namespace state {
class Container;
}  // namespace state

struct ActionRoute {
  std::string_view pattern;
  AppAction action;
  std::string_view fallback;

  bool matches(std::string_view path) const;
};

// The rows in the order they are tried.
std::span<const ActionRoute> actionRoutes();

// The first row whose pattern matches the path (without query), or null.
const ActionRoute* findActionRoute(std::string_view path);

// The fallback route when the first matching row's action is refused by `can`; none when it is allowed
// or no row matches.
std::optional<std::string> actionRouteRedirect(std::string_view path, const std::function<bool(AppAction)>& can);
// The same with `userCan` for the user (null when signed out).
std::optional<std::string> actionRouteRedirect(std::string_view path, const User* user);
// The fallback route of the first action route matching `path` (without query) when the user may not
// perform its action (a one-off read of `canProvider`); none when allowed or when no row matches.
std::optional<std::string> actionRouteRedirect(state::Container& container, std::string_view path);
