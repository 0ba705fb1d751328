#include "screens/shared/confirm_dialog.hpp"

#include "ui/overlay.hpp"

async::Task<bool> askToConfirm(ui::BuildContext& context, std::string keyPrefix, std::string title, std::string message,
                               std::string keep, std::string confirm, bool destructive) {
  using namespace ui;
  OverlayBuilder builder = [keyPrefix, title, message, keep, confirm, destructive](BuildContext& c) -> Node {
    return AlertDialog{.title = title,
                       .content = Text{.text = message},
                       .actions = {Button{.key = keyPrefix + "-keep", .label = keep, .variant = ButtonVariant::text,
                                          .onPressed = [&c] { closePopup(c, false); }},
                                   Button{.key = keyPrefix + "-confirm", .label = confirm, .onPressed = [&c] { closePopup(c, true); },
                                          .background = destructive ? std::optional<Color>(Color::rgb(0xEF4444)) : std::nullopt}}};
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = 480.0};
  const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context, options, builder);
  co_return answer.value_or(false);
}
