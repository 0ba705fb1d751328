/*
 * Turns a message kind into a styled snack bar and shows it. `lookOf` is the one table of kind,
 * colour and icon; `build` fills a bar from it, and both show functions start from `build`.
 */
#include "core/widgets/app_snack_bar.hpp"

namespace {

struct Look {
  ui::SnackBarKind kind;
  ui::Color background;
  const char* icon;
};

Look lookOf(AppSnackBarType type) {
  switch (type) {
    case AppSnackBarType::success: return {ui::SnackBarKind::success, ui::Color::argb(0xFF10B981), "check_circle"};
    case AppSnackBarType::error: return {ui::SnackBarKind::error, ui::Color::argb(0xFFEF4444), "error"};
    case AppSnackBarType::warning: return {ui::SnackBarKind::warning, ui::Color::argb(0xFFF59E0B), "warning"};
    // Info leaves the switch for the return below it, which also gives every path a result.
    case AppSnackBarType::info: break;
  }
  return {ui::SnackBarKind::info, ui::Color::argb(0xFF3B82F6), "info"};
}

}  // namespace

ui::SnackBar AppSnackBar::build(AppSnackBarType type, std::string message) {
  const Look look = lookOf(type);
  // The host's standard display time; no action.
  return ui::SnackBar{.message = std::move(message), .kind = look.kind, .background = look.background, .icon = look.icon};
}

void AppSnackBar::show(ui::BuildContext& context, AppSnackBarType type, std::string message) {
  // The bar on display is hidden first, so the new message takes its place instead of waiting for
  // it.
  ui::hideSnackBar(context);
  ui::showSnackBar(context, build(type, std::move(message)));
}

void AppSnackBar::showTinted(ui::BuildContext& context, std::string message, ui::Color background) {
  ui::SnackBar bar = build(AppSnackBarType::info, std::move(message));
  // Only the background changes; the bar keeps the kind and icon of an info message.
  bar.background = background;
  ui::showSnackBar(context, std::move(bar));
}

std::string toString(AppSnackBarType type) {
  switch (type) {
    case AppSnackBarType::success: return "AppSnackBarType.success";
    case AppSnackBarType::error: return "AppSnackBarType.error";
    case AppSnackBarType::warning: return "AppSnackBarType.warning";
    // As in `lookOf`, info is the answer after the switch.
    case AppSnackBarType::info: break;
  }
  return "AppSnackBarType.info";
}
