#pragma once
// The page a notification leads to, when its link passes the fixed allow-list.
//
// Only a plain in-app path may lead anywhere: a detail page ("/products/12"), a workflow
// ("/workflows/<id>"), a till session's orders ("/pos-sessions/7"), an alias ("/me/money") or one of the
// allowed pages, which keep the link's query. A link with a scheme or a host ("https://…", "javascript:…",
// "//host/…") never does, even when its path is on the list; then the notification's
// `action_data.workflow_instance_id` may still name a workflow.

#include <optional>
#include <string>

#include "core/utils/json.hpp"

// The in-app path to open for a notification object (its `action_url` and `action_data`), or none.
std::optional<std::string> notificationDestination(const nlohmann::json& notification);
