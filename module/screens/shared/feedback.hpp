#pragma once
// A screen's word to its user after an action: the red and green outcome messages, the two-button
// confirmation dialog and the text of a stored failure.

#include <exception>
#include <string>

#include "async/loop.hpp"
#include "async/task.hpp"
#include "data/services/failure_text.hpp"
#include "ui/ui.hpp"

namespace feedback {

void showRed(ui::BuildContext& context, std::string message, async::Duration duration = std::chrono::seconds(4));
void showGreen(ui::BuildContext& context, std::string message, async::Duration duration = std::chrono::seconds(4));

struct Confirmation {
  std::string title;
  std::string text;
  std::string cancelLabel = "Cancel";
  std::string confirmLabel;
  bool destructive = false;
};
// True only for the confirming button; dismissing answers false. The buttons are keyed "confirm-cancel"
// and "confirm-ok".
async::Task<bool> confirm(ui::BuildContext& context, Confirmation confirmation);


}  // namespace feedback
