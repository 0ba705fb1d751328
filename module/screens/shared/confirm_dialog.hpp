#pragma once
// A yes-or-no question before an action: the title, the message, a button that keeps things as they are and
// one that goes ahead (red when it destroys something). The buttons are keyed `keyPrefix` + "-keep" and
// `keyPrefix` + "-confirm".

#include <functional>
#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/ui.hpp"

// The two buttons of a confirmation: a text button that keeps things as they are and one that goes ahead,
// in `look` (the red of a destructive action, or the theme's).
struct ConfirmButtons {
  std::string keepKey;
  std::string keepLabel;
  std::string confirmKey;
  std::string confirmLabel;
  struct Look {
    std::optional<ui::Color> background = {};
    std::optional<ui::Color> foreground = {};
  } look = {};
};
ui::Nodes confirmButtons(const ConfirmButtons& buttons, std::function<void()> onKeep, std::function<void()> onConfirm);

// A dialog of the title, the message and the two buttons; true only when the user went ahead (the keep
// button, Escape or a tap outside the dialog is false). On a desktop it is at most `maxWidth` wide.
async::Task<bool> showConfirmDialog(ui::BuildContext& context, std::string title, std::string message, ConfirmButtons buttons,
                                    double maxWidth = 480);

// True only when the user went ahead; leaving with the keep button, Escape or outside the dialog is false.
// On a desktop the dialog is at most `maxWidth` wide.
async::Task<bool> askToConfirm(ui::BuildContext& context, std::string keyPrefix, std::string title, std::string message,
                               std::string keep, std::string confirm, bool destructive, double maxWidth = 480);
