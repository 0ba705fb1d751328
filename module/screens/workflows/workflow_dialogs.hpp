#pragma once
// The dialogs of the workflow instance page: the comment asked before a transition, a new comment on the
// instance, and the user and reason of a delegation or an escalation. Each opens as a centred dialog on a
// wide window and a bottom sheet on a narrow one; closing it any other way than by its buttons cancels.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "ui/pickers.hpp"
#include "ui/ui.hpp"

// The trimmed comment (empty when nothing was typed) on "Continue"; none on "Cancel". With
// `requiresComment` a blank comment is refused with "Enter a reason to continue." and the dialog stays.
async::Task<std::optional<std::string>> askTransitionComment(ui::BuildContext& context, WorkflowTransition transition);

struct WorkflowNewComment {
  std::string body = {};  // as typed, not trimmed
  bool isInternal = false;
};
// The text and the "Internal comment" box on "Add"; none on "Cancel".
async::Task<std::optional<WorkflowNewComment>> askWorkflowComment(ui::BuildContext& context);

// What the user dialog answers: the chosen user (none: the escalation rule decides) and the trimmed reason.
struct WorkflowUserAction {
  std::optional<std::int64_t> userId = {};
  std::string reason = {};
};
// The user and the reason of a delegation (`userRequired`: the first user is chosen at first and
// "Continue" does nothing without one) or an escalation (first "Use escalation rule", which chooses none).
async::Task<std::optional<WorkflowUserAction>> askWorkflowUser(ui::BuildContext& context, std::string title,
                                                               std::vector<WorkflowAssignmentUser> users, bool userRequired);

// The picker's options: "Use escalation rule" first when the user is optional, then one per user (the name,
// else the e-mail, over the user's subtitle; the name, e-mail, type and position searched).
std::vector<ui::DropdownOption> workflowUserOptions(const std::vector<WorkflowAssignmentUser>& users, bool userRequired);
