#pragma once
// One call whose method is a value: the service's `get`, `post`, `put`, `patch` or `delete_` by `method`,
// or by the method's name as a stored or queued write keeps it.
//
//   const ApiResponse answer = co_await sendByMethod(apiService, request.method, request.path, body, call);
//   const ApiResponse answer = co_await sendByMethod(apiService, methodNamed("PATCH"), path, body, call);

#include <string>
#include <string_view>

#include "async/task.hpp"
#include "data/services/api_service.hpp"
#include "net/request.hpp"

// The call of `method` as the service's own method of that name makes it; a GET sends no body. A HEAD goes
// out as a GET.
async::Task<ApiResponse> sendByMethod(ApiService& api, net::Method method, std::string path, RequestBody body = {},
                                      ApiCall call = {});

// The method named `name`: "GET", "PUT", "PATCH" or "DELETE"; any other name is a POST.
net::Method methodNamed(std::string_view name);
