#pragma once
// Where a workflow instance's page is: "/workflows/" and the instance's identifier as one encoded path
// segment, so an identifier holding "/", "?" or "#" can never name another page. None for an identifier
// that is blank or that the route table takes for the activity log ("audit"): no instance page can be
// reached under it.

#include <optional>
#include <string>
#include <string_view>

#include "core/utils/path_segment.hpp"
#include "core/utils/text.hpp"

inline std::optional<std::string> workflowInstanceLocation(std::string_view id) {
  const std::string trimmed = trimText(id);
  if (trimmed.empty() || trimmed == "audit") return std::nullopt;
  return "/workflows/" + encodePathSegment(trimmed);
}
