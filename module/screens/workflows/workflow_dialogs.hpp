#pragma once
// The dialogs of the workflow instance page: a new comment on the instance, and the user and reason of a
// delegation or an escalation. Each opens as a centred dialog on a wide window and a bottom sheet on a narrow
// one; closing it any other way than by its buttons cancels. (The comment of a transition is asked by the
// shared reason dialog, which sends it while it stays open.)

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "screens/shared/save_sheet.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

struct WorkflowNewComment {
  std::string body = {};  // as typed, not trimmed
  bool isInternal = false;
};
// The text and the "Internal comment" box, sent by `send` on "Add" while the dialog stays open: once sent it
// closes (true); else it says why inside itself and keeps what was typed. False on "Cancel".
async::Task<bool> askWorkflowComment(ui::BuildContext& context, SaveOf<WorkflowNewComment> send);

// What the user dialog answers: the chosen user (none: the escalation rule decides) and the trimmed reason.
struct WorkflowUserAction {
  std::optional<std::int64_t> userId = {};
  std::string reason = {};
};
// The user and the reason of a delegation (`userRequired`: the first user is chosen at first and
// "Continue" does nothing without one) or an escalation (first "Use escalation rule", which chooses none),
// sent by `send` on "Continue" while the dialog stays open: once sent it closes (true); else it says why
// inside itself and keeps the choice and the reason. False on "Cancel".
async::Task<bool> askWorkflowUser(ui::BuildContext& context, std::string title, std::vector<WorkflowAssignmentUser> users,
                                  bool userRequired, SaveOf<WorkflowUserAction> send);

// The picker's options: "Use escalation rule" first when the user is optional, then one per user (the name,
// else the e-mail, over the user's subtitle; the name, e-mail, type and position searched).
std::vector<ui::DropdownOption> workflowUserOptions(const std::vector<WorkflowAssignmentUser>& users, bool userRequired);
