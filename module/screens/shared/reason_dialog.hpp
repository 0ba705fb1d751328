#pragma once
// A dialog that asks for a reason (a note) and sends it while it stays open: the trimmed text goes to `send`;
// once sent the dialog closes, else it says why inside itself and keeps what was typed.
//
//   co_await askReasonAndSend(context(), {.title = "Decline SA-1", .fieldKey = "advance-ask-text", ..., .send = send});

#include <optional>
#include <string>

#include "async/task.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/ui.hpp"

// What the dialog does with an empty reason.
enum class EmptyReason {
  sent,     // it goes like any other
  waits,    // the confirm button takes no press until something is typed
  refused,  // pressed, the field says `emptyError` and nothing is sent
};

struct ReasonDialogProps {
  std::string title;
  std::string fieldKey;
  std::string fieldLabel;
  std::string backKey;
  std::string backLabel;
  std::string confirmKey;
  std::string confirmLabel;
  std::string failureKey;
  EmptyReason empty = EmptyReason::sent;
  std::string emptyError = {};
  int minLines = 1;
  int maxLines = 3;
  bool autofocus = false;
  SaveOf<std::string> send;  // none once sent, else why not
};

struct ReasonDialogOptions {
  double maxWidth = 440;
  bool barrierDismissible = true;
  std::optional<std::string> key = {};  // of the dialog's view
};

// True once the reason was sent, false when the dialog was left.
async::Task<bool> askReasonAndSend(ui::BuildContext& context, ReasonDialogProps props, ReasonDialogOptions options = {});
