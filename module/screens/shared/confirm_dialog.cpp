/*
 * Asks a two-button question in a dialog and awaits the answer as a bool. askToConfirm() turns a
 * key prefix and two labels into a ConfirmButtons and passes it to showConfirmDialog(), which lays
 * it out through confirmButtons() and closes the popup with false or true. The answer comes back
 * as an optional, and an absent one is read as false.
 */
#include "screens/shared/confirm_dialog.hpp"

#include "core/widgets/tones.hpp"
#include "ui/overlay.hpp"

namespace {

// The buttons of a question keyed `keyPrefix` + "-keep" and + "-confirm".
ConfirmButtons questionButtons(const std::string& keyPrefix, std::string keep, std::string confirm, bool destructive) {
  // A prefix of "void" gives the keys "void-keep" and "void-confirm". Without `destructive` the
  // background stays empty, so no colour overrides the button's own.
  return {.keepKey = keyPrefix + "-keep",
          .keepLabel = std::move(keep),
          .confirmKey = keyPrefix + "-confirm",
          .confirmLabel = std::move(confirm),
          .look = {.background = destructive ? std::optional<ui::Color>(tones::kRed) : std::nullopt}};
}

}  // namespace

ui::Nodes confirmButtons(const ConfirmButtons& buttons, std::function<void()> onKeep, std::function<void()> onConfirm) {
  return {ui::Button{.key = buttons.keepKey, .label = buttons.keepLabel, .variant = ui::ButtonVariant::text, .onPressed = std::move(onKeep)},
          ui::Button{.key = buttons.confirmKey,
                     .label = buttons.confirmLabel,
                     .onPressed = std::move(onConfirm),
                     .background = buttons.look.background,
                     .foreground = buttons.look.foreground}};
}

async::Task<bool> showConfirmDialog(ui::BuildContext& context, std::string title, std::string message, ConfirmButtons buttons,
                                    double maxWidth) {
  using namespace ui;
  // Captures copies, so the builder does not depend on this function's parameters and can run more
  // than once.
  OverlayBuilder builder = [title, message, buttons](BuildContext& c) -> Node {
    return AlertDialog{.title = title,
                       .content = Text{.text = message},
                       .actions = confirmButtons(buttons, [&c] { closePopup(c, false); }, [&c] { closePopup(c, true); })};
  };
  const ResponsiveDialogOptions options{.desktopMaxWidth = maxWidth};
  const std::optional<bool> answer = co_await showResponsiveDialog<bool>(context, options, builder);
  // Leaving without pressing a button yields no value, which has to count as a refusal.
  co_return answer.value_or(false);
}

async::Task<bool> askToConfirm(ui::BuildContext& context, std::string keyPrefix, std::string title, std::string message,
                               std::string keep, std::string confirm, bool destructive, double maxWidth) {
  ConfirmButtons buttons = questionButtons(keyPrefix, std::move(keep), std::move(confirm), destructive);
  co_return co_await showConfirmDialog(context, std::move(title), std::move(message), std::move(buttons), maxWidth);
}
