/*
 * Carries out the fiscal terminal operations of a register and holds the helpers that read a
 * register out of an answer and put it in the local database. Each public operation fills an
 * Operation and hands it to one of two runners: registerOperation, for answers that must hold the
 * changed register, or replyOperation, for answers returned as JSON. Both send through
 * postOperation, which sends changes as shared decisions and reads as plain posts. Storing goes
 * through insertRegisterModels, which does nothing when no business database is open. Offline
 * signing data is dropped only after the server has confirmed a new or removed link.
 */
#include "data/repositories/pos_session_repository.hpp"

#include <stdexcept>

#include "async/log.hpp"
#include "core/config/register_endpoints.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/eis_offline_service.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

// A status the operation accepts.
bool accepted(int status, std::initializer_list<int> statuses) {
  for (int s : statuses) {
    if (s == status) return true;
  }
  return false;
}

// The register's offline signing set-up goes with a replaced or revoked link.
async::Task<void> forgetOfflineSigning(Id registerId) {
  try {
    co_await EisOfflineService::instance().forget(registerId);
  } catch (const std::exception& error) {
    async::logWarning("The offline signing set-up of a register could not be deleted: {}", error.what());
  }
}

}  // namespace

// Describes one request to the server. The body starts as an empty object, so an operation without
// parameters posts {} and not null.
struct POSSessionRepository::Operation {
  std::string url;
  json body = json::object();
  // An initializer_list does not own its numbers. They live as long as the Operation variable that
  // was initialized with them, so a moved or copied Operation may be used only while that first
  // one exists. The operations below keep to this by awaiting the runner before they return.
  std::initializer_list<int> accepted;
  const char* failureText;
  bool changesRegister = false;  // a write: sent as a shared decision, online only
};

// The most specific text wins: details, then message, then title, each skipped when it is only
// spaces. With details " " and message "Activated" the result is "Activated". When all three are
// blank, the register's last fiscal error is used, which may itself be empty.
std::string RegisterMraEisActivationResult::displayMessage() const {
  for (const auto* text : {&details, &message, &title}) {
    if (!trimView(*text).empty()) return trimText(*text);
  }
  return trimText(register_.mraEisLastError);
}

// The register may be the body itself or sit under a wrapper. The first of the three keys that
// holds an object wins, so {"register": null, "data": {"id": 7}} gives register 7. Without such a
// key the whole body is read as the register, so success here does not prove that the answer held
// one; _writtenRegister adds the id check for that.
Register POSSessionRepository::_registerFromResponse(const nlohmann::json& body) {
  if (!body.is_object()) throw std::runtime_error(kInvalidRegisterResponse);
  for (const char* key : {"register", "data", "result"}) {
    auto it = body.find(key);
    if (it != body.end() && it->is_object()) return Register::fromJson(*it);
  }
  return Register::fromJson(body);
}

// Reads the register out of an accepted write. A body that is no object, a register without an id,
// or one with another id than asked for (9 when 7 was changed) throws AnsweredWithoutRecord with
// the status, so callers can tell this case from a plain refusal.
Register POSSessionRepository::_writtenRegister(const ApiResponse& answer, std::optional<Id> registerId) {
  const json body = json(answer.data);
  if (!body.is_object()) throw AnsweredWithoutRecord(answer.status, kInvalidRegisterResponse);
  Register written = _registerFromResponse(body);
  if (!written.id || (registerId && *written.id != *registerId)) throw AnsweredWithoutRecord(answer.status);
  return written;
}

// The second key is looked at only when the first is missing or blank, so a filled "message" hides
// an "error" in the same answer.
std::string POSSessionRepository::_responseText(const nlohmann::json& map, const std::string& key,
                                                const std::optional<std::string>& secondKey) {
  const JsonFields fields(map);
  std::string text = trimText(fields.text(key));
  if (text.empty() && secondKey) text = trimText(fields.text(*secondKey));
  return text;
}

// Callers end on this call and rely on it to throw: after it they have no value to return.
void POSSessionRepository::_handleMraEisError(std::exception_ptr failure) const { rethrowTyped(failure); }

// Without an open business database there is no cache to ask, and the result is the same as for a
// register that is not stored.
async::Task<std::optional<Register>> POSSessionRepository::getCachedRegister(Id registerId) {
  const BusinessScope scope = BusinessScope::capture();
  if (!scope.database) co_return std::nullopt;
  co_return co_await LocalDbService::instance().area<LocalSessions>().getRegister(registerId);
}

