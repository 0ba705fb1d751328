#pragma once
// The kinds a workflow definition is made of, with the labels the editor shows for them: the fourteen
// workflow types (and the server content type of the record each routes), the assignment types (who acts
// on a transition or a step, and which of them need people, positions or groups picked), and the step
// types. The server may offer its own assignment and step types (`WorkflowAssignmentOptions`); the fixed
// lists here stand in when it offers none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/models/workflows/workflow_records.hpp"

// A wire value and the text shown for it: a row of the workflow-type, assignment-type and step-type lists.
struct _WorkflowTypeOption {
  std::string value;
  std::string label;
  bool operator==(const _WorkflowTypeOption&) const = default;
};

// The application label and model name of the server's content type of a routable record.
struct _WorkflowContentType {
  std::string app;
  std::string model;
  bool operator==(const _WorkflowContentType&) const = default;
};

// The server's value and label pairs as rows of a list.
std::vector<_WorkflowTypeOption> _typeOptionsOf(const std::vector<WorkflowAssignmentOption>& offered);

// The fourteen workflow types, "custom" first, in the order the editor offers them.
const std::vector<_WorkflowTypeOption>& _workflowTypeOptions();
// The label of a workflow type of that list; any other type as it is stored ("goods_receipt").
std::string _workflowTypeLabel(std::string_view workflowType);
// The content type of a listed workflow type; none for "custom" and for a type not in the list.
std::optional<_WorkflowContentType> _contentTypeFor(std::string_view workflowType);

// The seven assignment types offered when the server offers none: "positions", "users", "groups",
// "initiator", "department_manager", "metadata_user", "any_allowed".
const std::vector<_WorkflowTypeOption>& _fixedAssignmentTypes();
// True exactly for "roles", "positions", "users" and "groups": these need at least one target picked.
bool _requiresAssignmentTargets(std::string_view assignmentType);
// The fixed list's label of an assignment type; else the type with each underscore made a space (so the
// legacy "roles" reads "roles").
std::string _assignmentTypeLabel(std::string_view assignmentType);
// The entries of an "Assign to" or "Escalate to" drop-down for the current value: the server's types (the
// fixed seven when it offers none), without "roles" unless that is the current value, and the current
// value appended when no entry has it ("roles" as "Legacy user-type roles").
std::vector<_WorkflowTypeOption> _assignmentTypeDropdownOptions(const WorkflowAssignmentOptions* options,
                                                                std::string_view current);
// The roles the roles picker offers when the server offers none.
const std::vector<_WorkflowTypeOption>& _fixedRoles();

// The six step types offered when the server offers none: "start", "task", "approval", "review",
// "notification", "end".
const std::vector<_WorkflowTypeOption>& _fixedStepTypes();
// "Auto approval" for "auto_approval"; else the fixed list's label; else the type with each underscore
// made a space.
std::string _stepTypeLabel(std::string_view stepType);
// The entries of a "Step type" drop-down: the server's step types (the fixed six when it offers none), and
// the current type appended with its `_stepTypeLabel` when no entry has it.
std::vector<_WorkflowTypeOption> _stepTypeOptions(const WorkflowAssignmentOptions* options, std::string_view current);
