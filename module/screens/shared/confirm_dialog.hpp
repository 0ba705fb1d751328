#pragma once
// A yes-or-no question before an action: the title, the message, a button that keeps things as they are and
// one that goes ahead (red when it destroys something). The buttons are keyed `keyPrefix` + "-keep" and
// `keyPrefix` + "-confirm".

#include <optional>
#include <string>

#include "async/task.hpp"
#include "ui/ui.hpp"

// True only when the user went ahead; leaving with the keep button, Escape or outside the dialog is false.
// On a desktop the dialog is at most `maxWidth` wide.
async::Task<bool> askToConfirm(ui::BuildContext& context, std::string keyPrefix, std::string title, std::string message,
                               std::string keep, std::string confirm, bool destructive, double maxWidth = 480);

// The same question with a text field under the message (a reason, a note). The trimmed text (empty when
// nothing was typed) when the user went ahead; none otherwise. The field is keyed `keyPrefix` + "-field".
struct ReasonQuestion {
  std::string keyPrefix;
  std::string title;
  std::string message;
  std::string fieldLabel;
  std::string keep;
  std::string confirm;
  bool destructive = false;
  int maxLines = 3;
  double maxWidth = 480;
  std::string fieldHint = {};
};
async::Task<std::optional<std::string>> askWithReason(ui::BuildContext& context, ReasonQuestion question);
