#pragma once
// A text as one segment of a path, for identifiers that go into a request path or a route.

#include <string>
#include <string_view>

#include "core/utils/text.hpp"

// `encodeUriComponent` ("/", "?", "#" and blanks encoded), and a segment of dots alone ("." or "..")
// written as "%2E" escapes too, since a path holding it would be resolved against the segments before it.
inline std::string encodePathSegment(std::string_view text) {
  std::string segment = encodeUriComponent(text);
  if (segment.find_first_not_of('.') == std::string::npos) {
    segment.clear();
    for (std::size_t i = 0; i < text.size(); ++i) segment += "%2E";
  }
  return segment;
}
