#pragma once
// The rights of the signed-in user to perform an action, as providers and components read them: one
// `canProvider` member per action (recomputed on every change of the session), the `Can` component that
// shows its child only when the action is allowed, and the action-route redirect on the container.

#include <optional>
#include <string>
#include <string_view>

#include "core/permissions/app_actions.hpp"
#include "state/provider.hpp"
#include "ui/consumer_view.hpp"
#include "ui/layout.hpp"

extern const state::ProviderFamily<bool, AppAction> canProvider;

struct CanProps {
  AppAction action = AppAction::productCreate;
  ui::Node child = {};
  // Shown when the action is refused; an empty box of no size unless given.
  ui::Node replacement = {};
};

class Can final : public ui::ConsumerViewOf<CanProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;
};

ui::Node can(AppAction action, ui::Node child);

// The fallback route of the first action route matching `path` (without query) when the user may not
// perform its action (a one-off read of `canProvider`); none when allowed or when no row matches.
std::optional<std::string> actionRouteRedirect(state::Container& container, std::string_view path);
