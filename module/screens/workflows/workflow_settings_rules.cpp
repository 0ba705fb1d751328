/*
 * Answers the settings screen's questions as functions of their arguments; the only lasting data
 * are the constant icon table and the texts a search index holds. Searching joins a definition's
 * or a transition's texts into one lower-case string and looks for each query word in it, while
 * the match hint looks for the whole query in single names. Both take a transition's assignees
 * from the same function, so a label such as "User 7" can be searched as well as shown. Counting
 * reads JSON of uncertain shape and treats whatever does not fit as 0.
 */
#include "screens/workflows/workflow_settings_rules.hpp"

#include <algorithm>
#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "screens/workflows/workflow_types.hpp"

namespace {

using ordered_json = nlohmann::ordered_json;

// Plain comparisons instead of `std::isspace`, which depends on the locale and is undefined for
// negative `char` values such as UTF-8 bytes can be.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The query's words (trimmed and lower-cased first), split at runs of white space.
std::vector<std::string> queryWords(std::string_view query) {
  // "  Stock\tIN " gives "stock" and "in"; a blank query gives no words.
  const std::string lower = lowerText(trimView(query));
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < lower.size()) {
    while (at < lower.size() && isBlank(lower[at])) ++at;
    const std::size_t start = at;
    while (at < lower.size() && !isBlank(lower[at])) ++at;
    // Skips the empty word that would arise if blanks ran up to the end.
    if (at > start) words.push_back(lower.substr(start, at - start));
  }
  return words;
}

// Words match as substrings and in any order, so "app" is found in "approve". An empty word list
// gives true, which is what lets a blank query match everything.
bool holdsEveryWord(std::string_view haystack, const std::vector<std::string>& words) {
  return std::all_of(words.begin(), words.end(),
                     [&](const std::string& word) { return haystack.find(word) != std::string_view::npos; });
}

// The space keeps neighbouring pieces apart: "stock" followed by "in" is not found by "stockin".
// An empty piece may leave two spaces together, which is harmless since query words hold no
// blanks.
void appendPiece(std::string& text, std::string_view piece) {
  if (!text.empty()) text += ' ';
  text += piece;
}

std::vector<std::string> userLabels(const std::vector<std::int64_t>& ids, const std::string& prefix) {
  std::vector<std::string> labels;
  labels.reserve(ids.size());
  for (const std::int64_t id : ids) labels.push_back(prefix + std::to_string(id));
  return labels;
}

// An integer member of a map, none when the key is absent, null, or holds anything but an integer.
std::optional<std::int64_t> integerAt(const ordered_json& object, const char* key) {
  const auto found = object.find(key);
  // 3 passes; 3.0 and "3" give nothing.
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}
// "open_count" when it holds a value, else "total_open"; an integer or nothing.
std::optional<std::int64_t> openValue(const ordered_json& object) {
  const auto open = object.find("open_count");
  // Only a missing or null "open_count" leads to "total_open". With {"open_count": "5",
  // "total_open": 3} the result is nothing, not 3.
  if (open != object.end() && !open->is_null()) return integerAt(object, "open_count");
  return integerAt(object, "total_open");
}

// A stored count wins even when it is 0, and the states are then not summed. Without one, states
// counting 2, "x" and 3 give 5, as the text is passed over.
std::int64_t entryOpenCount(const ordered_json& entry) {
  if (!entry.is_object()) return 0;
  if (const auto open = openValue(entry)) return *open;
  const auto states = entry.find("states");
  if (states == entry.end() || !states->is_array()) return 0;
  std::int64_t total = 0;
  for (const auto& state : *states) {
    if (!state.is_object()) continue;
    if (const auto count = integerAt(state, "count")) total += *count;
  }
  return total;
}

// Takes lower-case digits only, so the caller lower-cases first; -1 marks any other character.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::vector<std::string> _assignmentTargets(const WorkflowTransition& transition) {
  const std::string& type = transition.assignmentType;
  // Only this type falls back when its list is empty; empty positions, users or groups stay empty.
  if (type == "roles") return transition.assignmentRoles.empty() ? transition.requiredRoles : transition.assignmentRoles;
  if (type == "positions") return transition.assignmentPositions;
  if (type == "users") return userLabels(transition.assignmentUserIds, "User ");
  if (type == "groups") return transition.assignmentGroups;
  if (type == "any_allowed") return transition.requiredRoles;
  return {};
}

