#pragma once
// The keys of the decisions taken on server records (submit, approve, mark paid, a stage started, a
// variation decided): one key per decision, named by its business, method, path and body, shared by the
// whole program. Every press of one decision — from whichever page or dialog, after a reload or a reopened
// page — goes under the first press's key until one attempt is answered, so a decision whose answer was
// lost is taken once however often it is pressed again.
//
//   co_return co_await decided(net::Method::post, path, body, [this, path, body](std::string key) {
//     return send(net::Method::post, path, body, std::move(key));
//   });

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "async/task.hpp"
#include "data/services/api_service.hpp"

#include "core/utils/json.hpp"
#include "core/utils/write_key.hpp"
#include "net/request.hpp"

// The SHA-256 of `bytes` in lower-case hexadecimal: how a decision names a file's bytes.
std::string contentDigest(std::string_view bytes);

class SharedDecision {
 public:
  // The decision of the current business (read first when none is known yet) to send `body` (null: none)
  // to `path` with `method`.
  static async::Task<SharedDecision> take(net::Method method, std::string path, nlohmann::json body);
  // The decision of a write whose caller passed no key, named by its JSON body, or by a form's fields and
  // the bytes of its files; none for a read or a write with the caller's key. `body` is read before the
  // first await.
  static async::Task<std::optional<SharedDecision>> unlessKeyed(net::Method method, std::string path, const RequestBody& body,
                                                                const std::optional<std::string>& callerKey);

  // Whether the last attempt of the decision of the current business to send `body` to `path` with `method`
  // has an unknown outcome: a screen that offers other choices of the same step offers only this one until
  // it is answered, as another body would go under another key.
  static async::Task<bool> outcomeUnknown(net::Method method, std::string path, nlohmann::json body);

  // The key the attempt goes under.
  const std::string& key() const { return key_; }
  // The attempt failed with `failure`: a refusal or an unknown outcome keeps the key for the next press.
  void settle(std::exception_ptr failure) const;
  // The attempt was answered with `status`.
  void settle(int status) const;

  // The keys held by the program (tests start from none).
  static DecisionKeys& keys();
  static void reset();

 private:
  SharedDecision(std::string decision, std::string key) : decision_(std::move(decision)), key_(std::move(key)) {}
  // The decision's name in the current business (read first when none is known yet).
  static async::Task<std::string> nameOf(net::Method method, std::string path, nlohmann::json body);

  std::string decision_;
  std::string key_;
};

// Sends through `api` under the write's key: the caller's, else (for a write) the key of the decision to send
// this body there. The key goes out as "X-Idempotency-Key"; the decision is settled by the answer's status,
// or by the failure, which is thrown on as it came. `check`, when given, reads what a success must hold (the
// record a create made) before the decision is settled: what it throws (`AnsweredWithoutRecord`) settles the
// decision as that failure, so a success without the record keeps the key for the next press, as a lost
// answer does.
async::Task<ApiResponse> sendDecided(ApiService& api, net::Method method, std::string path, RequestBody body,
                                     std::optional<std::string> callerKey, ApiCall call = {},
                                     std::function<void(const ApiResponse&)> check = {});

// The DELETE of a record at `path`, sent as `sendDecided` sends it. An answer of 404 finds the record gone
// already (deleted on another device, or by this delete whose answer was lost): it counts as deleted and
// comes back as a 204 without a body, also to a caller that takes every answer in. Any other failure is
// thrown on as it came. Not for a DELETE whose 404 may name a wrong target rather than a record gone (the
// console's force-deletes, a push device's unregistering): those go through `sendDecided`.
async::Task<ApiResponse> sendDelete(ApiService& api, std::string path, RequestBody body = {},
                                    std::optional<std::string> callerKey = std::nullopt, ApiCall call = {});

// The DELETE of `sendDelete` for a record that can be read again at `readPath` (the delete's own path when
// empty): one whose outcome is unknown (the answer was lost) went through all the same when the record read
// again there answers 404, and comes back as a 204 without a body. A read that cannot be made, or finds the
// record, leaves the delete's failure thrown on as it came. The read goes in the call's business and session.
// For a delete at a path other than the record's (a permanent delete's action), `readPath` names the record.
async::Task<ApiResponse> sendDeleteReadBack(ApiService& api, std::string path, RequestBody body = {},
                                            std::optional<std::string> callerKey = std::nullopt, ApiCall call = {},
                                            std::string readPath = {});

// Runs `send` (called with the key, returning a task) under the shared key of the decision to send `body`
// to `path`, and settles the key by its outcome: an answer, or the failure it throws on.
template <typename Send>
auto decided(net::Method method, std::string path, nlohmann::json body, Send send) -> decltype(send(std::string())) {
  const SharedDecision decision = co_await SharedDecision::take(method, path, std::move(body));
  try {
    auto result = co_await send(decision.key());
    if constexpr (std::is_same_v<std::decay_t<decltype(result)>, ApiResponse>) {
      decision.settle(result.status);
    } else {
      decision.settle(std::exception_ptr());
    }
    co_return result;
  } catch (...) {
    decision.settle(std::current_exception());
    throw;
  }
}
