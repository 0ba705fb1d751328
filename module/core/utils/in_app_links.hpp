#pragma once
// Links that lead inside the program. A link from outside (a notification, a message) may name a page of
// the program only as a plain path: a link with a scheme ("https:", "javascript:", "mailto:") or an
// authority ("//host/...") is an outside address and never becomes a page by itself.
//
//   if (const auto link = parseInAppLink("/sales/operations?tab=deposits")) router.push(link->path);

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct InAppLink {
  std::string path;                  // as written: percent-encoding kept
  std::optional<std::string> query;  // after the "?", as written; none without a "?"
  std::vector<std::string> segments;  // the path's segments, decoded; a trailing "/" makes a last empty one
};

// The link read with GLib's URI parser, when it is a URI reference with neither scheme nor authority; none
// for anything else, and for text that is no URI reference (a broken "%" escape).
std::optional<InAppLink> parseInAppLink(std::string_view text);