// The scope is taken in the same step as the local service takes its database, so both name one file.
async::Task<void> POSSessionRepository::insertRegisterModels(std::vector<Register> registers) {
  const BusinessScope scope = BusinessScope::capture();
  if (!scope.database) co_return;
  co_await LocalDbService::instance().area<LocalSessions>().insertRegisterModels(std::move(registers));
}

// The operation is taken by reference across a suspension, so the caller has to keep it alive
// until the task ends; both runners hold it in their own frame.
async::Task<ApiResponse> POSSessionRepository::postOperation(const Operation& operation,
                                                             std::function<void(const ApiResponse&)> check) {
  // A plain read never runs the check, so the callers test the status and the body again after
  // this returns.
  if (!operation.changesRegister) co_return co_await apiService.post(operation.url, operation.body);
  std::exception_ptr failure;
  try {
    ApiCall call;
    // No key is passed, unlike creating a register, where the caller supplies its own. The check
    // runs as part of the send, where a throw still counts against the decision.
    co_return co_await sendDecided(apiService, net::Method::post, operation.url, operation.body, std::nullopt,
                                   std::move(call), std::move(check));
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

// Sends a change and returns the register the server answered with, once it is stored. The two
// pointers are optional and are filled only on success, after the store; a caller that passes them
// must keep their targets alive while it waits.
async::Task<Register> POSSessionRepository::registerOperation(Id registerId, Operation operation, json* answer, int* status) {
  operation.changesRegister = true;  // each of them changes the register's link on the server
  try {
    std::optional<Register> written;
    // An unaccepted status leaves the register empty and does not throw here. An accepted one
    // without the right register throws from inside the send, as a write that may have been taken.
    auto check = [&written, &operation, registerId](const ApiResponse& response) {
      if (accepted(response.status, operation.accepted)) written = _writtenRegister(response, registerId);
    };
    auto response = co_await postOperation(operation, std::move(check));
    // Turns a refusal that came back as an answer into the operation's own failure text.
    if (!accepted(response.status, operation.accepted) || !written) throw std::runtime_error(operation.failureText);
    const json body = json(response.data);
    Register stored = std::move(*written);
    std::vector<Register> registers{stored};
    co_await insertRegisterModels(std::move(registers));
    if (answer) *answer = body;
    if (status) *status = response.status;
    co_return stored;
  } catch (...) {
    _handleMraEisError(std::current_exception());
  }
}

// Returns the server's answer as JSON and, if asked, also stores the register found in it. The
// request and the storing have separate error handling, because only a failed request may fail the
// operation.
async::Task<POSSessionRepository::Reply> POSSessionRepository::replyOperation(Operation operation, bool storesRegister) {
  json reply;
  try {
    // A request that changes the register, answered with a success that cannot be read, may have been
    // taken: its key stays for the press again.
    const char* failureText = operation.failureText;
    // Throws only for a 200 whose body is no object. Other statuses pass, and the test after the
    // send reports them.
    auto check = [failureText](const ApiResponse& response) {
      if (response.status == 200 && !response.data.is_object()) throw AnsweredWithoutRecord(response.status, failureText);
    };
    auto response = co_await postOperation(operation, std::move(check));
    // The operation's accepted list is not consulted here: 200 is the only status that passes. An
    // operation that may answer 202 would need this test and the check above changed too.
    if (response.status != 200 || !response.data.is_object()) throw std::runtime_error(operation.failureText);
    reply = json(response.data);
  } catch (...) {
    _handleMraEisError(std::current_exception());
  }
  if (storesRegister) {
    // The reply is already in hand, so a register that cannot be read or stored costs only a debug
    // line and the caller still gets the reply.
    try {
      std::vector<Register> registers{_registerFromResponse(reply)};
      co_await insertRegisterModels(std::move(registers));
    } catch (const std::exception& error) {
      async::logDebug("The register of a fiscal check could not be stored: {}", error.what());
    }
  }
  co_return reply;
}

// Links the register to a fiscal terminal. The status is handed back with the register because
// three are accepted, and a caller may need to tell a 202 from a 200.
async::Task<RegisterMraEisActivationResult> POSSessionRepository::activateRegisterMraEisTerminal(
    Id registerId, std::string activationCode, json environment, std::string terminalLabel) {
  Operation operation{.url = RegisterEndpointExtension::activateRegisterMraEisTerminal(registerId),
                      .body = {{"activation_code", activationCode}},
                      .accepted = {200, 201, 202},
                      .failureText = "Fiscal terminal activation failed"};
  const std::string label = trimText(terminalLabel);
  // Optional parts are left out of the body when blank: a label of spaces, or an environment that
  // is null, {} or no object, is not sent at all.
  if (!label.empty()) operation.body["terminal_label"] = label;
  if (environment.is_object() && !environment.empty()) operation.body["environment"] = std::move(environment);
  json answer;
  int status = 0;
  Register activated = co_await registerOperation(registerId, std::move(operation), &answer, &status);
  // Comes after the operation on purpose: a failed activation throws before this line, and the
  // signing set-up of the link still in place is kept.
  co_await forgetOfflineSigning(registerId);
  co_return RegisterMraEisActivationResult{.register_ = std::move(activated),
                                           .statusCode = status,
                                           .message = _responseText(answer, "message", "error"),
                                           .title = _responseText(answer, "title"),
                                           .details = _responseText(answer, "details")};
}

// Has the same order as the activation: the signing set-up goes only once the server has confirmed
// the disconnect and the register is stored. Only 200 is accepted, so a 202 counts as a failure.
async::Task<Register> POSSessionRepository::disconnectRegisterMraEisTerminal(Id registerId, bool clearCredentials) {
  Operation operation{.url = RegisterEndpointExtension::disconnectRegisterMraEisTerminal(registerId),
                      .body = {{"clear_credentials", clearCredentials}},
                      .accepted = {200},
                      .failureText = "Fiscal terminal disconnect failed"};
  Register disconnected = co_await registerOperation(registerId, std::move(operation));
  co_await forgetOfflineSigning(registerId);
  co_return disconnected;
}

// The signing set-up is left alone, since the link itself stays. A 202 also passes, but as with a
// 200 the answer must hold this register or the call fails.
async::Task<Register> POSSessionRepository::refreshRegisterMraEisToken(Id registerId) {
  Operation operation{.url = RegisterEndpointExtension::refreshRegisterMraEisToken(registerId),
                      .accepted = {200, 202},
                      .failureText = "Fiscal terminal token refresh failed"};
  co_return co_await registerOperation(registerId, std::move(operation));
}

async::Task<Register> POSSessionRepository::syncRegisterMraEisConfig(Id registerId) {
  Operation operation{.url = RegisterEndpointExtension::syncRegisterMraEisConfig(registerId),
                      .accepted = {200, 202},
                      .failureText = "Fiscal terminal configuration sync failed"};
  co_return co_await registerOperation(registerId, std::move(operation));
}

// The reply is only handed to the caller; no register is read from it or stored.
async::Task<POSSessionRepository::Reply> POSSessionRepository::pingRegisterMraEis(Id registerId) {
  Operation operation{.url = RegisterEndpointExtension::pingRegisterMraEis(registerId), .accepted = {200},
                      .failureText = "Fiscal terminal ping failed"};
  co_return co_await replyOperation(std::move(operation), false);
}

// A read on the server that can still change the local copy: the register in the reply is stored,
// so later cached reads see the reported state.
async::Task<POSSessionRepository::Reply> POSSessionRepository::getRegisterMraEisBlockStatus(Id registerId) {
  Operation operation{.url = RegisterEndpointExtension::registerMraEisBlockStatus(registerId), .accepted = {200},
                      .failureText = "Fiscal terminal block check failed"};
  co_return co_await replyOperation(std::move(operation), true);
}

async::Task<POSSessionRepository::Reply> POSSessionRepository::getRegisterMraEisUnblockStatus(Id registerId) {
  Operation operation{.url = RegisterEndpointExtension::registerMraEisUnblockStatus(registerId), .accepted = {200},
                      .failureText = "Fiscal terminal unblock check failed"};
  co_return co_await replyOperation(std::move(operation), true);
}

async::Task<POSSessionRepository::Reply> POSSessionRepository::getRegisterMraEisLastOfflineTransaction(Id registerId) {
  Operation operation{.url = RegisterEndpointExtension::registerMraEisLastOfflineTransaction(registerId),
                      .accepted = {200},
                      .failureText = "Fiscal last offline transaction retrieval failed"};
  co_return co_await replyOperation(std::move(operation), true);
}

async::Task<POSSessionRepository::Reply> POSSessionRepository::getRegisterMraEisLastOnlineTransaction(Id registerId) {
  Operation operation{.url = RegisterEndpointExtension::registerMraEisLastOnlineTransaction(registerId),
                      .accepted = {200},
                      .failureText = "Fiscal last online transaction retrieval failed"};
  co_return co_await replyOperation(std::move(operation), true);
}

// Asks for the first page of 20 and no more; a caller cannot reach later receipts through this
// method.
async::Task<POSSessionRepository::Reply> POSSessionRepository::getRegisterMraEisVoidReceipts(Id registerId) {
  Operation operation{.url = RegisterEndpointExtension::registerMraEisVoidReceipts(registerId),
                      .body = {{"page", 1}, {"page_size", 20}},
                      .accepted = {200},
                      .failureText = "Fiscal void receipt list failed"};
  co_return co_await replyOperation(std::move(operation), true);
}

// A request that changes the server but answers with a reply, so it has to set changesRegister
// itself: replyOperation, unlike registerOperation, does not. Without the flag it would go out as
// a plain post, with no shared decision to cover a lost answer.
async::Task<POSSessionRepository::Reply> POSSessionRepository::cancelRegisterMraEisReceipt(
    Id registerId, std::string receiptNumber, std::string reason, std::string supportingDocuments) {
  Operation operation{.url = RegisterEndpointExtension::cancelRegisterMraEisReceipt(registerId),
                      .body = {{"receipt_number", receiptNumber}, {"reason", reason}},
                      .accepted = {200},
                      .failureText = "Fiscal receipt cancellation request failed",
                      .changesRegister = true};
  const std::string documents = trimText(supportingDocuments);
  // Supporting documents are optional, and a text of spaces counts as none.
  if (!documents.empty()) operation.body["supporting_documents"] = documents;
  co_return co_await replyOperation(std::move(operation), true);
}

async::Task<POSSessionRepository::Reply> POSSessionRepository::downloadRegisterMraEisProducts(Id registerId) {
  Operation operation{.url = RegisterEndpointExtension::downloadRegisterMraEisProducts(registerId), .accepted = {200},
                      .failureText = "Fiscal product/service download failed"};
  co_return co_await replyOperation(std::move(operation), true);
}

// The outcome concerns the certificate and quantity passed in, so the reply is returned without
// touching the stored register.
async::Task<POSSessionRepository::Reply> POSSessionRepository::validateRegisterMraEisVat5(
    Id registerId, std::string projectNumber, std::string certificateNumber, double quantity) {
  Operation operation{.url = RegisterEndpointExtension::validateRegisterMraEisVat5(registerId),
                      .body = {{"project_number", projectNumber},
                               {"certificate_number", certificateNumber},
                               {"quantity", quantity}},
                      .accepted = {200},
                      .failureText = "VAT5 certificate validation failed"};
  co_return co_await replyOperation(std::move(operation), false);
}

// The code is sent exactly as given, without trimming, and a register in the reply refreshes the
// stored one.
async::Task<POSSessionRepository::Reply> POSSessionRepository::validateRegisterMraEisAuthorizationCode(Id registerId,
                                                                                                      std::string code) {
  Operation operation{.url = RegisterEndpointExtension::validateRegisterMraEisAuthorizationCode(registerId),
                      .body = {{"authorization_code", code}},
                      .accepted = {200},
                      .failureText = "Buyer authorization code validation failed"};
  co_return co_await replyOperation(std::move(operation), true);
}

async::Task<POSSessionRepository::Reply> POSSessionRepository::checkRegisterMraEisTinAuthorizationRequirement(
    Id registerId, std::string tin) {
  Operation operation{.url = RegisterEndpointExtension::registerMraEisTinAuthorizationRequirement(registerId),
                      .body = {{"tin", tin}},
                      .accepted = {200},
                      .failureText = "Buyer TIN authorization check failed"};
  co_return co_await replyOperation(std::move(operation), true);
}

// Marks the cached register as blocked without asking the server. It does nothing when the
// register is not cached or is already blocked, so a repeated call keeps the first reason and
// time.
async::Task<void> POSSessionRepository::rememberMraBlock(Id registerId, std::string reason) {
  auto cached = co_await getCachedRegister(registerId);
  if (!cached || cached->mraEisBlocked()) co_return;
  // Works on a copy of the whole object and sets three members, so the other configuration values
  // stay as they were.
  json versions = cached->mraEisConfigVersions;
  versions["blocked"] = true;
  versions["blocking_reason"] = reason;
  versions["blocked_at"] = formatLocalDateTime(wallClockNow());
  // The change goes through JSON and back, so the stored register is built by the same reader as
  // one from the server, and the fields outside the configuration are carried over from the cached
  // copy.
  json updated = cached->toJson();
  updated["mra_eis_config_versions"] = std::move(versions);
  std::vector<Register> registers{Register::fromJson(updated)};
  co_await insertRegisterModels(std::move(registers));
}
