/*
 * Puts writes to the server under an idempotency key that a retry can reuse. A write is reduced to
 * a name made of business, method, path and content digest, one process-wide DecisionKeys gives
 * the key for that name, and the same name is settled once the attempt has ended. sendDecided
 * wraps this cycle around one request; sendDelete adds the reading of a 404 as a finished delete,
 * and sendDeleteReadBack adds a second look at the record when the answer was lost.
 */
#include "data/services/shared_decisions.hpp"

#include <fstream>
#include <iterator>
#include <memory>

#include <glib.h>

#include "core/utils/client_keys.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/method_call.hpp"
#include "data/services/write_outcome.hpp"
#include "net/multipart.hpp"

std::string contentDigest(std::string_view bytes) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, bytes.data(), static_cast<gssize>(bytes.size()));
  std::string name(digest);
  g_free(digest);
  return name;
}

namespace {

// A body as a decision's name holds it: a digest, so that no password or credential a body carries is kept.
std::string bodyDigest(const nlohmann::json& body) {
  // A null body gives an empty digest, so the name ends at its last newline; an empty object is
  // still digested and so names another decision.
  if (body.is_null()) return {};
  // The JSON library keeps object keys sorted, so {"b":1,"a":2} and {"a":2,"b":1} dump to the same
  // text and share a key. The order of array elements does count.
  return contentDigest(body.dump());
}

// A form as a decision names it: each part's name and its text, or a digest of its file's bytes (read now
// from disk for a file part that is sent from there). The file names are left out, as an upload names its
// file by the time of the press: the same photo pressed again is a retry, another photo another decision.
nlohmann::json formContent(const net::Multipart& form) {
  // An array from the start, so a form without parts is digested as [] and not taken for a missing
  // body. A text field note with the value ok becomes ["note","ok"]; the order of the parts and
  // repeated names are kept.
  nlohmann::json parts = nlohmann::json::array();
  for (const net::Multipart::Part& part : form.parts()) {
    if (!part.isFile) {
      parts.push_back({part.name, part.value});
      continue;
    }
    std::string bytes = part.value;
    if (!part.path.empty()) {
      std::ifstream file(part.path, std::ios::binary);
      // A file that cannot be read is named by its path: its send fails before anything goes out.
      bytes = file ? std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()) : "unreadable " + part.path.string();
    }
    parts.push_back({part.name, contentDigest(bytes)});
  }
  return parts;
}

std::unique_ptr<DecisionKeys>& keysSlot() {
  static std::unique_ptr<DecisionKeys> keys;
  return keys;
}

}  // namespace

async::Task<std::string> SharedDecision::nameOf(net::Method method, std::string path, nlohmann::json body) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  co_return scope.schema.value_or("") + "\n" + std::string(net::methodName(method)) + " " + path + "\n" + bodyDigest(body);
}

async::Task<SharedDecision> SharedDecision::take(net::Method method, std::string path, nlohmann::json body) {
  std::string decision = co_await nameOf(method, std::move(path), std::move(body));
  std::string key = keys().attempt(decision);
  co_return SharedDecision(std::move(decision), std::move(key));
}

async::Task<bool> SharedDecision::outcomeUnknown(net::Method method, std::string path, nlohmann::json body) {
  const std::string decision = co_await nameOf(method, std::move(path), std::move(body));
  // Looks the name up without starting an attempt. It matches only a method, path and body equal
  // to those the attempt was taken with.
  co_return keys().outcomeUnknown(decision);
}

async::Task<std::optional<SharedDecision>> SharedDecision::unlessKeyed(net::Method method, std::string path,
                                                                       const RequestBody& body,
                                                                       const std::optional<std::string>& callerKey) {
  if (method == net::Method::get || callerKey) co_return std::nullopt;
  nlohmann::json content;
  // The content is copied out here because `body` is a reference, and the caller may move the body
  // on once the decision is taken. With neither JSON nor a form the content stays null.
  if (body.json()) content = *body.json();
  if (body.form()) content = formContent(*body.form());
  co_return co_await take(method, std::move(path), std::move(content));
}

