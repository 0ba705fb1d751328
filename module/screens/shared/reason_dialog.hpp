#pragma once
// A dialog that asks for a reason (a note) and sends it while it stays open: the trimmed text goes to `send`;
// once sent the dialog closes, else it says why inside itself and keeps what was typed.
//
//   co_await askReasonAndSend(context(), {.title = "Decline SA-1", .fieldKey = "advance-ask-text", ..., .send = send});
//   co_await askWithReason(context(), {.keyPrefix = "rfq-cancel", .title = "Cancel this RFQ?", ..., .send = send});

#include <optional>
#include <string>
#include <vector>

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
  std::string message = {};  // above the field, when given
  std::string fieldHint = {};
  bool destructive = false;  // the confirm button is red
  SaveOf<std::string> send;  // none once sent, else why not
  std::string fieldHelper = {};  // under the field, when given
  std::vector<std::string> suggestions = {};  // chips above the field; one pressed puts its text in the field
  std::string suggestionKey = {};             // chip i is keyed `suggestionKey` + i
};

struct ReasonDialogOptions {
  double maxWidth = 440;
  bool barrierDismissible = true;
  std::optional<std::string> key = {};  // of the dialog's view
};

// True once the reason was sent, false when the dialog was left.
async::Task<bool> askReasonAndSend(ui::BuildContext& context, ReasonDialogProps props, ReasonDialogOptions options = {});

// The question before an action with a reason (optional, sent empty when nothing was typed), keyed by one
// prefix: the dialog `keyPrefix` + "-dialog", its field + "-field", its buttons + "-keep" and + "-confirm",
// and the failure it says + "-failure".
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
  SaveOf<std::string> send;  // none once sent, else why not
};
// True once the reason was sent, false when the dialog was left.
async::Task<bool> askWithReason(ui::BuildContext& context, ReasonQuestion question);
