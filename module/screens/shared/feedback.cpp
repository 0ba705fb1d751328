#include "screens/shared/feedback.hpp"

#include <optional>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "ui/overlay.hpp"

namespace feedback {

void showRed(ui::BuildContext& context, std::string message, async::Duration duration) {
  ui::SnackBar bar = AppSnackBar::error(std::move(message));
  bar.duration = duration;
  ui::showSnackBar(context, std::move(bar));
}

void showGreen(ui::BuildContext& context, std::string message, async::Duration duration) {
  ui::SnackBar bar = AppSnackBar::success(std::move(message));
  bar.duration = duration;
  ui::showSnackBar(context, std::move(bar));
}

async::Task<bool> confirm(ui::BuildContext& context, Confirmation confirmation) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  ui::OverlayBuilder content = [c = confirmation](ui::BuildContext&) -> ui::Node {
    return ui::AlertDialog{
        .title = c.title,
        .content = ui::Text{.text = c.text},
        .actions = {ui::Builder{.builder = [label = c.cancelLabel](ui::BuildContext& b) -> ui::Node {
                      return ui::Button{.key = "confirm-cancel", .label = label, .variant = ui::ButtonVariant::text,
                                        .onPressed = [&b] { ui::closePopup(b, false); }};
                    }},
                    ui::Builder{.builder = [label = c.confirmLabel, destructive = c.destructive](ui::BuildContext& b) -> ui::Node {
                      return ui::Button{.key = "confirm-ok", .label = label,
                                        .onPressed = [&b] { ui::closePopup(b, true); },
                                        .background = destructive ? std::optional<ui::Color>(tones::kRed) : std::nullopt,
                                        .foreground = destructive ? std::optional<ui::Color>(ui::Color::rgb(0xFFFFFF)) : std::nullopt};
                    }}}};
  };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context, options, std::move(content));
  co_return answer && *answer;
}

std::string failureText(std::exception_ptr failure) {
  if (!failure) return {};
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return withoutExceptionPrefix(error.what());
  } catch (...) {
  }
  return "An unknown error occurred";
}

}  // namespace feedback
