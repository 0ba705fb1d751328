#pragma once
// A yes-or-no question before an action: the title, the message, a button that keeps things as they are and
// one that goes ahead (red when it destroys something). The buttons are keyed `keyPrefix` + "-keep" and
// `keyPrefix` + "-confirm".

#include <string>

#include "async/task.hpp"
#include "ui/ui.hpp"

// True only when the user went ahead; leaving with the keep button, Escape or outside the dialog is false.
async::Task<bool> askToConfirm(ui::BuildContext& context, std::string keyPrefix, std::string title, std::string message,
                               std::string keep, std::string confirm, bool destructive);
