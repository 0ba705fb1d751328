/*
 * Picks the `ApiService` method that matches a method value, and turns a stored method name into
 * such a value.
 */
#include "data/services/method_call.hpp"

#include <utility>

// The path, body and call are taken by value, so they live in the coroutine across the wait. `api`
// is a reference and must outlive the task.
async::Task<ApiResponse> sendByMethod(ApiService& api, net::Method method, std::string path, RequestBody body,
                                      ApiCall call) {
  switch (method) {
    case net::Method::post: co_return co_await api.post(std::move(path), std::move(body), std::move(call));
    case net::Method::put: co_return co_await api.put(std::move(path), std::move(body), std::move(call));
    case net::Method::patch: co_return co_await api.patch(std::move(path), std::move(body), std::move(call));
    case net::Method::delete_: co_return co_await api.delete_(std::move(path), std::move(body), std::move(call));
    case net::Method::get:
    case net::Method::head: break;
  }
  co_return co_await api.get(std::move(path), std::move(call));
}

// The comparison is case-sensitive: "patch" becomes a POST.
net::Method methodNamed(std::string_view name) {
  if (name == "GET") return net::Method::get;
  if (name == "PUT") return net::Method::put;
  if (name == "PATCH") return net::Method::patch;
  if (name == "DELETE") return net::Method::delete_;
  return net::Method::post;
}
