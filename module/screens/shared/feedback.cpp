/*
 * Each call turns plain values into a shared widget: the outcome messages become preset snack
 * bars, and a Confirmation becomes the button set of showConfirmDialog, whose answer is returned
 * unchanged.
 */
#include "screens/shared/feedback.hpp"

#include "core/utils/text.hpp"
#include "data/services/failure_text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "screens/shared/confirm_dialog.hpp"

namespace feedback {

void showRed(ui::BuildContext& context, std::string message, async::Duration duration) {
  ui::SnackBar bar = AppSnackBar::error(std::move(message));
  // Set after the preset is made, so the caller's duration replaces whatever the preset brings.
  bar.duration = duration;
  ui::showSnackBar(context, std::move(bar));
}

void showGreen(ui::BuildContext& context, std::string message, async::Duration duration) {
  ui::SnackBar bar = AppSnackBar::success(std::move(message));
  bar.duration = duration;
  ui::showSnackBar(context, std::move(bar));
}

async::Task<bool> confirm(ui::BuildContext& context, Confirmation confirmation) {
  ConfirmButtons buttons{.keepKey = "confirm-cancel",
                         .keepLabel = std::move(confirmation.cancelLabel),
                         .confirmKey = "confirm-ok",
                         .confirmLabel = std::move(confirmation.confirmLabel)};
  // Without `destructive` the look stays at its default; with it, the confirming button turns red
  // with white text.
  if (confirmation.destructive) buttons.look = {.background = tones::kRed, .foreground = ui::Color::rgb(0xFFFFFF)};
  co_return co_await showConfirmDialog(context, std::move(confirmation.title), std::move(confirmation.text), std::move(buttons));
}


}  // namespace feedback
