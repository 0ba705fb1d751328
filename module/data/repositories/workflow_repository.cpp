/*
 * Sends the workflow requests (instances, definitions, activity log) to the server and turns the
 * answers into typed records or JSON. A read hands readAccepted a small function that checks the
 * status and parses the body; a write either parses after sendWrite returns or, where a lost
 * record matters, inside the check given to sendChecked. The helpers at the top build paths and
 * parameters and hold the status rules, failing with the message their caller passes in. Each
 * method runs inside a try whose catch hands the exception to rethrowTyped, so a refused status,
 * an unreadable body and a failed send all leave by one route.
 */
#include "data/repositories/workflow_repository.hpp"

#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include "core/utils/path_segment.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/read_accepted.hpp"
#include "state/hashing.hpp"

namespace {

using json = nlohmann::json;

// Both paths end in a slash because an id is appended to them directly.
constexpr const char* kInstances = "/api/workflows/instances/";
constexpr const char* kDefinitions = "/api/workflows/definitions/";

// instances/<id>/ followed by `action` (such as "transition/"); an empty identifier names no instance and
// fails with `failure` before anything is sent.
std::string instancePath(const std::string& id, const char* action, const char* failure) {
  // The check comes first because an empty id would otherwise build
  // "/api/workflows/instances//transition/", a path that names no instance.
  if (id.empty()) failCall(failure);
  // The id is text, so it is encoded to stay a single path segment even if it holds a slash or a
  // question mark. Id "42" with "transition/" gives "/api/workflows/instances/42/transition/";
  // with an empty action it gives the instance's own path, as getInstance uses it.
  return std::string(kInstances) + encodePathSegment(id) + "/" + action;
}

// Adds an optional text filter. An absent value and an empty one are treated alike: the key is
// left out, so the server is not asked to match an empty string.
void addText(json& query, const char* key, const std::optional<std::string>& value) {
  if (value && !value->empty()) query[key] = *value;
}

// The caller's key, sent as "X-Idempotency-Key" unless it is empty.
std::optional<std::string> workflowWriteKey(std::string key) {
  if (key.empty()) return std::nullopt;
  return key;
}

// Passes when the status equals one of the accepted codes, in whatever order they are listed.
// Callers parse the body right after this returns, so they depend on failCall throwing for every
// other status.
void requireStatus(const ApiResponse& answer, std::initializer_list<int> accepted, const char* failure) {
  for (const int status : accepted) {
    if (answer.status == status) return;
  }
  failCall(failure);
}

// The records of a list answer accepted with 200: the list itself, or an object's "results" list; every
// row must be an object.
template <typename Record>
std::vector<Record> workflowList(const ApiResponse& answer, const char* failure) {
  // The status goes first, so that the body of a refused request is reported with the caller's
  // message and not read as rows.
  requireStatus(answer, {200}, failure);
  return objectRecords<Record>(BaseRepository::listEntries(json(answer.data)));
}

// Reads one record from an answer. A body that is not an object fails in answerObject, before
// fromJson sees it.
template <typename Record>
Record workflowRecord(const ApiResponse& answer, std::initializer_list<int> accepted, const char* failure) {
  requireStatus(answer, accepted, failure);
  return Record::fromJson(answerObject(answer));
}

}  // namespace

// Equal queries must hash alike, so only fields that count in the query's equality belong here.
// The completed filter of getInstances is a separate argument: two calls that differ only in it
// have the same hash.
std::size_t hashValue(const WorkflowInstanceQuery& query) {
  return state::hashOf(query.workflowType, query.objectId, query.model, query.page, query.pageSize);
}

// The parameters are taken by value, as in the other coroutines here: they then live in the
// coroutine's frame and stay valid while it is suspended. Page and page size are sent as given,
// without a range check.
async::Task<std::vector<WorkflowInstance>> WorkflowRepository::getInstances(WorkflowInstanceQuery query,
                                                                            std::optional<bool> completed) {
  try {
    json parameters{{"page", query.page}, {"page_size", query.pageSize}};
    addText(parameters, "workflow_type", query.workflowType);
    // Three states: no value sends no filter, while true and false are both sent. Testing the
    // value instead of its presence would lose the request for unfinished instances only.
    if (completed) parameters["completed"] = *completed;
    addText(parameters, "object_id", query.objectId);
    addText(parameters, "model", query.model);
    ApiCall call{.queryParameters = std::move(parameters)};
    auto read = [](const ApiResponse& answer) { return workflowList<WorkflowInstance>(answer, "Failed to load workflow instances"); };
    co_return co_await readAccepted(apiService, kInstances, std::move(call), read);
  } catch (...) {
    // No co_return follows the catch, so the coroutine relies on rethrowTyped throwing and never
    // coming back.
    rethrowTyped(std::current_exception());
  }
}

