#include "data/repositories/modules/module_calls.hpp"

#include <stdexcept>

#include "data/services/shared_decisions.hpp"

async::Task<ApiResponse> sendWrite(ApiService& api, net::Method method, std::string target, RequestBody body,
                                   std::optional<std::string> idempotencyKey) {
  if (idempotencyKey) co_return co_await sendJson(api, method, std::move(target), std::move(body), std::move(idempotencyKey));
  nlohmann::json content;
  if (body.json()) content = *body.json();
  auto send = [&api, method, target, body](std::string key) { return sendJson(api, method, target, body, std::move(key)); };
  co_return co_await decided(method, target, std::move(content), std::move(send));
}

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

std::vector<nlohmann::json> answerRows(const nlohmann::json& body) {
  const nlohmann::json* list = &body;
  if (body.is_object()) {
    const auto results = body.find("results");
    const auto data = body.find("data");
    if (results != body.end() && !results->is_null()) {
      list = &*results;
    } else if (data != body.end() && !data->is_null()) {
      list = &*data;
    } else {
      return {};
    }
  }
  if (list->is_null()) return {};
  if (!list->is_array()) throw JsonReadError(std::string("a list answer must be a list, not ") + list->type_name());
  std::vector<nlohmann::json> rows;
  rows.reserve(list->size());
  for (const auto& entry : *list) {
    if (entry.is_object()) rows.push_back(entry);
  }
  return rows;
}

nlohmann::json answerMap(const nlohmann::json& body) { return body.is_object() ? body : nlohmann::json::object(); }

void failCall(const std::string& message) { throw std::runtime_error(message); }