async::Task<ApiResponse> sendDecided(ApiService& api, net::Method method, std::string path, RequestBody body,
                                     std::optional<std::string> callerKey, ApiCall call,
                                     std::function<void(const ApiResponse&)> check) {
  const std::optional<SharedDecision> decision = co_await SharedDecision::unlessKeyed(method, path, body, callerKey);
  if (decision) callerKey = decision->key();
  if (callerKey) call.options.headers.set("X-Idempotency-Key", *callerKey);
  ApiResponse answer;
  try {
    answer = co_await sendByMethod(api, method, std::move(path), std::move(body), std::move(call));
    if (check) check(answer);
  } catch (...) {
    if (decision) decision->settle(std::current_exception());
    throw;
  }
  // Settled after the try block: inside it, an exception from this call would reach the handler
  // and settle the decision a second time. With the caller's own key there is no decision, and
  // settling is left to the caller.
  if (decision) decision->settle(answer.status);
  co_return answer;
}

async::Task<ApiResponse> sendDelete(ApiService& api, std::string path, RequestBody body, std::optional<std::string> callerKey,
                                    ApiCall call) {
  std::string target = path;
  ApiResponse answer;
  try {
    answer = co_await sendDecided(api, net::Method::delete_, std::move(path), std::move(body), std::move(callerKey),
                                  std::move(call));
  } catch (const ApiException& error) {
    // A 404 can arrive as this exception or as a returned status; both meet at the test below. By
    // then sendDecided has already settled the decision.
    if (error.status() != 404) throw;
    answer.status = 404;
  }
  if (answer.status != 404) co_return answer;
  ApiResponse gone;
  gone.status = 204;
  gone.path = std::move(target);
  co_return gone;
}

async::Task<ApiResponse> sendDeleteReadBack(ApiService& api, std::string path, RequestBody body, std::optional<std::string> callerKey,
                                            ApiCall call, std::string readPath) {
  if (readPath.empty()) readPath = path;
  std::string target = path;
  // Taken before `call` is moved away. Only the tenant requirement and the scope are carried over,
  // so the read does not repeat the delete's headers.
  ApiCall readAgain;
  readAgain.requiresTenant = call.requiresTenant;
  readAgain.scope = call.scope;
  std::exception_ptr failure;
  try {
    co_return co_await sendDelete(api, std::move(path), std::move(body), std::move(callerKey), std::move(call));
  } catch (...) {
    // Kept for later because co_await is not allowed inside a catch handler, and the read below
    // has to be awaited.
    failure = std::current_exception();
  }
  if (writeOutcomeOf(failure) != WriteOutcome::unknown) std::rethrow_exception(failure);
  bool gone = false;
  try {
    co_await api.get(readPath, std::move(readAgain));
  } catch (const ApiException& error) {
    // Only a thrown 404 proves the record gone. A read that returns, or fails in another way,
    // leaves `gone` false and the delete's own failure is rethrown.
    gone = error.status() == 404;
  } catch (...) {
  }
  if (!gone) std::rethrow_exception(failure);
  ApiResponse answer;
  answer.status = 204;
  answer.path = std::move(target);
  co_return answer;
}

void SharedDecision::settle(std::exception_ptr failure) const {
  // Uses the name stored by `take`: building it again after a switch of business would settle
  // another decision. A null failure counts as recorded, which is how `decided` reports a result
  // without a status.
  keys().settle(decision_, failure ? writeOutcomeOf(failure) : WriteOutcome::recorded);
}

void SharedDecision::settle(int status) const { keys().settle(decision_, writeOutcomeOfStatus(status)); }

DecisionKeys& SharedDecision::keys() {
  auto& keys = keysSlot();
  // The generator ignores the decision's name, so a key cannot be worked out again from it: after
  // `reset` the same decision gets a new key. The returned reference is valid only until that
  // reset.
  if (!keys) keys = std::make_unique<DecisionKeys>([](const std::string&) { return newClientKey("decision"); });
  return *keys;
}

void SharedDecision::reset() { keysSlot().reset(); }
