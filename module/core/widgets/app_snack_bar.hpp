#pragma once
// One-line feedback of four kinds, each with its colour and icon (green success, red error, amber warning,
// blue info). A new message replaces the one shown at once instead of queueing behind it.

#include <string>

#include "ui/overlay.hpp"

enum class AppSnackBarType { success, error, warning, info };

// "AppSnackBarType.success" and so on.
std::string toString(AppSnackBarType type);

struct AppSnackBar {
  // The snack bar alone, for callers that show it themselves.
  static ui::SnackBar build(AppSnackBarType type, std::string message);
  static ui::SnackBar success(std::string message) { return build(AppSnackBarType::success, std::move(message)); }
  static ui::SnackBar error(std::string message) { return build(AppSnackBarType::error, std::move(message)); }
  static ui::SnackBar warning(std::string message) { return build(AppSnackBarType::warning, std::move(message)); }
  static ui::SnackBar info(std::string message) { return build(AppSnackBarType::info, std::move(message)); }

  // Shown in the nearest snack bar host of `context`.
  static void show(ui::BuildContext& context, AppSnackBarType type, std::string message);
  static void showSuccess(ui::BuildContext& context, std::string message) {
    show(context, AppSnackBarType::success, std::move(message));
  }
  static void showError(ui::BuildContext& context, std::string message) {
    show(context, AppSnackBarType::error, std::move(message));
  }
  static void showWarning(ui::BuildContext& context, std::string message) {
    show(context, AppSnackBarType::warning, std::move(message));
  }
  static void showInfo(ui::BuildContext& context, std::string message) {
    show(context, AppSnackBarType::info, std::move(message));
  }
  // An info message over a colour of the caller's (a screen's own green for saved, red for refused).
  static void showTinted(ui::BuildContext& context, std::string message, ui::Color background);
};
