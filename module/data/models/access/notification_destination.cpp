/*
 * Maps a notification to an in-app path by fixed patterns and lists. The link is tried first, as a
 * detail page, a workflow, a till session, an alias and then an allowed page; if none fits, the
 * workflow id in action_data is tried. What matches nothing yields no destination.
 */
#include "data/models/access/notification_destination.hpp"

#include <array>
#include <regex>
#include <string_view>
#include <utility>

#include "core/utils/in_app_links.hpp"
#include "core/utils/whole_numbers.hpp"

namespace {

using json = nlohmann::json;

// The id must be a positive number without leading zeros: "/products/12" matches, "/products/0"
// and "/products/012" do not. The static pattern is compiled once, on first use.
const std::regex& detailPath() {
  static const std::regex pattern(
      "^/(products|sales/(orders|invoices|quotations)|purchases/rfqs|supplier-portal/rfqs|verticals/hospitality/"
      "(stays|events))/[1-9][0-9]*$");
  return pattern;
}

// Accepts a positive number or a hexadecimal id grouped 8-4-4-4-12.
bool isWorkflowId(const std::string& text) {
  static const std::regex pattern("^(?:[1-9][0-9]*|[a-fA-F0-9]{8}(?:-[a-fA-F0-9]{4}){3}-[a-fA-F0-9]{12})$");
  return std::regex_match(text, pattern);
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kAliases{{
    {"/access-control", "/system/access-control"},
    {"/me/money", "/me?tab=money"},
    {"/me/leave", "/me?tab=leave"},
}};

constexpr std::array<std::string_view, 10> kAllowedPaths{
    "/expenses",
    "/sales/operations",
    "/me",
    "/staff/leave-requests",
    "/staff/payroll",
    "/system/access-control",
    "/sales/website-requests",
    "/verticals/restaurant/reservations",
    "/verticals/salon/dashboard",
    "/verticals/health/dashboard",
};

std::optional<std::string> linkDestination(const json& actionUrl) {
  if (!actionUrl.is_string()) return std::nullopt;
  const auto link = parseInAppLink(actionUrl.get_ref<const std::string&>());
  if (!link) return std::nullopt;
  std::string path = link->path;
  // Removes one closing slash, so "/products/12/" is treated as "/products/12"; "/" becomes empty
  // and matches nothing below.
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (std::regex_match(path, detailPath())) return path;
  const auto& segments = link->segments;
  if (segments.size() == 2 && segments[0] == "workflows" && isWorkflowId(segments[1])) {
    return "/workflows/" + segments[1];
  }
  if (segments.size() == 2 && segments[0] == "pos-sessions") {
    // The path is rebuilt from the parsed number, so "/pos-sessions/7" gives
    // "/pos/session/history/7/orders"; zero is refused.
    if (const auto session = parseWholeNumber(segments[1]); session && *session > 0) {
      return "/pos/session/history/" + std::to_string(*session) + "/orders";
    }
  }
  for (const auto& [alias, target] : kAliases) {
    // The link's own query is dropped here, since a target may already carry one, as
    // "/me?tab=money" does.
    if (path == alias) return std::string(target);
  }
  for (const std::string_view allowed : kAllowedPaths) {
    if (path == allowed) return link->query && !link->query->empty() ? path + "?" + *link->query : path;
  }
  return std::nullopt;
}

std::optional<std::string> workflowDestination(const json& actionData) {
  if (!actionData.is_object()) return std::nullopt;
  const auto found = actionData.find("workflow_instance_id");
  if (found == actionData.end() || found->is_null()) return std::nullopt;
  // A numeric id is turned into its text, 15 into "15"; anything else, such as 1.5 or a list, then
  // fails the id pattern.
  const std::string id = found->is_string() ? found->get<std::string>() : found->dump();
  if (!isWorkflowId(id)) return std::nullopt;
  return "/workflows/" + id;
}

}  // namespace

std::optional<std::string> notificationDestination(const json& notification) {
  if (!notification.is_object()) return std::nullopt;
  if (const auto found = notification.find("action_url"); found != notification.end()) {
    // A link that is refused does not end the search; action_data still gets its turn.
    if (auto destination = linkDestination(*found)) return destination;
  }
  const auto data = notification.find("action_data");
  return data != notification.end() ? workflowDestination(*data) : std::nullopt;
}
