/*
 * Asks the user to confirm a sign-out and suspends until the dialog is answered. The two buttons
 * close it with false or true, and that value becomes the result of the task; the sign-out itself
 * is left to the caller.
 */
#include "core/widgets/confirm_logout_dialog.hpp"

#include "ui/overlay.hpp"

async::Task<bool> confirmLogout(ui::BuildContext& context, std::string question, std::string icon, std::string title,
                                std::string stayLabel) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 420};
  // The texts are captured by value in both closures, so each builder owns what it needs and can
  // run again without relying on this function's parameters.
  ui::OverlayBuilder dialog = [question, icon, title, stayLabel](ui::BuildContext&) -> ui::Node {
    // Built below the dialog, where closing it finds it.
    return ui::Builder{.builder = [question, icon, title, stayLabel](ui::BuildContext& inside) -> ui::Node {
      // `inside` is the context the button handlers capture by reference to close the dialog, so
      // it has to outlive them.
      const ui::Theme& theme = inside.theme();
      return ui::Box{
          .padding = ui::EdgeInsets::all(24),
          .child = ui::Column{
              .gap = 16,
              .mainAxisSize = ui::MainAxisSize::min,
              .children = {
                  ui::Text{.text = title, .style = theme.text.titleLarge.merge({.weight = 700})},
                  ui::Text{.text = question},
                  ui::Row{.gap = 8,
                          .mainAxisAlignment = ui::MainAxisAlignment::end,
                          .children = {ui::Button{.key = "confirm-logout-stay",
                                                  .label = stayLabel,
                                                  .variant = ui::ButtonVariant::text,
                                                  .onPressed = [&inside] { ui::closePopup(inside, false); }},
                                       ui::Button{.key = "confirm-logout",
                                                  .label = "Logout",
                                                  .icon = icon,
                                                  .onPressed = [&inside] { ui::closePopup(inside, true); },
                                                  .background = theme.colors.error,
                                                  .foreground = theme.colors.onError}}},
              }}};
    }};
  };
  // The coroutine waits here. `context` is held by reference, so it must still be valid when the
  // task reaches this call.
  const auto answer = co_await ui::showResponsiveDialog<bool>(context, options, std::move(dialog));
  // An answer is present only when the dialog closed with a value; closing it any other way gives
  // none, which is read as false.
  co_return answer.value_or(false);
}
