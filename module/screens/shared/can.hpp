#pragma once
// The rights of the signed-in user to perform an action, as providers and components read them: one
// `canProvider` member per action (recomputed on every change of the session), the `Can` component that
// shows its child only when the action is allowed.

#include "data/models/auth/app_actions.hpp"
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
