/*
 * Shared helpers for the session screens: local time as text, red and green snack bars, a
 * yes-or-no dialog and readable failure text. The clock and month-day forms both go through
 * localParts(), so they agree on the time zone. None of the helpers keeps state between calls.
 */
#include "screens/pos_session/session_ui.hpp"

#include <ctime>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/services/local_time.hpp"
#include "ui/overlay.hpp"

namespace session_ui {

namespace {

// floor rounds towards the past, so an instant before 1970 with a fraction lands in the second it
// belongs to. localtime_r writes into the caller's struct and not a shared static one.
std::tm localParts(Timestamp instant) {
  const std::time_t whole = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
  std::tm local{};
  localtime_r(&whole, &local);
  return local;
}

}  // namespace

std::string localClock(Timestamp instant) {
  const std::tm local = localParts(instant);
  // Hours 0 and 12 both give 0 in the remainder and must read 12: 00:05 becomes "12:05 AM" and
  // 13:05 becomes "1:05 PM".
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  return std::to_string(hour) + ":" + (local.tm_min < 10 ? "0" : "") + std::to_string(local.tm_min) +
         (local.tm_hour < 12 ? " AM" : " PM");
}

std::string localMonthDay(Timestamp instant) {
  const std::tm local = localParts(instant);
  // tm_mon counts from 0 for January, and that is the form handed to monthAbbreviation().
  return std::string(monthAbbreviation(local.tm_mon)) + " " + std::to_string(local.tm_mday);
}

std::string localDate(Timestamp instant) { return formatLocalMediumDate(instant); }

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

// Suspends until the dialog closes; each button closes it with its own answer.
async::Task<bool> confirm(ui::BuildContext& context, Confirmation confirmation) {
  ui::ResponsiveDialogOptions options{.desktopMaxWidth = 480};
  // The builder owns a copy of the texts, so it does not rely on the parameter.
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
                                        .background = destructive ? std::optional<ui::Color>(kRed) : std::nullopt,
                                        .foreground = destructive ? std::optional<ui::Color>(ui::Color::rgb(0xFFFFFF)) : std::nullopt};
                    }}}};
  };
  const auto answer = co_await ui::showResponsiveDialog<bool>(context, options, std::move(content));
  // A dialog closed without an answer counts as a refusal, so the caller goes ahead only on an
  // explicit yes.
  co_return answer && *answer;
}

}  // namespace session_ui

namespace session_ui {

// No failure gives an empty string. An exception_ptr can only be read by rethrowing it; anything
// not derived from std::exception carries no message and falls through to the general text.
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

}  // namespace session_ui
