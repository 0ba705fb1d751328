#pragma once
// What a write says once it went through: what was done, or, when it was taken while the server was out of
// reach (offline, or its answer lost) and waits on the device to be sent, that it is kept there. A write
// that waits is never said as done, nor shown as a success.

#include <optional>
#include <string>

#include "core/widgets/app_snack_bar.hpp"

// What a write kept on the device says in place of its success.
inline constexpr const char* kSavedOnThisDevice = "Saved on this device. It will sync when you are back online.";

// `done`, or, when the write waits on the device (`kept`), that it is kept there.
inline std::string savedOrKeptText(bool kept, const std::string& done) { return kept ? std::string(kSavedOnThisDevice) : done; }

// `done`, or, when the write waits on the device, `done` followed by that it is kept there (for a write whose
// own words name what it holds, such as a counted line and its quantity).
inline std::string doneOrKeptText(bool kept, const std::string& done) {
  return kept ? done + ". " + kSavedOnThisDevice : done;
}

// The snack bar of a write's end: `message` (one of the texts above) on the success look, or on the warning
// look when the write waits on the device, so that a kept write never looks like a success.
inline ui::SnackBar keptOrDoneBar(bool kept, std::string message) {
  return kept ? AppSnackBar::warning(std::move(message)) : AppSnackBar::success(std::move(message));
}

// The snack bar of `savedOrKeptText(kept, done)`.
inline ui::SnackBar savedOrKeptBar(bool kept, const std::string& done) { return keptOrDoneBar(kept, savedOrKeptText(kept, done)); }

// `keptOrDoneBar(kept, message)` shown in the nearest snack bar host of `context`, in place of the one shown,
// for `duration` when one is given (else the host's standard time).
inline void showKeptOrDone(ui::BuildContext& context, bool kept, std::string message,
                           std::optional<async::Duration> duration = std::nullopt) {
  ui::SnackBar bar = keptOrDoneBar(kept, std::move(message));
  if (duration) bar.duration = *duration;
  ui::hideSnackBar(context);
  ui::showSnackBar(context, std::move(bar));
}

// `savedOrKeptText(kept, done)` shown on its look.
inline void showSavedOrKept(ui::BuildContext& context, bool kept, const std::string& done) {
  showKeptOrDone(context, kept, savedOrKeptText(kept, done));
}