// The path selects the caller's own instances, so the query carries only the page and the type.
// The page size is the fixed kPageSize, unlike getInstances, where the query brings its own.
async::Task<std::vector<WorkflowInstance>> WorkflowRepository::myInstances(int page,
                                                                           std::optional<std::string> workflowType) {
  try {
    json parameters{{"page", page}, {"page_size", kPageSize}};
    addText(parameters, "workflow_type", workflowType);
    ApiCall call{.queryParameters = std::move(parameters)};
    auto read = [](const ApiResponse& answer) { return workflowList<WorkflowInstance>(answer, "Failed to load your workflows"); };
    co_return co_await readAccepted(apiService, "/api/workflows/instances/my/", std::move(call), read);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<WorkflowInstance>> WorkflowRepository::overdueInstances(int page,
                                                                                std::optional<std::string> workflowType) {
  try {
    json parameters{{"page", page}, {"page_size", kPageSize}};
    addText(parameters, "workflow_type", workflowType);
    ApiCall call{.queryParameters = std::move(parameters)};
    auto read = [](const ApiResponse& answer) { return workflowList<WorkflowInstance>(answer, "Failed to load overdue workflows"); };
    co_return co_await readAccepted(apiService, "/api/workflows/instances/overdue/", std::move(call), read);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<nlohmann::ordered_json> WorkflowRepository::summary() {
  try {
    auto read = [](const ApiResponse& answer) {
      requireStatus(answer, {200}, "Failed to load workflow summary");
      (void)answerObject(answer);  // fails an answer that is not an object
      // The data itself is returned, not a plain json made from it: ordered_json keeps keys in
      // insertion order, whereas plain json sorts them.
      return answer.data;
    };
    co_return co_await readAccepted(apiService, "/api/workflows/instances/summary/", read);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<WorkflowInstance> WorkflowRepository::getInstance(std::string id) {
  try {
    const char* failure = "Workflow instance not found";
    auto read = [failure](const ApiResponse& answer) { return workflowRecord<WorkflowInstance>(answer, {200}, failure); };
    // The path is built inside the try, so an empty id fails with the same message as a refused
    // status and also passes through rethrowTyped.
    co_return co_await readAccepted(apiService, instancePath(id, "", failure), read);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<WorkflowInstance> WorkflowRepository::transition(std::string id, std::string transitionName,
                                                             std::string comment, std::string idempotencyKey) {
  try {
    const char* failure = "Failed to update workflow";
    // The comment is sent even when empty, and metadata is always an empty object.
    json body{{"transition_name", std::move(transitionName)}, {"comment", std::move(comment)},
              {"metadata", json::object()}};
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, instancePath(id, "transition/", failure),
                                                 std::move(body), workflowWriteKey(std::move(idempotencyKey)));
    // This runs once sendWrite has returned, so a status or body refused here is not part of the
    // write's own check, as it is in createDefinition.
    co_return workflowRecord<WorkflowInstance>(answer, {200}, failure);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<WorkflowComment> WorkflowRepository::addComment(std::string id, std::string body, bool isInternal,
                                                            std::string idempotencyKey) {
  try {
    const char* failure = "Failed to add workflow comment";
    json payload{{"body", std::move(body)}, {"is_internal", isInternal}};
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, instancePath(id, "comment/", failure),
                                                 std::move(payload), workflowWriteKey(std::move(idempotencyKey)));
    // Either success code is taken, 201 or 200, as long as the body is an object.
    co_return workflowRecord<WorkflowComment>(answer, {201, 200}, failure);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<WorkflowInstance> WorkflowRepository::escalate(std::string id, std::string reason,
                                                           std::optional<std::int64_t> userId, std::string idempotencyKey) {
  try {
    const char* failure = "Failed to escalate workflow";
    json body{{"reason", std::move(reason)}};
    // Without a user the field is left out entirely, not sent as null. In delegate the user is
    // required and always sent.
    if (userId) body["user_id"] = *userId;
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, instancePath(id, "escalate/", failure),
                                                 std::move(body), workflowWriteKey(std::move(idempotencyKey)));
    co_return workflowRecord<WorkflowInstance>(answer, {200}, failure);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<WorkflowInstance> WorkflowRepository::delegate(std::string id, std::int64_t userId, std::string reason,
                                                           std::string idempotencyKey) {
  try {
    const char* failure = "Failed to delegate workflow";
    json body{{"user_id", userId}, {"reason", std::move(reason)}};
    const ApiResponse answer = co_await sendWrite(apiService, net::Method::post, instancePath(id, "delegate/", failure),
                                                 std::move(body), workflowWriteKey(std::move(idempotencyKey)));
    co_return workflowRecord<WorkflowInstance>(answer, {200}, failure);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<WorkflowDefinition>> WorkflowRepository::getDefinitions(std::optional<std::string> workflowType) {
  try {
    // Starting from an explicit object keeps the parameters an empty object when no type is given;
    // a default json would be null.
    json parameters = json::object();
    addText(parameters, "workflow_type", workflowType);
    ApiCall call{.queryParameters = std::move(parameters)};
    auto read = [](const ApiResponse& answer) { return workflowList<WorkflowDefinition>(answer, "Failed to load workflow definitions"); };
    co_return co_await readAccepted(apiService, kDefinitions, std::move(call), read);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<WorkflowDefinition> WorkflowRepository::createDefinition(json payload, std::string idempotencyKey) {
  try {
    // The definition made is read in the write's check: a success that holds none (no object, or one without
    // the server's id) may have made it, so the key stays for the press again and nothing opens as record 0.
    std::optional<WorkflowDefinition> made;
    // The check writes to a local through a reference. That holds because the local sits in this
    // coroutine's frame, which outlives the awaited send.
    std::function<void(const ApiResponse&)> check = [&made](const ApiResponse& answer) {
      const char* failure = "Failed to create workflow definition";
      requireStatus(answer, {201, 200}, failure);
      made = createdRecord<WorkflowDefinition>(answer, failure);
    };
    co_await sendChecked(apiService, net::Method::post, kDefinitions, std::move(payload), workflowWriteKey(std::move(idempotencyKey)),
                         std::move(check));
    // The dereference needs the check to have run: it either fills the value or throws, so a
    // normal return from sendChecked means a record is there.
    co_return std::move(*made);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

// A partial update sent without an idempotency key. The id is a number, so it needs neither the
// empty check nor the encoding of instancePath: 7 gives "/api/workflows/definitions/7/".
async::Task<WorkflowDefinition> WorkflowRepository::updateDefinition(std::int64_t id, json payload) {
  try {
    const ApiResponse answer =
        co_await sendWrite(apiService, net::Method::patch, std::string(kDefinitions) + std::to_string(id) + "/", std::move(payload));
    co_return workflowRecord<WorkflowDefinition>(answer, {200}, "Failed to update workflow definition");
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<json> WorkflowRepository::initializeDefinitions(bool force, std::optional<std::string> workflowType,
                                                          std::optional<std::string> idempotencyKey) {
  try {
    json body = json::object();
    // A missing or empty type is left out of the body, while force and include_all are always
    // present, the latter fixed to false.
    addText(body, "workflow_type", workflowType);
    body["force"] = force;
    body["include_all"] = false;
    // The answer is read in the write's check: one that is no object may have installed the definitions, so it
    // keeps the key and the same choice sent again goes under it.
    json installed;
    std::function<void(const ApiResponse&)> read = [&installed](const ApiResponse& answer) {
      requireStatus(answer, {200, 201}, "Failed to initialize workflow definitions");
      installed = answerObject(answer);
    };
    // The key is already optional here and is passed on as given, without workflowWriteKey's step
    // of turning an empty one into none.
    co_await sendChecked(apiService, net::Method::post, "/api/workflows/definitions/initialize/", std::move(body),
                         std::move(idempotencyKey), std::move(read));
    co_return installed;
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<WorkflowAssignmentOptions> WorkflowRepository::assignmentOptions() {
  try {
    auto read = [](const ApiResponse& answer) { return workflowRecord<WorkflowAssignmentOptions>(answer, {200}, "Failed to load workflow assignment options"); };
    co_return co_await readAccepted(apiService, "/api/workflows/definitions/assignment-options/", read);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}

async::Task<std::vector<WorkflowLog>> WorkflowRepository::getActivityLogs(int page, WorkflowLogFilters filters) {
  try {
    json parameters{{"page", page}, {"page_size", kPageSize}};
    addText(parameters, "workflow_type", filters.workflowType);
    addText(parameters, "event_type", filters.eventType);
    addText(parameters, "priority", filters.priority);
    // Trimming comes before the empty test in addText, so a search of spaces only is dropped and "
    // late " is sent as "late". The other filters are sent untrimmed.
    if (filters.search) addText(parameters, "search", trimText(*filters.search));
    ApiCall call{.queryParameters = std::move(parameters)};
    auto read = [](const ApiResponse& answer) { return workflowList<WorkflowLog>(answer, "Failed to load workflow activity log"); };
    co_return co_await readAccepted(apiService, "/api/workflows/logs/", std::move(call), read);
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
}
