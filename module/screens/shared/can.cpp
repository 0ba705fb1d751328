/*
 * Decides per action whether the session's user may perform it, passing null to userCan when there
 * is no user. Can watches that answer, so its child gives way to the replacement, or to a
 * zero-size box, as soon as the right is lost.
 */
#include "screens/shared/can.hpp"

#include "providers/auth_provider.hpp"

const state::ProviderFamily<bool, AppAction> canProvider{
    [](state::Ref& ref, const AppAction& action) {
      const auto& user = ref.watch(authProvider).user;
      return userCan(user ? &*user : nullptr, action);
    },
    {.name = "can"}};

ui::Node Can::build(ui::BuildContext&) {
  if (watch(canProvider(props().action))) return props().child;
  if (props().replacement) return props().replacement;
  return ui::SizedBox{.width = 0, .height = 0};
}

ui::Node can(AppAction action, ui::Node child) { return ui::view<Can>(CanProps{.action = action, .child = std::move(child)}); }
