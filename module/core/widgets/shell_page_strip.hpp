#pragma once
// What the workspace shell tells the page under it about the strip of pages it shows above it (below the
// desktop width, for a group of two pages or more): the routes of those pages. A page with navigation of its
// own between the same pages leaves it out, so it is not shown twice. Outside the shell, at desktop width
// and without a strip there is none.
//
//   const ShellPageStrip* strip = context.inherit<ShellPageStrip>();

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

struct ShellPageStrip {
  std::vector<std::string> routes;

  bool shows(std::string_view route) const { return std::ranges::find(routes, route) != routes.end(); }
  bool operator==(const ShellPageStrip&) const = default;
};