// Unlike a transition, a step has no fallback to required roles, and "any_allowed" gives nothing
// here.
std::vector<std::string> _stepAssignmentTargets(const WorkflowStep& step) {
  const std::string& type = step.assignmentType;
  if (type == "roles") return step.assignmentRoles;
  if (type == "positions") return step.assignmentPositions;
  if (type == "users") return userLabels(step.assignmentUserIds, "Selected user #");
  if (type == "groups") return step.assignmentGroups;
  return {};
}

std::string _searchText(const WorkflowDefinition& definition) {
  std::string text;
  appendPiece(text, definition.name);
  appendPiece(text, definition.workflowType);
  appendPiece(text, _workflowTypeLabel(definition.workflowType));
  appendPiece(text, definition.description);
  for (const WorkflowState& state : definition.states) {
    appendPiece(text, state.name);
    appendPiece(text, state.stateKey);
  }
  for (const WorkflowTransition& transition : definition.transitions) {
    appendPiece(text, transition.name);
    appendPiece(text, transition.description);
    for (const std::string& role : transition.requiredRoles) appendPiece(text, role);
    // May repeat a required role already added; only presence is tested, so that does not affect a
    // match.
    for (const std::string& target : _assignmentTargets(transition)) appendPiece(text, target);
  }
  for (const WorkflowStep& step : definition.steps) {
    appendPiece(text, step.name);
    appendPiece(text, step.description);
  }
  return lowerText(text);
}

bool _matchesSearchText(std::string_view searchText, std::string_view query) {
  return holdsEveryWord(searchText, queryWords(query));
}

bool _matchesQuery(const WorkflowDefinition& definition, std::string_view query) {
  const std::vector<std::string> words = queryWords(query);
  // Testing for no words first spares building the search text for a blank query.
  return words.empty() || holdsEveryWord(_searchText(definition), words);
}

// Looks for the query as one piece, inner spaces included. A definition that matched because its
// words lie in different fields can therefore have no hint. All action names are tried before any
// stage name, and stages before roles.
std::optional<std::string> _matchHint(const WorkflowDefinition& definition, std::string_view query) {
  const std::string q = lowerText(trimView(query));
  if (q.empty()) return std::nullopt;
  auto holds = [&](std::string_view text) { return lowerText(text).find(q) != std::string::npos; };
  if (holds(definition.name)) return std::nullopt;
  for (const WorkflowTransition& transition : definition.transitions) {
    if (holds(transition.name)) return "Action: " + transition.name;
  }
  for (const WorkflowState& state : definition.states) {
    if (holds(state.name)) return "Stage: " + state.name;
  }
  for (const WorkflowTransition& transition : definition.transitions) {
    std::vector<std::string> roles = transition.requiredRoles;
    for (std::string& target : _assignmentTargets(transition)) {
      // Required roles come first, then the targets not yet listed: "manager" with targets
      // "manager" and "User 7" gives two entries. Moving is fine because the targets are a
      // temporary list.
      if (std::find(roles.begin(), roles.end(), target) == roles.end()) roles.push_back(std::move(target));
    }
    for (const std::string& role : roles) {
      if (holds(role)) return "Role: " + role;
    }
  }
  return std::nullopt;
}

// Text i belongs to definition i of the list passed in. The texts are copies, so a changed or
// reordered list needs a new index.
_WorkflowSearchIndex::_WorkflowSearchIndex(const std::vector<WorkflowDefinition>& definitions) {
  texts_.reserve(definitions.size());
  for (const WorkflowDefinition& definition : definitions) texts_.push_back(_searchText(definition));
}

