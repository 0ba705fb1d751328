#pragma once
// Why a recorded document is reversed, voided, corrected or undone: the reason is asked before the screen
// sends the correction, and the banner later shows the outcome on the record.

#include <optional>
#include <string>

#include "async/task.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/ui.hpp"

// The trimmed reason, or none when the user goes back or dismisses the dialog. `confirmLabel` names the
// action ("Reverse invoice"); a destructive confirm button is red.
async::Task<std::optional<std::string>> askCorrectionReason(ui::BuildContext& context, std::string confirmLabel,
                                                            std::string message, std::string title,
                                                            bool destructive = true);

// The same question for a correction sent from the dialog: the trimmed reason goes to `send` while the dialog
// stays open; once sent it closes (true), else it says why inside itself and keeps the reason. False when the
// user goes back. Its field is keyed `keyPrefix` + "-reason", its buttons + "-back" and + "-confirm", what it
// says + "-failure" and the dialog + "-dialog".
async::Task<bool> sendWithCorrectionReason(ui::BuildContext& context, std::string keyPrefix, std::string confirmLabel,
                                           std::string message, std::string title, bool destructive,
                                           SaveOf<std::string> send);

struct CorrectionBanner {
  std::string text;
  bool voided = false;

  ui::Node build(ui::BuildContext& context) const;
};
