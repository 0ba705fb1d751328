#include "data/repositories/modules/module_calls.hpp"

#include <stdexcept>

async::Task<ApiResponse> sendJson(ApiService& api, net::Method method, std::string target, RequestBody body,
                                  std::optional<std::string> idempotencyKey) {
  ApiCall call;
  if (idempotencyKey) call.options.headers.set("X-Idempotency-Key", *idempotencyKey);
  switch (method) {
    case net::Method::patch: co_return co_await api.patch(std::move(target), std::move(body), std::move(call));
    case net::Method::delete_: co_return co_await api.delete_(std::move(target), std::move(body), std::move(call));
    default: co_return co_await api.post(std::move(target), std::move(body), std::move(call));
  }
}

nlohmann::json answerObject(const ApiResponse& answer) {
  nlohmann::json body(answer.data);
  requireObject(body, "the answer");
  return body;
}

void failCall(const std::string& message) { throw std::runtime_error(message); }