std::int64_t _openWorkflowCount(const ordered_json& summary, const std::optional<std::string>& workflowType) {
  if (!summary.is_object()) return 0;
  // With a type given, the top-level count is skipped, because it covers all types together.
  if (!workflowType) {
    if (const auto open = openValue(summary)) return *open;
  }
  const auto types = summary.find("by_workflow_type");
  if (types == summary.end() || !types->is_object()) return 0;
  if (workflowType) {
    const auto entry = types->find(*workflowType);
    return entry == types->end() ? 0 : entryOpenCount(*entry);
  }
  std::int64_t total = 0;
  // Iterating a JSON object yields its values. With "expense" at open_count 2 and "pos_session" at
  // one state counting 3, the total is 5.
  for (const auto& entry : *types) total += entryOpenCount(entry);
  return total;
}

std::string _plainSummary(const WorkflowDefinition& definition) {
  if (!definition.description.empty()) return definition.description;
  const std::size_t stages = definition.states.size();
  const std::size_t actions = definition.transitions.size();
  return std::to_string(stages) + (stages == 1 ? " stage" : " stages") + " - " + std::to_string(actions) +
         (actions == 1 ? " action" : " actions");
}

std::string _workflowIcon(std::string_view workflowType) {
  // Built once, on the first call. `std::less<>` lets `find` take the string view without making a
  // string; keys match exactly, case included.
  static const std::map<std::string, std::string, std::less<>> icons{
      {"purchase_order", "shopping_cart"},      {"purchase_requisition", "assignment"},
      {"request_for_quotation", "request_quote"}, {"supplier_quotation", "request_quote"},
      {"goods_receipt", "inventory_2"},          {"supplier_invoice", "receipt"},
      {"stock_transfer", "swap_horiz"},          {"stock_adjustment", "tune"},
      {"pos_session", "point_of_sale"},          {"leave_request", "beach_access"},
      {"payroll_period", "payments"},            {"expense", "receipt_long"},
      {"expense_claim", "receipt_long"},
  };
  const auto found = icons.find(workflowType);
  return found == icons.end() ? "account_tree" : found->second;
}

bool _transitionMatches(const WorkflowTransition& transition, std::string_view lowerQuery,
                        const std::map<std::string, std::string>& stateNames) {
  // Returns a reference to avoid a copy; both the transition's key and the map's value outlive the
  // call.
  auto nameOf = [&](const std::string& key) -> const std::string& {
    const auto found = stateNames.find(key);
    return found == stateNames.end() ? key : found->second;
  };
  std::string haystack;
  appendPiece(haystack, transition.name);
  appendPiece(haystack, transition.description);
  appendPiece(haystack, nameOf(transition.fromStateKey));
  appendPiece(haystack, nameOf(transition.toStateKey));
  for (const std::string& role : transition.requiredRoles) appendPiece(haystack, role);
  for (const std::string& target : _assignmentTargets(transition)) appendPiece(haystack, target);
  // The query is lower-cased again while being split, so one in mixed case works too, and a blank
  // one matches every transition.
  return holdsEveryWord(lowerText(haystack), queryWords(lowerQuery));
}

ui::Color _workflowColor(std::string_view text) {
  const std::string value = lowerText(trimView(text));
  // Only the seven-character form is read as digits; "#fff" goes on to the names and ends at the
  // default.
  if (value.size() == 7 && value.front() == '#') {
    std::uint32_t rgb = 0;
    bool valid = true;
    for (std::size_t i = 1; i < value.size() && valid; ++i) {
      const int digit = hexValue(value[i]);
      valid = digit >= 0;
      // Each digit shifts the earlier ones up by four bits: "#0a10ff" runs through 0, 10, 161,
      // 2576, 41231 and 659711. The `max` keeps the -1 of a bad digit out of the unsigned sum, and
      // `valid` then ends the loop.
      rgb = rgb * 16 + static_cast<std::uint32_t>(std::max(digit, 0));
    }
    if (valid) return ui::Color::rgb(rgb);
  }
  if (value == "green" || value == "success") return tones::kGreen;
  if (value == "yellow" || value == "amber" || value == "warning") return tones::kAmber;
  if (value == "red" || value == "danger" || value == "error") return tones::kRed;
  if (value == "purple") return tones::kViolet;
  if (value == "blue" || value == "info") return tones::kBlue;
  if (value == "gray" || value == "grey") return tones::kSlate;
  return tones::kPrimaryBlue;
}
