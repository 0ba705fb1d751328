#pragma once
// What the workflow definitions editor works out of the definitions and the summary without drawing
// anything: the word search and the hint that says why a card matched, open-item counts from a summary
// of any shape, the card's plain summary and icon, a transition's and a step's assignees as texts, the
// transition filter of the definition view and a state's colour.
//
//   _WorkflowSearchIndex index(sortedDefinitions);          // once per loaded list
//   for (std::size_t i = 0; i < index.size(); ++i) if (index.matches(i, query)) ...

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "data/models/workflows/workflow_records.hpp"
#include "ui/ui.hpp"

// Who a transition goes to, as texts: "roles" its assignment roles (its required roles when there are
// none), "positions" and "groups" their lists, "users" "User " and each id, "any_allowed" its required
// roles, anything else nothing.
std::vector<std::string> _assignmentTargets(const WorkflowTransition& transition);
// A step's assignees by its assignment type: roles, positions, groups, or "Selected user #" and each id;
// nothing for other types.
std::vector<std::string> _stepAssignmentTargets(const WorkflowStep& step);

// Everything a definition is searched by, lower case, joined by single spaces: name, type, type label,
// description, each state's name and key, each transition's name, description, required roles and
// targets, each step's name and description.
std::string _searchText(const WorkflowDefinition& definition);
// Whether every white-space separated word of the trimmed, lower-cased query occurs in the search text;
// a blank query matches everything.
bool _matchesQuery(const WorkflowDefinition& definition, std::string_view query);
bool _matchesSearchText(std::string_view searchText, std::string_view query);
// Why a definition matched when its name does not hold the whole query: "Action: ", "Stage: " or "Role: "
// and the first name or role that holds it; none for a blank query or when nothing holds it whole.
std::optional<std::string> _matchHint(const WorkflowDefinition& definition, std::string_view query);

// The search texts of a loaded list, made once for it, so a keystroke only compares.
class _WorkflowSearchIndex {
 public:
  explicit _WorkflowSearchIndex(const std::vector<WorkflowDefinition>& definitions);
  std::size_t size() const { return texts_.size(); }
  bool matches(std::size_t index, std::string_view query) const { return _matchesSearchText(texts_[index], query); }

 private:
  std::vector<std::string> texts_;
};

// Open workflow instances in a summary: without a type the top-level "open_count" (else "total_open")
// when it is an integer, else the sum over every type; with a type that type's entry alone. An entry
// counts its "open_count" (else "total_open") when an integer, else the integer "count"s of its "states";
// anything of another shape counts 0.
std::int64_t _openWorkflowCount(const nlohmann::ordered_json& summary,
                                const std::optional<std::string>& workflowType = std::nullopt);

// The description as stored when there is one; else "3 stages - 1 action".
std::string _plainSummary(const WorkflowDefinition& definition);
// The icon name of a workflow type; "account_tree" for the others.
std::string _workflowIcon(std::string_view workflowType);

// Whether every white-space separated word of the lower-case query occurs in the transition's name,
// description, from and to stage names (keys where no stage has the key), required roles and targets.
bool _transitionMatches(const WorkflowTransition& transition, std::string_view lowerQuery,
                        const std::map<std::string, std::string>& stateNames);

// A state's colour: "#" and six hexadecimal digits as that colour; the names green/success,
// yellow/amber/warning, red/danger/error, purple, blue/info and gray/grey; anything else the accent blue.
ui::Color _workflowColor(std::string_view text);
